/*
 * Shows a modal, read-only list of the customers assigned to one course series on one day,
 * coloured by attendance, with totals in the status bar. The constructor builds the widgets,
 * stores series, location and day and then calls LoadTeilnehmer, which runs the query from
 * teilnehmerSQL, sorts the rows and counts them. The query's AW code drives text colour, default
 * order and totals, so a change to its values must be carried into AWFarbe and LoadTeilnehmer.
 * ToggleSort re-sorts the loaded rows without a new query.
 */
#include "checkin/courses/form_dlg_kuzu.h"

#include "checkin/courses/kurswidgets.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/colors.h"
#include "platform/dialogs.h"
#include "platform/statusbar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Selects the assignments valid on Tag whose series is valid that day too; a NULL GueltigBis means
// no end for both. AW is 0 without a matching visit that day, 1 with a visit and a one-day
// assignment, 2 with a visit and any other. For 5 March, an attended assignment from 5 to 5 March
// gives 1; one from 1 March without an end gives 2, because a comparison with NULL is not true.
// RKV_ID can point to a prescription or a contract, hence the UNION.
QString teilnehmerSQL(int StandortID, const QString& Serien_ID, TDateTime Tag)
{
    const QString location = QString::number(StandortID);
    const QString day = sqlfDate(true, Tag);
    QStringList sql;
    sql << QStringLiteral("SELECT k.Kunden_ID, k.StandortID,")
        << QStringLiteral("CAST(") +
               NameMitZusatzSQL(QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1"),
                                QStringLiteral("k.Namenszusatz")) +
               QStringLiteral(" AS CHAR) Kunde,")
        << QStringLiteral("kuzu.GueltigAb, kuzu.GueltigBis, CURDATE() Heute,")
        << QStringLiteral(
               "IF(EXISTS(SELECT 1 FROM tab_besuchsverlauf v INNER JOIN tab_besuchsverlauf_details d")
        << QStringLiteral("  ON d.Verlauf_ID = v.Verlauf_ID AND d.Standort_ID = v.StandortID")
        << QStringLiteral("  WHERE v.RKV_ID = kuzu.RKV_ID AND v.StandortID = kuzu.Standort_ID")
        << QStringLiteral("  AND d.Serien_ID = kuzu.Serien_ID AND v.Leistung & 126")
        << QStringLiteral("  AND v.Datum BETWEEN ") + sqlfDayRange(true, Tag, Tag) + QStringLiteral("),")
        << QStringLiteral("  IF(kuzu.GueltigAb = kuzu.GueltigBis, 1, 2), 0) AW")
        << QStringLiteral("FROM tab_kurse_zuordnungen kuzu")
        << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Serien_ID, Standort_ID)")
        << QStringLiteral("INNER JOIN (SELECT Rezept_ID, StandortID, Kunden_ID FROM tab_rezepte")
        << QStringLiteral("  UNION ALL SELECT Rezept_ID, StandortID, Kunden_ID FROM tab_vertraege) r")
        << QStringLiteral("  ON r.Rezept_ID = kuzu.RKV_ID AND r.StandortID = kuzu.Standort_ID")
        << QStringLiteral(
               "INNER JOIN tab_kunden k ON k.Kunden_ID = r.Kunden_ID AND k.StandortID = r.StandortID")
        << QStringLiteral("WHERE kuzu.Standort_ID = ") + location
        << QStringLiteral("AND kuzu.Serien_ID = ") + sqlfString(Serien_ID, true)
        << QStringLiteral("AND kuzu.GueltigAb <= ") + day
        << QStringLiteral("AND (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis >= ") + day + QStringLiteral(")")
        << QStringLiteral("AND ks.GueltigAb <= ") + day
        << QStringLiteral("AND (ks.GueltigBis IS NULL OR ks.GueltigBis >= ") + day + QStringLiteral(")");
    return SqlLinesText(sql);
}

