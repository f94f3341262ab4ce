/*
 * Shows the visits and key data of one prescription or contract in a modal dialog. PrepareDetails
 * is the centre: it picks the statements by kind, and opening the two queries runs their AfterOpen
 * handlers, which number the visits and fill the footer labels. The calculated fields derive the
 * display columns from the raw ones, so the week column depends on the KW values that
 * ADOQueryBVAfterOpen leaves behind. The dialog can be prepared repeatedly, since both queries are
 * closed first and the panels are reset for the new kind.
 */
#include "prescriptions/overview/form_rezeptdetails.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/colors.h"
#include "platform/dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Indexed by DayOfTheWeek minus 1, so Monday has to stay first.
const QString Wochentage[] = {QStringLiteral("Montag"),   QStringLiteral("Dienstag"),
                              QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"),
                              QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
                              QStringLiteral("Sonntag")};

TColor footerColor(int kind)
{
    switch (kind) {
    case 1:
        return TColor(0xC1D3FC);
    case 2:
        return TColor(0xCAE7CD);
    case 3:
        return TColor(0xFBE6B9);
    case 5:
        return TColor(0xD3E8CB);
    default:
        return clGradientActiveCaption;
    }
}

// Other kinds are treated as contracts, with another table, caption and window title. The kinds
// match the cases in footerColor, so a new prescription kind needs an entry in both.
bool isPrescription(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 5;
}

// Qt hands the palette on to child widgets, so colouring a footer panel reaches its caption and
// its value together.
void setFontColor(QWidget* w, TColor color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    w->setPalette(p);
}

TDateTime fieldDate(const TField& f)
{
    return f.IsNull() ? NullDate : f.AsDateTime();
}

} // namespace

// Datum is fetched twice: KW is a working copy that ADOQueryBVAfterOpen blanks for repeated weeks,
// while Datum stays whole for the date, weekday and time columns. TN arrives as 0 and gets its
// number there too. Verlauf_ID settles the order of visits with the same date and time.
QStringList RezeptDetailsVisitsSQL(const QString& Rezept_ID, int Standort_ID)
{
    // Numbered and grouped in this order after opening: by date and time, so that a Sunday ends
    // its week and a week across New Year stays one.
    return {QStringLiteral("SELECT Datum KW,Datum,Leistung,Bemerkung,0 TN FROM tab_besuchsverlauf"),
            QStringLiteral("WHERE RKV_ID=") + sqlfSingleQuoted(Rezept_ID, true),
            QStringLiteral("AND StandortID=") + QString::number(Standort_ID),
            QStringLiteral("ORDER BY Datum DESC,Verlauf_ID DESC")};
}

