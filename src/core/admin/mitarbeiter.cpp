#include "core/admin/mitarbeiter.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/form_filteroptions_default_list.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

TConnection* dmConnection()
{
    return DM ? &DM->ADOConnection : nullptr;
}

int currentUserID()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    return user ? user->BenutzerID() : 0;
}

void setStatement(TADOQuery& query, const QStringList& lines)
{
    query.Close();
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
}

const QString StaffTable = QStringLiteral("tab_mitarbeiter");
const QString StaffJoin =
    QStringLiteral("left join (tab_anreden) on (tab_mitarbeiter.Anrede_ID = tab_anreden.Anrede_ID)");

} // namespace

QString MitarbeiterSucheSQL(TOstraDevDynFrameSQL& Select, const QStringList& SearchFields,
                            const QString& Suchbegriff, bool Archivsuche)
{
    QStringList lines = Select.SetSQL(&SearchFields, Suchbegriff, StaffTable, StaffJoin, Archivsuche)
                            .split(QStringLiteral("\r\n"));
    lines.removeLast();
    if (Suchbegriff.isEmpty())
        return SqlLinesText(lines);
    const QString pattern = TOstraDevDynFrameSQL::SearchPattern(Suchbegriff);
    const auto condition = [&](const QString& column) {
        return QLatin1Char('(') + column + QStringLiteral(" like ") + pattern + QLatin1Char(')');
    };
    const qsizetype where = lines.indexOf(QStringLiteral("WHERE ( 1 = 1 "));
    const qsizetype end = lines.indexOf(QStringLiteral(")"), where);
    const bool hasLetter =
        std::any_of(Suchbegriff.begin(), Suchbegriff.end(), [](QChar c) { return c.isLetter(); });
    for (qsizetype i = end - 1; i > where; --i) {
        const QString& line = lines.at(i);
        if (line == condition(QStringLiteral("tab_anreden.Anrede")) ||
            line == condition(QStringLiteral("Anrede"))) {
            // Anrede_ID is the key of tab_anreden: one salutation per staff member at most.
            lines[i] =
                QStringLiteral("(tab_mitarbeiter.Anrede_ID IN (SELECT Anrede_ID FROM tab_anreden WHERE "
                               "Anrede like ") +
                pattern + QStringLiteral("))");
        } else if (hasLetter && (line == condition(QStringLiteral("tab_mitarbeiter.Geburtsdatum")) ||
                                 line == condition(QStringLiteral("Geburtsdatum")))) {
            // Dropped with the OR that joins it to its neighbour; alone it becomes a false term.
            if (lines.at(i - 1) == QStringLiteral("OR"))
                lines.remove(i - 1, 2);
            else if (lines.at(i + 1) == QStringLiteral("OR"))
                lines.remove(i, 2);
            else
                lines[i] = QStringLiteral("(1 = 0)");
        }
    }
    return SqlLinesText(lines);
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
    FSelectFields->Fields = {
        QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
        QStringLiteral("tab_anreden.Anrede"),
        QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name"),
        QStringLiteral("tab_mitarbeiter.Position"),
        QStringLiteral("tab_mitarbeiter.Abteilung"),
        QStringLiteral("tab_mitarbeiter.Geburtsdatum")};
    FSelectFields->ArchivFields = {QStringLiteral("tab_mitarbeiter.istArchiv")};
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
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}

