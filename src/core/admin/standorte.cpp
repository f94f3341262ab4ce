/*
 * Lists the locations and edits one of them, together with the users assigned to it. The list
 * builds a search statement and opens a record frame per location, passing on its Standort_ID, or
 * -1 for a new one. Opening the record's query loads the user list through AfterOpen, and changes
 * of the query's state switch the save and undo buttons. A save runs through Post, whose
 * BeforePost handler checks the names and numbers a new location. The node caption follows the
 * record after loading and saving.
 */
#include "core/admin/standorte.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/painting.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Joins only the location's current address, so each location is listed once.
const QString StandorteJoin =
    QStringLiteral("LEFT JOIN tab_adressen ON (tab_adressen.Adress_ID = tab_standorte.Adress_ID"
                   " AND tab_adressen.StandortID = tab_standorte.Standort_ID AND tab_adressen.istArchiv = 0)"
                   " LEFT JOIN tab_orte ON (tab_orte.Ort_ID = tab_adressen.Ort_ID)");

// Hands the new column back so that the caller can set more on it, as the constructors do with
// SetAutoWidth and SetTextEllipsis.
TOstraDevColumn* addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width)
{
    return grid->Columns().Add(QString::fromLatin1(field), title, width);
}

} // namespace

// --- list ---

TFRAME_Standorteliste::TFRAME_Standorteliste(QWidget* parent)
    : TFRAME_DEFAULT_LIST(parent), ADOQuery_Standorte(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Standorte"));
    ADOQuery_Standorte->Name = QStringLiteral("ADOQuery_Standorte");
    ADOQuery_Standorte->LockType = ltReadOnly;
    // Runs after each opening of the query, so neither a search nor a refresh has to pass the new
    // rows on itself.
    ADOQuery_Standorte->AfterOpen = [this](TDataSet& ds) { RefreshAbfragemenge(&ds); };
    DataSource_Standorte.Name = QStringLiteral("DataSource_Standorte");
    DataSource_Standorte.SetDataSet(ADOQuery_Standorte.get());
    // Standort_ID has no column in the grid but must stay selected, because opening a row reads
    // it. The address fields carry their table's name here, while the grid columns below use the
    // bare field names; they are empty for a location without a current address.
    FSelectFields->Fields = {QStringLiteral("Standort_ID"),          QStringLiteral("BezeichnungLang"),
                             QStringLiteral("BezeichnungKurz"),      QStringLiteral("Bezeichnung"),
                             QStringLiteral("tab_adressen.Strasse"), QStringLiteral("tab_orte.PLZ"),
                             QStringLiteral("tab_orte.Ort")};
    // The long name takes what the other columns leave, so that the list shows every column up to
    // the place at the main window's first size.
    addColumn(OstraDevDbGrid_Masterdata, "BezeichnungLang", QStringLiteral("Lange Bezeichnung"), 200)
        ->SetAutoWidth(true);
    addColumn(OstraDevDbGrid_Masterdata, "BezeichnungKurz", QStringLiteral("Kurzbez."), 150);
    addColumn(OstraDevDbGrid_Masterdata, "Bezeichnung", QString(), 110);
    addColumn(OstraDevDbGrid_Masterdata, "Strasse", QStringLiteral("Straße"), 150);
    addColumn(OstraDevDbGrid_Masterdata, "PLZ", QString(), 50);
    addColumn(OstraDevDbGrid_Masterdata, "Ort", QString(), 150);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel_NewDelete"));
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    Button_New = new QPushButton(QStringLiteral("Neuer Standort"), panel);
    Button_New->setObjectName(QStringLiteral("Button_New"));
    layout->addWidget(Button_New);
    layout->addStretch();
    // Index count - 1 puts the panel directly before the layout's last item: with three items it
    // goes in at index 2 and the last one moves to 3.
    FrameLayout()->insertWidget(FrameLayout()->count() - 1, panel);
    connect(Button_New, &QPushButton::clicked, this, [this] { Button_NewClick(); });
}

