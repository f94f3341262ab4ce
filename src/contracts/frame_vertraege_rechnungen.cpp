/*
 * Lists a provider's contract invoices and lets the user filter, edit, tick, print and export them
 * as direct debits. A reload gathers the chosen provider, its ticked accounts, the user's
 * locations and the booking date into a query source, fills the list table from the result and
 * sets a filter over it; most of the check boxes only renew that filter. Both ways end in
 * updateExportState, which recomputes the ticks, the sum, the details and the enabled actions.
 * Printing copies the listed rows into a second table with extra fields. Provider accounts must be
 * loaded before the rows, because the row source reads their ids.
 */
#include "contracts/frame_vertraege_rechnungen.h"

#include "contracts/betrag.h"

#include "components/dtaus.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "contracts/form_dlg_vertrag_rechnung_dta.h"
#include "contracts/form_dlg_vertrag_rechnung_edit.h"
#include "contracts/vertragslastschrift.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/exportfolder.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/form_progress.h"
#include "core/rights/secureobjects.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"
#include "platform/sysutils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Data value of the combo box's first entry, "(bitte auswählen)". While that entry is current no
// rows are queried and the list is left empty.
const QString KeinDienstleister = QStringLiteral("##########");
const QString fFSEL = QStringLiteral("FSEL");

// One grid column: field is read as Latin-1, title and description as UTF-8, so umlauts belong
// only in the last two.
struct TColumnDef
{
    const char* field;
    const char* title;
    int width;
    const char* description;
};
// The order counts: the constructor picks columns by position (0 for the tick, 2, 3 and 8 for the
// shortened texts, 5 and 9 for the dates), and the click handlers take index 0 for the tick.
// Inserting or moving an entry means changing those numbers as well.
const TColumnDef gridColumns[] = {
    {"FSEL", "X", 22, "Auswahl bei Lastschrifterstellung (DTA)"},
    {"VertragNr", "Vertr.Nr.", 75, ""},
    {"AnzeigeTagesliste", "Vertragsart", 70, ""},
    {"Kunde", "Kunde", 175, ""},
    {"ZahlungsBetrag", "Betrag", 80, ""},
    {"IntervallEnde", "bis einschl.", 75, ""},
    {"ZahlungWie", "ZA", 30, "Zahlungsart"},
    {"Abrechnung_Am", "ZT", 30, "gewünschter Zahlungstag"},
    {"StatusText", "Status", 80, ""},
    {"StatusDatum", "seit", 80, "Statusänderung zum"},
};

// Dereferences the shared connection on each call, so it may be used only while DMConnection()
// yields one.
TConnection& conn()
{
    return *DMConnection();
}

} // namespace

