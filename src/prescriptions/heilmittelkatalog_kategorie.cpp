/*
 * Screens for managing billing categories of the remedy catalogue and the insurers assigned to
 * them. The list frame runs a category search, and each scroll to another row reloads the insurers
 * beside it. From there it opens a dialog that shows a stored category or enters a new one, and a
 * second dialog that edits the assignments of the selected category. Both dialogs let the user
 * work on data sets held in memory and write through the functions of heilmittelkatalog.h, wrapped
 * in InteractiveSave. The assignment dialog also holds a lock entry per category while it is open,
 * and compares its list with a snapshot taken at load time to find what to write.
 */
#include "prescriptions/heilmittelkatalog_kategorie.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/heilmittelkatalog.h"
#include "prescriptions/heilmittelkatalog_ui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These names also key the entries of the lock table: a new category's id is locked under the
// first, an assignment being edited under the second together with the category's id.
const QString kKategorieTabelle = QStringLiteral("tab_hmk_abrechnungskategorie");
const QString kZuordnungTabelle = QStringLiteral("tab_hmk_krankenkasse_kategorie");

} // namespace

// --- category list ---

TFRAME_Heilmittelkatalog_KKListe::TFRAME_Heilmittelkatalog_KKListe(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_HMK_Kataloge(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_KK_Zuordnung(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Heilmittelkataloge der Krankenkassen [ Alle Kassen ]"));
    TADOQuery& q = *ADOQuery_HMK_Kataloge;
    q.Name = QStringLiteral("ADOQuery_HMK_Kataloge");
    q.LockType = ltReadOnly;
    q.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("GueltigAb")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    // Every move to another category reloads the insurers. The callback captures this, so the
    // destructor has to take it off again.
    q.AfterScroll = [this](TDataSet&) { CallGuarded([this] { LoadKassenZuordnung(); }); };
    ADOQuery_KK_Zuordnung->Name = QStringLiteral("ADOQuery_KK_Zuordnung");
    ADOQuery_KK_Zuordnung->LockType = ltReadOnly;
    DataSource_HMK_Kataloge.SetDataSet(&q);
    DataSource_KK_Zuordnung.SetDataSet(ADOQuery_KK_Zuordnung.get());

    CheckBox_NurAktive =
        new QCheckBox(QStringLiteral("Nur aktive Kataloge anzeigen"), OstraDevPCPanel_Default);
    CheckBox_NurAktive->setObjectName(QStringLiteral("CheckBox_NurAktive"));
    // Checked is the starting state that AfterConstruction relies on when it searches with
    // ShowArchived false.
    CheckBox_NurAktive->setChecked(true);
    ListLayout()->addWidget(CheckBox_NurAktive);
    // clicked comes only from the user, not from setChecked, so the line above starts no search
    // while the frame is still being built. The box says "only active", the search asks for "show
    // archived", hence the negation.
    connect(CheckBox_NurAktive, &QCheckBox::clicked, this,
            [this] { CallGuarded([this] { HMK_Kategorien_Suche(!CheckBox_NurAktive->isChecked()); }); });

    // Builds one button of the toolbar; with an empty hint the caption serves as the tooltip too.
    const auto tool = [this](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(ToolBar_Buttons);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(hint.isEmpty() ? caption : hint);
        ToolBar_Buttons->addWidget(b);
        return b;
    };
    ToolButton_Neu_Katalog = tool("ToolButton_Neu_Katalog", QStringLiteral("Neuer Katalog"), QString());
    ToolButton_Edit_Katalog = tool("ToolButton_Edit_Katalog", QStringLiteral("Katalog anzeigen"), QString());
    ToolButton_Open_Katalog = tool("ToolButton_Open_Katalog", QStringLiteral("Katalog öffnen"),
                                   QStringLiteral("Ausgewählten Leistungskatalog öffnen"));
    Action_Edit_KK_Assignment = new QAction(QStringLiteral("Zuordnung der Krankenkassen bearbeiten"), this);
    Action_Edit_KK_Assignment->setObjectName(QStringLiteral("Action_Edit_KK_Assignment"));
    // Stays disabled until a search has found at least one category. The button below takes its
    // text and its enabled state from this action, so only the action needs switching.
    Action_Edit_KK_Assignment->setEnabled(false);
    ToolButton_KK_Assignment = new QToolButton(ToolBar_Buttons);
    ToolButton_KK_Assignment->setObjectName(QStringLiteral("ToolButton_KK_Assignment"));
    ToolButton_KK_Assignment->setDefaultAction(Action_Edit_KK_Assignment);
    ToolBar_Buttons->addWidget(ToolButton_KK_Assignment);
    connect(ToolButton_Neu_Katalog, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { OpenKategorie(true); }); });
    connect(ToolButton_Edit_Katalog, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { OpenKategorie(false); }); });
    connect(ToolButton_Open_Katalog, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ToolButton_Open_KatalogClick(); }); });
    connect(Action_Edit_KK_Assignment, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Edit_KK_AssignmentExecute(); }); });

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    TOstraDevColumn* name =
        grid->Columns().Add(QStringLiteral("Bezeichnung"), QStringLiteral("Bezeichnung"), 300);
    grid->Columns().Add(QStringLiteral("GueltigAb"), QStringLiteral("Gültig ab"), 90);
    grid->Columns().Add(QStringLiteral("TK"), QStringLiteral("Tarifkennzeichen"), 110);
    // The list fits its frame: the catalogue's name takes what the date and the code leave,
    // ending in "…" and showing whole on a hover.
    name->SetTextEllipsis(true);
    name->SetAutoWidth(true);
    grid->SetFitColumnsToWidth(true);
    // A double click opens the price catalogue of the row, the same as the "Katalog öffnen"
    // button; the handler itself checks that there is a row.
    grid->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) { ToolButton_Open_KatalogClick(); };
    grid->SetDataSource(&DataSource_HMK_Kataloge);

    // The assigned insurers beside the list.
    Panel_Kassen = new QFrame(Splitter_Filterpanel);
    Panel_Kassen->setObjectName(QStringLiteral("Panel_Kassen"));
    auto* side = new QVBoxLayout(Panel_Kassen);
    side->addWidget(new QLabel(QStringLiteral("Dem Katalog zugeordnete Kassen"), Panel_Kassen));
    OstraDevDbGrid_Kassen = new TOstraDevDbGrid(Panel_Kassen);
    OstraDevDbGrid_Kassen->setObjectName(QStringLiteral("OstraDevDbGrid_Kassen"));
    OstraDevDbGrid_Kassen->SetOptions(OstraDevDbGrid_Kassen->Options() | dgRowSelect);
    OstraDevDbGrid_Kassen->SetReadOnly(true);
    OstraDevDbGrid_Kassen->Columns().Add(QStringLiteral("KassenNr"), QStringLiteral("Kassen-Nr."), 90);
    // The insurer's name takes what its number leaves, ending in "…" and showing whole on a hover.
    TOstraDevColumn* kasse =
        OstraDevDbGrid_Kassen->Columns().Add(QStringLiteral("KK_Name"), QStringLiteral("Bezeichnung"), 220);
    kasse->SetTextEllipsis(true);
    kasse->SetAutoWidth(true);
    OstraDevDbGrid_Kassen->SetFitColumnsToWidth(true);
    OstraDevDbGrid_Kassen->SetDataSource(&DataSource_KK_Zuordnung);
    side->addWidget(OstraDevDbGrid_Kassen, 1);
    Panel_Kassen_Details = new QFrame(Panel_Kassen);
    Panel_Kassen_Details->setObjectName(QStringLiteral("Panel_Kassen_Details"));
    auto* details = new QFormLayout(Panel_Kassen_Details);
    DBText_KassenNr = new TDBText(Panel_Kassen_Details);
    DBText_KassenNr->setObjectName(QStringLiteral("DBText_KassenNr"));
    DBText_KassenNr->SetDataSource(&DataSource_KK_Zuordnung);
    // The two detail texts read the same data source as the grid above them, so they follow the
    // insurer selected there without further code.
    DBText_KassenNr->SetDataField(QStringLiteral("KassenNr"));
    DBText_KK_Name = new TDBText(Panel_Kassen_Details);
    DBText_KK_Name->setObjectName(QStringLiteral("DBText_KK_Name"));
    DBText_KK_Name->SetDataSource(&DataSource_KK_Zuordnung);
    DBText_KK_Name->SetDataField(QStringLiteral("KK_Name"));
    DBText_KK_Name->setWordWrap(true);
    details->addRow(QStringLiteral("Kassen-Nr.:"), DBText_KassenNr);
    details->addRow(QStringLiteral("Bezeichnung:"), DBText_KK_Name);
    side->addWidget(Panel_Kassen_Details);
    // Hidden until LoadKassenZuordnung finds an insurer for the selected category.
    Panel_Kassen_Details->setVisible(false);
}