TFRAME_Standorteliste::~TFRAME_Standorteliste()
{
    // The query and the data source are members of this class and are destroyed before the base
    // class part that the grid belongs to, so the grid must let go of them first.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

void TFRAME_Standorteliste::AfterConstruction()
{
    // The rights check stands before the base class's set-up and the first query. The function
    // handed to it shows the refusal that fits this list.
    CheckAdministrationFrame(*this, QStringLiteral("TFRAME_Standorteliste"), [] {
        MessageDlg(QStringLiteral("Sie verfügen nicht über die erforderlichen Rechte\n\r"
                                  "um die Standorteverwaltung einsehen zu können!"),
                   mtError, mbOK);
    });
    TFRAME_DEFAULT_LIST::AfterConstruction();
    StandorteSuche(QString());
    // Connected last, when the first search has already opened the query.
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Standorte);
}

void TFRAME_Standorteliste::StandorteSuche(const QString& Suchbegriff)
{
    // All entries of FSQL are joined into one statement, so text left from the previous search
    // would end up in front of the new one.
    FSQL.clear();
    FSQL << FSelectFields->SetSQL(&FSearchFields->Fields, Suchbegriff, QStringLiteral("tab_standorte"),
                                  StandorteJoin, true);
    OpenQuerySQL(ADOQuery_Standorte.get(), FSQL.join(QString()));
}

void TFRAME_Standorteliste::Edit_SuchenKeyPress()
{
    StandorteSuche(Edit_Suchen->text());
}

void TFRAME_Standorteliste::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST::ExtRefreshExecute();
    // No new statement is built here: the query reopens with the one it was last given, whatever
    // has been typed into the search box since.
    ReopenQuery(ADOQuery_Standorte.get());
}

void TFRAME_Standorteliste::Action_Open_Edit_SelectedRecordExecute()
{
    // An empty or closed list has no current row whose Standort_ID could be read, so the action
    // then does nothing.
    if (ADOQuery_Standorte->Active() && !ADOQuery_Standorte->IsEmpty())
        OpenStandortFrame(ADOQuery_Standorte->FieldByName(QStringLiteral("Standort_ID")).AsInteger());
}

void TFRAME_Standorteliste::Button_NewClick()
{
    // -1 means a new location, both for the frame's name and for Load_Standort, which appends a
    // record for it.
    OpenStandortFrame(-1);
}

void TFRAME_Standorteliste::OpenStandortFrame(int StID)
{
    TOstraDevFrameManager* manager = FrameManager();
    if (!manager)
        return;
    // Location 7 gets FRAME_Standort_7, so every saved location has its own frame name, while all
    // new ones share FRAME_Standort_Neu.
    const QString name = StID == -1 ? QStringLiteral("FRAME_Standort_Neu")
                                    : QStringLiteral("FRAME_Standort_") + QString::number(StID);
    // ShowFrame fills this pointer. With a main window the frame also gets a node under the active
    // frames; without one the shorter overload is used, which takes no tree.
    QWidget* frame = nullptr;
    // The node is named after the location once it is loaded.
    const bool shown =
        FORM_HF
            ? manager->ShowFrame(frame, name, QStringLiteral("TFRAME_Standort_OstraDevCtrl"),
                                 QStringLiteral("Standort"), {3, 2}, FORM_HF->TreeView_AktiveVorgaenge,
                                 FORM_HF->Node_ActiveFrames, -1, nullptr, true)
            : manager->ShowFrame(frame, name, QStringLiteral("TFRAME_Standort_OstraDevCtrl"), nullptr, true);
    // The cast gives null if no frame came back or if it has another class, and the record is
    // loaded only into a frame that was really shown.
    if (auto* standort = dynamic_cast<TFRAME_Standort_OstraDevCtrl*>(frame); shown && standort)
        standort->Load_Standort(StID);
}

// --- record ---