// Prepares the two tables first, then the controls from top to bottom, then the actions. The
// grid's click handlers name actions that are created further down; that works because they reach
// them through this and run only on user input. No rows are loaded here, that waits for
// AfterConstruction.
TFRAME_VERTRAEGE_RECHNUNGEN::TFRAME_VERTRAEGE_RECHNUNGEN(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Vertragsabrechnungen"));
    ADOQuery_Dienstleister.Name = QStringLiteral("ADOQuery_Dienstleister");
    ADOQuery_Dienstleister.SetConnection(DMConnection());
    ADOQuery_Dienstleister.LockType = ltReadOnly;
    CreateRechnungsListe(ADOQuery_Vertraege_Rechnungen);
    // Reloads and sichtbareZeilen walk the table with its controls disabled; the check keeps them
    // from rewriting the detail labels at each row. updateExportState refreshes the details once
    // afterwards.
    ADOQuery_Vertraege_Rechnungen.AfterScroll = [this](TDataSet& ds) {
        if (!ds.ControlsDisabled())
            refreshDetails();
    };
    DataSource_Vertraege_Rechnungen.SetDataSet(&ADOQuery_Vertraege_Rechnungen);
    CreateRechnungsListe(Rechnungsdruck);
    // The print table starts with the same structure as the list and gets five more fields. It is
    // closed for that and created anew, so that the added definitions take effect.
    Rechnungsdruck.Close();
    Rechnungsdruck.FieldDefs().Add(QStringLiteral("Rechnung_Datum"), ftDate);
    Rechnungsdruck.FieldDefs().Add(QStringLiteral("Mandatsreferenz"), ftString, 35);
    Rechnungsdruck.FieldDefs().Add(QStringLiteral("GlaeubigerID"), ftString, 35);
    Rechnungsdruck.FieldDefs().Add(QStringLiteral("Einzugsdatum"), ftDate);
    // 1 when the debit was collected already: the notice then says so instead of announcing it.
    Rechnungsdruck.FieldDefs().Add(QStringLiteral("Eingezogen"), ftInteger);
    Rechnungsdruck.CreateDataSet();

    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();
    Label_Suchen_nach->setText(QStringLiteral("Suchen:"));
    Edit_Suchen->setPlaceholderText(QStringLiteral("Suchen nach VertragsNr oder Kunde"));
    Edit_Suchen->setToolTip(QStringLiteral("Suchen nach VertragsNr oder Kunde"));
    connect(Edit_Suchen, &QLineEdit::textChanged, this,
            [this] { CallGuarded([this] { ActionRefreshFilterExecute(); }); });

    // Makes a check box that either reloads the rows (reload is true) or only renews the filter.
    // While m_loading is set a toggle does neither, so code can change the boxes without starting
    // a query for each.
    const auto box = [this](QWidget* parent, const char* name, const QString& caption, bool reload) {
        auto* b = new QCheckBox(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QCheckBox::toggled, this, [this, reload] {
            if (!m_loading)
                CallGuarded([this, reload] {
                    reload ? Action_RefreshVertraegeRechnungenExecute() : ActionRefreshFilterExecute();
                });
        });
        return b;
    };

    // Provider and its accounts.
    GroupBox_Dienstleister = new QGroupBox(QStringLiteral(" Dienstleister "), this);
    GroupBox_Dienstleister->setObjectName(QStringLiteral("GroupBox_Dienstleister"));
    auto* provider = new QHBoxLayout(GroupBox_Dienstleister);
    ComboBox_Dienstleister = new QComboBox(GroupBox_Dienstleister);
    ComboBox_Dienstleister->setObjectName(QStringLiteral("ComboBox_Dienstleister"));
    ComboBox_Dienstleister->setMinimumWidth(240);
    // Added before the signal is connected: the first entry moves the current index from -1 to 0,
    // which would otherwise already call the handler below.
    ComboBox_Dienstleister->addItem(QStringLiteral("(bitte auswählen)"), KeinDienstleister);
    connect(ComboBox_Dienstleister, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            CallGuarded([this] {
                // The accounts come first: the reload reads DL_BKID and the account boxes, which
                // would still belong to the previous provider.
                LoadDienstleisterKonten();
                Action_RefreshVertraegeRechnungenExecute();
            });
    });
    provider->addWidget(ComboBox_Dienstleister);
    const char* const kontoNames[] = {"CheckBox_Konto1", "CheckBox_Konto2", "CheckBox_Konto3"};
    for (int i = 0; i < 3; ++i) {
        CheckBox_Konto[i] = box(GroupBox_Dienstleister, kontoNames[i],
                                QString::number(i + 1) + QStringLiteral(". Konto"), true);
        provider->addWidget(CheckBox_Konto[i]);
    }
    CheckBox_AndereKonten =
        box(GroupBox_Dienstleister, "CheckBox_AndereKonten", QStringLiteral("andere Kontoarten"), true);
    CheckBox_AndereKonten->setToolTip(QStringLiteral("Berücksichtigung ehemaliger Kontoverbindungen"));
    provider->addWidget(CheckBox_AndereKonten);
    provider->addStretch();
    ListLayout()->addWidget(GroupBox_Dienstleister);

    // Statuses, payment kinds, payment day and billing date.
    auto* filters = new QHBoxLayout;
    // The only status box that reloads, because its state is passed to LadeRechnungen and so
    // decides which rows are fetched. The other status and payment boxes merely filter rows
    // already in the table.
    CheckBox_Faellig = box(this, "CheckBox_Faellig", QStringLiteral("fällig"), true);
    CheckBox_Gefordert = box(this, "CheckBox_Gefordert", QStringLiteral("gefordert"), false);
    CheckBox_Gemahnt = box(this, "CheckBox_Gemahnt", QStringLiteral("gemahnt"), false);
    CheckBox_Bezahlt = box(this, "CheckBox_Bezahlt", QStringLiteral("bezahlt"), false);
    CheckBox_Barzahlung = box(this, "CheckBox_Barzahlung", QStringLiteral("Barzahlung"), false);
    CheckBox_Lastschrift = box(this, "CheckBox_Lastschrift", QStringLiteral("Lastschrift"), false);
    CheckBox_PerRechnung = box(this, "CheckBox_PerRechnung", QStringLiteral("per Rechnung"), false);
    CheckBox_Kartenzahlung = box(this, "CheckBox_Kartenzahlung", QStringLiteral("Kartenzahlung"), false);
    for (QCheckBox* b : {CheckBox_Faellig, CheckBox_Gefordert, CheckBox_Gemahnt, CheckBox_Bezahlt})
        filters->addWidget(b);
    filters->addSpacing(12);
    for (QCheckBox* b :
         {CheckBox_Barzahlung, CheckBox_Lastschrift, CheckBox_PerRechnung, CheckBox_Kartenzahlung})
        filters->addWidget(b);
    filters->addStretch();
    ListLayout()->addLayout(filters);
    filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("ab dem"), this));
    ComboBox_Zahltag = new QComboBox(this);
    ComboBox_Zahltag->setObjectName(QStringLiteral("ComboBox_Zahltag"));
    // activated is emitted only when the user chooses an entry, so rebuildZahltage can refill the
    // box without setting off the filter.
    connect(ComboBox_Zahltag, &QComboBox::activated, this,
            [this] { CallGuarded([this] { ActionRefreshFilterExecute(); }); });
    filters->addWidget(ComboBox_Zahltag);
    filters->addWidget(new QLabel(QStringLiteral(" des Monats"), this));
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("Buchungsdatum"), this));
    DateTimePicker_Buchungsdatum = new TOstraDevDbDateTimePicker(this);
    DateTimePicker_Buchungsdatum->setObjectName(QStringLiteral("DateTimePicker_Buchungsdatum"));
    DateTimePicker_Buchungsdatum->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker_Buchungsdatum->setMinimumWidth(110);
    DateTimePicker_Buchungsdatum->OnCloseUp = [this](TOstraDevDbDateTimePicker*) {
        CallGuarded([this] { Action_RefreshVertraegeRechnungenExecute(); });
    };
    // While the calendar is dropped down, losing the focus does not count as the end of the edit;
    // the reload then comes from OnCloseUp, once a day has been picked.
    connect(DateTimePicker_Buchungsdatum, &QDateTimeEdit::editingFinished, this, [this] {
        if (!DateTimePicker_Buchungsdatum->DroppedDown())
            CallGuarded([this] { Action_RefreshVertraegeRechnungenExecute(); });
    });
    filters->addWidget(DateTimePicker_Buchungsdatum);
    filters->addStretch();
    ListLayout()->addLayout(filters);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    for (const TColumnDef& c : gridColumns) {
        TOstraDevColumn* column =
            grid->Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
        column->Description = QString::fromUtf8(c.description);
    }
    // Position 0 is FSEL, which holds 1 for a ticked row and 0 for an unticked one.
    TOstraDevColumn* check = grid->Columns()[0];
    check->SetDrawStyle(cdsCheckBox);
    check->SetValueChecked(QStringLiteral("1"));
    check->SetValueUnchecked(QStringLiteral("0"));
    // The list fits its frame: the kind of contract, the customer and the status give way, ending
    // in "…" and showing whole on a hover, the customer taking what is left; the tick, the
    // numbers, the amount, the codes and the dates show whole.
    for (int text : {2, 3, 8})
        grid->Columns()[text]->SetTextEllipsis(true);
    grid->Columns()[3]->SetAutoWidth(true);
    // The dates are as wide as a date (and as their titles), not wider.
    for (int day : {5, 9})
        grid->Columns()[day]->SetWidth(
            grid->ColumnWidthFor(*grid->Columns()[day], {QStringLiteral("31.12.2000")}));
    grid->SetFitColumnsToWidth(true);
    ZeigeBetrag(ADOQuery_Vertraege_Rechnungen.FieldByName(QStringLiteral("ZahlungsBetrag")), true);
    grid->SetDataSource(&DataSource_Vertraege_Rechnungen);
    grid->installEventFilter(this);
    // A click on the tick column toggles the row, and a double click opens the customer only from
    // another column, so that quick clicking on ticks does not leave the list.
    grid->OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (g->SelectedIndex() == 0)
            Action_ToggleSelection->trigger();
    };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid* g) {
        if (g->SelectedIndex() != 0)
            Action_KundeAnzeigen->trigger();
    };

    // Details of the current row and the sum of the listed amounts.
    auto* side = new QWidget(Splitter_Filterpanel);
    side->setObjectName(QStringLiteral("Panel_Details"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* details = new QGroupBox(QStringLiteral(" Details "), side);
    details->setObjectName(QStringLiteral("GroupBox_Details"));
    auto* form = new QFormLayout(details);
    const auto detail = [details, form](const char* name, const QString& caption) {
        auto* l = new QLabel(details);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        form->addRow(caption, l);
        return l;
    };
    Label_Vertrag = detail("Label_Vertrag", QStringLiteral("Vertrag:"));
    Label_Dienstleister = detail("Label_Dienstleister", QStringLiteral("Dienstleister:"));
    Label_Kunde = detail("Label_Kunde", QStringLiteral("Kunde:"));
    Label_Abrechnung = detail("Label_Abrechnung", QStringLiteral("Abrechnung:"));
    sideLayout->addWidget(details);
    auto* sum = new QGroupBox(QStringLiteral(" Summe der angez. Beträge "), side);
    sum->setObjectName(QStringLiteral("GroupBox_Summe"));
    auto* sumLayout = new QHBoxLayout(sum);
    Label_Summe = new QLabel(BetragText(0), sum);
    Label_Summe->setObjectName(QStringLiteral("Label_Summe"));
    sumLayout->addWidget(Label_Summe, 0, Qt::AlignRight);
    sideLayout->addWidget(sum);
    sideLayout->addStretch();
    // At the smallest window the list keeps its columns up to the last day an invoice bills whole,
    // beside a vertical scroll bar; the details take the rest.
    int billed = 0;
    // Looks the column up by its field name, so this width survives a reordering. CellRect gives
    // the last pixel inside the cell, hence the added 1.
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->FieldName() == QLatin1String("IntervallEnde"))
            billed = grid->CellRect(grid->GridColOfColumn(i), 0).right() + 1;
    grid->setMinimumWidth(billed + 2 * grid->frameWidth() +
                          grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid));
    side->setMinimumWidth(240);

    // Makes a named action that runs the given member function through CallGuarded, as the signal
    // handlers above do.
    const auto action = [this](const char* name, const QString& caption,
                               void (TFRAME_VERTRAEGE_RECHNUNGEN::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { CallGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    Action_RefreshVertraegeRechnungen =
        action("Action_RefreshVertraegeRechnungen", QStringLiteral("Aktualisieren"),
               &TFRAME_VERTRAEGE_RECHNUNGEN::Action_RefreshVertraegeRechnungenExecute);
    Action_ToggleSelection = action("Action_ToggleSelection", QStringLiteral("Auswahl umschalten"),
                                    &TFRAME_VERTRAEGE_RECHNUNGEN::Action_ToggleSelectionExecute);
    Action_KundeAnzeigen = action("Action_KundeAnzeigen", QStringLiteral("Kundendaten anzeigen"),
                                  &TFRAME_VERTRAEGE_RECHNUNGEN::Action_KundeAnzeigenExecute);
    Action_Rechnung_Edit = action("Action_Rechnung_Edit", QStringLiteral("Abrechnungsstatus bearbeiten"),
                                  &TFRAME_VERTRAEGE_RECHNUNGEN::Action_Rechnung_EditExecute);
    Action_ExportSEPA = action("Action_ExportSEPA", QStringLiteral("DTA-Export starten"),
                               &TFRAME_VERTRAEGE_RECHNUNGEN::Action_ExportSEPAExecute);
    Action_ExportDTA = action("Action_ExportDTA", QStringLiteral("DTA-Export starten"),
                              &TFRAME_VERTRAEGE_RECHNUNGEN::Action_ExportDTAExecute);
    // No button shows the DTAUS export; only its shortcut reaches it.
    Action_ExportDTA->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    // The shortcut works only while the focus is in this frame or one of its children. For that
    // the action has to be added to the frame itself, as no tool bar or menu holds it.
    Action_ExportDTA->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QWidget::addAction(Action_ExportDTA);
    // With no rows loaded there is nothing to act on; updateExportState enables them according to
    // the list and the filter.
    for (QAction* a : {Action_ToggleSelection, Action_KundeAnzeigen, Action_Rechnung_Edit, Action_ExportSEPA,
                       Action_ExportDTA})
        a->setEnabled(false);
    ToolBar_Buttons->addSeparator();
    ToolBar_Buttons->addAction(Action_ExportSEPA);
    ToolBar_Buttons->addAction(Action_Rechnung_Edit);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(Action_KundeAnzeigen);
    PopupMenu->addAction(Action_Rechnung_Edit);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { PopupMenu->popup(grid->mapToGlobal(pos)); });
    // Needs the date picker, whose month decides how many days are offered, so it cannot move
    // further up.
    rebuildZahltage();
}

// Takes the scroll handler off the table, so that nothing the table does while the members are
// being destroyed can call back into the frame and its labels.
TFRAME_VERTRAEGE_RECHNUNGEN::~TFRAME_VERTRAEGE_RECHNUNGEN()
{
    ADOQuery_Vertraege_Rechnungen.AfterScroll = nullptr;
}

// Registers actions with the rights object if there is one, then does the first load. The booking
// date has to be set before ExtRefreshExecute, because the rows are queried for that day.
void TFRAME_VERTRAEGE_RECHNUNGEN::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    if (SecObjects) {
        SecObjects->AddAction(Action_Rechnung_Edit);
        SecObjects->AddAction(Action_ExportDTA);
        SecObjects->AddAction(Action_KundeAnzeigen);
    }
    DateTimePicker_Buchungsdatum->SetDateTime(Now());
    SepaFileCount = 0;
    ExtRefreshExecute();
}

