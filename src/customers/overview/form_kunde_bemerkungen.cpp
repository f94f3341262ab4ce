/*
 * Shows the remarks of one customer at one location in a list, with a panel below to view, add,
 * change and delete them. LoadKundeBemerkungen opens the query, and LoadSingleData copies the
 * current row into the panel's plain, unbound fields. From there m_state steers the path: a user's
 * change moves it from browse to edit, NeueBemerkung sets insert, and saving writes the row, then
 * reloads the list. m_loading is raised while code fills the fields, so that their change signals
 * don't count as user input. The free functions at the end open the dialog and count open remarks.
 */
#include "customers/overview/form_kunde_bemerkungen.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "components/painting.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/screenfit.h"
#include "platform/textcut.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Counted in QString units, as size() does. The text handler, the remaining-characters label and
// the save share this limit, so they have to change together, along with what the column Bemerkung
// can hold.
constexpr int MaxBemerkung = 255;

// Gives 0 when there is no OstraHelper. Callers also use 0 as "no location given", so the result
// can still be 0 after the fallback.
int activeStandort()
{
    return OstraHelper ? OstraHelper->ActiveStandortID() : 0;
}

// Cuts the time to whole seconds. Erfass_Datum is written and later searched through this same
// format, so an update or delete finds the row that an insert wrote.
QString dateTimeLiteral(const QDateTime& value)
{
    return sqlfString(value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), true);
}

} // namespace

// Open remarks come first because Erledigt&1 is 0 for them. Within the open ones the earliest due
// date leads; within the done ones the negated day number turns the order round. With day numbers
// 100 and 200, open remarks sort as 100, 200 and done ones as -200, -100, so the latest is on top.
// A remark without a due date yields NULL, which MySQL sorts before the dated ones of its group.
QString KundeBemerkungenSQL(const QString& Kunden_ID, int Standort_ID)
{
    return SqlLinesText(
        {QStringLiteral("SELECT *"), QStringLiteral("FROM tab_kunden_bemerkungen"), QStringLiteral("WHERE 1"),
         QStringLiteral("AND ") + KundeStandortWhereSQL(Kunden_ID, Standort_ID, false),
         QStringLiteral("ORDER BY (Erledigt&1),IF(Erledigt&1,-TO_DAYS(Faellig),TO_DAYS(Faellig)),"
                        "Erfass_Datum,Erfasser_ID")});
}

