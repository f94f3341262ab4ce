/*
 * Covers the way of a database connection from the registry store to an open session and through
 * the settings dialog. The registry fixtures redirect the registry to an ini file in a temporary
 * directory and put the earlier file name back afterwards, so these tests work on a store of their
 * own. WriteDBConnections and ParseQuorvelRegistryKey are checked as a pair, and TRegistry is used
 * directly where the raw stored values matter or an old or damaged entry is needed. The dialog
 * tests call the form's handlers themselves, and they script the expected messages before the
 * handler that shows them.
 */
#include "core/startup/dbconnections.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/startup/form_dbeinstellungen.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class DBConnectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // SetRegistryFileName hands back the name used before, which TearDown needs to restore it.
        m_previous = SetRegistryFileName(m_dir.filePath(QStringLiteral("Quorvel.ini")));
    }
    void TearDown() override
    {
        // The hook is global. Left set, one that throws would make writes in later tests fail.
        OnWriteDBConnectionEntry = nullptr;
        SetRegistryFileName(m_previous);
    }

    // Most values are built from the identifier, so fields mixed up between two connections show
    // in a comparison. The constructor takes a row of strings, and swapping two of them would
    // still compile.
    static std::unique_ptr<TDBConnectionData> Make(const QString& identifier,
                                                   const QString& password = QStringLiteral("geheim"),
                                                   bool isDefault = false)
    {
        return std::make_unique<TDBConnectionData>(
            DriverODBC51, identifier, QStringLiteral("Beschreibung ") + identifier,
            QStringLiteral("db.example"), QStringLiteral("3306"), QStringLiteral("db_") + identifier,
            QStringLiteral("user_") + identifier, password, isDefault);
    }

    // Reads through the parser, so the names come in its sorted order and entries it skips are
    // absent. Use StoredValue to see those.
    static QStringList Identifiers()
    {
        TDBConnectionDataArray read;
        ParseQuorvelRegistryKey(read);
        QStringList names;
        for (const auto& d : read)
            names << d->FIdentifier + QLatin1Char('/') + d->FDescription;
        return names;
    }

    // Looks at the raw value without the parser. A missing key gives a marker text, so it can be
    // told apart from a key whose value is empty or absent.
    static QString StoredValue(const QString& identifier, const QString& name)
    {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + DBConnectionsKey + QLatin1Char('\\') + identifier))
            return QStringLiteral("<missing>");
        return reg.ReadString(name);
    }

    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace

TEST_F(DBConnectionsTest, StoredConnectionsComeBackSortedAndEnciphered)
{
    TDBConnectionDataArray list;
    // The quote and the blank in the password check that the quoting survives the round trip.
    list.push_back(Make(QStringLiteral("beta"), QStringLiteral("p\"w d")));
    list.push_back(Make(QStringLiteral("Alpha"), QString(), true));
    ASSERT_TRUE(WriteDBConnections(list));

    // The default flag is stored as -1 for true and 0 for false.
    EXPECT_EQ(StoredValue(QStringLiteral("Alpha"), QStringLiteral("DBstandard")), QStringLiteral("-1"));
    EXPECT_EQ(StoredValue(QStringLiteral("beta"), QStringLiteral("DBstandard")), QStringLiteral("0"));
    const QString cipher = StoredValue(QStringLiteral("beta"), QStringLiteral("DBData"));
    EXPECT_FALSE(cipher.isEmpty());
    // The host name must not be readable in the stored text, whatever its case.
    EXPECT_FALSE(cipher.contains(QStringLiteral("db.example"), Qt::CaseInsensitive));

    TDBConnectionDataArray read;
    ParseQuorvelRegistryKey(read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->FIdentifier, QStringLiteral("Alpha"));
    EXPECT_EQ(read[1]->FIdentifier, QStringLiteral("beta"));
    EXPECT_TRUE(read[0]->FDefaultDB);
    EXPECT_FALSE(read[1]->FDefaultDB);
    for (size_t i = 0; i < 2; ++i) {
        // The list was written in the order beta, Alpha and comes back sorted, so index 0 read
        // belongs to index 1 written.
        const TDBConnectionData& want = *list[1 - i];
        EXPECT_EQ(read[i]->FDriver, want.FDriver);
        EXPECT_EQ(read[i]->FDescription, want.FDescription);
        EXPECT_EQ(read[i]->FHost, want.FHost);
        EXPECT_EQ(read[i]->FPort, want.FPort);
        EXPECT_EQ(read[i]->FDatabase, want.FDatabase);
        EXPECT_EQ(read[i]->FUser, want.FUser);
        EXPECT_EQ(read[i]->FPassword, want.FPassword);
    }
}