// The queries are members and are destroyed before the base class deletes its child widgets. The
// grids are therefore detached first, and the callbacks removed, so that neither reaches a query
// or a frame that is already half gone.
TFRAME_Heilmittelkatalog_KKListe::~TFRAME_Heilmittelkatalog_KKListe()
{
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    OstraDevDbGrid_Kassen->SetDataSource(nullptr);
    ADOQuery_HMK_Kataloge->AfterScroll = nullptr;
    ADOQuery_HMK_Kataloge->AfterOpen = nullptr;
}

void TFRAME_Heilmittelkatalog_KKListe::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    // False means active categories only, which agrees with the check box as the constructor
    // leaves it.
    HMK_Kategorien_Suche(false);
}

// Runs the category query anew from the search text and the archive switch, then brings everything
// that depends on the result up to date: the record count, the assignment action and the insurer
// panel.
void TFRAME_Heilmittelkatalog_KKListe::HMK_Kategorien_Suche(bool ShowArchived)
{
    TADOQuery& q = *ADOQuery_HMK_Kataloge;
    q.Close();
    q.SetCommandText(HMK_KategorienSuchSQL(Edit_Suchen->text(), ShowArchived));
    q.Open();
    RefreshAbfragemenge(&q, 0);
    Action_Edit_KK_Assignment->setEnabled(!q.IsEmpty());
    // Called directly as well as from AfterScroll, so that an empty result also clears the
    // insurers of the category shown before.
    LoadKassenZuordnung();
}

// True when a category can be read from the list. The handlers that use the current AK_ID ask this
// first, because a closed or empty query has no row to take it from.
bool TFRAME_Heilmittelkatalog_KKListe::onRow() const
{
    return ADOQuery_HMK_Kataloge->Active() && !ADOQuery_HMK_Kataloge->IsEmpty();
}

void TFRAME_Heilmittelkatalog_KKListe::LoadKassenZuordnung()
{
    TADOQuery& k = *ADOQuery_KK_Zuordnung;
    // Closed before the check, so without a category the grid shows nothing instead of the
    // previous category's insurers.
    k.Close();
    if (onRow()) {
        k.SetCommandText(
            HMK_KategorieKassenSQL(ADOQuery_HMK_Kataloge->FieldByName(QStringLiteral("AK_ID")).AsString()));
        k.Open();
    }
    // Without a row the query stays closed, and Active() is tested first so that IsEmpty() is
    // asked only of an open query.
    Panel_Kassen_Details->setVisible(k.Active() && !k.IsEmpty());
}

void TFRAME_Heilmittelkatalog_KKListe::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    // The search always takes the check box into account: checked gives ShowArchived false,
    // unchecked lists archived categories as well.
    HMK_Kategorien_Suche(!CheckBox_NurAktive->isChecked());
}

void TFRAME_Heilmittelkatalog_KKListe::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    Action_SearchExecute();
}

void TFRAME_Heilmittelkatalog_KKListe::Action_MasterData_FirstExecute()
{
    // The second argument chooses the move; the four handlers here use 0 for first, 1 for prior, 2
    // for next and 3 for last.
    NavigateQuery(ADOQuery_HMK_Kataloge.get(), 0);
}

void TFRAME_Heilmittelkatalog_KKListe::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_HMK_Kataloge.get(), 1);
}

void TFRAME_Heilmittelkatalog_KKListe::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_HMK_Kataloge.get(), 2);
}

void TFRAME_Heilmittelkatalog_KKListe::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_HMK_Kataloge.get(), 3);
}

// Opens the category dialog, empty for a new category or filled with the selected one. The empty
// id is what tells the dialog that a new category is wanted, so a call for an existing one returns
// early when there is no row.
void TFRAME_Heilmittelkatalog_KKListe::OpenKategorie(bool Neu)
{
    if (!Neu && !onRow())
        return;
    const QString id =
        Neu ? QString() : ADOQuery_HMK_Kataloge->FieldByName(QStringLiteral("AK_ID")).AsString();
    int result = 0;
    {
        // The inner block destroys the dialog and its queries before the list is searched again.
        TForm_Heilmittelkatalog_Edit_Katalog_Kategorie dialog(window());
        dialog.Load_HMK_Katalog_Kategorie(id);
        result = dialog.ShowModal();
    }
    // The dialog ends with mrOk only after it has stored a new category. Viewing an existing one
    // or cancelling leaves the list and its current row alone.
    if (result == mrOk)
        Action_SearchExecute();
}