// Without a Connection the dialog works on the one of DM. Loading and saving use m_conn without
// asking whether it is set, so one of the two must exist before LoadKundeBemerkungen is called.
TForm_Kunde_Bemerkungen::TForm_Kunde_Bemerkungen(QWidget* AOwner, TConnection* Connection)
    : QDialog(AOwner), m_conn(Connection ? Connection : (DM ? &DM->ADOConnection : nullptr))
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("Form_Kunde_Bemerkungen"));
    setWindowTitle(QStringLiteral("Bemerkungen zum Kunden"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    ADOQuery_Bemerkungen = std::make_unique<TADOQuery>(m_conn);
    ADOQuery_Bemerkungen->Name = QStringLiteral("ADOQuery_Bemerkungen");
    ADOQuery_Bemerkungen->LockType = ltReadOnly;
    ADOQuery_Bemerkungen->AddCalcField(QStringLiteral("ErledigtFlag"), ftInteger);
    // Erledigt is a bit field: bit 1 means done, bit 2 means internal. The check box column
    // compares with "1" and "0", so it needs the done bit alone: 3 (done and internal) gives 1, 2
    // (internal, still open) gives 0.
    ADOQuery_Bemerkungen->OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("ErledigtFlag"))
            .SetAsInteger(ds.FieldByName(QStringLiteral("Erledigt")).AsInteger() & 1);
    };
    // Runs inside Open(), so Kunde must have been read before the query is opened, or the title
    // would show the previous name.
    ADOQuery_Bemerkungen->AfterOpen = [this](TDataSet& ds) {
        setWindowTitle(QStringLiteral("Bemerkungen zum Kunden - ") + Kunde);
        ds.FieldByName(QStringLiteral("Faellig")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        setPanelVisible();
    };
    // Leaving a row with unsaved input is stopped here, before the cursor moves. The scrolling
    // caused by closing and reopening the query must pass without that question, hence the test of
    // m_loading.
    ADOQuery_Bemerkungen->BeforeScroll = [this](TDataSet&) {
        if (!m_loading)
            CheckUnsavedChanges();
    };
    // Skipped during a load, since LoadKundeBemerkungen calls LoadSingleData itself once the query
    // is open.
    ADOQuery_Bemerkungen->AfterScroll = [this](TDataSet&) {
        if (!m_loading)
            LoadSingleData();
    };
    DataSource_Bemerkungen.SetDataSet(ADOQuery_Bemerkungen.get());

    auto* layout = new QVBoxLayout(this);
    OstraDevDbGrid_Bemerkungen = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Bemerkungen->setObjectName(QStringLiteral("OstraDevDbGrid_Bemerkungen"));
    OstraDevDbGrid_Bemerkungen->SetOptions(OstraDevDbGrid_Bemerkungen->Options() | dgRowSelect);
    OstraDevDbGrid_Bemerkungen->SetReadOnly(true);
    // A remark of a sentence is longer than the list is wide: it ends in "…" and shows whole on a
    // hover (and below the list when chosen).
    OstraDevDbGrid_Bemerkungen->SetFitColumnsToWidth(true);
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"Faellig", "Fällig am:", 80}, {"Bemerkung", "Bemerkung", 361}, {"ErledigtFlag", "E", 25}};
    for (const auto& c : columns) {
        // The titles go through fromUtf8 because "Fällig am:" has an umlaut, which fromLatin1
        // would turn into two wrong characters.
        TOstraDevColumn* column = OstraDevDbGrid_Bemerkungen->Columns().Add(
            QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
        if (qstrcmp(c.field, "Faellig") == 0)
            column->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (qstrcmp(c.field, "Bemerkung") == 0) {
            column->SetAutoWidth(true);
            column->SetTextEllipsis(true);
        }
        if (qstrcmp(c.field, "ErledigtFlag") == 0) {
            column->SetDrawStyle(cdsCheckBox);
            column->SetValueChecked(QStringLiteral("1"));
            column->SetValueUnchecked(QStringLiteral("0"));
        }
    }
    // Remarks that are done are drawn paler, their font colour mixed with the background. The done
    // bit is asked of the row being painted, through DrawFieldValue, not of the query's current
    // row. The check box column keeps its full colour.
    OstraDevDbGrid_Bemerkungen->OnDrawColumnCell = [](TOstraDevDbGrid* grid, const QRect& rect, int dataCol,
                                                      TOstraDevColumn* column, TGridDrawState state) {
        if (column && column->FieldName() != QLatin1String("ErledigtFlag") &&
            (grid->DrawFieldValue(QStringLiteral("Erledigt")).toInt() & 1))
            grid->Canvas().FontColor = MixColors(grid->Canvas().FontColor, grid->Canvas().BrushColor);
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    OstraDevDbGrid_Bemerkungen->DoLoaded();
    OstraDevDbGrid_Bemerkungen->SetDataSource(&DataSource_Bemerkungen);
    OstraDevDbGrid_Bemerkungen->installEventFilter(this);
    OstraDevDbGrid_Bemerkungen->setMinimumSize(470, 160);
    layout->addWidget(OstraDevDbGrid_Bemerkungen, 1);

    Panel_Bemerkung = new QFrame(this);
    Panel_Bemerkung->setObjectName(QStringLiteral("Panel_Bemerkung"));
    auto* panel = new QVBoxLayout(Panel_Bemerkung);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* memoRow = new QHBoxLayout;
    memoRow->addWidget(new QLabel(QStringLiteral("Bemerkung"), Panel_Bemerkung));
    memoRow->addStretch();
    Label_Rest = new QLabel(Panel_Bemerkung);
    Label_Rest->setObjectName(QStringLiteral("Label_Rest"));
    Label_Rest->hide();
    memoRow->addWidget(Label_Rest);
    panel->addLayout(memoRow);
    DBMemo_Bemerkung = new QPlainTextEdit(Panel_Bemerkung);
    DBMemo_Bemerkung->setObjectName(QStringLiteral("DBMemo_Bemerkung"));
    DBMemo_Bemerkung->setFixedHeight(60);
    panel->addWidget(DBMemo_Bemerkung);
    auto* form = new QFormLayout;
    DBEdit_Notiz = new QLineEdit(Panel_Bemerkung);
    DBEdit_Notiz->setObjectName(QStringLiteral("DBEdit_Notiz"));
    SetMaxCharacters(DBEdit_Notiz, 255);
    form->addRow(QStringLiteral("Notiz:"), DBEdit_Notiz);
    panel->addLayout(form);

    auto* flags = new QHBoxLayout;
    DBCheckBoxErledigt = new QCheckBox(QStringLiteral("Erledigt"), Panel_Bemerkung);
    DBCheckBoxErledigt->setObjectName(QStringLiteral("DBCheckBoxErledigt"));
    DBCheckBoxIntern = new QCheckBox(QStringLiteral("Interne Aufgabe"), Panel_Bemerkung);
    DBCheckBoxIntern->setObjectName(QStringLiteral("DBCheckBoxIntern"));
    DBCheckBoxIntern->setToolTip(QStringLiteral("Wird nicht bei Check-In angezeigt"));
    flags->addWidget(DBCheckBoxErledigt);
    flags->addWidget(DBCheckBoxIntern);
    flags->addStretch();
    panel->addLayout(flags);

    auto* lower = new QHBoxLayout;
    auto* zustaendig = new QGroupBox(QStringLiteral(" Zuständigkeit "), Panel_Bemerkung);
    zustaendig->setObjectName(QStringLiteral("DBRadioGroup_User_Group"));
    auto* zLayout = new QHBoxLayout(zustaendig);
    RadioButton_Benutzer = new QRadioButton(QStringLiteral("Benutzer"), zustaendig);
    RadioButton_Benutzer->setObjectName(QStringLiteral("RadioButton_Benutzer"));
    RadioButton_Gruppe = new QRadioButton(QStringLiteral("Gruppe"), zustaendig);
    RadioButton_Gruppe->setObjectName(QStringLiteral("RadioButton_Gruppe"));
    auto* radios = new QButtonGroup(zustaendig);
    radios->addButton(RadioButton_Benutzer, 0);
    radios->addButton(RadioButton_Gruppe, 1);
    DBLookupComboBox_UserOrGroup = new QComboBox(zustaendig);
    DBLookupComboBox_UserOrGroup->setObjectName(QStringLiteral("DBLookupComboBox_UserOrGroup"));
    DBLookupComboBox_UserOrGroup->setMinimumWidth(180);
    DBLookupComboBox_UserOrGroup->installEventFilter(this);
    zLayout->addWidget(RadioButton_Benutzer);
    zLayout->addWidget(RadioButton_Gruppe);
    zLayout->addWidget(DBLookupComboBox_UserOrGroup, 1);
    lower->addWidget(zustaendig, 1);
    auto* faellig = new QGroupBox(QStringLiteral(" Fälligkeit am"), Panel_Bemerkung);
    faellig->setObjectName(QStringLiteral("GroupBox_Faellig"));
    OstraDevDbDateTimePicker_Faellig = new TOstraDevDateTimeEdit(faellig);
    OstraDevDbDateTimePicker_Faellig->setObjectName(QStringLiteral("OstraDevDbDateTimePicker_Faellig"));
    OstraDevDbDateTimePicker_Faellig->setCalendarPopup(true);
    // A remark without a due date shows nothing.
    OstraDevDbDateTimePicker_Faellig->SetEmptyAllowed(true);
    OstraDevDbDateTimePicker_Faellig->installEventFilter(this);
    (new QHBoxLayout(faellig))->addWidget(OstraDevDbDateTimePicker_Faellig);
    lower->addWidget(faellig);
    panel->addLayout(lower);
    layout->addWidget(Panel_Bemerkung);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // In a QDialog push buttons are auto-default, so Enter in the Notiz line would press one
        // of them. Switched off, Enter can't save or close by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BitBtn_Save = button("BitBtn_Save", QStringLiteral("&Speichern"));
    BitBtn_New = button("BitBtn_New", QStringLiteral("Neue Bemerkung"));
    buttons->addStretch();
    BitBtn_Abort = button("BitBtn_Abort", QStringLiteral("&Abbrechen"));
    BitBtn_Close = button("BitBtn_Close", QStringLiteral("Schließen"));
    layout->addLayout(buttons);
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { BitBtn_SaveClick(); });
    connect(BitBtn_New, &QPushButton::clicked, this, [this] { NeueBemerkung(); });
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { reject(); });
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { BitBtn_CloseClick(); });

    // Any change by the user puts the remark into edit.
    connect(DBMemo_Bemerkung, &QPlainTextEdit::textChanged, this, [this] {
        // Text beyond the limit, by typing or pasting, is cut to its first 255 characters. Setting
        // the shortened text fires textChanged again, and that inner call does startEdit and
        // UpdateRestZeichen; the outer one therefore returns without repeating them. The cursor is
        // put at the end because setPlainText resets it to the start.
        if (DBMemo_Bemerkung->toPlainText().size() > MaxBemerkung) {
            QTextCursor cursor = DBMemo_Bemerkung->textCursor();
            DBMemo_Bemerkung->setPlainText(DBMemo_Bemerkung->toPlainText().left(MaxBemerkung));
            cursor.movePosition(QTextCursor::End);
            DBMemo_Bemerkung->setTextCursor(cursor);
            return;
        }
        startEdit();
        UpdateRestZeichen();
    });
    // textEdited comes from typing only, not from setText, unlike the memo's textChanged, which
    // also fires when a row is loaded and relies on m_loading.
    connect(DBEdit_Notiz, &QLineEdit::textEdited, this, [this] { startEdit(); });
    connect(DBCheckBoxErledigt, &QCheckBox::clicked, this, [this](bool on) {
        startEdit();
        // Only the done bit changes, the internal bit stays: unticking turns 3 into 2, ticking
        // turns 2 back into 3.
        m_erledigt = on ? (m_erledigt | 1) : (m_erledigt & ~1);
        UpdateErledigtBoxes();
    });
    connect(DBCheckBoxIntern, &QCheckBox::clicked, this, [this](bool on) {
        startEdit();
        // The same for bit 2: ticking "Interne Aufgabe" on a done remark turns 1 into 3.
        m_erledigt = on ? (m_erledigt | 2) : (m_erledigt & ~2);
        UpdateErledigtBoxes();
    });
    connect(radios, &QButtonGroup::idClicked, this, [this] { UserOrGroupChanged(true); });
    connect(DBLookupComboBox_UserOrGroup, &QComboBox::activated, this, [this] { startEdit(); });
    // dateChanged fires for dates set by code as well. Loading a row or starting a new remark must
    // therefore keep m_loading raised while the date is set.
    connect(OstraDevDbDateTimePicker_Faellig, &QDateTimeEdit::dateChanged, this, [this] { startEdit(); });

    Kunden_ID.clear();
    Standort_ID = 0;
    // Hidden until there is something to show: AfterOpen and LoadSingleData decide by the rows
    // found, NeueBemerkung shows it for the first remark.
    Panel_Bemerkung->hide();
}

