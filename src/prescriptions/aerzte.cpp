/*
 * Lets the user search the doctors, edit one doctor's record and edit the practice sites that
 * belong to it. The list frame only reads and passes the Arzt_ID of the chosen row to the main
 * form; the record frame is filled through Load_Arztdaten. A save runs from Check_Save_Arzt
 * through InteractiveSave into Post, whose hooks reserve a key for a new row and give the
 * reservation back once the row is written. The site dialog follows the same pattern with a query
 * and a reservation of its own, after which the record frame reads its site list again.
 */
#include "prescriptions/aerzte.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "platform/textcut.h"
#include "platform/waitcursor.h"
#include "prescriptions/bsnr.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// True while a record is open for change, so that there is something to post or to cancel.
bool editing(const TDataSet& ds)
{
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

bool isEnterKey(QEvent* event)
{
    // The type is tested first because the cast below is valid for key events only. Key_Return is
    // the main key, Key_Enter the one on the number pad.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Returns the new column so that the caller can go on setting it up, as the list does for its
// hint, sorting and width.
TOstraDevColumn* addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width)
{
    TOstraDevColumn* column = grid->Columns().Add(QString::fromLatin1(field), title, width);
    column->SetReadOnly(true);
    return column;
}

// A doubled-quote text in double quotes.
QString doubleQuoted(const QString& text)
{
    // replace changes the string in place, so it works on a copy. For example, the text a "b"
    // becomes "a ""b""".
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Binds the edit to one field of the source and appends it as the next row, so the order of the
// calls is the order of the rows on the form.
TDBEdit* addEdit(QWidget* parent, QFormLayout* form, TDataSource* source, const char* name, const char* field,
                 const QString& label)
{
    auto* e = new TDBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetDataSource(source);
    e->SetDataField(QString::fromLatin1(field));
    form->addRow(label, e);
    return e;
}

// The box works on two sources: the list source offers the places, and the data source holds the
// record that receives the chosen one. What is stored is the Ort_ID; the name of the place is only
// shown.
TDBLookupComboBox* addOrtBox(QWidget* parent, TDataSource* list, TDataSource* data)
{
    auto* box = new TDBLookupComboBox(parent);
    box->setObjectName(QStringLiteral("DBLookupComboBox_Ort"));
    box->SetListSource(list);
    box->SetKeyField(QStringLiteral("Ort_ID"));
    box->SetListField(QStringLiteral("Ort"));
    box->SetDataSource(data);
    box->SetDataField(QStringLiteral("Ort_ID"));
    return box;
}

} // namespace

// --- shared ---

void LoadOrteByPLZ(TADOQuery& Query, const QString& PLZ)
{
    // Fewer than three characters close the query and so empty the place list, which keeps a short
    // prefix from fetching a large part of the table. Typing 01 closes it, 010 searches for 010%.
    if (PLZ.size() < 3) {
        Query.Close();
        return;
    }
    SetQueryLines(Query, {QStringLiteral("SELECT Ort_ID,PLZ,Ort FROM tab_orte"), QStringLiteral("WHERE 1"),
                          QStringLiteral("AND"),
                          QStringLiteral("PLZ LIKE ") + sqlfString(PLZ.trimmed() + QLatin1Char('%'), true),
                          QStringLiteral("ORDER BY Ort")});
    Query.Open();
}

// Finds one place by its key, where LoadOrteByPLZ finds all places under a postcode prefix. Both
// select the same columns, so the lookup box and the postcode field can work with either result.
void LoadOrteByID(TADOQuery& Query, const QVariant& Ort_ID)
{
    SetQueryLines(Query, {QStringLiteral("SELECT Ort_ID,PLZ,Ort FROM tab_orte"), QStringLiteral("WHERE 1"),
                          QStringLiteral("AND"),
                          QStringLiteral("Ort_ID = ") + sqlfSingleQuoted(Ort_ID.toString(), true),
                          QStringLiteral("ORDER BY Ort")});
    Query.Open();
}

// Collects the objections to a doctor's number into one text and leaves the decision to the
// caller; an empty result means there are none. An empty number gives no warning here, because
// Check_Save_Arzt refuses it as a missing required field.
QString LANRWarning(TConnection& Connection, const QString& VertragsArztNr, const QString& Arzt_ID)
{
    if (VertragsArztNr.isEmpty())
        return QString();
    QString message;
    TADOQuery query(&Connection);
    query.LockType = ltReadOnly;
    // The doctor's own row is left out, or saving an existing doctor again would report that
    // doctor as the duplicate. A new doctor has no Arzt_ID yet at this point, since the key is
    // made in beforePost.
    query.SQL.Add(QStringLiteral("SELECT Name_1 FROM tab_aerzte WHERE VertragsArztNr=") +
                  sqlfString(VertragsArztNr, true) + QStringLiteral(" AND Arzt_ID<>") +
                  sqlfString(Arzt_ID, true));
    query.Open();
    QStringList names;
    for (query.First(); !query.Eof(); query.Next())
        names << query.Fields(0).AsString();
    if (!names.isEmpty())
        message = QStringLiteral("Ein Arzt mit dieser LANR existiert bereits: ") +
                  doubleQuoted(names.join(QStringLiteral(", "))) + QStringLiteral("\n\r");
    // The input field lets through up to ten digits, so both 8 and 10 digits end up here. The
    // sentence is added to a duplicate warning if there is one, and the user sees both at once.
    if (VertragsArztNr.size() != 9)
        message += QStringLiteral("Die LANR muss 9 stellig sein!");
    return message;
}

// --- list ---

TFRAME_Aerzte_Uebersicht_OstraDevCtrl::TFRAME_Aerzte_Uebersicht_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent), ADOQuery_Aerzte(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Ärzteliste "));
    ADOQuery_Aerzte->Name = QStringLiteral("ADOQuery_Aerzte");
    ADOQuery_Aerzte->LockType = ltReadOnly;
    // Each search opens this query again, so the hook runs for the first filling of the list and
    // for every later one.
    ADOQuery_Aerzte->AfterOpen = [this](TDataSet& ds) {
        RefreshAbfragemenge(&ds, 0);
        OstraDevDbGrid_MasterdataGridSortChange();
    };
    // Lets every record through: the hook hides nothing and serves only to call
    // RefreshAbfragemenge while a filter is being applied.
    ADOQuery_Aerzte->OnFilterRecord = [this](TDataSet& ds, bool& accept) {
        accept = true;
        RefreshAbfragemenge(&ds, 0);
    };
    DataSource_Aerzte.Name = QStringLiteral("DataSource_Aerzte");
    DataSource_Aerzte.SetDataSet(ADOQuery_Aerzte.get());

    // The columns of tab_orte need the join that AerzteSuche hands over together with this list.
    // The aliases Arzt and Anschrift are the field names two of the grid columns below are bound
    // to, so a change of name has to be made in both places.
    FSelectFields->Fields = {
        QStringLiteral("tab_aerzte.Arzt_ID"), QStringLiteral("tab_aerzte.VertragsarztNr"),
        QStringLiteral("CWS ( ) [tab_aerzte.Name_1,tab_aerzte.Name_2] AS Arzt"),
        QStringLiteral("CWS ( ) [tab_orte.PLZ,tab_orte.Ort,tab_aerzte.Strasse] AS Anschrift")};

    // The toolbar, a double click in the grid and the Enter key all trigger this one action, so
    // the CallGuarded around its handler covers all three ways in.
    Action_Edit_Arzt = new QAction(QStringLiteral("Arztdaten bearbeiten"), this);
    Action_Edit_Arzt->setObjectName(QStringLiteral("Action_Edit_Arzt"));
    connect(Action_Edit_Arzt, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Edit_ArztExecute(); }); });
    ToolBar_Buttons->addSeparator();
    ToolBar_Buttons->addAction(Action_Edit_Arzt);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    addColumn(grid, "VertragsArztNr", QStringLiteral("Vt-ANr"), 90)->Description =
        QStringLiteral("Vertragsarztnummer");
    TOstraDevColumn* arzt = addColumn(grid, "Arzt", QStringLiteral("Arzt"), 250);
    arzt->SetSortState(ssAscending);
    TOstraDevColumn* anschrift = addColumn(grid, "Anschrift", QStringLiteral("Anschrift"), 350);
    // The list fits its frame: the doctor and the address give way, ending in "…" and showing
    // whole on a hover, the address taking what is left; the number shows whole.
    arzt->SetTextEllipsis(true);
    anschrift->SetTextEllipsis(true);
    anschrift->SetAutoWidth(true);
    grid->SetFitColumnsToWidth(true);
    TOstraDevDbGridExportOptions exportOptions = grid->ExportOptions();
    exportOptions.ExportDialogTitle = QStringLiteral("Ärzteliste exportieren");
    exportOptions.ExportFileFormats = efCSV | efHTML;
    grid->SetExportOptions(exportOptions);
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) { Action_Edit_Arzt->trigger(); };
    grid->OnIndicatorsDblClick = [this](TOstraDevDbGrid*) { Action_Edit_Arzt->trigger(); };
    grid->installEventFilter(this);
    grid->SetDataSource(&DataSource_Aerzte);
}