// Reads the providers anew, keeps the chosen one by its id, then loads its accounts and finally
// the rows. It serves both the first load and later refreshes.
void TFRAME_VERTRAEGE_RECHNUNGEN::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    SetQueryLines(ADOQuery_Dienstleister,
                  {QStringLiteral("SELECT Dienstleister_ID,CONCAT_WS(' ',Name_1,Name_2) Dienstleister,"),
                   QStringLiteral(" BK1_ID,BK2_ID,BK3_ID"), QStringLiteral("FROM tab_vertrag_dienstleister"),
                   QStringLiteral("ORDER BY Dienstleister")});
    ADOQuery_Dienstleister.Open();
    {
        // Removing and adding entries changes the current index, and each change would start a
        // reload. The flag holds that back until the block ends, after which accounts and rows are
        // loaded once.
        const QScopedValueRollback<bool> loading(m_loading, true);
        // Remembered before the entries go, since removing the current one would lose it.
        const QString chosen = ComboBox_Dienstleister->currentData().toString();
        // Entry 0, the placeholder, stays; removing index 1 until one entry is left clears the
        // rest.
        while (ComboBox_Dienstleister->count() > 1)
            ComboBox_Dienstleister->removeItem(1);
        for (ADOQuery_Dienstleister.First(); !ADOQuery_Dienstleister.Eof(); ADOQuery_Dienstleister.Next())
            ComboBox_Dienstleister->addItem(
                ADOQuery_Dienstleister.FieldByName(QStringLiteral("Dienstleister")).AsString(),
                ADOQuery_Dienstleister.FieldByName(QStringLiteral("Dienstleister_ID")).AsString());
        // findData returns -1 if the provider no longer exists; the box then falls back to the
        // placeholder, and the list becomes empty.
        const int index = ComboBox_Dienstleister->findData(chosen);
        ComboBox_Dienstleister->setCurrentIndex(index < 0 ? 0 : index);
    }
    LoadDienstleisterKonten();
    Action_RefreshVertraegeRechnungenExecute();
}