TForm_RezeptDetails::TForm_RezeptDetails(QWidget* AOwner, TConnection* Connection) : QDialog(AOwner)
{
    TConnection* conn = Connection ? Connection : (DM ? &DM->ADOConnection : nullptr);
    setObjectName(QStringLiteral("Form_RezeptDetails"));
    setWindowTitle(QStringLiteral("Details zum Rezept "));
    resize(560, 420);

    ADOQueryBV = std::make_unique<TADOQuery>(conn);
    ADOQueryBV->Name = QStringLiteral("ADOQueryBV");
    // Rows are edited locally after opening, so the query must be writable; in ADO's batch mode
    // posted changes wait for an UpdateBatch, which nothing in this dialog calls.
    ADOQueryBV->LockType = ltBatchOptimistic;
    TADOQuery& bv = *ADOQueryBV;
    bv.AddField(QStringLiteral("KW"), ftDateTime);
    bv.AddField(QStringLiteral("Datum"), ftDateTime);
    bv.AddField(QStringLiteral("Leistung"), ftInteger);
    bv.AddField(QStringLiteral("Bemerkung"), ftString, 255);
    // Numbered once after opening (the oldest visit is 1).
    bv.AddField(QStringLiteral("TN"), ftInteger);
    bv.AddCalcField(QStringLiteral("AnzeigeDatum"), ftDate);
    bv.AddCalcField(QStringLiteral("Wochentag"), ftString, 10);
    bv.AddCalcField(QStringLiteral("Uhrzeit"), ftTime).DisplayFormat = QStringLiteral("hh:mm");
    bv.AddCalcField(QStringLiteral("HM1"), ftBoolean);
    bv.AddCalcField(QStringLiteral("HM2"), ftBoolean);
    // Text rather than a number, so that a repeated week can stay blank; two characters hold the
    // highest week, 53.
    bv.AddCalcField(QStringLiteral("AnzeigeKW"), ftString, 2);
    bv.OnCalcFields = [this](TDataSet&) { ADOQueryBVCalcFields(); };
    bv.AfterOpen = [this](TDataSet&) { ADOQueryBVAfterOpen(); };
    DataSourceBV.Name = QStringLiteral("DataSourceBV");
    DataSourceBV.SetDataSet(&bv);

    ADOQueryRez = std::make_unique<TADOQuery>(conn);
    ADOQueryRez->Name = QStringLiteral("ADOQueryRez");
    ADOQueryRez->LockType = ltBatchOptimistic;
    // The three statements in PrepareDetails alias their columns to these names, so one set of
    // fields serves all kinds. An alias renamed there has to be renamed here.
    TADOQuery& rez = *ADOQueryRez;
    rez.AddField(QStringLiteral("GueltigAb"), ftDate);
    rez.AddField(QStringLiteral("GueltigBis"), ftDate);
    rez.AddField(QStringLiteral("VM1"), ftVariant);
    rez.AddField(QStringLiteral("VM2"), ftVariant);
    rez.AddField(QStringLiteral("DPW1"), ftSmallint);
    rez.AddField(QStringLiteral("DPW2"), ftSmallint);
    rez.AddField(QStringLiteral("ADatum"), ftDate);
    rez.AddCalcField(QStringLiteral("AnzeigeGueltigAb"), ftString, 10);
    rez.AddCalcField(QStringLiteral("AnzeigeGueltigBis"), ftString, 10);
    rez.AddCalcField(QStringLiteral("AnzeigeADatum"), ftString, 10);
    rez.OnCalcFields = [this](TDataSet&) { ADOQueryRezCalcFields(); };
    rez.AfterOpen = [this](TDataSet&) { ADOQueryRezAfterOpen(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    OstraDevDbGrid = new TOstraDevDbGrid(this);
    OstraDevDbGrid->setObjectName(QStringLiteral("OstraDevDbGrid"));
    OstraDevDbGrid->DoLoaded();
    // The order is binding: columns are addressed by index below, and PrepareDetails shows or
    // hides numbers 5 and 6 (HM1 and HM2).
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"TN", "Lfd. Nr", 50},      {"AnzeigeDatum", "Datum", 80},
                   {"AnzeigeKW", "KW", 30},    {"Wochentag", "Wochentag", 80},
                   {"Uhrzeit", "Uhrzeit", 50}, {"HM1", "HM1", 36},
                   {"HM2", "HM2", 36},         {"Bemerkung", "Bemerkung", 150}};
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            OstraDevDbGrid->Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
    }
    OstraDevDbGrid->Columns()[0]->SetAlignment(Qt::AlignHCenter);
    OstraDevDbGrid->Columns()[2]->SetAlignment(Qt::AlignHCenter);
    OstraDevDbGrid->Columns()[5]->SetDrawStyle(cdsCheckBox);
    OstraDevDbGrid->Columns()[6]->SetDrawStyle(cdsCheckBox);
    OstraDevDbGrid->Columns()[7]->SetAutoWidth(true);
    OstraDevDbGrid->Columns()[7]->SetTextEllipsis(true);
    OstraDevDbGrid->SetOptions(OstraDevDbGrid->Options() | dgRowSelect);
    OstraDevDbGrid->SetReadOnly(true);
    OstraDevDbGrid->SetDataSource(&DataSourceBV);
    OstraDevDbGrid->installEventFilter(this);
    layout->addWidget(OstraDevDbGrid, 1);

    PanelFooter = new QFrame(this);
    PanelFooter->setObjectName(QStringLiteral("PanelFooter"));
    // Without this the frame would not paint the Window colour that PrepareDetails sets for the
    // kind.
    PanelFooter->setAutoFillBackground(true);
    auto* footer = new QHBoxLayout(PanelFooter);
    footer->setContentsMargins(6, 4, 6, 4);
    // The label pointers are passed by reference, so the lambda fills the members themselves. The
    // returned frame holds caption and value, and hiding it removes both.
    const auto panel = [this, footer](const char* name, const QString& caption, QLabel*& label,
                                      QLabel*& value) {
        auto* p = new QFrame(PanelFooter);
        p->setObjectName(QString::fromLatin1(name));
        auto* v = new QVBoxLayout(p);
        v->setContentsMargins(4, 0, 4, 0);
        v->setSpacing(1);
        label = new QLabel(caption, p);
        value = new QLabel(p);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        v->addWidget(label);
        v->addWidget(value);
        footer->addWidget(p);
        return p;
    };
    QLabel* dummy = nullptr;
    QFrame* ausstellung = panel("PanelAbschlussAusstellung", QStringLiteral("Ausstellungsdatum"),
                                LabelAbschlussAusstellung, DBTextADatum);
    Q_UNUSED(ausstellung);
    LabelAbschlussAusstellung->setObjectName(QStringLiteral("LabelAbschlussAusstellung"));
    PanelGueltigAb = panel("PanelGueltigAb", QStringLiteral("Gültig Ab"), dummy, DBTextGueltigAb);
    PanelGueltigBis = panel("PanelGueltigBis", QStringLiteral("Gültig Bis"), dummy, DBTextGueltigBis);
    PanelDPW1 = panel("PanelDPW1", QStringLiteral("HM1 Durchführungen pro Woche "), LabelDPW1, DBTextDPW1);
    LabelDPW1->setObjectName(QStringLiteral("LabelDPW1"));
    PanelDPW2 = panel("PanelDPW2", QStringLiteral("HM2 Durchführungen pro Woche"), LabelDPW2, DBTextDPW2);
    LabelDPW2->setObjectName(QStringLiteral("LabelDPW2"));
    footer->addStretch();
    layout->addWidget(PanelFooter);
}

