// The search index of the customer overview (the three-character pieces of the searched texts,
// kept by the database's triggers): which pieces a text is narrowed by, that the index holds
// exactly the pieces of the current texts whatever changed, and that workstations changing
// customers and contacts at once neither fail nor leave it behind.
#include "customers/overview/frame_kundenuebersicht.h"
#include "platform/adoquery.h"
#include "platform/transaction.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Also enters the minimum number of customers expected at the end of the concurrent test.
constexpr int kWorkstations = 8;
// Shared by the worker and the test that starts it: a worker waits for this many starts, and the
// test has to give exactly as many.
constexpr int kRounds = 15;

// Every three-character piece of a text, counted in characters as the server counts them.
QStringList pieces(const QString& text)
{
    // UCS-4 has one element per character, whereas a QString stores a character beyond the basic
    // plane as two units, which would cut pieces in the wrong places.
    const QList<uint> chars = text.toUcs4();
    QStringList out;
    // "Anna" gives "Ann" and "nna"; a text of fewer than three characters gives nothing.
    for (qsizetype at = 0; at + 3 <= chars.size(); ++at)
        out << QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + at, 3);
    return out;
}

// Compares the index with pieces worked out here from the current rows, and the indexed search
// with the plain one, so the triggers are judged by their result and not by how they work.
class CustomerSearchIndex : public DbTest
{
protected:
    static void exec(const QString& sql) { Conn().ExecSQL(sql); }

    // The index holds a piece of every searched text of every customer and contact entry, and
    // nothing else: each row it keeps is a piece of its row's current texts (the first of the
    // pieces that compare equal, as the server stored it).
    static void expectIndexMatchesTheRows()
    {
        TConnection& c = Conn();
        // Rows and index both deliver location, id and owner first, so one loop can check both
        // tables; a customer is its own owner. CONCAT_WS leaves out NULL columns, and CHAR(1)
        // keeps the texts apart, so that no piece is expected across the border of two columns.
        const struct
        {
            const char* rows;
            const char* index;
            const char* match;
        } tables[] = {
            {"SELECT StandortID, Kunden_ID, Kunden_ID, CONCAT_WS(CHAR(1), Name_1, Name_2, Namenszusatz, "
             "Strasse, "
             "Kunden_ID) FROM tab_kunden",
             "SELECT StandortID, Kunden_ID, Kunden_ID, Teil FROM tab_kunden_suchteile",
             "SELECT COUNT(*) FROM tab_kunden_suchteile WHERE StandortID = %1 AND Kunden_ID = %2 AND Teil = "
             "%3"},
            {"SELECT StandortID, Kontakt_ID, KAM_ID, Kontakt FROM tab_kontakte",
             "SELECT StandortID, Kontakt_ID, KAM_ID, Teil FROM tab_kontakte_suchteile",
             "SELECT COUNT(*) FROM tab_kontakte_suchteile WHERE StandortID = %1 AND Kontakt_ID = %2 AND Teil "
             "= %3"},
        };
        for (const auto& t : tables) {
            // Key (location and id) to owner and texts.
            QHash<QString, QPair<QString, QStringList>> rows;
            // First direction: nothing is missing. The count is left to the server because its
            // comparison decides which pieces are equal; "Abab" and "ABAB" may thus share rows,
            // and exactly 1 also rules out duplicates.
            for (const QVariantList& row : c.Select(QString::fromLatin1(t.rows)).Rows) {
                const QString key = row.at(0).toString() + QLatin1Char('|') + row.at(1).toString();
                rows.insert(key, {row.at(2).toString(), row.at(3).toString().split(QChar(1))});
                for (const QString& text : rows.value(key).second)
                    for (const QString& piece : pieces(text))
                        EXPECT_EQ(c.SelectValue(QString::fromLatin1(t.match).arg(row.at(0).toString(),
                                                                                 c.Literal(row.at(1)),
                                                                                 c.Literal(piece)))
                                      .toInt(),
                                  1)
                            << t.index << ": " << qPrintable(key) << " lacks \"" << qPrintable(piece) << '"';
            }
            // Second direction: nothing is left over from deleted rows, earlier texts or a former
            // owner.
            for (const QVariantList& row : c.Select(QString::fromLatin1(t.index)).Rows) {
                const QString key = row.at(0).toString() + QLatin1Char('|') + row.at(1).toString();
                const QString piece = row.at(3).toString();
                // Ends the check here, since the lookups below would otherwise compare with an
                // empty default entry.
                ASSERT_TRUE(rows.contains(key)) << t.index << ": " << qPrintable(key) << " is gone";
                EXPECT_EQ(row.at(2).toString(), rows.value(key).first) << t.index << ": " << qPrintable(key);
                bool found = false;
                // contains is case-sensitive, so a piece kept in a spelling that no current text
                // has any more is reported as well.
                for (const QString& text : rows.value(key).second)
                    found = found || text.contains(piece);
                EXPECT_TRUE(found) << t.index << ": " << qPrintable(key) << " keeps \"" << qPrintable(piece)
                                   << '"';
            }
        }
    }

