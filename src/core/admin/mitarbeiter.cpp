/*
 * Manages staff records with a searchable list frame and a record frame for editing one person.
 * The list builds its statement from the selected fields and the search text and opens a chosen
 * record by its id through FORM_HF. The record frame hangs its rules on the events of the staff
 * query: BeforeEdit enters a lock, BeforePost checks the names and gives a new record its id,
 * AfterPost and AfterCancel give the lock back. m_lockedID holds the id whose lock has to be
 * returned. Opening and scrolling refresh the title and the lookup lists.
 */
#include "core/admin/mitarbeiter.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/geburtsdatum.h"
#include "core/data/kontaktartimages.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/form_filteroptions_default_list.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Null while there is no data module; the frames can then still be built, with queries that have
// no connection.
TConnection* dmConnection()
{
    return DM ? &DM->ADOConnection : nullptr;
}

// 0 stands for nobody logged in; the result goes into the calls that make ids and set or remove
// locks.
int currentUserID()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    return user ? user->BenutzerID() : 0;
}

// Leaves the query closed with the new text, so the caller has to open it. Callers rely on entries
// being kept apart, as with "From tab_orte" followed by "WHERE 0", which carry no blank of their
// own.
void setStatement(TADOQuery& query, const QStringList& lines)
{
    query.Close();
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
}

const QString StaffTable = QStringLiteral("tab_mitarbeiter");
const QString RecordClass = QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM");
// The AfterPost handler compares the frame's object name with this one to tell the first save of a
// new record from later saves.
const QString NewRecordName = QStringLiteral("Frame_Mitarbeiter_0");
const QString NewStaffCaption = QStringLiteral("Neuen Mitarbeiter erfassen");

// The keys of the digit row as they arrive with or without Shift on a German keyboard
// ("!", "\"", "§", "$", "%", "&", "/", "(", ")", "="); of the number pad only the digits.
bool isDigitKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return true;
    // Tested after the digits, so a 7 from the number pad has passed already, while its "/" stops
    // here. Shift+7 in the digit row also arrives as "/", but without the keypad modifier, and is
    // accepted below.
    if (modifiers & Qt::KeypadModifier)
        return false;
    switch (key) {
    case Qt::Key_Exclam:
    case Qt::Key_QuoteDbl:
    case Qt::Key_section:
    case Qt::Key_Dollar:
    case Qt::Key_Percent:
    case Qt::Key_Ampersand:
    case Qt::Key_Slash:
    case Qt::Key_ParenLeft:
    case Qt::Key_ParenRight:
    case Qt::Key_Equal:
        return true;
    default:
        return false;
    }
}
const QString StaffJoin =
    QStringLiteral("left join (tab_anreden) on (tab_mitarbeiter.Anrede_ID = tab_anreden.Anrede_ID)");

} // namespace

void SetMitarbeiterListFields(TOstraDevDynFrameSQL& Select)
{
    // Mitarbeiter_ID has no grid column but must stay in the list: opening the selected record
    // reads it from the row.
    Select.Fields = {QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
                     QStringLiteral("tab_anreden.Anrede"),
                     QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name"),
                     QStringLiteral("tab_mitarbeiter.Position"),
                     QStringLiteral("tab_mitarbeiter.Abteilung"),
                     QStringLiteral("tab_mitarbeiter.Geburtsdatum")};
    Select.ArchivFields = {QStringLiteral("tab_mitarbeiter.istArchiv")};
    // Anrede_ID is the key of tab_anreden: one salutation per staff member at most.
    Select.SetSearchCondition(QStringLiteral("tab_anreden.Anrede"), [](const QString& pattern,
                                                                       const QString&) {
        // The pattern goes into the statement as it comes, so it has to arrive quoted. The
        // condition tests the staff row's own Anrede_ID and does not need the joined salutation
        // row.
        return QStringLiteral(
                   "(tab_mitarbeiter.Anrede_ID IN (SELECT Anrede_ID FROM tab_anreden WHERE Anrede like ") +
               pattern + QStringLiteral("))");
    });
    Select.SetSearchCondition(QStringLiteral("tab_mitarbeiter.Geburtsdatum"), [](const QString& pattern,
                                                                                 const QString& text) {
        // Text with a letter cannot match a date, so the birth date adds no condition for it:
        // "Mai" gives an empty string, "1980" gives a like condition.
        const bool letter = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        return letter ? QString()
                      : QStringLiteral("(tab_mitarbeiter.Geburtsdatum like ") + pattern + QLatin1Char(')');
    });
}

