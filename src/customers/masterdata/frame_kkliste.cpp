/*
 * Shows the health insurers as a searchable list, with the contact persons of the current insurer
 * and the contact data of the current person below it, and lets these be maintained. Three
 * read-only queries form a chain: scrolling in one cancels open edits at its own level and below,
 * then loads the next level. Changes are written as SQL statements under lock entries from the
 * helper, and the lists are reloaded afterwards. The flags m_masterdataEditing, Details_Editing
 * and SubDetails_Editing tell which level is being edited. Insurers and contact persons share one
 * address editor and one save button, whose save writes the address first because its id goes into
 * their row; contacts have a save of their own.
 */
#include "customers/masterdata/frame_kkliste.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/navigation.h"
#include "customers/masterdata/frame_addressedit.h"
#include "customers/masterdata/masterdatahelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/textcut.h"
#include "platform/transaction.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The table names serve in the lock entries as well as in id creation, so lock and unlock must be
// given the same constant. Global is GlobalStandortID as text, ready to be joined into a
// statement; contact persons, their addresses and their contacts are read and written under that
// location.
const QString TabKK = QStringLiteral("tab_krankenkassen_daten");
const QString TabAP = QStringLiteral("tab_ansprechpartner");
const QString TabKO = QStringLiteral("tab_kontakte");
const QString TabAD = QStringLiteral("tab_adressen");
const QString Global = QString::number(GlobalStandortID);

// Makes an SQL string literal of a text. The statements below are put together by concatenation,
// so text from an input or a field has to pass through here before it is joined in.
QString q(const QString& text)
{
    return sqlfSingleQuoted(text, true);
}

// Asks whether "what name" is to be deleted: true for Yes, false for No; any other answer ends
// the action.
bool ConfirmDeletion(const QString& what, const QString& name)
{
    // "No" is the default button, so a hasty Enter deletes nothing.
    const TModalResult answer = MessageDlg(QStringLiteral("Möchten Sie ") + what + QLatin1Char(' ') + name +
                                               QStringLiteral(" wirklich löschen?"),
                                           mtWarning, mbYes | mbNo, 0, mbNo);
    if (answer == mrNo)
        return false;
    // Abort leaves by EAbort rather than by a return value. Both callers ask before they take a
    // lock, so there is nothing to release at this point.
    if (answer != mrYes) {
        ShowMessage(QStringLiteral("Unmögliche Antwort!"));
        Abort();
    }
    return true;
}

// Gives the picker's time as a quoted literal with seconds: 08:30 becomes '08:30:00'. The date
// part of the editor is ignored.
QString timeSQL(const TOstraDevDateTimeEdit* edit)
{
    return q(edit->time().toString(QStringLiteral("HH:mm:ss")));
}

// Adds the columns in the order of the pairs. That order is the index by which the constructor
// later addresses single columns, so inserting a pair in the middle shifts those indexes.
void addColumns(TOstraDevDbGrid* grid, const QList<std::pair<const char*, QString>>& columns)
{
    for (const auto& [field, title] : columns) {
        grid->Columns().Add(QString::fromLatin1(field), title)->SetReadOnly(true);
    }
}

// A read-only grid that selects whole rows, with its columns, bound to a source.
TOstraDevDbGrid* rowGrid(QWidget* parent, const char* name,
                         const QList<std::pair<const char*, QString>>& columns, TDataSource* source)
{
    // The parent owns the grid and deletes it. The data source is merely referenced and must be
    // detached before it goes away, which the destructor of the frame does.
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    addColumns(grid, columns);
    grid->DoLoaded();
    grid->SetDataSource(source);
    return grid;
}

// The parent owns the button, the layout only places it. Being a child of the frame, directly or
// through a panel, is also what lets DisableButtons and EnableButtons find it.
QPushButton* pushButton(QWidget* parent, QLayout* layout, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}

// "Neu", "Bearbeiten" and "Löschen" in a row of their own below a grid, named Button_New_<Part>,
// Button_Edit_<Part> and Button_Delete_<Part>.
void addEditButtons(QWidget* parent, QBoxLayout* below, const char* part, QPushButton*& New,
                    QPushButton*& Edit, QPushButton*& Delete)
{
    // The row has no parent yet; addLayout at the end hands it to the surrounding layout, which
    // owns it from then on.
    auto* row = new QHBoxLayout;
    const auto add = [&](const char* kind, const QString& text) {
        // The name is held in a local variable because pushButton gets a bare pointer into it; the
        // pointer has to stay valid until the text has been copied into the object name.
        const QByteArray name = QByteArray("Button_") + kind + '_' + part;
        return pushButton(parent, row, name.constData(), text);
    };
    New = add("New", QStringLiteral("Neu"));
    Edit = add("Edit", QStringLiteral("Bearbeiten"));
    Delete = add("Delete", QStringLiteral("Löschen"));
    row->addStretch();
    below->addLayout(row);
}

// Creates an input with its label as one row of the form. The edit is a child of the given parent,
// so hiding the panel hides it too.
QLineEdit* lineEdit(QWidget* parent, QFormLayout* form, const char* name, const QString& label)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(label, e);
    return e;
}

} // namespace

