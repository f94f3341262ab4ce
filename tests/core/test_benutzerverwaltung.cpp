/*
 * Compares SQL text builders and helper functions for user accounts with seeded rows and with
 * fixed expected values. The fixture seeds three locations, five users and three user-location
 * rows before each of its tests, then ids() and locations() reduce a query to a list of integers
 * compared in order. Rights values, required entries and employee ids need no database, so they
 * are plain tests without the fixture.
 */
#include "core/admin/benutzersql.h"
#include "platform/connection.h"
#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

class UserAdministrationTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Sorted by name the locations come out as 2, 3, 1, which differs from id order. The
        // location list test relies on that to tell the two orders apart.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) VALUES "
            "(1,'Z','Zentrale','Zentrale'),(2,'N','Nordstadt','Nordstadt'),(3,'S','Südstadt','Südstadt')"));
        // The ids follow neither insertion nor name order: by user name they read 12, 5, 1, 7,
        // 112. Ids 12 and 112 share digits, so an id search that matched parts would return both.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Vorname, Nachname, gueltig_von) VALUES "
            "(1,'chef','Karl','Brandt','2020-01-01'),(12,'anna','Anna','Meier','2020-01-01'),"
            "(112,'meister','Otto','Lang','2020-01-01'),(5,'bernd','Bernd','Krause','2020-01-01'),"
            "(7,'jo','Simeon','Wolf','2020-01-01')"));
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (12,1),(12,3),(5,2)"));
    }

    // Takes only the first column of each row and keeps the row order, so the query has to select
    // the id first. A query without rows gives an empty list.
    QList<int> ids(const QString& sql)
    {
        QList<int> result;
        for (const QVariantList& row : Conn().Select(sql).Rows)
            result << row[0].toInt();
        return result;
    }

    QList<int> locations(int user)
    {
        return ids(QStringLiteral("SELECT Standort_ID FROM systab_benutzer_standorte WHERE Benutzer_ID=") +
                   QString::number(user) + QStringLiteral(" ORDER BY Standort_ID"));
    }
};

TEST_F(UserAdministrationTest, TheSearchFindsAnIdOrAPartOfTheNames)
{
    struct Case
    {
        const char* search;
        QList<int> ids;
    };
    // An empty search returns all five users by user name. A number must equal the whole id, so 12
    // does not bring up 112, and blanks around it are ignored. Text matches inside a name: "mei"
    // hits Meier and meister, "MEON" hits Simeon.
    const Case cases[] = {
        {"", {12, 5, 1, 7, 112}},
        {"12", {12}},
        {" 12 ", {12}},
        {"mei", {12, 112}}, // last name, user name
        {"MEON", {7}},      // first name, any case
        {"\"x\\", {}},      // quote and backslash are searched as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(ids(UserListSQL(QString::fromUtf8(c.search), QString())), c.ids);
    }
    // The grid's sort comes first, the user name breaks ties.
    EXPECT_EQ(ids(UserListSQL(QString(), QStringLiteral("Nachname DESC"))), (QList<int>{7, 12, 112, 5, 1}));
}

TEST_F(UserAdministrationTest, TheListMarksBlockedAndExpiredUsersInactive)
{
    Conn().ExecSQL(QStringLiteral("UPDATE systab_benutzer SET gesperrt=1 WHERE Benutzer_ID=1"));
    Conn().ExecSQL(QStringLiteral("UPDATE systab_benutzer SET gueltig_bis='2021-01-01' WHERE Benutzer_ID=5"));
    Conn().ExecSQL(QStringLiteral("UPDATE systab_benutzer SET gueltig_von='2999-01-01' WHERE Benutzer_ID=7"));
    // An end date of today still counts as valid, so user 12 stays active while user 5, whose end
    // date has passed, does not. User 7 is inactive because the start date lies in the future.
    Conn().ExecSQL(QStringLiteral("UPDATE systab_benutzer SET gueltig_bis=CURDATE() WHERE Benutzer_ID=12"));
    // Keyed by user id, so the comparison does not depend on the order of the list.
    QMap<int, int> active;
    const TSqlRows rows = Conn().Select(UserListSQL(QString(), QString()));
    const int column = rows.Columns.indexOf(QStringLiteral("active"));
    for (const QVariantList& row : rows.Rows)
        active[row[0].toInt()] = row[column].toInt();
    EXPECT_EQ(active, (QMap<int, int>{{1, 0}, {5, 0}, {7, 0}, {12, 1}, {112, 1}}));
}

