/*
 * Tests the login decision against a test database, along with the messages that belong to its
 * result codes and the older stored form of passwords. The fixture extends the seed data with
 * locations and groups; a test then writes users by SQL and runs LoginCheck on them, reading the
 * returned code and the user object that a successful login fills. The message and hash tests use
 * no fixture, so they run without those tables.
 */
#include "core/startup/logincheck.h"
#include "core/data/ostrabenutzerclass.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

class LoginCheckTest : public DbTest
{
protected:
    // Group 2 belongs to location 2 and group 3 to location 255. The cases below log in at
    // location 1, where both groups must be refused, so 255 does not count as "every location"
    // here.
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSeed();
        exec(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID,BezeichnungKurz,Bezeichnung,BezeichnungLang) VALUES "
            "(2,'S2','Standort 2','Standort 2'),(3,'S3','Standort 3','Standort 3')"));
        exec(QStringLiteral(
            "INSERT INTO systab_benutzergruppen (Benutzergruppe_ID,Standort_ID,Bezeichnung) VALUES "
            "(2,2,'Zwei'),(3,255,'Global')"));
    }

    static void exec(const QString& sql) { DbTest::Conn().ExecSQL(sql); }

    // password: an SQL expression for the stored form.
    static void addUser(int id, const QString& name, const QString& password,
                        const QString& extra = QString(), const QList<int>& standorte = {1})
    {
        // The name is put in quotes here, but the password goes in as it stands, so a plain text
        // must bring its own quotes. The id fills each %1: id 11 gives Vor11, Nach11 and
        // MA00000011. Name and password are replaced in one call, so a percent sign in the name
        // cannot be taken for a placeholder of the password.
        exec(QStringLiteral(
                 "INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,Passwort,Vorname,Nachname,"
                 "Mitarbeiter_ID,Benutzergruppen_ID,gueltig_von,Loeschrechte,Aenderrechte,IP_Adresse) "
                 "VALUES (%1,'%2',%3,'Vor%1','Nach%1','MA000000%1',1,'2000-01-01',4,2,'10.0.0.%1')")
                 .arg(id)
                 .arg(name, password));
        // Runs after the insert, so it can override the defaults above, such as group 1 or the
        // rights 4 and 2.
        if (!extra.isEmpty())
            exec(QStringLiteral("UPDATE systab_benutzer SET ") + extra +
                 QStringLiteral(" WHERE Benutzer_ID=") + QString::number(id));
        // An empty list leaves the user without a location. An id given twice breaks the table's
        // primary key unless the test has dropped it.
        for (int s : standorte)
            exec(QStringLiteral("INSERT INTO systab_benutzer_standorte VALUES (%1,%2)").arg(id).arg(s));
    }

    int check(const QString& name, const QString& password, int standort)
    {
        return LoginCheck(DbTest::Conn(), user, name, password, standort);
    }

    // Kept between the calls of one test, so that a refused login can be seen to leave the values
    // of the one before.
    TOstraBenutzerClass user;
};

} // namespace

