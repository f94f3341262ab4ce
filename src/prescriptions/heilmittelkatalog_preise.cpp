/*
 * Shows the price rows of one catalogue in a read-only list and edits a single row in a modal
 * dialog. Service group, letter tab and search text all end in OpenKategorieKatalog, which
 * rebuilds the SQL and reopens the list query. The list hands the current row's keys to the
 * dialog, which loads that row through a query of its own, so edits never pass through the list's
 * dataset. LoadKategorieLeistung has to succeed before the dialog is shown; Save and
 * DeleteLeistung then write through InteractiveSave, and the dialog closes with mrOk only when
 * that returns true.
 */
#include "prescriptions/heilmittelkatalog_preise.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevtabscontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/navigation.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"
#include "prescriptions/heilmittelkatalog.h"
#include "prescriptions/heilmittelkatalog_ui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Matches both the key press and the ShortcutOverride that Qt sends ahead of it, since the
// dialog's filter has to catch the two. The type test comes first because only these events may be
// cast to QKeyEvent. Other modifiers are not excluded: Ctrl+Shift+Delete matches as well.
bool isCtrlDelete(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier);
}

} // namespace

// --- price list ---

TFRAME_Heilmittelkatalog_KategorieListe::TFRAME_Heilmittelkatalog_KategorieListe(QWidget* parent)
    : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent),
      ADOQuery_HMK_Katalog(std::make_unique<TADOQuery>(DMConnection()))
{
    TADOQuery& q = *ADOQuery_HMK_Katalog;
    q.Name = QStringLiteral("ADOQuery_HMK_Katalog");
    q.LockType = ltReadOnly;
    // LBZ_Komplett exists only in the dataset: OnCalcFields fills it for each row from
    // Bezeichnung_bei_KK, and the grid shows it in place of the stored name. The dialog is given
    // the stored field, not this one.
    q.AddCalcField(QStringLiteral("LBZ_Komplett"), ftString, 255);
    q.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("LBZ_Komplett"))
            .SetAsString(HMKEinzeilig(ds.FieldByName(QStringLiteral("Bezeichnung_bei_KK")).AsString()));
    };
    // Every filter change reopens the query, so the price fields are set up after each open and
    // not once here.
    q.AfterOpen = [](TDataSet& ds) {
        ShowHMKPreis(ds.FieldByName(QStringLiteral("Einzelpreis")));
        ShowHMKPreis(ds.FieldByName(QStringLiteral("Einzelzuzahlung")));
    };
    DataSource_HMK_Katalog.SetDataSet(&q);

    auto* filters = new QHBoxLayout;
    ComboBox_Leistungsbereiche = new QComboBox(OstraDevPCPanel_Default);
    ComboBox_Leistungsbereiche->setObjectName(QStringLiteral("ComboBox_Leistungsbereiche"));
    ComboBox_Leistungsbereiche->addItems(HMKGruppenFilter());
    ComboBox_Leistungsbereiche->setCurrentIndex(0);
    ComboBox_Leistungsbereiche->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox_Leistungsbereiche->setMinimumContentsLength(40);
    filters->addWidget(ComboBox_Leistungsbereiche);
    filters->addStretch();
    ListLayout()->addLayout(filters);
    // activated fires only when the user picks an entry, not on setCurrentIndex, so the preset
    // above starts no query. A group change keeps the search text and the letter.
    connect(ComboBox_Leistungsbereiche, &QComboBox::activated, this, [this] {
        CallGuarded([this] { OpenKategorieKatalog(FAK_ID, FKatalogTitle, SelectedLetter()); });
    });

    TabSet_Filter_Katalog = new TOstraDevTabsControl(OstraDevPCPanel_Default);
    TabSet_Filter_Katalog->setObjectName(QStringLiteral("TabSet_Filter_Katalog"));
    TabSet_Filter_Katalog->SetTabHeight(22);
    TabSet_Filter_Katalog->DoLoaded();
    TabSet_Filter_Katalog->ClearTabs();
    m_settingLetter = true;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        TabSet_Filter_Katalog->AddTab(QString(QLatin1Char(letter)), letter == 'Z');
    TabSet_Filter_Katalog->SetTabIndex(0);
    m_settingLetter = false;
    // A letter picked by the user drops the search text before the list reopens, so an old term
    // does not narrow the new letter. Nothing happens while no catalogue is loaded or while the
    // code itself moves the tab.
    TabSet_Filter_Katalog->OnChange = [this](QObject*, int) {
        if (m_settingLetter || FAK_ID.isEmpty())
            return;
        Edit_Suchen->clear();
        CallGuarded([this] { OpenKategorieKatalog(FAK_ID, FKatalogTitle, SelectedLetter()); });
    };
    ListLayout()->addWidget(TabSet_Filter_Katalog);

    Action_Edit_Kategorie_Leistung = new QAction(QStringLiteral("Leistung bearbeiten"), this);
    Action_Edit_Kategorie_Leistung->setObjectName(QStringLiteral("Action_Edit_Kategorie_Leistung"));
    connect(Action_Edit_Kategorie_Leistung, &QAction::triggered, this,
            [this] { CallGuarded([this] { Action_Edit_Kategorie_LeistungExecute(); }); });
    ToolBar_Buttons->addAction(Action_Edit_Kategorie_Leistung);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns()
        .Add(QStringLiteral("Positionsnummer"), QStringLiteral("Pos-Nr."), 70)
        ->SetAlignment(Qt::AlignRight);
    TOstraDevColumn* name =
        grid->Columns().Add(QStringLiteral("LBZ_Komplett"), QStringLiteral("Leistungsbezeichnung"), 500);
    grid->Columns().Add(QStringLiteral("Einzelpreis"), QStringLiteral("EZP"), 90);
    grid->Columns().Add(QStringLiteral("Einzelzuzahlung"), QStringLiteral("EZZ"), 90);
    // The list fits its frame: the name of the service takes what the number and the amounts
    // leave, ending in "…" and showing whole on a hover.
    name->SetTextEllipsis(true);
    name->SetAutoWidth(true);
    grid->SetFitColumnsToWidth(true);
    // Double click goes through the action, so it takes the same guarded path as the toolbar
    // button.
    grid->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) {
        Action_Edit_Kategorie_Leistung->trigger();
    };
    grid->SetDataSource(&DataSource_HMK_Katalog);
}