// Builds the frame in a fixed order: queries with their events, widgets, click connections, the
// starting state, and finally the first search. A null connection or helper is kept as null and
// resolved at each use by conn() and helper().
TFRAME_KKListe::TFRAME_KKListe(QWidget* parent, TConnection* connection, TOstraHelperClass* helper)
    : TFRAME_DEFAULT_LIST(parent), m_connection(connection), m_helper(helper)
{
    SetFrameTitle(QStringLiteral("Krankenkassenliste"));
    // The queries only feed the grids. Writing goes through ExecSQL on the same connection,
    // followed by a reload of the affected list, so a read-only lock type is enough.
    for (TADOQuery* query : {&ADOQuery_Liste, &ADOQuery_Details, &ADOQuery_SubDetails}) {
        query->SetConnection(&conn());
        query->LockType = ltReadOnly;
    }
    ADOQuery_Liste.Name = QStringLiteral("ADOQuery_Liste");
    ADOQuery_Details.Name = QStringLiteral("ADOQuery_Details");
    ADOQuery_SubDetails.Name = QStringLiteral("ADOQuery_SubDetails");
    DataSource_Liste.SetDataSet(&ADOQuery_Liste);
    DataSource_Details.SetDataSet(&ADOQuery_Details);
    DataSource_SubDetails.SetDataSet(&ADOQuery_SubDetails);
    // Runs on each opening, thus also when RefreshMasterdataList closes and reopens the same
    // statement. The sort is set before RefreshAbfragemenge gets the dataset.
    ADOQuery_Liste.AfterOpen = [this](TDataSet& ds) {
        // The user's sort survives every new search.
        if (!GridSortText.isEmpty())
            ds.SetSort(GridSortText);
        RefreshAbfragemenge(&ds);
    };
    // Leaving an insurer drops open edits from the innermost level outwards, without asking. Each
    // of the three methods returns at once when its level is not in edit, so calling them together
    // is harmless.
    ADOQuery_Liste.BeforeScroll = [this](TDataSet&) {
        CancelSubDetailsEdit();
        CancelDetailsEdit();
        CancelMasterdataEdit();
    };
    // Goes through loadDetailsOfCurrent instead of LoadDetailsList, because that one reports a
    // database error itself and lets no exception run into the scrolling dataset.
    ADOQuery_Liste.AfterScroll = [this](TDataSet&) { loadDetailsOfCurrent(); };
    ADOQuery_Details.BeforeScroll = [this](TDataSet&) {
        CancelSubDetailsEdit();
        CancelDetailsEdit();
    };
    // An empty list gives an empty id and loads nothing; LoadDetailsList has already closed the
    // contacts by then, so none of another person stay on view.
    ADOQuery_Details.AfterScroll = [this](TDataSet&) {
        if (!CurrentAnsprechpartnerID().isEmpty())
            CallGuarded([this] { LoadSubDetails(CurrentAnsprechpartnerID()); });
    };
    ADOQuery_SubDetails.BeforeScroll = [this](TDataSet&) { CancelSubDetailsEdit(); };

    // Adress_ID occurs twice on purpose. Adress_ID comes from the joined address and is null when
    // the join finds none; Adress_ID_1 is the reference stored with the insurer and keeps its
    // value in that case. The editing code uses Adress_ID_1.
    FSelectFields->Fields = {QStringLiteral("CWS (, )[tab_adressen.Adress_ID] AS Adress_ID"),
                             QStringLiteral("CWS (, )[tab_adressen.Ort_ID] AS Ort_ID"),
                             QStringLiteral("CWS (, )[tab_krankenkassen_daten.Adress_ID] AS Adress_ID_1"),
                             QStringLiteral("tab_krankenkassen_daten.KassenNr"),
                             QStringLiteral("tab_krankenkassen_daten.KK_Name"),
                             QStringLiteral("tab_adressen.Strasse"),
                             QStringLiteral("CWS (, )[tab_orte.Ort_ID] AS Ort_ID_1"),
                             QStringLiteral("tab_orte.PLZ"),
                             QStringLiteral("tab_orte.Ort")};
    addColumns(OstraDevDbGrid_Masterdata,
               {{"KassenNr", QStringLiteral("KNr.")}, {"KK_Name", QStringLiteral("Name")}});
    // Index 1 is KK_Name, by the order of the pairs above; it takes the width the number leaves.
    OstraDevDbGrid_Masterdata->Columns()[1]->SetAutoWidth(true);
    OstraDevDbGrid_Masterdata->SetReadOnly(true);
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Liste);
    // The sort text is copied to GridSortText because AfterOpen takes it from there for later
    // searches. Sorting can leave another insurer current, so the contact persons are loaded
    // again; with a closed list there are none to load.
    OstraDevDbGrid_Masterdata->OnGridSortChange = [this](TOstraDevDbGrid*) {
        OstraDevDbGrid_MasterdataGridSortChange();
        GridSortText = OstraDevDbGrid_Masterdata->SortText();
        if (ADOQuery_Liste.Active())
            loadDetailsOfCurrent();
    };
    PopupMenu_Masterdata = new QMenu(this);
    PopupMenu_Masterdata->setObjectName(QStringLiteral("PopupMenu_Masterdata"));
    AdminDeleteKKEntry = PopupMenu_Masterdata->addAction(QStringLiteral("Kasse löschen"));
    AdminDeleteKKEntry->setObjectName(QStringLiteral("AdminDeleteKKEntry"));
    AdminDeleteKKEntry->setEnabled(false);
    // Qt sends customContextMenuRequested only under this policy; with the default one the
    // connection below would stay silent.
    OstraDevDbGrid_Masterdata->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevDbGrid_Masterdata, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu_Masterdata->popup(OstraDevDbGrid_Masterdata->mapToGlobal(pos));
    });
    connect(AdminDeleteKKEntry, &QAction::triggered, this,
            [this] { CallGuarded([this] { AdminDeleteKKEntryClick(); }); });

    // Below the insurer list: the buttons of the list, the edit panels and the two lower levels.
    auto* listButtons = new QHBoxLayout;
    Button_New_Liste = pushButton(this, listButtons, "Button_New_Liste", QStringLiteral("Neu"));
    Button_Edit_Liste = pushButton(this, listButtons, "Button_Edit_Liste", QStringLiteral("Bearbeiten"));
    Button_Delete_Liste = pushButton(this, listButtons, "Button_Delete_Liste", QStringLiteral("Archivieren"));
    listButtons->addStretch();
    Button_Save_ListeDetails =
        pushButton(this, listButtons, "Button_Save_ListeDetails", QStringLiteral("Speichern"));
    Button_Cancel_ListeDetails =
        pushButton(this, listButtons, "Button_Cancel_ListeDetails", QStringLiteral("Abbrechen"));
    auto* lower = new QVBoxLayout;
    lower->addLayout(listButtons);

    Panel_KKListe = new QFrame(this);
    Panel_KKListe->setObjectName(QStringLiteral("Panel_KKListe"));
    auto* kkForm = new QFormLayout(Panel_KKListe);
    Edit_KKName = lineEdit(Panel_KKListe, kkForm, "Edit_KKName", QStringLiteral("Name"));
    Edit_KKNummer = lineEdit(Panel_KKListe, kkForm, "Edit_KKNummer", QStringLiteral("Kassen-Nr."));
    // Limits the length while typing. CheckMasterdataInput tests only whether a number is missing
    // or already taken, not how long it is.
    SetMaxCharacters(Edit_KKNummer, 7);
    lower->addWidget(Panel_KKListe);

    auto* details = new QGroupBox(QStringLiteral("Ansprechpartner"), this);
    details->setObjectName(QStringLiteral("GroupBox_Ansprechpartner"));
    auto* detailsLayout = new QVBoxLayout(details);
    OstraDevDbGrid_Details = rowGrid(details, "OstraDevDbGrid_Details",
                                     {{"Name_1", QStringLiteral("Vorname")},
                                      {"Name_2", QStringLiteral("Name")},
                                      {"Abteilung", QString()},
                                      {"Position", QString()},
                                      {"PLZ", QString()},
                                      {"Ort", QString()}},
                                     &DataSource_Details);
    // The list fits its frame: the texts give way, ending in "…" and showing whole on a hover,
    // the name taking what is left; the postal code shows whole.
    for (int text : {0, 1, 2, 3, 5})
        OstraDevDbGrid_Details->Columns()[text]->SetTextEllipsis(true);
    // Index 1 is Name_2, the surname. The loop above leaves out index 4, the postal code, so that
    // it is not cut short.
    OstraDevDbGrid_Details->Columns()[1]->SetAutoWidth(true);
    OstraDevDbGrid_Details->SetFitColumnsToWidth(true);
    detailsLayout->addWidget(OstraDevDbGrid_Details, 1);
    addEditButtons(details, detailsLayout, "Details", Button_New_Details, Button_Edit_Details,
                   Button_Delete_Details);
    Panel_Edit = new QFrame(details);
    Panel_Edit->setObjectName(QStringLiteral("Panel_Edit"));
    auto* editForm = new QFormLayout(Panel_Edit);
    // These four are plain inputs without a link to the query, whatever their names suggest.
    // Button_Edit_DetailsClick fills them from the current record and SaveDetailsEntry writes them
    // back, so a new field must be added in both places.
    DBEdit_Vorname = lineEdit(Panel_Edit, editForm, "DBEdit_Vorname", QStringLiteral("Vorname"));
    DBEdit_Name = lineEdit(Panel_Edit, editForm, "DBEdit_Name", QStringLiteral("Name"));
    DBEdit_Department = lineEdit(Panel_Edit, editForm, "DBEdit_Department", QStringLiteral("Abteilung"));
    DBEdit_Position = lineEdit(Panel_Edit, editForm, "DBEdit_Position", QStringLiteral("Position"));
    detailsLayout->addWidget(Panel_Edit);
    // An empty holder at first: SearchMasterdata creates the address editor on its first run and
    // puts it in here.
    Panel_AddressEdit = new QFrame(details);
    Panel_AddressEdit->setObjectName(QStringLiteral("Panel_AddressEdit"));
    auto* addressLayout = new QVBoxLayout(Panel_AddressEdit);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(Panel_AddressEdit);

    auto* contacts = new QGroupBox(QStringLiteral("Kontaktdaten"), this);
    contacts->setObjectName(QStringLiteral("GroupBox_Kontaktdaten"));
    auto* contactsLayout = new QVBoxLayout(contacts);
    // The contacts with their buttons, hidden as one while no contact person is chosen.
    Panel_SubDetails = new QFrame(contacts);
    Panel_SubDetails->setObjectName(QStringLiteral("Panel_SubDetails"));
    auto* subDetailsLayout = new QVBoxLayout(Panel_SubDetails);
    subDetailsLayout->setContentsMargins(0, 0, 0, 0);
    OstraDevDbGrid_SubDetails =
        rowGrid(Panel_SubDetails, "OstraDevDbGrid_SubDetails",
                {{"Kontaktart", QString()}, {"Kontakt", QString()}, {"Bemerkungen", QString()}},
                &DataSource_SubDetails);
    subDetailsLayout->addWidget(OstraDevDbGrid_SubDetails, 1);
    addEditButtons(Panel_SubDetails, subDetailsLayout, "SubDetails", Button_New_SubDetails,
                   Button_Edit_SubDetails, Button_Delete_SubDetails);
    contactsLayout->addWidget(Panel_SubDetails, 1);
    Panel_KontaktEdit = new QFrame(contacts);
    Panel_KontaktEdit->setObjectName(QStringLiteral("Panel_KontaktEdit"));
    auto* kontaktForm = new QFormLayout(Panel_KontaktEdit);
    // The entries are loaded when a contact edit starts. Each carries the Kontaktart_ID as its
    // item data, which is the value that gets stored; the shown text is not.
    DBLookupComboBox_Kontaktart = new QComboBox(Panel_KontaktEdit);
    DBLookupComboBox_Kontaktart->setObjectName(QStringLiteral("DBLookupComboBox_Kontaktart"));
    kontaktForm->addRow(QStringLiteral("Kontaktart"), DBLookupComboBox_Kontaktart);
    DBEdit_Kontakt = lineEdit(Panel_KontaktEdit, kontaktForm, "DBEdit_Kontakt", QStringLiteral("Kontakt"));
    DBEdit_Bemerkungen =
        lineEdit(Panel_KontaktEdit, kontaktForm, "DBEdit_Bemerkungen", QStringLiteral("Bemerkungen"));
    auto* availability = new QGroupBox(QStringLiteral("Erreichbarkeit"), Panel_KontaktEdit);
    auto* availabilityLayout = new QHBoxLayout(availability);
    // Makes one labelled input for a time of day. The four calls below follow the columns
    // Erreichbarkeit1von, 1bis, 2von and 2bis, and the save relies on that order when it lists the
    // values.
    const auto picker = [&](const char* name, const QString& label) {
        availabilityLayout->addWidget(new QLabel(label, availability));
        auto* t = new TOstraDevDateTimeEdit(availability, TDateTimeField::Time);
        t->setObjectName(QString::fromLatin1(name));
        availabilityLayout->addWidget(t);
        return t;
    };
    DateTimePicker_Availability1From = picker("DateTimePicker_Availability1From", QStringLiteral("von"));
    DateTimePicker_Availability1To = picker("DateTimePicker_Availability1To", QStringLiteral("bis"));
    DateTimePicker_Availability2From = picker("DateTimePicker_Availability2From", QStringLiteral("und von"));
    DateTimePicker_Availability2To = picker("DateTimePicker_Availability2To", QStringLiteral("bis"));
    kontaktForm->addRow(availability);
    DBRadioGroup_isPrivate = new QGroupBox(QStringLiteral("Kontakt privat?"), Panel_KontaktEdit);
    DBRadioGroup_isPrivate->setObjectName(QStringLiteral("DBRadioGroup_isPrivate"));
    auto* privateLayout = new QHBoxLayout(DBRadioGroup_isPrivate);
    RadioGroup_isPrivate = new QButtonGroup(this);
    const std::pair<const char*, int> choices[] = {{"privat", 1}, {"geschäftlich", 0}, {"unbestimmt", -1}};
    for (const auto& [text, value] : choices) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), DBRadioGroup_isPrivate);
        RadioGroup_isPrivate->addButton(radio, value);
        privateLayout->addWidget(radio);
    }
    kontaktForm->addRow(DBRadioGroup_isPrivate);
    auto* kontaktButtons = new QHBoxLayout;
    Button_Save = pushButton(Panel_KontaktEdit, kontaktButtons, "Button_Save", QStringLiteral("Speichern"));
    Button_Cancel_SubDetails = pushButton(Panel_KontaktEdit, kontaktButtons, "Button_Cancel_SubDetails",
                                          QStringLiteral("Abbrechen"));
    kontaktForm->addRow(kontaktButtons);
    contactsLayout->addWidget(Panel_KontaktEdit);
    contactsLayout->addStretch();

    auto* levels = new QHBoxLayout;
    levels->addWidget(details, 1);
    levels->addWidget(contacts, 1);
    lower->addLayout(levels, 1);
    // Inserts before the last item of the inherited layout, so that one stays at the bottom: with
    // four items present the index is 3. The stretch of 1 gives this block a share in spare
    // height.
    FrameLayout()->insertLayout(FrameLayout()->count() - 1, lower, 1);

    // The slot captures the method pointer by value, because this helper lambda ends with the
    // constructor while the connections live on. CallGuarded surrounds each handler, so a handler
    // may leave by an exception such as the one from Abort.
    const auto click = [this](QPushButton* b, void (TFRAME_KKListe::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { CallGuarded([this, fn] { (this->*fn)(); }); });
    };
    click(Button_New_Liste, &TFRAME_KKListe::Button_New_ListeClick);
    click(Button_Edit_Liste, &TFRAME_KKListe::Button_Edit_ListeClick);
    click(Button_Save_ListeDetails, &TFRAME_KKListe::Button_Save_ListeDetailsClick);
    click(Button_Cancel_ListeDetails, &TFRAME_KKListe::Button_Cancel_ListeDetailsClick);
    click(Button_New_Details, &TFRAME_KKListe::Button_New_DetailsClick);
    click(Button_Edit_Details, &TFRAME_KKListe::Button_Edit_DetailsClick);
    click(Button_Delete_Details, &TFRAME_KKListe::DeleteDetailsEntry);
    click(Button_New_SubDetails, &TFRAME_KKListe::Button_New_SubDetailsClick);
    click(Button_Edit_SubDetails, &TFRAME_KKListe::Button_Edit_SubDetailsClick);
    click(Button_Delete_SubDetails, &TFRAME_KKListe::Button_Delete_SubDetailsClick);
    click(Button_Save, &TFRAME_KKListe::Button_SaveClick);
    click(Button_Cancel_SubDetails, &TFRAME_KKListe::CancelSubDetailsEdit);
    // textEdited fires for the user's typing only, not for setText. That lets Edit_KKNameChange
    // put the stored name back without calling itself.
    connect(Edit_KKName, &QLineEdit::textEdited, this,
            [this] { CallGuarded([this] { Edit_KKNameChange(); }); });
    // Insurer and contact person use the same address editor, so Details_Editing has to decide
    // which of the two edits is ended when a child cancels.
    connect(OnChildCancel, &QAction::triggered, this, [this] {
        Frame_AddressEdit_KKListe->hide();
        if (Details_Editing)
            CancelDetailsEdit();
        else
            CancelMasterdataEdit();
    });

    // As the frame starts: maintenance of insurers and contact persons hidden, input disabled.
    Button_Delete_Liste->hide();
    HideEditButtons();
    Panel_KKListe->hide();
    Panel_Edit->hide();
    Panel_KontaktEdit->hide();
    Panel_SubDetails->hide();
    // The text fields become usable when a contact person edit starts. The time pickers and the
    // private choice are switched by setContactExtrasEnabled.
    for (QWidget* w : {static_cast<QWidget*>(DBEdit_Vorname), static_cast<QWidget*>(DBEdit_Name),
                       static_cast<QWidget*>(DBEdit_Department), static_cast<QWidget*>(DBEdit_Position),
                       static_cast<QWidget*>(DateTimePicker_Availability1From),
                       static_cast<QWidget*>(DateTimePicker_Availability1To),
                       static_cast<QWidget*>(DateTimePicker_Availability2From),
                       static_cast<QWidget*>(DateTimePicker_Availability2To),
                       static_cast<QWidget*>(DBRadioGroup_isPrivate)})
        w->setEnabled(false);
    applyEditRights();
    // Comes last, because opening the list loads the contact persons of the first insurer, and
    // that path touches the panels, grids and buttons created above.
    SearchMasterdata();
}

