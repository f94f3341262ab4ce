/*
 * Edits one user: the row in systab_benutzer, the locations the user may log in at and two lists
 * of special rights. LoadUser opens the row, or appends one for a new user; from then on the bound
 * controls change the record, while dataset and field events keep title, visible parts and buttons
 * in step. The rights are shown from memory tables but stored as numbers in the user's row,
 * whereas the location ticks wait in a batch query of their own. Saving posts the user first,
 * because the location rows need its id, and then writes the locations.
 */
#include "core/admin/benutzer_record.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/admin/benutzer.h"
#include "core/admin/benutzersql.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/navigation.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/colors.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Null without a data module. The queries are then built without a connection, which is why later
// steps test q.Connection() before they use it.
TConnection* dmConnection()
{
    return DM ? &DM->ADOConnection : nullptr;
}

// Both states hold field values that are not posted yet. A freshly appended user is in dsInsert
// and so counts as being edited from the start.
bool editing(const TDataSet& ds)
{
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

void setStatement(TADOQuery& query, const QStringList& lines)
{
    // Closed first, so that no result of the old statement stays open while the text changes.
    // Opening is left to the caller, who may still set a sort order before it.
    query.Close();
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
}

TOstraDevColumn* addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width)
{
    TOstraDevColumn* column = grid->Columns().Add();
    column->SetFieldName(QString::fromLatin1(field));
    // An empty title leaves the caption the column already has.
    if (!title.isEmpty())
        column->SetTitleCaption(title);
    column->SetWidth(width);
    return column;
}

// A grid of check marks: the 0/1 column SEL drawn as a check box and a read-only text.
TOstraDevDbGrid* checkGrid(QWidget* parent, const char* name, TDataSource* source, const QString& title,
                           int textWidth)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    TOstraDevColumn* sel = addColumn(grid, "SEL", QString(), 32);
    sel->SetDrawStyle(cdsCheckBox);
    // These texts match the integers 1 and 0 held in SEL, which the save and the rights handler
    // compare as numbers.
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    addColumn(grid, "Bezeichnung", title, textWidth)->SetReadOnly(true);
    // Without a title the header row goes too. The fixed height of the two rights grids relies on
    // this, since it counts data rows only.
    if (title.isEmpty())
        grid->SetOptions(grid->Options() & ~dgTitles);
    grid->DoLoaded();
    grid->SetDataSource(source);
    return grid;
}

TDBCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, TDataSource* source,
                      const char* field)
{
    auto* box = new TDBCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The field receives 1 or 0, the values showFieldStates and beforePost test for.
    box->SetValueChecked(QStringLiteral("1"));
    box->SetValueUnchecked(QStringLiteral("0"));
    box->SetDataSource(source);
    box->SetDataField(QString::fromLatin1(field));
    return box;
}

} // namespace