QString MitarbeiterSucheSQL(TOstraDevDynFrameSQL& Select, const QStringList& SearchFields,
                            const QString& Suchbegriff, bool Archivsuche)
{
    return Select.SetSQL(&SearchFields, Suchbegriff, StaffTable, StaffJoin, Archivsuche);
}

// --- list ---

TFRAME_DEFAULT_MITARBEITER_LIST::TFRAME_DEFAULT_MITARBEITER_LIST(QWidget* parent)
    : TFRAME_DEFAULT_LIST(parent), ADOQuery_Mitarbeiter(std::make_unique<TADOQuery>(dmConnection()))
{
    SetFrameTitle(QStringLiteral("Mitarbeiterverwaltung"));
    ADOQuery_Mitarbeiter->Name = QStringLiteral("ADOQuery_Mitarbeiter");
    ADOQuery_Mitarbeiter->LockType = ltReadOnly;
    ADOQuery_Mitarbeiter->AfterOpen = [this](TDataSet& ds) { RefreshAbfragemenge(&ds); };
    DataSource_Mitarbeiter.Name = QStringLiteral("DataSource_Mitarbeiter");
    DataSource_Mitarbeiter.SetDataSet(ADOQuery_Mitarbeiter.get());
    SetMitarbeiterListFields(*FSelectFields);
    const std::pair<const char*, int> columns[] = {
        {"Name", 200}, {"Position", 150}, {"Abteilung", 104}, {"Geburtsdatum", 100}};
    for (const auto& [field, width] : columns) {
        OstraDevDbGrid_Masterdata->Columns().Add(QString::fromLatin1(field), QString(), width);
    }
    auto* search = new QAction(QStringLiteral("Mitarbeitersuche"), this);
    search->setObjectName(QStringLiteral("Action_Mitarbeitersuche"));
    connect(search, &QAction::triggered, this, [this] { Action_MitarbeitersucheExecute(); });
    for (QAction* a : ToolBar_SearchFields->actions())
        a->setVisible(true);
}

TFRAME_DEFAULT_MITARBEITER_LIST::~TFRAME_DEFAULT_MITARBEITER_LIST()
{
    // The data source is a member and is destroyed before the base class deletes the grid, so the
    // grid has to let go of it first.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

void TFRAME_DEFAULT_MITARBEITER_LIST::AfterConstruction()
{
    // The base class finishes its part first, then the grid gets its data source, and the search
    // opens the query for the first time.
    TFRAME_DEFAULT_LIST::AfterConstruction();
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Mitarbeiter);
    Action_MitarbeitersucheExecute();
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MitarbeitersucheExecute()
{
    // A search requested while another is running is dropped, not queued.
    if (FSearchOnWork)
        return;
    // Held until the end of the function, so the flag covers both building the statement and
    // opening the query.
    const TSearchOnWorkGuard guard(FSearchOnWork);
    FSQL.clear();
    FSQL << MitarbeiterSucheSQL(*FSelectFields, FSearchFields->Fields, Edit_Suchen->text(),
                                Action_SetArchivSuche->isChecked());
    OpenQuerySQL(ADOQuery_Mitarbeiter.get(), FSQL.join(QString()));
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MasterData_FirstExecute()
{
    // The number selects the move: 0 first, 1 prior, 2 next, 3 last, as the four navigation
    // actions use it.
    NavigateQuery(ADOQuery_Mitarbeiter.get(), 0);
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_Mitarbeiter.get(), 1);
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_Mitarbeiter.get(), 2);
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_Mitarbeiter.get(), 3);
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_Open_Edit_SelectedRecordExecute()
{
    // A closed or empty list has no row to read an id from, and without the main window there is
    // nowhere to open the record; the action then does nothing.
    if (ADOQuery_Mitarbeiter->Active() && !ADOQuery_Mitarbeiter->IsEmpty() && FORM_HF)
        FORM_HF->LoadFrame_Mitarbeiter(
            ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString());
}

void TFRAME_DEFAULT_MITARBEITER_LIST::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST::ExtRefreshExecute();
    ReopenQuery(ADOQuery_Mitarbeiter.get());
}

void TFRAME_DEFAULT_MITARBEITER_LIST::PopupMenu_FilterDummyPopup()
{
    TFRAME_DEFAULT_LIST::PopupMenu_FilterDummyPopup();
    FilterOptions()->SetTitle(QStringLiteral("Mitarbeiter"));
}