void TFRAME_DEFAULT_MITARBEITER_LIST::AfterConstruction()
{
    TFRAME_DEFAULT_LIST::AfterConstruction();
    OstraDevDbGrid_Masterdata->SetDataSource(&DataSource_Mitarbeiter);
    Action_MitarbeitersucheExecute();
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MitarbeitersucheExecute()
{
    if (FSearchOnWork)
        return;
    const TSearchOnWorkGuard guard(FSearchOnWork);
    FSQL.clear();
    FSQL << MitarbeiterSucheSQL(*FSelectFields, FSearchFields->Fields, Edit_Suchen->text(),
                                Action_SetArchivSuche->isChecked());
    OpenQuerySQL(ADOQuery_Mitarbeiter.get(), FSQL.join(QString()));
}

void TFRAME_DEFAULT_MITARBEITER_LIST::Action_MasterData_FirstExecute()
{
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
    if (ADOQuery_Mitarbeiter->Active() && !ADOQuery_Mitarbeiter->IsEmpty())
        LoadFrame_Mitarbeiter(FrameManager(),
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
    FrameDataSets.push_back(ADOQuery_Mitarbeiter.get());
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
    ADOQuery_Mitarbeiter->OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("KursleiterFlag")).SetAsInteger(0);
    };
    ADOQuery_Mitarbeiter->BeforeEdit = [this](TDataSet&) { lockRecord(); };
    ADOQuery_Mitarbeiter->BeforePost = [this](TDataSet&) { beforePost(); };
    ADOQuery_Mitarbeiter->AfterPost = [this](TDataSet& ds) {
        releaseLock();
        // Re-read by the id: the statement of a new record selects no row.
        const QString id = ds.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        ds.Close();
        SelectRecord(&ds, QStringLiteral("tab_mitarbeiter"), QStringLiteral("Mitarbeiter_ID"), id, false);
    };
    ADOQuery_Mitarbeiter->AfterCancel = [this](TDataSet&) { releaseLock(); };
    ADOQuery_Mitarbeiter->AfterScroll = [this](TDataSet&) { afterScroll(); };
    ADOQuery_Mitarbeiter->AfterOpen = [this](TDataSet&) { afterScroll(); };

    auto* personal = new QGroupBox(QStringLiteral("Persönliche Daten"), this);
    personal->setObjectName(QStringLiteral("GroupBox_Personal"));
    auto* form = new QFormLayout(personal);
    const auto edit = [&](const char* name, const char* field, const QString& label) {
        auto* e = new TDBEdit(personal);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Mitarbeiter);
        e->SetDataField(QString::fromLatin1(field));
        form->addRow(label, e);
        return e;
    };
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
    for (TDBEdit* name : {DBEdit_Name_1, DBEdit_Name_2})
        name->OnKeyPress = [](QObject* sender, QChar& key) {
            CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
        };
    edit("DBEdit_Namenszusatz", "Namenszusatz", QStringLiteral("Namenszusatz"));
    DBEdit_Strasse = edit("DBEdit_Strasse", "Strasse", QStringLiteral("Straße / Hausnummer"));
    Edit_PLZ = new QLineEdit(personal);
    Edit_PLZ->setObjectName(QStringLiteral("Edit_PLZ"));
    Edit_PLZ->installEventFilter(this);
    form->addRow(QStringLiteral("PLZ"), Edit_PLZ);
    DBLookupComboBox_Ort =
        lookup("DBLookupComboBox_Ort", "Ort_ID", &DataSource_Orte, "Ort_ID", "Ort", QStringLiteral("Ort"));
    edit("DBEdit_Position", "Position", QStringLiteral("Position"));
    auto* geburtsdatum = new TOstraDevDbDateTimePicker(personal);
    geburtsdatum->setObjectName(QStringLiteral("DBDateTimePicker_Geburtsdatum"));
    geburtsdatum->SetDataSource(&DataSource_Mitarbeiter);
    geburtsdatum->SetDataField(QStringLiteral("Geburtsdatum"));
    geburtsdatum->DoLoaded();
    form->addRow(QStringLiteral("Geb.Datum"), geburtsdatum);
    edit("DBEdit_Geburtsort", "Geburtsort", QStringLiteral("Geburtsort"));
    DBCheckBox_Kursleiter = new TDBCheckBox(QStringLiteral("ist ein Kursleiter"), personal);
    DBCheckBox_Kursleiter->setObjectName(QStringLiteral("DBCheckBox_Kursleiter"));
    DBCheckBox_Kursleiter->SetValueChecked(QStringLiteral("1"));
    DBCheckBox_Kursleiter->SetValueUnchecked(QStringLiteral("0"));
    DBCheckBox_Kursleiter->SetDataSource(&DataSource_Mitarbeiter);
    DBCheckBox_Kursleiter->SetDataField(QStringLiteral("KursleiterFlag"));
    form->addRow(QString(), DBCheckBox_Kursleiter);
    FrameLayout()->insertWidget(FrameLayout()->count() - 1, personal);

    PageControl_Detaildaten = new QTabWidget(this);
    PageControl_Detaildaten->setObjectName(QStringLiteral("PageControl_Detaildaten"));
    for (const char* page : {"Kontaktdaten", "Qualifikationen", "Dokumente", "Sonstiges", "Historie"})
        PageControl_Detaildaten->addTab(new QWidget, QString::fromUtf8(page));
    auto* kontakte = new TOstraDevDbGrid(PageControl_Detaildaten->widget(0));
    kontakte->setObjectName(QStringLiteral("OstraDevDbGrid_Kontaktdaten"));
    kontakte->DoLoaded();
    kontakte->SetDataSource(&DataSource_Kontaktdaten);
    (new QVBoxLayout(PageControl_Detaildaten->widget(0)))->addWidget(kontakte);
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
        releaseLock();
    } catch (...) {
    }
    ADOQuery_Mitarbeiter->AfterCancel = nullptr;
    ADOQuery_Mitarbeiter->AfterScroll = nullptr;
    for (auto* control : findChildren<QWidget*>())
        if (auto* e = dynamic_cast<TDBEdit*>(control))
            e->SetDataSource(nullptr);
}