// Hands the id and the name of the selected category to the main window, which loads the price
// catalogue frame. Without a row or without a main window nothing happens.
void TFRAME_Heilmittelkatalog_KKListe::ToolButton_Open_KatalogClick()
{
    if (!onRow() || !FORM_HF)
        return;
    const TADOQuery& q = *ADOQuery_HMK_Kataloge;
    FORM_HF->LoadFrame_HMK_Kategorie_Katalog(q.FieldByName(QStringLiteral("AK_ID")).AsString(),
                                             q.FieldByName(QStringLiteral("Bezeichnung")).AsString());
}

void TFRAME_Heilmittelkatalog_KKListe::Action_Edit_KK_AssignmentExecute()
{
    if (!onRow())
        return;
    {
        TFORM_DLG_KRANKENKASSEN_KATEGORIE dialog(window());
        dialog.ShowModal(ADOQuery_HMK_Kataloge->FieldByName(QStringLiteral("AK_ID")).AsString(),
                         ADOQuery_HMK_Kataloge->FieldByName(QStringLiteral("Bezeichnung")).AsString());
    }
    // Reloaded whatever the dialog returned: the user can apply changes inside it and then close
    // it, which ends in a result that looks like a cancel.
    LoadKassenZuordnung();
}

// --- category dialog ---