// --- record ---

TFRAME_DEFAULT_MITARBEITER_FORM::TFRAME_DEFAULT_MITARBEITER_FORM(QWidget* parent)
    : TFRAME_DEFAULT_FORM(parent), ADOQuery_Mitarbeiter(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Anreden(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Titel(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Orte(std::make_unique<TADOQuery>(dmConnection())),
      ADOQuery_Kontaktdaten(std::make_unique<TADOQuery>(dmConnection()))
{
    SetFrameTitle(QStringLiteral("Mitarbeiter []"));
    // The staff query alone joins the base frame's data sets; the lookup lists and the contacts
    // stay out of it.
    FrameDataSets.push_back(ADOQuery_Mitarbeiter.get());
    // Names and wires the five pairs alike: "Orte" gives ADOQuery_Orte and DataSource_Orte, with
    // the first set as data set of the second.
    for (auto [ds, src, name] :
         {std::tuple{ADOQuery_Mitarbeiter.get(), &DataSource_Mitarbeiter, "Mitarbeiter"},
          std::tuple{ADOQuery_Anreden.get(), &DataSource_Anreden, "Anreden"},
          std::tuple{ADOQuery_Titel.get(), &DataSource_Titel, "Titel"},
          std::tuple{ADOQuery_Orte.get(), &DataSource_Orte, "Orte"},
          std::tuple{ADOQuery_Kontaktdaten.get(), &DataSource_Kontaktdaten, "Kontaktdaten"}}) {
        ds->Name = QStringLiteral("ADOQuery_") + QString::fromLatin1(name);
        src->Name = QStringLiteral("DataSource_") + QString::fromLatin1(name);
        src->SetDataSet(ds);
    }
    ADOQuery_Orte->LockType = ltReadOnly;
    ADOQuery_Kontaktdaten->LockType = ltReadOnly;
    // Ort_ID starts at 0 and not null, the same value that stands for "no place chosen" after a
    // postal code is typed. KursleiterFlag 0 matches the unchecked value of the check box.
    ADOQuery_Mitarbeiter->OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("KursleiterFlag")).SetAsInteger(0);
    };
    ADOQuery_Mitarbeiter->BeforeEdit = [this](TDataSet&) { lockRecord(); };
    ADOQuery_Mitarbeiter->BeforePost = [this](TDataSet&) { beforePost(); };
    ADOQuery_Mitarbeiter->AfterPost = [this](TDataSet& ds) {
        // The row is written by now, so the lock goes back before the record is read again.
        releaseLock();
        // Re-read by the id: the statement of a new record selects no row.
        const QString id = ds.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        ds.Close();
        SelectRecord(&ds, QStringLiteral("tab_mitarbeiter"), QStringLiteral("Mitarbeiter_ID"), id, false);
        // A new staff member's frame is found under the id from now on.
        if (objectName() == NewRecordName) {
            setObjectName(QStringLiteral("Frame_Mitarbeiter_") + id);
            // The same caption as for a loaded record, last name first: "MA - Nachname,Vorname".
            renameNode(QStringLiteral("MA - ") + ds.FieldByName(QStringLiteral("Name_2")).AsString() +
                       QLatin1Char(',') + ds.FieldByName(QStringLiteral("Name_1")).AsString());
        }
    };
    // A new record cancelled before its first save holds no lock, because its id is made in
    // beforePost; releaseLock then returns at once.
    ADOQuery_Mitarbeiter->AfterCancel = [this](TDataSet&) { releaseLock(); };
    ADOQuery_Mitarbeiter->AfterScroll = [this](TDataSet&) { afterScroll(); };
    ADOQuery_Mitarbeiter->AfterOpen = [this](TDataSet& ds) {
        // Set at every open, because a save closes the query and opens it again.
        if (TField* f = ds.FindField(QStringLiteral("Geburtsdatum")))
            SetGeburtsdatumValidation(*f);
        // Called here as well as from AfterScroll, so title and lookups also match the record
        // right after an open.
        afterScroll();
    };

    auto* personal = new QGroupBox(QStringLiteral("Persönliche Daten"), this);
    personal->setObjectName(QStringLiteral("GroupBox_Personal"));
    auto* form = new QFormLayout(personal);
    // Creates an edit bound to a field of the staff query and appends it to the form, so the order
    // of the calls below is the order of the rows on screen.
    const auto edit = [&](const char* name, const char* field, const QString& label) {
        auto* e = new TDBEdit(personal);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Mitarbeiter);
        e->SetDataField(QString::fromLatin1(field));
        form->addRow(label, e);
        return e;
    };
    // Two sides meet here: the key and the shown column belong to the list, while field is the
    // staff column that takes the chosen key.
    const auto lookup = [&](const char* name, const char* field, TDataSource* list, const char* key,
                            const char* shown, const QString& label) {
        auto* box = new TDBLookupComboBox(personal);
        box->setObjectName(QString::fromLatin1(name));
        box->SetListSource(list);
        box->SetKeyField(QString::fromLatin1(key));
        box->SetListField(QString::fromLatin1(shown));
        box->SetDataSource(&DataSource_Mitarbeiter);
        box->SetDataField(QString::fromLatin1(field));
        form->addRow(label, box);
        return box;
    };
    DBLookupComboBox_Anrede = lookup("DBLookupComboBox_Anrede", "Anrede_ID", &DataSource_Anreden, "Anrede_ID",
                                     "Anrede", QStringLiteral("Anrede"));
    DBLookupComboBox_Titel = lookup("DBLookupComboBox_Titel", "Titel_ID", &DataSource_Titel, "Titel_ID",
                                    "Titel", QStringLiteral("Titel"));
    DBEdit_Name_1 = edit("DBEdit_Name_1", "Name_1", QStringLiteral("Vorname"));
    DBEdit_Name_2 = edit("DBEdit_Name_2", "Name_2", QStringLiteral("Nachname"));
    // The key arrives by reference, so the handler can change the typed letter before the edit
    // takes it.
    for (TDBEdit* name : {DBEdit_Name_1, DBEdit_Name_2})
        name->OnKeyPress = [](QObject* sender, QChar& key) {
            CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
        };
    edit("DBEdit_Namenszusatz", "Namenszusatz", QStringLiteral("Namenszusatz"));
    DBEdit_Strasse = edit("DBEdit_Strasse", "Strasse", QStringLiteral("Straße / Hausnummer"));
    Edit_PLZ = new QLineEdit(personal);
    Edit_PLZ->setObjectName(QStringLiteral("Edit_PLZ"));
    // This edit is not bound to the staff record. Its key releases are caught by eventFilter and
    // narrow the list of places; the record itself keeps the Ort_ID of the chosen place.
    Edit_PLZ->installEventFilter(this);
    form->addRow(QStringLiteral("PLZ"), Edit_PLZ);
    DBLookupComboBox_Ort =
        lookup("DBLookupComboBox_Ort", "Ort_ID", &DataSource_Orte, "Ort_ID", "Ort", QStringLiteral("Ort"));
    DBLookupComboBox_Abteilung = new TDBLookupComboBox(personal);
    DBLookupComboBox_Abteilung->setObjectName(QStringLiteral("DBLookupComboBox_Abteilung"));
    form->addRow(QStringLiteral("Abteilung"), DBLookupComboBox_Abteilung);
    edit("DBEdit_Position", "Position", QStringLiteral("Position"));
    auto* geburtsdatum = new TOstraDevDbDateTimePicker(personal);
    geburtsdatum->setObjectName(QStringLiteral("DBDateTimePicker_Geburtsdatum"));
    geburtsdatum->SetDataSource(&DataSource_Mitarbeiter);
    geburtsdatum->SetDataField(QStringLiteral("Geburtsdatum"));
    geburtsdatum->SetTwoDigitYearWindow(GeburtsdatumTwoDigitYearWindow);
    geburtsdatum->DoLoaded();
    form->addRow(QStringLiteral("Geb.Datum"), geburtsdatum);
    edit("DBEdit_Geburtsort", "Geburtsort", QStringLiteral("Geburtsort"));
    DBCheckBox_Kursleiter = new TDBCheckBox(QStringLiteral("ist ein Kursleiter"), personal);
    DBCheckBox_Kursleiter->setObjectName(QStringLiteral("DBCheckBox_Kursleiter"));
    // The texts match the numbers 1 and 0 in KursleiterFlag; OnNewRecord sets 0, so a new record
    // starts unchecked.
    DBCheckBox_Kursleiter->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Kursleiter->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_Kursleiter->SetDataSource(&DataSource_Mitarbeiter);
    DBCheckBox_Kursleiter->SetDataField(QStringLiteral("KursleiterFlag"));
    form->addRow(QString(), DBCheckBox_Kursleiter);

    auto* passbild = new QGroupBox(QStringLiteral(" Passbild"), this);
    passbild->setObjectName(QStringLiteral("GroupBox_Passbild"));
    auto* passbildLayout = new QVBoxLayout(passbild);
    auto* bild = new QLabel(passbild);
    bild->setObjectName(QStringLiteral("Image_Passbild"));
    bild->setFixedSize(120, 150);
    bild->setFrameShape(QFrame::StyledPanel);
    passbildLayout->addWidget(bild, 0, Qt::AlignHCenter);
    Action_Passbild_laden = new QAction(QStringLiteral("Passbilddatei laden"), this);
    Action_Passbild_laden->setObjectName(QStringLiteral("Action_Passbild_laden"));
    connect(Action_Passbild_laden, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Passbild_ladenExecute(); }); });
    Button_Passbild_laden = new QPushButton(Action_Passbild_laden->text(), passbild);
    Button_Passbild_laden->setObjectName(QStringLiteral("Button_Passbild_laden"));
    // The button triggers the action instead of calling the method, so both ways run through the
    // same guarded call.
    connect(Button_Passbild_laden, &QPushButton::clicked, Action_Passbild_laden, &QAction::trigger);
    passbildLayout->addWidget(Button_Passbild_laden);
    passbildLayout->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(personal, 1);
    top->addWidget(passbild);
    // Inserted before the last item of the base frame's layout, which so keeps its place at the
    // end. The tabs are added later in the same way and land below this row.
    FrameLayout()->insertLayout(FrameLayout()->count() - 1, top);

    PageControl_Detaildaten = new QTabWidget(this);
    PageControl_Detaildaten->setObjectName(QStringLiteral("PageControl_Detaildaten"));
    // The order matters: loadPage and InitFrameExecute take index 0 for the contacts page.
    for (const char* page : {"Kontaktdaten", "Qualifikationen", "Dokumente", "Sonstiges", "Historie"})
        PageControl_Detaildaten->addTab(new QWidget, QString::fromUtf8(page));
    QWidget* kontaktPage = PageControl_Detaildaten->widget(0);
    OstraDevDbGrid_Kontaktdaten = new TOstraDevDbGrid(kontaktPage);
    OstraDevDbGrid_Kontaktdaten->setObjectName(QStringLiteral("OstraDevDbGrid_Kontaktdaten"));
    TOstraDevColumn* art =
        OstraDevDbGrid_Kontaktdaten->Columns().Add(QStringLiteral("Kontaktart_ID"), QString(), 24);
    art->SetTitleCaption(QStringLiteral(" "));
    // The column draws an image from the list for the kind of contact in place of the bare id.
    art->SetDrawStyle(cdsListImage);
    art->SetImageList(KontaktartImageList());
    OstraDevDbGrid_Kontaktdaten->Columns().Add(QStringLiteral("Kontakt"), QStringLiteral("Kontakt"), 200);
    OstraDevDbGrid_Kontaktdaten->Columns()
        .Add(QStringLiteral("Bemerkungen"), QStringLiteral("Bemerkungen"), 250)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Kontaktdaten->DoLoaded();
    OstraDevDbGrid_Kontaktdaten->SetDataSource(&DataSource_Kontaktdaten);
    ButtonGroup_Kontakt = new TButtonGroup(kontaktPage);
    ButtonGroup_Kontakt->setObjectName(QStringLiteral("ButtonGroup_Kontakt"));
    for (const char* caption : {"&Anrufen", "&Email senden", "&Fax senden"})
        ButtonGroup_Kontakt->AddItem(QString::fromUtf8(caption));
    ButtonGroup_Kontakt->OnButtonClicked = [this](QObject*, int index) {
        CallGuarded([this, index] {
            ShowNochNichtVerfuegbar(ButtonGroup_Kontakt->Button(index)->text().remove(QLatin1Char('&')));
        });
    };
    auto* kontaktLayout = new QHBoxLayout(kontaktPage);
    kontaktLayout->addWidget(OstraDevDbGrid_Kontaktdaten, 1);
    kontaktLayout->addWidget(ButtonGroup_Kontakt, 0, Qt::AlignTop);
    // Connected after the pages are added, because adding the first tab already emits
    // currentChanged.
    connect(PageControl_Detaildaten, &QTabWidget::currentChanged, this, [this] { loadPage(); });
    FrameLayout()->insertWidget(FrameLayout()->count() - 1, PageControl_Detaildaten, 1);

    auto* save = new QToolButton(ToolBar_Bottom);
    save->setObjectName(QStringLiteral("ToolButton_Speichern"));
    save->setDefaultAction(Action_SaveAllDataSets);
    ToolBar_Bottom->addWidget(save);
}