TForm_Kunde_Bemerkungen::~TForm_Kunde_Bemerkungen()
{
    // Members are destroyed before the base class deletes the child widgets. The grid, a child of
    // the dialog, would then still point to a data source that is gone, so it is detached here.
    // The scroll handlers are removed first, so that nothing done while taking things down can
    // reach the fields or ask about unsaved changes.
    ADOQuery_Bemerkungen->BeforeScroll = nullptr;
    ADOQuery_Bemerkungen->AfterScroll = nullptr;
    OstraDevDbGrid_Bemerkungen->SetDataSource(nullptr);
}

// A new remark needs the panel even when the list is empty, so the insert state counts as well as
// a found row. Call it after m_state has been set.
void TForm_Kunde_Bemerkungen::setPanelVisible()
{
    Panel_Bemerkung->setVisible(m_state == esInsert ||
                                (ADOQuery_Bemerkungen->Active() && !ADOQuery_Bemerkungen->IsEmpty()));
}

void TForm_Kunde_Bemerkungen::LoadKundeBemerkungen(const QString& FKunden_ID, int FStandort_ID)
{
    Kunden_ID = FKunden_ID;
    // Location 0 stands for the active one. The resolved value is kept in Standort_ID and later
    // used for inserts, updates, deletes and the reload after a save.
    Standort_ID = FStandort_ID == 0 ? activeStandort() : FStandort_ID;
    const QVariant name = m_conn->SelectValue(SqlLinesText(
        {QStringLiteral("SELECT ") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
             QStringLiteral(" Kunde"),
         QStringLiteral("FROM tab_kunden"), QStringLiteral("WHERE 1"),
         QStringLiteral("AND ") + KundeStandortWhereSQL(Kunden_ID, Standort_ID, true), QStringLiteral("AND"),
         QStringLiteral("istArchiv = 0")}));
    Kunde = name.toString();

    m_loading = true;
    try {
        // Any edit in progress is given up from here on, so callers save or ask beforehand.
        m_state = esBrowse;
        ADOQuery_Bemerkungen->Close();
        ADOQuery_Bemerkungen->SetCommandText(KundeBemerkungenSQL(Kunden_ID, Standort_ID));
        ADOQuery_Bemerkungen->Open();
    } catch (...) {
        // Were the flag left raised after a failed open, startEdit would ignore all later input
        // and the scroll handlers would stay silent.
        m_loading = false;
        throw;
    }
    m_loading = false;
    LoadSingleData();
}

