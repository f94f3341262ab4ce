/*
 * Lets a user pick, create, edit and delete calendars and set the rights other employees hold on
 * them. The settings dialog shows the query's current row in its entry fields and keeps the rights
 * in a working list that is written on save. Edit mode locks the employee box and the calendar
 * list, so the current row stays the one being edited until save or cancel. Saving and deleting
 * run through InteractiveSave, with the SQL inside transactions. Deleting a calendar that holds
 * appointments asks first whether they go too or move to a calendar chosen in the second dialog.
 */
#include "calendar/form_kalender_edit.h"

#include "calendar/form_dlg_termin.h"
#include "calendar/termindb.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/textcut.h"
#include "platform/transaction.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// The order matters: the colour box lists the entries in this sequence, and entry 0 is the colour
// a new calendar starts with. A stored colour need not be in the table; SetFarbe() then leaves the
// box without a choice.
const TColor KalenderFarben[17] = {
    TColor(10201632), TColor(43367),   TColor(1026992),  TColor(6065326), TColor(7434408), TColor(9726865),
    TColor(10716269), TColor(1480973), TColor(13395506), TColor(938207),  TColor(166125),  TColor(43223),
    TColor(14191460), TColor(4439692), TColor(4243422),  TColor(8627437), TColor(10715115)};

namespace {

// The SQL here is put together as text, so string values pass through this function to become
// quoted literals. Numbers are added with QString::number instead.
QString q(const QString& s)
{
    return sqlfSingleQuoted(s, true);
}

// Column 0 holds the grantee, and columns 1 to 4 stand for bits 0 to 3 of Berechtigungen. The two
// "L" differ by position: column 1 is Lesen, column 4 is Löschen. Erstellen in column 3 is
// therefore bit 2, the one the choice dialog tests with (Berechtigungen>>2)&1.
const char* const kGrantCaptions[] = {"Mitarbeiter", "L", "B", "E", "L"};

// A colour of the list as a filled rectangle with a black frame.
void paintFarbe(QPainter& p, const QRect& r, const QVariant& farbe)
{
    // The colour arrives as an integer in a QVariant. A variant without a number gives 0 here.
    p.fillRect(r, ToQColor(TColor(farbe.toInt())));
    p.setPen(Qt::black);
    p.drawRect(r);
}

// The colour list draws each entry as its colour, the items keep the colour texts.
class FarbeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // paintFarbe() changes the pen, and the view uses the same painter for the next entries,
        // so its state is put back afterwards.
        p->save();
        // The highlight is painted first and stays visible as a border around the smaller colour
        // rectangle.
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.highlight());
        // Right and bottom are cut by one pixel more because drawRect() draws its frame one pixel
        // beyond the rectangle's width and height. With an entry 100 pixels wide, the frame runs
        // from pixel 3 to pixel 96, which leaves 3 free on both sides.
        paintFarbe(*p, option.rect.adjusted(3, 2, -4, -3), index.data(Qt::UserRole));
        p->restore();
    }
};

// The closed box shows the chosen colour in place of its text.
class FarbeComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // Draws the frame and the arrow itself and leaves out the label step of the normal combo box
    // painting, so the colour text does not appear in the closed box.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        p.drawComplexControl(QStyle::CC_ComboBox, option);
        // Without a choice the box stays empty. That is the case outside edit mode and for a
        // colour that is not in KalenderFarben.
        if (currentIndex() < 0)
            return;
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // currentData() reads Qt::UserRole, the same role the delegate reads, so the closed box
        // and the open list show the same colour.
        paintFarbe(p, field.adjusted(1, 2, -2, -3), currentData());
    }
};

// Both dialogs build their calendar list with this, so the query behind either grid has to deliver
// the fields Farbe and Titel. The columns are added before DoLoaded() is called.
void addKalenderColumns(TOstraDevDbGrid* grid)
{
    grid->SetOptions((grid->Options() | dgRowSelect) & ~dgIndicator);
    grid->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Farbe"), QStringLiteral(" "), 16);
    grid->Columns().Add(QStringLiteral("Titel"), QStringLiteral("Kalender"), 180)->SetAutoWidth(true);
    DrawKalenderFarben(grid);
    grid->DoLoaded();
}

} // namespace

// --- writes ---

bool DeleteKalender(TConnection& Connection, const QString& Kalender_ID, TKalenderLoeschen Art,
                    const QString& Ziel)
{
    // Returns true only after the commit. False stands for refused arguments, appointments found
    // where none were expected, nothing to move, or a database error other than a lock conflict,
    // which is thrown on to the caller.
    if (Kalender_ID.isEmpty())
        return false;
    const QString k = q(Kalender_ID);
    try {
        // The statements below belong together: the returns in between leave without Commit(), so
        // a calendar is not meant to lose its appointments or rights while its own row stays.
        TTransaction transaction(Connection);
        // The calendar row is locked first: appointments another workstation wrote into it since
        // the user was asked are seen, and none is added until it is gone. An appointment that
        // came meanwhile is not left behind in no calendar.
        Connection.Select(
            QStringLiteral("SELECT Kalender_ID FROM tab_mitarbeiter_kalender WHERE Kalender_ID=") + k +
            QStringLiteral(" FOR UPDATE"));
        // The caller counted the appointments before asking the user, and that number can be out
        // of date. The count is repeated under the lock, so a calendar the user saw as empty is
        // not deleted together with an appointment entered since.
        if (Art == TKalenderLoeschen::OhneTermine &&
            Connection
                    .SelectValue(
                        QStringLiteral("SELECT COUNT(*) FROM tab_kalender_termine WHERE Kalender_ID=") + k +
                        QStringLiteral(" FOR UPDATE"))
                    .toLongLong() > 0)
            return false;
        // One statement clears five tables, starting from the calendar's links in
        // tab_kalender_termine. The left joins keep a link in the result even if it has no series,
        // exception or rights row. Exceptions are found by the appointment's own id or by the id
        // of its series.
        if (Art == TKalenderLoeschen::TermineLoeschen) {
            Connection.ExecSQL(SqlLinesText(
                {QStringLiteral("DELETE kt, tt, kb, ts, ex"), QStringLiteral("FROM tab_kalender_termine kt"),
                 QStringLiteral("LEFT JOIN tab_termine tt ON(tt.Termin_ID=kt.Termin_ID)"),
                 QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender_berechtigungen kb "
                                "ON(kb.Kalender_ID=kt.Kalender_ID)"),
                 QStringLiteral("LEFT JOIN tab_termine_serien ts ON(ts.Termin_ID=tt.Termin_ID)"),
                 QStringLiteral("LEFT JOIN tab_termine_serienex ex ON(ex.Termin_ID=tt.Termin_ID OR "
                                "ex.Serien_ID=ts.Serien_ID)"),
                 QStringLiteral("WHERE kt.Kalender_ID=") + k}));
        } else if (Art == TKalenderLoeschen::TermineVerschieben) {
            // A move needs a target other than the calendar itself. Moving onto itself would leave
            // the links pointing to a calendar that is deleted a few lines below.
            if (Ziel.isEmpty() || Ziel == Kalender_ID)
                return false;
            // No row moved means the appointments the user was asked about are no longer there.
            // The calendar is then kept and the caller reports that the move failed.
            if (Connection.ExecSQL(SqlLinesText({QStringLiteral("UPDATE tab_kalender_termine"),
                                                 QStringLiteral("SET Kalender_ID=") + q(Ziel),
                                                 QStringLiteral("WHERE Kalender_ID=") + k})) < 1)
                return false;
        }
        // Needed for the other two kinds, and also when the joined DELETE found no appointment: it
        // starts from the links, so without one it does not reach the rights. Where the rights are
        // already gone this removes nothing.
        Connection.ExecSQL(
            SqlLinesText({QStringLiteral("DELETE FROM tab_mitarbeiter_kalender_berechtigungen"),
                          QStringLiteral("WHERE Kalender_ID=") + k}));
        Connection.ExecSQL(QStringLiteral("DELETE FROM tab_mitarbeiter_kalender WHERE Kalender_ID=") + k);
        transaction.Commit();
    } catch (const EDatabaseError& e) {
        // Another workstation's lock is the caller's to wait for or refuse.
        if (IsLockConflict(e))
            throw;
        // Other database errors become a plain false, for which the caller shows a general
        // message.
        return false;
    } catch (const Exception&) {
        return false;
    }
    return true;
}