TFRAME_Heilmittelkatalog_KategorieListe::~TFRAME_Heilmittelkatalog_KategorieListe()
{
    // The grid is a child widget and is destroyed after the members of this class. It has to let
    // go of the data source first, or it would still point at a destroyed object.
    OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
    TabSet_Filter_Katalog->OnChange = nullptr;
    ADOQuery_HMK_Katalog->OnCalcFields = nullptr;
    ADOQuery_HMK_Katalog->AfterOpen = nullptr;
}

// Gives an empty string when no tab is selected, for example at index -1.
QString TFRAME_Heilmittelkatalog_KategorieListe::SelectedLetter() const
{
    const QStringList tabs = TabSet_Filter_Katalog->TabItems();
    const int index = TabSet_Filter_Katalog->TabIndex();
    return index >= 0 && index < tabs.size() ? tabs[index] : QString();
}

// The first call fixes the catalogue key and starts at the letter A, whatever TabSetFilter says.
// Later calls use the letter they are given. Group and search text are not parameters: they are
// read from the controls at the time of the call, so a caller sets those before calling.
bool TFRAME_Heilmittelkatalog_KategorieListe::OpenKategorieKatalog(const QString& AK_ID,
                                                                   const QString& KatalogTitle,
                                                                   const QString& TabSetFilter)
{
    // The list's own handlers pass FKatalogTitle back in, so for them the title stays untouched.
    if (KatalogTitle != FKatalogTitle) {
        FKatalogTitle = KatalogTitle;
        SetFrameTitle(KatalogTitle);
    }
    QString letter = TabSetFilter;
    if (FAK_ID.isEmpty()) {
        FAK_ID = AK_ID;
        letter = QStringLiteral("A");
        // FAK_ID is already set at this point, so the tab handler would no longer stop at its
        // empty test. The flag keeps it from clearing the search text and opening the list a
        // second time.
        m_settingLetter = true;
        TabSet_Filter_Katalog->SetTabIndex(0);
        m_settingLetter = false;
    }
    OpenQuerySQL(ADOQuery_HMK_Katalog.get(),
                 HMK_KategorieKatalogSQL(FAK_ID, ComboBox_Leistungsbereiche->currentIndex(),
                                         Edit_Suchen->text().trimmed(), letter));
    ADOQuery_HMK_Katalog->First();
    RefreshAbfragemenge(ADOQuery_HMK_Katalog.get(), 0);
    return true;
}

// The inherited search runs first. Before a catalogue is loaded there is no key to query, so the
// list is left alone.
void TFRAME_Heilmittelkatalog_KategorieListe::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    if (!FAK_ID.isEmpty())
        OpenKategorieKatalog(FAK_ID, FKatalogTitle, SelectedLetter());
}