// Fills the panel from the current row and ends in browse state. With no row the fields keep their
// old contents, but the panel is hidden. It lowers m_loading at its end whatever it was before, so
// a caller that needs the flag raised must raise it again.
void TForm_Kunde_Bemerkungen::LoadSingleData()
{
    TADOQuery& q = *ADOQuery_Bemerkungen;
    m_loading = true;
    m_state = esBrowse;
    if (q.Active() && !q.IsEmpty()) {
        DBMemo_Bemerkung->setPlainText(q.FieldByName(QStringLiteral("Bemerkung")).AsString());
        DBEdit_Notiz->setText(q.FieldByName(QStringLiteral("Notizen")).AsString());
        m_erledigt = q.FieldByName(QStringLiteral("Erledigt")).AsInteger();
        // Erfasser_ID and Erfass_Datum, together with customer and location, identify the row.
        // They are remembered here for the WHERE of the UPDATE in writeRemark.
        m_erfasserID = q.FieldByName(QStringLiteral("Erfasser_ID")).AsInteger();
        m_erfassDatum = q.FieldByName(QStringLiteral("Erfass_Datum")).Value().toDateTime();
        const TField& faellig = q.FieldByName(QStringLiteral("Faellig"));
        OstraDevDbDateTimePicker_Faellig->SetDateValue(faellig.IsNull() ? QDate() : faellig.Value().toDate());
        const bool gruppe = q.FieldByName(QStringLiteral("Zustaendig_istGruppe")).AsInteger() == 1;
        (gruppe ? RadioButton_Gruppe : RadioButton_Benutzer)->setChecked(true);
        // Checking a radio button by code doesn't trigger idClicked, so the combo box is filled
        // explicitly. This must come before the search for Zustaendig_ID below, which otherwise
        // would look through the list of the other kind.
        UserOrGroupChanged(false);
        const TField& zustaendig = q.FieldByName(QStringLiteral("Zustaendig_ID"));
        // An empty Zustaendig_ID selects nothing, and so does an ID that the list doesn't have,
        // since findData then returns -1.
        DBLookupComboBox_UserOrGroup->setCurrentIndex(
            zustaendig.IsNull() ? -1 : DBLookupComboBox_UserOrGroup->findData(zustaendig.AsInteger()));
    }
    m_loading = false;
    UpdateErledigtBoxes();
    UpdateRestZeichen();
    setPanelVisible();
}

