/*
 * Lets the user pick one of three fixed queries, runs it for the chosen period and shows the
 * result in the inherited list grid. A change of the query or of a date triggers Action_Search;
 * Action_SearchExecute then maps the selected text to a kind, gets the statement from
 * ControllingSQL, opens the query and sets up the columns. For debtor data the IBAN column is
 * filled in row by row after opening. The combo box and the two date pickers are the only inputs,
 * and they are read afresh on each search.
 */
#include "core/admin/controlling.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/admin/controllingsql.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// These texts are both the visible items and the keys SelectedKind compares with, so the list and
// the comparison have to use the same constants.
const QString FirstItem = QStringLiteral("--- Bitte Abfrage auswählen ---");
const QString Income =
    QStringLiteral("Einnahmen aus Verträgen im Zeitraum von ... bis - mit Einzelbelegdaten");
const QString Debtors =
    QStringLiteral("Debitorendaten - Kunden mit Vertragsabschluss im Zeitraum von ... bis");
const QString Revenue = QStringLiteral("Umsätze aus Verordnungen im Zeitraum von ... bis - gruppiert nach:");

} // namespace

TFRAME_CONTROLLING::TFRAME_CONTROLLING(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_Controlling(std::make_unique<TADOQuery>(DM ? &DM->ADOConnection : nullptr))
{
    ADOQuery_Controlling->Name = QStringLiteral("ADOQuery_Controlling");
    // In batch mode the rows that fillIBAN posts stay in the local record set. That is what makes
    // the edit possible: IBAN is a computed column with no table field behind it.
    ADOQuery_Controlling->LockType = ltBatchOptimistic;
    // Updates the record count after every opening, so the search itself does so only when it
    // leaves the query closed.
    ADOQuery_Controlling->AfterOpen = [this](TDataSet& ds) { RefreshAbfragemenge(&ds, 0); };
    DataSource_Controlling.Name = QStringLiteral("DataSource_Controlling");
    DataSource_Controlling.SetDataSet(ADOQuery_Controlling.get());
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Controlling);
    // The options are held in a local copy, so the change takes effect only once they are set
    // back.
    TOstraDevDbGridExportOptions exportOptions = OstraDevDbGrid_Masterdata->ExportOptions();
    exportOptions.ExportFileFormats = efCSV;
    OstraDevDbGrid_Masterdata->SetExportOptions(exportOptions);
    SpeedButton_Feldliste->hide();
    SpeedButton_Suchen_InFeldern->hide();
    Panel_Filter->hide();

    // Relies on the base frame having given this panel a horizontal layout; another layout type
    // would make the cast invalid.
    auto* search = static_cast<QHBoxLayout*>(Panel_Suchen_Buttons->layout());
    Label_Abfrage = new QLabel(QStringLiteral("Abfrage:"), Panel_Suchen_Buttons);
    Label_Abfrage->setObjectName(QStringLiteral("Label_Abfrage"));
    ComboBox_Abfrage = new QComboBox(Panel_Suchen_Buttons);
    ComboBox_Abfrage->setObjectName(QStringLiteral("ComboBox_Abfrage"));
    ComboBox_Abfrage->addItem(QStringLiteral("Loading..."));
    ComboBox_Abfrage->setEnabled(false);
    ComboBox_Abfrage->setMaxVisibleItems(10);
    // The position is counted anew for each widget. With 5 items the label goes to index 3, then
    // there are 6 and the combo box goes to index 4: directly behind the label and still before
    // the last two items.
    search->insertWidget(search->count() - 2, Label_Abfrage);
    search->insertWidget(search->count() - 2, ComboBox_Abfrage);

    Panel_Zeitraum = new QFrame(OstraDevPCPanel_Default);
    Panel_Zeitraum->setObjectName(QStringLiteral("Panel_Filter_Zeitraum"));
    auto* period = new QHBoxLayout(Panel_Zeitraum);
    period->setContentsMargins(2, 0, 2, 0);
    DateTimePicker_Von = new TOstraDevDateTimeEdit(Panel_Zeitraum);
    DateTimePicker_Von->setObjectName(QStringLiteral("DateTimePicker_Von"));
    DateTimePicker_Bis = new TOstraDevDateTimeEdit(Panel_Zeitraum);
    DateTimePicker_Bis->setObjectName(QStringLiteral("DateTimePicker_Bis"));
    for (TOstraDevDateTimeEdit* picker : {DateTimePicker_Von, DateTimePicker_Bis})
        picker->setCalendarPopup(true);
    period->addWidget(new QLabel(QStringLiteral("Filter: "), Panel_Zeitraum));
    period->addWidget(DateTimePicker_Von);
    period->addWidget(new QLabel(QStringLiteral(" bis "), Panel_Zeitraum));
    period->addWidget(DateTimePicker_Bis);
    period->addStretch();
    ListLayout()->addWidget(Panel_Zeitraum);

    // The local clock is the fallback: without a connection, or when the server query fails, the
    // frame still opens with a usable period.
    TDateTime now = Now();
    try {
        if (DM && DM->ADOConnection.Connected())
            now = DM->GetServerTime();
    } catch (...) {
    }
    const QDate today = ToQDateTime(now).date();
    DateTimePicker_Bis->setDate(today);
    // The period starts on the first day of the previous month: on 15 March it is 1 February, on
    // 10 January it is 1 December of the year before.
    DateTimePicker_Von->setDate(QDate(today.year(), today.month(), 1).addMonths(-1));
    FillCbxAbfragen();
    updateTitleAndPeriod();
    // Connected only after the dates and the list are set, so that building the frame does not
    // start searches.
    connect(ComboBox_Abfrage, &QComboBox::currentIndexChanged, this, [this] { ComboBox_AbfrageChange(); });
    for (TOstraDevDateTimeEdit* picker : {DateTimePicker_Von, DateTimePicker_Bis})
        connect(picker, &QDateTimeEdit::dateChanged, this, [this] { Action_Search->trigger(); });
}