QString KalenderGesperrtText()
{
    // Hands over the beginning of the sentence, with the thing that is locked as its subject.
    // Saving and deleting use the same text.
    return GesperrtText(QStringLiteral("Der Kalender oder einer seiner Termine wird"));
}

// Brings the stored rights of one calendar in line with the given list: grantees missing from the
// list are deleted, the others are inserted or updated. With A and B stored and B and C given, A
// is deleted, B gets its new bits and C is added. An empty list removes every right on the
// calendar.
void SaveKalenderRechte(TConnection& Connection, const QString& Kalender_ID,
                        const QList<TKalenderRecht>& grants)
{
    const TSqlRows stored = Connection.Select(
        QStringLiteral(
            "SELECT Berechtigter_Mitarbeiter, Berechtigungen FROM tab_mitarbeiter_kalender_berechtigungen "
            "WHERE Kalender_ID=") +
        q(Kalender_ID));
    // A row whose grantee was never chosen ("- Auswahl -") grants nothing and is not stored.
    QList<TKalenderRecht> filled;
    for (const TKalenderRecht& g : grants)
        if (!g.Berechtigter_Mitarbeiter.trimmed().isEmpty() &&
            g.Berechtigter_Mitarbeiter != QLatin1String("#"))
            filled << g;
    TTransaction transaction(Connection);
    // Built from the filtered list, so a stored grantee counts as kept only if a filled row still
    // names them.
    QStringList kept;
    for (const TKalenderRecht& g : filled)
        kept << g.Berechtigter_Mitarbeiter;
    for (const QVariantList& row : stored.Rows)
        if (!kept.contains(row.value(0).toString()))
            Connection.ExecSQL(
                QStringLiteral("DELETE FROM tab_mitarbeiter_kalender_berechtigungen WHERE Kalender_ID=") +
                q(Kalender_ID) + QStringLiteral(" AND Berechtigter_Mitarbeiter=") +
                q(row.value(0).toString()));
    // One statement serves new and existing grantees: if the row collides with a unique key, MySQL
    // updates Berechtigungen instead of adding a second row. Unchanged grantees are written again
    // with the same value.
    for (const TKalenderRecht& g : filled)
        Connection.ExecSQL(
            QStringLiteral(
                "INSERT INTO tab_mitarbeiter_kalender_berechtigungen (Kalender_ID,Berechtigter_Mitarbeiter,"
                "Berechtigungen) VALUES(") +
            q(Kalender_ID) + QLatin1Char(',') + q(g.Berechtigter_Mitarbeiter) + QLatin1Char(',') +
            QString::number(g.Berechtigungen) + QStringLiteral(") ON DUPLICATE KEY UPDATE Berechtigungen=") +
            QString::number(g.Berechtigungen));
    transaction.Commit();
}

// --- calendar choice ---