    // The rows of the search with and without the index are the same.
    static void expectIndexedSearchFindsThePlainRows(const QStringList& texts)
    {
        // Returns the customer ids in the order of the result, so that comparing two lists
        // compares the sorting too.
        const auto rows = [](const TKundenSucheParams& p) {
            TADOQuery q(&Conn());
            q.SetCommandText(KundenSucheSQL(p));
            q.Open();
            QStringList ids;
            for (q.First(); !q.Eof(); q.Next())
                ids << q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
            return ids;
        };
        for (const QString& text : texts) {
            TKundenSucheParams p;
            p.Suchbegriff = text;
            p.StandortID = 1;
            // The changes in the first test set IstAktiv to 0 on all customers, and a search
            // without inactive ones could then end up comparing two empty lists.
            p.InaktiveKunden = true;
            const QStringList plain = rows(p);
            p.Suchindex = true;
            // In the same order as well.
            EXPECT_EQ(rows(p), plain) << qPrintable(text);
        }
    }
};

} // namespace

TEST(CustomerSearchIndexPieces, TextsAreNarrowedByPiecesFromTheStartAndTheEnd)
{
    // The expected pieces start at characters 0, 3 and 6, as far as they fit, and the last three
    // characters are added unless already covered. "Schmidt" gives "Sch", "mid" and then "idt"; in
    // "Schmid" the piece at 3 is the end already. Texts with % or _ give none, as these are
    // wildcards in LIKE.
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"Sc", {}},
        {"Sch", {"Sch"}},
        {"Schmi", {"Sch", "hmi"}},
        {"Schmidt", {"Sch", "mid", "idt"}},
        {"Schmid", {"Sch", "mid"}},
        {"kunde12345@example.de", {"kun", "de1", "234", ".de"}},
        {"Sch%mi", {}},
        {"Sch_mi", {}},
        {"O'N\\\"x", {"O'N", "\\\"x"}},
        // A character beyond the basic plane is one character, as on the server.
        {"a\xF0\x9F\x98\x80"
         "b",
         {"a\xF0\x9F\x98\x80"
          "b"}},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", {}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const QString& piece : c.expected)
            expected << piece;
        EXPECT_EQ(KundenSucheIndexTeile(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST_F(CustomerSearchIndex, HoldsExactlyThePiecesOfTheCurrentTexts)
{
    // Stops at once if the index does not exist, as the checks below read its tables.
    ASSERT_TRUE(KundenSuchindexVorhanden(Conn()));
    // The values cover a NULL, an empty text, a blank at the end, umlauts, a character beyond the
    // basic plane, and two names that differ in case only.
    exec(QStringLiteral(
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Namenszusatz, Strasse) "
        "VALUES ('KN00000001', 1, 'Anna', 'Schmidt', NULL, 'Hauptstraße 12'), "
        "('KN00000002', 1, 'Jürgen', 'MÜLLER', 'von', 'Weg 1 '), "
        "('KN00000003', 2, 'Zoë', 'Smile\xF0\x9F\x98\x80"
        "Face', '', 'Am Eck'), "
        "('KN00000004', 1, 'Ida', 'Abab', 'ABAB', NULL)"));
    // A NULL contact and one of two characters must both leave no piece behind.
    exec(QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontakt) VALUES "
                        "('KT00000001', 1, 'KN00000001', '0351 123456'), "
                        "('KT00000002', 1, 'KN00000002', 'mueller@web.de'), "
                        "('KT00000003', 2, 'KN00000003', NULL), "
                        "('KT00000004', 1, 'KN00000004', 'ab')"));
    // Checks the inserts on their own, so that a fault found further down can be put down to the
    // changes.
    expectIndexMatchesTheRows();
    // Changes of a name, of case only, of blanks at the end, of the key and the location, of a
    // column the search does not read; of a contact's text and owner; deletions; a change taken back.
    for (const char* change : {
             "UPDATE tab_kunden SET Name_2 = 'Schmitz' WHERE Kunden_ID = 'KN00000001'",
             "UPDATE tab_kunden SET Name_2 = 'müller' WHERE Kunden_ID = 'KN00000002'",
             "UPDATE tab_kunden SET Strasse = 'Weg 1' WHERE Kunden_ID = 'KN00000002'",
             "UPDATE tab_kunden SET Kunden_ID = 'KN00000005' WHERE Kunden_ID = 'KN00000004'",
             "UPDATE tab_kunden SET StandortID = 1 WHERE Kunden_ID = 'KN00000003'",
             "UPDATE tab_kunden SET Bearb_Datum = NOW(), IstAktiv = 0",
             "UPDATE tab_kontakte SET Kontakt = '0351 654321' WHERE Kontakt_ID = 'KT00000001'",
             "UPDATE tab_kontakte SET KAM_ID = 'KN00000005', Kontakt = 'abc' WHERE Kontakt_ID = 'KT00000004'",
             "UPDATE tab_kontakte SET Kontakt = 'neu@web.de' WHERE Kontakt_ID = 'KT00000003'",
             "DELETE FROM tab_kontakte WHERE Kontakt_ID = 'KT00000002'",
             "DELETE FROM tab_kunden WHERE Kunden_ID = 'KN00000002'",
         })
        exec(QString::fromUtf8(change));
    {
        // The index rows written by the triggers belong to the same transaction, so the rollback
        // has to bring back the pieces of "Anna" and of the deleted contact along with the rows.
        TTransaction t(Conn());
        exec(QStringLiteral("UPDATE tab_kunden SET Name_1 = 'Berta' WHERE Kunden_ID = 'KN00000001'"));
        exec(QStringLiteral("DELETE FROM tab_kontakte WHERE Kontakt_ID = 'KT00000001'"));
        t.Rollback();
    }
    expectIndexMatchesTheRows();
    // Texts that should find nothing are useful as well: the customer behind "MÜLL" was deleted,
    // and a stale piece must not bring it back.
    expectIndexedSearchFindsThePlainRows({QStringLiteral("Schmi"), QStringLiteral("Anna"),
                                          QStringLiteral("0351 6"), QStringLiteral("MÜLL"),
                                          QStringLiteral("web.de"), QStringLiteral("KN00000005"),
                                          QStringLiteral("bab"), QStringLiteral("abc")});
}