// Codes expected here: 0 accepted, 2 location not assigned, 3 unknown name or wrong password, 4
// locked, 5 not yet valid, 6 no longer valid, 7 no group, 8 group not of this location.
TEST_F(LoginCheckTest, Decisions)
{
    // The first three users cover the stored forms a login must accept: plain text, the server's
    // MD5 and the result of HashPassword.
    addUser(10, QStringLiteral("plain"), QStringLiteral("'Geheim'"));
    addUser(11, QStringLiteral("md5"), QStringLiteral("MD5('neu pass')"), QString(), {1, 3});
    addUser(12, QStringLiteral("legacy"),
            QLatin1Char('\'') + HashPassword(QStringLiteral("alt")) + QLatin1Char('\''));
    addUser(13, QStringLiteral("locked"), QStringLiteral("'x'"), QStringLiteral("gesperrt=1"));
    // The dates are reckoned by the server's CURDATE(), so the cases do not age.
    addUser(14, QStringLiteral("future"), QStringLiteral("'x'"),
            QStringLiteral("gueltig_von=CURDATE()+INTERVAL 1 DAY"));
    addUser(15, QStringLiteral("expired"), QStringLiteral("'x'"),
            QStringLiteral("gueltig_bis=CURDATE()-INTERVAL 1 DAY"));
    // Both limits are today, and the login is expected to succeed: the first and the last day
    // count as valid.
    addUser(16, QStringLiteral("lastday"), QStringLiteral("'x'"),
            QStringLiteral("gueltig_von=CURDATE(),gueltig_bis=CURDATE()"));
    addUser(17, QStringLiteral("nogroup"), QStringLiteral("'x'"), QStringLiteral("Benutzergruppen_ID=0"));
    // Also without a group, but an administrator is let in where "nogroup" gets 7.
    addUser(18, QStringLiteral("admin0"), QStringLiteral("'x'"),
            QStringLiteral("Benutzergruppen_ID=0,IstAdmin=1"));
    addUser(19, QStringLiteral("group2"), QStringLiteral("'x'"), QStringLiteral("Benutzergruppen_ID=2"));
    addUser(20, QStringLiteral("global"), QStringLiteral("'x'"), QStringLiteral("Benutzergruppen_ID=3"));
    addUser(21, QStringLiteral("super"), QStringLiteral("'x'"), QStringLiteral("Supervisor=1"), {});
    addUser(22, QStringLiteral("nowhere"), QStringLiteral("'x'"), QString(), {});
    // Two layers of escaping: C++ turns the four backslashes into two, and the server reads those
    // as one. The stored password is a"b\c, the same text the cases below type in.
    addUser(23, QStringLiteral("quotes"), QStringLiteral("MD5('a\"b\\\\c')"));
    addUser(24, QStringLiteral("quotesplain"), QStringLiteral("'a\"b\\\\c'"));

    struct Case
    {
        const char* name;
        const char* password;
        int standort;
        int expected;
    };
    const Case cases[] = {
        {"admin", "admin", 1, 0},
        {"plain", "Geheim", 1, 0},
        {"plain", "geheim", 1, 3},  // plain form: exact case
        {"plain", "Geheim ", 1, 3}, // and untrimmed
        {"md5", "neu pass", 1, 0},
        {"md5", "  neu pass ", 1, 0}, // the server hashes the trimmed text
        {"md5", "Neu pass", 1, 3},
        {"legacy", "alt", 1, 0},
        {"legacy", "Alt", 1, 3},
        {"unbekannt", "x", 1, 3},
        {"locked", "x", 1, 4},
        {"locked", "falsch", 1, 3}, // the password is checked first
        {"future", "x", 1, 5},
        {"expired", "x", 1, 6},
        {"lastday", "x", 1, 0},
        {"nogroup", "x", 1, 7},
        {"admin0", "x", 1, 0},
        {"group2", "x", 1, 8},
        {"global", "x", 1, 8},
        {"md5", "neu pass", 2, 2}, // not assigned to location 2
        {"super", "x", 1, 0},      // a supervisor needs no assignment
        {"nowhere", "x", 1, 2},
        {"quotes", "a\"b\\c", 1, 0},
        {"quotesplain", "a\"b\\c", 1, 0},
        {"quotes", "a\" OR \"1\"=\"1", 1, 3},
    };
    // EXPECT lets the remaining cases run after a failure; the text behind it names the case that
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(check(QString::fromUtf8(c.name), QString::fromUtf8(c.password), c.standort), c.expected)
            << c.name << " / " << c.password << " @" << c.standort;
}

