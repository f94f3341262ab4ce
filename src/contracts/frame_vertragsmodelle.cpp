/*
 * Lists the contract models of the provider chosen in a combo box, shows the services and costs of
 * the current model beside them, and lets the user create, edit or delete models. A refresh fills
 * the provider list, which leads through ComboBox_DienstleisterChange to LoadVertragsmodelle; the
 * events of the model query then call loadDetails for the two detail queries. The current record
 * of ADOQuery_Vertragsmodelle is the shared state: details, editing and deleting all take their
 * VM_ID from it. The frame's own queries are read-only, so changes go through the editor dialog or
 * DeleteVertragsmodellRows and are followed by a reload.
 */
#include "contracts/frame_vertragsmodelle.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/painting.h"
#include "contracts/betrag.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/vertragsmodelle.h"
#include "contracts/vertragsschreiben.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for "no provider chosen". It goes into the model query like a real id, so the list stays
// empty as long as no model carries it.
const QString NoProvider = QStringLiteral("#");

TOstraDevColumn* addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width)
{
    TOstraDevColumn* column = grid->Columns().Add(QString::fromLatin1(field), title, width);
    column->SetReadOnly(true);
    return column;
}

// Builds a row-selecting, read-only grid for one detail query. The Qt parent owns it, and the
// caller adds the columns afterwards.
TOstraDevDbGrid* detailGrid(QWidget* parent, const char* name, TDataSource* source)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->DoLoaded();
    grid->SetDataSource(source);
    return grid;
}

} // namespace