// Unties grids and events before the members are destroyed.
TFRAME_KKListe::~TFRAME_KKListe()
{
    // The grids are child widgets, deleted by the QWidget base class after the data source members
    // of this class are gone. Without this step they would still point at destroyed sources.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    OstraDevDbGrid_Details->SetDataSource(nullptr);
    OstraDevDbGrid_SubDetails->SetDataSource(nullptr);
    // The handlers capture this frame. Cleared, they cannot be called by a query that closes or
    // moves while the frame is being taken apart.
    for (TADOQuery* query : {&ADOQuery_Liste, &ADOQuery_Details, &ADOQuery_SubDetails}) {
        query->BeforeScroll = nullptr;
        query->AfterScroll = nullptr;
        query->AfterOpen = nullptr;
    }
}

// A connection given to the constructor wins; otherwise the one of the program's data module is
// used. DM must exist in the second case, as it is dereferenced without a test.
TConnection& TFRAME_KKListe::conn() const
{
    return m_connection ? *m_connection : DM->ADOConnection;
}

TOstraHelperClass& TFRAME_KKListe::helper() const
{
    return MasterdataHelper(m_helper);
}

// Gives 0 when there is no user; lock entries and new ids are then made under that number.
int TFRAME_KKListe::userID() const
{
    const TOstraBenutzerClass* user = MasterdataUser(m_helper);
    return user ? user->BenutzerID() : 0;
}

// Without a user the answer is no, so rights are missing rather than assumed.
bool TFRAME_KKListe::MayEditMasterdata() const
{
    const TOstraBenutzerClass* user = MasterdataUser(m_helper);
    return user && user->IstAdmin();
}

// Rights decide about visibility, the edit state about being enabled. Keeping the two apart
// matters: EnableButtons enables buttons across the frame but does not bring back one that was
// hidden here.
void TFRAME_KKListe::applyEditRights()
{
    const bool admin = MayEditMasterdata();
    Button_New_Liste->setVisible(admin);
    Button_Edit_Liste->setVisible(admin);
    Button_New_Details->setVisible(admin);
    Button_Edit_Details->setVisible(admin);
    Button_Edit_SubDetails->setVisible(admin);
}

// Asks for the lock entry of one row, identified by table and id, for the current user at the
// global location. On false the caller must not go on to edit or delete; on true it owes an unlock
// with the same pair.
bool TFRAME_KKListe::lock(const QString& Table, const QString& ID)
{
    return helper().OstraInsertSperrtabellenEintrag(Table, ID, userID(), GlobalStandortID, true);
}

// An empty id is ignored, so the end of an edit can call this without asking whether a lock was
// taken. A new contact person that is cancelled, for instance, has no id yet.
void TFRAME_KKListe::unlock(const QString& Table, const QString& ID)
{
    if (!ID.isEmpty())
        helper().OstraDeleteSperrtabellenEintrag(Table, ID, userID(), GlobalStandortID, false);
}

// ---------------------------------------------------------------------------------------------
// Insurers

void TFRAME_KKListe::SearchMasterdata()
{
    // The editor is created once, on the first search, and reused for insurers and contact persons
    // alike. Its parent is the panel, which deletes it.
    if (!Frame_AddressEdit_KKListe) {
        Frame_AddressEdit_KKListe = new TFrame_AddressEdit(Panel_AddressEdit, &conn(), m_helper);
        Frame_AddressEdit_KKListe->ParentFrame = this;
        Frame_AddressEdit_KKListe->hide();
        Panel_AddressEdit->layout()->addWidget(Frame_AddressEdit_KKListe);
        // The editor's own two buttons stay disabled, because the save and cancel buttons of this
        // frame call its methods. EnableButtons has to repeat this after it has enabled buttons
        // across the frame.
        Frame_AddressEdit_KKListe->Button_SaveAddress->setEnabled(false);
        Frame_AddressEdit_KKListe->Button_Cancel->setEnabled(false);
    }
    // A search during an edit would move the list and thereby cancel that edit, so it is skipped.
    // isVisibleTo is used since isVisible would be false for a shown editor as long as the frame
    // itself is not on screen.
    if (Frame_AddressEdit_KKListe->isVisibleTo(this) || SubDetails_Editing)
        return;
    // Location and archive flag are tested in the join and not in a WHERE. An insurer without a
    // matching address therefore stays in the list, with empty address columns, instead of
    // dropping out.
    const QString join = QStringLiteral("LEFT JOIN  tab_adressen ON (") + MasterdataTableName +
                         QStringLiteral(".Adress_ID = tab_adressen.Adress_ID)") +
                         QStringLiteral("AND (tab_adressen.StandortID = ") + Global + QStringLiteral(")") +
                         QStringLiteral(" AND (tab_adressen.istArchiv = 0)") +
                         QStringLiteral(" LEFT JOIN tab_orte ON (tab_adressen.Ort_ID = tab_orte.Ort_ID) ");
    FSQL.clear();
    FSQL << FSelectFields->SetSQL(&FSearchFields->Fields, Edit_Suchen->text(), MasterdataTableName, join,
                                  true);
    // Opening moves to the first insurer, which loads its contact persons.
    OpenQuerySQL(&ADOQuery_Liste, FSQL.join(QString()));
    Button_Delete_Liste->setText(Action_SetArchivSuche->isChecked() ? QStringLiteral("Dearchivieren")
                                                                    : QStringLiteral("Archivieren"));
    Button_Delete_Liste->hide();
    // With no insurer found the lower levels still have to be emptied. The empty number makes
    // LoadDetailsList run a query that matches no contact person.
    if (ADOQuery_Liste.IsEmpty())
        LoadDetailsList(QString());
}

// The entry for dataset and grid events. Failures end here as a message, and EAbort ends silently,
// since an exception leaving an event would interrupt the move to the record.
void TFRAME_KKListe::loadDetailsOfCurrent()
{
    try {
        LoadDetailsList(CurrentKassenNr());
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Datenbankfehler, bitte Datenbankverbindung überpüfen.\n\rFehlermeldung "
                                  "(evtl. auf Englisch): ") +
                       ExceptionMessage(e),
                   mtError, mbOK);
    }
}

void TFRAME_KKListe::ExtRefreshExecute()
{
    RefreshMasterdataList();
}

// An empty string stands for "no insurer", be the list closed or without rows. Callers test for
// that instead of looking at the query.
QString TFRAME_KKListe::CurrentKassenNr() const
{
    if (!ADOQuery_Liste.Active() || ADOQuery_Liste.IsEmpty())
        return QString();
    return ADOQuery_Liste.FieldByName(QStringLiteral("KassenNr")).AsString();
}

// Runs the last search again and returns to the same insurer. Reopening loses the position, so the
// number is remembered beforehand and located afterwards.
void TFRAME_KKListe::RefreshMasterdataList()
{
    try {
        const QString current = CurrentKassenNr();
        // Reopening and locating would each move the cursor and load contact persons along the
        // way. With the event taken off they are loaded once, below, for the final position.
        const auto afterScroll = ADOQuery_Liste.AfterScroll;
        ADOQuery_Liste.AfterScroll = nullptr;
        ADOQuery_Liste.Close();
        ADOQuery_Liste.Open();
        if (!current.isEmpty())
            ADOQuery_Liste.Locate(QStringLiteral("KassenNr"), current);
        ADOQuery_Liste.AfterScroll = afterScroll;
        // Reads the number again instead of using the remembered one: if that insurer is no longer
        // in the result, the lower level must follow the record that is current now.
        LoadDetailsList(CurrentKassenNr());
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Beim Aktualisieren der Übersicht trat folgende Ausnahme auf:") +
                       ExceptionMessage(e),
                   mtError, mbOK);
    }
}