// Turns SQL NULL into NullDate, which AnzeigeBis tests for, and drops the time of day from other
// values.
TDateTime dayOf(const TField& f)
{
    return f.IsNull() ? NullDate : DateOf(f.AsDateTime());
}

} // namespace

TForm_DLG_Kuzu::TForm_DLG_Kuzu(QWidget* AOwner, const QString& ASerien_ID, int AStandort_ID, TDateTime ADate,
                               const QString& ATitle, const QString& ADuration, TConnection* AConnection)
    : QDialog(AOwner), ADOQuery_Teilnehmer(AConnection ? AConnection : DMConnection())
{
    setObjectName(QStringLiteral("Form_DLG_Kuzu"));
    setWindowTitle(QStringLiteral("Teilnehmerliste"));
    setModal(true);
    ADOQuery_Teilnehmer.Name = QStringLiteral("ADOQuery_Teilnehmer");
    ADOQuery_Teilnehmer.LockType = ltReadOnly;
    ADOQuery_Teilnehmer.AddCalcField(QStringLiteral("AnzeigeBis"), ftString, 20);
    // Heute comes from the query's CURDATE(), so "nur Heute" follows the server's day and not the
    // workstation's clock.
    ADOQuery_Teilnehmer.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("AnzeigeBis"))
            .SetAsString(AnzeigeBis(dayOf(ds.FieldByName(QStringLiteral("GueltigAb"))),
                                    dayOf(ds.FieldByName(QStringLiteral("GueltigBis"))),
                                    dayOf(ds.FieldByName(QStringLiteral("Heute")))));
    };
    DataSource_Teilnehmer.SetDataSet(&ADOQuery_Teilnehmer);

    auto* layout = new QVBoxLayout(this);
    Label_Titel = new QLabel(ATitle, this);
    Label_Titel->setObjectName(QStringLiteral("Label_Titel"));
    QFont bold = Label_Titel->font();
    bold.setBold(true);
    Label_Titel->setFont(bold);
    Label_Dauer = new QLabel(ADuration, this);
    Label_Dauer->setObjectName(QStringLiteral("Label_Dauer"));
    layout->addWidget(Label_Titel);
    layout->addWidget(Label_Dauer);

    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Teilnehmer = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Teilnehmer"));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->SetDataSource(&DataSource_Teilnehmer);
    grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Teilnehmer"), 220)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("ab"), 80);
    grid->Columns().Add(QStringLiteral("AnzeigeBis"), QStringLiteral("bis"), 120);
    grid->OnDrawColumnCell = [](TOstraDevDbGrid* sender, const QRect& rect, int dataCol,
                                TOstraDevColumn* column, TGridDrawState state) {
        // AW has no column of its own; it shows only as the text colour, which must be set before
        // the default drawing uses it.
        sender->Canvas().FontColor = AWFarbe(sender->DrawFieldValue(QStringLiteral("AW")).toInt());
        sender->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    grid->OnTitlesClick = [this](TOstraDevDbGrid*) { ToggleSort(); };
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_Schliessen =
        AddDialogButton(this, buttons, "Button_Schliessen", QStringLiteral("Schließen"), QString());
    connect(Button_Schliessen, &QPushButton::clicked, this, [this] { done(mrOk); });
    layout->addLayout(buttons);
    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // LoadTeilnehmer fills these three panels by index, so they must exist before it runs.
    for (int i = 0; i < 3; ++i)
        StatusBar->Panels().Add(QString(), 110);
    layout->addWidget(StatusBar);
    resize(480, 420);

    // The widgets are complete at this point, so a dialog with a refused id can still be shown or
    // destroyed; its query just stays closed.
    if (ASerien_ID.length() != 10)
        return;
    Serien_ID = ASerien_ID;
    StID = AStandort_ID;
    // The time of day is cut off because the query compares whole days.
    Kurstag = DateOf(ADate);
    m_valid = true;
    LoadTeilnehmer();
}