void TFRAME_DEFAULT_MITARBEITER_FORM::LoadMitarbeiter(const QString& Mitarbeiter_ID)
{
    if (Mitarbeiter_ID == QLatin1String("0")) {
        setStatement(*ADOQuery_Mitarbeiter, {QStringLiteral("SELECT * FROM tab_mitarbeiter WHERE 0")});
        ADOQuery_Mitarbeiter->Open();
        ADOQuery_Mitarbeiter->Append();
    } else {
        ADOQuery_Mitarbeiter->Close();
        SelectRecord(ADOQuery_Mitarbeiter.get(), QStringLiteral("tab_mitarbeiter"),
                     QStringLiteral("Mitarbeiter_ID"), Mitarbeiter_ID, true);
        InitFrameExecute();
    }
}

void TFRAME_DEFAULT_MITARBEITER_FORM::InitFrameExecute()
{
    TFRAME_DEFAULT_FORM::InitFrameExecute();
    PageControl_Detaildaten->setCurrentIndex(0);
    loadPage();
}

void TFRAME_DEFAULT_MITARBEITER_FORM::loadPage()
{
    if (!ADOQuery_Mitarbeiter->Active() || PageControl_Detaildaten->currentIndex() != 0 ||
        ADOQuery_Kontaktdaten->State() == dsEdit)
        return;
    setStatement(*ADOQuery_Kontaktdaten,
                 {QStringLiteral("Select * From tab_kontakte Where KAM_ID = ") +
                  sqlfSingleQuoted(
                      ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString(), true)});
    ADOQuery_Kontaktdaten->Open();
}

void TFRAME_DEFAULT_MITARBEITER_FORM::afterScroll()
{
    TADOQuery& q = *ADOQuery_Mitarbeiter;
    if (!q.Active())
        return;
    SetFrameTitle(QStringLiteral("Mitarbeiter - ") + q.FieldByName(QStringLiteral("Name_2")).AsString() +
                  QLatin1Char(' ') + q.FieldByName(QStringLiteral("Name_1")).AsString());
    setStatement(*ADOQuery_Anreden,
                 {QStringLiteral("Select Anrede_ID,Anrede From tab_anreden Order by Anrede")});
    ADOQuery_Anreden->Open();
    setStatement(*ADOQuery_Titel, {QStringLiteral("Select Titel_ID,Titel From tab_titel Order by Titel")});
    ADOQuery_Titel->Open();
    const TField& ort = q.FieldByName(QStringLiteral("Ort_ID"));
    setStatement(*ADOQuery_Orte,
                 {QStringLiteral("Select Ort_ID,Ort,PLZ From tab_orte"),
                  ort.IsNull() ? QStringLiteral("WHERE 0")
                               : QStringLiteral("Where Ort_ID = ") + QString::number(ort.AsLargeInt())});
    ADOQuery_Orte->Open();
    if (ADOQuery_Orte->RecordCount() == 1)
        Edit_PLZ->setText(ADOQuery_Orte->FieldByName(QStringLiteral("PLZ")).AsString());
}

bool TFRAME_DEFAULT_MITARBEITER_FORM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_PLZ && event->type() == QEvent::KeyRelease)
        Edit_PLZKeyUp(static_cast<QKeyEvent*>(event)->key());
    return TFRAME_DEFAULT_FORM::eventFilter(watched, event);
}

void TFRAME_DEFAULT_MITARBEITER_FORM::Edit_PLZKeyUp(int Key)
{
    if (Key < Qt::Key_0 || Key > Qt::Key_9 || Edit_PLZ->text().isEmpty() || !ADOQuery_Mitarbeiter->Active())
        return;
    if (ADOQuery_Mitarbeiter->State() == dsBrowse)
        ADOQuery_Mitarbeiter->Edit();
    ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(0);
    const QString plz = Edit_PLZ->text();
    setStatement(*ADOQuery_Orte,
                 {QStringLiteral("Select Ort_ID, PLZ, Ort From tab_orte Where PLZ ") +
                  (plz.contains(QLatin1Char('%')) ? QStringLiteral("like ") : QStringLiteral("= ")) +
                  sqlfSingleQuoted(plz, true)});
    ADOQuery_Orte->Open();
}