// The common start of a new and of an existing insurer. The list is disabled so that the current
// record, from which name and number are read later, stays the one being edited. DisableButtons
// has to run before ShowEditButtons, which enables save and cancel again; both callers keep that
// order.
void TFRAME_KKListe::beginMasterdataEntryEdit(bool IsNew)
{
    OstraDevDbGrid_Masterdata->setEnabled(false);
    DisableButtons();
    m_masterdataEditing = true;
    m_masterdataNew = IsNew;
    if (!IsNew) {
        Edit_KKName->setText(ADOQuery_Liste.FieldByName(QStringLiteral("KK_Name")).AsString());
        // The number is the key in the later UPDATE and must not change. The disabled state is
        // also the sign by which IsKassenNrFree knows that there is nothing to check.
        Edit_KKNummer->setEnabled(false);
    }
}

// Starts an empty insurer together with an empty address. No lock is taken, as there is no row to
// protect yet.
void TFRAME_KKListe::Button_New_ListeClick()
{
    if (!MayEditMasterdata())
        return;
    beginMasterdataEntryEdit(true);
    Frame_AddressEdit_KKListe->SetAddressID(QString(), GlobalStandortID);
    Frame_AddressEdit_KKListe->setEnabled(true);
    Frame_AddressEdit_KKListe->show();
    Panel_KKListe->show();
    ShowEditButtons();
    // An earlier edit of an existing insurer may have left this field disabled. It must be enabled
    // here, or IsKassenNrFree would let a number through that is already taken.
    Edit_KKNummer->setEnabled(true);
    Edit_KKNummer->clear();
    Edit_KKName->clear();
}

void TFRAME_KKListe::Action_Open_Edit_SelectedRecordExecute()
{
    if (ADOQuery_Liste.Active() && !ADOQuery_Liste.IsEmpty())
        OpenMasterdataEntryEdit();
}

// Opens the current insurer for editing, unless some level is already in edit. The lock is not
// taken here but with the first real change of the name, so merely looking at an entry blocks
// nobody.
void TFRAME_KKListe::OpenMasterdataEntryEdit()
{
    if (!MayEditMasterdata() || m_masterdataEditing || Details_Editing || SubDetails_Editing)
        return;
    beginMasterdataEntryEdit(false);
    Edit_KKNummer->setText(CurrentKassenNr());
    // The reference stored with the insurer is passed on, not the id from the joined address,
    // which is null when the join finds no address.
    Frame_AddressEdit_KKListe->SetAddressID(
        ADOQuery_Liste.FieldByName(QStringLiteral("Adress_ID_1")).AsString(), GlobalStandortID);
    Frame_AddressEdit_KKListe->setEnabled(true);
    Frame_AddressEdit_KKListe->show();
    Panel_KKListe->show();
    ShowEditButtons();
}

// Takes the lock at the first change of the name. With "Kasse A" stored, typing "Kasse AB" asks
// for it; further keys return early because KKNameChanged is set. A new insurer is left out,
// having no row yet.
void TFRAME_KKListe::Edit_KKNameChange()
{
    if (!m_masterdataEditing || m_masterdataNew || KKNameChanged)
        return;
    const QString stored = ADOQuery_Liste.FieldByName(QStringLiteral("KK_Name")).AsString();
    if (Edit_KKName->text() == stored)
        return;
    if (lock(TabKK, CurrentKassenNr())) {
        KKNameChanged = true;
        // The locked number is kept apart, so the release does not depend on which insurer is
        // current at that time.
        m_lockedKassenNr = CurrentKassenNr();
    } else {
        // Somebody else holds the row: the stored name is put back and the flag stays false, so
        // the next key tries again.
        Edit_KKName->setText(stored);
    }
}

// Tells whether the number may be used for a new insurer, which is the case when the table has no
// row with it. For an existing insurer the field is disabled and the answer is true without a
// query; otherwise it would find its own row and refuse itself.
bool TFRAME_KKListe::IsKassenNrFree(const QString& KassenNr)
{
    if (!Edit_KKNummer->isEnabled())
        return true;
    return conn()
        .Select(
            SqlLinesText({QStringLiteral("SELECT KassenNr"), QStringLiteral("FROM tab_krankenkassen_daten"),
                          QStringLiteral("WHERE KassenNr = ") + q(KassenNr)}))
        .Rows.isEmpty();
}

// Collects what is wrong with an insurer and gives true when there is nothing. While a contact
// person is in edit the insurer's fields are not in play, so the check passes.
bool TFRAME_KKListe::CheckMasterdataInput(QString& Message)
{
    Message.clear();
    if (Details_Editing)
        return true;
    const QString nr = Edit_KKNummer->text().trimmed();
    if (!nr.isEmpty() && !IsKassenNrFree(nr))
        Message = QStringLiteral("Die Krankenkassennummer ist bereits vorhanden,\r\n");
    else if (nr.isEmpty())
        Message = QStringLiteral("Die Krankenkassennummer fehlt,\r\n");
    if (Edit_KKName->text().isEmpty()) {
        // The parts form one sentence, which the caller finishes with "daher kann ...". With
        // number and name missing it reads "Die Krankenkassennummer fehlt, der Krankenkassenname
        // fehlt, daher ..."; if only the name is missing it starts with a capital "Der".
        Message += Message.isEmpty() ? QStringLiteral("Der") : QStringLiteral("der");
        Message += QStringLiteral(" Krankenkassenname fehlt,\r\n");
    }
    return Message.isEmpty();
}

// Saves the address in the editor and returns true only if it was a new one. The caller needs that
// to know whether a row has to be taken away again when the next write fails. With no address in
// edit nothing is saved and the answer is false.
bool TFRAME_KKListe::saveAddress()
{
    TFrame_AddressEdit& editor = *Frame_AddressEdit_KKListe;
    if (!editor.Editing())
        return false;
    // Read before the save, since afterwards the editor may no longer count the address as new.
    const bool isNew = editor.IsNewID;
    editor.SetNewEntryStandortID(GlobalStandortID);
    editor.Button_SaveAddressClick();
    // The editor reports bad input through UserErrorID instead of an exception. Abort turns that
    // into one, so neither the insurer nor the contact person is written after it.
    if (editor.UserErrorID != 0) {
        // Nothing is written while the address is not right.
        if (!editor.UserErrorMessage.isEmpty())
            MessageDlg(editor.UserErrorMessage, mtError, mbOK);
        Abort();
    }
    return isNew;
}

// Takes back an address just inserted when the row that should refer to it could not be written.
void TFRAME_KKListe::undoNewAddress()
{
    TFrame_AddressEdit& editor = *Frame_AddressEdit_KKListe;
    try {
        editor.DeleteAddress(editor.AdressID(), GlobalStandortID, true);
        // After the delete the editor is prepared to insert the address again, as the edit stays
        // open and the user may press save once more.
        editor.PrepareReinsertAdress();
    } catch (const std::exception&) {
        // The save's own failure is the one the user sees.
    }
}

// The save for insurers and contact persons. Input is checked first, then the address is written
// and then the row that refers to it. Failure at any of these steps leaves by exception, with the
// edit still open.
void TFRAME_KKListe::Button_Save_ListeDetailsClick()
{
    QString message;
    if (!CheckMasterdataInput(message)) {
        // Both answers end the save at the Abort below; an answer other than OK also clears
        // CanClose, which CanFrameClose reads.
        if (MessageDlg(message + QStringLiteral("daher kann die Neuanlage nicht abgeschlossen werden."),
                       mtError, mbOK | mbCancel) != mrOk)
            CanClose = false;
        Abort();
    }
    // A contact person needs both names. The focus goes to the first one missing: with only the
    // surname empty the list holds just "Nachname" and DBEdit_Name gets it.
    if (Details_Editing) {
        // A missing name is reported before anything is written.
        QStringList missing;
        if (DBEdit_Vorname->text().isEmpty())
            missing << QStringLiteral("Vorname");
        if (DBEdit_Name->text().isEmpty())
            missing << QStringLiteral("Nachname");
        if (!missing.isEmpty()) {
            ShowMessage(QStringLiteral("Bitte folgende Felder ausfüllen:\n") +
                        missing.join(QLatin1Char('\n')) + QStringLiteral("\n"));
            (missing.first() == QLatin1String("Vorname") ? DBEdit_Vorname : DBEdit_Name)->setFocus();
            Abort();
        }
    }
    // Refused for now, the entry stays open with the user's input (and a frame being closed
    // stays open).
    const bool written = ShowingLockRefusal([&] {
        RefuseLockConflict(conn(), KrankenkasseGesperrtText(), [&] {
            // The address goes first, because its id is a column of the row written next. For an
            // address not yet stored that id may not exist before.
            const bool newAddress = saveAddress();
            try {
                if (Details_Editing)
                    SaveDetailsEntry();
                else if (!Edit_KKNummer->text().isEmpty() && !Edit_KKName->text().isEmpty())
                    WriteMasterdataEntry(Frame_AddressEdit_KKListe->AdressID());
            } catch (...) {
                // No address row stays behind without its insurer or contact person.
                if (newAddress)
                    undoNewAddress();
                // Passed on so that the two enclosing calls still get to see a lock conflict and
                // the user hears of other errors.
                throw;
            }
        });
    });
    // Skips everything below. The flags, panels and locks of the edit remain as they are, ready
    // for another attempt.
    if (!written)
        Abort();
    if (!Details_Editing) {
        unlock(TabKK, m_lockedKassenNr);
        m_lockedKassenNr.clear();
        KKNameChanged = false;
        m_masterdataEditing = false;
        const QString nr = Edit_KKNummer->text();
        Panel_KKListe->hide();
        Frame_AddressEdit_KKListe->hide();
        Frame_AddressEdit_KKListe->setEnabled(false);
        EnableButtons();
        HideEditButtons();
        OstraDevDbGrid_Masterdata->setEnabled(true);
        RefreshMasterdataList();
        // The screens that look insurers up (the insurance card above all) know the new one at once.
        if (DM_GlobalLookup)
            DM_GlobalLookup->Load_Kassen();
        // RefreshMasterdataList goes back to the insurer that was current before, so a newly
        // entered one has to be looked up by its number. If the present search does not include
        // it, Locate fails and the position stays.
        if (ADOQuery_Liste.Locate(QStringLiteral("KassenNr"), nr))
            LoadDetailsList(nr);
    }
}

// One text for the saves and deletes of this frame, whether an insurer, a contact person or a
// contact was refused.
QString KrankenkasseGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Krankenkasse wird"));
}