// Each value is quoted and a quote inside it is doubled, so a"b is written as "a""b".
TEST_F(DBConnectionsTest, PlainRecordQuotesValuesAndIsReadByName)
{
    TDBConnectionData data(DriverODBC351, QStringLiteral("x"), QString(), QStringLiteral("host"),
                           QStringLiteral("3306"), QStringLiteral("db"), QStringLiteral("u"),
                           QStringLiteral("a\"b"), false);
    EXPECT_EQ(data.PlainConnectionText(),
              QStringLiteral(
                  "Driver=\"MySQL ODBC 3.51 Driver\"\r\nHost=\"host\"\r\nPort=\"3306\"\r\nDatabase=\"db\"\r\n"
                  "User=\"u\"\r\nPassword=\"a\"\"b\"\r\n"));

    TDBConnectionData read;
    // The old value shows that reading resets names missing from the text and does not keep what
    // the object held before.
    read.FHost = QStringLiteral("stale");
    // The order differs from the written one, because values are found by name. The equals sign
    // inside the quoted password must not be taken for a separator.
    read.SetFromPlainConnectionText(QStringLiteral("Password=\"x=\"\"y\"\r\nPort=\"1\"\r\nDriver=\"d\"\r\n"));
    EXPECT_EQ(read.FPassword, QStringLiteral("x=\"y"));
    EXPECT_EQ(read.FPort, QStringLiteral("1"));
    EXPECT_EQ(read.FDriver, QStringLiteral("d"));
    EXPECT_EQ(read.FHost, QString()); // missing names give empty values
    EXPECT_EQ(read.FUser, QString());
}

TEST_F(DBConnectionsTest, OlderPlainEntryIsReadAndWrittenBackEnciphered)
{
    {
        // The inner block ends this registry object before the parser opens the same key.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + DBConnectionsKey + QStringLiteral("\\Alt"), true));
        reg.WriteString(QStringLiteral("DBBeschreibung"), QStringLiteral("alt"));
        // True is accepted as the default flag as well as the -1 that is written today.
        reg.WriteString(QStringLiteral("DBstandard"), QStringLiteral("True"));
        // With DBData empty, the parser takes the connection from the separate plain values
        // instead.
        reg.WriteString(QStringLiteral("DBData"), QString());
        reg.WriteString(QStringLiteral("DBProvider"), DriverODBC351);
        reg.WriteString(QStringLiteral("DBServer"), QStringLiteral("srv"));
        reg.WriteString(QStringLiteral("DBPort"), QStringLiteral("3307"));
        reg.WriteString(QStringLiteral("DBName"), QStringLiteral("altdb"));
        reg.WriteString(QStringLiteral("DBUsername"), QStringLiteral("altuser"));
        reg.WriteString(QStringLiteral("DBPasswort"), QStringLiteral("altpw"));
    }
    TDBConnectionDataArray read;
    ParseQuorvelRegistryKey(read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0]->FDefaultDB);
    EXPECT_EQ(read[0]->FHost, QStringLiteral("srv"));
    EXPECT_EQ(read[0]->FPassword, QStringLiteral("altpw"));

    ASSERT_TRUE(WriteDBConnections(read));
    EXPECT_FALSE(StoredValue(QStringLiteral("Alt"), QStringLiteral("DBData")).isEmpty());
    // Saving moves everything into DBData, and the separately stored password must not remain
    // beside it.
    EXPECT_EQ(StoredValue(QStringLiteral("Alt"), QStringLiteral("DBPasswort")), QString());
    TDBConnectionDataArray again;
    ParseQuorvelRegistryKey(again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->FDatabase, QStringLiteral("altdb"));
    EXPECT_EQ(again[0]->FPassword, QStringLiteral("altpw"));
}