TFRAME_Standort_OstraDevCtrl::TFRAME_Standort_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_ADMIN_OstraDevCtrl(parent),
      ADOQuery_Standort(std::make_unique<TADOQuery>(DMConnection())),
      ADOQueryUser(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Standort"));
    ADOQuery_Standort->Name = QStringLiteral("ADOQuery_Standort");
    DataSource_Standort.Name = QStringLiteral("DataSource_Standort");
    DataSource_Standort.SetDataSet(ADOQuery_Standort.get());
    ADOQueryUser->Name = QStringLiteral("ADOQueryUser");
    ADOQueryUser->LockType = ltReadOnly;
    DataSourceUser.Name = QStringLiteral("DataSourceUser");
    // The user list is for display only: its query is read-only and the data source does not start
    // an edit by itself.
    DataSourceUser.AutoEdit = false;
    DataSourceUser.SetDataSet(ADOQueryUser.get());

    // Load_Standort relies on this handler for the user list and does not call Load_Standort_User
    // itself.
    ADOQuery_Standort->AfterOpen = [this](TDataSet&) { Load_Standort_User(); };
    // These four events cover the ways into and out of editing, so the save and undo buttons also
    // follow an edit that starts by typing into a bound field.
    ADOQuery_Standort->AfterEdit = [this](TDataSet&) { updateButtons(); };
    ADOQuery_Standort->AfterInsert = [this](TDataSet&) { updateButtons(); };
    ADOQuery_Standort->AfterPost = [this](TDataSet&) { updateButtons(); };
    ADOQuery_Standort->AfterCancel = [this](TDataSet&) { updateButtons(); };
    ADOQuery_Standort->BeforePost = [this](TDataSet&) { beforePost(); };

    auto* angaben = new QGroupBox(QStringLiteral("Angaben zum Standort"), OstraDevPCPanel_Default);
    angaben->setObjectName(QStringLiteral("GroupBox_Angaben"));
    auto* form = new QFormLayout(angaben);
    // Creates an edit bound to one field of the location and adds it to the form with its label.
    // The returned pointer is kept because the destructor has to unbind each edit.
    const auto edit = [&](const char* name, const char* field, const QString& label) {
        auto* e = new TDBEdit(angaben);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Standort);
        e->SetDataField(QString::fromLatin1(field));
        form->addRow(label, e);
        return e;
    };
    DBEdit_BezeichnungKurz =
        edit("DBEdit_BezeichnungKurz", "BezeichnungKurz", QStringLiteral("Kurzbezeichnung (LogIn)"));
    DBEdit_Bezeichnung = edit("DBEdit_Bezeichnung", "Bezeichnung", QStringLiteral("Bezeichnung"));
    DBEdit_BezeichnungLang =
        edit("DBEdit_BezeichnungLang", "BezeichnungLang", QStringLiteral("Langbezeichnung"));
    PageLayout()->addWidget(angaben);
    auto* adresse = new QGroupBox(QStringLiteral("Adresse"), OstraDevPCPanel_Default);
    adresse->setObjectName(QStringLiteral("GroupBox_Adresse"));
    adresse->setEnabled(false);
    adresse->setMinimumHeight(40);
    PageLayout()->addWidget(adresse);
    auto* users = new QGroupBox(QStringLiteral(" Folgende Benutzer sind diesem Standort zugeordnet "),
                                OstraDevPCPanel_Default);
    users->setObjectName(QStringLiteral("GroupBox_Benutzer"));
    auto* usersLayout = new QVBoxLayout(users);
    OstraDevDbGridUser = new TOstraDevDbGrid(users);
    OstraDevDbGridUser->setObjectName(QStringLiteral("OstraDevDbGridUser"));
    OstraDevDbGridUser->SetOptions(OstraDevDbGridUser->Options() | dgRowSelect);
    OstraDevDbGridUser->SetReadOnly(true);
    // The list fits its frame: the names give way, ending in "…" and showing whole on a hover,
    // the user name taking what is left; the dates show whole.
    for (TOstraDevColumn* name : {addColumn(OstraDevDbGridUser, "Benutzername", QString(), 282),
                                  addColumn(OstraDevDbGridUser, "Vorname", QString(), 140),
                                  addColumn(OstraDevDbGridUser, "Nachname", QString(), 140)})
        name->SetTextEllipsis(true);
    OstraDevDbGridUser->Columns()[0]->SetAutoWidth(true);
    OstraDevDbGridUser->SetFitColumnsToWidth(true);
    addColumn(OstraDevDbGridUser, "gueltig_von", QString(), 90);
    addColumn(OstraDevDbGridUser, "gueltig_bis", QString(), 90);
    OstraDevDbGridUser->OnDrawColumnCell = [this](TOstraDevDbGrid* grid, const QRect& rect, int dataCol,
                                                  TOstraDevColumn* column, TGridDrawState state) {
        // Users who may not log in at present are drawn with the font colour mixed into the
        // background. The value of gesperrt comes from the row being drawn; it is selected by the
        // query but has no column.
        if (UserInactive(grid->DrawFieldValue(QStringLiteral("gesperrt")),
                         grid->DrawFieldValue(QStringLiteral("gueltig_von")),
                         grid->DrawFieldValue(QStringLiteral("gueltig_bis")), Now()))
            grid->Canvas().FontColor = MixColors(grid->Canvas().FontColor, grid->Canvas().BrushColor);
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    OstraDevDbGridUser->DoLoaded();
    OstraDevDbGridUser->SetDataSource(&DataSourceUser);
    usersLayout->addWidget(OstraDevDbGridUser);
    PageLayout()->addWidget(users, 1);

    ToolButton1 = AddToolBarButton("ToolButton1", QStringLiteral("neu"));
    ToolButton1->setEnabled(false);
    ToolButtonSave = AddToolBarButton("ToolButtonSave", QStringLiteral("Speichern"));
    ToolButtonUndo = AddToolBarButton("ToolButtonUndo", QStringLiteral("Rückgängig"));
    connect(ToolButtonSave, &QToolButton::clicked, this, [this] { ToolButtonSaveClick(); });
    connect(ToolButtonUndo, &QToolButton::clicked, this, [this] { ToolButtonUndoClick(); });
    ExtRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The query is still closed here, so both buttons start disabled.
    updateButtons();
}