TFRAME_Vertragsmodelle_OstraDevCtrl::TFRAME_Vertragsmodelle_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Vertragsmodelle"));
    for (TADOQuery* q :
         {&ADOQuery_Dienstleister, &ADOQuery_Vertragsmodelle, &ADOQuery_VM_Leistungen, &ADOQuery_VM_Kosten}) {
        q->SetConnection(DMConnection());
        q->LockType = ltReadOnly;
    }
    ADOQuery_Dienstleister.Name = QStringLiteral("ADOQuery_Dienstleister");
    ADOQuery_Vertragsmodelle.Name = QStringLiteral("ADOQuery_Vertragsmodelle");
    ADOQuery_VM_Leistungen.Name = QStringLiteral("ADOQuery_VM_Leistungen");
    ADOQuery_VM_Kosten.Name = QStringLiteral("ADOQuery_VM_Kosten");
    DataSource_Vertragsmodelle.SetDataSet(&ADOQuery_Vertragsmodelle);
    DataSource_VM_Leistungen.SetDataSet(&ADOQuery_VM_Leistungen);
    DataSource_VM_Kosten.SetDataSet(&ADOQuery_VM_Kosten);
    // Every move in the model list reloads services and costs. Closing the list closes them too,
    // so they cannot go on showing rows of a model that is no longer listed.
    ADOQuery_Vertragsmodelle.AfterScroll = [this](TDataSet&) { loadDetails(); };
    ADOQuery_Vertragsmodelle.AfterOpen = [this](TDataSet& ds) {
        RefreshAbfragemenge(&ds, 0);
        loadDetails();
    };
    ADOQuery_Vertragsmodelle.AfterClose = [this](TDataSet&) {
        ADOQuery_VM_Leistungen.Close();
        ADOQuery_VM_Kosten.Close();
    };
    // The amount field is fetched again after each opening because loadDetails clears the query's
    // fields beforehand; a setting made once here would not last.
    ADOQuery_VM_Kosten.AfterOpen = [](TDataSet& ds) {
        ZeigeBetrag(ds.FieldByName(QStringLiteral("Kosten_Betrag")));
    };

    // The search works on Modellname alone, see applySearch, so the inherited controls for
    // choosing fields and the filter panel have no use here.
    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();
    Label_Suchen_nach->setText(QStringLiteral("Modellname:"));

    auto* providerRow = new QHBoxLayout;
    Label_Dienstleister = new QLabel(QStringLiteral(" Dienstleister: "), this);
    Label_Dienstleister->setObjectName(QStringLiteral("Label_Dienstleister"));
    ComboBox_Dienstleister = new QComboBox(this);
    ComboBox_Dienstleister->setObjectName(QStringLiteral("ComboBox_Dienstleister"));
    ComboBox_Dienstleister->setMinimumWidth(280);
    // This entry stays at index 0 for good; refreshProviders only replaces what follows it. It is
    // added before the signal is connected because the first item moves the current index from -1
    // to 0, which would otherwise start a load inside the constructor.
    ComboBox_Dienstleister->addItem(QStringLiteral("--- Dienstleister auswählen ---"), NoProvider);
    connect(ComboBox_Dienstleister, &QComboBox::currentIndexChanged, this,
            [this] { CallGuarded([this] { ComboBox_DienstleisterChange(); }); });
    providerRow->addWidget(Label_Dienstleister);
    providerRow->addWidget(ComboBox_Dienstleister);
    providerRow->addStretch();
    ListLayout()->addLayout(providerRow);
    Label_Einrichtung = new QLabel(this);
    Label_Einrichtung->setObjectName(QStringLiteral("Label_Einrichtung"));
    Label_Einrichtung->setWordWrap(true);
    Label_Einrichtung->hide();
    ListLayout()->addWidget(Label_Einrichtung);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    addColumn(grid, "AnzeigeTagesliste", QStringLiteral("ATL"), 60)->Description =
        QStringLiteral("Anzeige in Tagesliste");
    addColumn(grid, "Modellname", QStringLiteral("Modellname"), 220)->SetAutoWidth(true);
    addColumn(grid, "AktivAb", QStringLiteral("Von"), 80);
    addColumn(grid, "AktivBis", QStringLiteral("Bis"), 80);
    grid->SetDataSource(&DataSource_Vertragsmodelle);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* g, const QRect& rect, int dataCol,
                                    TOstraDevColumn* column, TGridDrawState state) {
        // A model no longer active is drawn faded.
        if (ADOQuery_Vertragsmodelle.Active()) {
            const QVariant aktiv = g->DrawFieldValue(QStringLiteral("aktiv"));
            // LoadVertragsmodelle computes aktiv as 1 or 0; a missing or NULL value leaves the row
            // in its normal colour.
            if (aktiv.isValid() && !aktiv.isNull() && aktiv.toInt() == 0)
                g->Canvas().FontColor = MixColors(g->Canvas().FontColor, g->Canvas().BrushColor);
        }
        g->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    // Double clicks trigger the action instead of calling the editor directly, so they take the
    // same guarded path as the toolbar button.
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) { Action_Edit_Vertragsmodell->trigger(); };
    grid->OnIndicatorsDblClick = [this](TOstraDevDbGrid*) { Action_Edit_Vertragsmodell->trigger(); };
    // Needed for the keyboard handling in eventFilter, which reacts to key presses of this grid
    // only.
    grid->installEventFilter(this);

    // A QSplitter takes in a widget created with it as parent, so no separate insertion is needed.
    auto* details = new QWidget(Splitter_Filterpanel);
    details->setObjectName(QStringLiteral("Panel_VM_Details"));
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto* servicesLabel = new QLabel(QStringLiteral("Leistungen"), details);
    servicesLabel->setObjectName(QStringLiteral("Label_VM_Leistungen"));
    detailsLayout->addWidget(servicesLabel);
    OstraDevDbGrid_VM_Leistungen =
        detailGrid(details, "OstraDevDbGrid_VM_Leistungen", &DataSource_VM_Leistungen);
    addColumn(OstraDevDbGrid_VM_Leistungen, "Bezeichnung", QStringLiteral("Leistung"), 180)
        ->SetAutoWidth(true);
    addColumn(OstraDevDbGrid_VM_Leistungen, "DPZA", QStringLiteral("DPZ"), 40)->SetAlignment(Qt::AlignRight);
    addColumn(OstraDevDbGrid_VM_Leistungen, "DPZ_Art", QStringLiteral("Intervall"), 80);
    detailsLayout->addWidget(OstraDevDbGrid_VM_Leistungen, 1);
    auto* costsLabel = new QLabel(QStringLiteral("Kosten"), details);
    costsLabel->setObjectName(QStringLiteral("Label_VM_Kosten"));
    detailsLayout->addWidget(costsLabel);
    OstraDevDbGrid_VM_Kosten = detailGrid(details, "OstraDevDbGrid_VM_Kosten", &DataSource_VM_Kosten);
    addColumn(OstraDevDbGrid_VM_Kosten, "Position", QStringLiteral("Kosten-Position"), 180)
        ->SetAutoWidth(true);
    addColumn(OstraDevDbGrid_VM_Kosten, "IntervallText", QStringLiteral("Intervall"), 100);
    addColumn(OstraDevDbGrid_VM_Kosten, "Kosten_Betrag", QStringLiteral("Betrag (EUR)"), 90)
        ->SetAlignment(Qt::AlignRight);
    detailsLayout->addWidget(OstraDevDbGrid_VM_Kosten, 1);
    Splitter_Filterpanel->setStretchFactor(0, 3);
    Splitter_Filterpanel->setStretchFactor(2, 2);

    Action_New_Vertragsmodell = new QAction(QStringLiteral("Neues Vertragsmodell anlegen"), this);
    Action_New_Vertragsmodell->setObjectName(QStringLiteral("Action_New_Vertragsmodell"));
    Action_Edit_Vertragsmodell = new QAction(QStringLiteral("Vertragsmodell bearbeiten"), this);
    Action_Edit_Vertragsmodell->setObjectName(QStringLiteral("Action_Edit_Vertragsmodell"));
    connect(Action_New_Vertragsmodell, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_New_VertragsmodellExecute(); }); });
    connect(Action_Edit_Vertragsmodell, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Edit_VertragsmodellExecute(); }); });
    ToolBar_Buttons->addSeparator();
    ToolBar_Buttons->addAction(Action_New_Vertragsmodell);
    ToolBar_Buttons->addAction(Action_Edit_Vertragsmodell);
}