TFORM_KALENDER_OPEN::TFORM_KALENDER_OPEN(QWidget* parent, TConnection* connection)
    : QDialog(parent), ADOQuery_Kalender(std::make_unique<TADOQuery>(connection)), m_conn(connection)
{
    // The constructor builds the widgets but loads no data. The caller sets HideKalenderID and
    // DLGKalenderMode after construction, and the queries depend on both, so loading waits for the
    // first showEvent().
    setObjectName(QStringLiteral("FORM_KALENDER_OPEN"));
    setWindowTitle(QStringLiteral("Kalender wählen..."));
    ADOQuery_Kalender->LockType = ltReadOnly;
    DataSource_Kalender.SetDataSet(ADOQuery_Kalender.get());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Mitarbeiter:"), this));
    ComboBox_Mitarbeiter = new QComboBox(this);
    ComboBox_Mitarbeiter->setObjectName(QStringLiteral("ComboBox_Mitarbeiter"));
    layout->addWidget(ComboBox_Mitarbeiter);
    layout->addWidget(new QLabel(QStringLiteral("Kalender:"), this));
    OstraDevDbGrid_Kalender = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Kalender->setObjectName(QStringLiteral("OstraDevDbGrid_Kalender"));
    addKalenderColumns(OstraDevDbGrid_Kalender);
    OstraDevDbGrid_Kalender->SetDataSource(&DataSource_Kalender);
    layout->addWidget(OstraDevDbGrid_Kalender, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_OK = new QPushButton(QStringLiteral("&OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);
    // Qt does not support exceptions leaving a slot, so handlers that may throw run inside
    // CallGuarded().
    connect(Button_OK, &QPushButton::clicked, this, [this] { CallGuarded([this] { Button_OKClick(); }); });
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // activated is emitted for a choice made by the user, not for setCurrentIndex().
    // LoadMitarbeiter() can therefore preselect an entry and call LoadKalender() itself without
    // loading twice.
    connect(ComboBox_Mitarbeiter, &QComboBox::activated, this,
            [this] { CallGuarded([this] { LoadKalender(); }); });
    // OK is available only while the list stands on a row with a calendar id.
    ADOQuery_Kalender->AfterScroll = [this](TDataSet& ds) {
        Button_OK->setEnabled(!ds.IsEmpty() &&
                              !ds.FieldByName(QStringLiteral("Kalender_ID")).AsString().isEmpty());
    };
    // The same handler runs after opening, so that OK also fits a list that has just been filled
    // or came back empty.
    ADOQuery_Kalender->AfterOpen = ADOQuery_Kalender->AfterScroll;
    resize(320, 360);
}

// The grid is a child widget and is destroyed by the QDialog base, after the members
// DataSource_Kalender and ADOQuery_Kalender are gone. It is detached first so that it keeps no
// pointer to them. The handlers are cleared because they capture this dialog.
TFORM_KALENDER_OPEN::~TFORM_KALENDER_OPEN()
{
    OstraDevDbGrid_Kalender->SetDataSource(nullptr);
    ADOQuery_Kalender->AfterScroll = nullptr;
    ADOQuery_Kalender->AfterOpen = nullptr;
}

// KalenderID is filled by Button_OKClick() just before accept(), so callers should read it after
// mrOk.
int TFORM_KALENDER_OPEN::ShowModal()
{
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TFORM_KALENDER_OPEN::showEvent(QShowEvent* event)
{
    // The flag is set before loading, so showing the dialog again keeps the user's choice. A load
    // that failed is not repeated by a later show either.
    if (!m_loaded) {
        m_loaded = true;
        CallGuarded([this] { LoadMitarbeiter(); });
    }
    QDialog::showEvent(event);
}

// Fills the box with calendar owners. An administrator sees each employee who has a calendar;
// other users see themselves, if they have one, and the owners who gave them a right. DISTINCT is
// needed because the join returns one row per right, so an owner would otherwise appear several
// times.
void TFORM_KALENDER_OPEN::LoadMitarbeiter()
{
    const TOstraBenutzerClass& u = KalenderBenutzer();
    const QString own = q(u.str_MitarbeiterID);
    QStringList sql{QStringLiteral("SELECT DISTINCT"),
                    QStringLiteral("0 FSEL"),
                    QStringLiteral(",") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                        QStringLiteral(" Mitarbeiter"),
                    QStringLiteral(",tmk.Mitarbeiter_ID"),
                    QStringLiteral("FROM tab_mitarbeiter"),
                    QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender tmk USING (Mitarbeiter_ID)"),
                    QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender_berechtigungen USING (Kalender_ID)")};
    if (u.b_istAdmin) {
        sql << QStringLiteral("WHERE (tmk.Mitarbeiter_ID IS NOT NULL)");
    } else {
        sql << QStringLiteral("WHERE (tmk.Mitarbeiter_ID=") + own + QLatin1Char(')') << QStringLiteral("OR (")
            << QStringLiteral("(Berechtigter_Mitarbeiter=") + own + QLatin1Char(')');
        // For creating appointments the right must include bit 2. A value of 5 (binary 101)
        // passes, as 5>>2 is 1; a value of 3 (binary 011) gives 0 and is left out. The user's own
        // calendars are not subject to this test.
        if (DLGKalenderMode == dkmCreate)
            sql << QStringLiteral("AND (Berechtigungen>>2)&1");
        sql << QStringLiteral(")");
    }
    sql << QStringLiteral("ORDER BY Mitarbeiter ASC");
    ComboBox_Mitarbeiter->clear();
    // The columns are read by position: 0 is FSEL, 1 the name and 2 the employee id. A change to
    // the SELECT list has to be followed here.
    for (const QVariantList& row : m_conn->Select(SqlLinesText(sql)).Rows)
        ComboBox_Mitarbeiter->addItem(row.value(1).toString(), row.value(2).toString());
    // If the user owns no calendar, findData() gives -1 and the box starts without a choice until
    // the user picks an owner.
    ComboBox_Mitarbeiter->setCurrentIndex(ComboBox_Mitarbeiter->findData(u.str_MitarbeiterID));
    LoadKalender();
}

// Lists the calendars of the chosen owner. The condition depends on who asks: an administrator and
// the owner need no rights row, everyone else sees only calendars for which one names them.
void TFORM_KALENDER_OPEN::LoadKalender()
{
    const TOstraBenutzerClass& u = KalenderBenutzer();
    const QString chosen = ComboBox_Mitarbeiter->currentData().toString();
    QStringList sql{QStringLiteral("SELECT DISTINCT"),
                    QStringLiteral(" 0 FSEL"),
                    QStringLiteral(",Kalender_ID"),
                    QStringLiteral(",Titel"),
                    QStringLiteral(",Farbe"),
                    QStringLiteral("FROM tab_mitarbeiter_kalender"),
                    QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender_berechtigungen USING (Kalender_ID)")};
    if (u.b_istAdmin) {
        sql << QStringLiteral("WHERE (Mitarbeiter_ID=") + q(chosen) + QLatin1Char(')');
    } else if (chosen == u.str_MitarbeiterID) {
        sql << QStringLiteral("WHERE (Mitarbeiter_ID =") + q(u.str_MitarbeiterID) + QLatin1Char(')');
    } else {
        sql << QStringLiteral("WHERE (Berechtigter_Mitarbeiter=") + q(u.str_MitarbeiterID) + QLatin1Char(')');
        // The same bit test as in LoadMitarbeiter(). Both must stay alike, otherwise the box
        // offers owners whose calendar list is then empty.
        if (DLGKalenderMode == dkmCreate)
            sql << QStringLiteral("AND (Berechtigungen>>2)&1");
        sql << QStringLiteral("AND (Mitarbeiter_ID=") + q(chosen) + QLatin1Char(')')
            << QStringLiteral("AND (Kalender_ID<>") + q(HideKalenderID) + QLatin1Char(')');
    }
    sql << QStringLiteral("ORDER BY Titel");
    SetQueryLines(*ADOQuery_Kalender, sql);
    ADOQuery_Kalender->Open();
}

void TFORM_KALENDER_OPEN::Button_OKClick()
{
    // The row is tested again here, although the button is normally disabled without one, so the
    // dialog cannot be accepted with an empty id.
    const TADOQuery& k = *ADOQuery_Kalender;
    const QString id =
        k.Active() && !k.IsEmpty() ? k.FieldByName(QStringLiteral("Kalender_ID")).AsString() : QString();
    if (id.isEmpty()) {
        ShowMessage(QStringLiteral("Bitte wählen Sie einen Kalender!"));
        return;
    }
    KalenderID = id;
    accept();
}

// Asks only what should happen to the appointments and deletes nothing itself. The caller reads
// RadioButton_Loeschen after exec() and takes the other state as a move.
TFORM_KALENDER_LOESCHEN::TFORM_KALENDER_LOESCHEN(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_KALENDER_LOESCHEN"));
    setWindowTitle(QStringLiteral("Kalender löschen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Der gewählte Kalender enthält Termine!\nBitte wählen Sie eine entsprechende Option:"),
        this));
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    RadioButton_Loeschen = new QRadioButton(QStringLiteral("Alle enthaltenen Termine löschen"), group);
    RadioButton_Verschieben =
        new QRadioButton(QStringLiteral("Termine in einen anderen Kalender verschieben"), group);
    // The two buttons share a parent, so Qt keeps them exclusive, and one being checked from the
    // start means there is a definite answer when OK is pressed.
    RadioButton_Loeschen->setChecked(true);
    groupLayout->addWidget(RadioButton_Loeschen);
    groupLayout->addWidget(RadioButton_Verschieben);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumSize(340, 200);
}

// --- calendar settings ---

TFORM_KALENDER_EDIT::TFORM_KALENDER_EDIT(QWidget* parent, TConnection* connection)
    : QDialog(parent), ADOQuery_Kalender(std::make_unique<TADOQuery>(connection)), m_conn(connection)
{
    // Unlike the choice dialog, this one loads its data at the end of the constructor. The widgets
    // and connections must be complete by then, because loading fills the fields and the rights
    // grid and sets the buttons.
    setObjectName(QStringLiteral("FORM_KALENDER_EDIT"));
    setWindowTitle(QStringLiteral("Kalender-Einstellungen"));
    ADOQuery_Kalender->Name = QStringLiteral("ADOQuery_Kalender");
    ADOQuery_Kalender->LockType = ltReadOnly;
    DataSource_Kalender.SetDataSet(ADOQuery_Kalender.get());

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Mitarbeiter:"), this));
    DBLookupComboBox_MA = new QComboBox(this);
    DBLookupComboBox_MA->setObjectName(QStringLiteral("DBLookupComboBox_MA"));
    left->addWidget(DBLookupComboBox_MA);
    left->addWidget(new QLabel(QStringLiteral("Kalender:"), this));
    OstraDevDbGrid_Kalender = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Kalender->setObjectName(QStringLiteral("OstraDevDbGrid_Kalender"));
    addKalenderColumns(OstraDevDbGrid_Kalender);
    OstraDevDbGrid_Kalender->SetDataSource(&DataSource_Kalender);
    // Enter and Delete pressed in the list are handled in eventFilter().
    OstraDevDbGrid_Kalender->installEventFilter(this);
    OstraDevDbGrid_Kalender->setMinimumWidth(220);
    left->addWidget(OstraDevDbGrid_Kalender, 1);
    auto* listButtons = new QHBoxLayout;
    Button_Neu = new QPushButton(QStringLiteral("&Neu"), this);
    Button_Neu->setObjectName(QStringLiteral("Button_Neu"));
    Button_Bearbeiten = new QPushButton(QStringLiteral("&Bearbeiten"), this);
    Button_Bearbeiten->setObjectName(QStringLiteral("Button_Bearbeiten"));
    Button_Loeschen = new QPushButton(QStringLiteral("&Löschen"), this);
    Button_Loeschen->setObjectName(QStringLiteral("Button_Loeschen"));
    for (QPushButton* b : {Button_Neu, Button_Bearbeiten, Button_Loeschen})
        listButtons->addWidget(b);
    left->addLayout(listButtons);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* settings = new QWidget(PageControl);
    settings->setObjectName(QStringLiteral("TabSheet_Einstellungen"));
    auto* form = new QFormLayout(settings);
    DBEdit_Titel = new QLineEdit(settings);
    DBEdit_Titel->setObjectName(QStringLiteral("DBEdit_Titel"));
    SetMaxCharacters(DBEdit_Titel, 50);
    form->addRow(QStringLiteral("Bezeichnung:"), DBEdit_Titel);
    auto* farbe = new QHBoxLayout;
    ComboBox_Farbe = new FarbeComboBox(settings);
    ComboBox_Farbe->setObjectName(QStringLiteral("ComboBox_Farbe"));
    ComboBox_Farbe->setItemDelegate(new FarbeDelegate(ComboBox_Farbe));
    // The colour is stored with the entry as an int, the type SetFarbe() searches for with
    // findData().
    for (TColor c : KalenderFarben)
        ComboBox_Farbe->addItem(ColorToString(c), int(c));
    ComboBox_Farbe->setMinimumWidth(110);
    farbe->addWidget(ComboBox_Farbe);
    Button_Farbe = new QPushButton(QStringLiteral("Andere..."), settings);
    Button_Farbe->setObjectName(QStringLiteral("Button_Farbe"));
    farbe->addWidget(Button_Farbe);
    Shape_Farbe = new QFrame(settings);
    Shape_Farbe->setObjectName(QStringLiteral("Shape_Farbe"));
    Shape_Farbe->setFixedSize(40, 20);
    Shape_Farbe->setFrameShape(QFrame::Box);
    // SetFarbe() colours the frame through its palette, and without this setting Qt would not fill
    // the background with that colour.
    Shape_Farbe->setAutoFillBackground(true);
    farbe->addWidget(Shape_Farbe);
    farbe->addStretch();
    form->addRow(QStringLiteral("Farbe:"), farbe);
    DBMemo_Beschreibung = new QPlainTextEdit(settings);
    DBMemo_Beschreibung->setObjectName(QStringLiteral("DBMemo_Beschreibung"));
    DBMemo_Beschreibung->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Beschreibung:"), DBMemo_Beschreibung);
    Label_TextUeberschreitung = new QLabel(settings);
    Label_TextUeberschreitung->setObjectName(QStringLiteral("Label_TextUeberschreitung"));
    Label_TextUeberschreitung->setVisible(false);
    form->addRow(QString(), Label_TextUeberschreitung);
    PageControl->addTab(settings, QStringLiteral("Einstellungen"));

    auto* rights = new QWidget(PageControl);
    rights->setObjectName(QStringLiteral("TabSheet_Berechtigungen"));
    auto* rightsLayout = new QVBoxLayout(rights);
    Grid_Berechtigungen = new QTableWidget(0, 5, rights);
    Grid_Berechtigungen->setObjectName(QStringLiteral("Grid_Berechtigungen"));
    QStringList captions;
    for (const char* c : kGrantCaptions)
        captions << QString::fromLatin1(c);
    Grid_Berechtigungen->setHorizontalHeaderLabels(captions);
    Grid_Berechtigungen->setToolTip(QStringLiteral("L: Lesen, B: Bearbeiten, E: Erstellen, L: Löschen"));
    Grid_Berechtigungen->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 4; ++c)
        Grid_Berechtigungen->setColumnWidth(c, 28);
    Grid_Berechtigungen->verticalHeader()->hide();
    // The cells are not edited by the view itself. A click goes to GrantCellClicked(), which
    // changes the working list and has the grid redrawn from it.
    Grid_Berechtigungen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Berechtigungen->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_Berechtigungen->setSelectionMode(QAbstractItemView::SingleSelection);
    rightsLayout->addWidget(Grid_Berechtigungen, 1);
    auto* grantButtons = new QHBoxLayout;
    Button_Hinzufuegen = new QPushButton(QStringLiteral("&Hinzufügen"), rights);
    Button_Hinzufuegen->setObjectName(QStringLiteral("Button_Hinzufuegen"));
    Button_Entfernen = new QPushButton(QStringLiteral("&Entfernen"), rights);
    Button_Entfernen->setObjectName(QStringLiteral("Button_Entfernen"));
    grantButtons->addWidget(Button_Hinzufuegen);
    grantButtons->addWidget(Button_Entfernen);
    grantButtons->addStretch();
    rightsLayout->addLayout(grantButtons);
    PageControl->addTab(rights, QStringLiteral("Berechtigungen"));
    right->addWidget(PageControl, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_Speichern = new QPushButton(QStringLiteral("&Speichern"), this);
    Button_Speichern->setObjectName(QStringLiteral("Button_Speichern"));
    Button_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    Button_Schliessen = new QPushButton(QStringLiteral("S&chließen"), this);
    Button_Schliessen->setObjectName(QStringLiteral("Button_Schliessen"));
    for (QPushButton* b : {Button_Speichern, Button_Abbrechen, Button_Schliessen})
        buttons->addWidget(b);
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    // Connects a button to a method without parameters and runs it inside CallGuarded(), so a
    // failing database call does not leave the slot as an exception.
    const auto guarded = [this](QPushButton* b, void (TFORM_KALENDER_EDIT::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { CallGuarded([this, fn] { (this->*fn)(); }); });
    };
    guarded(Button_Neu, &TFORM_KALENDER_EDIT::Button_NeuClick);
    connect(Button_Bearbeiten, &QPushButton::clicked, this, [this] { SetKalenderEditMode(true, 0); });
    guarded(Button_Loeschen, &TFORM_KALENDER_EDIT::DeleteKalender);
    guarded(Button_Speichern, &TFORM_KALENDER_EDIT::Button_SpeichernClick);
    guarded(Button_Abbrechen, &TFORM_KALENDER_EDIT::Button_AbbrechenClick);
    guarded(Button_Hinzufuegen, &TFORM_KALENDER_EDIT::Button_HinzufuegenClick);
    guarded(Button_Entfernen, &TFORM_KALENDER_EDIT::Button_EntfernenClick);
    // Goes through close() so that closeEvent() can ask about unsaved changes.
    connect(Button_Schliessen, &QPushButton::clicked, this, &QDialog::close);
    connect(DBLookupComboBox_MA, &QComboBox::activated, this,
            [this] { CallGuarded([this] { LoadKalenderListe(); }); });
    connect(DBMemo_Beschreibung, &QPlainTextEdit::textChanged, this,
            [this] { UpdateDescriptionCounter(DBMemo_Beschreibung, Label_TextUeberschreitung); });
    connect(ComboBox_Farbe, &QComboBox::activated, this,
            [this](int i) { SetFarbe(TColor(ComboBox_Farbe->itemData(i).toInt())); });
    connect(Button_Farbe, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(m_farbe), this);
        // An invalid colour means the colour dialog was cancelled. TColor keeps red in the lowest
        // byte, then green, then blue: red 255, green 128 and blue 0 give 255 + 128*256 = 33023.
        if (c.isValid())
            SetFarbe(TColor(c.red() | c.green() << 8 | c.blue() << 16));
    });
    connect(Grid_Berechtigungen, &QTableWidget::cellClicked, this, [this](int row, int column) {
        CallGuarded([this, row, column] { GrantCellClicked(row, column); });
    });
    // Moving to another row refreshes the fields and the rights. While LoadKalenderListe() opens
    // the query m_filling holds this back, since that method does both itself once the rows are
    // there.
    ADOQuery_Kalender->AfterScroll = [this](TDataSet&) {
        if (!m_filling) {
            showKalender();
            CallGuarded([this] { LoadBerechtigungen(); });
        }
    };
    resize(700, 420);

    // The employees: those whose calendars may be managed, and those that can be grantees.
    const TOstraBenutzerClass& u = KalenderBenutzer();
    // The first SELECT adds the entry "#" as "no employee chosen". The left join keeps employees
    // without a user account; one with several accounts can come back more than once, which is why
    // ids are tested before they are added below.
    const TSqlRows rows = m_conn->Select(SqlLinesText(
        {QStringLiteral("SELECT \"#\" Mitarbeiter_ID, \"- Auswahl -\" Mitarbeiter, -1 Benutzer_ID"),
         QStringLiteral("UNION"), QStringLiteral("SELECT Mitarbeiter_ID"),
         QStringLiteral(",") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
             QStringLiteral(" Mitarbeiter"),
         QStringLiteral(",Benutzer_ID"), QStringLiteral("FROM tab_mitarbeiter"),
         QStringLiteral("LEFT JOIN systab_benutzer USING(Mitarbeiter_ID)"),
         QStringLiteral("ORDER BY Mitarbeiter")}));
    QString ownMitarbeiter;
    for (const QVariantList& row : rows.Rows) {
        const QString id = row.value(0).toString();
        const QString name = row.value(1).toString();
        // Finds the employee that belongs to the logged-in account. An employee without an account
        // has NULL as Benutzer_ID, which toInt() turns into 0, so the test for a positive
        // i_BenutzerID keeps such a row from matching.
        if (row.value(2).toInt() == u.i_BenutzerID && u.i_BenutzerID > 0 && id != QLatin1String("#"))
            ownMitarbeiter = id;
        // An administrator can choose between the employees and also gets the "#" entry. Other
        // users get just their own entry, so they manage only their own calendars.
        if (u.b_istAdmin || id == u.str_MitarbeiterID)
            if (DBLookupComboBox_MA->findData(id) < 0)
                DBLookupComboBox_MA->addItem(name, id);
        // Grantees exclude "#", and for ordinary users also the user, who as the owner needs no
        // right. An administrator manages other people's calendars and can therefore grant rights
        // to themselves as well.
        if ((u.b_istAdmin || id != u.str_MitarbeiterID) && id != QLatin1String("#") &&
            std::none_of(m_grantees.begin(), m_grantees.end(), [&](const auto& g) { return g.first == id; }))
            m_grantees << qMakePair(id, name);
    }
    if (ownMitarbeiter.isEmpty())
        ownMitarbeiter = u.str_MitarbeiterID;
    // The employee must be selected before LoadKalenderListe(), which reads the id from the box.
    SelectMitarbeiter(ownMitarbeiter);
    PageControl->setCurrentIndex(0);
    LoadKalenderListe();
    SetKalenderEditMode(false, 0);
    KalenderEdit_Change = false;
}

// As in the choice dialog, the grid outlives the query and the data source by a moment and has to
// be detached first. Clearing AfterScroll keeps the query from calling into a dialog that is being
// destroyed.
TFORM_KALENDER_EDIT::~TFORM_KALENDER_EDIT()
{
    OstraDevDbGrid_Kalender->SetDataSource(nullptr);
    ADOQuery_Kalender->AfterScroll = nullptr;
}

// The result tells the caller whether calendars were changed, not how the dialog was closed. After
// a saved change or a deletion it is mrOk, even if a later edit was cancelled.
int TFORM_KALENDER_EDIT::ShowModal()
{
    exec();
    return KalenderEdit_Change ? mrOk : mrCancel;
}

// Gives "#" instead of an empty id, so "no choice" has a single form, including for a box with no
// current entry.
QString TFORM_KALENDER_EDIT::SelectedMitarbeiterID() const
{
    const QString id = DBLookupComboBox_MA->currentData().toString();
    return id.isEmpty() ? QStringLiteral("#") : id;
}

// An unknown employee falls back to the "#" entry. For ordinary users the box has no such entry,
// so it ends up without a choice and SelectedMitarbeiterID() still gives "#".
void TFORM_KALENDER_EDIT::SelectMitarbeiter(const QString& Mitarbeiter_ID)
{
    const int i = DBLookupComboBox_MA->findData(Mitarbeiter_ID);
    DBLookupComboBox_MA->setCurrentIndex(i >= 0 ? i : DBLookupComboBox_MA->findData(QStringLiteral("#")));
}

// Empty if the query is closed or has no row. While a new calendar is being entered this is still
// the row the list stood on before, so callers must look at m_newKalender as well.
QString TFORM_KALENDER_EDIT::CurrentKalenderID() const
{
    const TADOQuery& k = *ADOQuery_Kalender;
    return k.Active() && !k.IsEmpty() ? k.FieldByName(QStringLiteral("Kalender_ID")).AsString() : QString();
}

// Falls back to the id for someone who is not among the grantees, so that messages still name the
// person in some way.
QString TFORM_KALENDER_EDIT::granteeName(const QString& Mitarbeiter_ID) const
{
    for (const auto& g : m_grantees)
        if (g.first == Mitarbeiter_ID)
            return g.second;
    return Mitarbeiter_ID;
}

// m_farbe is the value that gets compared and saved; the frame and the box merely display it. A
// colour outside the table gives index -1, so the box is empty while the frame still shows it.
void TFORM_KALENDER_EDIT::SetFarbe(TColor value)
{
    m_farbe = value;
    QPalette pal = Shape_Farbe->palette();
    pal.setColor(QPalette::Window, ToQColor(value));
    Shape_Farbe->setPalette(pal);
    Shape_Farbe->update();
    ComboBox_Farbe->setCurrentIndex(ComboBox_Farbe->findData(int(value)));
}

// Reloads the calendars of the chosen employee and brings the fields, rights and buttons in line
// with the row the list then stands on. Edit mode ends here, so it must be called after a save and
// not during an edit.
void TFORM_KALENDER_EDIT::LoadKalenderListe()
{
    SetFarbe(clBtnFace);
    m_filling = true;
    // Clears the flag even if Open() throws. Otherwise m_filling would stay set, and moving
    // through the list would no longer update the fields.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_filling};
    SetQueryLines(*ADOQuery_Kalender,
                  {QStringLiteral("SELECT Kalender_ID, Mitarbeiter_ID, Titel, Farbe, Beschreibung"),
                   QStringLiteral("FROM tab_mitarbeiter_kalender"),
                   QStringLiteral("WHERE (Mitarbeiter_ID=") + q(SelectedMitarbeiterID()) + QLatin1Char(')'),
                   QStringLiteral("ORDER BY Titel")});
    ADOQuery_Kalender->Open();
    // Loading is over, so from here on a change of row is handled by AfterScroll again.
    m_filling = false;
    showKalender();
    LoadBerechtigungen();
    SetKalenderEditMode(false, 0);
}

// Copies the current row into the entry fields and overwrites what was typed there, which is also
// how cancelling brings back the stored values. Without a row the fields are emptied.
void TFORM_KALENDER_EDIT::showKalender()
{
    const TADOQuery& k = *ADOQuery_Kalender;
    const bool any = k.Active() && !k.IsEmpty();
    DBEdit_Titel->setText(any ? k.FieldByName(QStringLiteral("Titel")).AsString() : QString());
    DBMemo_Beschreibung->setPlainText(any ? k.FieldByName(QStringLiteral("Beschreibung")).AsString()
                                          : QString());
    SetFarbe(any ? TColor(k.FieldByName(QStringLiteral("Farbe")).AsInteger()) : clBtnFace);
}

// Loads the rights of the current calendar into the working list. Changes in the grid touch
// m_grants alone until save() writes them.
void TFORM_KALENDER_EDIT::LoadBerechtigungen()
{
    m_grants.clear();
    const QString id = CurrentKalenderID();
    if (!id.isEmpty()) {
        try {
            // The left join keeps a right whose employee no longer exists. The name serves only
            // for sorting; the grid takes its names from m_grantees.
            const TSqlRows rows = m_conn->Select(SqlLinesText(
                {QStringLiteral("SELECT Kalender_ID,Berechtigter_Mitarbeiter,Berechtigungen"),
                 QStringLiteral(",") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                     QStringLiteral(" Mitarbeiter"),
                 QStringLiteral("FROM tab_mitarbeiter_kalender_berechtigungen r"),
                 QStringLiteral("LEFT JOIN tab_mitarbeiter m"),
                 QStringLiteral("ON (r.Berechtigter_Mitarbeiter=m.Mitarbeiter_ID)"),
                 QStringLiteral("WHERE (r.Kalender_ID=") + q(id) + QLatin1Char(')'),
                 QStringLiteral("ORDER BY Mitarbeiter")}));
            for (const QVariantList& row : rows.Rows)
                m_grants << TKalenderRecht{row.value(1).toString(), row.value(2).toInt()};
        } catch (const Exception&) {
            ShowMessage(QStringLiteral("Fehler beim Laden der Berechtigungen!"));
        }
    }
    // The copy is the loaded state that edits can be measured against. Both lists are made equal
    // even after a failed load.
    m_grantsStored = m_grants;
    fillGrantGrid();
}

// Rebuilds the grid from m_grants. The list is the one source of the rights, so methods that
// change it call this afterwards instead of changing cells themselves.
void TFORM_KALENDER_EDIT::fillGrantGrid()
{
    QTableWidget& g = *Grid_Berechtigungen;
    const int current = g.currentRow();
    // Going through zero rows removes the old boxes, whose handlers still carry the old row
    // numbers.
    g.setRowCount(0);
    g.setRowCount(int(m_grants.size()));
    for (int r = 0; r < m_grants.size(); ++r) {
        auto* box = new QComboBox(&g);
        box->addItem(QStringLiteral("- Auswahl -"), QStringLiteral("#"));
        for (const auto& grantee : m_grantees)
            box->addItem(grantee.second, grantee.first);
        // A grantee who is not in m_grantees shows as "- Auswahl -", but the id in m_grants is
        // left as it is.
        const int i = box->findData(m_grants[r].Berechtigter_Mitarbeiter);
        box->setCurrentIndex(i < 0 ? 0 : i);
        box->setEnabled(m_editing);
        // The row number is fixed when the box is made. This holds because adding or removing a
        // right rebuilds the whole grid.
        connect(box, &QComboBox::activated, this, [this, r, box] {
            CallGuarded([this, r, box] { GranteeChosen(r, box->currentData().toString()); });
        });
        g.setCellWidget(r, 0, box);
        // Bit 0 goes to column 1, up to bit 3 in column 4. A value of 5 (binary 0101) ticks
        // columns 1 and 3, so Lesen and Erstellen.
        for (int bit = 0; bit < 4; ++bit) {
            auto* item = new QTableWidgetItem;
            // Without ItemIsUserCheckable Qt does not toggle the mark on a click.
            // GrantCellClicked() does it, so a click counts once and only in edit mode.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState((m_grants[r].Berechtigungen >> bit) & 1 ? Qt::Checked : Qt::Unchecked);
            g.setItem(r, bit + 1, item);
        }
    }
    // Puts the selection back if the row still exists, since Button_EntfernenClick() works on the
    // current row.
    if (current >= 0 && current < g.rowCount())
        g.setCurrentCell(current, 0);
    updateButtons();
}

// Sets the buttons from the edit state, the employee and the current calendar. Adding rights is
// off for a new calendar, because save() writes rights only for one that already exists.
void TFORM_KALENDER_EDIT::updateButtons()
{
    const bool kalender = !CurrentKalenderID().isEmpty();
    const QString ma = SelectedMitarbeiterID();
    Button_Neu->setEnabled(!m_editing && !ma.isEmpty() && ma != QLatin1String("#"));
    Button_Bearbeiten->setEnabled(!m_editing && kalender);
    Button_Loeschen->setEnabled(!m_editing && kalender);
    Button_Hinzufuegen->setEnabled(m_editing && !m_newKalender && kalender);
    Button_Entfernen->setEnabled(m_editing && Grid_Berechtigungen->rowCount() > 0);
}

// Switches between viewing and editing. Kind 0 edits the current calendar and Kind 1 enters a new
// one; when Editing is false, Kind has no effect on the fields.
void TFORM_KALENDER_EDIT::SetKalenderEditMode(bool Editing, int Kind)
{
    // Enter in an empty list also leads here, and without a calendar there is nothing to edit.
    if (Editing && Kind == 0 && CurrentKalenderID().isEmpty())
        return;
    m_editing = Editing;
    m_kind = Kind;
    m_newKalender = Editing && Kind == 1;
    DBEdit_Titel->setReadOnly(!Editing);
    DBMemo_Beschreibung->setReadOnly(!Editing);
    ComboBox_Farbe->setEnabled(Editing);
    // Outside edit mode the box shows no colour. m_farbe is not touched, so the frame keeps
    // showing the calendar's colour.
    if (!Editing)
        ComboBox_Farbe->setCurrentIndex(-1);
    for (QPushButton* b : {Button_Farbe, Button_Speichern, Button_Abbrechen})
        b->setEnabled(Editing);
    // The employee and the list are locked while editing. save() takes the id from the current
    // row, so moving to another row would write the values to the wrong calendar.
    DBLookupComboBox_MA->setEnabled(!Editing);
    OstraDevDbGrid_Kalender->setEnabled(!Editing);
    if (m_newKalender) {
        DBEdit_Titel->clear();
        DBMemo_Beschreibung->clear();
        SetFarbe(KalenderFarben[0]);
        m_grants.clear();
        m_grantsStored.clear();
    } else if (Editing) {
        // Selects the colour in the box again, which was emptied when edit mode was last left.
        SetFarbe(m_farbe);
    }
    // The grantee boxes take their enabled state from m_editing when they are built, so the grid
    // is rebuilt on each switch. This also updates the buttons.
    fillGrantGrid();
    if (Editing)
        DBEdit_Titel->setFocus();
}

// Compares the fields with the stored row, without the rights, which RechteChanged() covers. A new
// calendar counts as changed even if nothing was typed, so closing the dialog asks about it and
// save() inserts it.
bool TFORM_KALENDER_EDIT::KalenderChanged() const
{
    if (!m_editing)
        return false;
    if (m_newKalender)
        return true;
    const TADOQuery& k = *ADOQuery_Kalender;
    if (!k.Active() || k.IsEmpty())
        return false;
    return DBEdit_Titel->text() != k.FieldByName(QStringLiteral("Titel")).AsString() ||
           DBMemo_Beschreibung->toPlainText() != k.FieldByName(QStringLiteral("Beschreibung")).AsString() ||
           m_farbe != TColor(k.FieldByName(QStringLiteral("Farbe")).AsInteger());
}

void TFORM_KALENDER_EDIT::Button_NeuClick()
{
    const QString ma = SelectedMitarbeiterID();
    if (ma.isEmpty() || ma == QLatin1String("#")) {
        ShowMessage(QStringLiteral("Bitte wählen Sie einen Mitarbeiter!"));
        return;
    }
    SetKalenderEditMode(true, 1);
    // SetKalenderEditMode() focuses the title while its page may still be hidden behind the
    // rights. The page is therefore brought to the front and the focus set again.
    PageControl->setCurrentIndex(0);
    DBEdit_Titel->setFocus();
}

// Collects the errors and shows them in one message. A title must not be empty and must not repeat
// another title of the same employee.
bool TFORM_KALENDER_EDIT::CheckKalenderInput()
{
    const QString title = DBEdit_Titel->text();
    QStringList errors;
    if (title.isEmpty())
        errors << QStringLiteral("Eine Bezeichnung ist erforderlich!");
    const QString stored =
        m_newKalender ? QString() : ADOQuery_Kalender->FieldByName(QStringLiteral("Titel")).AsString();
    // An unchanged title is not looked up, because the search would find the calendar itself and
    // report a duplicate.
    if (!title.isEmpty() && title != stored) {
        // The titles are compared here and not in the WHERE clause, so the test is exact and does
        // not follow the collation of the column: "Sport" and "sport" count as two titles.
        const TSqlRows same = m_conn->Select(
            QStringLiteral("SELECT Titel FROM tab_mitarbeiter_kalender WHERE Mitarbeiter_ID=") +
            q(SelectedMitarbeiterID()));
        for (const QVariantList& row : same.Rows)
            if (row.value(0).toString() == title) {
                errors << QStringLiteral("Die Bezeichnung existiert bereits!");
                break;
            }
    }
    if (!errors.isEmpty()) {
        MessageDlg(errors.join(QLatin1Char('\n')), mtError, mbOK);
        return false;
    }
    return true;
}

// Writes the calendar and its rights in one go and returns true once edit mode has ended. After
// false the dialog is still in edit mode with the user's input.
bool TFORM_KALENDER_EDIT::save()
{
    if (!CheckKalenderInput())
        return false;
    QString id = CurrentKalenderID();
    // Both states are taken now because the flags behind them are reset after the save, while the
    // code below still needs them.
    const bool changed = KalenderChanged();
    const bool isNew = m_newKalender;
    if (changed && isNew && !OstraHelper)
        throw Exception(QStringLiteral("Keine neue Kalendernummer verfügbar"));
    QString reserved;
    // Gives the reserved id back however save() ends, including by an exception. It refers to the
    // variable and not to a copy, since the id is assigned later, inside the save. Errors are
    // swallowed because a destructor must not throw.
    struct Release
    {
        const QString& id;
        ~Release()
        {
            try {
                if (!id.isEmpty() && OstraHelper)
                    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_mitarbeiter_kalender"),
                                                                 id, LoggedInUserID(), false);
            } catch (...) {
            }
        }
    } release{reserved};
    // Refused for now, the calendar stays in edit with the user's values. A new calendar's id is
    // made within the save's bound, so the wait for its turn counts against the save's time; a
    // second try keeps it.
    if (!InteractiveSave(*m_conn, KalenderGesperrtText(), [&] {
            if (changed && isNew && reserved.isEmpty()) {
                reserved = OstraHelper->OstraMakeNewID(QStringLiteral("tab_mitarbeiter_kalender"),
                                                       QStringLiteral("KA"), LoggedInUserID(), true);
                id = reserved;
            }
            // The transaction is opened inside the action, so a repeated try starts with a fresh
            // one.
            TTransaction transaction(*m_conn);
            const QString values = q(DBEdit_Titel->text()) + QLatin1Char(',') +
                                   QString::number(int(m_farbe)) + QLatin1Char(',') +
                                   q(DBMemo_Beschreibung->toPlainText());
            if (changed && isNew)
                m_conn->ExecSQL(
                    QStringLiteral(
                        "INSERT INTO tab_mitarbeiter_kalender (Kalender_ID,Mitarbeiter_ID,Titel,Farbe,"
                        "Beschreibung) VALUES(") +
                    q(id) + QLatin1Char(',') + q(SelectedMitarbeiterID()) + QLatin1Char(',') + values +
                    QLatin1Char(')'));
            else if (changed)
                m_conn->ExecSQL(QStringLiteral("UPDATE tab_mitarbeiter_kalender SET Titel=") +
                                q(DBEdit_Titel->text()) + QStringLiteral(",Farbe=") +
                                QString::number(int(m_farbe)) + QStringLiteral(",Beschreibung=") +
                                q(DBMemo_Beschreibung->toPlainText()) +
                                QStringLiteral(" WHERE Kalender_ID=") + q(id));
            // If the rights alone changed, no calendar statement runs and just this part is
            // written.
            if (!isNew && RechteChanged())
                SaveKalenderRechte(*m_conn, id, m_grants);
            transaction.Commit();
        }))
        return false;
    // Only changed calendar data sets the flag that ShowModal() reports; a change to the rights
    // alone does not.
    if (changed)
        KalenderEdit_Change = true;
    m_editing = false;
    m_newKalender = false;
    LoadKalenderListe();
    // Reloading puts the list at its start, and a new title may have moved the calendar in the
    // order. Going to it by id shows its fields and rights through AfterScroll.
    ADOQuery_Kalender->Locate(QStringLiteral("Kalender_ID"), id);
    OstraDevDbGrid_Kalender->setFocus();
    return true;
}

void TFORM_KALENDER_EDIT::Button_SpeichernClick()
{
    // The result is not needed here: after a failed save the dialog simply stays in edit mode.
    if (m_editing)
        save();
}

// Discards the input: the fields come back from the current row and the rights from the database.
// For a cancelled new calendar this is the row that was current before "Neu", since the list was
// locked meanwhile.
void TFORM_KALENDER_EDIT::Button_AbbrechenClick()
{
    const QString id = CurrentKalenderID();
    m_editing = false;
    m_newKalender = false;
    showKalender();
    LoadBerechtigungen();
    SetKalenderEditMode(false, 0);
    if (!id.isEmpty())
        ADOQuery_Kalender->Locate(QStringLiteral("Kalender_ID"), id);
    OstraDevDbGrid_Kalender->setFocus();
}

void TFORM_KALENDER_EDIT::Button_HinzufuegenClick()
{
    if (!m_editing || m_newKalender || CurrentKalenderID().isEmpty())
        return;
    // The new row has no grantee yet and starts with value 1, which is Lesen. SaveKalenderRechte()
    // skips it as long as no employee is chosen.
    m_grants << TKalenderRecht{QStringLiteral("#"), 1};
    fillGrantGrid();
    Grid_Berechtigungen->setCurrentCell(int(m_grants.size()) - 1, 0);
    PageControl->setCurrentIndex(1);
}

// Takes over the employee picked in a row, or refuses the pick if it is "- Auswahl -" or already
// has a row. An employee may appear once, since the rights are stored per calendar and employee.
void TFORM_KALENDER_EDIT::GranteeChosen(int Row, const QString& Mitarbeiter_ID)
{
    if (Row < 0 || Row >= m_grants.size())
        return;
    const QString previous = m_grants[Row].Berechtigter_Mitarbeiter;
    const bool inserted = previous == QLatin1String("#");
    QString error;
    if (Mitarbeiter_ID == QLatin1String("#"))
        error = QStringLiteral("Kein Mitarbeiter gewählt!");
    for (int r = 0; r < m_grants.size() && error.isEmpty(); ++r)
        if (r != Row && m_grants[r].Berechtigter_Mitarbeiter == Mitarbeiter_ID)
            error = QStringLiteral("Mitarbeiter \"") + granteeName(Mitarbeiter_ID) +
                    QStringLiteral("\" ist bereits vorhanden!");
    if (!error.isEmpty()) {
        ShowMessage(error);
        // A new row goes, an edited one keeps its grantee.
        if (inserted)
            m_grants.removeAt(Row);
        // Also needed after an error, because the box already shows the refused employee and has
        // to go back to the one in m_grants.
        fillGrantGrid();
        return;
    }
    m_grants[Row].Berechtigter_Mitarbeiter = Mitarbeiter_ID;
    fillGrantGrid();
}

// Flips one right in the working list. A click in column 3 changes bit 2, so 1 becomes 5 and a
// second click makes it 1 again. Column 0 holds the box, and a row without a grantee takes no
// rights.
void TFORM_KALENDER_EDIT::GrantCellClicked(int Row, int Column)
{
    if (!m_editing || Row < 0 || Row >= m_grants.size() || Column < 1 || Column > 4 ||
        m_grants[Row].Berechtigter_Mitarbeiter == QLatin1String("#"))
        return;
    m_grants[Row].Berechtigungen ^= 1 << (Column - 1);
    fillGrantGrid();
}

void TFORM_KALENDER_EDIT::Button_EntfernenClick()
{
    const int row = Grid_Berechtigungen->currentRow();
    if (!m_editing || row < 0 || row >= m_grants.size())
        return;
    if (MessageDlg(QStringLiteral("Mitarbeiter \"") + granteeName(m_grants[row].Berechtigter_Mitarbeiter) +
                       QStringLiteral("\" entfernen?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The right leaves only the working list here. The stored row is deleted when save() runs, and
    // cancelling brings it back.
    m_grants.removeAt(row);
    fillGrantGrid();
}

// Asks the user, settles what happens to the appointments and then has the free function of the
// same name do the work. Nothing is written before the questions are answered, so each of them can
// be cancelled.
void TFORM_KALENDER_EDIT::DeleteKalender()
{
    const QString id = CurrentKalenderID();
    if (id.isEmpty() || m_editing)
        return;
    // This number only decides which question is asked. Whether the calendar is really empty is
    // checked again under the lock while deleting.
    const int count =
        m_conn
            ->SelectValue(QStringLiteral("SELECT COUNT(*) Anz FROM tab_kalender_termine WHERE Kalender_ID=") +
                          q(id))
            .toInt();
    TKalenderLoeschen art = TKalenderLoeschen::OhneTermine;
    QString ziel;
    if (count == 0) {
        if (MessageDlg(QStringLiteral("Soll der gewählte Kalender gelöscht werden?"), mtConfirmation,
                       mbYesNo) != mrYes)
            return;
    } else {
        TFORM_KALENDER_LOESCHEN question(this);
        if (question.exec() != QDialog::Accepted)
            return;
        if (question.RadioButton_Loeschen->isChecked()) {
            art = TKalenderLoeschen::TermineLoeschen;
        } else {
            art = TKalenderLoeschen::TermineVerschieben;
            TFORM_KALENDER_OPEN choice(this, m_conn);
            choice.HideKalenderID = id;
            // The appointments will be written into the target, so for users without administrator
            // rights other people's calendars are offered only with the right to create.
            choice.DLGKalenderMode = dkmCreate;
            if (choice.ShowModal() != mrOk || choice.KalenderID.isEmpty())
                return;
            ziel = choice.KalenderID;
        }
    }
    // Two results are kept apart: InteractiveSave() tells whether the action went through, deleted
    // tells what it returned. If the former fails, no further message is shown here. The leading
    // :: is needed because the method hides the free function.
    bool deleted = false;
    if (!InteractiveSave(*m_conn, KalenderGesperrtText(),
                         [&] { deleted = ::DeleteKalender(*m_conn, id, art, ziel); }))
        return;
    if (!deleted) {
        ShowMessage(art == TKalenderLoeschen::TermineVerschieben
                        ? QStringLiteral("Termine konnten nicht verschoben werden!")
                        : QStringLiteral("Fehler beim Kalender löschen!"));
        return;
    }
    KalenderEdit_Change = true;
    LoadKalenderListe();
}

// Asks about unsaved changes first. Yes closes only after a successful save, No drops the input,
// and the remaining answer keeps the dialog open.
void TFORM_KALENDER_EDIT::closeEvent(QCloseEvent* event)
{
    if (m_editing && (KalenderChanged() || RechteChanged())) {
        switch (MessageDlg(QStringLiteral("Sollen die Änderungen gespeichert werden?"), mtConfirmation,
                           mbYesNoCancel)) {
        case mrYes: {
            // Stays false if save() throws, because the assignment is then skipped; the dialog
            // stays open in that case too.
            bool saved = false;
            CallGuarded([&] { saved = save(); });
            if (!saved) {
                event->ignore();
                return;
            }
            break;
        }
        case mrNo:
            Button_AbbrechenClick();
            break;
        default:
            event->ignore();
            return;
        }
    }
    // QDialog::closeEvent() calls reject() on a visible dialog. The flag lets that call through to
    // QDialog, where it would otherwise start close() again.
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}

// Escape comes here without a close event. It is sent through close(), so that it leads to the
// same question about unsaved changes as the window's close button.
void TFORM_KALENDER_EDIT::reject()
{
    if (m_closing)
        QDialog::reject();
    else
        close();
}

bool TFORM_KALENDER_EDIT::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == OstraDevDbGrid_Kalender && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SetKalenderEditMode(true, 0);
            // Returning true ends the handling of the key, so Enter reaches neither the grid nor a
            // default button of the dialog.
            return true;
        }
        if (key == Qt::Key_Delete) {
            CallGuarded([this] { DeleteKalender(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