// The booking date without its time of day, so that a load, an edit and an export on the same day
// all work with the same value.
TDateTime TFRAME_VERTRAEGE_RECHNUNGEN::GetAbrechnungsDatum() const
{
    return DateOf(DateTimePicker_Buchungsdatum->DateTime());
}

// Empty for the placeholder at index 0, so that its prompt text never appears as a provider's
// name.
QString TFRAME_VERTRAEGE_RECHNUNGEN::dienstleisterName() const
{
    return ComboBox_Dienstleister->currentIndex() > 0 ? ComboBox_Dienstleister->currentText() : QString();
}

// Takes over the three account ids of the chosen provider and enables the box of each account that
// can be read. It does not load rows; both callers do that right after. An enabled box keeps its
// tick when the provider changes, while one without an account loses it.
void TFRAME_VERTRAEGE_RECHNUNGEN::LoadDienstleisterKonten()
{
    QString title = QStringLiteral("Vertragsabrechnungen");
    const QString id = ComboBox_Dienstleister->currentData().toString();
    // Cleared first, so that with the placeholder, or a provider that is not found, no id of the
    // previous one is left behind.
    for (QString& bk : DL_BKID)
        bk.clear();
    if (id != KeinDienstleister && ADOQuery_Dienstleister.Active() &&
        ADOQuery_Dienstleister.Locate(QStringLiteral("Dienstleister_ID"), id)) {
        title += QStringLiteral("  -  ") + dienstleisterName();
        for (int i = 0; i < 3; ++i)
            DL_BKID[i] =
                ADOQuery_Dienstleister.FieldByName(QStringLiteral("BK%1_ID").arg(i + 1)).AsString().trimmed();
    }
    SetFrameTitle(title);
    // Unticking a box below would otherwise start a reload in the middle of the loop, with some
    // boxes still showing the old provider's state.
    const QScopedValueRollback<bool> loading(m_loading, true);
    for (int i = 0; i < 3; ++i) {
        TLastschriftKonto konto;
        // An empty id skips the query, and the box counts as having no account.
        const bool found = !DL_BKID[i].isEmpty() && LeseLastschriftKonto(conn(), id, DL_BKID[i], konto);
        CheckBox_Konto[i]->setEnabled(found);
        if (found) {
            CheckBox_Konto[i]->setToolTip(QStringLiteral("BLZ ") + konto.BLZ + QStringLiteral(" / KTO ") +
                                          konto.Kontonummer);
        } else {
            CheckBox_Konto[i]->setChecked(false);
            CheckBox_Konto[i]->setToolTip(QString());
        }
    }
}

// Refills the payment days for the month of the booking date. The index equals the day, with 0 for
// no choice, and Anzeige relies on that. A day the month lacks is lowered to its last one: with 31
// chosen and a date in April, min(31, 30) selects 30, and it stays 30 when the date returns to
// May.
void TFRAME_VERTRAEGE_RECHNUNGEN::rebuildZahltage()
{
    LookupMonthDays = DaysInMonth(GetAbrechnungsDatum());
    int index = ComboBox_Zahltag->currentIndex();
    const QSignalBlocker block(ComboBox_Zahltag);
    ComboBox_Zahltag->clear();
    ComboBox_Zahltag->addItem(QStringLiteral(" ---"));
    for (int day = 1; day <= LookupMonthDays; ++day)
        ComboBox_Zahltag->addItem(QString::asprintf(" %2.2d.", day));
    // An index below 1 is either " ---" or the -1 of a box that was still empty at the first call;
    // both end at entry 0.
    ComboBox_Zahltag->setCurrentIndex(index < 1 ? 0 : std::min(index, LookupMonthDays));
}