TFRAME_Vertragsmodelle_OstraDevCtrl::~TFRAME_Vertragsmodelle_OstraDevCtrl()
{
    // These handlers capture this and reach into the detail queries. They are removed first so
    // that the model query, closing while the members are destroyed, cannot call into a
    // half-destroyed frame.
    ADOQuery_Vertragsmodelle.AfterScroll = nullptr;
    ADOQuery_Vertragsmodelle.AfterOpen = nullptr;
    ADOQuery_Vertragsmodelle.AfterClose = nullptr;
}

// The first load waits until the base class has finished its own step, and then takes the same
// path as any later refresh.
void TFRAME_Vertragsmodelle_OstraDevCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    ExtRefreshExecute();
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    refreshProviders();
    LoadVertragsmodelle();
}

// Refills the combo box from the database while keeping the user's choice, updates the setup hint
// and then reloads the models. It also runs after the editor has saved a model for a provider the
// list does not hold yet.
void TFRAME_Vertragsmodelle_OstraDevCtrl::refreshProviders()
{
    // On the first run there is no earlier choice to keep, so the placeholder is selected.
    const QString chosen = m_providersLoaded ? Dienstleister_ID() : NoProvider;
    SetQueryLines(ADOQuery_Dienstleister,
                  {QStringLiteral("SELECT Dienstleister_ID,CONCAT_WS(\" \",Name_1,Name_2) Dienstleister"),
                   QStringLiteral("FROM tab_vertrag_dienstleister"),
                   QStringLiteral("ORDER BY Dienstleister")});
    ADOQuery_Dienstleister.Open();
    {
        // Removing and adding items changes the current index. Without the block, such changes
        // could each reload the models, and for a provider that is selected only in passing.
        const QSignalBlocker block(ComboBox_Dienstleister);
        while (ComboBox_Dienstleister->count() > 1)
            ComboBox_Dienstleister->removeItem(1);
        for (ADOQuery_Dienstleister.First(); !ADOQuery_Dienstleister.Eof(); ADOQuery_Dienstleister.Next())
            ComboBox_Dienstleister->addItem(
                ADOQuery_Dienstleister.FieldByName(QStringLiteral("Dienstleister")).AsString(),
                ADOQuery_Dienstleister.FieldByName(QStringLiteral("Dienstleister_ID")).AsString());
        // A provider that has been deleted meanwhile is not found (-1), and the choice falls back
        // to the placeholder at index 0.
        const int index = ComboBox_Dienstleister->findData(chosen);
        ComboBox_Dienstleister->setCurrentIndex(index < 0 ? 0 : index);
    }
    // A count of 1 means only the placeholder is there. Just in that case the hint on missing
    // setup is asked for; otherwise the label stays hidden.
    const QString hinweis =
        ComboBox_Dienstleister->count() > 1 ? QString() : VertragsEinrichtungHinweis(ContractConnection());
    Label_Einrichtung->setText(hinweis);
    Label_Einrichtung->setVisible(!hinweis.isEmpty());
    m_providersLoaded = true;
    // The blocker swallowed the signal, so title and models are brought up to date by hand.
    ComboBox_DienstleisterChange();
}