TForm_RezeptDetails::~TForm_RezeptDetails()
{
    // The grid is a child widget and is deleted by the base class after the members are gone, so
    // it must let go of DataSourceBV first.
    OstraDevDbGrid->SetDataSource(nullptr);
}

bool TForm_RezeptDetails::PrepareDetails(const QString& KundeName, const QString& Rezept_ID, int RezeptArtID,
                                         int Standort_ID)
{
    if (Rezept_ID.isEmpty()) {
        MessageDlg(QStringLiteral("interner Fehler"), mtError, mbOK);
        return false;
    }
    QPalette palette = PanelFooter->palette();
    palette.setColor(QPalette::Window, ToQColor(footerColor(RezeptArtID)));
    PanelFooter->setPalette(palette);

    TADOQuery& bv = *ADOQueryBV;
    // The query is closed before its SQL changes; Open then runs ADOQueryBVAfterOpen, so the
    // visits are numbered before the window is shown.
    bv.Close();
    bv.SQL.Assign(RezeptDetailsVisitsSQL(Rezept_ID, Standort_ID));
    bv.Open();
    const bool therapy = RezeptArtID == 3 || RezeptArtID == 5;
    OstraDevDbGrid->Columns()[5]->SetVisible(therapy);
    OstraDevDbGrid->Columns()[6]->SetVisible(therapy);

    const QString where = QStringLiteral("WHERE StandortID=") + QString::number(Standort_ID);
    const QString key = QStringLiteral("AND Rezept_ID=") + sqlfSingleQuoted(Rezept_ID, true);
    QStringList sql;
    // Panels and caption go back to their initial state first, because a previous call for another
    // kind may have changed them.
    PanelDPW1->show();
    PanelDPW2->show();
    LabelDPW1->setText(QStringLiteral("HM1 Durchführungen pro Woche "));
    if (RezeptArtID == 1 || RezeptArtID == 2) {
        sql = {QStringLiteral("SELECT Anzahl VM1,0 VM2"),
               QStringLiteral(",GueltigAb,GueltigBis,Ausstellungsdatum ADatum"),
               QStringLiteral(",DurchfuehrungProWoche DPW1,DurchfuehrungProWoche DPW2"),
               QStringLiteral("FROM tab_rezepte")};
        // Both DPW fields hold the same value here, so one panel is enough; kind 1 shows neither.
        PanelDPW2->hide();
        PanelDPW1->setVisible(RezeptArtID == 2);
        LabelDPW1->setText(QStringLiteral("Durchführung pro Woche"));
    } else if (therapy) {
        // No validity is read for these kinds: typed NULL dates keep the two fields present, and
        // ADOQueryRezAfterOpen leaves their panels in the normal colour.
        sql = {QStringLiteral("SELECT VM1,VM2"),
               QStringLiteral(",DATE(NULL) GueltigAb,DATE(NULL) GueltigBis,Ausstellungsdatum ADatum"),
               QStringLiteral(",DPW1,DPW2"), QStringLiteral("FROM tab_rezepte_pt")};
    } else {
        // For contracts StandortID merely gives the DPW fields a source, as both panels are
        // hidden; the signing date travels as ADatum.
        sql = {QStringLiteral("SELECT 0 VM1,0 VM2"),
               QStringLiteral(",GueltigAb,GueltigBis,Vertragsabschluss ADatum"),
               QStringLiteral(",StandortID DPW1,StandortID DPW2"), QStringLiteral("FROM tab_vertraege")};
        PanelDPW1->hide();
        PanelDPW2->hide();
    }
    // The key columns have the same names in all three tables, contracts included, so the
    // condition is shared.
    sql << where << key;
    if (isPrescription(RezeptArtID)) {
        LabelAbschlussAusstellung->setText(QStringLiteral("Ausstellungsdatum"));
        setWindowTitle(KundeName + QStringLiteral(" - Details zum Rezept"));
    } else {
        LabelAbschlussAusstellung->setText(QStringLiteral("Vertragsabschluss"));
        setWindowTitle(KundeName + QStringLiteral(" - Details zum Vertrag"));
    }
    TADOQuery& rez = *ADOQueryRez;
    rez.Close();
    rez.SQL.Assign(sql);
    rez.Open();
    return true;
}