void TFRAME_DEFAULT_MITARBEITER_FORM::lockRecord()
{
    const QString id = ADOQuery_Mitarbeiter->FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
    if (!OstraHelper || id.isEmpty())
        return;
    OstraHelper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_mitarbeiter"), id, currentUserID(),
                                                 true);
    m_lockedID = id;
}

void TFRAME_DEFAULT_MITARBEITER_FORM::releaseLock()
{
    if (m_lockedID.isEmpty() || !OstraHelper)
        return;
    const QString id = std::exchange(m_lockedID, QString());
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_mitarbeiter"), id, currentUserID(),
                                                 true);
}

void TFRAME_DEFAULT_MITARBEITER_FORM::beforePost()
{
    TADOQuery& q = *ADOQuery_Mitarbeiter;
    if (!DataSetHasChanges(&q)) {
        q.Cancel();
        Abort();
    }
    if (q.FieldByName(QStringLiteral("Name_1")).AsString().isEmpty() ||
        q.FieldByName(QStringLiteral("Name_2")).AsString().isEmpty()) {
        MessageDlg(QStringLiteral("Bitte Vor- und Nachname angeben!"), mtWarning, mbOK);
        Abort();
    }
    if (q.State() != dsInsert)
        return;
    if (q.FieldByName(QStringLiteral("Ort_ID")).IsNull())
        q.FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(0);
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Mitarbeiternummer verfügbar"));
    const QString id = OstraHelper->OstraMakeNewID(QStringLiteral("tab_mitarbeiter"), QStringLiteral("MA"),
                                                   currentUserID(), true);
    q.FieldByName(QStringLiteral("Mitarbeiter_ID")).SetAsString(id);
    q.FieldByName(QStringLiteral("Arbeitsort_ID")).SetAsInteger(60000);
    m_lockedID = id; // the id's reservation goes with the lock
    setObjectName(QStringLiteral("Frame_Mitarbeiter_") + id);
}

void LoadFrame_Mitarbeiter(TOstraDevFrameManager* Manager, const QString& Mitarbeiter_ID)
{
    if (!Manager)
        return;
    QWidget* frame = nullptr;
    const QString name = QStringLiteral("Frame_Mitarbeiter_") + Mitarbeiter_ID;
    const QString cls = QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM");
    const bool shown =
        FORM_HF ? Manager->ShowFrame(frame, name, cls, QString(), {3, 2}, FORM_HF->TreeView_AktiveVorgaenge,
                                     FORM_HF->Node_ActiveFrames, -1, nullptr, true)
                : Manager->ShowFrame(frame, name, cls, nullptr, true);
    if (auto* record = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_FORM*>(frame);
        shown && record && !record->ADOQuery_Mitarbeiter->Active())
        record->LoadMitarbeiter(Mitarbeiter_ID);
}

void RegisterMitarbeiterModule()
{
    RegisterClass<TFRAME_DEFAULT_MITARBEITER_LIST>(QStringLiteral("TFRAME_DEFAULT_MITARBEITER_LIST"));
    RegisterClass<TFRAME_DEFAULT_MITARBEITER_FORM>(QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM"));
    const auto entry = [](const char* action, const char* caption, const char* code,
                          std::function<void(TFORM_HF&)> run) {
        TModuleEntry e;
        e.ActionName = QString::fromLatin1(action);
        e.Caption = QString::fromUtf8(caption);
        e.NodeCode = QString::fromLatin1(code);
        e.Folder = QStringLiteral("Mitarbeiter");
        e.Execute = std::move(run);
        RegisterModuleEntry(e);
    };
    entry("Action_Load_Mitarbeiteruebersicht", "Übersicht", "MAU", [](TFORM_HF& window) {
        if (TOstraDevFrameManager* manager = window.ActiveFrameManager()) {
            QWidget* frame = nullptr;
            manager->ShowFrame(frame, QStringLiteral("FRAME_Mitarbeiterliste"),
                               QStringLiteral("TFRAME_DEFAULT_MITARBEITER_LIST"),
                               QStringLiteral("Mitarbeiter"), {3, 2}, window.TreeView_AktiveVorgaenge,
                               window.Node_ActiveFrames, -1, nullptr, true);
        }
    });
    entry("Action_Load_MitarbeiterNeu", "Neuer Mitarbeiter", "MAN",
          [](TFORM_HF& window) { LoadFrame_Mitarbeiter(window.ActiveFrameManager(), QStringLiteral("0")); });
}