TForm_Heilmittelkatalog_Edit_Katalog_Kategorie::TForm_Heilmittelkatalog_Edit_Katalog_Kategorie(
    QWidget* parent)
    : QDialog(parent), ADOQuery_HMK_Katalog_Kategorie(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_HMK_Katalog_KategorieOld(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("Form_Heilmittelkatalog_Edit_Katalog_Kategorie"));
    setWindowTitle(QStringLiteral("Heilmittelkatalog - Kategorie"));
    ADOQuery_HMK_Katalog_Kategorie->Name = QStringLiteral("ADOQuery_HMK_Katalog_Kategorie");
    // The row stays in the dialog; the save writes the table itself.
    ADOQuery_HMK_Katalog_Kategorie->LockType = ltBatchOptimistic;
    ADOQuery_HMK_Katalog_KategorieOld->Name = QStringLiteral("ADOQuery_HMK_Katalog_KategorieOld");
    ADOQuery_HMK_Katalog_KategorieOld->LockType = ltReadOnly;
    DataSource_HMK_Katalog_Kategorie.SetDataSet(ADOQuery_HMK_Katalog_Kategorie.get());
    DataSource_HMK_Katalog_KategorieOld.SetDataSet(ADOQuery_HMK_Katalog_KategorieOld.get());

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    DBEdit_Bezeichnung = new TDBEdit(this);
    DBEdit_Bezeichnung->setObjectName(QStringLiteral("DBEdit_Bezeichnung"));
    DBEdit_Bezeichnung->SetDataSource(&DataSource_HMK_Katalog_Kategorie);
    DBEdit_Bezeichnung->SetDataField(QStringLiteral("Bezeichnung"));
    DBEdit_Bezeichnung->setMinimumWidth(300);
    form->addRow(QStringLiteral("Bezeichnung"), DBEdit_Bezeichnung);
    DBDateTimePicker_GueltigAb = new TOstraDevDbDateTimePicker(this);
    DBDateTimePicker_GueltigAb->setObjectName(QStringLiteral("DBDateTimePicker_GueltigAb"));
    DBDateTimePicker_GueltigAb->SetDataSource(&DataSource_HMK_Katalog_Kategorie);
    DBDateTimePicker_GueltigAb->SetDataField(QStringLiteral("GueltigAb"));
    DBDateTimePicker_GueltigAb->DoLoaded();
    form->addRow(QStringLiteral("Gültig ab:"), DBDateTimePicker_GueltigAb);
    DBEdit_TK = new TDBEdit(this);
    DBEdit_TK->setObjectName(QStringLiteral("DBEdit_TK"));
    DBEdit_TK->SetDataSource(&DataSource_HMK_Katalog_Kategorie);
    DBEdit_TK->SetDataField(QStringLiteral("TK"));
    DBEdit_TK->SetMaxLength(5);
    form->addRow(QStringLiteral("Tarifkennzeichen"), DBEdit_TK);
    layout->addLayout(form);

    auto* parentGroup = new QGroupBox(this);
    parentGroup->setObjectName(QStringLiteral("GroupBox_Parent"));
    auto* parentLayout = new QVBoxLayout(parentGroup);
    DBCheckBox_HasParent = new TDBCheckBox(
        QStringLiteral("ersetzt ab dem \"Gültig ab Datum\" nachfolgenden Katalog"), parentGroup);
    DBCheckBox_HasParent->setObjectName(QStringLiteral("DBCheckBox_HasParent"));
    // The field holds 1 or 0: loading a new row sets 0, and the save counts the box as set only
    // when the value is 1.
    DBCheckBox_HasParent->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_HasParent->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_HasParent->SetDataSource(&DataSource_HMK_Katalog_Kategorie);
    DBCheckBox_HasParent->SetDataField(QStringLiteral("HasParent"));
    parentLayout->addWidget(DBCheckBox_HasParent);
    DBLookupComboBox_Parent = new TDBLookupComboBox(parentGroup);
    DBLookupComboBox_Parent->setObjectName(QStringLiteral("DBLookupComboBox_Parent"));
    // Two data sources work together here. The entries come from the list of other categories,
    // showing Anzeige and keyed by AK_ID; the chosen key is stored in Parent_AK_ID of the category
    // being entered.
    DBLookupComboBox_Parent->SetListSource(&DataSource_HMK_Katalog_KategorieOld);
    DBLookupComboBox_Parent->SetKeyField(QStringLiteral("AK_ID"));
    DBLookupComboBox_Parent->SetListField(QStringLiteral("Anzeige"));
    DBLookupComboBox_Parent->SetDropDownRows(15);
    DBLookupComboBox_Parent->SetDataSource(&DataSource_HMK_Katalog_Kategorie);
    DBLookupComboBox_Parent->SetDataField(QStringLiteral("Parent_AK_ID"));
    DBLookupComboBox_Parent->OnChange = [this](QObject*) { showParentText(); };
    parentLayout->addWidget(DBLookupComboBox_Parent);
    Label_ParentKatalogText = new QLabel(parentGroup);
    Label_ParentKatalogText->setObjectName(QStringLiteral("Label_ParentKatalogText"));
    parentLayout->addWidget(Label_ParentKatalogText);
    layout->addWidget(parentGroup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn_Speichern = HMKDialogButton(this, buttons, "BitBtn_Speichern", QStringLiteral("&Speichern"));
    BitBtn_Abbrechen = HMKDialogButton(this, buttons, "BitBtn_Abbrechen", QStringLiteral("&Abbrechen"));
    layout->addLayout(buttons);
    // The dialog closes only when the save reports success; after a message or a refused write it
    // stays open with the entries intact.
    connect(BitBtn_Speichern, &QPushButton::clicked, this, [this] {
        CallGuarded([this] {
            if (Check_Save_Katalog_Kategorie())
                done(mrOk);
        });
    });
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// The combo box is a child widget and outlives the query members. With its callback removed, a
// late change cannot run showParentText on queries that no longer exist.
TForm_Heilmittelkatalog_Edit_Katalog_Kategorie::~TForm_Heilmittelkatalog_Edit_Katalog_Kategorie()
{
    DBLookupComboBox_Parent->OnChange = nullptr;
}

// Fills the dialog. An empty id prepares a new category, any other id shows the stored one
// read-only. Must run before the dialog is shown, since it also sets which controls can be used.
void TForm_Heilmittelkatalog_Edit_Katalog_Kategorie::Load_HMK_Katalog_Kategorie(const QString& FKatalog_ID)
{
    TADOQuery& q = *ADOQuery_HMK_Katalog_Kategorie;
    q.Close();
    QStringList sql{QStringLiteral("SELECT * FROM tab_hmk_abrechnungskategorie")};
    if (FKatalog_ID.isEmpty())
        sql << QStringLiteral("LIMIT 0,0");
    else
        sql << QStringLiteral("WHERE") << QStringLiteral("AK_ID = ") + sqlfSingleQuoted(FKatalog_ID, true);
    q.SetCommandText(SqlLinesText(sql));
    q.Open();
    m_readOnly = !FKatalog_ID.isEmpty();
    if (!m_readOnly) {
        q.Append();
        // Starts the check box as unchecked instead of null, so the group begins without a
        // predecessor.
        q.FieldByName(QStringLiteral("HasParent")).SetAsInteger(0);
        q.FieldByName(QStringLiteral("istArchiv")).SetAsInteger(0);
    }
    // An existing category cannot be changed here: it is shown as it is stored.
    DBEdit_Bezeichnung->SetReadOnly(m_readOnly);
    DBEdit_TK->SetReadOnly(m_readOnly);
    DBDateTimePicker_GueltigAb->setEnabled(!m_readOnly);
    DBCheckBox_HasParent->SetReadOnly(m_readOnly);
    DBLookupComboBox_Parent->SetReadOnly(m_readOnly);
    BitBtn_Speichern->setEnabled(!m_readOnly);
    // Comes last because it ends in showParentText, which reads Parent_AK_ID from the row opened
    // above.
    Load_HMK_Katalog_Exists_Kategorien(FKatalog_ID);
}

// Loads the categories that can be chosen as predecessor. The category with the given id is left
// out, so none can be offered as its own predecessor.
void TForm_Heilmittelkatalog_Edit_Katalog_Kategorie::Load_HMK_Katalog_Exists_Kategorien(
    const QString& FNotLoadKatalog_ID)
{
    TADOQuery& old = *ADOQuery_HMK_Katalog_KategorieOld;
    old.Close();
    // The first SELECT adds one row of nulls with a blank caption, which lets the user take back a
    // choice. In the second, the caption is the start date as day, month and four-digit year, two
    // blanks and the name, so that categories of the same name can be told apart by date.
    old.SetCommandText(
        SqlLinesText({QStringLiteral("SELECT"), QStringLiteral("NULL AS AK_ID,"),
                      QStringLiteral("NULL AS Bezeichnung,"), QStringLiteral("NULL AS GueltigAb,"),
                      QStringLiteral("'' AS Anzeige"), QStringLiteral("UNION"), QStringLiteral("SELECT"),
                      QStringLiteral("AK_ID,"), QStringLiteral("Bezeichnung,"), QStringLiteral("GueltigAb,"),
                      QStringLiteral("CONCAT(DATE_FORMAT(GueltigAb,'%d.%m.%Y'),'  ',Bezeichnung)"),
                      QStringLiteral("FROM tab_hmk_abrechnungskategorie"), QStringLiteral("WHERE"),
                      QStringLiteral("AK_ID <> ") + sqlfSingleQuoted(FNotLoadKatalog_ID, true)}));
    old.Open();
    showParentText();
}

// Writes the name of the chosen predecessor under the combo box, or clears the label when none is
// chosen or the id is not in the list. It finds the name by moving the cursor of the predecessor
// query.
void TForm_Heilmittelkatalog_Edit_Katalog_Kategorie::showParentText()
{
    const TADOQuery& q = *ADOQuery_HMK_Katalog_Kategorie;
    TADOQuery& old = *ADOQuery_HMK_Katalog_KategorieOld;
    QString text;
    // The combo box can report a change while one of the queries is still closed, and then there
    // is nothing to read.
    if (q.Active() && old.Active()) {
        const QString parent = q.FieldByName(QStringLiteral("Parent_AK_ID")).AsString();
        if (!parent.isEmpty() && old.Locate(QStringLiteral("AK_ID"), parent))
            text = old.FieldByName(QStringLiteral("Bezeichnung")).AsString();
    }
    Label_ParentKatalogText->setText(text);
}

// Checks the entries, stores the new category and then offers to take over the insurers of its
// predecessor. Returns true only when the category has been written, which is the signal for the
// dialog to close.
bool TForm_Heilmittelkatalog_Edit_Katalog_Kategorie::Check_Save_Katalog_Kategorie()
{
    TADOQuery& q = *ADOQuery_HMK_Katalog_Kategorie;
    if (!q.Active())
        return false;
    // Moves what is still only typed in the focused control into the record; without it the last
    // entry would be missing from the check and the save.
    q.UpdateRecord();
    // Only a record still being inserted can be saved. A stored category shown read-only is never
    // in this state, and neither is a new one after its Post.
    if (q.State() != dsInsert || !OstraHelper || !q.Connection())
        return false;
    TConnection& connection = *q.Connection();
    const int user = LoggedInUserID();
    THMKKategorie kategorie;
    kategorie.Bezeichnung = q.FieldByName(QStringLiteral("Bezeichnung")).AsString();
    const TField& ab = q.FieldByName(QStringLiteral("GueltigAb"));
    // An empty date becomes NullDate, the default of the structure, so the check sees "no date" in
    // one form only.
    kategorie.GueltigAb = ab.IsNull() ? NullDate : ab.AsDateTime();
    kategorie.TK = q.FieldByName(QStringLiteral("TK")).AsString().trimmed();
    kategorie.HasParent = q.FieldByName(QStringLiteral("HasParent")).AsInteger() == 1;
    kategorie.Parent_AK_ID = q.FieldByName(QStringLiteral("Parent_AK_ID")).AsString();
    // Checked before an id is requested, so rejected entries neither use up an id nor leave a lock
    // entry behind.
    const QString fehler = HMKKategorieFehler(connection, kategorie);
    if (!fehler.isEmpty()) {
        MessageDlg(fehler, mtError, mbOK);
        return false;
    }
    // The id and the row are one write; refused, the dialog stays open with what was typed.
    QString id;
    const bool written = InteractiveSave(connection, HeilmittelkatalogGesperrtText(), [&] {
        id = OstraHelper->OstraMakeNewID(kKategorieTabelle, QStringLiteral("AK"), user, true);
        // Removes the new id's entry from the lock table when the block is left, after the insert
        // as well as when the insert throws.
        const auto release = qScopeGuard([&] {
            if (OstraHelper)
                OstraHelper->OstraDeleteSperrtabellenEintrag(kKategorieTabelle, id, user, true);
        });
        q.FieldByName(QStringLiteral("AK_ID")).SetAsString(id);
        InsertHMKKategorie(connection, id, kategorie);
        // Posted after the insert on purpose: if InsertHMKKategorie throws, the record is still in
        // insert state and the user can correct it and save again.
        q.Post();
    });
    if (!written)
        return false;
    // The question is asked only when the box is set and a predecessor is chosen; a predecessor
    // picked with the box cleared copies nothing.
    if (kategorie.HasParent && !kategorie.Parent_AK_ID.isEmpty() &&
        MessageDlg(QStringLiteral("Sollen die Kassenzuordnungen aus der bisherigen\n\r") +
                       QStringLiteral("Katalog-Kategorie-Zuordnung übernommen werden?\n\r"),
                   mtConfirmation, mbYesNo) == mrYes) {
        try {
            // A write of its own, separate from the category. If it fails or is refused, the
            // category is stored already, so the method still returns true and the dialog closes;
            // the insurers can then be assigned in the assignment dialog.
            InteractiveSave(connection, HeilmittelkatalogGesperrtText(),
                            [&] { CopyHMKKassenZuordnungen(connection, kategorie.Parent_AK_ID, id); });
        } catch (const EDatabaseError&) {
            MessageDlg(QStringLiteral("Fehler beim Übernehmen der Kassenzuordnungen!"), mtError, mbOK);
        }
    }
    return true;
}

// --- insurer assignment ---

TFORM_DLG_KRANKENKASSEN_KATEGORIE::TFORM_DLG_KRANKENKASSEN_KATEGORIE(QWidget* parent)
    : QDialog(parent), ADOQuery_KassenPool(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_KatalogKassen(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("FORM_DLG_KRANKENKASSEN_KATEGORIE"));
    setWindowTitle(QStringLiteral("Kassenzuordnungen des Leistungskatalogs"));
    ADOQuery_KassenPool->Name = QStringLiteral("ADOQuery_KassenPool");
    // Marks and assignments are edited in memory only; the table itself is written by
    // WriteHMKKassenZuordnungen.
    ADOQuery_KassenPool->LockType = ltBatchOptimistic;
    ADOQuery_KatalogKassen->Name = QStringLiteral("ADOQuery_KatalogKassen");
    ADOQuery_KatalogKassen->LockType = ltBatchOptimistic;
    // The assignment rows hold just the insurer's number. The name shown beside it is looked up in
    // the pool by KassenNr, so the pool has to be open before this list, and an insurer the pool
    // leaves out appears without a name.
    ADOQuery_KatalogKassen->AddLookupField(QStringLiteral("KK_Name"), ftString, 100,
                                           QStringLiteral("KassenNr"), ADOQuery_KassenPool.get(),
                                           QStringLiteral("KassenNr"), QStringLiteral("KK_Name"));
    // Which buttons can be used depends on both lists, so a move in either one re-evaluates them.
    ADOQuery_KassenPool->AfterScroll = [this](TDataSet&) { SetButtons(); };
    ADOQuery_KatalogKassen->AfterScroll = [this](TDataSet&) { SetButtons(); };
    DataSource_KassenPool.SetDataSet(ADOQuery_KassenPool.get());
    DataSource_KatalogKassen.SetDataSet(ADOQuery_KatalogKassen.get());

    auto* layout = new QVBoxLayout(this);
    Label_KatalogName = new QLabel(this);
    Label_KatalogName->setObjectName(QStringLiteral("Label_KatalogName"));
    QFont bold = Label_KatalogName->font();
    bold.setBold(true);
    Label_KatalogName->setFont(bold);
    // This width is also the room ShowModal measures the catalogue's name against; changing it
    // changes where the name is cut.
    Label_KatalogName->setMinimumWidth(500);
    layout->addWidget(Label_KatalogName);

    auto* main = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Zugeordnete Krankenkassen"), this));
    OstraDevDbGrid_KatalogKassen = new TOstraDevDbGrid(this);
    OstraDevDbGrid_KatalogKassen->setObjectName(QStringLiteral("OstraDevDbGrid_KatalogKassen"));
    OstraDevDbGrid_KatalogKassen->SetOptions(OstraDevDbGrid_KatalogKassen->Options() | dgRowSelect);
    OstraDevDbGrid_KatalogKassen->SetReadOnly(true);
    OstraDevDbGrid_KatalogKassen->Columns().Add(QStringLiteral("KassenNr"), QStringLiteral("Nr."), 90);
    OstraDevDbGrid_KatalogKassen->Columns().Add(QStringLiteral("KK_Name"), QStringLiteral("Bezeichnung"),
                                                220);
    OstraDevDbGrid_KatalogKassen->SortByTitleClick = true;
    OstraDevDbGrid_KatalogKassen->SetDataSource(&DataSource_KatalogKassen);
    left->addWidget(OstraDevDbGrid_KatalogKassen, 1);
    main->addLayout(left, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    const auto button = [this, middle](const char* name, const QString& caption) {
        return HMKDialogButton(this, middle, name, caption);
    };
    // The assigned insurers are on the left and the available ones on the right, so "<" and "<<"
    // assign and ">" removes.
    BitBtn_Add = button("BitBtn_Add", QStringLiteral("<"));
    BitBtn_AddAll = button("BitBtn_AddAll", QStringLiteral("<<"));
    BitBtn_Remove = button("BitBtn_Remove", QStringLiteral(">"));
    middle->addStretch();
    main->addLayout(middle);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Verfügbare Krankenkassen"), this));
    auto* search = new QHBoxLayout;
    Edit_Suche = new QLineEdit(this);
    Edit_Suche->setObjectName(QStringLiteral("Edit_Suche"));
    search->addWidget(Edit_Suche, 1);
    SpeedButton_Suche = new QPushButton(QStringLiteral("Krankenkasse suchen"), this);
    SpeedButton_Suche->setObjectName(QStringLiteral("SpeedButton_Suche"));
    // Push buttons in a QDialog react to Enter by default. The search field already starts the
    // search through returnPressed, and this keeps the button from being pressed by the same key.
    SpeedButton_Suche->setAutoDefault(false);
    search->addWidget(SpeedButton_Suche);
    right->addLayout(search);
    OstraDevDbGrid_KassenPool = new TOstraDevDbGrid(this);
    OstraDevDbGrid_KassenPool->setObjectName(QStringLiteral("OstraDevDbGrid_KassenPool"));
    OstraDevDbGrid_KassenPool->SetOptions(OstraDevDbGrid_KassenPool->Options() | dgRowSelect);
    OstraDevDbGrid_KassenPool->SetReadOnly(true);
    // The mark column shows the pool query's SEL value of 0 or 1. The grid is read-only, so the
    // marks are changed through the click and key handlers and not by editing the cell.
    TOstraDevColumn* sel =
        OstraDevDbGrid_KassenPool->Columns().Add(QStringLiteral("SEL"), QStringLiteral(" "), 24);
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    OstraDevDbGrid_KassenPool->Columns().Add(QStringLiteral("KassenNr"), QStringLiteral("Nr."), 90);
    OstraDevDbGrid_KassenPool->Columns().Add(QStringLiteral("KK_Name"), QStringLiteral("Bezeichnung"), 220);
    // The check box column does not sort; of number and name only one sorts at a time.
    sel->SetSortState(ssNoSorting);
    OstraDevDbGrid_KassenPool->SortByTitleClick = true;
    OstraDevDbGrid_KassenPool->SetSortExclusive(true);
    OstraDevDbGrid_KassenPool->SetDataSource(&DataSource_KassenPool);
    right->addWidget(OstraDevDbGrid_KassenPool, 1);
    main->addLayout(right, 1);
    layout->addLayout(main, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    BitBtn_Uebernehmen = HMKDialogButton(this, bottom, "BitBtn_Uebernehmen", QStringLiteral("Ü&bernehmen"));
    BitBtn_Uebernehmen->setToolTip(QStringLiteral("Alle Änderungen übernehmen"));
    BitBtn_Schliessen = HMKDialogButton(this, bottom, "BitBtn_Schliessen", QStringLiteral("Schließen"));
    layout->addLayout(bottom);

    connect(BitBtn_Add, &QPushButton::clicked, this, [this] { CallGuarded([this] { BitBtn_AddClick(); }); });
    connect(BitBtn_AddAll, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_AddAllClick(); }); });
    connect(BitBtn_Remove, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_RemoveClick(); }); });
    connect(SpeedButton_Suche, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SucheKasse(); }); });
    connect(Edit_Suche, &QLineEdit::returnPressed, this, [this] { CallGuarded([this] { SucheKasse(); }); });
    connect(BitBtn_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_UebernehmenClick(); }); });
    connect(BitBtn_Schliessen, &QPushButton::clicked, this, &QDialog::close);

    TOstraDevDbGrid* pool = OstraDevDbGrid_KassenPool;
    pool->OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (TOstraDevColumn* c = g->SelectedColumn(); c && c->FieldName() == QLatin1String("SEL"))
            CallGuarded([this] { ToggleSelected(); });
    };
    // A click on the title of the mark column clears all marks. The column number is checked first
    // because a negative one stands for no data column.
    pool->OnTitlesClick = [this](TOstraDevDbGrid* g) {
        const int column = g->ColumnOfGridCol(g->TitleClickCol());
        if (column >= 0 && g->Columns()[column]->FieldName() == QLatin1String("SEL"))
            CallGuarded([this] { ClearSelection(); });
    };
    // The grid only reports the wanted order; the sorting itself is done by the data set.
    pool->OnGridSortChange = [this](TOstraDevDbGrid* g) { ADOQuery_KassenPool->SetSort(g->SortText()); };
    OstraDevDbGrid_KatalogKassen->OnGridSortChange = [this](TOstraDevDbGrid* g) {
        ADOQuery_KatalogKassen->SetSort(g->SortText());
    };
    // Lets eventFilter see the keys before the grid handles them.
    pool->installEventFilter(this);
    resize(860, 520);
}