void TForm_RezeptDetails::LoadDetails(const QString& KundeName, const QString& Rezept_ID, int RezeptArtID,
                                      int Standort_ID)
{
    if (PrepareDetails(KundeName, Rezept_ID, RezeptArtID, Standort_ID))
        exec();
}

// Walks the rows newest first and writes count - position into TN: of five visits the newest gets
// 5, the oldest 1. KW is cleared on a row whose week equals that of the row above, so the number
// remains on the newest visit of a week.
void TForm_RezeptDetails::ADOQueryBVAfterOpen()
{
    TADOQuery& bv = *ADOQueryBV;
    TField& kw = bv.FieldByName(QStringLiteral("KW"));
    TField& tn = bv.FieldByName(QStringLiteral("TN"));
    const int count = bv.RecordCount();
    bv.DisableControls();
    int previousWeek = 0;
    int previousYear = 0;
    int position = 0;
    for (bv.First(); !bv.Eof(); bv.Next()) {
        int year = 0;
        // The year returned belongs to the week, not to the calendar date: 31 December 2024 and 1
        // January 2025 both count as week 1 of 2025. Comparing it also separates week 10 of two
        // successive years. The week is read before KW is cleared, so a third visit in the week is
        // still recognised.
        const int week = kw.IsNull() ? 0 : WeekOfTheYear(kw.AsDateTime(), year);
        // The test of position keeps the first row from matching the zero start values when its
        // date is NULL.
        const bool sameWeek = position > 0 && week == previousWeek && year == previousYear;
        bv.Edit();
        tn.SetAsInteger(count - position);
        if (sameWeek)
            kw.Clear();
        bv.Post();
        previousWeek = week;
        previousYear = year;
        ++position;
    }
    bv.First();
    bv.EnableControls();
}