// The second argument of NavigateQuery picks the move: 0 first, 1 prior, 2 next, 3 last, as used
// by this method and the three below.
void TFRAME_Heilmittelkatalog_KategorieListe::Action_MasterData_FirstExecute()
{
    NavigateQuery(ADOQuery_HMK_Katalog.get(), 0);
}

void TFRAME_Heilmittelkatalog_KategorieListe::Action_MasterData_PriorExecute()
{
    NavigateQuery(ADOQuery_HMK_Katalog.get(), 1);
}

void TFRAME_Heilmittelkatalog_KategorieListe::Action_MasterData_NextExecute()
{
    NavigateQuery(ADOQuery_HMK_Katalog.get(), 2);
}

void TFRAME_Heilmittelkatalog_KategorieListe::Action_MasterData_LastExecute()
{
    NavigateQuery(ADOQuery_HMK_Katalog.get(), 3);
}

// Needs a current row; a closed or empty list does nothing. The dialog lives on the stack for this
// one edit, and it is not shown when the load returns false.
void TFRAME_Heilmittelkatalog_KategorieListe::Action_Edit_Kategorie_LeistungExecute()
{
    TADOQuery& q = *ADOQuery_HMK_Katalog;
    if (!q.Active() || q.IsEmpty())
        return;
    TForm_Heilmittelkatalog_Edit_Kategorie_Leistung dialog(window());
    if (!dialog.LoadKategorieLeistung(q.FieldByName(QStringLiteral("Positionsnummer")).AsString(),
                                      q.FieldByName(QStringLiteral("Abrechnungskategorie_ID")).AsString(),
                                      q.FieldByName(QStringLiteral("Bezeichnung_bei_KK")).AsString()))
        return;
    QApplication::processEvents();
    dialog.ShowModal();
}

// --- price dialog ---

TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::TForm_Heilmittelkatalog_Edit_Kategorie_Leistung(
    QWidget* parent)
    : QDialog(parent), ADOQuery_HMKatL_Edit(std::make_unique<TADOQuery>(DMConnection()))
{
    setObjectName(QStringLiteral("Form_Heilmittelkatalog_Edit_Kategorie_Leistung"));
    setWindowTitle(QStringLiteral("HMK - Kategorie- / Kassenleistung bearbeiten"));
    TADOQuery& q = *ADOQuery_HMKatL_Edit;
    q.Name = QStringLiteral("ADOQuery_HMKatL_Edit");
    // Required is set on the field objects once the query is open, since they are looked up by
    // name in the result. Post then refuses a row in which one of the three is null.
    q.AfterOpen = [](TDataSet& ds) {
        for (const char* name : {"Bezeichnung_bei_KK", "Einzelpreis", "Einzelzuzahlung"})
            ds.FieldByName(QString::fromLatin1(name)).Required = true;
    };
    // A name of blanks is no name: the required field refuses it.
    q.BeforePost = [](TDataSet& ds) {
        TField& name = ds.FieldByName(QStringLiteral("Bezeichnung_bei_KK"));
        if (!name.IsNull() && name.AsString().trimmed().isEmpty())
            name.Clear();
    };
    DataSource_HMKatL_Edit.SetDataSet(&q);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    DBText_Positionsnummer = new TDBText(this);
    DBText_Positionsnummer->setObjectName(QStringLiteral("DBText_Positionsnummer"));
    DBText_Positionsnummer->SetDataSource(&DataSource_HMKatL_Edit);
    DBText_Positionsnummer->SetDataField(QStringLiteral("Positionsnummer"));
    form->addRow(QStringLiteral("Positionsnummer:"), DBText_Positionsnummer);
    DBMemo_Bezeichnung_bei_KK = new TDBMemo(this);
    DBMemo_Bezeichnung_bei_KK->setObjectName(QStringLiteral("DBMemo_Bezeichnung_bei_KK"));
    DBMemo_Bezeichnung_bei_KK->SetDataSource(&DataSource_HMKatL_Edit);
    DBMemo_Bezeichnung_bei_KK->SetDataField(QStringLiteral("Bezeichnung_bei_KK"));
    // The same length as the calculated name column of the list.
    DBMemo_Bezeichnung_bei_KK->MaxLength = 255;
    DBMemo_Bezeichnung_bei_KK->setMinimumSize(360, 70);
    form->addRow(QStringLiteral("Leistungsbezeichnung"), DBMemo_Bezeichnung_bei_KK);
    const auto edit = [&](const char* name, const char* field, const QString& label) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_HMKatL_Edit);
        e->SetDataField(QString::fromLatin1(field));
        e->setMaximumWidth(120);
        form->addRow(label, e);
        return e;
    };
    DBEdit_Einzelpreis = edit("DBEdit_Einzelpreis", "Einzelpreis", QStringLiteral("Rezeptwert:"));
    DBEdit_Einzelzuzahlung =
        edit("DBEdit_Einzelzuzahlung", "Einzelzuzahlung", QStringLiteral("Einzelzuzahlung:"));
    layout->addLayout(form);
    DBRadioGroup_MAV = new TDBRadioGroup(QStringLiteral(" max. Anzahl Verordnungen "), this);
    DBRadioGroup_MAV->setObjectName(QStringLiteral("DBRadioGroup_MAV"));
    // Items and values pair up by position: "Keine Angabe" stores 0, which is also what a new row
    // starts with, so that button is preselected there.
    DBRadioGroup_MAV->SetItems({QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("Keine Angabe")});
    DBRadioGroup_MAV->SetValues({QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("0")});
    DBRadioGroup_MAV->SetColumns(3);
    DBRadioGroup_MAV->SetDataSource(&DataSource_HMKatL_Edit);
    DBRadioGroup_MAV->SetDataField(QStringLiteral("MAV"));
    layout->addWidget(DBRadioGroup_MAV);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        return HMKDialogButton(this, buttons, name, caption);
    };
    BitBtn_Speichern = button("BitBtn_Speichern", QStringLiteral("&Speichern"));
    buttons->addStretch();
    BitBtn_OK = button("BitBtn_OK", QStringLiteral("OK"));
    BitBtn_OK->setDefault(true);
    BitBtn_Abbrechen = button("BitBtn_Abbrechen", QStringLiteral("Abbrechen"));
    layout->addLayout(buttons);
    // Save alone leaves the dialog open, OK saves and closes, and Abbrechen closes without calling
    // Save.
    connect(BitBtn_Speichern, &QPushButton::clicked, this, [this] { CallGuarded([this] { Save(); }); });
    connect(BitBtn_OK, &QPushButton::clicked, this, [this] { CallGuarded([this] { BitBtn_OKClick(); }); });
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // Ctrl+Delete belongs to the dialog, also while an edit has the focus.
    installEventFilter(this);
    // findChildren sees only widgets that exist by now, so this loop has to stay behind the
    // creation of all controls. One created later would keep Ctrl+Delete for itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::~TForm_Heilmittelkatalog_Edit_Kategorie_Leistung()
{
    ADOQuery_HMKatL_Edit->AfterOpen = nullptr;
    ADOQuery_HMKatL_Edit->BeforePost = nullptr;
}

