/*
 * Runs the rights masks and the switch of the logged-in user against expected results, the switch
 * with a database behind it. UserSwitchTest logs berta in and adds users who are plain, locked,
 * expired or supervisor. The form gets a pointer to that same user object, so a successful switch
 * shows as a new BenutzerID and a refused one as the old id 10. Expected message boxes are queued
 * in ScriptedDialogs before the call that raises them.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_userswitch.h"
#include "core/startup/logincheck.h"
#include "core/data/ostrabenutzerclass.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TEST(Benutzer, DeleteAndChangeRightsFromTheirBits)
{
    // The bools stand in bit order: 1, 2, 4, 8 and 16. Mask 31 sets all five, and 32 lies above
    // them and must set none.
    struct Case
    {
        qint64 bits;
        bool visits, contacts, contracts, remarks, courses;
    };
    const Case cases[] = {
        {0, false, false, false, false, false}, {1, true, false, false, false, false},
        {2, false, true, false, false, false},  {4, false, false, true, false, false},
        {8, false, false, false, true, false},  {16, false, false, false, false, true},
        {31, true, true, true, true, true},     {32, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const TLoeschrechte r = TLoeschrechte::FromBits(c.bits);
        EXPECT_EQ(r.Besuchsverlauf, c.visits) << c.bits;
        EXPECT_EQ(r.Kontaktdaten, c.contacts) << c.bits;
        EXPECT_EQ(r.Vertraege, c.contracts) << c.bits;
        EXPECT_EQ(r.Bemerkungen, c.remarks) << c.bits;
        EXPECT_EQ(r.Kurszuordnungen, c.courses) << c.bits;
    }
    // Change rights have a bit numbering of their own, so masks 1 and 2 are checked for setting
    // one right and leaving the other off.
    EXPECT_TRUE(TAenderrechte::FromBits(1).ForderungsmanagmentKostentraeger);
    EXPECT_FALSE(TAenderrechte::FromBits(1).Abrechnungsmanagment);
    EXPECT_TRUE(TAenderrechte::FromBits(2).Abrechnungsmanagment);
    EXPECT_FALSE(TAenderrechte::FromBits(2).ForderungsmanagmentKostentraeger);
}

namespace {

class UserSwitchTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSeed();
        exec(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID,BezeichnungKurz,Bezeichnung,BezeichnungLang) "
            "VALUES (2,'S2','Standort 2','Standort 2')"));
        exec(QStringLiteral("INSERT INTO systab_benutzergruppen VALUES (2,2,'Zwei')"));
        addUser(10, "berta", "Bauer", "Berta", "", 1);
        addUser(11, "anton", "Adler", "Anton", "", 1);
        addUser(12, "gesperrt", "Gast", "Gerd", ",gesperrt=1", 1);
        addUser(13, "alt", "Alt", "Alma", ",gueltig_bis=CURDATE()-INTERVAL 1 DAY", 1);
        addUser(14, "chef", "Chef", "Carl", ",Supervisor=1,Benutzergruppen_ID=2", 0);
        // Set before the login; a later switch must carry the server name over to the new user.
        user.str_Server = QStringLiteral("srv");
        // A failed assertion in SetUp keeps the test body from running, so the tests can rely on
        // user 10 being logged in.
        ASSERT_EQ(LoginCheck(ws.conn(), user, QStringLiteral("berta"), QStringLiteral("pw"), 1), 0);
    }
    static void exec(const QString& sql) { DbTest::Conn().ExecSQL(sql); }
    // Adds a user of group 1 with the password pw. A standort of 0 writes no location row, as for
    // chef.
    static void addUser(int id, const char* login, const char* nach, const char* vor, const char* extra,
                        int standort)
    {
        exec(QStringLiteral(
                 "INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,Passwort,Nachname,Vorname,"
                 "Benutzergruppen_ID,gueltig_von) VALUES (%1,'%2',MD5('pw'),'%3','%4',1,'2000-01-01')")
                 .arg(id)
                 .arg(QString::fromLatin1(login), QString::fromLatin1(nach), QString::fromLatin1(vor)));
        // The text in extra begins with a comma, so the id is first assigned to itself:
        // ",gesperrt=1" becomes SET Benutzer_ID=Benutzer_ID,gesperrt=1.
        if (*extra)
            exec(QStringLiteral("UPDATE systab_benutzer SET Benutzer_ID=Benutzer_ID") +
                 QString::fromLatin1(extra) + QStringLiteral(" WHERE Benutzer_ID=") + QString::number(id));
        if (standort)
            exec(
                QStringLiteral("INSERT INTO systab_benutzer_standorte VALUES (%1,%2)").arg(id).arg(standort));
    }

    Workstation ws;
    TOstraBenutzerClass user;
    int standort = 1;
};

} // namespace

TEST_F(UserSwitchTest, ListShowsWhoMayLogInAndFillsTheName)
{
    TFORM_USERSWITCH form(nullptr, ws.dm.get(), &user);
    form.GetUserList();
    QStringList names;
    for (form.ADOQuery_Userlist.First(); !form.ADOQuery_Userlist.Eof(); form.ADOQuery_Userlist.Next())
        names << form.ADOQuery_Userlist.FieldByName(QStringLiteral("Name")).AsString();
    // Sorted by surname. The locked user and the one whose validity ended yesterday are missing,
    // while chef appears without a location row.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Adler, Anton"), QStringLiteral("Administrator, System"),
                                  QStringLiteral("Bauer, Berta"), QStringLiteral("Chef, Carl")}));
    TOstraDevDbGrid* grid = form.OstraDevDbGrid_Userlist;
    EXPECT_EQ(grid->Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Benutzerliste"));
    EXPECT_EQ(grid->Designer(), &ws.dm->OstraDevDbGridDesigner_Global);

    auto key = [grid](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(grid, &press);
    };
    // Ctrl+Home goes to row 0 (Adler), two steps down reach row 2 (Bauer), and two steps up return
    // to Adler. The edit follows with the login name, not the displayed name.
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(form.Edit_Username->text(), QStringLiteral("berta"));
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(form.Edit_Username->text(), QStringLiteral("anton"));

    // The password shows "#" for every character.
    EXPECT_EQ(form.Edit_Passwort->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.Edit_Passwort->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                     form.Edit_Passwort),
              int(u'#'));
}

TEST_F(UserSwitchTest, SwitchReplacesTheUserOrLeavesItAlone)
{
    TFORM_USERSWITCH form(nullptr, ws.dm.get(), &user);
    // The lambda reads the member when it is called, so setting standort to 2 below takes effect
    // on the same form.
    form.ActiveStandortSource = [this] { return standort; };
    ScriptedDialogs dialogs;

    // A locked user typed by name, with the right password.
    dialogs.Answer(mrOk, mtError, "Der Zutritt ist ihnen nicht gestattet!");
    EXPECT_FALSE(form.SwitchUserOnSession(QStringLiteral("gesperrt"), QStringLiteral("pw")));
    EXPECT_EQ(user.BenutzerID(), 10);

    // A normal user not assigned to the active location.
    standort = 2;
    // The password is right and anton has a row for location 1, so the active location 2 is the
    // ground for the refusal.
    dialogs.Answer(mrOk, "Sie haben keine Zugriffsberechtigung für diesen Standort!");
    EXPECT_FALSE(form.SwitchUserOnSession(QStringLiteral("anton"), QStringLiteral("pw")));
    EXPECT_EQ(user.BenutzerID(), 10);

    // A supervisor may switch in anywhere.
    EXPECT_TRUE(form.SwitchUserOnSession(QStringLiteral("chef"), QStringLiteral("pw")));
    EXPECT_EQ(user.BenutzerID(), 14);
    EXPECT_TRUE(user.IstSupervisor());
    // A supervisor gets the single entry -1 in place of a list of location ids; chef has no
    // location rows at all.
    EXPECT_EQ(user.AllowedStandortIDs(), QStringList{QStringLiteral("-1")});
    EXPECT_EQ(user.Servername(), QStringLiteral("srv"));
}

TEST_F(UserSwitchTest, LoginButtonClosesOnlyOnSuccess)
{
    TFORM_USERSWITCH form(nullptr, ws.dm.get(), &user);
    int titles = 0;
    form.OnSetAppTitle = [&titles] { ++titles; };
    form.show();
    ScriptedDialogs dialogs;

    form.Edit_Username->setText(QStringLiteral("anton"));
    form.Edit_Passwort->setText(QStringLiteral("falsch"));
    dialogs.Answer(mrOk, "Fehlerhafte Logindaten!");
    form.Button_Anmelden->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(titles, 0);

    // Enter in the name edit moves on; it does not log in.
    form.Edit_Username->setFocus();
    // With the right password in place, an Enter that did log in would close the form, so the
    // visibility checks below can really fail.
    form.Edit_Passwort->setText(QStringLiteral("pw"));
    // sendEvent delivers the event before it returns and does not take ownership, so one object on
    // the stack serves three widgets.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Edit_Username, &enter);
    EXPECT_TRUE(form.isVisible());
    // Nor on the login button itself, nor in the list.
    QCoreApplication::sendEvent(form.Button_Anmelden, &enter);
    QCoreApplication::sendEvent(form.OstraDevDbGrid_Userlist, &enter);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(user.BenutzerID(), 10);

    form.Button_Anmelden->click();
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(user.BenutzerID(), 11);
}