TFRAME_Standort_OstraDevCtrl::~TFRAME_Standort_OstraDevCtrl()
{
    // The grid and the edits outlive the member data sources, since Qt deletes child widgets only
    // in the base class's destructor. They are detached here so that none of them refers to a
    // destroyed source.
    OstraDevDbGridUser->SetDataSource(nullptr);
    for (TDBEdit* e : {DBEdit_BezeichnungKurz, DBEdit_Bezeichnung, DBEdit_BezeichnungLang})
        e->SetDataSource(nullptr);
    // Keeps a cancel that happens while the query is being destroyed from calling updateButtons on
    // a frame that is already being taken apart.
    ADOQuery_Standort->AfterCancel = nullptr;
}

void TFRAME_Standort_OstraDevCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_ADMIN_OstraDevCtrl::AfterConstruction();
    updateButtons();
}

void TFRAME_Standort_OstraDevCtrl::updateButtons()
{
    // Both buttons need an unsaved change or a new record; in browse state or with a closed query
    // they are off.
    const bool editing = ADOQuery_Standort->State() == dsEdit || ADOQuery_Standort->State() == dsInsert;
    ToolButtonSave->setEnabled(editing);
    ToolButtonUndo->setEnabled(editing);
}

// Returns false if the query cannot be opened or the new record cannot be appended; the node then
// keeps its caption.
bool TFRAME_Standort_OstraDevCtrl::Load_Standort(int StID)
{
    try {
        ADOQuery_Standort->Close();
        ADOQuery_Standort->SQL.Clear();
        ADOQuery_Standort->SQL.Add(QStringLiteral("SELECT * FROM tab_standorte"));
        // "WHERE 0" finds no row but still delivers the table's fields, which Append needs for the
        // new record. An id of 0 also ends here, but gets no record appended, as only -1 does.
        ADOQuery_Standort->SQL.Add(StID > 0 ? QStringLiteral("WHERE Standort_ID=") + QString::number(StID)
                                            : QStringLiteral("WHERE 0"));
        ADOQuery_Standort->Open();
        if (StID == -1)
            ADOQuery_Standort->Append();
    } catch (...) {
        return false;
    }
    updateButtons();
    renameNode();
    return true;
}

