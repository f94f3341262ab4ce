/*
 * Plays two workstations against one lock table to show how a lock under GlobalStandortID, stored
 * as 60000, differs from one at a workstation's own location. The return values tell what the
 * helper reports, and rows() tells what really stands in the table. Each test gives its locks
 * back, so it ends with an empty table.
 */
#include "core/data/ostrahelperclass.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

#include <gtest/gtest.h>

namespace {

class SharedLockTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The refusal message names the holder by first and last name, so the users must exist
        // before any lock is contested.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,Vorname,Nachname,gueltig_von) "
            "VALUES (1,'a','Ada','Nord','2000-01-01'), (2,'b','Bert','Süd','2000-01-01')"));
    }
    // The condition goes into the statement as it is; "1" counts the whole table.
    static int rows(const QString& where)
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE ") + where)
            .toInt();
    }
};

// A row of all locations is locked where it lives, so two locations exclude each other; the
// lock at the active location stays as it was.
TEST_F(SharedLockTest, ALockAtAGivenLocationHoldsForEveryActiveLocation)
{
    Workstation nord(1, 1);
    Workstation sued(2, 2);
    const QString table = QStringLiteral("tab_ansprechpartner");
    const QString id = QStringLiteral("AP00000001");
    ASSERT_TRUE(nord.helper->OstraInsertSperrtabellenEintrag(table, id, 1, GlobalStandortID, true));
    EXPECT_EQ(rows(QStringLiteral("StandortID = 60000 AND Benutzer_ID = 1")), 1);
    EXPECT_EQ(nord.helper->OstraCheckSperrtabellenEintrag(table, id, GlobalStandortID, false),
              ssEigeneSperre);
    {
        ScriptedDialogs dialogs;
        // The answer has to be set up before the refused call, which shows the message while it
        // runs.
        dialogs.Answer(mrOk, "Der Benutzer Ada Nord bearbeitet derzeit den Datensatz.");
        EXPECT_FALSE(sued.helper->OstraInsertSperrtabellenEintrag(table, id, 2, GlobalStandortID, true));
    }
    // At their own locations both may still lock the key.
    EXPECT_TRUE(sued.helper->OstraInsertSperrtabellenEintrag(table, id, 2, true));
    // The lock under 2 and user 1's lock under 60000 are separate rows for the same key.
    EXPECT_EQ(rows(QStringLiteral("StandortID = 2")), 1);

    // Frees the row under 60000 and no other; after that the second user can take it.
    EXPECT_TRUE(nord.helper->OstraDeleteSperrtabellenEintrag(table, id, 1, GlobalStandortID, true));
    EXPECT_EQ(rows(QStringLiteral("StandortID = 60000")), 0);
    EXPECT_TRUE(sued.helper->OstraInsertSperrtabellenEintrag(table, id, 2, GlobalStandortID, true));
    EXPECT_TRUE(sued.helper->OstraDeleteSperrtabellenEintrag(table, id, 2, GlobalStandortID, true));
    // The second user now holds two rows and needs one release for each location.
    EXPECT_TRUE(sued.helper->OstraDeleteSperrtabellenEintrag(table, id, 2, true));
    EXPECT_EQ(rows(QStringLiteral("1")), 0);
}

// A key reserved for a row of all locations is released by the release at that location.
TEST_F(SharedLockTest, TheReleaseAtTheSharedLocationGivesBackANewKey)
{
    Workstation nord(1, 1);
    const QString id =
        nord.helper->OstraMakeNewID(QStringLiteral("tab_kontakte"), QStringLiteral("KO"), 1, true);
    // The key is reserved under 60000 before a lock is asked for. The insert below must accept
    // that reservation, and a single release must leave nothing behind.
    EXPECT_EQ(rows(QStringLiteral("StandortID = 60000")), 1);
    EXPECT_TRUE(nord.helper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_kontakte"), id, 1,
                                                             GlobalStandortID, true));
    EXPECT_TRUE(nord.helper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kontakte"), id, 1,
                                                             GlobalStandortID, true));
    EXPECT_EQ(rows(QStringLiteral("1")), 0);
}

} // namespace