// Inserts a new insurer or updates the one with the number in the input. Runs inside the guarded
// part of the save, after the address; an exception from here makes the caller remove an address
// it has just added.
void TFRAME_KKListe::WriteMasterdataEntry(const QString& AdressID)
{
    const QString nr = Edit_KKNummer->text();
    const QString name = Edit_KKName->text();
    if (m_masterdataNew) {
        conn().ExecSQL(
            SqlLinesText({QStringLiteral("INSERT INTO tab_krankenkassen_daten"),
                          QStringLiteral("(KassenNr, KK_Name, Adress_ID)"),
                          QStringLiteral("VALUES (") + q(nr) + QStringLiteral(", ") + q(name) +
                              QStringLiteral(", ") + sqlfStringOrNull(AdressID) + QStringLiteral(")")}));
        return;
    }
    // A renamed insurer keeps its number; its address row was updated by the editor.
    QString set = QStringLiteral("SET KK_Name = ") + q(name);
    // Without an address id the column is left out of the UPDATE, so the stored reference
    // survives. The INSERT above writes NULL in that case.
    if (!AdressID.isEmpty())
        set += QStringLiteral(", Adress_ID = ") + q(AdressID);
    conn().ExecSQL(SqlLinesText({QStringLiteral("UPDATE tab_krankenkassen_daten"), set,
                                 QStringLiteral("WHERE KassenNr = ") + q(nr)}));
}

// Cancels by way of the address editor, which belongs to both kinds of edit served by this button.
void TFRAME_KKListe::Button_Cancel_ListeDetailsClick()
{
    Frame_AddressEdit_KKListe->Button_CancelClick();
    HideEditButtons();
    // If CancelMasterdataEdit has run in the meantime, the remembered number is already empty and
    // unlock does nothing, so the lock is not released twice.
    unlock(TabKK, m_lockedKassenNr);
    m_lockedKassenNr.clear();
    KKNameChanged = false;
}

// Ends an insurer edit without writing: lock, inputs, buttons and list go back to browsing. Does
// nothing when no such edit runs, which lets scroll events call it freely.
void TFRAME_KKListe::CancelMasterdataEdit()
{
    if (!m_masterdataEditing)
        return;
    // Cleared first, so that a call arriving from one of the steps below returns at once.
    m_masterdataEditing = false;
    Panel_KKListe->hide();
    Frame_AddressEdit_KKListe->hide();
    Frame_AddressEdit_KKListe->setEnabled(false);
    unlock(TabKK, m_lockedKassenNr);
    m_lockedKassenNr.clear();
    KKNameChanged = false;
    // The order counts. The editor is already hidden, as UpdateDetailsButtons would otherwise
    // return early, and HideEditButtons comes afterwards to disable save and cancel, which
    // EnableButtons leaves enabled while they are visible.
    EnableButtons();
    HideEditButtons();
    UpdateDetailsButtons();
    OstraDevDbGrid_Masterdata->setEnabled(true);
}

void TFRAME_KKListe::AdminDeleteKKEntryClick()
{
    // Insurers are referred to by customers' insurance data: the delete stays refused.
    if (!MayEditMasterdata() || CurrentKassenNr().isEmpty())
        return;
    MessageDlg(
        QStringLiteral("Der gewählte Eintrag konnte nicht gelöscht werden, da ein abhängiger Eintrag in "
                       "einer anderen Tabelle gerade bearbeitet wird."),
        mtError, mbOK);
}

// ---------------------------------------------------------------------------------------------
// Contact persons

QString TFRAME_KKListe::CurrentAnsprechpartnerID() const
{
    // Closed or empty, the list has no current person; the empty string tells callers so.
    if (!ADOQuery_Details.Active() || ADOQuery_Details.IsEmpty())
        return QString();
    return ADOQuery_Details.FieldByName(QStringLiteral("Ansprechpartner_ID")).AsString();
}

// Shows the contact persons of an insurer and brings the lower half of the frame back to browsing.
// An empty number is allowed and gives an empty list.
void TFRAME_KKListe::LoadDetailsList(const QString& KassenNr)
{
    Panel_SubDetails->hide();
    Panel_Edit->hide();
    Panel_KontaktEdit->hide();
    Panel_KKListe->hide();
    if (Frame_AddressEdit_KKListe)
        Frame_AddressEdit_KKListe->hide();
    // The contacts are closed before the persons they belong to. UpdateSubDetailsPanel also takes
    // an open contact query as already loaded, so an old one must not remain open.
    ADOQuery_SubDetails.Close();
    ADOQuery_Details.Close();
    // Adress_ID_1 is the person's own reference, Adress_ID the joined row's, null for an archived
    // or absent address. The condition KL_ID <> '' makes the empty number match nothing, even if
    // there are persons stored with an empty KL_ID.
    ADOQuery_Details.SQL.Assign(
        {QStringLiteral("SELECT tab_ansprechpartner.Name_1, tab_ansprechpartner.Name_2, Abteilung, Position"),
         QStringLiteral(", tab_adressen.Strasse, tab_adressen.Adress_ID, tab_adressen.Bearb_Datum"),
         QStringLiteral(", tab_ansprechpartner.Adress_ID AS Adress_ID_1"),
         QStringLiteral(", tab_orte.PLZ, tab_orte.Ort, tab_orte.Ort_ID"),
         QStringLiteral(", tab_ansprechpartner.Ansprechpartner_ID, tab_ansprechpartner.KL_ID"),
         QStringLiteral(", tab_ansprechpartner.StandortID"), QStringLiteral(" FROM tab_ansprechpartner "),
         QStringLiteral(" LEFT JOIN tab_adressen"),
         QStringLiteral(" ON (tab_adressen.Adress_ID = tab_ansprechpartner.Adress_ID)"),
         QStringLiteral(" AND (tab_adressen.StandortID = tab_ansprechpartner.StandortID)"),
         QStringLiteral(" AND (tab_adressen.istArchiv = 0)"), QStringLiteral(" LEFT JOIN tab_orte"),
         QStringLiteral(" ON (tab_adressen.Ort_ID = tab_orte.Ort_ID)"),
         QStringLiteral(" WHERE KL_ID = ") + q(KassenNr),
         QStringLiteral(" AND tab_ansprechpartner.StandortID = ") + Global,
         QStringLiteral(" AND KL_ID <> ''"), QStringLiteral(" ORDER BY Name_2, Name_1")});
    ADOQuery_Details.Open();
    UpdateDetailsButtons();
    if (!ADOQuery_Details.IsEmpty()) {
        // If opening has already moved to the first person and loaded its contacts, this merely
        // shows the panel; otherwise it loads them now.
        UpdateSubDetailsPanel();
        Button_New_SubDetails->setEnabled(true);
    }
}

// Edit and delete need a person, new needs only an insurer. While the address editor is shown an
// edit is running and DisableButtons has the say, so nothing is changed.
void TFRAME_KKListe::UpdateDetailsButtons()
{
    if (Frame_AddressEdit_KKListe && Frame_AddressEdit_KKListe->isVisibleTo(this))
        return;
    const bool any = ADOQuery_Details.Active() && !ADOQuery_Details.IsEmpty();
    Button_Edit_Details->setEnabled(any);
    Button_Delete_Details->setEnabled(any);
    Button_New_Details->setEnabled(!CurrentKassenNr().isEmpty());
}

// Starts a new contact person for the current insurer, with empty fields and an empty address.
// Both upper grids are disabled, because a scroll in either would cancel the input.
void TFRAME_KKListe::Button_New_DetailsClick()
{
    if (!MayEditMasterdata() || CurrentKassenNr().isEmpty())
        return;
    Panel_KontaktEdit->hide();
    // The empty id marks the person as new. SaveDetailsEntry chooses between INSERT and UPDATE by
    // it, and CancelDetailsEdit finds nothing to unlock.
    m_editAnsprechpartnerID.clear();
    Details_Editing = true;
    for (QLineEdit* e : {DBEdit_Vorname, DBEdit_Name, DBEdit_Department, DBEdit_Position}) {
        e->clear();
        e->setEnabled(true);
    }
    OstraDevDbGrid_SubDetails->setEnabled(false);
    DisableButtons();
    OstraDevDbGrid_Details->setEnabled(false);
    Frame_AddressEdit_KKListe->SetAddressID(QString(), GlobalStandortID);
    Frame_AddressEdit_KKListe->setEnabled(true);
    Frame_AddressEdit_KKListe->show();
    ShowEditButtons();
    OstraDevDbGrid_Masterdata->setEnabled(false);
    Panel_Edit->show();
    DBEdit_Vorname->setFocus();
}

// Opens the current contact person with its address. Unlike the insurer's name, the row is locked
// right at the start and not at the first change.
void TFRAME_KKListe::Button_Edit_DetailsClick()
{
    const QString id = CurrentAnsprechpartnerID();
    if (!MayEditMasterdata() || id.isEmpty() || Details_Editing || SubDetails_Editing)
        return;
    // Comes before any change to flags or widgets, so a refusal leaves the frame as it was.
    if (!lock(TabAP, id))
        return;
    m_editAnsprechpartnerID = id;
    Details_Editing = true;
    const std::pair<QLineEdit*, const char*> fields[] = {{DBEdit_Vorname, "Name_1"},
                                                         {DBEdit_Name, "Name_2"},
                                                         {DBEdit_Department, "Abteilung"},
                                                         {DBEdit_Position, "Position"}};
    for (const auto& [edit, field] : fields) {
        edit->setText(ADOQuery_Details.FieldByName(QString::fromLatin1(field)).AsString());
        edit->setEnabled(true);
    }
    Panel_KontaktEdit->hide();
    OstraDevDbGrid_SubDetails->setEnabled(false);
    DisableButtons();
    OstraDevDbGrid_Details->setEnabled(false);
    Frame_AddressEdit_KKListe->SetAddressID(
        ADOQuery_Details.FieldByName(QStringLiteral("Adress_ID_1")).AsString(), GlobalStandortID);
    Frame_AddressEdit_KKListe->setEnabled(true);
    Frame_AddressEdit_KKListe->show();
    ShowEditButtons();
    OstraDevDbGrid_Masterdata->setEnabled(false);
    Panel_Edit->show();
    DBEdit_Vorname->setFocus();
}