// Reads the filter controls into one value, used both for the filter text and for deciding whether
// an export is possible, so the two cannot disagree. MonatsTage comes from the last
// rebuildZahltage, which therefore has to run after a change of date.
TRechnungsAnzeige TFRAME_VERTRAEGE_RECHNUNGEN::Anzeige() const
{
    TRechnungsAnzeige a;
    a.Faellig = CheckBox_Faellig->isChecked();
    a.Gefordert = CheckBox_Gefordert->isChecked();
    a.Gemahnt = CheckBox_Gemahnt->isChecked();
    a.Bezahlt = CheckBox_Bezahlt->isChecked();
    a.Barzahlung = CheckBox_Barzahlung->isChecked();
    a.Lastschrift = CheckBox_Lastschrift->isChecked();
    a.PerRechnung = CheckBox_PerRechnung->isChecked();
    a.Kartenzahlung = CheckBox_Kartenzahlung->isChecked();
    for (int i = 0; i < 3; ++i)
        a.Konto[i] = CheckBox_Konto[i]->isChecked();
    a.AndereKonten = CheckBox_AndereKonten->isChecked();
    // The index is the day itself; max turns the -1 of an empty box into 0, no choice.
    a.Zahltag = std::max(0, ComboBox_Zahltag->currentIndex());
    a.MonatsTage = LookupMonthDays;
    a.Suche = Edit_Suchen->text();
    return a;
}

// Returns the account id only if exactly one of the three boxes is ticked. With none the result
// stays empty; with 1 and 3 ticked the third pass finds konto already set and returns an empty
// text. An export needs a single account, so it treats empty as not found.
QString TFRAME_VERTRAEGE_RECHNUNGEN::GewaehltesKonto() const
{
    QString konto;
    for (int i = 0; i < 3; ++i)
        if (CheckBox_Konto[i]->isChecked()) {
            if (!konto.isEmpty())
                return QString();
            konto = DL_BKID[i];
        }
    return konto;
}

// Queries the rows for the current controls and replaces the table's contents. It is the common
// end of nearly each change: provider, accounts, date, an edit and an export all come through
// here. Ticks set by hand belong to the old rows and are not carried over.
void TFRAME_VERTRAEGE_RECHNUNGEN::Action_RefreshVertraegeRechnungenExecute()
{
    rebuildZahltage();
    GroupBox_Dienstleister->setEnabled(false);
    // A guard rather than a plain call at the end, so that the provider box is usable again even
    // if loading throws.
    const auto enable = qScopeGuard([this] { GroupBox_Dienstleister->setEnabled(true); });

    TRechnungsQuelle quelle;
    quelle.Dienstleister_ID = ComboBox_Dienstleister->currentData().toString();
    for (int i = 0; i < 3; ++i) {
        quelle.Konto[i] = DL_BKID[i];
        quelle.KontoGewaehlt[i] = CheckBox_Konto[i]->isChecked();
    }
    quelle.AndereKonten = CheckBox_AndereKonten->isChecked();
    // Administrators and supervisors see the rows of all locations; for others the list of allowed
    // locations is passed along. With nobody logged in both members keep their defaults.
    if (const TOstraBenutzerClass* user = LoggedInUser()) {
        quelle.AlleStandorte = user->IstAdmin() || user->IstSupervisor();
        quelle.Standorte = user->FAllowedStandortIDs;
    }
    quelle.Abrechnungsdatum = GetAbrechnungsDatum();

    QList<TRechnungsZeile> zeilen;
    // For the placeholder zeilen stays empty, and the code below then simply empties the table.
    if (quelle.Dienstleister_ID != KeinDienstleister) {
        const TProgressRun run;
        zeilen = LadeRechnungen(conn(), quelle, CheckBox_Faellig->isChecked(), [](int done, int count) {
            ShowProgress(0, count, done,
                         done == 0
                             ? QStringLiteral("Daten werden verarbeitet...")
                             : QString::number(done) + QStringLiteral(" Datensätze von ") +
                                   QString::number(count) + QStringLiteral(" Datensätzen bearbeitet..."));
        });
    }
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    ds.DisableControls();
    {
        // Enables the controls again on an exception too; otherwise the grid would stay frozen.
        const auto enableControls = qScopeGuard([&ds] { ds.EnableControls(); });
        SelectionCount = 0;
        // The old filter comes off before the table is emptied and filled, so that it does not act
        // on rows while they are being exchanged. applyFilter sets the current one.
        ds.SetFiltered(false);
        ADOQuery_Vertraege_Rechnungen.EmptyDataSet();
        for (const TRechnungsZeile& z : zeilen)
            AppendRechnungsZeile(ds, z);
        applyFilter();
        ds.First();
    }
    updateExportState();
}

// Switches the filter off, sets its text and switches it on again, so that it is evaluated afresh
// for each row. Both callers disable the controls around it and go to the first row, since the
// former current row may have been filtered out.
void TFRAME_VERTRAEGE_RECHNUNGEN::applyFilter()
{
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    ds.SetFiltered(false);
    ds.SetFilter(RechnungsFilter(Anzeige()));
    ds.SetFiltered(true);
}

// The light counterpart of the reload: it works on the rows already fetched and does not query
// them again. Search text, payment day and most of the status and payment boxes lead here, the
// search at each typed character.
void TFRAME_VERTRAEGE_RECHNUNGEN::ActionRefreshFilterExecute()
{
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    ds.DisableControls();
    {
        const auto enableControls = qScopeGuard([&ds] { ds.EnableControls(); });
        applyFilter();
        ds.First();
    }
    updateExportState();
}