// As in the list frame, the grids outlive the query members, and the scroll callbacks would call
// SetButtons on a dialog being destroyed.
TFORM_DLG_KRANKENKASSEN_KATEGORIE::~TFORM_DLG_KRANKENKASSEN_KATEGORIE()
{
    OstraDevDbGrid_KassenPool->SetDataSource(nullptr);
    OstraDevDbGrid_KatalogKassen->SetDataSource(nullptr);
    ADOQuery_KassenPool->AfterScroll = nullptr;
    ADOQuery_KatalogKassen->AfterScroll = nullptr;
}

// Runs the dialog for one category under a lock, so that its assignments are edited in one place
// at a time. Returns mrCancel without showing anything when the helper is not available or the
// lock cannot be had.
int TFORM_DLG_KRANKENKASSEN_KATEGORIE::ShowModal(const QString& KatalogID, const QString& KatalogName)
{
    if (!OstraHelper)
        return mrCancel;
    const int user = LoggedInUserID();
    // The same user's lock from another workstation lets this one in, and stays that one's.
    const bool ownLockElsewhere =
        OstraHelper->OstraCheckSperrtabellenEintrag(kZuordnungTabelle, KatalogID, false) == ssEigeneSperre;
    if (!OstraHelper->OstraInsertSperrtabellenEintrag(kZuordnungTabelle, KatalogID, user, true))
        return mrCancel;
    const auto unlock = [&] {
        if (!ownLockElsewhere)
            OstraHelper->OstraDeleteSperrtabellenEintrag(kZuordnungTabelle, KatalogID, user, true);
    };
    FKatalogID = KatalogID;
    // The label may show a shortened name, so the tooltip carries it in full.
    Label_KatalogName->setToolTip(KatalogName);
    const QFontMetrics fm(Label_KatalogName->font());
    const int room = Label_KatalogName->minimumWidth();
    Label_KatalogName->setText(
        HMKKuerzen(KatalogName, [&fm, room](const QString& t) { return fm.horizontalAdvance(t) <= room; }));
    int result = mrCancel;
    // The lock must go on both ways out: after the dialog has closed, and when loading or the
    // dialog throws, in which case the exception is passed on. The pool is loaded first because
    // the assigned list looks up its names there.
    try {
        LoadPool();
        LoadKatalogKassen();
        SetButtons();
        result = exec();
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
    return result;
}

// Loads the insurers that can be assigned, leaving out those with an empty number or name. SEL is
// a constant 0 added by the query and belongs to no table; it holds the marks while the dialog is
// open.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::LoadPool()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    pool.Close();
    pool.SetCommandText(
        SqlLinesText({QStringLiteral("select * from("), QStringLiteral("select"), QStringLiteral(" 0 SEL"),
                      QStringLiteral(",KassenNr"), QStringLiteral(",KK_Name"), QStringLiteral("from"),
                      QStringLiteral("tab_krankenkassen_daten"), QStringLiteral("where 1"),
                      QStringLiteral("and KassenNr <> ''"), QStringLiteral("and KK_Name <> ''"),
                      QStringLiteral(") as query")}));
    pool.Open();
    // Every row has just been loaded with SEL 0, so the counter starts in step with the marks.
    SelectedCount = 0;
}