TFRAME_CONTROLLING::~TFRAME_CONTROLLING()
{
    // The grid belongs to the base class and outlives this class's members. Detaching it here
    // keeps it from pointing to a data source that is already destroyed.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

void TFRAME_CONTROLLING::FillCbxAbfragen()
{
    // Refilling changes the current index several times; without the blocker a later call would
    // start a search for each change.
    const QSignalBlocker blocker(ComboBox_Abfrage);
    QStringList items{Income, Debtors, Revenue};
    items.sort();
    ComboBox_Abfrage->clear();
    // Added after sorting so that the prompt stays on top. Sorting puts the debtor query before
    // the income query, so an item's index is not its kind.
    ComboBox_Abfrage->addItem(FirstItem);
    ComboBox_Abfrage->addItems(items);
    ComboBox_Abfrage->setCurrentIndex(0);
    ComboBox_Abfrage->setEnabled(true);
    ComboBox_Abfrage->setFixedWidth(315);
}

int TFRAME_CONTROLLING::SelectedKind() const
{
    const QString text = ComboBox_Abfrage->currentText();
    // Any text that is not one of the three queries, including the prompt and the initial
    // "Loading...", gives 0.
    return text == Income ? 1 : text == Debtors ? 2 : text == Revenue ? 3 : 0;
}

void TFRAME_CONTROLLING::updateTitleAndPeriod()
{
    const int kind = SelectedKind();
    SetFrameTitle(kind == 0 ? QStringLiteral("Controlling - Bitte Abfrage auswählen...")
                            : QStringLiteral("Controlling - ") + ComboBox_Abfrage->currentText());
    Panel_Zeitraum->setVisible(kind == 1 || kind == 2);
}

void TFRAME_CONTROLLING::ComboBox_AbfrageChange()
{
    updateTitleAndPeriod();
    Action_Search->trigger();
}

void TFRAME_CONTROLLING::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    // Closed before the kind is checked, so choosing the prompt again also clears the previous
    // result.
    ADOQuery_Controlling->Close();
    const int kind = SelectedKind();
    if (kind == 0) {
        // Nothing is opened on this path, so AfterOpen does not run and the count has to be
        // refreshed here.
        RefreshAbfragemenge(ADOQuery_Controlling.get(), 0);
        return;
    }
    const QStringList sql = ControllingSQL(kind, FromQDateTime(DateTimePicker_Von->date().startOfDay()),
                                           FromQDateTime(DateTimePicker_Bis->date().startOfDay()));
    if (kind == 3)
        DevMessage(sql.join(QLatin1Char('\n')));
    ADOQuery_Controlling->SQL.Clear();
    for (const QString& line : sql)
        ADOQuery_Controlling->SQL.Add(line);
    ADOQuery_Controlling->Open();
    // The columns are set up after opening because SetControllingColumn needs the columns and
    // their fields. The names are the aliases in the SQL; a renamed alias would silently lose its
    // width and format.
    if (kind == 1) {
        SetControllingColumn(QStringLiteral("Nachname"), 200, QString(), 0);
        SetControllingColumn(QStringLiteral("Vorname"), 175, QString(), 0);
        SetControllingColumn(QStringLiteral("Betrag"), 55, QStringLiteral("#.00"), 1);
        SetControllingColumn(QStringLiteral("Rechnungsdatum"), 88, QString(), 2);
        SetControllingColumn(QStringLiteral("Zahlungseingang"), 88, QString(), 2);
        SetControllingColumn(QStringLiteral("Kundennummer"), 80, QString(), 2);
        SetControllingColumn(QStringLiteral("Vertragsnummer"), 80, QString(), 2);
        SetControllingColumn(QStringLiteral("PLZ"), 35, QString(), 1);
        SetControllingColumn(QStringLiteral("Ort"), 250, QString(), 0);
        SetControllingColumn(QStringLiteral("Standort"), 300, QString(), 0);
        SetControllingColumn(QStringLiteral("SID"), 25, QString(), 1);
    } else if (kind == 2) {
        fillIBAN();
        SetControllingColumn(QStringLiteral("PLZ"), 35, QString(), 0);
        SetControllingColumn(QStringLiteral("Ort"), 250, QString(), 0);
    } else {
        SetControllingColumn(QStringLiteral("Nachname"), 200, QString(), 0);
        SetControllingColumn(QStringLiteral("Vorname"), 175, QString(), 0);
        SetControllingColumn(QStringLiteral("Betrag"), 55, QStringLiteral("#.00"), 1);
        SetControllingColumn(QStringLiteral("Kundennummer"), 80, QString(), 2);
    }
}