// Brings what depends on the visible rows up to date, and so has to follow each change of rows or
// filter. Editing and opening the customer need a current row; ticking and exporting also need
// ExportMoeglich to agree to the filter settings. The count of ticked rows is taken anew here, so
// toggles start from a correct number.
void TFRAME_VERTRAEGE_RECHNUNGEN::updateExportState()
{
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    const bool hasRow = ds.Active() && !ds.IsEmpty();
    RefreshAbfragemenge(&ds, 0);
    Action_Rechnung_Edit->setEnabled(hasRow);
    Action_KundeAnzeigen->setEnabled(hasRow);
    const bool on = ExportMoeglich(Anzeige(), !hasRow);
    for (QAction* a : {Action_ToggleSelection, Action_ExportSEPA, Action_ExportDTA})
        a->setEnabled(on);
    SelectionCount = SetExportSelection(ds, on);
    Label_Summe->setText(BetragText(SummeBetraege(ds)));
    refreshDetails();
}

// Gives the texts in a fixed order: invoice, contract, customer, provider. refreshDetails picks
// them by position and the edit dialog receives the same list, so the order must stay. Without a
// current row there are still four texts, all empty.
QStringList TFRAME_VERTRAEGE_RECHNUNGEN::DetailTexte() const
{
    const TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    if (!ds.Active() || ds.IsEmpty())
        return {QString(), QString(), QString(), QString()};
    const TRechnungsZeile z = RechnungsZeile(ds);
    return {GetAbrechnungText(z), GetVertragText(z), GetKundeText(z),
            GetDienstleisterText(z, dienstleisterName())};
}

void TFRAME_VERTRAEGE_RECHNUNGEN::refreshDetails()
{
    const QStringList texte = DetailTexte();
    Label_Abrechnung->setText(texte.value(0));
    Label_Vertrag->setText(texte.value(1));
    Label_Kunde->setText(texte.value(2));
    Label_Dienstleister->setText(texte.value(3));
}

// Keeps SelectionCount in step without recounting: the toggle reports by how much the number of
// ticked rows changed. If it refuses the row, the count stays as it was.
void TFRAME_VERTRAEGE_RECHNUNGEN::Action_ToggleSelectionExecute()
{
    int delta = 0;
    if (ToggleExportSelection(ADOQuery_Vertraege_Rechnungen, delta))
        SelectionCount = std::max(0, SelectionCount + delta);
}

// "Select all" inverts the ticks here, and the count is replaced by the returned number instead of
// being adjusted by a difference.
void TFRAME_VERTRAEGE_RECHNUNGEN::ExtSelectAllExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtSelectAllExecute();
    SelectionCount = InvertExportSelection(ADOQuery_Vertraege_Rechnungen);
}

// The four navigation actions share NavigateQuery and differ only in its code: 0 first, 1
// previous, 2 next, 3 last.
void TFRAME_VERTRAEGE_RECHNUNGEN::Action_MasterData_FirstExecute()
{
    NavigateQuery(&ADOQuery_Vertraege_Rechnungen, 0);
}

void TFRAME_VERTRAEGE_RECHNUNGEN::Action_MasterData_PriorExecute()
{
    NavigateQuery(&ADOQuery_Vertraege_Rechnungen, 1);
}

void TFRAME_VERTRAEGE_RECHNUNGEN::Action_MasterData_NextExecute()
{
    NavigateQuery(&ADOQuery_Vertraege_Rechnungen, 2);
}

void TFRAME_VERTRAEGE_RECHNUNGEN::Action_MasterData_LastExecute()
{
    NavigateQuery(&ADOQuery_Vertraege_Rechnungen, 3);
}

// Offers the report two data sets, the list as shown and the invoices to print. The second is
// filled here at each call, so it matches the current filter; CanRunReport counts its records and
// so depends on this having run.
bool TFRAME_VERTRAEGE_RECHNUNGEN::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("Vertraege_Rechnungen"), &ADOQuery_Vertraege_Rechnungen);
    fillRechnungsdruck();
    AddReportDataSet(QStringLiteral("Rechnungsdruck"), &Rechnungsdruck);
    return true;
}

bool TFRAME_VERTRAEGE_RECHNUNGEN::CanRunReport(TReport& Report)
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanRunReport(Report))
        return false;
    // What the template walks, by band or by a text bound to a field: the invoices with none to
    // print, or the list with nothing listed, would come out as a blank page and are refused.
    bool rechnungen = false;
    bool liste = false;
    // Or-ing the results keeps a hit once it is found, so a template may use both data sets and
    // set both flags.
    const auto uses = [&](const QString& name) {
        rechnungen |= name.compare(QStringLiteral("Rechnungsdruck"), Qt::CaseInsensitive) == 0;
        liste |= name.compare(QStringLiteral("Vertraege_Rechnungen"), Qt::CaseInsensitive) == 0;
    };
    for (const auto& page : Report.Template().Pages)
        for (const auto& band : page->Bands) {
            uses(band->DataSet);
            for (const auto& object : band->Objects)
                uses(object->DataSet);
        }
    const TDataSet& list = ADOQuery_Vertraege_Rechnungen;
    // A closed table counts as having no records. An empty answer means there is something to
    // print; any other text is shown and stops the report.
    const QString leer = LeererDruckText(rechnungen, liste, list.Active() ? list.RecordCount() : 0,
                                         Rechnungsdruck.Active() ? Rechnungsdruck.RecordCount() : 0);
    if (!leer.isEmpty()) {
        MessageDlg(leer, mtInformation, mbOK);
        return false;
    }
    // The invoices print without the listed rows that are only due: the user is told which.
    const QString ohne = rechnungen ? NichtGedrucktText(sichtbareZeilen()) : QString();
    if (!ohne.isEmpty())
        MessageDlg(ohne, mtInformation, mbOK);
    return true;
}