// Writes the contact person and ends its edit. Expects the address to be saved already, since the
// editor's id goes into the row. If the statement fails the exception leaves before the edit state
// is touched, and the input stays.
void TFRAME_KKListe::SaveDetailsEntry()
{
    TFrame_AddressEdit& editor = *Frame_AddressEdit_KKListe;
    if (editor.UserErrorID != 0)
        Abort();
    const QString adressID = editor.AdressID();
    // The order must match the first five columns of the INSERT below. The UPDATE names its
    // columns one by one and does not use this list.
    const QString values = q(DBEdit_Vorname->text()) + QStringLiteral(", ") + q(DBEdit_Name->text()) +
                           QStringLiteral(", ") + q(DBEdit_Department->text()) + QStringLiteral(", ") +
                           q(DBEdit_Position->text()) + QStringLiteral(", ") + q(adressID);
    QString id = m_editAnsprechpartnerID;
    const bool isNew = id.isEmpty();
    if (isNew) {
        // The id is made only now, at the save, so a cancelled input uses up none. The entry held
        // for it is released at the end, or right away if the INSERT fails.
        id = helper().OstraMakeNewID(TabAP, QStringLiteral("AP"), userID(), true);
        try {
            conn().ExecSQL(SqlLinesText({QStringLiteral("INSERT INTO tab_ansprechpartner"),
                                         QStringLiteral("(Name_1, Name_2, Abteilung, Position, Adress_ID, "
                                                        "Ansprechpartner_ID, KL_ID, StandortID)"),
                                         QStringLiteral("VALUES (") + values + QStringLiteral(", ") + q(id) +
                                             QStringLiteral(", ") + q(CurrentKassenNr()) +
                                             QStringLiteral(", ") + Global + QStringLiteral(")")}));
        } catch (...) {
            // m_editAnsprechpartnerID is still empty, so the next attempt counts as new and makes
            // another id.
            unlock(TabAP, id);
            throw;
        }
    } else {
        conn().ExecSQL(SqlLinesText({QStringLiteral("UPDATE tab_ansprechpartner"),
                                     QStringLiteral("SET Name_1 = ") + q(DBEdit_Vorname->text()) +
                                         QStringLiteral(", Name_2 = ") + q(DBEdit_Name->text()) +
                                         QStringLiteral(", Abteilung = ") + q(DBEdit_Department->text()) +
                                         QStringLiteral(", Position = ") + q(DBEdit_Position->text()) +
                                         QStringLiteral(", Adress_ID = ") + q(adressID),
                                     QStringLiteral("WHERE Ansprechpartner_ID = ") + q(id) +
                                         QStringLiteral(" AND StandortID = ") + Global}));
    }
    Panel_Edit->hide();
    // Serves both cases: the lock taken by Button_Edit_DetailsClick and the one for a newly made
    // id.
    unlock(TabAP, id);
    Panel_KKListe->hide();
    Frame_AddressEdit_KKListe->hide();
    Frame_AddressEdit_KKListe->setEnabled(false);
    EnableButtons();
    HideEditButtons();
    // Must be false before the list is loaded again. Opening and locating can scroll, and
    // BeforeScroll would otherwise cancel an edit that has just been saved.
    Details_Editing = false;
    m_editAnsprechpartnerID.clear();
    OstraDevDbGrid_Details->setEnabled(true);
    OstraDevDbGrid_Masterdata->setEnabled(true);
    LoadDetailsList(CurrentKassenNr());
    // The reload starts at the first person in name order; this returns to the saved one.
    ADOQuery_Details.Locate(QStringLiteral("Ansprechpartner_ID"), id);
    (isNew ? Button_New_Details : Button_Edit_Details)->setFocus();
}

// Ends a contact person edit without writing. Called by the cancel path as well as by scroll
// events, and does nothing when no such edit runs.
void TFRAME_KKListe::CancelDetailsEdit()
{
    if (!Details_Editing)
        return;
    // Reset before anything else, so a second call from an event during the steps below stops at
    // the test above.
    Details_Editing = false;
    unlock(TabAP, m_editAnsprechpartnerID);
    const bool hadID = !m_editAnsprechpartnerID.isEmpty();
    m_editAnsprechpartnerID.clear();
    // The parent is taken off while the editor cancels, so its cancel is not passed back to this
    // frame, which is already doing the clean-up. It is set again at once, as the editor is
    // reused.
    if (Frame_AddressEdit_KKListe->Editing()) {
        Frame_AddressEdit_KKListe->ParentFrame = nullptr;
        Frame_AddressEdit_KKListe->Button_CancelClick();
        Frame_AddressEdit_KKListe->ParentFrame = this;
    }
    // Hiding comes before EnableButtons and the update calls, because those leave the buttons
    // alone while the editor is shown.
    Frame_AddressEdit_KKListe->hide();
    Frame_AddressEdit_KKListe->setEnabled(false);
    Panel_KKListe->hide();
    Panel_Edit->hide();
    HideEditButtons();
    OstraDevDbGrid_Masterdata->setEnabled(true);
    EnableButtons();
    UpdateSubDetailsPanel();
    UpdateDetailsButtons();
    OstraDevDbGrid_Details->setEnabled(true);
    OstraDevDbGrid_SubDetails->setEnabled(true);
    (hadID ? Button_Edit_Details : Button_New_Details)->setFocus();
}