// Abort() has to keep the caller from going on: the scroll must not happen, and NeueBemerkung
// clears the fields right after this call without a check of its own.
void TForm_Kunde_Bemerkungen::CheckUnsavedChanges()
{
    if (m_state == esBrowse)
        return;
    MessageDlg(QStringLiteral("Sie müssen die Änderungen erst Speichern!"), mtInformation, mbOK);
    Abort();
}

void TForm_Kunde_Bemerkungen::startEdit()
{
    // Only browse turns into edit. A new remark stays in insert while it is being typed, otherwise
    // writeRemark would try an UPDATE for a row that doesn't exist yet.
    if (!m_loading && m_state == esBrowse)
        m_state = esEdit;
}

// Prepares an empty remark in the panel; nothing is written to the database before the save. The
// creator is the logged-in user, and the creation time stays empty because writeRemark takes it
// from the server.
void TForm_Kunde_Bemerkungen::NeueBemerkung()
{
    CheckUnsavedChanges();
    m_loading = true;
    DBMemo_Bemerkung->clear();
    DBEdit_Notiz->clear();
    m_erledigt = 0;
    m_erfasserID = LoggedInUserID();
    m_erfassDatum = QDateTime();
    OstraDevDbDateTimePicker_Faellig->clear();
    RadioButton_Benutzer->setChecked(true);
    UserOrGroupChanged(false);
    DBLookupComboBox_UserOrGroup->setCurrentIndex(-1);
    m_loading = false;
    // Set after the fields are cleared and before UpdateRestZeichen, which reads the state.
    m_state = esInsert;
    UpdateErledigtBoxes();
    UpdateRestZeichen();
    Panel_Bemerkung->show();
    DBMemo_Bemerkung->setFocus();
}