// Rebuilds the invoice table from the listed rows, skipping those whose status does not allow an
// invoice. Each row is appended like a list row and then completed with its date and, for a direct
// debit, the collection day, mandate reference and creditor id.
void TFRAME_VERTRAEGE_RECHNUNGEN::fillRechnungsdruck()
{
    TMemTable& t = Rechnungsdruck;
    t.EmptyDataSet();
    const QList<TRechnungsZeile> zeilen = sichtbareZeilen();
    // Server time, asked for once and only when the first uncollected debit turns up; NullDate
    // stands for not asked yet. All announced debits of one print thus start from the same moment.
    TDateTime heute = NullDate;
    QHash<QString, QString> glaeubiger;
    for (const TRechnungsZeile& z : zeilen) {
        if (!RechnungDruckbar(z.Status))
            continue;
        AppendRechnungsZeile(t, z);
        // Opens the row just appended once more, for the fields that exist only in the print
        // table.
        t.Edit();
        // A stored invoice is dated when it was paid, else when it was last demanded.
        const TDateTime datum = IsNullDate(z.RechnungsDatum) ? z.StatusDatum : z.RechnungsDatum;
        if (!IsNullDate(datum))
            t.FieldByName(QStringLiteral("Rechnung_Datum")).SetAsDateTime(datum);
        const TDateTime eingezogen = LastschriftEingezogenAm(z);
        t.FieldByName(QStringLiteral("Eingezogen")).SetAsInteger(IsNullDate(eingezogen) ? 0 : 1);
        if (z.ZahlungsArt == zaLastschrift) {
            // A collected debit names the day it was collected; one still open is announced for
            // the day the list's next export asks for.
            if (IsNullDate(eingezogen) && IsNullDate(heute))
                heute = VariantToDateTime(conn().SelectValue(QStringLiteral("SELECT NOW()")));
            t.FieldByName(QStringLiteral("Einzugsdatum"))
                .SetAsDateTime(IsNullDate(eingezogen) ? SepaEinzugsdatum(GetAbrechnungsDatum(), heute)
                                                      : eingezogen);
            t.FieldByName(QStringLiteral("Mandatsreferenz")).SetAsString(SepaMandatsreferenz(z));
            // The account stored with the row takes precedence; a row without one gets the single
            // ticked account, which is empty if none or several are ticked.
            const QString konto =
                z.BKID_Dienstleister.trimmed().isEmpty() ? GewaehltesKonto() : z.BKID_Dienstleister.trimmed();
            // Caches the creditor id per provider and account. The separator keeps pairs apart
            // that would otherwise join to the same text, such as "1" with "23" and "12" with "3".
            const QString key = z.Dienstleister_ID.trimmed() + QLatin1Char('\x1f') + konto;
            // Asks whether the key exists, not whether its value is filled, so an account without
            // a creditor id is queried only once as well.
            if (!glaeubiger.contains(key))
                glaeubiger.insert(
                    key, conn().SelectValue(GlaeubigerIdSQL(z.Dienstleister_ID, konto)).toString().trimmed());
            t.FieldByName(QStringLiteral("GlaeubigerID")).SetAsString(glaeubiger.value(key));
        }
        t.Post();
    }
    t.First();
}

// Opens the current row's customer, and with Ctrl held also the contract. Ctrl+Enter in the grid
// arrives here with the key still down and so leads to the contract, while a plain double click
// opens the customer alone.
void TFRAME_VERTRAEGE_RECHNUNGEN::Action_KundeAnzeigenExecute()
{
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    if (!ds.Active() || ds.IsEmpty() || !FORM_HF)
        return;
    const TRechnungsZeile z = RechnungsZeile(ds);
    const bool mitVertrag = IsCtrlDown();
    // Only for opening the contract: it must still exist at this location with istFertig=0. A
    // count of 0 ends the action, without falling back to the customer.
    if (mitVertrag &&
        conn().SelectValue(QStringLiteral("SELECT COUNT(*) c FROM tab_vertraege WHERE Rezept_ID=") +
                           sqlfString(z.Vertrag_ID, true) + QStringLiteral(" AND StandortID=") +
                           QString::number(z.Standort_ID) + QStringLiteral(" AND istFertig=0"))
                .toInt() == 0) {
        ShowMessage(QStringLiteral("Der Vertrag ist fertig und kann nicht mehr geöffnet werden!"));
        return;
    }
    FORM_HF->LoadFrame_Kunde(z.Kunden_ID, z.Standort_ID, mitVertrag ? z.Vertrag_ID : QString());
}

// Saves one change through InteractiveSave, which is given the text for a locked contract. An
// invoice changed in the meantime is reported and ends here, so the caller goes on to reload and
// shows the current state; other exceptions pass through to the caller.
void TFRAME_VERTRAEGE_RECHNUNGEN::speichere(const TRechnungsAenderung& Aenderung)
{
    try {
        InteractiveSave(conn(), VertragGesperrtText(),
                        [&] { SpeichereRechnungen(conn(), {Aenderung}, GetAbrechnungsDatum()); });
    } catch (const EAbrechnungGeaendert& e) {
        ShowMessage(e.Message());
    }
}

// Edits the current row's status and payment kind. The list is reloaded after a save, after an
// accepted dialog without a change and after a cancelled one; only the two early returns inside
// the block leave it as it is.
void TFRAME_VERTRAEGE_RECHNUNGEN::Action_Rechnung_EditExecute()
{
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    if (!ds.Active() || ds.IsEmpty())
        return;
    const TRechnungsZeile z = RechnungsZeile(ds);
    TFORM_DLG_VERTRAG_RECHNUNG_EDIT dialog(this);
    dialog.Init(z, DetailTexte(), GetAbrechnungsDatum());
    if (dialog.ShowModal() == mrOk) {
        const int art = dialog.ZahlungsArt();
        if (art == 0)
            return;
        // The comparison relies on the numeric order of the status values, from rsGefordert up to
        // rsBezahlt.
        if (dialog.NewStatus >= rsGefordert && dialog.NewStatus <= rsBezahlt) {
            // A row that is only due is saved in any case. One with another status is saved only
            // if its status or payment kind differs, so confirming an unchanged dialog writes
            // nothing.
            if (z.Status == rsFaellig || dialog.NewStatus != z.Status || art != z.ZahlungsArt)
                speichere({z, dialog.NewStatus, art});
        } else if (dialog.NewStatus == rsStorniert) {
            // A cancellation keeps the payment kind the row had, whatever the dialog shows.
            speichere({z, rsStorniert, z.ZahlungsArt});
        } else {
            return;
        }
    }
    Action_RefreshVertraegeRechnungenExecute();
}

