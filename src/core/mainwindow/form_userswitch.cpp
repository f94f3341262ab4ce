/*
 * Runs the dialog in which another user logs in to the running session. Moving through the user
 * list fires the query's scroll handler, which copies that record's login name into the user name
 * field; the login button then passes both fields to LoginCheck. A successful check renews the
 * title through OnSetAppTitle and closes the dialog with mrOk, while a failed one shows a message
 * and leaves the dialog open. Neither the constructor nor ShowModal fills the list, so GetUserList
 * has to be called for that.
 */
#include "core/mainwindow/form_userswitch.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/startup/logincheck.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFORM_USERSWITCH::TFORM_USERSWITCH(QWidget* parent, TDM* dm, TOstraBenutzerClass* user)
    : QDialog(parent), m_dm(dm), m_user(user)
{
    setObjectName(QStringLiteral("FORM_USERSWITCH"));
    setWindowTitle(QStringLiteral("Benutzer wechseln"));
    setSizeGripEnabled(false);

    ADOQuery_Userlist.Name = QStringLiteral("ADOQuery_Userlist");
    ADOQuery_Userlist.LockType = ltReadOnly;
    // Set before Edit_Username exists; that is fine because the query is first opened in
    // GetUserList, after construction, and the handler does nothing while the query is closed.
    ADOQuery_Userlist.AfterScroll = [this](TDataSet&) { ADOQuery_UserlistAfterScroll(); };
    DataSource_Userlist.Name = QStringLiteral("DataSource_Userlist");
    DataSource_Userlist.SetDataSet(&ADOQuery_Userlist);

    OstraDevDbGrid_Userlist = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Userlist->setObjectName(QStringLiteral("OstraDevDbGrid_Userlist"));
    // Without a module the grid simply gets no designer, so the dialog can still be built;
    // GetUserList is what throws then.
    if (TDM* module = m_dm ? m_dm : DM)
        OstraDevDbGrid_Userlist->SetDesigner(&module->OstraDevDbGridDesigner_Global);
    TOstraDevColumn* name = OstraDevDbGrid_Userlist->Columns().Add();
    // Must match the alias "Name" that GetUserList gives the joined name in its SELECT.
    name->SetFieldName(QStringLiteral("Name"));
    name->SetReadOnly(true);
    name->SetAutoWidth(true);
    OstraDevDbGrid_Userlist->SetDataSource(&DataSource_Userlist);
    OstraDevDbGrid_Userlist->DoLoaded();
    OstraDevDbGrid_Userlist->installEventFilter(this);

    Edit_Username = new QLineEdit(this);
    Edit_Username->setObjectName(QStringLiteral("Edit_Username"));
    Edit_Passwort = new QLineEdit(this);
    Edit_Passwort->setObjectName(QStringLiteral("Edit_Passwort"));
    Edit_Passwort->setEchoMode(QLineEdit::Password);
    Edit_Passwort->setStyleSheet(QStringLiteral("lineedit-password-character: 35")); // "#"
    Edit_Username->installEventFilter(this);
    Edit_Passwort->installEventFilter(this);

    Button_Anmelden = new QPushButton(QStringLiteral("An&melden"), this);
    Button_Anmelden->setObjectName(QStringLiteral("Button_Anmelden"));
    // Push buttons in a QDialog are auto-default, so Enter in an edit field would otherwise press
    // one of them.
    Button_Anmelden->setAutoDefault(false);
    connect(Button_Anmelden, &QPushButton::clicked, this, [this] { Button_AnmeldenClick(); });
    Button_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    Button_Abbrechen->setAutoDefault(false);
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });
    Button_Anmelden->installEventFilter(this);
    Button_Abbrechen->installEventFilter(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Benutzername:"), Edit_Username);
    form->addRow(QStringLiteral("Passwort:"), Edit_Passwort);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Anmelden);
    buttons->addWidget(Button_Abbrechen);
    auto* root = new QVBoxLayout(this);
    root->addWidget(OstraDevDbGrid_Userlist, 1);
    root->addLayout(form);
    root->addLayout(buttons);

    // A single border: the dialog keeps its size.
    setFixedSize(320, 400);
    Edit_Username->setFocus();
}