TFRAME_Aerzte_Uebersicht_OstraDevCtrl::~TFRAME_Aerzte_Uebersicht_OstraDevCtrl()
{
    // The query is a member and is destroyed after this body has run. Its handlers capture this
    // and call into the frame, so they are taken off first; otherwise an event during the teardown
    // would reach a half-destroyed object.
    ADOQuery_Aerzte->AfterOpen = nullptr;
    ADOQuery_Aerzte->OnFilterRecord = nullptr;
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    // The first search has no term. It is made here and not in the constructor, after the base
    // class has finished its own part.
    AerzteSuche(QString());
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::AerzteSuche(const QString& Suchbegriff)
{
    // FSQL is a member and still holds the statement of the last search, so it is emptied before
    // the new one is added.
    FSQL.clear();
    // The left join keeps doctors without a matching place in the list; an inner join would drop
    // them.
    FSQL << FSelectFields->SetSQL(
        &FSearchFields->Fields, Suchbegriff, QStringLiteral("tab_aerzte"),
        QStringLiteral(" LEFT JOIN tab_orte ON (tab_orte.Ort_ID = tab_aerzte.Ort_ID)"), false);
    OpenQuerySQL(ADOQuery_Aerzte.get(), FSQL.join(QString()));
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    AerzteSuche(Edit_Suchen->text());
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    // Takes the text as it stands in the search box now, so a refresh also applies a term that was
    // typed but not yet searched for.
    AerzteSuche(Edit_Suchen->text());
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::Action_MasterData_FirstExecute()
{
    // The number selects the move: 0 goes to the first record, 1 to the prior, 2 to the next and 3
    // to the last, as this method and the three after it use it.
    NavigateQuery(ADOQuery_Aerzte.get(), 0);
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_Aerzte.get(), 1);
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_Aerzte.get(), 2);
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_Aerzte.get(), 3);
}

void TFRAME_Aerzte_Uebersicht_OstraDevCtrl::Action_Edit_ArztExecute()
{
    // With a closed or empty list there is no current row whose Arzt_ID could be read, and without
    // the main form there is nothing to open the record in.
    if (!ADOQuery_Aerzte->Active() || ADOQuery_Aerzte->IsEmpty() || !FORM_HF)
        return;
    FORM_HF->LoadFrame_Arzt(ADOQuery_Aerzte->FieldByName(QStringLiteral("Arzt_ID")).AsString());
}

bool TFRAME_Aerzte_Uebersicht_OstraDevCtrl::CanPrint()
{
    // The base class is asked first, so a refused print adds no dataset to the report.
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("Aerzteliste"), ADOQuery_Aerzte.get());
    return true;
}