// Copies the rows that pass the current filter, in list order, ticked or not. The current row is
// the same afterwards as before, so printing and exporting do not move the user's position.
QList<TRechnungsZeile> TFRAME_VERTRAEGE_RECHNUNGEN::sichtbareZeilen()
{
    TDataSet& ds = ADOQuery_Vertraege_Rechnungen;
    QList<TRechnungsZeile> zeilen;
    if (!ds.Active() || ds.IsEmpty())
        return zeilen;
    const TBookmark keep = ds.GetBookmark();
    ds.DisableControls();
    const auto restore = qScopeGuard([&ds, keep] {
        // Back to the old row while the controls are still disabled, so that the scroll handler
        // ignores this jump too.
        ds.GotoBookmark(keep);
        ds.EnableControls();
    });
    for (ds.First(); !ds.Eof(); ds.Next())
        zeilen << RechnungsZeile(ds);
    return zeilen;
}

void TFRAME_VERTRAEGE_RECHNUNGEN::Action_ExportSEPAExecute()
{
    exportieren(true);
}

void TFRAME_VERTRAEGE_RECHNUNGEN::Action_ExportDTAExecute()
{
    exportieren(false);
}

// Runs a direct debit export, as SEPA XML or as DTAUS. It first checks for ticked rows, then for
// exactly one readable account and, for SEPA, its creditor id; each failure shows a message and
// ends before a dialog opens. The writing itself happens in OnStart, while the dialog is shown.
void TFRAME_VERTRAEGE_RECHNUNGEN::exportieren(bool Sepa)
{
    if (SelectionCount == 0) {
        ShowMessage(
            QStringLiteral("Es wurden keine als Lastschrift exportierbaren Abrechnungen ausgewählt."));
        return;
    }
    TLastschriftKonto konto;
    const QString bk = GewaehltesKonto();
    // None and several ticked accounts both give an empty id, so they lead to the same message as
    // an account that cannot be read.
    if (bk.isEmpty() ||
        !LeseLastschriftKonto(conn(), ComboBox_Dienstleister->currentData().toString(), bk, konto)) {
        ShowMessage(QStringLiteral("Das Konto des Dienstleisters wurde nicht gefunden."));
        return;
    }
    if (Sepa && konto.GlaeubigerID.isEmpty()) {
        ShowMessage(QStringLiteral("Keine Gläubiger-ID vorhanden - kontaktieren Sie den Support"));
        return;
    }
    const TDateTime datum = GetAbrechnungsDatum();
    // Date and rows are taken before the dialog opens, so an export started from it works on the
    // list as the user saw it.
    const QList<TRechnungsZeile> zeilen = sichtbareZeilen();
    TFORM_DLG_VERTRAG_RECHNUNG_DTA dialog(this);
    dialog.SetSepa(Sepa);
    dialog.SetKonto(konto.Inhaber, konto.Kontonummer, konto.BLZ, Sepa ? konto.GlaeubigerID : QString(),
                    Sepa ? konto.IBAN() : QString());
    // SEPA names its file by the helper's clock if there is a helper, otherwise by the local one;
    // DTAUS uses the local clock.
    const TDateTime zeit = Sepa && OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
    dialog.SetFileName(LastschriftDateiVorschlag(GetDesktopFolder(), zeit, konto,
                                                 Sepa ? QStringLiteral(".xml") : QStringLiteral(".DTA")));
    // One step per ticked row, although the export functions receive all listed rows.
    dialog.ProgressBar->setRange(0, SelectionCount);
    TOstraDevDTAWriter dta;
    // Called by the dialog, with the returned text as its result. It captures local variables by
    // reference, the writer above included, which holds because they all outlive ShowModal. Errors
    // are turned into messages here, so the dialog gets a text in those cases as well.
    dialog.OnStart = [&]() -> QString {
        const TLastschriftFortschritt fortschritt = [&dialog](int n) { dialog.Fortschritt(n); };
        try {
            const TLastschriftErgebnis ergebnis =
                Sepa ? ExportSepa(conn(), zeilen, konto, datum, dialog.FileName(), SepaFileCount, fortschritt)
                     : ExportDta(conn(), zeilen, konto, datum, dialog.FileName(), dta, fortschritt);
            // Without a written file the bar goes back to 0, so that it does not look like a
            // finished export.
            dialog.ProgressBar->setValue(ergebnis.Dateien.isEmpty() ? 0 : dialog.ProgressBar->maximum());
            if (const QString hinweis = LastschriftHinweis(ergebnis); !hinweis.isEmpty())
                ShowMessage(hinweis);
            return LastschriftFortschrittText(ergebnis);
        } catch (const ELockRefused& e) {
            dialog.ProgressBar->setValue(0);
            ShowLockRefusal(e);
            return QStringLiteral(" Lastschrifterstellung fehlgeschlagen ");
        } catch (const Exception& e) {
            dialog.ProgressBar->setValue(0);
            ShowMessage(e.Message());
            return QStringLiteral(" Lastschrifterstellung fehlgeschlagen ");
        }
    };
    dialog.ShowModal();
    // Reloads even if the dialog was closed without an export, which also renews the ticks and
    // their count.
    Action_RefreshVertraegeRechnungenExecute();
}

// Gives the grid its keys: Enter edits the invoice, Ctrl+Enter opens the customer, Space toggles
// the tick. Returning true keeps the grid from handling the key as well. They go through the
// actions, and triggering a disabled action does nothing, so the rules of updateExportState hold
// for the keyboard too.
bool TFRAME_VERTRAEGE_RECHNUNGEN::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ((key->modifiers() & Qt::ControlModifier) ? Action_KundeAnzeigen : Action_Rechnung_Edit)
                ->trigger();
            return true;
        }
        if (key->key() == Qt::Key_Space) {
            Action_ToggleSelection->trigger();
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}