// Shows both bits of m_erledigt. setChecked doesn't emit clicked, so the handlers that change the
// bits aren't called back.
void TForm_Kunde_Bemerkungen::UpdateErledigtBoxes()
{
    DBCheckBoxErledigt->setChecked(m_erledigt & 1);
    DBCheckBoxIntern->setChecked(m_erledigt & 2);
}

void TForm_Kunde_Bemerkungen::UpdateRestZeichen()
{
    const int rest = MaxBemerkung - int(DBMemo_Bemerkung->toPlainText().size());
    // The hint appears while editing once fewer than 50 characters are left: at 205 characters the
    // rest is 50 and it stays hidden, at 206 the rest is 49 and it shows.
    const bool show = m_state != esBrowse && rest < 50;
    Label_Rest->setText(QStringLiteral("noch ") + QString::number(rest) +
                        QStringLiteral(" Zeichen verfügbar"));
    Label_Rest->setVisible(show);
}

// Clear is true for a click by the user: the choice is dropped and the remark goes into edit. This
// also happens on a click on the button already chosen, where SetSelectedUserOrGroup returns at
// once and would leave the old choice. Loading code passes false and sets the choice itself
// afterwards.
void TForm_Kunde_Bemerkungen::UserOrGroupChanged(bool Clear)
{
    if (Clear && !m_loading) {
        startEdit();
        DBLookupComboBox_UserOrGroup->setCurrentIndex(-1);
    }
    SetSelectedUserOrGroup(RadioButton_Gruppe->isChecked() ? tsGroup : tsUser);
    if (Clear)
        DBLookupComboBox_UserOrGroup->setCurrentIndex(-1);
}

void TForm_Kunde_Bemerkungen::SetSelectedUserOrGroup(TSelectedUserOrGroup Value)
{
    // The list is read from the database only when the kind changes, so moving between remarks of
    // the same kind costs no query.
    if (Value == FSelectedUserOrGroup)
        return;
    FSelectedUserOrGroup = Value;
    QString sql;
    // Offers the supervisors and the users assigned to the active location. The LEFT JOIN keeps
    // supervisors without such an assignment, whose bs.Standort_ID is NULL. Both queries return
    // the ID first and the shown text second, the order in which the loop below reads them.
    if (Value == tsUser)
        sql = QStringLiteral("SELECT (b.Benutzer_ID) Zustaendig_ID, ") +
              NameSQL({QStringLiteral("b.Nachname"), QStringLiteral("b.Vorname")}) +
              QStringLiteral(" UserOrGroup"
                             " FROM systab_benutzer b"
                             " LEFT JOIN systab_benutzer_standorte bs ON bs.Benutzer_ID=b.Benutzer_ID AND "
                             "bs.Standort_ID=") +
              QString::number(activeStandort()) +
              QStringLiteral(
                  " WHERE 1 AND (b.Supervisor=1 OR bs.Standort_ID IS NOT NULL) ORDER BY UserOrGroup");
    else if (Value == tsGroup)
        sql = QStringLiteral("SELECT (Benutzergruppe_ID) Zustaendig_ID, (Bezeichnung) UserOrGroup FROM "
                             "systab_benutzergruppen ORDER BY UserOrGroup");
    // The former value is put back at the end instead of false: LoadSingleData and NeueBemerkung
    // call this in the middle of their own loading and still have fields to set.
    const bool loading = std::exchange(m_loading, true);
    DBLookupComboBox_UserOrGroup->clear();
    if (!sql.isEmpty())
        for (const QVariantList& row : m_conn->Select(sql).Rows)
            DBLookupComboBox_UserOrGroup->addItem(row.value(1).toString(), row.value(0).toInt());
    DBLookupComboBox_UserOrGroup->setCurrentIndex(-1);
    m_loading = loading;
}