TFORM_USERSWITCH::~TFORM_USERSWITCH()
{
    // The handler goes first, so that nothing done to the query during teardown can still write
    // into the edit field.
    ADOQuery_Userlist.AfterScroll = nullptr;
    // The grid (a child widget) outlives the data source and the query.
    OstraDevDbGrid_Userlist->SetDataSource(nullptr);
    DataSource_Userlist.SetDataSet(nullptr);
}

// A module given to the constructor wins over the global DM. Throws instead of returning null, so
// callers dereference the result without a check.
TDM* TFORM_USERSWITCH::dataModule() const
{
    TDM* dm = m_dm ? m_dm : DM;
    if (!dm)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return dm;
}

// Asks the callback first, then the helper object; with neither of them the location is 1.
int TFORM_USERSWITCH::activeStandortID() const
{
    if (ActiveStandortSource)
        return ActiveStandortSource();
    return OstraHelper ? OstraHelper->ActiveStandortID() : 1;
}

void TFORM_USERSWITCH::GetUserList()
{
    // Closed first because the connection and the SQL are replaced below; this is what allows
    // repeated calls.
    ADOQuery_Userlist.Close();
    ADOQuery_Userlist.SetConnection(&dataModule()->ADOConnection);
    // Both date limits are inclusive: a user whose gueltig_bis is today is still listed, and NULL
    // there means no end. A NULL gueltig_von fails the comparison and hides the user. Benutzername
    // has no grid column but is needed by the scroll handler.
    ADOQuery_Userlist.SQL.Assign({QStringLiteral("SELECT ") +
                                      NameSQL({QStringLiteral("Nachname"), QStringLiteral("Vorname")}) +
                                      QStringLiteral(" AS Name,Benutzername FROM systab_benutzer"),
                                  QStringLiteral("WHERE gesperrt=0 AND gueltig_von <= CURDATE()"),
                                  QStringLiteral("AND ((gueltig_bis IS NULL) OR (gueltig_bis>=CURDATE()))"),
                                  QStringLiteral("ORDER BY Name")});
    ADOQuery_Userlist.Open();
    TField& name = ADOQuery_Userlist.FieldByName(QStringLiteral("Name"));
    name.SetDisplayLabel(QStringLiteral("Benutzerliste"));
    name.ReadOnly = true;
}

// False means the login was refused and the user has already seen the message. A lacking user
// object or data module throws instead.
bool TFORM_USERSWITCH::SwitchUserOnSession(const QString& FUser, const QString& FPasswd)
{
    TOstraBenutzerClass* user = m_user ? m_user : LoggedInUser();
    if (!user)
        throw Exception(QStringLiteral("Kein Benutzerobjekt vorhanden."));
    const int code = LoginCheck(dataModule()->ADOConnection, *user, FUser, FPasswd, activeStandortID());
    if (code == lrOK)
        return true;
    // A refusal because of the location has its own message; the other failure codes go through
    // ShowLoginError.
    if (code == lrStandortVerweigert)
        ShowLocationDenied(QString());
    else
        ShowLoginError(code);
    return false;
}

TModalResult TFORM_USERSWITCH::ShowModal()
{
    // Centres the dialog on its parent, or else on the active window. The fixed size makes rect()
    // valid before the first show: with the window's centre at (800, 450), 320 x 400 gives the top
    // left corner (641, 251).
    if (QWidget* main = parentWidget() ? parentWidget() : QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    return exec();
}

void TFORM_USERSWITCH::Button_AnmeldenClick()
{
    // After a failure the dialog stays open with both fields as typed, ready for another attempt.
    if (!SwitchUserOnSession(Edit_Username->text(), Edit_Passwort->text()))
        return;
    if (OnSetAppTitle)
        OnSetAppTitle();
    // Lets waiting events, such as a repaint of the window with its new title, run before the
    // dialog closes.
    QApplication::processEvents();
    done(mrOk);
}

void TFORM_USERSWITCH::ADOQuery_UserlistAfterScroll()
{
    // An empty list has no record to read, so the field keeps its text. Otherwise each scroll
    // overwrites a name typed by hand.
    if (ADOQuery_Userlist.Active() && !ADOQuery_Userlist.IsEmpty())
        Edit_Username->setText(ADOQuery_Userlist.FieldByName(QStringLiteral("Benutzername")).AsString());
}

bool TFORM_USERSWITCH::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves on to the next control instead of pressing a button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true swallows the key, so Enter does not trigger a focused button either;
            // that takes the space bar, the mouse or the Alt shortcut. From the user name, Enter
            // leads to the password and then to the login button.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