bool TFRAME_Aerzte_Uebersicht_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Masterdata && isEnterKey(event)) {
        Action_Edit_Arzt->trigger();
        // True stops the event here, so the grid does not also act on the Enter key. Events of
        // other objects and other keys go on to the base class.
        return true;
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}

// --- record ---

TFRAME_AerzteStammdaten_OstraDevCtrl::TFRAME_AerzteStammdaten_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent),
      ADOQuery_Arzt_Stammdaten(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Arzt_BS(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Orte(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Neuen Arzt erfassen..."));
    // Pairs each query with its data source and builds both names from one stem: Arzt_BS gives
    // ADOQuery_Arzt_BS and DataSource_Arzt_BS.
    for (auto [ds, src, name] :
         {std::tuple{ADOQuery_Arzt_Stammdaten.get(), &DataSource_Arzt_Stammdaten, "Arzt_Stammdaten"},
          std::tuple{ADOQuery_Arzt_BS.get(), &DataSource_Arzt_BS, "Arzt_BS"},
          std::tuple{ADOQuery_Orte.get(), &DataSource_Orte, "Orte"}}) {
        ds->Name = QStringLiteral("ADOQuery_") + QString::fromLatin1(name);
        src->Name = QStringLiteral("DataSource_") + QString::fromLatin1(name);
        src->SetDataSet(ds);
    }
    // Of the three queries only the doctor's can be written. The sites are changed in
    // TFORM_DLG_BTS_EDIT through a query of its own, and the places are merely looked up.
    ADOQuery_Arzt_BS->LockType = ltReadOnly;
    ADOQuery_Orte->LockType = ltReadOnly;
    DataSource_Arzt_BS.AutoEdit = false;

    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    // The fields are those of a SELECT *, so their labels are set once the query is open.
    arzt.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Name_1")).SetDisplayLabel(QStringLiteral("Titel / Name"));
        ds.FieldByName(QStringLiteral("VertragsArztNr"))
            .SetDisplayLabel(QStringLiteral("Vertragsarztnummer"));
        ds.FieldByName(QStringLiteral("Bezeichnung")).SetDisplayLabel(QStringLiteral("Praxisbez."));
    };
    // A new doctor starts with 0 in both fields instead of null. For Koronarsport this is the
    // value the check box below treats as unchecked.
    arzt.OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Koronarsport")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("istArchiv")).SetAsInteger(0);
    };
    // The flag is raised as soon as the record enters edit, before any value differs. It therefore
    // means that an edit has begun, and beforePost still has to find out whether anything really
    // changed.
    arzt.AfterEdit = [this](TDataSet&) {
        FDataChanged = true;
        updateActionImages();
    };
    arzt.AfterInsert = [this](TDataSet&) {
        FDataChanged = true;
        updateActionImages();
    };
    // The key handling hangs on the dataset's own events and not on the save button, so a Post
    // passes through it wherever it is called.
    arzt.BeforePost = [this](TDataSet&) { beforePost(); };
    arzt.AfterPost = [this](TDataSet&) { afterPost(); };
    arzt.AfterScroll = [this](TDataSet&) { SetArztCaption(); };

    Action_Save_Arzt_MasterDetailData = new QAction(QStringLiteral("Speichern"), this);
    Action_Save_Arzt_MasterDetailData->setObjectName(QStringLiteral("Action_Save_Arzt_MasterDetailData"));
    Action_Save_Arzt_MasterDetailData->setToolTip(QStringLiteral("Speichern"));
    Action_Cancel_Arzt_MasterDetailData = new QAction(QStringLiteral("Verwerfen"), this);
    Action_Cancel_Arzt_MasterDetailData->setObjectName(QStringLiteral("Action_Cancel_Arzt_MasterDetailData"));
    Action_Cancel_Arzt_MasterDetailData->setToolTip(QStringLiteral("Änderungen verwerfen (Cancel)"));
    Action_New_BTS = new QAction(QStringLiteral("Neue Betriebsstätte"), this);
    Action_New_BTS->setObjectName(QStringLiteral("Action_New_BTS"));
    connect(Action_Save_Arzt_MasterDetailData, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Save_Arzt_MasterDetailDataExecute(); }); });
    connect(Action_Cancel_Arzt_MasterDetailData, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Cancel_Arzt_MasterDetailDataExecute(); }); });
    connect(Action_New_BTS, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_New_BTSExecute(); }); });
    ToolButton_Save->setDefaultAction(Action_Save_Arzt_MasterDetailData);
    ToolButton_Cancel->setDefaultAction(Action_Cancel_Arzt_MasterDetailData);
    PopupMenu_ToolButton_Neu->addAction(Action_New_BTS);
    // A click on the button itself opens its menu, where the entry for a new site is.
    connect(ToolButton_New, &QToolButton::clicked, this, [this] { ToolButton_New->showMenu(); });
    // A doctor cannot be deleted from this frame, so the button it gets from the base class is
    // hidden as well as disabled.
    ToolButton_Delete->setEnabled(false);
    ToolButton_Delete->setVisible(false);

    OstraDevPCPanel_Default->SetCaption(QStringLiteral("Stammdaten"));
    auto* stammdaten = new QGroupBox(QStringLiteral("Arztdaten"), OstraDevPCPanel_Default);
    stammdaten->setObjectName(QStringLiteral("GroupBox_Arztdaten"));
    auto* form = new QFormLayout(stammdaten);
    TDataSource* src = &DataSource_Arzt_Stammdaten;
    DBEdit_Bezeichnung =
        addEdit(stammdaten, form, src, "DBEdit_Bezeichnung", "Bezeichnung", QStringLiteral("Praxisbez."));
    DBEdit_Name_1 = addEdit(stammdaten, form, src, "DBEdit_Name_1", "Name_1", QStringLiteral("Titel / Name"));
    DBEdit_Name_2 = addEdit(stammdaten, form, src, "DBEdit_Name_2", "Name_2", QStringLiteral("Vorname"));
    for (TDBEdit* name : {DBEdit_Name_1, DBEdit_Name_2})
        name->OnKeyPress = [](QObject* sender, QChar& key) {
            CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
        };
    DBEdit_VertragsArztNr = addEdit(stammdaten, form, src, "DBEdit_VertragsArztNr", "VertragsArztNr",
                                    QStringLiteral("Vertragsarztnummer"));
    // A first digit and up to nine further digits.
    DBEdit_VertragsArztNr->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,10}")), DBEdit_VertragsArztNr));
    DBEdit_Strasse = addEdit(stammdaten, form, src, "DBEdit_Strasse", "Strasse", QStringLiteral("Straße"));
    Edit_PlZ = new QLineEdit(stammdaten);
    Edit_PlZ->setObjectName(QStringLiteral("Edit_PlZ"));
    SetMaxCharacters(Edit_PlZ, 11);
    form->addRow(QStringLiteral("PLZ"), Edit_PlZ);
    // textChanged also fires when the program sets the text, not just when the user types.
    // Load_Arzt_OrteByID blocks the signal for that reason.
    connect(Edit_PlZ, &QLineEdit::textChanged, this, [this] { CallGuarded([this] { Edit_PlZChange(); }); });
    DBLookupComboBox_Ort = addOrtBox(stammdaten, &DataSource_Orte, src);
    DBLookupComboBox_Ort->SetDropDownRows(15);
    form->addRow(QStringLiteral("Ort"), DBLookupComboBox_Ort);
    DBCheckBox_Koronarsport = new TDBCheckBox(QStringLiteral("ist Kursarzt : "), stammdaten);
    DBCheckBox_Koronarsport->setObjectName(QStringLiteral("DBCheckBox_Koronarsport"));
    DBCheckBox_Koronarsport->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Koronarsport->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_Koronarsport->SetDataSource(src);
    DBCheckBox_Koronarsport->SetDataField(QStringLiteral("Koronarsport"));
    form->addRow(QString(), DBCheckBox_Koronarsport);
    PageLayout()->addWidget(stammdaten);

    auto* sites = new QGroupBox(QStringLiteral("Betriebsstätten"), OstraDevPCPanel_Default);
    sites->setObjectName(QStringLiteral("GroupBox_Betriebsstaetten"));
    auto* sitesLayout = new QVBoxLayout(sites);
    OstraDevDbGrid1 = new TOstraDevDbGrid(sites);
    OstraDevDbGrid1->setObjectName(QStringLiteral("OstraDevDbGrid1"));
    OstraDevDbGrid1->SetOptions(OstraDevDbGrid1->Options() | dgRowSelect);
    OstraDevDbGrid1->SetReadOnly(true);
    addColumn(OstraDevDbGrid1, "BSNR", QStringLiteral("BSNR"), 100);
    addColumn(OstraDevDbGrid1, "Anschrift", QStringLiteral("Anschrift"), 400);
    // The false asks for the current site to be edited; true, as in Action_New_BTSExecute, starts
    // a new one.
    OstraDevDbGrid1->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { Load_FORM_DLG_BTS(false); });
    };
    OstraDevDbGrid1->OnIndicatorsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { Load_FORM_DLG_BTS(false); });
    };
    OstraDevDbGrid1->installEventFilter(this);
    OstraDevDbGrid1->DoLoaded();
    OstraDevDbGrid1->SetDataSource(&DataSource_Arzt_BS);
    sitesLayout->addWidget(OstraDevDbGrid1);
    PageLayout()->addWidget(sites, 1);
    updateActionImages();
}