TEST_F(DBConnectionsTest, WritingReplacesTheStoreAndTheLaterOfTwoSameNamesWins)
{
    TDBConnectionDataArray first;
    first.push_back(Make(QStringLiteral("A")));
    first.push_back(Make(QStringLiteral("B")));
    ASSERT_TRUE(WriteDBConnections(first));

    TDBConnectionDataArray second;
    second.push_back(Make(QStringLiteral("C")));
    // C and c are the same key. The later entry supplies the content while the key keeps its first
    // spelling, so the result is C with the later description.
    second.push_back(Make(QStringLiteral("c")));
    second.back()->FDescription = QStringLiteral("später");
    auto builtIn = Make(QStringLiteral("Lokal"));
    // Built-in connections may be in the list but are not stored.
    builtIn->BuiltIn = true;
    second.push_back(std::move(builtIn));
    ASSERT_TRUE(WriteDBConnections(second));

    // A and B are gone because a write replaces the whole set and does not add to it.
    EXPECT_EQ(Identifiers(), QStringList{QStringLiteral("C/später")});
}

// B is missing from the new list but must survive the failure, so old entries may be removed only
// after all new ones are written. A and C were written before D failed, which leaves three
// connections: nothing is lost, but C is not taken back.
TEST_F(DBConnectionsTest, FailureHalfWayKeepsEveryEarlierConnection)
{
    TDBConnectionDataArray stored;
    stored.push_back(Make(QStringLiteral("A")));
    stored.push_back(Make(QStringLiteral("B")));
    ASSERT_TRUE(WriteDBConnections(stored));

    TDBConnectionDataArray changed;
    changed.push_back(Make(QStringLiteral("A")));
    changed.push_back(Make(QStringLiteral("C")));
    changed.push_back(Make(QStringLiteral("D")));
    // The hook sees each entry as it is written, and throwing for the third one stops the write
    // after A and C.
    OnWriteDBConnectionEntry = [](const TDBConnectionData& d) {
        if (d.FIdentifier == QLatin1String("D"))
            throw ERegistryException(QStringLiteral("Datenträger voll"));
    };
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Schreiben in die Registry fehlgeschlagen:\r\n\r\nDatenträger voll");
    EXPECT_FALSE(WriteDBConnections(changed));
    EXPECT_EQ(Identifiers(),
              (QStringList{QStringLiteral("A/Beschreibung A"), QStringLiteral("B/Beschreibung B"),
                           QStringLiteral("C/Beschreibung C")}));

    // A name that cannot be a key is refused before anything changes.
    OnWriteDBConnectionEntry = nullptr;
    TDBConnectionDataArray bad;
    bad.push_back(Make(QStringLiteral("E")));
    // A backslash separates key levels and so cannot be part of a name. E stands before it in the
    // list and is valid, yet it must not be written either, so all names are checked before the
    // first write.
    bad.push_back(Make(QStringLiteral("a\\b")));
    dialogs.Answer(mrOk, mtError, "Ungültiger Name der Verbindung");
    EXPECT_FALSE(WriteDBConnections(bad));
    EXPECT_EQ(Identifiers().size(), 3);
    // The key itself has to be absent; an empty value would mean that the write had already begun.
    EXPECT_EQ(StoredValue(QStringLiteral("E"), QStringLiteral("DBData")), QStringLiteral("<missing>"));
}