TFRAME_DEFAULT_MITARBEITER_FORM::~TFRAME_DEFAULT_MITARBEITER_FORM()
{
    // A frame closed in the middle of an edit gives its lock back.
    try {
        // Has to come while m_lockedID and the query are still alive. An exception leaving a
        // destructor would end the program, so a failed release is swallowed.
        releaseLock();
    } catch (...) {
    }
    // The query is destroyed after this body; without its handlers it can no longer call into a
    // frame that is being taken apart.
    ADOQuery_Mitarbeiter->AfterCancel = nullptr;
    ADOQuery_Mitarbeiter->AfterScroll = nullptr;
    // The edits are child widgets and outlive the data source member, so they are detached from it
    // here.
    for (auto* control : findChildren<QWidget*>())
        if (auto* e = dynamic_cast<TDBEdit*>(control))
            e->SetDataSource(nullptr);
}

// Id "0" asks for a new staff member, any other id for an existing record. Calling it again on an
// open frame is harmless to typed changes, because an active query is not read again.
void TFRAME_DEFAULT_MITARBEITER_FORM::LoadMitarbeiter(const QString& Mitarbeiter_ID)
{
    TADOQuery& q = *ADOQuery_Mitarbeiter;
    if (Mitarbeiter_ID == QLatin1String("0")) {
        // A new staff member's frame that is open already keeps what was typed.
        if (!q.Active()) {
            // Opened with id 0, the query has its fields but no row, which is what Append needs to
            // start a new record.
            SelectRecord(&q, QStringLiteral("tab_mitarbeiter"), QStringLiteral("Mitarbeiter_ID"),
                         QStringLiteral("0"), true);
            q.Append();
        }
        renameNode(NewStaffCaption);
        return;
    }
    // A record shown again keeps its state (and unsaved changes).
    if (q.Active())
        return;
    // When no record is selected, the pages are not loaded and the node keeps its caption.
    if (SelectRecord(&q, QStringLiteral("tab_mitarbeiter"), QStringLiteral("Mitarbeiter_ID"), Mitarbeiter_ID,
                     true)) {
        InitFrameExecute();
        renameNode(QStringLiteral("MA - ") + q.FieldByName(QStringLiteral("Name_2")).AsString() +
                   QLatin1Char(',') + q.FieldByName(QStringLiteral("Name_1")).AsString());
    }
}