// Opens the stored price row or, if there is none, prepares a new one in insert state that reaches
// the database only through Save. PosBezeichnung is used just for such a new row; an existing one
// keeps its stored name. Returns false, with the open row untouched, while an earlier edit or
// insert is pending.
bool TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::LoadKategorieLeistung(
    const QString& PosNr, const QString& Abrechnungskategorie_ID, const QString& PosBezeichnung)
{
    TADOQuery& q = *ADOQuery_HMKatL_Edit;
    if (q.Active() && q.State() != dsBrowse)
        return false;
    QStringList sql{QStringLiteral("SELECT * FROM tab_hmk_abrechnungskatalog"), QStringLiteral("WHERE 1=1"),
                    QStringLiteral("AND"),
                    QStringLiteral("Positionsnummer =") + sqlfSingleQuoted(PosNr, true)};
    // The key "0" leaves the category condition out, so the row is then looked up by its number
    // alone.
    if (Abrechnungskategorie_ID != QLatin1String("0"))
        sql << QStringLiteral("AND")
            << QStringLiteral("Abrechnungskategorie_ID =") + sqlfSingleQuoted(Abrechnungskategorie_ID, true);
    q.Close();
    q.SetCommandText(SqlLinesText(sql));
    q.Open();
    if (q.IsEmpty()) {
        q.Append();
        // toInt yields 0 for text that is not a number, so callers pass a numeric PosNr.
        q.FieldByName(QStringLiteral("Positionsnummer")).SetAsInteger(PosNr.toInt());
        q.FieldByName(QStringLiteral("Abrechnungskategorie_ID")).SetAsString(Abrechnungskategorie_ID);
        q.FieldByName(QStringLiteral("Bezeichnung_bei_KK")).SetAsString(PosBezeichnung);
        q.FieldByName(QStringLiteral("MAV")).SetAsInteger(0);
        // The zero price is only a start value: Save refuses it, so a new row cannot be stored
        // until a price is typed.
        q.FieldByName(QStringLiteral("Einzelpreis")).SetAsFloat(0);
        q.FieldByName(QStringLiteral("Einzelzuzahlung")).SetAsFloat(0);
    }
    return true;
}

