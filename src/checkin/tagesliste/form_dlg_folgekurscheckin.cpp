/*
 * Lets the user tick participants and records them as visitors of a later course on the same day.
 * GetFolgekursKursteilnehmer must run first: it fills the client data set and stores location, day
 * and minute. A click on the SEL column flips the tick in that data set alone. The check-in button
 * copies the ticked rows, locks their courses in a transaction and runs the candidate query again
 * with the stored values, so that a row is written if it still qualifies and is otherwise reported
 * by the customer's name.
 */
#include "checkin/tagesliste/form_dlg_folgekurscheckin.h"

#include "checkin/courses/kursdb.h"
#include "checkin/courses/kurswidgets.h"
#include "checkin/tagesliste/tageslistesql.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

#include <QHBoxLayout>
#include <QMap>
#include <QSet>
#include <QVBoxLayout>

TForm_DLG_FolgekursCheckIn::TForm_DLG_FolgekursCheckIn(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("Form_DLG_FolgekursCheckIn"));
    setWindowTitle(QStringLiteral("Folgekurs CheckIn"));
    resize(560, 360);
    ADOQuery_FolgeKurs.SetConnection(DMConnection());
    ADOQuery_FolgeKurs.LockType = ltReadOnly;
    DataSetProvider_FolgeKurs.DataSet = &ADOQuery_FolgeKurs;
    // The ticks are working data of the dialog. Reporting a row as applied keeps the provider from
    // writing SEL back through the read-only query.
    DataSetProvider_FolgeKurs.BeforeUpdateRecord = [](TDataSetProvider&, TDataSet&, TDataSet&, TUpdateKind,
                                                      bool& applied) { applied = true; };
    ClientDataSet_FolgeKurs.SetProvider(&DataSetProvider_FolgeKurs);
    DataSource_FolgeKurs.SetDataSet(&ClientDataSet_FolgeKurs);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_FolgeKurs = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_FolgeKurs"));
    grid->SetDataSource(&DataSource_FolgeKurs);
    grid->SetReadOnly(true);
    TOstraDevColumn* sel = grid->Columns().Add(QStringLiteral("SEL"), QStringLiteral("CheckIn"), 50);
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 200)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("Kursbeginn"), QStringLiteral("Kursbeginn"), 120);
    grid->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    // The grid is read-only, so a click on the SEL cell flips the tick in place of an editor.
    grid->OnCellsClick = [this](TOstraDevDbGrid* s) {
        if (s->SelectedColumn() && s->SelectedColumn()->FieldName() == QLatin1String("SEL"))
            ToggleSel();
    };
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_CheckIn = AddDialogButton(this, buttons, "Button_CheckIn", QStringLiteral("CheckIn im Folgekurs"),
                                     QStringLiteral("Die markierten Teilnehmer im Folgekurs einchecken"));
    Button_Abbrechen =
        AddDialogButton(this, buttons, "Button_Abbrechen", QStringLiteral("Abbrechen"), QString());
    connect(Button_CheckIn, &QPushButton::clicked, this, [this] { checkInClick(); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

bool TForm_DLG_FolgekursCheckIn::GetFolgekursKursteilnehmer(const QString& IDs, int SID, TDateTime Kursdatum,
                                                            TDateTime Kurszeit1)
{
    Q_UNUSED(IDs);
    if (!DMConnection())
        return false;
    // Location, day and minute are kept because CheckInImFolgekurs repeats the same query under
    // its locks.
    m_standort = SID;
    m_tag = DateOf(Kursdatum);
    // Rounding guards against a day fraction just below the full minute: 10:30 is 0.4375 * 1440 =
    // 630, and a result of 629.9999 must not become 629.
    m_minute = int(std::lround(TimeOf(Kurszeit1) * 1440.0));
    ClientDataSet_FolgeKurs.Close();
    ADOQuery_FolgeKurs.Close();
    ADOQuery_FolgeKurs.SQL.Assign({FolgekursSQL(m_standort, m_tag, m_minute)});
    ClientDataSet_FolgeKurs.Open();
    return ClientDataSet_FolgeKurs.Active();
}

void TForm_DLG_FolgekursCheckIn::ToggleSel()
{
    TClientDataSet& cds = ClientDataSet_FolgeKurs;
    if (!cds.Active() || cds.IsEmpty())
        return;
    cds.Edit();
    TField& sel = cds.FieldByName(QStringLiteral("SEL"));
    sel.SetAsInteger(sel.AsInteger() == 1 ? 0 : 1);
    cds.Post();
    OstraDevDbGrid_FolgeKurs->Invalidate();
}

TForm_DLG_FolgekursCheckIn::TErgebnis TForm_DLG_FolgekursCheckIn::CheckInImFolgekurs()
{
    TErgebnis ergebnis;
    TClientDataSet& cds = ClientDataSet_FolgeKurs;
    TConnection* conn = DMConnection();
    if (!cds.Active() || !conn)
        return ergebnis;
    // A copy of what the insert and the messages need from a ticked row, taken before the
    // transaction starts.
    struct TZeile
    {
        QString RKV_ID;
        int Standort_ID = 0;
        QString Serien_ID;
        TDateTime Beginn = 0;
        QString Kunde;
    };
    QList<TZeile> zeilen;
    QMap<int, QStringList> intervalle; // the ticked rows' intervals by location
    // Reads a row by its number, so collecting the ticks leaves the grid's current row where it
    // is.
    const auto wert = [&cds](int row, const char* field) {
        return cds.RowValue(row, cds.FieldByName(QString::fromLatin1(field)));
    };
    for (int row = 0; row < cds.RecordCount(); ++row) {
        if (wert(row, "SEL").toInt() != 1)
            continue;
        TZeile z{wert(row, "RKV_ID").toString(), wert(row, "Standort_ID").toInt(),
                 wert(row, "Serien_ID").toString(), VariantToDateTime(wert(row, "Kursbeginn")),
                 wert(row, "Kunde").toString()};
        // Participants of the same course share one interval, which needs to be locked once.
        if (!intervalle[z.Standort_ID].contains(z.Serien_ID))
            intervalle[z.Standort_ID] << z.Serien_ID;
        zeilen << z;
    }
    if (zeilen.isEmpty())
        return ergebnis;

    TTransaction transaction(*conn);
    // Workstations checking participants into the same courses take turns: the intervals' rows
    // stay locked until the commit, always taken in key order.
    for (auto it = intervalle.begin(); it != intervalle.end(); ++it) {
        // The map runs through the locations in ascending order and ORDER BY sorts within one, so
        // two workstations cannot each hold a row the other is waiting for.
        QStringList ids;
        for (const QString& id : std::as_const(it.value()))
            ids << sqlfString(id, true);
        conn->Select(QStringLiteral("SELECT Serien_ID FROM tab_kurs_serien WHERE Standort_ID = ") +
                     QString::number(it.key()) + QStringLiteral(" AND Serien_ID IN (") +
                     ids.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY Serien_ID FOR UPDATE"));
    }
    // Who may still join now, under the locks: not recorded for that course meanwhile, units left.
    QSet<QString> offen;
    const TSqlRows kandidaten = conn->Select(FolgekursSQL(m_standort, m_tag, m_minute));
    const qsizetype rkv = kandidaten.Columns.indexOf(QStringLiteral("RKV_ID"));
    const qsizetype serie = kandidaten.Columns.indexOf(QStringLiteral("Serien_ID"));
    // The key joins both ids, since the same RKV_ID may qualify for one course and not for
    // another.
    for (const QVariantList& row : kandidaten.Rows)
        offen.insert(row.value(rkv).toString() + QLatin1Char('|') + row.value(serie).toString());
    for (const TZeile& z : std::as_const(zeilen)) {
        // The candidates were read for m_standort alone, so a row of another location could not be
        // checked and is turned down.
        if (z.Standort_ID != m_standort || !offen.contains(z.RKV_ID + QLatin1Char('|') + z.Serien_ID)) {
            ergebnis.Abgelehnt << z.Kunde;
            continue;
        }
        // The exception leaves the method before Commit, so visits inserted earlier in this loop
        // are not kept.
        if (!InsertVisit(*conn, z.RKV_ID, z.Standort_ID, 2, QString(), z.Serien_ID, z.Beginn))
            throw Exception(QStringLiteral("Der Besuch von ") + z.Kunde +
                            QStringLiteral(" konnte nicht gespeichert werden."));
        ++ergebnis.Eingecheckt;
    }
    transaction.Commit();
    return ergebnis;
}

void TForm_DLG_FolgekursCheckIn::checkInClick()
{
    TErgebnis ergebnis;
    try {
        // Refused for now, the dialog stays open with the ticked participants.
        TConnection* conn = DMConnection();
        if (conn && !InteractiveSave(*conn, KursGesperrtText(), [&] { ergebnis = CheckInImFolgekurs(); }))
            return;
    } catch (const EAbort&) {
        // An abort is passed on untouched; the handler below would report it as a failed check-in.
        throw;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Der CheckIn im Folgekurs ist fehlgeschlagen, es wurde niemand "
                                  "eingecheckt:\r\n") +
                       e.Message(),
                   mtError, mbOK);
        return;
    }
    // A row turned down does not undo the others: they are committed by now, the names are listed
    // and the dialog closes.
    if (!ergebnis.Abgelehnt.isEmpty())
        MessageDlg(QStringLiteral("Nicht eingecheckt, da inzwischen schon im Folgekurs eingecheckt oder ohne "
                                  "offene Einheiten:\r\n") +
                       MessageListLines(ergebnis.Abgelehnt).join(QStringLiteral("\r\n")),
                   mtWarning, mbOK);
    accept();
}