// The data source and the query are members and die before QDialog deletes its child widgets, so
// the grid has to let go of them first.
TForm_DLG_Kuzu::~TForm_DLG_Kuzu()
{
    OstraDevDbGrid_Teilnehmer->SetDataSource(nullptr);
}

// Closing by Esc or the window frame yields a result other than mrOk and is reported as mrCancel.
int TForm_DLG_Kuzu::ShowModal()
{
    return exec() == mrOk ? mrOk : mrCancel;
}

QString TForm_DLG_Kuzu::AnzeigeBis(TDateTime Ab, TDateTime Bis, TDateTime Heute)
{
    if (IsNullDate(Bis))
        return QStringLiteral("offen");
    // Without a start date a one-day assignment can't be recognised, so the end date is shown.
    // From 01.03.2024 to 31.03.2024 gives "31.03.2024"; equal dates go on to the one-day texts.
    if (IsNullDate(Ab) || !SameDate(Ab, Bis))
        return FormatDateTime(QStringLiteral("dd.mm.yyyy"), Bis);
    return !IsNullDate(Heute) && SameDate(Bis, Heute) ? QStringLiteral("nur Heute")
                                                      : QStringLiteral("nur an diesem Tag");
}

// Uses the codes of teilnehmerSQL: grey for absent, green for an attended one-day assignment,
// black for other attendance. Red marks a value the query does not produce.
TColor TForm_DLG_Kuzu::AWFarbe(int AW)
{
    switch (AW) {
    case 0:
        return clGray;
    case 1:
        return clGreen;
    case 2:
        return clBlack;
    default:
        return clRed;
    }
}

// Can be called again to refresh: it closes the query, rebuilds the SQL from the stored series,
// location and day, and keeps the chosen sort order.
void TForm_DLG_Kuzu::LoadTeilnehmer()
{
    ADOQuery_Teilnehmer.Close();
    ADOQuery_Teilnehmer.SQL.SetText(teilnehmerSQL(StID, Serien_ID, Kurstag));
    ADOQuery_Teilnehmer.Open();
    ADOQuery_Teilnehmer.SetIndexFieldNames(isSortStateKunde ? QStringLiteral("Kunde")
                                                            : QStringLiteral("AW;Kunde"));
    ADOQuery_Teilnehmer.FieldByName(QStringLiteral("GueltigAb")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    int anwesend = 0;
    int springer = 0;
    const int all = ADOQuery_Teilnehmer.RecordCount();
    ADOQuery_Teilnehmer.First();
    while (!ADOQuery_Teilnehmer.Eof()) {
        const int aw = ADOQuery_Teilnehmer.FieldByName(QStringLiteral("AW")).AsInteger();
        // Each comparison adds 0 or 1. Codes 0, 1, 2, 2 give 4 assigned, 3 present and 1 drop-in;
        // drop-ins are thus part of those present, and an absent one-day assignment counts only as
        // assigned.
        anwesend += aw == 1 || aw == 2;
        springer += aw == 1;
        ADOQuery_Teilnehmer.Next();
    }
    // The count leaves the cursor at the end, so it is put back for the grid.
    ADOQuery_Teilnehmer.First();
    StatusBar->Panels()[0].SetText(QStringLiteral("Zugewiesen ") + QString::number(all));
    StatusBar->Panels()[1].SetText(QStringLiteral("Anwesend ") + QString::number(anwesend));
    StatusBar->Panels()[2].SetText(QStringLiteral("Springer ") + QString::number(springer));
}

void TForm_DLG_Kuzu::ToggleSort()
{
    // The flag changes even while the query is closed; the next LoadTeilnehmer then applies it.
    isSortStateKunde = !isSortStateKunde;
    if (ADOQuery_Teilnehmer.Active())
        ADOQuery_Teilnehmer.SetIndexFieldNames(isSortStateKunde ? QStringLiteral("Kunde")
                                                                : QStringLiteral("AW;Kunde"));
}