// Started by WorkstationsChangingCustomersAtOnce only (the worker's number says which
// workstation), never in a normal run.
TEST(CustomerSearchIndexWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int station = ws.Number;
    TConnection& c = ws.Conn();
    int failures = 0;
    // Station and round make the id unique across the processes: station 3 in round 7 gives
    // KN03000007. The inserts therefore never collide by key, and none of them meets the shared
    // KN99999999.
    const auto id = [station](const char* prefix, int round) {
        return QStringLiteral("%1%2%3")
            .arg(QLatin1String(prefix))
            .arg(station, 2, 10, QLatin1Char('0'))
            .arg(round, 6, 10, QLatin1Char('0'));
    };
    for (int round = 0; round < kRounds; ++round) {
        // Stands outside the try block so that a round that failed still uses up one start and the
        // worker stays in step with the others.
        ws.WaitForStart();
        try {
            // One transaction spans the whole round, so row locks taken by its statements are held
            // until the commit and the workstations really get in each other's way.
            TTransaction t(c);
            // A new customer with its contact entry, named like the others' ones.
            c.ExecSQL(QStringLiteral(
                          "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Strasse) VALUES "
                          "(%1, 1, 'Anna', %2, 'Hauptstraße %3')")
                          .arg(c.Literal(id("KN", round)), c.Literal(QStringLiteral("Schmidt%1").arg(round)))
                          .arg(round));
            // Station 3 in round 1 stores "0351 31", a text the search at the end looks for.
            c.ExecSQL(
                QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontakt) VALUES "
                               "(%1, 1, %2, %3)")
                    .arg(c.Literal(id("KT", round)), c.Literal(id("KN", round)),
                         c.Literal(QStringLiteral("0351 %1%2").arg(station).arg(round))));
            // Round 0 has no earlier customer to change.
            if (round > 0) {
                // The last round's customer and entry change, and the customer every workstation edits.
                c.ExecSQL(QStringLiteral(
                              "UPDATE tab_kunden SET Name_2 = %1, Strasse = 'Weg 2' WHERE Kunden_ID = %2")
                              .arg(c.Literal(QStringLiteral("Schulz%1").arg(station)),
                                   c.Literal(id("KN", round - 1))));
                // All workstations update this one row in the same round, which makes them wait
                // for each other while they already hold changes of their own.
                c.ExecSQL(QStringLiteral("UPDATE tab_kunden SET Strasse = %1 WHERE Kunden_ID = 'KN99999999'")
                              .arg(c.Literal(QStringLiteral("Gasse %1 %2").arg(station).arg(round))));
                // Hands the contact to the shared customer, so its index rows must change owner as
                // well as text.
                c.ExecSQL(
                    QStringLiteral(
                        "UPDATE tab_kontakte SET Kontakt = %1, KAM_ID = 'KN99999999' WHERE Kontakt_ID = %2")
                        .arg(c.Literal(QStringLiteral("schulz%1@web.de").arg(round)),
                             c.Literal(id("KT", round - 1))));
            }
            // Applies in rounds 3, 7 and 11 and deletes the customers of rounds 1, 5 and 9. Their
            // contacts went to the shared customer one round after they were created, so none
            // loses its owner here.
            if (round % 4 == 3)
                c.ExecSQL(QStringLiteral("DELETE FROM tab_kunden WHERE Kunden_ID = %1")
                              .arg(c.Literal(id("KN", round - 2))));
            t.Commit();
        } catch (const std::exception& e) {
            // A failure is counted and the loop goes on; leaving it would break the common starts
            // of the remaining rounds.
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", station, e.what());
        }
    }
    // The starting test reads this line from the output. Failures do not change the exit code, so
    // the number is the way they are reported.
    std::printf("INDEXRESULT %d\n", failures);
    std::fflush(stdout);
}