// True means nothing is left unsaved, also when there was nothing to save; false means the input
// is still in the panel. BitBtn_CloseClick relies on this to decide whether it may close.
bool TForm_Kunde_Bemerkungen::BitBtn_SaveClick()
{
    if (m_state == esBrowse)
        return true;
    const QDate due = OstraDevDbDateTimePicker_Faellig->DateValue();
    // The values are turned into finished SQL text here, NULL included, and writeRemark joins them
    // in as they are. A missing due date or responsible person is stored as NULL, not as an empty
    // text or 0.
    const QString faellig = !due.isValid() ? QStringLiteral("NULL")
                                           : sqlfString(due.toString(QStringLiteral("yyyy-MM-dd")), true);
    const int zIndex = DBLookupComboBox_UserOrGroup->currentIndex();
    const QString zustaendig = zIndex < 0
                                   ? QStringLiteral("NULL")
                                   : QString::number(DBLookupComboBox_UserOrGroup->itemData(zIndex).toInt());
    const QString gruppe = RadioButton_Gruppe->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    const QString bemerkung = sqlfString(DBMemo_Bemerkung->toPlainText().left(MaxBemerkung), true);
    const QString notiz = sqlfString(DBEdit_Notiz->text(), true);
    // Refused, the remark stays in the panel as typed, for a later save.
    qint64 rows = 1;
    if (!InteractiveSave(*m_conn, BemerkungGesperrtText(),
                         [&] { rows = writeRemark(bemerkung, notiz, faellig, zustaendig, gruppe); }))
        return false;
    if (rows == 0) {
        // The remark is gone (deleted at another workstation): the change stays in the panel.
        MessageDlg(
            QStringLiteral("Die Änderung konnte nicht gespeichert werden: die Bemerkung ist nicht mehr "
                           "vorhanden."),
            mtError, mbOK);
        return false;
    }
    // Set before the reload: should that fail, the remark is already stored, and another click on
    // save must not insert it a second time.
    m_state = esBrowse;
    LoadKundeBemerkungen(Kunden_ID, Standort_ID);
    return true;
}

// Returns the number of rows written, which the caller compares with 0. The text arguments must
// already be quoted SQL literals; nothing is escaped here.
qint64 TForm_Kunde_Bemerkungen::writeRemark(const QString& bemerkung, const QString& notiz,
                                            const QString& faellig, const QString& zustaendig,
                                            const QString& gruppe)
{
    if (m_state == esInsert) {
        // The creation time comes from the database server, so workstations with differing clocks
        // still store comparable times. It becomes part of what identifies the row.
        const QDateTime now = m_conn->SelectValue(QStringLiteral("SELECT NOW()")).toDateTime();
        return m_conn->ExecSQL(
            QStringLiteral(
                "INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, Erfass_Datum, "
                "Bemerkung, Notizen, Faellig, Erledigt, Zustaendig_ID, Zustaendig_istGruppe) VALUES (") +
            sqlfString(Kunden_ID, true) + QLatin1Char(',') + QString::number(Standort_ID) + QLatin1Char(',') +
            QString::number(m_erfasserID) + QLatin1Char(',') + dateTimeLiteral(now) + QLatin1Char(',') +
            bemerkung + QLatin1Char(',') + notiz + QLatin1Char(',') + faellig + QLatin1Char(',') +
            QString::number(m_erledigt) + QLatin1Char(',') + zustaendig + QLatin1Char(',') + gruppe +
            QLatin1Char(')'));
    }
    // Creator and creation time are not changed by an edit; they serve to find the row.
    return m_conn->ExecSQL(QStringLiteral("UPDATE tab_kunden_bemerkungen SET Bemerkung=") + bemerkung +
                           QStringLiteral(", Notizen=") + notiz + QStringLiteral(", Faellig=") + faellig +
                           QStringLiteral(", Erledigt=") + QString::number(m_erledigt) +
                           QStringLiteral(", Zustaendig_ID=") + zustaendig +
                           QStringLiteral(", Zustaendig_istGruppe=") + gruppe + QStringLiteral(" WHERE ") +
                           KundeStandortWhereSQL(Kunden_ID, Standort_ID, false) +
                           QStringLiteral(" AND Erfasser_ID=") + QString::number(m_erfasserID) +
                           QStringLiteral(" AND Erfass_Datum=") + dateTimeLiteral(m_erfassDatum));
}

void TForm_Kunde_Bemerkungen::BitBtn_CloseClick()
{
    if (m_state != esBrowse) {
        const TModalResult answer =
            MessageDlg(QStringLiteral("Änderungen Speichern?"), mtConfirmation, mbYes | mbNo | mbAbort);
        // Abort, or a message closed without an answer, returns to the dialog with the input
        // untouched.
        if (answer == mrAbort || answer == mrCancel || answer == mrNone)
            return;
        // A save that was refused or found no row keeps the dialog open, so the text isn't lost.
        // With "No" the changes are dropped.
        if (answer == mrYes && !BitBtn_SaveClick())
            return;
        m_state = esBrowse;
    }
    accept();
}