// Deletes a contact person with its contacts and its address. Locks are taken for person, contacts
// and address, in that order, and given back in reverse; if one is refused, those already held are
// released and nothing is deleted.
void TFRAME_KKListe::DeleteDetailsEntry()
{
    const QString id = CurrentAnsprechpartnerID();
    if (id.isEmpty())
        return;
    if (!ConfirmDeletion(QStringLiteral("den Ansprechpartner"),
                         ADOQuery_Details.FieldByName(QStringLiteral("Name_2")).AsString()))
        return;
    // Read beforehand, while the person is still the current record. It is the person's own
    // reference, so an address missing from the join is covered too.
    const QString adressID = ADOQuery_Details.FieldByName(QStringLiteral("Adress_ID_1")).AsString();
    bool deleted = false;
    if (lock(TabAP, id)) {
        QStringList contacts;
        if (LockSubDetails(id, contacts)) {
            // A person without an address has nothing to lock here and passes.
            const bool addressLocked =
                adressID.isEmpty() ||
                helper().OstraInsertSperrtabellenEintrag(TabAD, adressID, userID(), GlobalStandortID, true);
            if (addressLocked) {
                try {
                    // Contacts, row and address go together or not at all; refused, all stay.
                    deleted = InteractiveSave(conn(), KrankenkasseGesperrtText(), [&] {
                        // The statements count only once Commit is reached; an exception on the
                        // way leaves the block without it.
                        TTransaction transaction(conn());
                        if (!contacts.isEmpty())
                            conn().ExecSQL(QStringLiteral("DELETE FROM tab_kontakte WHERE KAM_ID=") + q(id) +
                                           QStringLiteral(" AND StandortID = ") + Global);
                        conn().ExecSQL(SqlLinesText({QStringLiteral("DELETE FROM tab_ansprechpartner"),
                                                     QStringLiteral("WHERE Ansprechpartner_ID=") + q(id),
                                                     QStringLiteral("AND StandortID = ") + Global}));
                        if (!adressID.isEmpty())
                            TFrame_AddressEdit::DeleteAddressRows(conn(), adressID, GlobalStandortID);
                        transaction.Commit();
                    });
                } catch (...) {
                    // The same releases as after a normal end, which this path does not reach. The
                    // exception then goes on to the caller.
                    if (!adressID.isEmpty())
                        helper().OstraDeleteSperrtabellenEintrag(TabAD, adressID, userID(), GlobalStandortID,
                                                                 false);
                    UnlockSubDetails(contacts);
                    unlock(TabAP, id);
                    throw;
                }
                if (!adressID.isEmpty())
                    helper().OstraDeleteSperrtabellenEintrag(TabAD, adressID, userID(), GlobalStandortID,
                                                             false);
            }
            UnlockSubDetails(contacts);
        }
        unlock(TabAP, id);
    }
    // Reached when a lock was refused or the delete itself was.
    if (!deleted) {
        // The contact person stays current with its contacts.
        LoadSubDetails(id);
        return;
    }
    LoadDetailsList(CurrentKassenNr());
    // LoadDetailsList enables this button when there are persons but does not disable it, so that
    // is done here once the last person is gone.
    if (ADOQuery_Details.IsEmpty())
        Button_New_SubDetails->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Contacts

void TFRAME_KKListe::LoadSubDetails(const QString& Ansprechpartner_ID)
{
    // Closed first, because the statement is about to be replaced.
    ADOQuery_SubDetails.Close();
    // The left join keeps a contact whose kind is unknown, with an empty Kontaktart. KAM_ID holds
    // the id of the contact person.
    ADOQuery_SubDetails.SQL.Assign(
        {QStringLiteral("SELECT tab_kontaktart.Kontaktart, tab_kontakte.Kontakt, tab_kontakte.Bemerkungen"),
         QStringLiteral(", tab_kontakte.Kontakt_ID, tab_kontakte.KAM_ID"),
         QStringLiteral(", tab_kontaktart.Kontaktart_ID"), QStringLiteral(", tab_kontakte.istPrivat"),
         QStringLiteral(", tab_kontakte.Erreichbarkeit1von"),
         QStringLiteral(", tab_kontakte.Erreichbarkeit1bis"),
         QStringLiteral(", tab_kontakte.Erreichbarkeit2von"),
         QStringLiteral(", tab_kontakte.Erreichbarkeit2bis"), QStringLiteral("FROM tab_kontakte"),
         QStringLiteral(
             "LEFT JOIN tab_kontaktart ON (tab_kontaktart.Kontaktart_ID = tab_kontakte.Kontaktart_ID)"),
         QStringLiteral("WHERE tab_kontakte.KAM_ID = ") + q(Ansprechpartner_ID),
         QStringLiteral("AND StandortID = ") + Global, QStringLiteral("ORDER BY Kontakt_ID")});
    ADOQuery_SubDetails.Open();
    UpdateSubDetailsButtons();
    // The contact person edit switches this grid off, and the reload after its save comes through
    // here, which turns it on again.
    OstraDevDbGrid_SubDetails->setEnabled(true);
    Panel_SubDetails->show();
    Panel_Edit->hide();
    Panel_KontaktEdit->hide();
}

// Both buttons need a current contact. As in UpdateDetailsButtons, nothing is changed while the
// address editor is shown.
void TFRAME_KKListe::UpdateSubDetailsButtons()
{
    if (Frame_AddressEdit_KKListe && Frame_AddressEdit_KKListe->isVisibleTo(this))
        return;
    const bool any = ADOQuery_SubDetails.Active() && !ADOQuery_SubDetails.IsEmpty();
    Button_Edit_SubDetails->setEnabled(any);
    Button_Delete_SubDetails->setEnabled(any);
}

// Brings the contact area in line with the person list. Contacts already loaded are simply shown,
// without a person the area is hidden, and a person whose contacts are not loaded yet gets them
// loaded.
void TFRAME_KKListe::UpdateSubDetailsPanel()
{
    if (ADOQuery_SubDetails.Active()) {
        OstraDevDbGrid_SubDetails->setEnabled(true);
        UpdateSubDetailsButtons();
        Panel_SubDetails->show();
    } else if (!ADOQuery_Details.Active() || ADOQuery_Details.IsEmpty()) {
        OstraDevDbGrid_SubDetails->setEnabled(false);
        Panel_SubDetails->hide();
    } else {
        LoadSubDetails(CurrentAnsprechpartnerID());
    }
}

// Opens an empty contact for the current person. Button_Edit_SubDetailsClick uses it as well, to
// prepare the inputs before filling them, so a change here affects both.
void TFRAME_KKListe::Button_New_SubDetailsClick()
{
    if (CurrentAnsprechpartnerID().isEmpty() || SubDetails_Editing || Details_Editing)
        return;
    OstraDevDbGrid_Masterdata->setEnabled(false);
    Panel_Edit->hide();
    // An empty id means a new contact; the edit path puts its own id in after this call.
    m_editKontaktID.clear();
    SubDetails_Editing = true;
    // Disables the contact's own save and cancel as well, which is why the next two lines turn
    // them on again.
    DisableButtons();
    Button_Cancel_SubDetails->setEnabled(true);
    Button_Save->setEnabled(true);
    // Emptied and read anew for each edit; without the clear the entries would pile up.
    DBLookupComboBox_Kontaktart->clear();
    for (const QVariantList& row :
         conn().Select(QStringLiteral("SELECT Kontaktart_ID, Kontaktart FROM tab_kontaktart")).Rows)
        DBLookupComboBox_Kontaktart->addItem(row.value(1).toString(), row.value(0));
    // No kind is preselected. Index -1 is what Button_SaveClick reports as a missing Kontaktart,
    // so the user has to choose.
    DBLookupComboBox_Kontaktart->setCurrentIndex(-1);
    DBEdit_Kontakt->clear();
    DBEdit_Bemerkungen->clear();
    // Midnight stands for "no time given", here and when a stored time is null.
    for (TOstraDevDateTimeEdit* t : {DateTimePicker_Availability1From, DateTimePicker_Availability1To,
                                     DateTimePicker_Availability2From, DateTimePicker_Availability2To})
        t->setTime(QTime(0, 0));
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // the choice is cleared.
    RadioGroup_isPrivate->setExclusive(false);
    for (QAbstractButton* b : RadioGroup_isPrivate->buttons())
        b->setChecked(false);
    RadioGroup_isPrivate->setExclusive(true);
    Panel_AddressEdit->hide();
    Panel_KontaktEdit->show();
    DBLookupComboBox_Kontaktart->setFocus();
}

// Opens the current contact. The row is locked first; a refusal changes nothing on screen.
void TFRAME_KKListe::Button_Edit_SubDetailsClick()
{
    if (!MayEditMasterdata() || SubDetails_Editing || Details_Editing || !ADOQuery_SubDetails.Active() ||
        ADOQuery_SubDetails.IsEmpty())
        return;
    const QString id = ADOQuery_SubDetails.FieldByName(QStringLiteral("Kontakt_ID")).AsString();
    if (!lock(TabKO, id))
        return;
    // The stored values are collected here and put into the inputs further down, after
    // Button_New_SubDetailsClick has emptied those.
    const QVariant kind = ADOQuery_SubDetails.FieldByName(QStringLiteral("Kontaktart_ID")).AsVariant();
    const QString kontakt = ADOQuery_SubDetails.FieldByName(QStringLiteral("Kontakt")).AsString();
    const QString bemerkungen = ADOQuery_SubDetails.FieldByName(QStringLiteral("Bemerkungen")).AsString();
    const int privat = ADOQuery_SubDetails.FieldByName(QStringLiteral("istPrivat")).AsInteger();
    QList<QTime> times;
    for (const char* f :
         {"Erreichbarkeit1von", "Erreichbarkeit1bis", "Erreichbarkeit2von", "Erreichbarkeit2bis"}) {
        const TField& field = ADOQuery_SubDetails.FieldByName(QString::fromLatin1(f));
        // Only hours and minutes are taken: "08:30:00" is cut to "08:30" and read as 08:30. A text
        // that is no time gives an invalid QTime, which is replaced by 00:00 when the pickers are
        // set.
        times << (field.IsNull() ? QTime(0, 0)
                                 : QTime::fromString(field.AsString().left(5), QStringLiteral("HH:mm")));
    }
    Button_New_SubDetailsClick();
    // Has to follow the call above, which clears the id. Without it the save would insert a second
    // contact instead of updating this one.
    m_editKontaktID = id;
    // findData gives -1 for a kind that is not among the entries; nothing is selected then and the
    // save asks for one.
    DBLookupComboBox_Kontaktart->setCurrentIndex(DBLookupComboBox_Kontaktart->findData(kind));
    DBEdit_Kontakt->setText(kontakt);
    DBEdit_Bemerkungen->setText(bemerkungen);
    const QList<TOstraDevDateTimeEdit*> pickers{
        DateTimePicker_Availability1From, DateTimePicker_Availability1To, DateTimePicker_Availability2From,
        DateTimePicker_Availability2To};
    for (int i = 0; i < pickers.size(); ++i)
        pickers[i]->setTime(times[i].isValid() ? times[i] : QTime(0, 0));
    // Only an existing contact gets the time pickers enabled. A new one is stored with the values
    // they were reset to, '00:00:00' for all four.
    setContactExtrasEnabled(true);
    if (QAbstractButton* b = RadioGroup_isPrivate->button(privat))
        b->setChecked(true);
}

// Checks and writes the contact in edit, then reloads the list and makes the contact current. Kind
// and contact text are required; remarks may be empty.
void TFRAME_KKListe::Button_SaveClick()
{
    if (!SubDetails_Editing) {
        CancelSubDetailsEdit();
        return;
    }
    QStringList missing;
    if (DBLookupComboBox_Kontaktart->currentIndex() < 0)
        missing << QStringLiteral("Kontaktart");
    if (DBEdit_Kontakt->text().isEmpty())
        missing << QStringLiteral("Kontakt");
    if (!missing.isEmpty()) {
        ShowMessage(QStringLiteral("Bitte folgende Felder ausfüllen:\n") + missing.join(QLatin1Char('\n')) +
                    QStringLiteral("\n"));
        Abort();
    }
    const QString kam = CurrentAnsprechpartnerID();
    const int privat = RadioGroup_isPrivate->checkedId() == -1 && !RadioGroup_isPrivate->checkedButton()
                           ? -1
                           : RadioGroup_isPrivate->checkedId();
    // A copy that writeContact fills in for a new contact. Whether it is new is therefore noted in
    // the next line, before the id is set.
    QString id = m_editKontaktID;
    const bool isNew = id.isEmpty();
    const QString kind = QString::number(DBLookupComboBox_Kontaktart->currentData().toInt());
    // The four times in the column order of the INSERT, for example '08:00:00', '12:00:00',
    // '13:00:00', '17:00:00'. The UPDATE reads the pickers itself.
    const QString times = timeSQL(DateTimePicker_Availability1From) + QStringLiteral(", ") +
                          timeSQL(DateTimePicker_Availability1To) + QStringLiteral(", ") +
                          timeSQL(DateTimePicker_Availability2From) + QStringLiteral(", ") +
                          timeSQL(DateTimePicker_Availability2To);
    // Refused, the contact stays in edit as typed, for a later save.
    if (!InteractiveSave(conn(), KrankenkasseGesperrtText(),
                         [&] { writeContact(id, isNew, kam, kind, privat, times); }))
        return;
    Panel_KontaktEdit->hide();
    Panel_AddressEdit->show();
    // Reset before the reload, since opening and locating can scroll and BeforeScroll would then
    // cancel this edit.
    SubDetails_Editing = false;
    m_editKontaktID.clear();
    setContactExtrasEnabled(false);
    // Uses the local id, because the member has just been cleared. It covers the lock of an edited
    // contact and the entry of a newly made id.
    unlock(TabKO, id);
    LoadSubDetails(kam);
    // The reload starts with the lowest Kontakt_ID; this returns to the saved contact.
    ADOQuery_SubDetails.Locate(QStringLiteral("Kontakt_ID"), id);
    EnableButtons();
    UpdateSubDetailsPanel();
    OstraDevDbGrid_Masterdata->setEnabled(true);
    QPushButton* next = isNew ? Button_New_SubDetails : Button_Edit_SubDetails;
    if (next->isEnabled())
        next->setFocus();
}

// Writes the contact from the inputs. The id is passed by reference: given for an UPDATE, and
// filled in here for an INSERT, so that the caller can unlock and locate it. The kind arrives as a
// number in text form and is joined in without quotes.
void TFRAME_KKListe::writeContact(QString& id, bool isNew, const QString& kam, const QString& kind,
                                  int privat, const QString& times)
{
    if (isNew) {
        // Contacts of this directory are numbered over the shared rows of 60000.
        id = helper().OstraMakeNewID(TabKO, QStringLiteral("KO"), userID(), true);
        try {
            conn().ExecSQL(SqlLinesText(
                {QStringLiteral("INSERT INTO tab_kontakte"),
                 QStringLiteral("(Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt, Bemerkungen,"),
                 QStringLiteral(" Erreichbarkeit1von, Erreichbarkeit1bis, Erreichbarkeit2von, "
                                "Erreichbarkeit2bis, istPrivat)"),
                 QStringLiteral("VALUES (") + q(id) + QStringLiteral(", ") + Global + QStringLiteral(", ") +
                     q(kam) + QStringLiteral(", ") + kind + QStringLiteral(", ") + q(DBEdit_Kontakt->text()) +
                     QStringLiteral(", ") + q(DBEdit_Bemerkungen->text()) + QStringLiteral(", ") + times +
                     QStringLiteral(", ") + QString::number(privat) + QStringLiteral(")")}));
        } catch (...) {
            // The next try makes an id again.
            unlock(TabKO, id);
            id.clear();
            throw;
        }
    } else {
        // Here the columns are set by name, so each time is fetched from its picker; the joined
        // list of times fits only the INSERT. The person a contact belongs to is not changed.
        conn().ExecSQL(SqlLinesText(
            {QStringLiteral("UPDATE tab_kontakte"),
             QStringLiteral("SET Kontaktart_ID = ") + kind + QStringLiteral(", Kontakt = ") +
                 q(DBEdit_Kontakt->text()) + QStringLiteral(", Bemerkungen = ") +
                 q(DBEdit_Bemerkungen->text()),
             QStringLiteral(", Erreichbarkeit1von = ") + timeSQL(DateTimePicker_Availability1From) +
                 QStringLiteral(", Erreichbarkeit1bis = ") + timeSQL(DateTimePicker_Availability1To) +
                 QStringLiteral(", Erreichbarkeit2von = ") + timeSQL(DateTimePicker_Availability2From) +
                 QStringLiteral(", Erreichbarkeit2bis = ") + timeSQL(DateTimePicker_Availability2To) +
                 QStringLiteral(", istPrivat = ") + QString::number(privat),
             QStringLiteral("WHERE Kontakt_ID = ") + q(id) + QStringLiteral(" AND StandortID = ") + Global}));
    }
}

// Ends a contact edit without writing. Scroll events of all three queries call it, and so does the
// cancel button; with no contact in edit it returns at once.
void TFRAME_KKListe::CancelSubDetailsEdit()
{
    if (!SubDetails_Editing)
        return;
    Panel_KontaktEdit->hide();
    Panel_AddressEdit->show();
    // For a new contact the id is still empty and nothing is released. The id is needed again in
    // the next line, so it is cleared only after that.
    unlock(TabKO, m_editKontaktID);
    const bool hadID = !m_editKontaktID.isEmpty();
    m_editKontaktID.clear();
    SubDetails_Editing = false;
    setContactExtrasEnabled(false);
    EnableButtons();
    UpdateSubDetailsPanel();
    OstraDevDbGrid_Masterdata->setEnabled(true);
    QPushButton* next = hadID ? Button_Edit_SubDetails : Button_New_SubDetails;
    if (next->isEnabled())
        next->setFocus();
}

// Deletes the current contact after a question. The lock comes after the answer, so an open
// question does not block other users.
void TFRAME_KKListe::Button_Delete_SubDetailsClick()
{
    if (!ADOQuery_SubDetails.Active() || ADOQuery_SubDetails.IsEmpty())
        return;
    const QString id = ADOQuery_SubDetails.FieldByName(QStringLiteral("Kontakt_ID")).AsString();
    if (!ConfirmDeletion(QStringLiteral("den Kontakt"),
                         ADOQuery_SubDetails.FieldByName(QStringLiteral("Kontakt")).AsString()))
        return;
    const QString kam = CurrentAnsprechpartnerID();
    Panel_Edit->hide();
    Panel_KontaktEdit->hide();
    // Marks the level as busy although nothing is being typed: a search or another edit started
    // meanwhile, for instance while a message is open, is turned away by this flag.
    SubDetails_Editing = true;
    // The common ending for success, refusal and failure. The flag is reset before the reload, so
    // that the scrolling it causes does not count as leaving an edit.
    const auto finish = [&] {
        SubDetails_Editing = false;
        LoadSubDetails(kam);
        UpdateSubDetailsPanel();
        unlock(TabKO, id);
    };
    try {
        if (lock(TabKO, id)) {
            // Looks how many rows the delete would hit. If the contact has been removed elsewhere
            // in the meantime the count is 0, and the message shows that number instead of a
            // delete being sent.
            const int count =
                conn()
                    .Select(SqlLinesText({QStringLiteral("SELECT Kontakt_ID, StandortID FROM tab_kontakte"),
                                          QStringLiteral("WHERE Kontakt_ID = ") + q(id),
                                          QStringLiteral("AND StandortID = ") + Global}))
                    .Rows.size();
            if (count == 1) {
                // Refused, the contact stays.
                InteractiveSave(conn(), KrankenkasseGesperrtText(), [&] {
                    conn().ExecSQL(
                        SqlLinesText({QStringLiteral("DELETE FROM tab_kontakte"), QStringLiteral("WHERE 1=1"),
                                      QStringLiteral("AND Kontakt_ID=") + q(id),
                                      QStringLiteral("AND StandortID = ") + Global}));
                });
            } else {
                MessageDlg(
                    QStringLiteral("Versuch, eine unrichtige Anzahl Kontakte zu löschen (Fehlercode: ") +
                        QString::number(count) +
                        QStringLiteral(").\r\nBitte wenden Sie sich an Ihren Administrator."),
                    mtError, mbOK);
            }
        }
    } catch (...) {
        // Without this a failed statement would leave the flag set and the lock in place; the
        // error is passed on afterwards.
        finish();
        throw;
    }
    finish();
}

// Locks the contacts of a person, all or none. On success the list holds the locked ids for
// UnlockSubDetails; a person without contacts gives true with an empty list.
bool TFRAME_KKListe::LockSubDetails(const QString& Ansprechpartner_ID, QStringList& List)
{
    List.clear();
    const TSqlRows rows =
        conn().Select(QStringLiteral("SELECT Kontakt_ID FROM tab_kontakte WHERE KAM_ID = ") +
                      q(Ansprechpartner_ID) + QStringLiteral(" AND StandortID = ") + Global);
    for (const QVariantList& row : rows.Rows) {
        const QString id = row.value(0).toString();
        if (!lock(TabKO, id)) {
            // Gives back what was gained so far, newest first: if the third of three contacts is
            // refused, the second and then the first are released, and the caller gets an empty
            // list.
            for (auto it = List.crbegin(); it != List.crend(); ++it)
                unlock(TabKO, *it);
            List.clear();
            return false;
        }
        List << id;
    }
    return true;
}

// Releases the ids gathered by LockSubDetails and empties the list, so calling it again has no
// effect.
void TFRAME_KKListe::UnlockSubDetails(QStringList& List)
{
    for (const QString& id : List)
        unlock(TabKO, id);
    List.clear();
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TFRAME_KKListe::HasUnsavedInput() const
{
    // A contact person in edit counts as unsaved even if nothing was typed, whereas an insurer is
    // compared with its stored values below.
    if (Details_Editing)
        return true;
    // The comparison is with the current insurer in the list. For a new one the inputs begin empty
    // and so differ from it, which makes the question appear even before anything is typed.
    if (m_masterdataEditing && Panel_KKListe->isVisibleTo(this) &&
        (Edit_KKName->text() != ADOQuery_Liste.FieldByName(QStringLiteral("KK_Name")).AsString() ||
         Edit_KKNummer->text() != CurrentKassenNr()))
        return true;
    return (Frame_AddressEdit_KKListe && Frame_AddressEdit_KKListe->Editing()) || SubDetails_Editing;
}

// Asks about unsaved input before the frame closes: answer 1 saves, 2 discards, and any other
// keeps the frame open. The base class is asked only if closing is still allowed after that.
bool TFRAME_KKListe::CanFrameClose()
{
    CanClose = true;
    if (HasUnsavedInput()) {
        switch (helper().OstraChange3QuestionDialog(1, QString(), QString())) {
        case 1:
            try {
                if (SubDetails_Editing)
                    Button_SaveClick();
                else
                    Button_Save_ListeDetailsClick();
            } catch (const EAbort&) {
                // The save stopped, be it for missing input or a refused lock. The frame stays
                // open so that the input is not lost.
                return false;
            }
            break;
        case 2:
            if (SubDetails_Editing)
                CancelSubDetailsEdit();
            else
                Button_Cancel_ListeDetailsClick();
            break;
        default:
            CanClose = false;
            break;
        }
    }
    return CanClose && TFRAME_DEFAULT_LIST::CanFrameClose();
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TFRAME_KKListe::setContactExtrasEnabled(bool Enabled)
{
    // Disabling the group box disables the radio buttons in it. DisableButtons and EnableButtons
    // pass over radio buttons, so this is the place that governs them.
    for (QWidget* w : {static_cast<QWidget*>(DateTimePicker_Availability1From),
                       static_cast<QWidget*>(DateTimePicker_Availability1To),
                       static_cast<QWidget*>(DateTimePicker_Availability2From),
                       static_cast<QWidget*>(DateTimePicker_Availability2To),
                       static_cast<QWidget*>(DBRadioGroup_isPrivate)})
        w->setEnabled(Enabled);
}

// Blocks the buttons across the frame for the time of an edit, including those inside the address
// editor, as findChildren searches all levels. Callers then enable the few that the edit needs.
void TFRAME_KKListe::DisableButtons()
{
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (!qobject_cast<QRadioButton*>(b))
            b->setEnabled(false);
    // The frame can still be closed or minimized during an edit; CanFrameClose asks about the
    // input then.
    Button_Close->setEnabled(true);
    Button_MiniMize->setEnabled(true);
}

// Undoes DisableButtons by enabling everything and then taking back what must stay off. Call it
// after the address editor is hidden and the edit buttons' visibility is known, since both are
// looked at here.
void TFRAME_KKListe::EnableButtons()
{
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (!qobject_cast<QRadioButton*>(b))
            b->setEnabled(true);
    // What starts disabled stays so.
    Button_Save_ListeDetails->setEnabled(Button_Save_ListeDetails->isVisibleTo(this));
    Button_Cancel_ListeDetails->setEnabled(Button_Cancel_ListeDetails->isVisibleTo(this));
    // The editor's own buttons were enabled by the loop as well and go back to disabled, because
    // saving and cancelling run through this frame.
    if (Frame_AddressEdit_KKListe) {
        Frame_AddressEdit_KKListe->Button_SaveAddress->setEnabled(false);
        Frame_AddressEdit_KKListe->Button_Cancel->setEnabled(false);
    }
    // Comes last, to narrow the general enabling down to what the current insurer, person and
    // contact allow.
    UpdateDetailsButtons();
    UpdateSubDetailsButtons();
}

// Shows save and cancel for an insurer or contact person edit. Has to follow DisableButtons, which
// would switch them off again.
void TFRAME_KKListe::ShowEditButtons()
{
    Button_Save_ListeDetails->show();
    Button_Save_ListeDetails->setEnabled(true);
    Button_Cancel_ListeDetails->show();
    Button_Cancel_ListeDetails->setEnabled(true);
}

// Takes save and cancel away at the end of an edit. They are disabled as well as hidden.
void TFRAME_KKListe::HideEditButtons()
{
    Button_Save_ListeDetails->setEnabled(false);
    Button_Save_ListeDetails->hide();
    Button_Cancel_ListeDetails->setEnabled(false);
    Button_Cancel_ListeDetails->hide();
}

// Makes the frame known under its class name, so it can be created by that name, and adds a step
// for when it is shown.
void RegisterKKListeModule()
{
    RegisterClass<TFRAME_KKListe>(QStringLiteral("TFRAME_KKListe"));
    TFrameClassHooks hooks;
    // The constructor has normally searched already, so this searches only when the list is
    // closed, and an open result with its position is left alone. The cast gives null for a widget
    // of another class, which is then ignored.
    hooks.AfterShow = [](QWidget* frame, bool) {
        if (auto* list = dynamic_cast<TFRAME_KKListe*>(frame); list && !list->ADOQuery_Liste.Active())
            list->SearchMasterdata();
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_KKListe"), hooks);
}