TFRAME_AerzteStammdaten_OstraDevCtrl::~TFRAME_AerzteStammdaten_OstraDevCtrl()
{
    // A key still reserved for a doctor who was not saved is given back here. An exception leaving
    // a destructor would end the program, so whatever the release throws is swallowed.
    try {
        releaseReservation();
    } catch (...) {
    }
    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    // These handlers capture the frame and must not run while it is being taken down. AfterOpen
    // and OnNewRecord capture nothing and can stay.
    arzt.AfterEdit = nullptr;
    arzt.AfterInsert = nullptr;
    arzt.AfterScroll = nullptr;
    arzt.AfterPost = nullptr;
    arzt.BeforePost = nullptr;
}

// Shows one doctor, or starts a new one when the id is empty or 0. The queries are opened without
// force, so a second call leaves those already open as they are; afterPost relies on this when it
// calls here after a save.
void TFRAME_AerzteStammdaten_OstraDevCtrl::Load_Arztdaten(const QString& Arzt_ID)
{
    const TWaitCursor cursor;
    FIsNewArzt = Arzt_ID.isEmpty() || Arzt_ID == QLatin1String("0");
    Load_Arzt_Stammdaten(Arzt_ID, false);
    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    // Done in browse state only: a record in edit keeps the postcode and the place list the user
    // is working with.
    if (arzt.Active() && arzt.State() == dsBrowse)
        Load_Arzt_OrteByID(arzt.FieldByName(QStringLiteral("Ort_ID")).Value());
    Load_Arzt_Betriebsstaetten(Arzt_ID, false);
    // Starts the new record once. A call while that record is still being entered finds the state
    // dsInsert and adds no second one, and after its save the call comes with a real id, so
    // FIsNewArzt is false.
    if (FIsNewArzt && arzt.Active() && arzt.IsEmpty() && arzt.State() != dsInsert) {
        DBEdit_Name_1->setFocus();
        arzt.Append();
    }
    SetArztCaption();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Load_Arzt_Stammdaten(const QString& Arzt_ID, bool Force)
{
    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    if (arzt.Active() && !Force)
        return;
    // The constant WHERE 1 lets each further condition begin with AND.
    QStringList lines{QStringLiteral("SELECT * FROM tab_aerzte"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND Arzt_ID = ") + sqlfString(Arzt_ID, true)};
    // A limit of zero rows still opens the query with all its fields, which gives Load_Arztdaten
    // an empty dataset to append the new doctor to.
    if (Arzt_ID.isEmpty() || Arzt_ID == QLatin1String("0"))
        lines << QStringLiteral("LIMIT 0,0");
    SetQueryLines(arzt, lines);
    arzt.Open();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Load_Arzt_Betriebsstaetten(const QString& Arzt_ID, bool Force)
{
    TADOQuery& bs = *ADOQuery_Arzt_BS;
    if (bs.Active() && !Force)
        return;
    // CONCAT_WS leaves out null parts, so a site without a matching place still shows its street.
    // With all parts present, 01067, Dresden and Hauptstr. 1 become 01067 Dresden Hauptstr. 1.
    // Betriebsstaette_ID has no column in the grid, but Load_FORM_DLG_BTS needs it to open a site
    // and to find it again.
    SetQueryLines(bs, {QStringLiteral("SELECT bts.BSNR,bts.Arzt_ID,bts.Betriebsstaette_ID, CONCAT_WS(\" \","
                                      "o.PLZ,o.Ort,bts.Strasse) Anschrift"),
                       QStringLiteral("FROM tab_aerzte_bts bts"),
                       QStringLiteral("LEFT JOIN tab_orte o ON(o.Ort_ID = bts.Ort_ID)"),
                       QStringLiteral("WHERE 1"), QStringLiteral("AND"),
                       QStringLiteral("Arzt_ID = ") + sqlfString(Arzt_ID, true)});
    bs.Open();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Load_Arzt_Orte(const QString& PLZ)
{
    // Without an open doctor query there is no record that could take a place, so the postcode is
    // not searched.
    if (!ADOQuery_Arzt_Stammdaten->Active())
        return;
    LoadOrteByPLZ(*ADOQuery_Orte, PLZ);
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Load_Arzt_OrteByID(const QVariant& Ort_ID)
{
    // Leaves the record's own place as the only entry in the list, which is enough for the lookup
    // box to show its name. The postcode is then read from that place, and the field stays empty
    // when no place is found.
    LoadOrteByID(*ADOQuery_Orte, Ort_ID);
    // Showing the place's postcode must not search again.
    const QSignalBlocker block(Edit_PlZ);
    Edit_PlZ->setText(
        ADOQuery_Orte->IsEmpty() ? QString() : ADOQuery_Orte->FieldByName(QStringLiteral("PLZ")).AsString());
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Edit_PlZChange()
{
    Load_Arzt_Orte(Edit_PlZ->text());
}

// Builds the title from the current row: a name text N and the Arzt_ID 17 give Arzt - [N - 17].
// The same text goes to the frame's navigation entry, provided the frame has a manager.
void TFRAME_AerzteStammdaten_OstraDevCtrl::SetArztCaption()
{
    const TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    QString caption;
    if (FIsNewArzt || !arzt.Active() || arzt.IsEmpty())
        caption = QStringLiteral("Neuen Arzt erfassen...");
    else
        caption = QStringLiteral("Arzt - [") +
                  ArztNameText(arzt.FieldByName(QStringLiteral("Name_1")).AsString(),
                               arzt.FieldByName(QStringLiteral("Name_2")).AsString()) +
                  QStringLiteral(" - ") + arzt.FieldByName(QStringLiteral("Arzt_ID")).AsString() +
                  QLatin1Char(']');
    SetFrameTitle(caption);
    if (TOstraDevFrameManager* manager = FrameManager())
        manager->ChangeFrameNavNode(this, {}, caption);
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::updateActionImages()
{
    // The active images of save and cancel while changes are pending.
    Action_Save_Arzt_MasterDetailData->setEnabled(FDataChanged);
    Action_Cancel_Arzt_MasterDetailData->setEnabled(FDataChanged);
}

// Answers whether the frame may go on as if nothing were pending: true when the record was saved
// or there was nothing to save, false when it is still in edit and the user has to act.
// CanFrameClose uses the answer to decide about closing.
bool TFRAME_AerzteStammdaten_OstraDevCtrl::Check_Save_Arzt()
{
    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    if (!editing(arzt))
        return true;
    // Moves what the bound controls still hold into the fields, because the checks below read the
    // fields and not the controls.
    arzt.UpdateRecord();
    const QString lanr = arzt.FieldByName(QStringLiteral("VertragsArztNr")).AsString();
    if (!lanr.isEmpty() && arzt.Connection()) {
        const QString warning =
            LANRWarning(*arzt.Connection(), lanr, arzt.FieldByName(QStringLiteral("Arzt_ID")).AsString());
        // Only an explicit Ignore goes on with the save. Abort or closing the message leaves the
        // record in edit.
        if (!warning.isEmpty() && MessageDlg(warning, mtWarning, mbAbortIgnore) != mrIgnore)
            return false;
    }
    // An empty Vertragsarztnummer skipped the check above and is caught here, with no way to
    // ignore it.
    if (!CheckRequiredFields(&arzt, {QStringLiteral("Name_1"), QStringLiteral("VertragsArztNr")}))
        return false;
    try {
        // Refused, the record stays in edit with the user's changes, for a later save.
        if (!InteractiveSave(arzt.Connection(), ArztGesperrtText(), [&] {
                // Each Post of a new row makes and reserves a key in beforePost. After a database
                // error that key is given back before the error goes on to InteractiveSave, so a
                // repeated attempt does not leave the earlier reservation behind.
                try {
                    arzt.Post();
                } catch (const EDatabaseError&) {
                    // The next try makes a key again.
                    releaseReservation();
                    throw;
                }
            }))
            return false;
    } catch (const EAbort&) {
        // Nothing had changed: the edit was dropped.
        releaseReservation();
        // beforePost aborts a Post without changes after it has cancelled the edit. The record is
        // then back in browse state, and the result is true because nothing is left to save; if it
        // is still in edit, the result is false.
        return !editing(arzt);
    } catch (...) {
        // The row was not written: its key goes back.
        releaseReservation();
        throw;
    }
    FDataChanged = false;
    updateActionImages();
    return true;
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Action_Save_Arzt_MasterDetailDataExecute()
{
    // The answer of Check_Save_Arzt is not needed here, since the frame stays open either way.
    if (FDataChanged)
        Check_Save_Arzt();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::ExtSaveExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtSaveExecute();
    Action_Save_Arzt_MasterDetailDataExecute();
}

// Drops what is pending without asking. Clearing FDataChanged at the end also makes CanFrameClose
// agree without its question.
void TFRAME_AerzteStammdaten_OstraDevCtrl::cancelPending()
{
    for (TADOQuery* ds : {ADOQuery_Orte.get(), ADOQuery_Arzt_BS.get(), ADOQuery_Arzt_Stammdaten.get()})
        if (editing(*ds))
            ds->Cancel();
    FDataChanged = false;
    updateActionImages();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Action_Cancel_Arzt_MasterDetailDataExecute()
{
    if (!FDataChanged)
        return;
    // Read before the cancel, which ends the insert state. A cancelled new doctor leaves no record
    // to show, so the frame is closed; a cancelled change leaves the old record on screen.
    const bool inserting = ADOQuery_Arzt_Stammdaten->State() == dsInsert;
    cancelPending();
    if (inserting)
        Button_Close->click();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::beforePost()
{
    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    // An edit that changed nothing is not written. The edit is cancelled first, and Abort then
    // ends the running Post with an EAbort, which Check_Save_Arzt catches without a message.
    if (!DataSetHasChanges(&arzt)) {
        Action_Cancel_Arzt_MasterDetailDataExecute();
        Abort();
    }
    // An existing row keeps its key; only a new one needs the steps below.
    if (arzt.State() != dsInsert)
        return;
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Arztnummer verfügbar"));
    // The same table name and user go to releaseReservation later, so a change to one of them has
    // to be made in both places.
    const QString id = OstraHelper->OstraMakeNewID(QStringLiteral("tab_aerzte"), QStringLiteral("MD"),
                                                   LoggedInUserID(), false);
    // The reservation stays until the row is written, so that no other workstation computes
    // the same key in between.
    m_reservedID = id;
    // The reserved key is already noted in m_reservedID, so if this assignment fails,
    // Check_Save_Arzt can still give it back.
    arzt.FieldByName(QStringLiteral("Arzt_ID")).SetAsString(id);
}

// Can be called at any time and more than once: with no key noted it does nothing. The save, its
// error paths and the destructor all call it without checking first.
void TFRAME_AerzteStammdaten_OstraDevCtrl::releaseReservation()
{
    if (m_reservedID.isEmpty() || !OstraHelper)
        return;
    // The member is emptied before the delete, so if the delete throws, a later call, such as the
    // destructor's, does not try it again.
    const QString id = std::exchange(m_reservedID, QString());
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_aerzte"), id, LoggedInUserID(), true);
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::afterPost()
{
    releaseReservation();
    const QString id = ADOQuery_Arzt_Stammdaten->FieldByName(QStringLiteral("Arzt_ID")).AsString();
    // The frame was opened without an id and now takes that of the saved row. This has to come
    // before Load_Arztdaten, which sets FIsNewArzt to false.
    if (FIsNewArzt)
        RenameFrameForRecord(id, true);
    FDataChanged = false;
    updateActionImages();
    // Brings FIsNewArzt, the place and the postcode in line with the saved row. The doctor and
    // site queries are open and are not read again.
    Load_Arztdaten(id);
    SetArztCaption();
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Action_New_BTSExecute()
{
    // A site is stored with the Arzt_ID of its doctor, and a new doctor gets that key when the
    // record is saved. Until then no site can be added.
    if (!FIsNewArzt)
        Load_FORM_DLG_BTS(true);
}

void TFRAME_AerzteStammdaten_OstraDevCtrl::Load_FORM_DLG_BTS(bool InsertMode)
{
    TADOQuery& arzt = *ADOQuery_Arzt_Stammdaten;
    TADOQuery& bs = *ADOQuery_Arzt_BS;
    if (!arzt.Active() || !bs.Active())
        return;
    const QString arztID = arzt.FieldByName(QStringLiteral("Arzt_ID")).AsString();
    const QString name = arzt.FieldByName(QStringLiteral("Name_1")).AsString();
    // Editing needs a current site, while a new one can also be added to an empty list.
    if (!InsertMode && bs.IsEmpty())
        return;
    // In insert mode this is the site that happens to be selected. The dialog gets no rows for it
    // then, and it serves to return to that row afterwards.
    const QString btsID =
        bs.IsEmpty() ? QString() : bs.FieldByName(QStringLiteral("Betriebsstaette_ID")).AsString();
    TFORM_DLG_BTS_EDIT dialog(window());
    if (!dialog.Load_Arzt_BTS(bs.Connection(), arztID, InsertMode, btsID))
        return;
    dialog.setWindowTitle(QStringLiteral("Betriebsstätte - [") + name + QLatin1Char(']'));
    if (dialog.ShowModal() != mrOk)
        return;
    // Forced, because the query is open and would otherwise keep its old rows. Reading it again
    // loses the position, so the row that was current before is located by its key.
    Load_Arzt_Betriebsstaetten(arztID, true);
    if (!btsID.isEmpty())
        bs.Locate(QStringLiteral("Betriebsstaette_ID"), btsID);
}

bool TFRAME_AerzteStammdaten_OstraDevCtrl::CanFrameClose()
{
    if (!FDataChanged)
        return true;
    FrameManagerShowMeExecute();
    // Yes closes the frame only if the save went through; a refused or aborted one keeps it open
    // with the data. No drops the changes and closes. Cancel and a dismissed question both end in
    // the default branch and change nothing.
    switch (MessageDlg(QStringLiteral("Arztdaten Speichern?"), mtConfirmation, mbYesNoCancel)) {
    case mrYes:
        return Check_Save_Arzt();
    case mrNo:
        cancelPending();
        return true;
    default:
        return false;
    }
}

bool TFRAME_AerzteStammdaten_OstraDevCtrl::CanPrint()
{
    if (!TFRAME_DEFAULT_FORM_OstraDevCtrl::CanPrint())
        return false;
    // A report gets the doctor and the sites as two datasets, each under the name given here. They
    // are the frame's own queries, so the report sees the rows as they are loaded now.
    AddReportDataSet(QStringLiteral("Arztdaten"), ADOQuery_Arzt_Stammdaten.get());
    AddReportDataSet(QStringLiteral("Betriebsstaetten"), ADOQuery_Arzt_BS.get());
    return true;
}

bool TFRAME_AerzteStammdaten_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid1 && isEnterKey(event)) {
        // Opens the dialog directly and not through an action, so the guard that the list frame
        // has on its action has to stand here.
        CallGuarded([this] { Load_FORM_DLG_BTS(false); });
        return true;
    }
    return TFRAME_DEFAULT_FORM_OstraDevCtrl::eventFilter(watched, event);
}

// --- practice-site dialog ---

TFORM_DLG_BTS_EDIT::TFORM_DLG_BTS_EDIT(QWidget* parent)
    : QDialog(parent), ADOQuery_BTS(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Orte(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("FORM_DLG_BTS_EDIT"));
    setWindowTitle(QStringLiteral("Betriebsstätte"));
    ADOQuery_BTS->Name = QStringLiteral("ADOQuery_BTS");
    ADOQuery_Orte->Name = QStringLiteral("ADOQuery_Orte");
    ADOQuery_Orte->LockType = ltReadOnly;
    DataSource_BTS.SetDataSet(ADOQuery_BTS.get());
    DataSource_Orte.SetDataSet(ADOQuery_Orte.get());
    // Reserves a key for a new site at the last moment before it is written, so a dialog that is
    // cancelled earlier takes none. Unlike the doctor's hook it does not look for changes, since
    // Check_Save_BTS has done so before it calls Post.
    ADOQuery_BTS->BeforePost = [this](TDataSet& ds) {
        if (ds.State() != dsInsert)
            return;
        if (!OstraHelper)
            throw Exception(QStringLiteral("Keine neue Betriebsstättennummer verfügbar"));
        m_reservedID = OstraHelper->OstraMakeNewID(QStringLiteral("tab_aerzte_bts"), QStringLiteral("BS"),
                                                   LoggedInUserID(), false);
        ds.FieldByName(QStringLiteral("Betriebsstaette_ID")).SetAsString(m_reservedID);
    };
    // The row holds the key now: its reservation is not needed any more.
    ADOQuery_BTS->AfterPost = [this](TDataSet&) { releaseReservation(); };

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    DBEdit_BSNR = addEdit(this, form, &DataSource_BTS, "DBEdit_BSNR", "BSNR", QStringLiteral("BSNR"));
    // The validator keeps out letters and a tenth digit, but a shorter number can still be typed.
    // Check_Save_BTS tests the full length.
    DBEdit_BSNR->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), DBEdit_BSNR));
    DBEdit_Strasse =
        addEdit(this, form, &DataSource_BTS, "DBEdit_Strasse", "Strasse", QStringLiteral("Straße"));
    Edit_PLZ = new QLineEdit(this);
    Edit_PLZ->setObjectName(QStringLiteral("Edit_PLZ"));
    SetMaxCharacters(Edit_PLZ, 11);
    form->addRow(QStringLiteral("PLZ"), Edit_PLZ);
    // Until Load_Arzt_BTS has opened the site there is no record to choose a place for, so the
    // text is ignored.
    connect(Edit_PLZ, &QLineEdit::textChanged, this, [this] {
        CallGuarded([this] {
            if (ADOQuery_BTS->Active())
                Load_BTS_Orte(Edit_PLZ->text());
        });
    });
    DBLookupComboBox_Ort = addOrtBox(this, &DataSource_Orte, &DataSource_BTS);
    form->addRow(QStringLiteral("Ort"), DBLookupComboBox_Ort);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);
    // OK does not close the dialog by itself: Check_Save_BTS calls accept when the save is done.
    // Abbrechen closes it at once, and the unposted record goes with the dialog's query.
    connect(Button_OK, &QPushButton::clicked, this, [this] { CallGuarded([this] { Check_Save_BTS(); }); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 170);
}

TFORM_DLG_BTS_EDIT::~TFORM_DLG_BTS_EDIT()
{
    // Gives back a key that was reserved but not used. The handlers are cleared afterwards because
    // they capture the dialog, while the query lives on until the members are destroyed.
    try {
        releaseReservation();
    } catch (...) {
    }
    ADOQuery_BTS->AfterPost = nullptr;
    ADOQuery_BTS->BeforePost = nullptr;
}

void TFORM_DLG_BTS_EDIT::releaseReservation()
{
    if (m_reservedID.isEmpty() || !OstraHelper)
        return;
    const QString id = std::exchange(m_reservedID, QString());
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_aerzte_bts"), id, LoggedInUserID(),
                                                 true);
}

// Opens one site for editing or starts a new one for the given doctor. False tells the caller not
// to show the dialog, which happens without a connection or when the query did not open.
bool TFORM_DLG_BTS_EDIT::Load_Arzt_BTS(TConnection* AConnection, const QString& Arzt_ID, bool InsertMode,
                                       const QString& Betriebsstaette_ID)
{
    if (!AConnection)
        return false;
    // The queries were created on the default connection. They move to the caller's before they
    // open, so that the site is read and written where the doctor's list was read.
    ADOQuery_BTS->SetConnection(AConnection);
    ADOQuery_Orte->SetConnection(AConnection);
    QStringList lines{QStringLiteral("SELECT * FROM tab_aerzte_bts"),
                      QStringLiteral("WHERE 1"),
                      QStringLiteral("AND"),
                      QStringLiteral("Arzt_ID = ") + sqlfString(Arzt_ID, true),
                      QStringLiteral("AND"),
                      QStringLiteral("Betriebsstaette_ID = ") + sqlfString(Betriebsstaette_ID, true)};
    // For a new site the query is wanted for its fields and not its rows, whatever
    // Betriebsstaette_ID was passed.
    if (InsertMode)
        lines << QStringLiteral("LIMIT 0,0");
    SetQueryLines(*ADOQuery_BTS, lines);
    ADOQuery_BTS->Open();
    // Has to come before the Append below, which takes the query out of browse state.
    if (ADOQuery_BTS->State() == dsBrowse)
        Load_BTS_OrteByID(ADOQuery_BTS->FieldByName(QStringLiteral("Ort_ID")).Value());
    if (InsertMode) {
        ADOQuery_BTS->Append();
        // No control shows the doctor's key, so it is set here. The site's own key follows when
        // the row is posted.
        ADOQuery_BTS->FieldByName(QStringLiteral("Arzt_ID")).SetAsString(Arzt_ID);
    }
    return ADOQuery_BTS->Active();
}

void TFORM_DLG_BTS_EDIT::Load_BTS_Orte(const QString& PLZ)
{
    LoadOrteByPLZ(*ADOQuery_Orte, PLZ);
}

void TFORM_DLG_BTS_EDIT::Load_BTS_OrteByID(const QVariant& Ort_ID)
{
    LoadOrteByID(*ADOQuery_Orte, Ort_ID);
    // Without the block, setting the text would start a search by postcode and replace the one
    // place by all that share its first characters.
    const QSignalBlocker block(Edit_PLZ);
    Edit_PLZ->setText(
        ADOQuery_Orte->IsEmpty() ? QString() : ADOQuery_Orte->FieldByName(QStringLiteral("PLZ")).AsString());
}

// Checks and writes the site, then closes the dialog. Abort leaves the method by an exception that
// shows no message of its own, so the dialog stays open and the user can correct the input.
void TFORM_DLG_BTS_EDIT::Check_Save_BTS()
{
    TADOQuery& bts = *ADOQuery_BTS;
    if (!bts.Active())
        return;
    if (editing(bts)) {
        bts.UpdateRecord();
        const QString bsnr = bts.FieldByName(QStringLiteral("BSNR")).AsString();
        // The length is a hard rule: 8 digits get the message and no way past it. The check after
        // it is milder, and a number of nine digits that fails it can be kept with Ignore.
        if (bsnr.size() != 9) {
            ShowMessage(QStringLiteral("Die BSNR muss 9 stellig sein!"));
            Abort();
        }
        if (!IsValidBSNR(bsnr) &&
            MessageDlg(QStringLiteral("Die BSNR ist nicht gültig!"), mtWarning, mbAbortIgnore) != mrIgnore)
            Abort();
        // An unchanged site is not posted: no key is made and nothing is written, and the dialog
        // closes as after a save.
        if (DataSetHasChanges(&bts)) {
            bool saved = false;
            try {
                saved = InteractiveSave(bts.Connection(), ArztGesperrtText(), [&] {
                    try {
                        bts.Post();
                    } catch (const EDatabaseError&) {
                        // InteractiveSave gets to see the error only after the key is given back,
                        // because the hook reserves another one if Post runs again.
                        releaseReservation();
                        throw;
                    }
                });
            } catch (...) {
                // Covers errors of other kinds, such as one thrown after the key was reserved but
                // before the row was sent. After a database error the key is already gone, and
                // this call does nothing.
                releaseReservation();
                throw;
            }
            // Refused, the dialog stays open with what was typed.
            if (!saved)
                return;
        }
    }
    // Reached after a successful save and also when there was nothing to write. The caller takes
    // both as mrOk and reads its site list again.
    accept();
}

// Both saves pass this text to InteractiveSave, so a conflict on a site is also worded as one on
// the doctor.
QString ArztGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Arzt wird"));
}

// The SQL counterpart of ArztNameText: it joins the same two fields with the same separator, so a
// change to one belongs in the other too. Table is put before each field, so tab_aerzte gives
// tab_aerzte.Name_1 and tab_aerzte.Name_2.
QString ArztNameSQL(const QString& Table)
{
    return NameSQL({Table + QStringLiteral(".Name_1"), Table + QStringLiteral(".Name_2")},
                   QStringLiteral(" "));
}

QString ArztNameText(const QString& Name_1, const QString& Name_2)
{
    return NameText({Name_1, Name_2}, QStringLiteral(" "));
}

// Makes the two frames and the dialog known under their class names as text. It has to run before
// something looks one of them up by that name.
void RegisterAerzteModule()
{
    RegisterClass<TFRAME_Aerzte_Uebersicht_OstraDevCtrl>(
        QStringLiteral("TFRAME_Aerzte_Uebersicht_OstraDevCtrl"));
    RegisterClass<TFRAME_AerzteStammdaten_OstraDevCtrl>(
        QStringLiteral("TFRAME_AerzteStammdaten_OstraDevCtrl"));
    RegisterClass<TFORM_DLG_BTS_EDIT>(QStringLiteral("TFORM_DLG_BTS_EDIT"));
    TFrameClassHooks hooks;
    // Gives the caller a way to load a record without knowing the frame's type. A widget of
    // another class fails the cast and is left alone. Only the record frame has this hook, since
    // the list fills itself in AfterConstruction.
    hooks.LoadRecord = [](QWidget* frame, const QString& id) {
        if (auto* arzt = dynamic_cast<TFRAME_AerzteStammdaten_OstraDevCtrl*>(frame))
            arzt->Load_Arztdaten(id);
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_AerzteStammdaten_OstraDevCtrl"), hooks);
}