// One entry that cannot be deciphered stops the whole read. The caller's list is changed only
// after a complete read, so it never receives half of the connections.
TEST_F(DBConnectionsTest, DamagedCipherEndsTheReadingAndLeavesTheListAsItWas)
{
    TDBConnectionDataArray stored;
    stored.push_back(Make(QStringLiteral("A")));
    ASSERT_TRUE(WriteDBConnections(stored));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + DBConnectionsKey + QStringLiteral("\\X"), true));
    reg.WriteString(QStringLiteral("DBData"), QStringLiteral("ZZZZ"));
    TDBConnectionDataArray read;
    // An entry already in the list shows whether the failed read cleared or extended it.
    read.push_back(Make(QStringLiteral("Vorher")));
    try {
        ParseQuorvelRegistryKey(read);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fehler in Entschlüsselungsfunktion"));
    }
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->FIdentifier, QStringLiteral("Vorher"));
}

// Unlike a damaged cipher, this entry raises no error and is passed over. The following write must
// leave it in place, although a write otherwise removes stored connections that are not in the
// list; without that exception every start would delete it.
TEST_F(DBConnectionsTest, AnEntryThatDeciphersToNothingIsNeitherOfferedNorRewritten)
{
    TDBConnectionDataArray stored;
    stored.push_back(Make(QStringLiteral("A")));
    ASSERT_TRUE(WriteDBConnections(stored));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + DBConnectionsKey + QStringLiteral("\\Leer"), true));
    reg.WriteString(QStringLiteral("DBData"), QStringLiteral("ABC"));
    reg.WriteString(QStringLiteral("DBBeschreibung"), QStringLiteral("kaputt"));

    TDBConnectionDataArray read;
    ParseQuorvelRegistryKey(read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->FIdentifier, QStringLiteral("A"));
    // What the login does at every start: everything read is written back.
    ASSERT_TRUE(WriteDBConnections(read));
    // Both raw values are compared, since the parser does not return this entry.
    EXPECT_EQ(StoredValue(QStringLiteral("Leer"), QStringLiteral("DBData")), QStringLiteral("ABC"));
    EXPECT_EQ(StoredValue(QStringLiteral("Leer"), QStringLiteral("DBBeschreibung")), QStringLiteral("kaputt"));
    EXPECT_EQ(Identifiers(), QStringList{QStringLiteral("A/Beschreibung A")});
}

// FillDBConnection derives the provider fields from the driver name, and ConnectionParamsOf turns
// the record into what the session needs. The same record is refilled several times here, so
// values left from the driver before are visible.
TEST(DBConnectionRecord, FilledPerDriverAndTurnedIntoSessionParameters)
{
    TDBConnection record;
    TDBConnectionData data(DriverODBC351, QStringLiteral("x"), QString(), QStringLiteral("server"),
                           QStringLiteral("3307"), QStringLiteral("db"), QStringLiteral("u"),
                           QStringLiteral("   "), false);
    FillDBConnection(record, data);
    EXPECT_EQ(record.ExtProp, QStringLiteral("DRIVER={MySQL ODBC 3.51 Driver}"));
    EXPECT_EQ(record.Option, QStringLiteral("2305"));
    EXPECT_EQ(record.Provider, QStringLiteral("MSDASQL.1"));

    data.FDriver = DriverODBC51;
    FillDBConnection(record, data);
    EXPECT_EQ(record.ExtProp, QStringLiteral("DRIVER=MySQL ODBC 5.1 Driver"));

    // An unknown driver changes the driver name but not the driver-specific text, which stays as
    // the previous fill left it.
    data.FDriver = QStringLiteral("anderer Treiber");
    FillDBConnection(record, data);
    EXPECT_EQ(record.DBDriver, QStringLiteral("anderer Treiber"));
    EXPECT_EQ(record.ExtProp, QStringLiteral("DRIVER=MySQL ODBC 5.1 Driver")); // kept

    // The port text 3307 becomes a number.
    TConnectionParams params = ConnectionParamsOf(record);
    EXPECT_EQ(params.Host, QStringLiteral("server"));
    EXPECT_EQ(params.Socket, QString());
    EXPECT_EQ(params.Port, 3307u);
    EXPECT_EQ(params.Password, QString()); // blanks only: no password
    EXPECT_EQ(params.Database, QStringLiteral("db"));

    // A host name that is a path goes into Socket and leaves Host empty; an empty port becomes 0.
    record.Hostname = QStringLiteral("/run/db/mysqld.sock");
    record.Port.clear();
    // Only a password made entirely of blanks counts as none. Blanks around a real one belong to
    // it and are not trimmed.
    record.DBPasswd = QStringLiteral(" pw ");
    params = ConnectionParamsOf(record);
    EXPECT_EQ(params.Socket, QStringLiteral("/run/db/mysqld.sock"));
    EXPECT_EQ(params.Host, QString());
    EXPECT_EQ(params.Port, 0u);
    EXPECT_EQ(params.Password, QStringLiteral(" pw "));
}