// Does nothing when the frame has no manager.
void TFRAME_DEFAULT_MITARBEITER_FORM::renameNode(const QString& Caption)
{
    if (TOstraDevFrameManager* manager = FrameManager())
        manager->ChangeFrameNavNode(this, {}, Caption);
}

// Saves through the base class, which leads to beforePost and then to AfterPost. The work sits in
// a lambda so that InteractiveSave can run it and handle a lock conflict; without a connection it
// is called directly.
void TFRAME_DEFAULT_MITARBEITER_FORM::Action_SaveAllDataSetsExecute()
{
    TADOQuery& q = *ADOQuery_Mitarbeiter;
    const auto save = [&] {
        try {
            TFRAME_DEFAULT_FORM::Action_SaveAllDataSetsExecute();
        } catch (...) {
            // The row was not written: its id goes back, the next save makes one again.
            if (q.Active() && q.State() == dsInsert && !m_lockedID.isEmpty()) {
                // State insert with a remembered id means beforePost had made one before the write
                // failed. If the names were missing, m_lockedID is still empty and nothing has to
                // be undone. The lock goes first, then the field is cleared.
                releaseLock();
                q.FieldByName(QStringLiteral("Mitarbeiter_ID")).Clear();
            }
            // Passed on, so that InteractiveSave or the caller learns of the failure.
            throw;
        }
    };
    // Refused, the record stays in edit with the user's changes, for a later save.
    if (TConnection* c = q.Connection())
        InteractiveSave(*c, MitarbeiterGesperrtText(), save);
    else
        save();
}