void TFRAME_CONTROLLING::fillIBAN()
{
    TADOQuery& q = *ADOQuery_Controlling;
    if (!DM)
        return;
    // Keeps the grid from following the cursor through every row. Each way out below has to enable
    // the controls again, which is why the error path does so before rethrowing.
    q.DisableControls();
    try {
        for (q.First(); !q.Eof(); q.Next()) {
            const QString iban =
                DM->OstraDevSepaWriter.MakeIBAN(q.FieldByName(QStringLiteral("BLZ")).AsString(),
                                                q.FieldByName(QStringLiteral("Kontonummer")).AsString());
            // A result without "DE" is not taken over, and the row's IBAN stays null.
            if (iban.contains(QLatin1String("DE"))) {
                q.Edit();
                q.FieldByName(QStringLiteral("IBAN")).SetAsString(iban);
                q.Post();
            }
        }
        // The loop ends behind the last row; this returns the user to the first.
        q.First();
    } catch (...) {
        q.EnableControls();
        throw;
    }
    q.EnableControls();
}

// Names are compared without regard to case, and a name the grid lacks is skipped without an
// error. The loop does not stop at a hit, so all columns of the same field are treated alike.
// Width 0 keeps the present width; Alignment 1 is right, 2 centred, anything else left.
void TFRAME_CONTROLLING::SetControllingColumn(const QString& FieldName, int Width,
                                              const QString& DisplayFormat, int Alignment)
{
    TOstraDevDbGridColumns& columns = OstraDevDbGrid_Masterdata->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TOstraDevColumn* column = columns[i];
        if (column->FieldName().compare(FieldName, Qt::CaseInsensitive) != 0)
            continue;
        if (Width != 0)
            column->SetWidth(Width);
        column->SetAlignment(Alignment == 1   ? Qt::AlignRight
                             : Alignment == 2 ? Qt::AlignHCenter
                                              : Qt::AlignLeft);
        // The number format is set only on float fields; a column without a field is passed over.
        if (TField* field = column->Field();
            field && IsFloatFieldType(field->DataType()) && !DisplayFormat.isEmpty())
            field->DisplayFormat = DisplayFormat;
    }
}

void RegisterControllingModule()
{
    // The window's "Übersicht Controlling" opens it.
    RegisterClass<TFRAME_CONTROLLING>(QStringLiteral("TFRAME_CONTROLLING"));
}