// Builds in order of dependence: datasets and their sources, then the event handlers, then the
// controls bound to the sources. No user is loaded here; that is left to LoadUser, and the lookup
// lists are opened in AfterConstruction.
TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_ADMIN_OstraDevCtrl(parent), ADOQuery_User(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Gruppen(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Mitarbeiter(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Standorte(std::make_unique<TADOQuery>(dmConnection()))
{
    SetFrameTitle(QStringLiteral("Neuen Benutzer anlegen"));
    // The first entry spells out the tuple's types, so the query pointers that follow convert to
    // TDataSet* and one loop can serve them all. Query and source share the same name suffix.
    for (auto [ds, src, name] :
         {std::tuple<TDataSet*, TDataSource*, const char*>{ADOQuery_User.get(), &DataSource_User, "User"},
          {ADOQuery_Gruppen.get(), &DataSource_Gruppen, "Gruppen"},
          {ADOQuery_Mitarbeiter.get(), &DataSource_Mitarbeiter, "Mitarbeiter"},
          {ADOQuery_Standorte.get(), &DataSource_Standorte, "Standorte"}}) {
        ds->Name = QStringLiteral("ADOQuery_") + QString::fromLatin1(name);
        src->Name = QStringLiteral("DataSource_") + QString::fromLatin1(name);
        src->SetDataSet(ds);
    }
    // The rights have no table of their own. These two datasets exist in memory only and are
    // created empty here, so that fillRights can put in one row per right.
    for (auto [table, src, name] :
         {std::tuple{&MemTable_Aenderrechte, &DataSource_Aenderrechte, "Aenderrechte"},
          std::tuple{&MemTable_Loeschrechte, &DataSource_Loeschrechte, "Loeschrechte"}}) {
        table->Name = QStringLiteral("MemTable_") + QString::fromLatin1(name);
        table->FieldDefs().Add(QStringLiteral("SEL"), ftInteger);
        table->FieldDefs().Add(QStringLiteral("Bezeichnung"), ftString, 32);
        table->CreateDataSet();
        src->Name = QStringLiteral("DataSource_") + QString::fromLatin1(name);
        // A control bound to this source does not start an edit by itself; RightsGridClick calls
        // Edit where a tick is to change.
        src->AutoEdit = false;
        src->SetDataSet(table);
    }
    ADOQuery_Gruppen->LockType = ltReadOnly;
    ADOQuery_Mitarbeiter->LockType = ltReadOnly;
    // The combo box for the staff member shows a single field, so both name columns are joined
    // into a calculated one, Name_2 first.
    ADOQuery_Mitarbeiter->AddCalcField(QStringLiteral("Name"), ftString, 255);
    ADOQuery_Mitarbeiter->OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Name"))
            .SetAsString(NameText({ds.FieldByName(QStringLiteral("Name_2")).AsString(),
                                   ds.FieldByName(QStringLiteral("Name_1")).AsString()}));
    };
    // The ticks of the location list stay in memory until the user is saved.
    ADOQuery_Standorte->LockType = ltBatchOptimistic;
    ADOQuery_Standorte->AfterEdit = [this](TDataSet&) { updateButtons(); };
    ADOQuery_Standorte->AfterPost = [this](TDataSet&) {
        // Once a tick is posted the list is no longer in edit state. This flag is then the only
        // sign that something is still unsaved, and IsEditing depends on it.
        m_standorteChanged = true;
        updateButtons();
    };
    ADOQuery_Standorte->AfterCancel = [this](TDataSet&) { updateButtons(); };

    TADOQuery& user = *ADOQuery_User;
    // The handlers are set before the first opening, because opening and appending in LoadUser
    // already run them.
    user.AfterOpen = [this](TDataSet&) { fieldsAttached(); };
    user.OnNewRecord = [this](TDataSet&) { newRecord(); };
    user.BeforePost = [this](TDataSet&) { beforePost(); };
    user.AfterPost = [this](TDataSet&) { afterPost(); };
    user.AfterEdit = [this](TDataSet&) { updateButtons(); };
    user.AfterInsert = [this](TDataSet&) { updateButtons(); };
    // Cancelling brings back the record's old values, but the rights lists, the hidden parts and
    // the title are derived from them by code and have to be worked out again.
    user.AfterCancel = [this](TDataSet&) {
        fillRights();
        showFieldStates();
        setCaption();
        updateButtons();
    };

    // --- details of the user ---
    auto* angaben = new QGroupBox(QStringLiteral(" Angaben zum Benutzer "), OstraDevPCPanel_Default);
    angaben->setObjectName(QStringLiteral("GroupBox_Angaben"));
    auto* angabenLayout = new QHBoxLayout(angaben);
    // The groups stand side by side in the order in which this helper is called.
    const auto group = [&](const char* name, const QString& title) {
        auto* box = new QGroupBox(title, angaben);
        box->setObjectName(QString::fromLatin1(name));
        angabenLayout->addWidget(box);
        return box;
    };
    // Group box and form are parameters rather than captures, so the same helper fills both the
    // master data and the access group.
    const auto edit = [this](QGroupBox* box, QFormLayout* form, const char* name, const char* field,
                             const QString& label) {
        auto* e = new TDBEdit(box);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_User);
        e->SetDataField(QString::fromLatin1(field));
        form->addRow(label, e);
        return e;
    };

    QGroupBox* stammdaten = group("GroupBox_Stammdaten", QStringLiteral(" Stammdaten "));
    auto* stammdatenForm = new QFormLayout(stammdaten);
    DBEdit_Vorname = edit(stammdaten, stammdatenForm, "DBEdit_Vorname", "Vorname", QStringLiteral("Vorname"));
    DBEdit_Nachname =
        edit(stammdaten, stammdatenForm, "DBEdit_Nachname", "Nachname", QStringLiteral("Nachname"));
    DBEdit_Bemerkung =
        edit(stammdaten, stammdatenForm, "DBEdit_Bemerkung", "Bemerkung", QStringLiteral("Bemerkung"));
    DBCheckBox_IstAdmin = checkBox(stammdaten, "DBCheckBox_IstAdmin", QStringLiteral("Ist Administrator"),
                                   &DataSource_User, "istAdmin");
    stammdatenForm->addRow(QString(), DBCheckBox_IstAdmin);

    QGroupBox* zugang = group("GroupBox_Zugang", QStringLiteral(" Zugang "));
    auto* zugangForm = new QFormLayout(zugang);
    DBEdit_Benutzername =
        edit(zugang, zugangForm, "DBEdit_Benutzername", "Benutzername", QStringLiteral("Benutzername"));
    // The period's dates one below the other: beside each other the three groups would not fit the
    // main window's first size.
    auto* zeitraum = new QGridLayout;
    const auto picker = [&](const char* name, const char* field, const QString& label, int row) {
        auto* p = new TOstraDevDbDateTimePicker(zugang);
        p->setObjectName(QString::fromLatin1(name));
        p->SetDataSource(&DataSource_User);
        p->SetDataField(QString::fromLatin1(field));
        p->DoLoaded();
        // Room for the whole date next to the drop-down button.
        p->setMinimumWidth(p->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 34);
        auto* caption = new QLabel(label, zugang);
        caption->setObjectName(QStringLiteral("Label_") + QString::fromLatin1(field));
        zeitraum->addWidget(caption, row, 0);
        zeitraum->addWidget(p, row, 1);
        return p;
    };
    DBDateTimePicker_GueltigVon =
        picker("DBDateTimePicker_GueltigVon", "gueltig_von", QStringLiteral("ab"), 0);
    DBDateTimePicker_GueltigBis =
        picker("DBDateTimePicker_GueltigBis", "gueltig_bis", QStringLiteral("bis"), 1);
    zugangForm->addRow(QStringLiteral("Zeitraum"), zeitraum);
    DBCheckBox_Gesperrt = checkBox(zugang, "DBCheckBox_Gesperrt", QStringLiteral("Zugang gesperrt"),
                                   &DataSource_User, "gesperrt");
    zugangForm->addRow(QString(), DBCheckBox_Gesperrt);
    Button_Passwort = new QPushButton(QStringLiteral("Passwort setzen"), zugang);
    Button_Passwort->setObjectName(QStringLiteral("Button_Passwort"));
    zugangForm->addRow(QString(), Button_Passwort);
    // The password field has no edit control; this button is the only control here through which
    // it is set.
    connect(Button_Passwort, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_PasswortClick(); }); });

    QGroupBox* zuordnung = group("GroupBox_Zuordnung", QStringLiteral(" Zuordnung "));
    auto* zuordnungForm = new QFormLayout(zuordnung);
    // Two sources meet in one control: list supplies the rows to choose from, matched by key and
    // displayed by shown, while the chosen key is written to field in the user's record.
    const auto lookup = [&](const char* name, const char* field, TDataSource* list, const char* key,
                            const char* shown, const QString& label) {
        auto* box = new TDBLookupComboBox(zuordnung);
        box->setObjectName(QString::fromLatin1(name));
        box->SetListSource(list);
        box->SetKeyField(QString::fromLatin1(key));
        box->SetListField(QString::fromLatin1(shown));
        box->SetDataSource(&DataSource_User);
        box->SetDataField(QString::fromLatin1(field));
        zuordnungForm->addRow(label, box);
        return box;
    };
    DBLookupComboBox_Benutzergruppe =
        lookup("DBLookupComboBox_Benutzergruppe", "Benutzergruppen_ID", &DataSource_Gruppen,
               "Benutzergruppe_ID", "Bezeichnung", QStringLiteral("Benutzergruppe"));
    DBLookupComboBox_Mitarbeiter =
        lookup("DBLookupComboBox_Mitarbeiter", "Mitarbeiter_ID", &DataSource_Mitarbeiter, "Mitarbeiter_ID",
               "Name", QStringLiteral("Mitarbeiter"));
    PageLayout()->addWidget(angaben);

    // --- locations and special rights ---
    auto* lower = new QHBoxLayout;
    GroupBox_Standorte = new QGroupBox(QStringLiteral(" Anmeldung an Standorten "), OstraDevPCPanel_Default);
    GroupBox_Standorte->setObjectName(QStringLiteral("GroupBox_Standorte"));
    auto* standorteLayout = new QVBoxLayout(GroupBox_Standorte);
    DBCheckBox_Supervisor = checkBox(GroupBox_Standorte, "DBCheckBox_Supervisor",
                                     QStringLiteral("an allen Standorten"), &DataSource_User, "Supervisor");
    // At the top also while the location list below it is hidden ("an allen Standorten").
    standorteLayout->addWidget(DBCheckBox_Supervisor, 0, Qt::AlignTop);
    // The list and its label share a panel of their own, so showFieldStates can hide both with one
    // call while the check box above them stays.
    Panel_Standorte = new QWidget(GroupBox_Standorte);
    Panel_Standorte->setObjectName(QStringLiteral("Panel_Standorte"));
    auto* panelLayout = new QVBoxLayout(Panel_Standorte);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* nur = new QLabel(QStringLiteral("Nur an diesen Standorten"), Panel_Standorte);
    nur->setObjectName(QStringLiteral("Label_NurStandorte"));
    panelLayout->addWidget(nur);
    OstraDevDbGrid_Standorte = checkGrid(Panel_Standorte, "OstraDevDbGrid_Standorte", &DataSource_Standorte,
                                         QStringLiteral("Standort"), 260);
    // The grid as a whole has to accept input so that SEL can be ticked. The text column stays
    // protected, because checkGrid made it read-only.
    OstraDevDbGrid_Standorte->SetReadOnly(false);
    OstraDevDbGrid_Standorte->SetOptions(OstraDevDbGrid_Standorte->Options() | dgEditing);
    panelLayout->addWidget(OstraDevDbGrid_Standorte, 1);
    standorteLayout->addWidget(Panel_Standorte, 1);
    lower->addWidget(GroupBox_Standorte, 1);

    GroupBox_Sonderrechte =
        new QGroupBox(QStringLiteral(" Sonderrechte für Nicht-Administratoren "), OstraDevPCPanel_Default);
    GroupBox_Sonderrechte->setObjectName(QStringLiteral("GroupBox_Sonderrechte"));
    auto* rechteLayout = new QVBoxLayout(GroupBox_Sonderrechte);
    OstraDevDbGrid_Aenderrechte = checkGrid(GroupBox_Sonderrechte, "OstraDevDbGrid_Aenderrechte",
                                            &DataSource_Aenderrechte, QString(), 260);
    OstraDevDbGrid_Loeschrechte = checkGrid(GroupBox_Sonderrechte, "OstraDevDbGrid_Loeschrechte",
                                            &DataSource_Loeschrechte, QString(), 260);
    for (TOstraDevDbGrid* grid : {OstraDevDbGrid_Aenderrechte, OstraDevDbGrid_Loeschrechte}) {
        // The rights are flipped by the click handler alone, never by the grid's own check toggle.
        grid->SetOptions((grid->Options() | dgRowSelect) & ~dgEditing);
        // The grid passes itself along, so one handler serves both lists and can tell which of
        // them was clicked.
        grid->OnCellsClick = [this](TOstraDevDbGrid* sender) {
            CallGuarded([this, sender] { RightsGridClick(sender); });
        };
    }
    // Each grid is as high as its rows; its one text column needs no scrolling.
    for (auto [grid, rows] : {std::pair{OstraDevDbGrid_Aenderrechte, AenderrechteTexte().size()},
                              std::pair{OstraDevDbGrid_Loeschrechte, LoeschrechteTexte().size()}}) {
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With 4 rows of height 20 and a frame width of 1 this gives 4 * 21 + 2 + 2 = 88. A longer
        // list of texts therefore makes its grid higher without any change here.
        grid->setFixedHeight(int(rows) * (grid->DefaultRowHeight() + 1) + 2 * grid->frameWidth() + 2);
        rechteLayout->addWidget(grid);
    }
    // Takes up the height left over below the grids, which are fixed in size.
    rechteLayout->addStretch(1);
    lower->addWidget(GroupBox_Sonderrechte, 1);
    PageLayout()->addLayout(lower, 1);

    ToolButton_Save = AddToolBarButton("ToolButton_Save", QStringLiteral("Speichern"));
    ToolButton_Undo = AddToolBarButton("ToolButton_Undo", QStringLiteral("Rückgängig"));
    // Not wrapped like the undo button, since ExtSaveExecute calls CallGuarded itself.
    connect(ToolButton_Save, &QToolButton::clicked, this, [this] { ExtSaveExecute(); });
    connect(ToolButton_Undo, &QToolButton::clicked, this, [this] { CallGuarded([this] { UndoExecute(); }); });

    // The header's close button lets the queries go before the frame closes.
    OstraDevPanelControl_Default->OnHeaderButtonClick = [this](QObject*, TOstraDevPCHButton button) {
        if (button == hbsClose) {
            ADOQuery_Standorte->Close();
            ADOQuery_User->Close();
            Button_Close->click();
        } else if (button == hbsMinimize) {
            Button_MiniMize->click();
        }
    };
    // The user query is still closed, so the rights lists are filled from the value 0 and both
    // buttons start disabled.
    fillRights();
    updateButtons();
}

TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::~TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl()
{
    // The controls outlive the data sources (members): unhook them first.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (auto* e = dynamic_cast<TDBEdit*>(control))
            e->SetDataSource(nullptr);
        else if (auto* c = dynamic_cast<TDBCheckBox*>(control))
            c->SetDataSource(nullptr);
        else if (auto* l = dynamic_cast<TDBLookupComboBox*>(control)) {
            // A lookup box hangs on two sources, the user's record and its list of choices, and
            // has to be released from both.
            l->SetDataSource(nullptr);
            l->SetListSource(nullptr);
        } else if (auto* p = dynamic_cast<TOstraDevDbDateTimePicker*>(control))
            p->SetDataSource(nullptr);
        else if (auto* g = dynamic_cast<TOstraDevDbGrid*>(control))
            g->SetDataSource(nullptr);
    }
    // These handlers reach the buttons and other members through this, so none of them may run
    // while the members are being destroyed.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{ADOQuery_User.get(), ADOQuery_Standorte.get()}) {
        ds->AfterCancel = nullptr;
        ds->AfterPost = nullptr;
        ds->AfterEdit = nullptr;
    }
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_ADMIN_OstraDevCtrl::AfterConstruction();
    // Without the helper, location 1 is assumed.
    const int standort = OstraHelper ? OstraHelper->ActiveStandortID() : 1;
    // The UNION adds a row with key 0 to the groups of this location. New users start with
    // Benutzergruppen_ID 0, so the combo box finds a text for them, and choosing that row removes
    // a user from a group. The added row repeats the location number because both halves need the
    // same columns.
    setStatement(*ADOQuery_Gruppen,
                 {QStringLiteral("SELECT Benutzergruppe_ID,Standort_ID,Bezeichnung"),
                  QStringLiteral("FROM systab_benutzergruppen"), QStringLiteral("WHERE 1"),
                  QStringLiteral("AND Standort_ID = ") + QString::number(standort), QStringLiteral("UNION"),
                  QStringLiteral("SELECT 0,") + QString::number(standort) + QStringLiteral(",") +
                      sqlfString(QStringLiteral("-- keiner Gruppe zugeordnet --"), true)});
    ADOQuery_Gruppen->SetIndexFieldNames(QStringLiteral("Bezeichnung"));
    ADOQuery_Gruppen->Open();
    setStatement(*ADOQuery_Mitarbeiter,
                 {QStringLiteral("SELECT Mitarbeiter_ID,Name_1,Name_2 FROM tab_mitarbeiter")});
    // Sorted by the same two columns, in the same order, as the calculated Name is put together,
    // so the list reads in order.
    ADOQuery_Mitarbeiter->SetIndexFieldNames(QStringLiteral("Name_2;Name_1"));
    ADOQuery_Mitarbeiter->Open();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::MsgForbidden()
{
    MsgBenutzerverwaltungForbidden();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::LoadUser(const QString& User_ID)
{
    // The list belongs to the user shown so far and must not stay open while the record changes
    // beneath it.
    ADOQuery_Standorte->Close();
    // An empty id and "0" both ask for a new user. WHERE 0 finds no row but still delivers the
    // columns, which Append needs in order to have fields to fill.
    const bool isNew = User_ID.isEmpty() || User_ID == QLatin1String("0");
    setStatement(*ADOQuery_User, {QStringLiteral("SELECT *"), QStringLiteral("FROM systab_benutzer"),
                                  isNew ? QStringLiteral("WHERE 0")
                                        : QStringLiteral("WHERE Benutzer_ID=") + sqlfString(User_ID, true)});
    ADOQuery_User->Open();
    // This also covers an id that finds no row: the frame then shows a new user.
    if (ADOQuery_User->IsEmpty())
        ADOQuery_User->Append();
    // Opening an existing row only attaches the field handlers, so whatever is derived from the
    // record is brought up to date here. The buttons come last because openStandorte resets the
    // flag they depend on.
    showFieldStates();
    setCaption();
    fillRights();
    openStandorte();
    updateButtons();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::openStandorte()
{
    // A new user has no id to read yet, so the list is asked for with -1.
    const int id = isNewUser() ? -1 : ADOQuery_User->FieldByName(QStringLiteral("Benutzer_ID")).AsInteger();
    ADOQuery_Standorte->Close();
    ADOQuery_Standorte->SetCommandText(UserLocationsSQL(id));
    // The list is about to show the stored state again, so earlier ticks no longer count as
    // unsaved. The buttons are not touched here; callers follow up with updateButtons.
    m_standorteChanged = false;
    ADOQuery_Standorte->Open();
}

bool TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::isNewUser() const
{
    const TADOQuery& q = *ADOQuery_User;
    // The order of the tests matters: the id is read only from an open query that has a row. An
    // appended user counts as new until it is posted, and even after that as long as its id is
    // null.
    return !q.Active() || q.IsEmpty() || q.State() == dsInsert ||
           q.FieldByName(QStringLiteral("Benutzer_ID")).IsNull();
}

bool TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::IsEditing() const
{
    // Three places can hold unsaved work: the user's record, a tick being edited, and ticks
    // already posted to the batch. After ticking one location and moving to the next row the first
    // two are false, and only m_standorteChanged still reports the change.
    return editing(*ADOQuery_User) || editing(*ADOQuery_Standorte) || m_standorteChanged;
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::updateButtons()
{
    const bool on = IsEditing();
    ToolButton_Save->setEnabled(on);
    ToolButton_Undo->setEnabled(on);
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::newRecord()
{
    TADOQuery& q = *ADOQuery_User;
    // The start date is among the entries checked before posting, so today is filled in as a
    // default. Without the helper it stays empty and has to be entered.
    if (OstraHelper)
        q.FieldByName(QStringLiteral("gueltig_von")).SetAsDateTime(OstraHelper->OstraDateToday());
    // These columns start with a definite 0 instead of null: not locked, not for all locations, no
    // administrator, no group.
    for (const char* name : {"gesperrt", "Supervisor", "istAdmin", "Benutzergruppen_ID"})
        q.FieldByName(QString::fromLatin1(name)).SetAsInteger(0);
    setCaption();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::fieldsAttached()
{
    TADOQuery& q = *ADOQuery_User;
    // The handlers hang on the field objects, so they can be attached only once the query is open.
    // Through them a change to one of these fields shows at once, without waiting for the record
    // to be posted.
    q.FieldByName(QStringLiteral("gesperrt")).OnChange = [this](TField&) { showFieldStates(); };
    q.FieldByName(QStringLiteral("Supervisor")).OnChange = [this](TField&) { showFieldStates(); };
    q.FieldByName(QStringLiteral("istAdmin")).OnChange = [this](TField&) { showFieldStates(); };
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::showFieldStates()
{
    const TADOQuery& q = *ADOQuery_User;
    // A closed or empty query counts as 0 for each name asked for, so without a record the caption
    // is black and both parts stay visible.
    const auto value = [&q](const char* name) {
        return q.Active() && !q.IsEmpty() ? q.FieldByName(QString::fromLatin1(name)).AsInteger() : 0;
    };
    QPalette palette = DBCheckBox_Gesperrt->palette();
    // Both colour roles are set, so the result does not depend on which of them the widget style
    // uses for the caption.
    palette.setColor(QPalette::WindowText, ToQColor(value("gesperrt") == 1 ? clRed : clBlack));
    palette.setColor(QPalette::ButtonText, ToQColor(value("gesperrt") == 1 ? clRed : clBlack));
    DBCheckBox_Gesperrt->setPalette(palette);
    // Whoever may log in everywhere needs no list; administrators hold every right anyway.
    Panel_Standorte->setVisible(value("Supervisor") != 1);
    // Hiding affects the display only: the rights stored in the record keep their value and show
    // again when the administrator tick is removed.
    GroupBox_Sonderrechte->setVisible(value("istAdmin") == 0);
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::setCaption()
{
    const TADOQuery& q = *ADOQuery_User;
    // Also covers a closed query, whose fields could not be read below.
    if (isNewUser()) {
        SetFrameTitle(QStringLiteral("Neuen Benutzer anlegen"));
        return;
    }
    // Reads the record, not the controls. As this runs after loading, posting and cancelling but
    // not on a field change, a name being typed does not alter the title before it is saved.
    const auto f = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name)).AsString(); };
    SetFrameTitle(QStringLiteral("Benutzer ") + NameText({f("Nachname"), f("Vorname")}) +
                  QStringLiteral(" (") + f("Benutzername") + QStringLiteral(")"));
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::fillRights()
{
    const TADOQuery& q = *ADOQuery_User;
    for (auto [table, texts, column] :
         {std::tuple{&MemTable_Aenderrechte, &AenderrechteTexte(), "Aenderrechte"},
          std::tuple{&MemTable_Loeschrechte, &LoeschrechteTexte(), "Loeschrechte"}}) {
        // Refilling empties the table and with it loses the current row, so its number is kept and
        // set again afterwards.
        const int recNo = table->RecNo();
        const qint64 value =
            q.Active() && !q.IsEmpty() ? q.FieldByName(QString::fromLatin1(column)).AsLargeInt() : 0;
        // Splits the stored number into one check for each text. Row i belongs to entry i of the
        // text list, and RightsGridClick reads the rows back in that same order, so the order of
        // the texts is part of the stored meaning.
        const QList<int> checks = RightsChecks(value, int(texts->size()));
        // Keeps the grid from following the table through the emptying and every appended row.
        table->DisableControls();
        table->EmptyDataSet();
        for (int i = 0; i < texts->size(); ++i)
            table->AppendRecord({checks[i], texts->at(i)});
        // A row number of 0 or less, as an empty table may report, becomes 1, while a remembered 3
        // stays 3.
        table->SetRecNo(std::max(recNo, 1));
        table->EnableControls();
    }
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::RightsGridClick(TOstraDevDbGrid* Grid)
{
    const bool aender = Grid == OstraDevDbGrid_Aenderrechte;
    TMemTable& table = aender ? MemTable_Aenderrechte : MemTable_Loeschrechte;
    TADOQuery& q = *ADOQuery_User;
    // Without an open user query there is no record that could take the new value.
    if (!q.Active() || !table.Active() || table.IsEmpty())
        return;
    TField& sel = table.FieldByName(QStringLiteral("SEL"));
    table.Edit();
    // Flips the current row whichever of its cells was clicked, since the column is not looked at.
    sel.SetAsInteger(sel.AsInteger() == 1 ? 0 : 1);
    table.Post();
    // The number is worked out from all rows again rather than by changing a single part of it, so
    // it always matches what the list shows.
    QList<int> checks;
    for (int row = 0; row < table.RecordCount(); ++row)
        checks << table.RowValue(row, sel).toInt();
    // A new or already changed user is in a state that accepts values, so Edit is called only for
    // one that is merely displayed.
    if (!editing(q))
        q.Edit();
    // This is where the click reaches the user's data. The memory table is display only, and the
    // new value is stored with the next save.
    q.FieldByName(aender ? QStringLiteral("Aenderrechte") : QStringLiteral("Loeschrechte"))
        .SetAsLargeInt(RightsValue(checks));
    updateButtons();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::Button_PasswortClick()
{
    // The connection is needed further down by UserPasswordHash, so the dialog is not even shown
    // without one.
    TADOQuery& q = *ADOQuery_User;
    if (!q.Active() || !q.Connection())
        return;
    QString text;
    if (!PasswordQuery(QStringLiteral("Passwortvergabe"),
                       QStringLiteral("Bitte geben Sie ein Passwort ein: "), text))
        return;
    // The login ignores blanks around the typed password; one of blanks alone would be no password.
    if (text.trimmed().isEmpty())
        return;
    const QString hash = UserPasswordHash(*q.Connection(), text);
    // Only the result of the hash function enters the record, and it is stored with the next save.
    // Until then undo discards it along with the other changes.
    if (!editing(q))
        q.Edit();
    q.FieldByName(QStringLiteral("Passwort")).SetAsString(hash);
    updateButtons();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::beforePost()
{
    TADOQuery& q = *ADOQuery_User;
    const auto text = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name)).AsString(); };
    // Runs inside Post, so values set here are written along with the user's own entries, and an
    // Abort below stops the post and leaves the record in edit with what was typed.
    TField& mitarbeiter = q.FieldByName(QStringLiteral("Mitarbeiter_ID"));
    mitarbeiter.SetAsString(NormalisedMitarbeiterID(mitarbeiter.AsString()));
    if (OstraHelper)
        q.FieldByName(QStringLiteral("Bearb_Datum")).SetAsDateTime(OstraHelper->OstraDateTimeNow(false));
    const TOstraBenutzerClass* loggedIn = LoggedInUser();
    // 0 is stored when nobody is logged in.
    q.FieldByName(QStringLiteral("Bearb_ID")).SetAsInteger(loggedIn ? loggedIn->BenutzerID() : 0);

    // The password is checked along with the visible entries. It has no field on the page, so a
    // new user gets one only through Button_PasswortClick.
    const QStringList missing = MissingUserEntries(text("Vorname"), text("Nachname"), text("Benutzername"),
                                                   text("Passwort"), text("gueltig_von"));
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Bitte ergänzen Sie folgende Angaben:\n\r") +
                       missing.join(QStringLiteral(", ")),
                   mtWarning, mbOK);
        Abort();
    }
    // The user's own id and whether the row is new go along with the name, so that saving an
    // existing user under an unchanged name can be told apart from taking someone else's.
    if (q.Connection() &&
        UserNameTaken(*q.Connection(), text("Benutzername"),
                      q.FieldByName(QStringLiteral("Benutzer_ID")).AsInteger(), q.State() == dsInsert)) {
        MessageDlg(QStringLiteral("Ein Benutzer mit diesem Benutzernamen existiert bereits!"), mtWarning,
                   mbOK);
        // The message is already closed here, so the cursor lands in the entry that has to be
        // changed.
        DBEdit_Benutzername->setFocus();
        Abort();
    }
    // A notice only: no Abort follows, and the user is saved without a group. A new user with
    // istAdmin 0 and Benutzergruppen_ID 0, the values from newRecord, gets it; with istAdmin 1 or
    // any group chosen it does not appear.
    if (q.FieldByName(QStringLiteral("istAdmin")).AsInteger() == 0 &&
        q.FieldByName(QStringLiteral("Benutzergruppen_ID")).AsInteger() == 0)
        MessageDlg(QStringLiteral("Der Benutzer muss einer Gruppe zugewiesen sein um sich anzumelden!"),
                   mtInformation, mbOK);
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::afterPost()
{
    TADOQuery& q = *ADOQuery_User;
    // An empty end date is written once more as an explicit NULL by a statement of its own. It
    // runs after the post because it finds the row by its id.
    if (q.FieldByName(QStringLiteral("gueltig_bis")).IsNull() && q.Connection())
        q.Connection()->ExecSQL(
            QStringLiteral("UPDATE systab_benutzer SET gueltig_bis=NULL WHERE Benutzer_ID=") +
            QString::number(q.FieldByName(QStringLiteral("Benutzer_ID")).AsInteger()));
    updateButtons();
    // A new user now has a stored name, so the title changes from the one for new users to the one
    // with name and login.
    setCaption();
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::ExtSaveExecute()
{
    CallGuarded([this] {
        TADOQuery& q = *ADOQuery_User;
        if (!q.Active())
            return;
        // Refused, the record stays in edit with the user's changes, for a later save.
        if (editing(q) && DataSetHasChanges(&q) &&
            !InteractiveSave(q.Connection(), BenutzerGesperrtText(), [&] { q.Post(); })) {
            // The locations are not attempted either, since they would belong to a user whose own
            // changes are still unsaved.
            updateButtons();
            return;
        }
        TADOQuery& standorte = *ADOQuery_Standorte;
        // A tick on the current row may still be in edit. Posting it moves it into the rows read
        // below and sets m_standorteChanged through AfterPost, so this has to come before that
        // flag is tested.
        if (standorte.Active() && editing(standorte))
            standorte.Post();
        // Only a list that is open and was changed replaces the rows: a closed or untouched list
        // says nothing about the user's locations.
        if (!isNewUser() && !editing(q) && standorte.Active() && m_standorteChanged) {
            const TField& id = standorte.FieldByName(QStringLiteral("Standort_ID"));
            const TField& sel = standorte.FieldByName(QStringLiteral("SEL"));
            // Collects the ids of the ticked rows: with locations 2 and 5 ticked it holds 2 and 5.
            // With no tick at all it is empty and is passed on just the same, since removing the
            // last location is a change too.
            QList<int> checked;
            for (int row = 0; row < standorte.RecordCount(); ++row)
                if (standorte.RowValue(row, sel).toInt() == 1)
                    checked << standorte.RowValue(row, id).toInt();
            // Refused for now, the ticks stay for a later save.
            TConnection& c = *q.Connection();
            // Read only after the post above, since a user saved for the first time had no id
            // before it.
            const int user = q.FieldByName(QStringLiteral("Benutzer_ID")).AsInteger();
            if (!InteractiveSave(c, BenutzerGesperrtText(), [&] { SaveUserLocations(c, user, checked); })) {
                updateButtons();
                return;
            }
            // Reads the stored rows back, which empties the batch and clears the flag, so the
            // buttons go off again if nothing else is open.
            openStandorte();
        }
        updateButtons();
    });
}

void TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl::UndoExecute()
{
    // Cancel runs the AfterCancel handler, which restores the rights lists, the visible parts and
    // the title, so nothing of that is repeated here.
    if (editing(*ADOQuery_User))
        ADOQuery_User->Cancel();
    TADOQuery& standorte = *ADOQuery_Standorte;
    // An untouched list is left alone and keeps its current row.
    if (standorte.Active() && (editing(standorte) || m_standorteChanged)) {
        if (editing(standorte))
            standorte.Cancel();
        // Ticks already moved past are in the list's batch: read the stored ones again.
        openStandorte();
    }
    updateButtons();
}

QString BenutzerGesperrtText()
{
    // Saving the user and saving the locations share this text, so both refusals read the same.
    return GesperrtText(QStringLiteral("Der Benutzer wird"));
}

void RegisterBenutzerRecordModule()
{
    const QString cls = QStringLiteral("TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl");
    RegisterClass<TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl>(cls);
    TFrameClassHooks hooks;
    // The hook receives a plain widget, so the cast picks out this frame class and anything else
    // is ignored.
    hooks.LoadRecord = [](QWidget* frame, const QString& id) {
        auto* record = dynamic_cast<TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl*>(frame);
        // Opening the same user again brings its frame to the front; unsaved changes stay.
        if (record && !record->IsEditing())
            record->LoadUser(id);
    };
    // Class and hooks are registered under the same name, which is what ties them together.
    RegisterFrameClassHooks(cls, hooks);
}