QString MitarbeiterGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Mitarbeiter wird"));
}

void TFRAME_DEFAULT_MITARBEITER_FORM::Action_Passbild_ladenExecute()
{
    ShowNochNichtVerfuegbar();
}

void TFRAME_DEFAULT_MITARBEITER_FORM::InitFrameExecute()
{
    TFRAME_DEFAULT_FORM::InitFrameExecute();
    PageControl_Detaildaten->setCurrentIndex(0);
    // Needed besides setCurrentIndex, which emits currentChanged only if the index really changes;
    // on a frame already showing page 0 the contacts would not be loaded.
    loadPage();
}

void TFRAME_DEFAULT_MITARBEITER_FORM::loadPage()
{
    // Without an open staff record there is no id to select by, and the contacts page is the one
    // page with data to load. Contacts in edit are left alone, since reopening would discard the
    // input.
    if (!ADOQuery_Mitarbeiter->Active() || PageControl_Detaildaten->currentIndex() != 0 ||
        ADOQuery_Kontaktdaten->State() == dsEdit)
        return;
    setStatement(*ADOQuery_Kontaktdaten,
                 {QStringLiteral("Select * From tab_kontakte Where KAM_ID = ") +
                  sqlfSingleQuoted(
                      ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString(), true)});
    ADOQuery_Kontaktdaten->Open();
}