TEST_F(LoginCheckTest, SuccessFillsTheUserAndRefusalLeavesIt)
{
    addUser(11, QStringLiteral("md5"), QStringLiteral("MD5('neu')"), QStringLiteral("IstAdmin=1"), {3, 1});
    addUser(21, QStringLiteral("super"), QStringLiteral("'x'"),
            QStringLiteral("Supervisor=1,Loeschrechte=8,Aenderrechte=1"), {});
    // Set before the first login and compared at the end, after two successful logins and one
    // refusal.
    user.str_Server = QStringLiteral("server");
    user.FLastFolder = QStringLiteral("/tmp/export");

    // The name is typed in capitals, yet the user is found and Benutzername() returns the stored
    // spelling.
    ASSERT_EQ(check(QStringLiteral("MD5"), QStringLiteral("neu"), 1), 0);
    EXPECT_EQ(user.BenutzerID(), 11);
    EXPECT_EQ(user.Benutzername(), QStringLiteral("md5"));
    EXPECT_EQ(user.BenutzergruppenID(), 1);
    EXPECT_TRUE(user.IstAdmin());
    EXPECT_FALSE(user.IstSupervisor());
    EXPECT_EQ(user.Vorname(), QStringLiteral("Vor11"));
    EXPECT_EQ(user.Nachname(), QStringLiteral("Nach11"));
    EXPECT_EQ(user.MitarbeiterID(), QStringLiteral("MA00000011"));
    // Inserted as 3, 1 but expected as 1, 3: the list is in ascending order, not in the order
    // given.
    EXPECT_EQ(user.AllowedStandortIDs(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(user.IPAdresse(), QStringLiteral("10.0.0.11"));
    // Rights are stored as bits. The default Loeschrechte=4 sets Vertraege and not Bemerkungen,
    // while 8 for "super" does the reverse; for Aenderrechte, 2 sets Abrechnungsmanagment and 1
    // ForderungsmanagmentKostentraeger.
    EXPECT_TRUE(user.Loeschrechte.Vertraege);
    EXPECT_FALSE(user.Loeschrechte.Bemerkungen);
    EXPECT_TRUE(user.Aenderrrechte.Abrechnungsmanagment);
    EXPECT_FALSE(user.Aenderrrechte.ForderungsmanagmentKostentraeger);

    EXPECT_EQ(check(QStringLiteral("md5"), QStringLiteral("falsch"), 1), 3);
    EXPECT_EQ(user.BenutzerID(), 11);

    ASSERT_EQ(check(QStringLiteral("super"), QStringLiteral("x"), 1), 0);
    EXPECT_EQ(user.BenutzerID(), 21);
    // The first login had set this to true, so a second login must also clear flags, not just set
    // them.
    EXPECT_FALSE(user.IstAdmin());
    EXPECT_TRUE(user.IstSupervisor());
    // A supervisor without assignments gets the single entry -1 in place of location ids.
    EXPECT_EQ(user.AllowedStandortIDs(), QStringList{QStringLiteral("-1")});
    EXPECT_EQ(user.AllowedStandortIDsText(), QStringLiteral("-1"));
    EXPECT_TRUE(user.Loeschrechte.Bemerkungen);
    EXPECT_FALSE(user.Loeschrechte.Vertraege);
    EXPECT_TRUE(user.Aenderrrechte.ForderungsmanagmentKostentraeger);
    // The session's fields are not the login's.
    EXPECT_EQ(user.Servername(), QStringLiteral("server"));
    EXPECT_EQ(user.LastFolder(), QStringLiteral("/tmp/export"));
}

TEST_F(LoginCheckTest, AssignmentStatedTwiceStillCounts)
{
    // The key of the table forbids it now; data from before the key may still have it.
    exec(QStringLiteral("ALTER TABLE systab_benutzer_standorte DROP PRIMARY KEY"));
    addUser(10, QStringLiteral("twice"), QStringLiteral("'x'"), QString(), {1, 1});
    // Held back until the key is restored. MySQL does not roll back ALTER TABLE, and the rows must
    // go first because the key cannot be added over duplicates.
    const int result = check(QStringLiteral("twice"), QStringLiteral("x"), 1);
    exec(QStringLiteral("DELETE FROM systab_benutzer_standorte"));
    exec(QStringLiteral("ALTER TABLE systab_benutzer_standorte ADD PRIMARY KEY (Benutzer_ID, Standort_ID)"));
    EXPECT_EQ(result, 0);
}

TEST(LoginMessages, ShownPerCode)
{
    struct Case
    {
        int code;
        TMsgDlgType type;
        const char* text;
    };
    const Case cases[] = {
        {3, mtInformation, "Fehlerhafte Logindaten!"},
        {4, mtError, "Der Zutritt ist ihnen nicht gestattet!"},
        {5, mtInformation, "Ihr Benutzerkonto ist noch nicht aktiv!"},
        {6, mtInformation, "Ihr Benutzerkonto ist nicht mehr aktiv!"},
        {7, mtError,
         "Sie sind keiner Benutzergruppe zugeordnet!\n\r\n\rWenden Sie sich an einen administrativen\n\r"
         "Benutzer in Ihrem Unternehmen!"},
        {8, mtInformation, "Die zugewiesende Benutzergruppe gibt es an diesem Standort nicht!"},
        {9, mtError, "Der Benutzername ist mehrfach vorhanden, informieren Sie einen Admin!"},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        // Escaping makes the punctuation literal, and the anchors demand the whole message, so a
        // longer text that merely contains the expected one does not match.
        dialogs.Answer(mrOk, c.type,
                       QRegularExpression(QStringLiteral("^") +
                                          QRegularExpression::escape(QString::fromUtf8(c.text)) +
                                          QStringLiteral("$")));
        ShowLoginError(c.code);
    }
    {
        ScriptedDialogs none; // fails on any dialog
        // Neither success nor an unlisted code shows a message here. Code 2 is silent too, since
        // the refused location has its own function, ShowLocationDenied, which can name it.
        ShowLoginError(0);
        ShowLoginError(2);
        ShowLoginError(10);
    }
    ScriptedDialogs dialogs;
    // The answers stand in the order of the two calls: first with a location name, then without
    // one, where the text falls back to "diesen Standort".
    dialogs.Answer(mrOk, "Sie haben keine Zugriffsberechtigung für den Standort Nord!")
        .Answer(mrOk, "Sie haben keine Zugriffsberechtigung für diesen Standort!");
    ShowLocationDenied(QStringLiteral("Nord"));
    ShowLocationDenied(QString());
}

TEST(LoginHash, OlderFormIsStable)
{
    const QString h = HashPassword(QStringLiteral("geheim"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(h).hasMatch()) << h.toStdString();
    // Stored passwords of the older form depend on exactly this value.
    EXPECT_EQ(h, QStringLiteral("9FB1E3F589D83409EF1EA9299A4D0903"));
    EXPECT_NE(HashPassword(QStringLiteral("Geheim")), h);
    // Both sides are compared in lower case, as toHex() gives small letters; otherwise the case
    // alone would make them differ and the check would prove nothing.
    EXPECT_NE(HashPassword(QStringLiteral("geheim")).toLower(),
              QString::fromLatin1(QCryptographicHash::hash("geheim", QCryptographicHash::Md5).toHex()));
}