// Loads the stored assignments of the category and remembers their numbers in m_loaded. It runs at
// the start and after each successful save, and drops whatever was changed in the list but not
// written.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::LoadKatalogKassen()
{
    TADOQuery& q = *ADOQuery_KatalogKassen;
    AssignChanged = false;
    q.Close();
    q.SetCommandText(SqlLinesText({QStringLiteral("select KassenNr, AK_ID"),
                                   QStringLiteral("from tab_hmk_krankenkasse_kategorie"),
                                   QStringLiteral("where AK_ID = ") + sqlfString(FKatalogID, true)}));
    q.Open();
    // The snapshot of what the table holds; the save compares the edited list with it to find the
    // added and the removed insurers.
    m_loaded.clear();
    for (q.First(); !q.Eof(); q.Next())
        m_loaded.insert(q.FieldByName(QStringLiteral("KassenNr")).AsString());
    // The loop has left the cursor behind the last row; this puts it back on the first, so that
    // ">" has a row to remove.
    q.First();
}

// Brings the buttons in line with the current state. "<" needs a row in the pool, "<<" at least
// one mark, ">" an assigned insurer, and "Übernehmen" an unsaved change. canClose reads the state
// of the last one, so this must be called after AssignChanged is altered.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::SetButtons()
{
    const TADOQuery& pool = *ADOQuery_KassenPool;
    const TADOQuery& q = *ADOQuery_KatalogKassen;
    BitBtn_Add->setEnabled(pool.Active() && !pool.IsEmpty());
    BitBtn_AddAll->setEnabled(SelectedCount > 0);
    BitBtn_Remove->setEnabled(q.Active() && !q.IsEmpty());
    BitBtn_Uebernehmen->setEnabled(AssignChanged);
}