// Puts the cursor into the name each time the dialog appears, overriding the default focus order.
void TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DBMemo_Bezeichnung_bei_KK->setFocus();
}

// True means nothing is left to write, which includes a closed query and an unchanged row. False
// means the price was refused or the write did not go through, and the typed values stay in the
// controls.
bool TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::Save()
{
    TADOQuery& q = *ADOQuery_HMKatL_Edit;
    if (!q.Active())
        return true;
    // Brings text still held in a focused edit into the record. It comes before the state test,
    // because otherwise a value typed just before the click could be missed.
    q.UpdateRecord();
    if (q.State() != dsEdit && q.State() != dsInsert)
        return true;
    const TField& preis = q.FieldByName(QStringLiteral("Einzelpreis"));
    // An empty price, 0 and -5 are refused, while 0.01 passes. An untouched row returned above, so
    // an old zero price does not block OK.
    if (preis.IsNull() || preis.AsFloat() <= 0) {
        MessageDlg(QStringLiteral("Rezeptwert muss ausgefüllt werden\n\rund größer als 0,00 EUR sein!"),
                   mtError, mbOK);
        return false;
    }
    // Refused, the dialog stays open with the price as typed.
    return InteractiveSave(q.Connection(), HeilmittelkatalogGesperrtText(), [&] { q.Post(); });
}

// Closes also when there was nothing to save; after a refusal the dialog stays open.
void TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::BitBtn_OKClick()
{
    if (Save())
        done(mrOk);
}

// Reached by Ctrl+Delete only. After the confirmation it drops any unsaved input and deletes by
// category and number instead of through the dataset. If the deletion fails, the dialog stays
// open, but the input is already gone.
void TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::DeleteLeistung()
{
    TADOQuery& q = *ADOQuery_HMKatL_Edit;
    if (!q.Active() || !q.Connection())
        return;
    if (MessageDlg(QStringLiteral("Soll dises Leistung wirklich gelöscht werden?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    // The keys are copied before Cancel, since cancelling an insert discards the row they are read
    // from.
    const QString ak = q.FieldByName(QStringLiteral("Abrechnungskategorie_ID")).AsString();
    const int pos = q.FieldByName(QStringLiteral("Positionsnummer")).AsInteger();
    if (q.State() == dsEdit || q.State() == dsInsert)
        q.Cancel();
    if (InteractiveSave(*q.Connection(), HeilmittelkatalogGesperrtText(),
                        [&] { DeleteHMKPreis(*q.Connection(), ak, pos); }))
        done(mrOk);
}

// Sees the events of the dialog and of its children. Ctrl+Delete is swallowed in both forms, so
// the key press does not travel on from the edit to its parent and ask twice.
bool TForm_Heilmittelkatalog_Edit_Kategorie_Leistung::eventFilter(QObject* watched, QEvent* event)
{
    if (isCtrlDelete(event)) {
        // Accepting the override keeps the edit from taking the key as "delete word".
        event->accept();
        // The override arrives first and only claims the key; the deletion waits for the key
        // press, so one stroke gives one question.
        if (event->type() == QEvent::KeyPress)
            CallGuarded([this] { DeleteLeistung(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The class name given to RegisterClass and to RegisterFrameClassHooks has to be the same, as it
// ties the hook to the frame.
void RegisterHeilmittelkatalogPreise()
{
    RegisterClass<TFRAME_Heilmittelkatalog_KategorieListe>(
        QStringLiteral("TFRAME_Heilmittelkatalog_KategorieListe"));
    RegisterClass<TForm_Heilmittelkatalog_Edit_Kategorie_Leistung>(
        QStringLiteral("TForm_Heilmittelkatalog_Edit_Kategorie_Leistung"));
    TFrameClassHooks hooks;
    // Lets a caller that knows only a QWidget open a catalogue. A null pointer or a frame of
    // another class fails the cast and is ignored.
    hooks.OpenKategorieKatalog = [](QWidget* Frame, const QString& ID, const QString& Title,
                                    const QString& Filter) {
        if (auto* list = dynamic_cast<TFRAME_Heilmittelkatalog_KategorieListe*>(Frame))
            list->OpenKategorieKatalog(ID, Title, Filter);
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Heilmittelkatalog_KategorieListe"), hooks);
}