TEST_F(CustomerSearchIndex, WorkstationsChangingCustomersAtOnceNeitherFailNorLeaveItBehind)
{
    // Has to exist before the workers start, because an UPDATE on a missing row changes nothing
    // and raises no error, and the contention would silently be lost.
    exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Strasse) VALUES "
                        "('KN99999999', 1, 'Alle', 'Gemeinsam', 'Gasse')"));
    TWorkerProcesses workers(QStringLiteral("CustomerSearchIndexWorker.DISABLED_Run"), kWorkstations, {},
                             kRounds);
    // Releasing the workers anew for every round makes them collide each time, instead of drifting
    // apart after the first start.
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether()) << "round " << round;
    const std::vector<TWorkerRun> runs = workers.Finish();
    for (size_t i = 0; i < runs.size(); ++i) {
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        // If the line is missing, value(0) yields an empty string, which differs from "0", so a
        // worker that ended without a result fails here too.
        EXPECT_EQ(run.Line(QStringLiteral("INDEXRESULT")).value(0), QStringLiteral("0"))
            << run.Err.toStdString();
    }
    // Guards against index checks that pass on a nearly empty table. The bound is 8 * 15 / 2 = 60;
    // without failures each worker leaves 15 - 3 = 12 customers, which makes 97 with the shared
    // one.
    EXPECT_GT(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")).toInt(),
              kWorkstations * kRounds / 2);
    expectIndexMatchesTheRows();
    // The texts match what the rounds leave behind: just the last round's customers are still
    // called Schmidt, as in "Schmidt14", and the earlier ones were renamed after their station.
    // Which "Gasse" remains depends on who committed last, but both searches must agree in any
    // case.
    expectIndexedSearchFindsThePlainRows({QStringLiteral("Schmidt1"), QStringLiteral("Schulz3"),
                                          QStringLiteral("Gasse 2"), QStringLiteral("0351 31"),
                                          QStringLiteral("schulz1@"), QStringLiteral("straße 1")});
}