// Reverses the mark of the current pool row and adjusts SelectedCount by one. With two rows
// marked, toggling a third gives 3, and toggling it again gives 2.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::ToggleSelected()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    if (!pool.Active() || pool.IsEmpty())
        return;
    const bool on = pool.FieldByName(QStringLiteral("SEL")).AsInteger() == 0;
    pool.Edit();
    pool.FieldByName(QStringLiteral("SEL")).SetAsInteger(on ? 1 : 0);
    pool.Post();
    SelectedCount += on ? 1 : -1;
    SetButtons();
}

// Takes the mark off every pool row and returns to the row the user was on.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::ClearSelection()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    if (!pool.Active())
        return;
    const int recNo = pool.RecNo();
    // Keeps the grid from following the cursor through the whole pool.
    pool.DisableControls();
    for (pool.First(); !pool.Eof(); pool.Next())
        if (pool.FieldByName(QStringLiteral("SEL")).AsInteger() != 0) {
            pool.Edit();
            pool.FieldByName(QStringLiteral("SEL")).SetAsInteger(0);
            pool.Post();
        }
    // Restored only when there was a current record; an empty pool has none to go back to.
    if (recNo > 0)
        pool.SetRecNo(recNo);
    pool.EnableControls();
    SelectedCount = 0;
    SetButtons();
}

// Adds the insurer of the current pool row to the assigned list unless it is there already. The
// caller makes sure that the pool is open and has a row. It does not refresh the buttons, so
// callers do that once at the end.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::assignCurrent()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    TADOQuery& q = *ADOQuery_KatalogKassen;
    // The mark is used up even if the insurer turns out to be assigned already. Example: three
    // rows are marked and one of them is in the list; "<<" then adds two rows and leaves no mark.
    if (pool.FieldByName(QStringLiteral("SEL")).AsInteger() != 0) {
        pool.Edit();
        pool.FieldByName(QStringLiteral("SEL")).SetAsInteger(0);
        pool.Post();
        --SelectedCount;
    }
    const QString nr = pool.FieldByName(QStringLiteral("KassenNr")).AsString();
    bool assigned = false;
    // Walks the assigned list looking for the same number, which keeps an insurer from being
    // entered twice for the category.
    for (q.First(); !q.Eof() && !assigned; q.Next())
        assigned = q.FieldByName(QStringLiteral("KassenNr")).AsString() == nr;
    if (assigned)
        return;
    q.Append();
    q.FieldByName(QStringLiteral("KassenNr")).SetAsString(nr);
    // The new row carries the category's id like the loaded ones; the save itself takes only the
    // insurer numbers from the list.
    q.FieldByName(QStringLiteral("AK_ID")).SetAsString(FKatalogID);
    q.Post();
    AssignChanged = true;
}