QString TFRAME_Standort_OstraDevCtrl::NodeCaption() const
{
    const TADOQuery& q = *ADOQuery_Standort;
    // The insert state is tested before the name is read, so a new record keeps the general
    // caption until it is saved. A saved location named "Nord" gives "Standort - Nord".
    if (!q.Active() || q.State() == dsInsert || q.IsEmpty())
        return QStringLiteral("Neuer Standort");
    return QStringLiteral("Standort - ") + q.FieldByName(QStringLiteral("Bezeichnung")).AsString();
}

void TFRAME_Standort_OstraDevCtrl::renameNode()
{
    if (TOstraDevFrameManager* manager = FrameManager())
        manager->ChangeFrameNavNode(this, {}, NodeCaption());
}

void TFRAME_Standort_OstraDevCtrl::Load_Standort_User()
{
    if (!ADOQuery_Standort->Active())
        return;
    const int id = ADOQuery_Standort->FieldByName(QStringLiteral("Standort_ID")).AsInteger();
    // A location that has not been saved has no number and so no assigned users; the user query is
    // then left as it is.
    if (id <= 0)
        return;
    ADOQueryUser->Close();
    ADOQueryUser->SQL.Clear();
    // The location is tested in the ON part, so that users without an assignment survive the join
    // with an empty bs.Standort_ID. For location 3, a user assigned to 3 is listed, one assigned
    // only to 5 is dropped, and a supervisor is listed either way. Moved into WHERE, the test
    // would lose the supervisors without an assignment.
    for (const QString& line :
         {QStringLiteral(
              "SELECT Benutzername,Vorname,Nachname,gueltig_von,gueltig_bis,istAdmin,Supervisor,gesperrt"),
          QStringLiteral("FROM systab_benutzer b"), QStringLiteral("LEFT JOIN systab_benutzer_standorte bs"),
          QStringLiteral("ON(b.Benutzer_ID=bs.Benutzer_ID AND (bs.Standort_ID=") + QString::number(id) +
              QStringLiteral("))"),
          QStringLiteral("WHERE (bs.Standort_ID IS NOT NULL) OR (bs.Standort_ID IS NULL AND b.Supervisor=1)"),
          QStringLiteral("ORDER BY Benutzername")})
        ADOQueryUser->SQL.Add(line);
    ADOQueryUser->Open();
}

int TFRAME_Standort_OstraDevCtrl::NextStandortID(TConnection& Connection)
{
    const QVariant highest =
        Connection.SelectValue(QStringLiteral("SELECT MAX(Standort_ID) s FROM tab_standorte"));
    // MAX gives null for an empty table, so the first location gets 1; with a highest number of 7
    // the next is 8. The number is not reserved, which is why ToolButtonSaveClick is prepared for
    // a duplicate.
    return highest.isNull() || !highest.isValid() ? 1 : highest.toInt() + 1;
}

void TFRAME_Standort_OstraDevCtrl::beforePost()
{
    // Names made of blanks alone count as missing. All gaps are collected first, so the user sees
    // them in one message.
    QStringList missing;
    for (const char* name : {"Bezeichnung", "BezeichnungKurz", "BezeichnungLang"})
        if (ADOQuery_Standort->FieldByName(QString::fromLatin1(name)).AsString().trimmed().isEmpty())
            missing << QString::fromLatin1(name);
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Bitte ergänzen Sie folgende Angaben:\n\r") +
                       missing.join(QStringLiteral("\n")),
                   mtWarning, mbOK);
        // Raises EAbort, which leaves Post before anything is written; ToolButtonSaveClick catches
        // it without a second message.
        Abort();
    }
    // The number is drawn inside each Post, so a repeated save reads the highest number afresh. An
    // existing location keeps its own.
    if (ADOQuery_Standort->State() == dsInsert && ADOQuery_Standort->Connection())
        ADOQuery_Standort->FieldByName(QStringLiteral("Standort_ID"))
            .SetAsInteger(NextStandortID(*ADOQuery_Standort->Connection()));
}