TEST(UserRights, EachRowIsOneBitInOrder)
{
    EXPECT_EQ(AenderrechteTexte().size(), 2);
    EXPECT_EQ(LoeschrechteTexte().size(), 5);
    struct Case
    {
        QList<int> checks;
        qint64 value;
    };
    // Row i of the grid is worth 2 to the power i: {1, 0, 0, 0, 1} gives 1 + 16 = 17, and all five
    // rows give 31.
    const Case cases[] = {
        {{0, 0, 1, 0, 0}, 4}, // "Verträge löschen" alone
        {{0, 0, 0, 1, 0}, 8}, // "Bemerkungen löschen" alone
        {{1, 0, 0, 0, 1}, 17}, {{1, 1, 1, 1, 1}, 31}, {{0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RightsValue(c.checks), c.value);
        // The way back needs the number of rows, because the value alone does not tell how many
        // zeros follow the highest set bit.
        EXPECT_EQ(RightsChecks(c.value, 5), c.checks);
    }
    // Bits beyond the rows are not shown; a grid of two rows shows the low two bits.
    EXPECT_EQ(RightsChecks(0b110, 2), (QList<int>{0, 1}));
}

TEST_F(UserAdministrationTest, ThePasswordIsStoredAsTheServersMd5OfTheTrimmedText)
{
    // The literal is unescaped twice, by C++ and then by the server, which finally hashes geheim
    // "\x. The call below passes the same text with blanks and a tab around it.
    const QString expected = Conn().SelectValue(QStringLiteral("SELECT MD5('geheim \"\\\\x')")).toString();
    EXPECT_EQ(UserPasswordHash(Conn(), QStringLiteral("  geheim \"\\x \t")), expected);
    EXPECT_EQ(expected.size(), 32);
    EXPECT_EQ(expected, expected.toLower());
}

TEST_F(UserAdministrationTest, UserNamesAreUnique)
{
    EXPECT_TRUE(UserNameTaken(Conn(), QStringLiteral("anna"), 0, true));
    // The id names the user being edited: anna belongs to user 12, so the name is taken for user 5
    // but free for user 12.
    EXPECT_TRUE(UserNameTaken(Conn(), QStringLiteral("anna"), 5, false));
    EXPECT_FALSE(UserNameTaken(Conn(), QStringLiteral("anna"), 12, false)); // its own name
    EXPECT_FALSE(UserNameTaken(Conn(), QStringLiteral("an\"na"), 0, true));
}

TEST(UserEntries, RequiredEntriesAndEmployeeIds)
{
    EXPECT_EQ(MissingUserEntries(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("ab"), QString(),
                                 QStringLiteral("2020-01-01")),
              QStringList{QStringLiteral("Passwort")});
    // A first name of blanks only counts as missing. The labels come back in the order of the
    // entries, not just the first one found.
    EXPECT_EQ(MissingUserEntries(QStringLiteral(" "), QStringLiteral("B"), QString(), QStringLiteral("x"),
                                 QString()),
              (QStringList{QStringLiteral("Vorname"), QStringLiteral("Benutzername"),
                           QStringLiteral("Zeitraum ab")}));
    // Nine digits and an empty text both become "0"; the ten-digit id is kept as it is.
    EXPECT_EQ(NormalisedMitarbeiterID(QStringLiteral("123456789")), QStringLiteral("0"));
    EXPECT_EQ(NormalisedMitarbeiterID(QString()), QStringLiteral("0"));
    EXPECT_EQ(NormalisedMitarbeiterID(QStringLiteral("1234567890")), QStringLiteral("1234567890"));
}

TEST_F(UserAdministrationTest, TheLocationRowsAreReplacedInOneTransaction)
{
    SaveUserLocations(Conn(), 12, {2});
    EXPECT_EQ(locations(12), (QList<int>{2}));
    EXPECT_EQ(locations(5), (QList<int>{2})); // other users keep theirs
    SaveUserLocations(Conn(), 12, {});
    EXPECT_EQ(locations(12), (QList<int>{}));

    // A failing insert leaves the earlier rows in place.
    SaveUserLocations(Conn(), 12, {1, 3});
    // Location 2 given twice makes the save throw. That {1, 3} can still be read afterwards shows
    // that the removal of the old rows was undone as well.
    EXPECT_ANY_THROW(SaveUserLocations(Conn(), 12, {2, 2}));
    EXPECT_EQ(locations(12), (QList<int>{1, 3}));
}

TEST_F(UserAdministrationTest, TheLocationListMarksTheUsersLocations)
{
    // Column 0 is the location id and column 2 the mark. The pairs stay in list order, so the sort
    // by name is checked along with the marks.
    const auto marks = [&](int user) {
        QList<std::pair<int, int>> result;
        for (const QVariantList& row : Conn().Select(UserLocationsSQL(user)).Rows)
            result << std::make_pair(row[0].toInt(), row[2].toInt());
        return result;
    };
    EXPECT_EQ(marks(12), (QList<std::pair<int, int>>{{2, 0}, {3, 1}, {1, 1}}));
    // No user has the id -1, yet all three locations are listed, each unmarked.
    EXPECT_EQ(marks(-1), (QList<std::pair<int, int>>{{2, 0}, {3, 0}, {1, 0}}));
}

} // namespace