bool TForm_Kunde_Bemerkungen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Delete deletes the current remark; Delete alone goes on to the grid. Returning true
        // ends the handling of the key, so the grid doesn't act on it too.
        if (watched == OstraDevDbGrid_Bemerkungen && key->key() == Qt::Key_Delete &&
            (key->modifiers() & Qt::ControlModifier)) {
            deleteCurrent();
            return true;
        }
        // Delete takes away the responsible person, which the list has no entry for. The save then
        // writes NULL.
        if (watched == DBLookupComboBox_UserOrGroup && key->key() == Qt::Key_Delete) {
            startEdit();
            DBLookupComboBox_UserOrGroup->setCurrentIndex(-1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The row is identified from the query, not from m_erfasserID and m_erfassDatum, because during an
// insert those belong to the new remark and not to the row marked in the list.
void TForm_Kunde_Bemerkungen::deleteCurrent()
{
    TADOQuery& q = *ADOQuery_Bemerkungen;
    if (!q.Active() || q.IsEmpty())
        return;
    const TOstraBenutzerClass* user = LoggedInUser();
    // Either the delete right for remarks or being an administrator is enough; with nobody logged
    // in the right is false.
    const bool right = user && (user->Loeschrechte.Bemerkungen || user->b_istAdmin);
    if (!ConfirmDelete(3, right))
        return;
    const QString sql = QStringLiteral("DELETE FROM tab_kunden_bemerkungen WHERE Kunden_ID=") +
                        sqlfString(Kunden_ID, true) + QStringLiteral(" AND Standort_ID=") +
                        QString::number(Standort_ID) + QStringLiteral(" AND Erfasser_ID=") +
                        sqlfString(q.FieldByName(QStringLiteral("Erfasser_ID")).AsString(), true) +
                        QStringLiteral(" AND Erfass_Datum=") +
                        dateTimeLiteral(q.FieldByName(QStringLiteral("Erfass_Datum")).Value().toDateTime());
    qint64 rows = 0;
    if (!InteractiveSave(*m_conn, BemerkungGesperrtText(), [&] { rows = m_conn->ExecSQL(sql); }))
        return;
    if (rows > 0) {
        m_state = esBrowse;
        LoadKundeBemerkungen(Kunden_ID, Standort_ID);
    }
}

QString BemerkungGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Bemerkung wird"));
}

// CountMode 1 counts each remark that isn't done, internal ones included; other modes leave the
// internal ones out. Of four remarks with the values 0, 1, 2 and 3, mode 1 counts two (0 and 2)
// and mode 2 counts one (0).
int CountOpenKundeBemerkungen(TConnection& Connection, const QString& Kunden_ID, int Standort_ID,
                              int CountMode)
{
    const QString sql = SqlLinesText(
        {QStringLiteral("SELECT COUNT(*) c FROM tab_kunden_bemerkungen WHERE 1"),
         QStringLiteral("AND ") + KundeStandortWhereSQL(Kunden_ID, Standort_ID, false),
         QStringLiteral("AND erledigt"), CountMode == 1 ? QStringLiteral("IN(0,2)") : QStringLiteral("=0")});
    return Connection.SelectValue(sql).toInt();
}

// The result tells whether the dialog could be shown and the count taken, not how the user closed
// it. An exception on the way ends here as false, so callers get no error text.
bool ShowKundeBemerkungenEx(const QString& Kunden_ID, int Standort_ID, int CountMode, bool& HasOpen)
{
    HasOpen = false;
    try {
        // Resolved here and not left to the form, because the count after the dialog needs the
        // same location.
        const int standort = Standort_ID == 0 ? activeStandort() : Standort_ID;
        {
            TForm_Kunde_Bemerkungen form;
            form.LoadKundeBemerkungen(Kunden_ID, standort);
            form.exec();
        }
        // Counted after the dialog has closed, so remarks added or finished in it are taken into
        // account. With other modes, or without DM, HasOpen stays false, which then doesn't mean
        // that no remark is open.
        if ((CountMode == 1 || CountMode == 2) && DM)
            HasOpen = CountOpenKundeBemerkungen(DM->ADOConnection, Kunden_ID, standort, CountMode) > 0;
        return true;
    } catch (...) {
        return false;
    }
}

bool ShowKundeBemerkungen(const QString& Kunden_ID, int Standort_ID)
{
    bool hasOpen = false;
    // Mode 0 skips the count, so hasOpen carries nothing and is dropped.
    return ShowKundeBemerkungenEx(Kunden_ID, Standort_ID, 0, hasOpen);
}