void TForm_RezeptDetails::ADOQueryBVCalcFields()
{
    TADOQuery& bv = *ADOQueryBV;
    const TField& datum = bv.FieldByName(QStringLiteral("Datum"));
    const TField& kw = bv.FieldByName(QStringLiteral("KW"));
    const int leistung = bv.FieldByName(QStringLiteral("Leistung")).AsInteger();
    if (!datum.IsNull()) {
        const TDateTime d = datum.AsDateTime();
        bv.FieldByName(QStringLiteral("AnzeigeDatum")).SetAsDateTime(DateOf(d));
        bv.FieldByName(QStringLiteral("Uhrzeit")).SetAsDateTime(TimeOf(d));
        bv.FieldByName(QStringLiteral("Wochentag")).SetAsString(Wochentage[DayOfTheWeek(d) - 1]);
    }
    // Leistung is a bit set: 2 marks HM1 and 4 marks HM2, so 6 ticks both boxes and 1 neither.
    bv.FieldByName(QStringLiteral("HM1")).SetAsBoolean((leistung & 2) != 0);
    bv.FieldByName(QStringLiteral("HM2")).SetAsBoolean((leistung & 4) != 0);
    bv.FieldByName(QStringLiteral("AnzeigeKW"))
        .SetAsString(kw.IsNull() ? QString() : QString::number(WeekOfTheYear(kw.AsDateTime())));
}

void TForm_RezeptDetails::ADOQueryRezCalcFields()
{
    TADOQuery& rez = *ADOQueryRez;
    rez.FieldByName(QStringLiteral("AnzeigeGueltigAb"))
        .SetAsString(DateFieldToStrKA(&rez.FieldByName(QStringLiteral("GueltigAb"))));
    rez.FieldByName(QStringLiteral("AnzeigeGueltigBis"))
        .SetAsString(DateFieldToStrKA(&rez.FieldByName(QStringLiteral("GueltigBis"))));
    rez.FieldByName(QStringLiteral("AnzeigeADatum"))
        .SetAsString(DateFieldToStrKA(&rez.FieldByName(QStringLiteral("ADatum"))));
}

void TForm_RezeptDetails::ADOQueryRezAfterOpen()
{
    TADOQuery& rez = *ADOQueryRez;
    const TDateTime now = OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
    const TDateTime ab = fieldDate(rez.FieldByName(QStringLiteral("GueltigAb")));
    const TDateTime bis = fieldDate(rez.FieldByName(QStringLiteral("GueltigBis")));
    // The start is midnight of its day, so a prescription valid from today is not red; a missing
    // date leaves the normal colour.
    setFontColor(PanelGueltigAb, !IsNullDate(ab) && ab > now ? clRed : clWindowText);
    setFontColor(PanelGueltigBis, !IsNullDate(bis) && bis < now ? clRed : clWindowText);
    DBTextGueltigAb->setText(rez.FieldByName(QStringLiteral("AnzeigeGueltigAb")).AsString());
    DBTextGueltigBis->setText(rez.FieldByName(QStringLiteral("AnzeigeGueltigBis")).AsString());
    DBTextADatum->setText(rez.FieldByName(QStringLiteral("AnzeigeADatum")).AsString());
    DBTextDPW1->setText(rez.FieldByName(QStringLiteral("DPW1")).AsString());
    DBTextDPW2->setText(rez.FieldByName(QStringLiteral("DPW2")).AsString());
}

void TForm_RezeptDetails::FormKeyPress(QChar Key)
{
    if (Key == QChar(27))
        reject();
}

bool TForm_RezeptDetails::eventFilter(QObject* watched, QEvent* event)
{
    // Key preview: the window sees the grid's keys first.
    if (watched == OstraDevDbGrid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The key is used up here; passing it on would let the grid handle Escape as well.
        FormKeyPress(QChar(27));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_RezeptDetails::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handler also rejects on Escape, so returning early keeps the closing in
    // FormKeyPress alone.
    if (event->key() == Qt::Key_Escape) {
        FormKeyPress(QChar(27));
        return;
    }
    QDialog::keyPressEvent(event);
}