TEST(DBConnectionConnect, OpensTheSessionOfTheRecord)
{
    const TConnectionParams test = DbTest::Params();
    TDBConnection record;
    // The record has one field for both, so a socket path goes into Hostname. This mirrors the
    // split in ConnectionParamsOf, and port 0 is likewise written as an empty text.
    record.Hostname = test.Socket.isEmpty() ? test.Host : test.Socket;
    record.Port = test.Port ? QString::number(test.Port) : QString();
    record.DBUsername = test.User;
    record.DBPasswd = test.Password;
    record.DBName = test.Database;
    TConnection conn;
    ASSERT_TRUE(ConnectDatabase(conn, record));
    EXPECT_EQ(conn.SelectValue(QStringLiteral("SELECT DATABASE()")).toString(), test.Database);

    record.DBName = QStringLiteral("gibt_es_nicht");
    // The connection was open before this call. A failed change of database raises the error and
    // leaves it closed, so nobody goes on working in the earlier database.
    EXPECT_THROW(ConnectDatabase(conn, record), EDatabaseError);
    EXPECT_FALSE(conn.Connected());
}

namespace {

// Combines the test database with a registry file of its own, because the dialog both tests
// connections and stores them.
class ConnectionsDialogTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The base class has to be set up first; hiding its SetUp without this call would skip
        // what DbTest prepares.
        DbTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_previous = SetRegistryFileName(m_dir.filePath(QStringLiteral("Quorvel.ini")));
    }
    void TearDown() override
    {
        // DM_GlobalLookup is deleted before DM. Both are global pointers, and deleting a null one
        // has no effect.
        delete DM_GlobalLookup;
        delete DM;
        SetRegistryFileName(m_previous);
    }

    static QString Host()
    {
        const TConnectionParams p = Params();
        return p.Socket.isEmpty() ? p.Host : p.Socket;
    }
    // A database user with a password, as the dialog insists on one.
    static void CreatePasswordUser()
    {
        // The account outlives a single test, hence IF NOT EXISTS; granting the same rights again
        // does no harm.
        Conn().ExecSQL(
            QStringLiteral("CREATE USER IF NOT EXISTS 'qv_dialog'@'localhost' IDENTIFIED BY 'geheim'"));
        Conn().ExecSQL(
            QStringLiteral("GRANT ALL ON `%1`.* TO 'qv_dialog'@'localhost'").arg(Params().Database));
    }
    // Fills the form like a user would, starting with a new entry. The port is not set, so it
    // keeps the value that the new entry brings, which a later check expects to be 3306.
    static void Fill(TFORM_DBEINSTELLUNGEN& d, const QString& name, const QString& database,
                     const QString& password)
    {
        d.BitBtn_NeuClick();
        d.Edit_Bezeichnung->setText(name);
        d.Edit_Server->setText(Host());
        d.Edit_DBName->setText(database);
        d.Edit_DBUser->setText(QStringLiteral("qv_dialog"));
        d.Edit_DBPasswort->setText(password);
        // Setting the text does not move the focus, so the exit handler is called by hand. It
        // takes over the password and puts the mask into the field.
        d.Edit_DBPasswortExit();
    }

    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace

TEST_F(ConnectionsDialogTest, TestNamesTheEmptyFieldsAndFocusesTheLastOne)
{
    struct Case
    {
        QStringList cleared;
        const char* message;
        const char* focused;
    };
    // The second case clears the port first, yet the message names Bezeichnung before Port: the
    // names follow the form's order, not the order of clearing. The last one named gets the focus,
    // and one or several fields change the wording.
    const Case cases[] = {
        {{QStringLiteral("Edit_DBPasswort")},
         "Das Feld Datenbank-Passwort muss ausgefüllt sein!",
         "Edit_DBPasswort"},
        {{QStringLiteral("Edit_Port"), QStringLiteral("Edit_Bezeichnung")},
         "Die Felder Bezeichnung, Port müssen ausgefüllt sein!",
         "Edit_Port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TFORM_DBEINSTELLUNGEN dialog;
        dialog.BitBtn_NeuClick();
        // Filling every edit field first makes the cleared ones the only empty ones.
        for (QLineEdit* e : dialog.findChildren<QLineEdit*>())
            e->setText(QStringLiteral("x"));
        for (const QString& name : c.cleared)
            dialog.findChild<QLineEdit*>(name)->clear();
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, c.message);
        dialog.BitBtn_TestenClick();
        // Stops the test here if nothing has the focus, as the next line uses the pointer.
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(c.focused));
        // Saving stays disabled as long as no connection test has succeeded.
        EXPECT_FALSE(dialog.BitBtn_Uebernehmen->isEnabled());
    }
}

// Follows the whole path: show the stored list, enter a new connection, test it, save it. The
// stored connection begins as the default and must lose that flag, because the new one is saved as
// default.
TEST_F(ConnectionsDialogTest, TestedConnectionIsSavedAsTheOnlyDefault)
{
    CreatePasswordUser();
    TDBConnectionDataArray stored;
    stored.push_back(std::make_unique<TDBConnectionData>(
        DriverODBC51, QStringLiteral("Alt"), QString(), QStringLiteral("h"), QStringLiteral("3306"),
        QStringLiteral("d"), QStringLiteral("u"), QStringLiteral("p"), true));
    ASSERT_TRUE(WriteDBConnections(stored));

    TFORM_DBEINSTELLUNGEN dialog;
    dialog.FormShow();
    ASSERT_EQ(dialog.ListView_DB->topLevelItemCount(), 1);
    // The field shows only the mask, while DBPassword keeps the real value. Saving must use the
    // latter, or the mask would be stored as the password; the read at the end checks this.
    EXPECT_EQ(dialog.Edit_DBPasswort->text(), TFORM_DBEINSTELLUNGEN::PasswordMask);
    EXPECT_EQ(dialog.DBPassword, QStringLiteral("p"));

    Fill(dialog, QStringLiteral("Neu"), Params().Database, QStringLiteral("geheim"));
    EXPECT_EQ(dialog.Edit_DBPasswort->text(), TFORM_DBEINSTELLUNGEN::PasswordMask);
    dialog.CheckBox_Standard->setChecked(true);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Datenbankverbindung erfolgreich hergestellt!.");
    dialog.BitBtn_TestenClick();
    // A fatal check, since saving means nothing if the successful test did not enable the button.
    ASSERT_TRUE(dialog.BitBtn_Uebernehmen->isEnabled());
    dialog.BitBtn_UebernehmenClick();

    TDBConnectionDataArray read;
    ParseQuorvelRegistryKey(read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->FIdentifier, QStringLiteral("Alt"));
    EXPECT_FALSE(read[0]->FDefaultDB);
    EXPECT_EQ(read[1]->FIdentifier, QStringLiteral("Neu"));
    EXPECT_TRUE(read[1]->FDefaultDB);
    EXPECT_EQ(read[1]->FPassword, QStringLiteral("geheim"));
    EXPECT_EQ(read[1]->FPort, QStringLiteral("3306"));
}