// Assigns the current row of the pool whether it is marked or not; the marks of other rows stay as
// they are.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::BitBtn_AddClick()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    if (!pool.Active() || pool.IsEmpty())
        return;
    assignCurrent();
    SetButtons();
    OstraDevDbGrid_KatalogKassen->setFocus();
}

// Assigns every marked insurer in one pass through the pool. Each mark is cleared by assignCurrent
// on the way, and the cursor then returns to the row it started from.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::BitBtn_AddAllClick()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    if (!pool.Active() || SelectedCount <= 0)
        return;
    const int recNo = pool.RecNo();
    pool.DisableControls();
    for (pool.First(); !pool.Eof(); pool.Next())
        if (pool.FieldByName(QStringLiteral("SEL")).AsInteger() != 0)
            assignCurrent();
    if (recNo > 0)
        pool.SetRecNo(recNo);
    pool.EnableControls();
    SelectedCount = 0;
    SetButtons();
    OstraDevDbGrid_KatalogKassen->setFocus();
}

// Takes the current insurer off the assigned list, in memory only, until the changes are applied.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::BitBtn_RemoveClick()
{
    TADOQuery& q = *ADOQuery_KatalogKassen;
    if (!q.Active() || q.IsEmpty())
        return;
    // Read before the deletion, because afterwards the cursor stands on another row or on none.
    const QString nr = q.FieldByName(QStringLiteral("KassenNr")).AsString();
    q.Delete();
    AssignChanged = true;
    // Puts the pool on the insurer just removed, so a removal by mistake can be undone at once
    // with "<".
    ADOQuery_KassenPool->Locate(QStringLiteral("KassenNr"), nr);
    SetButtons();
    OstraDevDbGrid_KassenPool->setFocus();
}

// Jumps to the first insurer whose name begins with the text, or failing that whose number does.
// If neither matches, the pool goes to its first row with a beep. It only moves the cursor; the
// list is not filtered.
void TFORM_DLG_KRANKENKASSEN_KATEGORIE::SucheKasse()
{
    TADOQuery& pool = *ADOQuery_KassenPool;
    const QString text = Edit_Suche->text();
    if (!pool.Active())
        return;
    if (!pool.Locate(QStringLiteral("KK_Name"), text, TLocateOptions(loPartialKey)) &&
        !pool.Locate(QStringLiteral("KassenNr"), text, TLocateOptions(loPartialKey))) {
        pool.First();
        QApplication::beep();
    }
    OstraDevDbGrid_KassenPool->setFocus();
}

// Writes the difference between the edited list and the loaded one. Returns false when the save
// was refused, which canClose uses to keep the dialog open; a list that is not open has nothing to
// write and counts as done.
bool TFORM_DLG_KRANKENKASSEN_KATEGORIE::BitBtn_UebernehmenClick()
{
    TADOQuery& q = *ADOQuery_KatalogKassen;
    if (!q.Active())
        return true;
    QSet<QString> current;
    for (q.First(); !q.Eof(); q.Next())
        current.insert(q.FieldByName(QStringLiteral("KassenNr")).AsString());
    // Refused for now, the list keeps the user's assignments for a later save.
    TConnection& c = *DMConnection();
    if (!InteractiveSave(c, GesperrtText(QStringLiteral("Die Zuordnung der Krankenkassen wird")), [&] {
            // Only the differences are written. With A, B and C loaded and B, C and D now in the
            // list, D is passed as added and A as removed. An insurer added and taken off again
            // before saving is in neither set.
            WriteHMKKassenZuordnungen(c, FKatalogID, current - m_loaded, m_loaded - current);
        }))
        return false;
    // Reloading takes a fresh snapshot and resets AssignChanged, so the next save starts from what
    // is now stored.
    LoadKatalogKassen();
    SetButtons();
    return true;
}

// Decides whether the dialog may close. Without unsaved changes it agrees at once; otherwise "Yes"
// closes only after a successful save, "No" gives the changes up, and "Cancel" or closing the
// question keeps the dialog open.
bool TFORM_DLG_KRANKENKASSEN_KATEGORIE::canClose()
{
    if (!BitBtn_Uebernehmen->isEnabled())
        return true;
    switch (MessageDlg(QStringLiteral("Geänderte Zuordnungen speichern?"), mtConfirmation, mbYesNoCancel, 0,
                       mbCancel)) {
    case mrYes: {
        // Starts as false, so a save that ends in an exception is not taken for a successful one.
        bool written = false;
        CallGuarded([&] { written = BitBtn_UebernehmenClick(); });
        return written;
    }
    case mrNo:
        return true;
    default:
        return false;
    }
}

void TFORM_DLG_KRANKENKASSEN_KATEGORIE::closeEvent(QCloseEvent* event)
{
    if (canClose()) {
        // QDialog::closeEvent rejects the dialog, which leads to done(). The flag tells done()
        // that the question has been answered; after a "No" the changes are still pending, and it
        // would otherwise be asked a second time.
        m_closing = true;
        event->accept();
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TFORM_DLG_KRANKENKASSEN_KATEGORIE::done(int r)
{
    // Escape and the window's close come here as well.
    if (!m_closing && !canClose())
        return;
    // Cleared so that a later run of the same dialog object asks again.
    m_closing = false;
    QDialog::done(r);
}

// Makes Enter and Space in the pool grid toggle the mark of the current row, as a click on the
// check box does.
bool TFORM_DLG_KRANKENKASSEN_KATEGORIE::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_KassenPool && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            CallGuarded([this] { ToggleSelected(); });
            // The key ends here, so Enter neither moves the grid nor reaches a default button of
            // the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Registers the frame and both dialogs under their class names as text; a class that is renamed
// needs its string changed along with it.
void RegisterHeilmittelkatalogKategorien()
{
    RegisterClass<TFRAME_Heilmittelkatalog_KKListe>(QStringLiteral("TFRAME_Heilmittelkatalog_KKListe"));
    RegisterClass<TForm_Heilmittelkatalog_Edit_Katalog_Kategorie>(
        QStringLiteral("TForm_Heilmittelkatalog_Edit_Katalog_Kategorie"));
    RegisterClass<TFORM_DLG_KRANKENKASSEN_KATEGORIE>(QStringLiteral("TFORM_DLG_KRANKENKASSEN_KATEGORIE"));
}