// Brings the title, the salutation and title lists, the place and the postal code in line with the
// current record. It runs after every open and scroll of the staff query.
void TFRAME_DEFAULT_MITARBEITER_FORM::afterScroll()
{
    TADOQuery& q = *ADOQuery_Mitarbeiter;
    if (!q.Active())
        return;
    // A new staff member has no name yet: the frame is titled as its node until the first save.
    SetFrameTitle(q.State() == dsInsert
                      ? NewStaffCaption
                      : QStringLiteral("Mitarbeiter - ") +
                            q.FieldByName(QStringLiteral("Name_2")).AsString() + QLatin1Char(' ') +
                            q.FieldByName(QStringLiteral("Name_1")).AsString());
    // Salutations and titles are read again on each call, so entries added in the meantime show
    // up.
    setStatement(*ADOQuery_Anreden,
                 {QStringLiteral("Select Anrede_ID,Anrede From tab_anreden Order by Anrede")});
    ADOQuery_Anreden->Open();
    setStatement(*ADOQuery_Titel, {QStringLiteral("Select Titel_ID,Titel From tab_titel Order by Titel")});
    ADOQuery_Titel->Open();
    const TField& ort = q.FieldByName(QStringLiteral("Ort_ID"));
    // Loads just the record's own place: Ort_ID 17 gives "Where Ort_ID = 17". For null, "WHERE 0"
    // returns no row but still opens the query with its columns, which the combo box needs.
    setStatement(*ADOQuery_Orte,
                 {QStringLiteral("Select Ort_ID,Ort,PLZ From tab_orte"),
                  ort.IsNull() ? QStringLiteral("WHERE 0")
                               : QStringLiteral("Where Ort_ID = ") + QString::number(ort.AsLargeInt())});
    ADOQuery_Orte->Open();
    // A postal code is shown when exactly one place was found; otherwise the text in the edit is
    // not touched.
    if (ADOQuery_Orte->RecordCount() == 1)
        Edit_PLZ->setText(ADOQuery_Orte->FieldByName(QStringLiteral("PLZ")).AsString());
}

bool TFRAME_DEFAULT_MITARBEITER_FORM::eventFilter(QObject* watched, QEvent* event)
{
    // The release is used and not the press, because by then the typed digit is already in the
    // edit's text. The event still goes on to the base class.
    if (watched == Edit_PLZ && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        Edit_PLZKeyUp(key->key(), key->modifiers());
    }
    return TFRAME_DEFAULT_FORM::eventFilter(watched, event);
}

// Looks up the places for the typed postal code and offers them in the place list; the user's
// choice there sets Ort_ID.
void TFRAME_DEFAULT_MITARBEITER_FORM::Edit_PLZKeyUp(int Key, Qt::KeyboardModifiers Modifiers)
{
    // "%" counts as a digit key because it is Shift+5, so adding the wildcard searches again. Keys
    // such as Backspace or the arrows start no search, nor does an empty edit.
    if (!isDigitKey(Key, Modifiers) || Edit_PLZ->text().isEmpty() || !ADOQuery_Mitarbeiter->Active())
        return;
    // Fields can be written only in edit or insert state. Going into edit also runs BeforeEdit and
    // so takes the lock; a new record is already in insert and skips this.
    if (ADOQuery_Mitarbeiter->State() == dsBrowse)
        ADOQuery_Mitarbeiter->Edit();
    // The old place no longer fits the new postal code, so it is dropped until one is chosen from
    // the list.
    ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(0);
    const QString plz = Edit_PLZ->text();
    // "01108" is compared exactly, while "011%" becomes a like search and lists every place whose
    // code starts with 011.
    setStatement(*ADOQuery_Orte,
                 {QStringLiteral("Select Ort_ID, PLZ, Ort From tab_orte Where PLZ ") +
                  (plz.contains(QLatin1Char('%')) ? QStringLiteral("like ") : QStringLiteral("= ")) +
                  sqlfSingleQuoted(plz, true)});
    ADOQuery_Orte->Open();
}