TEST_F(ConnectionsDialogTest, FailedTestShowsTheServerErrorAndItsCode)
{
    CreatePasswordUser();
    TFORM_DBEINSTELLUNGEN dialog;
    Fill(dialog, QStringLiteral("Neu"), QStringLiteral("gibt_es_nicht"), QStringLiteral("geheim"));
    ScriptedDialogs dialogs;
    // MySQL answers 1049 for an unknown database and 1044 when the user has no access to it. Which
    // one comes depends on the account's rights, so the pattern accepts both.
    dialogs.Answer(
        mrOk, mtError,
        QRegularExpression(QStringLiteral("^Überprüfen Sie die Datenbank Verbindungseinstellungen!\r\n\r\n.+"
                                          "\r\rErrorCode: 10(44|49)$")));
    dialog.BitBtn_TestenClick();
    EXPECT_FALSE(dialog.BitBtn_Uebernehmen->isEnabled());
}

// Deleting only changes the list in the dialog; the store is written when the entries are applied,
// so closing discards the deletion.
TEST_F(ConnectionsDialogTest, DeletingWithoutSavingLeavesTheStore)
{
    TDBConnectionDataArray stored;
    stored.push_back(std::make_unique<TDBConnectionData>(
        DriverODBC351, QStringLiteral("A"), QString(), QStringLiteral("h"), QStringLiteral("3306"),
        QStringLiteral("d"), QStringLiteral("u"), QStringLiteral("p"), false));
    ASSERT_TRUE(WriteDBConnections(stored));
    {
        // The inner block destroys the dialog before the store is read, so a write during closing
        // or destruction would be noticed too.
        TFORM_DBEINSTELLUNGEN dialog;
        dialog.FormShow();
        dialog.BitBtn_LoeschenClick();
        EXPECT_EQ(dialog.ListView_DB->topLevelItemCount(), 0);
        dialog.BitBtn_Schliessen->click();
    }
    TDBConnectionDataArray read;
    ParseQuorvelRegistryKey(read);
    EXPECT_EQ(read.size(), 1u);
}

// After a failed read the dialog does not know all stored connections. As a write replaces the
// store, saving what it holds would drop A, so the save has to be refused.
TEST_F(ConnectionsDialogTest, AfterAFailedReadNothingIsWritten)
{
    TDBConnectionDataArray stored;
    stored.push_back(std::make_unique<TDBConnectionData>(
        DriverODBC351, QStringLiteral("A"), QString(), QStringLiteral("h"), QStringLiteral("3306"),
        QStringLiteral("d"), QStringLiteral("u"), QStringLiteral("p"), false));
    ASSERT_TRUE(WriteDBConnections(stored));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + DBConnectionsKey + QStringLiteral("\\X"), true));
    // This value makes the parser raise an error, as the test for a damaged cipher shows.
    reg.WriteString(QStringLiteral("DBData"), QStringLiteral("ZZZZ"));

    TFORM_DBEINSTELLUNGEN dialog;
    // The error leaves FormShow, but the dialog object stays usable and has to remember that the
    // read failed.
    EXPECT_THROW(dialog.FormShow(), Exception);
    dialog.BitBtn_NeuClick();
    dialog.Edit_Bezeichnung->setText(QStringLiteral("Neu"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Die gespeicherten Datenbankverbindungen konnten nicht gelesen werden.");
    // The handler is called directly, so the refusal must come from the handler and not from a
    // disabled button.
    dialog.BitBtn_UebernehmenClick();

    TRegistry check;
    ASSERT_TRUE(check.OpenKeyReadOnly(QLatin1Char('\\') + DBConnectionsKey));
    // The key names are read raw, because the parser would raise the same error at X again.
    // Neither entry may be lost and Neu must not appear.
    EXPECT_EQ(check.GetKeyNames(), (QStringList{QStringLiteral("A"), QStringLiteral("X")}));
}