// An item without data, or no current item, counts as no provider, so callers never get an empty
// id.
QString TFRAME_Vertragsmodelle_OstraDevCtrl::Dienstleister_ID() const
{
    const QString id = ComboBox_Dienstleister->currentData().toString();
    return id.isEmpty() ? NoProvider : id;
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::ComboBox_DienstleisterChange()
{
    QString title = QStringLiteral("Vertragsmodelle");
    if (Dienstleister_ID() != NoProvider)
        title += QStringLiteral("  -  ") + ComboBox_Dienstleister->currentText();
    SetFrameTitle(title);
    LoadVertragsmodelle();
}

// Reopens the model list for the chosen provider, applies the search text again and returns to the
// model that was current before. If that model is gone, belongs to another provider or is filtered
// out, Locate finds nothing and the selection is left to the query.
void TFRAME_Vertragsmodelle_OstraDevCtrl::LoadVertragsmodelle()
{
    TADOQuery& models = ADOQuery_Vertragsmodelle;
    const QString current = models.Active() && !models.IsEmpty()
                                ? models.FieldByName(QStringLiteral("VM_ID")).AsString()
                                : QString();
    // aktiv is 1 when AktivBis is NULL or not before today: a model ending today still counts as
    // active, one that ended yesterday gives 0 and is drawn faded. "WHERE 1" lets each condition
    // follow as a line starting with AND.
    SetQueryLines(models, {QStringLiteral("SELECT vm.*,(AktivBis IS NULL OR AktivBis>=CURDATE()) aktiv FROM "
                                          "tab_vertragsmodelle vm"),
                           QStringLiteral("WHERE 1"),
                           QStringLiteral("AND Dienstleister_ID =") + sqlfString(Dienstleister_ID(), true),
                           QStringLiteral("ORDER BY Modellname,AktivAb,AktivBis")});
    models.Open();
    // The filter has to be in place before Locate, because opening and filtering may both move the
    // current record.
    applySearch();
    if (!current.isEmpty())
        models.Locate(QStringLiteral("VM_ID"), current);
}

// Loads services and costs of the current model. Both queries also run when there is no current
// model, then with an empty id, so that rows of the previous model do not stay on display.
void TFRAME_Vertragsmodelle_OstraDevCtrl::loadDetails()
{
    TADOQuery& models = ADOQuery_Vertragsmodelle;
    const QString id = models.Active() && !models.IsEmpty()
                           ? models.FieldByName(QStringLiteral("VM_ID")).AsString()
                           : QString();
    // DPZA is the display form of DPZ: 0 becomes "-", 3 becomes "3". The cast gives both branches
    // of the IF a text type.
    SetQueryLines(
        ADOQuery_VM_Leistungen,
        {QStringLiteral("SELECT vl.Bezeichnung,vml.*,IF(vml.DPZ=0,\"-\",CAST(vml.DPZ AS CHAR)) DPZA"),
         QStringLiteral("FROM tab_vm_dienstleistungen vml"),
         QStringLiteral("LEFT JOIN tab_vertrag_dienstleistungen vl USING(Dienstleistung_ID)"),
         QStringLiteral("WHERE 1"), QStringLiteral("AND VM_ID =") + sqlfString(id, true),
         QStringLiteral("ORDER BY vl.Bezeichnung")});
    ADOQuery_VM_Leistungen.Open();
    // The field list may only be changed while the query is closed. It is cleared first because
    // this method runs on every scroll and would otherwise add the lookup field again each time.
    ADOQuery_VM_Kosten.Close();
    ADOQuery_VM_Kosten.ClearFields();
    // The lookup takes the Intervall value of each cost row, finds it in IntervallWertJetzt and
    // shows the IntervallBez beside it. Without DM_GlobalLookup the field is left out and the
    // costs still load.
    if (DM_GlobalLookup)
        ADOQuery_VM_Kosten.AddLookupField(
            QStringLiteral("IntervallText"), ftString, 27, QStringLiteral("Intervall"),
            &DM_GlobalLookup->ClientDataSet_Vertrag_Zahlungsintervall, QStringLiteral("IntervallWertJetzt"),
            QStringLiteral("IntervallBez"));
    // The interval keeps only its last digit and is moved into the range 10 to 19, so 3 and 23
    // both become 13; the lookup above matches on that result. Position prefers the cost row's own
    // trimmed name; if that is blank, Kosten_Grund 0 gives "sonstige Kosten" and any other value
    // the name of the cost reason.
    SetQueryLines(
        ADOQuery_VM_Kosten,
        {QStringLiteral("SELECT Kosten_LFN,Kosten_Betrag,(Kosten_Intervall MOD 10) + 10 Intervall"),
         QStringLiteral(",CAST(COALESCE(NULLIF(TRIM(vmk.Kosten_Bezeichnung),\"\"),"
                        "IF(vmk.Kosten_Grund=0,\"sonstige Kosten\",vkg.Bezeichnung)) AS CHAR) Position"),
         QStringLiteral("FROM tab_vertragsmodelle_kosten vmk"),
         QStringLiteral("LEFT JOIN tab_vertraege_kostengruende vkg"), QStringLiteral("USING(Kosten_Grund)"),
         QStringLiteral("WHERE 1"), QStringLiteral("AND VM_ID=") + sqlfString(id, true),
         QStringLiteral("ORDER BY Kosten_LFN")});
    ADOQuery_VM_Kosten.Open();
}

// Narrows the loaded models to those whose Modellname matches the search text. It filters the open
// dataset and sends no new model query, so it also serves LoadVertragsmodelle after each
// reopening.
void TFRAME_Vertragsmodelle_OstraDevCtrl::applySearch()
{
    TADOQuery& models = ADOQuery_Vertragsmodelle;
    if (!models.Active())
        return;
    const QString text = Edit_Suchen->text().trimmed();
    if (text.isEmpty()) {
        // Filtering is switched off before the text is cleared, and below the text is set before
        // filtering is switched on, so a filter is not switched on with an outdated text.
        models.SetFiltered(false);
        models.SetFilter(QString());
    } else {
        models.SetFilter(LikeDataSetFilter(true, QStringLiteral("Modellname"), text));
        models.SetFiltered(true);
    }
    RefreshAbfragemenge(&models, 0);
    // The filter can make another model current, or leave none; loading here does not depend on a
    // scroll event being raised for that.
    loadDetails();
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    applySearch();
}

// This and the next three methods only move the model query; its AfterScroll then brings the
// details along.
void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_MasterData_FirstExecute()
{
    NavigateQuery(&ADOQuery_Vertragsmodelle, 0);
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_MasterData_PriorExecute()
{
    NavigateQuery(&ADOQuery_Vertragsmodelle, 1);
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_MasterData_NextExecute()
{
    NavigateQuery(&ADOQuery_Vertragsmodelle, 2);
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_MasterData_LastExecute()
{
    NavigateQuery(&ADOQuery_Vertragsmodelle, 3);
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_New_VertragsmodellExecute()
{
    OpenVertragsmodellEditor(true);
}

void TFRAME_Vertragsmodelle_OstraDevCtrl::Action_Edit_VertragsmodellExecute()
{
    OpenVertragsmodellEditor(false);
}

// Opens the editor for a new model or the current one and, once it is saved, shows the result in
// the list, switching the provider if the model belongs to another one. Cancelling leaves the list
// untouched.
void TFRAME_Vertragsmodelle_OstraDevCtrl::OpenVertragsmodellEditor(bool IsNew)
{
    TADOQuery& models = ADOQuery_Vertragsmodelle;
    QString id;
    if (!IsNew) {
        // Enter or a double click can arrive while the list is empty; there is nothing to edit
        // then.
        if (!models.Active() || models.IsEmpty())
            return;
        id = models.FieldByName(QStringLiteral("VM_ID")).AsString();
    } else if (const QString hinweis = VertragsEinrichtungHinweis(ContractConnection()); !hinweis.isEmpty()) {
        // A model without a provider cannot be saved: say what is missing instead.
        MessageDlg(hinweis, mtInformation, mbOK);
        return;
    }
    TFORM_DLG_NEW_VERTRAGSMODELL editor(window());
    // For a new model id is empty and the provider chosen in the list is handed over; with nothing
    // chosen that is NoProvider.
    if (!editor.Load_Vertragsmodell(id, Dienstleister_ID(), IsNew)) {
        MessageDlg(QStringLiteral("Das Vertragsmodell konnte nicht geladen werden."), mtError, mbOK);
        return;
    }
    if (editor.ShowModal() != mrOk)
        return;
    // A new model of another provider is shown with its provider.
    const QString provider =
        editor.ADOQuery_Vertragsmodell.Active() && !editor.ADOQuery_Vertragsmodell.IsEmpty()
            ? editor.ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("Dienstleister_ID")).AsString()
            : QString();
    // Taken from the dialog and not from id, which is still empty for a new model.
    const QString saved = editor.VM_ID();
    // A provider entered since the list was filled is offered from now on.
    if (!provider.isEmpty() && ComboBox_Dienstleister->findData(provider) < 0)
        refreshProviders();
    // Searched only after the possible refill, which can change the positions. An empty or unknown
    // provider gives -1 and leads to a plain reload.
    const int index = ComboBox_Dienstleister->findData(provider);
    // Selecting another entry raises currentIndexChanged, and that already reloads the models.
    // With the same entry no signal comes, so the reload has to be called directly or the saved
    // changes would not appear.
    if (index >= 0 && index != ComboBox_Dienstleister->currentIndex())
        ComboBox_Dienstleister->setCurrentIndex(index);
    else
        LoadVertragsmodelle();
    // Comes last because the reload has just returned to the model that was current before the
    // dialog.
    if (!saved.isEmpty())
        models.Locate(QStringLiteral("VM_ID"), saved);
}

// Deletes the current model after three hurdles: administrator rights, no use that forbids it, and
// a confirmation by code. Each one that fails ends the method before anything is written.
void TFRAME_Vertragsmodelle_OstraDevCtrl::DeleteVertragsmodell()
{
    TADOQuery& models = ADOQuery_Vertragsmodelle;
    if (!models.Active() || models.IsEmpty())
        return;
    const TOstraBenutzerClass* user = LoggedInUser();
    // Without a logged-in user the deletion is refused in the same way as for a user who is no
    // administrator.
    if (!user || !user->b_istAdmin) {
        MessageDlg(QStringLiteral("Löschen nur durch Administratoren!"), mtWarning, mbOK);
        return;
    }
    const QString id = models.FieldByName(QStringLiteral("VM_ID")).AsString();
    TConnection& c = ContractConnection();
    // An empty text means nothing stands in the way. The check comes before the confirmation, so
    // nobody has to enter a code for a model that cannot be deleted.
    const QString refusal = VertragsmodellLoeschSperre(VertragsmodellVerwendung(c, id));
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, mtWarning, mbOK);
        return;
    }
    if (!ConfirmByCode(QStringLiteral("Löschen bestätigen"),
                       QStringLiteral("Vertragsmodell \"") +
                           models.FieldByName(QStringLiteral("Modellname")).AsString() +
                           QStringLiteral("\" löschen:")))
        return;
    // The list is reloaded only when the save reports success; otherwise it stays as it was.
    if (!InteractiveSave(c, VertragsmodellGesperrtText(), [&] { DeleteVertragsmodellRows(c, id); }))
        return;
    // The deleted id is still the remembered one here, so Locate does not find it again.
    LoadVertragsmodelle();
}

// Gives the model grid its keys: Ctrl+Delete deletes, Return or Enter opens the editor. Returning
// true keeps the grid from handling these keys as well; everything else goes on to the base class.
bool TFRAME_Vertragsmodelle_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Control is tested, so further modifiers do not matter, while Delete alone is passed
        // on and deletes no model.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            // The deletion has no action of its own, so the guard that the other commands get in
            // their connection is applied here.
            CallGuarded([this] { DeleteVertragsmodell(); });
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Action_Edit_Vertragsmodell->trigger();
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}