// Runs before an existing record goes into edit and enters it in the lock table under the current
// user. Without the helper or an id there is nothing to lock.
void TFRAME_DEFAULT_MITARBEITER_FORM::lockRecord()
{
    const QString id = ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
    if (!OstraHelper || id.isEmpty())
        return;
    OstraHelper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_mitarbeiter"), id, currentUserID(),
                                                 true);
    // Remembered after the entry was made, so if that call throws, releaseLock will not try to
    // remove a lock this frame does not hold.
    m_lockedID = id;
}

// Can be called at any time and more than once: with no remembered id it returns at once. Post,
// cancel, a failed first save and the destructor all end here.
void TFRAME_DEFAULT_MITARBEITER_FORM::releaseLock()
{
    if (m_lockedID.isEmpty() || !OstraHelper)
        return;
    // Emptied before the delete, so a further call does not remove the same entry twice, even if
    // the delete throws.
    const QString id = std::exchange(m_lockedID, QString());
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_mitarbeiter"), id, currentUserID(),
                                                 true);
}

// The last gate before the row is written. Leaving it by Abort or an exception stops the save; for
// a new record it also makes the id.
void TFRAME_DEFAULT_MITARBEITER_FORM::beforePost()
{
    TADOQuery& q = *ADOQuery_Mitarbeiter;
    // Checked before the names, so a record without changes is given up without a warning. Cancel
    // leaves the edit state and returns the lock through AfterCancel; Abort then keeps the post
    // from going on.
    if (!DataSetHasChanges(&q)) {
        q.Cancel();
        Abort();
    }
    if (q.FieldByName(QStringLiteral("Name_1")).AsString().isEmpty() ||
        q.FieldByName(QStringLiteral("Name_2")).AsString().isEmpty()) {
        MessageDlg(QStringLiteral("Bitte Vor- und Nachname angeben!"), mtWarning, mbOK);
        // Unlike above there is no Cancel here: the record stays in edit with its lock, and the
        // user can add the missing name.
        Abort();
    }
    // An existing record is done at this point; what follows gives a new one its id and defaults.
    if (q.State() != dsInsert)
        return;
    // OnNewRecord has set 0 already; this covers a place that was emptied again before the save.
    if (q.FieldByName(QStringLiteral("Ort_ID")).IsNull())
        q.FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(0);
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Mitarbeiternummer verfügbar"));
    // Requested after all checks have passed, so a save stopped by a missing name uses up no id.
    const QString id = OstraHelper->OstraMakeNewID(QStringLiteral("tab_mitarbeiter"), QStringLiteral("MA"),
                                                   currentUserID(), true);
    q.FieldByName(QStringLiteral("Mitarbeiter_ID")).SetAsString(id);
    q.FieldByName(QStringLiteral("Arbeitsort_ID")).SetAsInteger(60000);
    m_lockedID = id; // the id's reservation goes with the lock
}

void RegisterMitarbeiterModule()
{
    RegisterClass<TFRAME_DEFAULT_MITARBEITER_LIST>(QStringLiteral("TFRAME_DEFAULT_MITARBEITER_LIST"));
    // The same constant serves the registration and the hook below, so the loader is attached to
    // exactly this class name.
    RegisterClass<TFRAME_DEFAULT_MITARBEITER_FORM>(RecordClass);
    TFrameClassHooks hooks;
    // The hook gets a plain QWidget, so the cast makes sure it is a staff record frame; another
    // kind of widget is ignored.
    hooks.LoadRecord = [](QWidget* frame, const QString& id) {
        if (auto* record = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_FORM*>(frame))
            record->LoadMitarbeiter(id);
    };
    RegisterFrameClassHooks(RecordClass, hooks);
}