void TFRAME_Standort_OstraDevCtrl::ToolButtonSaveClick()
{
    if (ADOQuery_Standort->State() != dsEdit && ADOQuery_Standort->State() != dsInsert)
        return;
    // Another administrator may take the number between reading the highest and inserting:
    // the insert then takes the next one.
    for (int attempt = 0;; ++attempt) {
        try {
            // Refused, the record stays in edit with the user's changes, for a later save.
            if (!InteractiveSave(ADOQuery_Standort->Connection(), StandortGesperrtText(),
                                 [&] { ADOQuery_Standort->Post(); }))
                return;
            // Reached only when Post went through; a refusal and the errors below leave the method
            // or start the next attempt.
            break;
        } catch (const EAbort&) {
            // The user has already been told what is missing, so the method ends quietly and skips
            // the steps that follow a successful save.
            return;
        } catch (const EDatabaseError& e) {
            // 1062 is MySQL's code for a duplicate key. Attempts 0 to 4 may be repeated, so there
            // are at most six tries before the error is shown. An edit is not repeated, because
            // beforePost gives it no new number and the same error would return.
            if (e.NativeError() == 1062 && ADOQuery_Standort->State() == dsInsert && attempt < 5)
                continue;
            ShowException(e);
            return;
        } catch (const std::exception& e) {
            ShowException(e);
            return;
        }
    }
    // A save may have changed the name shown in the node, and a new location has its number only
    // now, so its user list can be loaded for the first time.
    updateButtons();
    renameNode();
    Load_Standort_User();
}

void TFRAME_Standort_OstraDevCtrl::ToolButtonUndoClick()
{
    // Cancelling a new location leaves the query open without a record, so the caption rule still
    // yields "Neuer Standort".
    if (ADOQuery_Standort->State() == dsEdit || ADOQuery_Standort->State() == dsInsert)
        ADOQuery_Standort->Cancel();
    updateButtons();
}

void TFRAME_Standort_OstraDevCtrl::ExtRefreshExecute()
{
    // Load_Standort closes the query, which would drop unsaved changes, so the record is read
    // again only in browse state. The user list has its own query and can be refreshed during an
    // edit as well.
    if (ADOQuery_Standort->Active() && ADOQuery_Standort->State() == dsBrowse &&
        !ADOQuery_Standort->IsEmpty())
        Load_Standort(ADOQuery_Standort->FieldByName(QStringLiteral("Standort_ID")).AsInteger());
    Load_Standort_User();
}

bool TFRAME_Standort_OstraDevCtrl::UserInactive(const QVariant& gesperrt, const QVariant& gueltig_von,
                                                const QVariant& gueltig_bis, TDateTime Now)
{
    // A null lock flag counts as not locked; a value of 1 decides the matter whatever the dates
    // say.
    if (!gesperrt.isNull() && gesperrt.toInt() == 1)
        return true;
    const TDateTime von = VariantToDateTime(gueltig_von);
    // A missing date sets no limit on its side. With a start on the 10th at 00:00, a user is
    // inactive on the 9th at 23:59 and active from 00:00 on the 10th; the end moment itself still
    // counts as active.
    if (!IsNullDate(von) && Now < von)
        return true;
    const TDateTime bis = VariantToDateTime(gueltig_bis);
    return !IsNullDate(bis) && Now > bis;
}

void RegisterStandorteModule()
{
    // The window's "Übersicht Standorte" opens the list.
    RegisterClass<TFRAME_Standorteliste>(QStringLiteral("TFRAME_Standorteliste"));
    // OpenStandortFrame passes this same name to ShowFrame as text, so the two must be changed
    // together.
    RegisterClass<TFRAME_Standort_OstraDevCtrl>(QStringLiteral("TFRAME_Standort_OstraDevCtrl"));
}

QString StandortGesperrtText()
{
    // Supplies only the start of the sentence; GesperrtText makes the full message, which
    // InteractiveSave receives when a location is saved.
    return GesperrtText(QStringLiteral("Der Standort wird"));
}
