#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "platform/transaction.h"
#include "support/dbfixture.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Key = TVerordnungsSchluessel;

const Key RR1{QStringLiteral("tab_rezepte"), QStringLiteral("RR00000001"), 1};
const Key RR1at2{QStringLiteral("tab_rezepte"), QStringLiteral("RR00000001"), 2};
const Key RR2{QStringLiteral("tab_rezepte"), QStringLiteral("RR00000002"), 1};
const Key PR1{QStringLiteral("tab_rezepte_pt"), QStringLiteral("PR00000001"), 1};
const Key VG1{QStringLiteral("tab_vertraege"), QStringLiteral("VG00000001"), 1};

QString name(const Key& k)
{
    return k.RezeptID + QLatin1Char('@') + QString::number(k.StandortID);
}

QString day(TDateTime d)
{
    return IsNullDate(d) ? QString() : DateToStr(d);
}

QStringList names(const QList<Key>& keys)
{
    QStringList out;
    for (const Key& k : keys)
        out << name(k);
    return out;
}

// The prescriptions of three tables, one of them at two locations; RR00000001 has billing rows
// and visits.
class RezeptLocksTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID) VALUES "
             "('RR00000001', 1, 'KN00000001', 1), ('RR00000001', 2, 'KN00000001', 1), "
             "('RR00000002', 1, 'KN00000002', 1)");
        exec("UPDATE tab_rezepte SET istFertig = 1 WHERE Rezept_ID = 'RR00000002'");
        exec("INSERT INTO tab_rezepte_pt (Rezept_ID, StandortID, Kunden_ID, RezeptArtID) VALUES "
             "('PR00000001', 1, 'KN00000001', 3)");
        exec("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID) VALUES ('VG00000001', 1, "
             "'KN00000001')");
        exec("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
             "('RR00000001', 1, '2025-01-31', 'TA'), ('RR00000001', 1, '2025-02-28', 'storno'), "
             "('RR00000001', 1, '2999-12-31', 'bereitTA')");
        exec("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
             "('BV00000001', 1, 'RR00000001', '2025-01-10 10:00', 2)");
    }
    static void exec(const char* sql) { Conn().ExecSQL(QString::fromUtf8(sql)); }

    // Whether another session holds the row: a probe that does not wait.
    static bool locked(TConnection& probe, const QString& table, const QString& where)
    {
        try {
            probe.Select(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + where +
                         QStringLiteral(" FOR UPDATE NOWAIT"));
            return false;
        } catch (const EDatabaseError&) {
            return true;
        }
    }
    static bool locked(TConnection& probe, const Key& k)
    {
        return locked(
            probe, k.Table,
            QStringLiteral("Rezept_ID = '%1' AND StandortID = %2").arg(k.RezeptID).arg(k.StandortID));
    }

    static bool waitsForLock(unsigned long session)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (Conn()
                    .SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE "
                                                "trx_mysql_thread_id = %1 AND trx_state = 'LOCK WAIT'")
                                     .arg(session))
                    .toInt() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return false;
    }
};

} // namespace

// Whatever order a set comes in, its prescriptions are locked table by table (tab_rezepte,
// tab_rezepte_pt, tab_vertraege), within a table by id and then location. Another workstation
// holds one of them: everything before it in that order is locked while the set waits, nothing
// after it.
TEST_F(RezeptLocksTest, ASetIsLockedTableByTableAndByKeyWhateverItsOrder)
{
    struct Case
    {
        const char* what;
        Key held;
        QList<Key> set;
        QList<Key> lockedWhileWaiting;
    };
    const std::vector<Case> cases = {
        {"a later table held", PR1, {VG1, PR1, RR2, RR1at2, RR1}, {RR1, RR1at2, RR2}},
        {"a later id held", RR2, {RR2, VG1, RR1at2, RR1, PR1}, {RR1, RR1at2}},
        {"a later location held", RR1at2, {RR2, RR1at2, RR1}, {RR1}},
        {"the first held", RR1, {VG1, RR2, RR1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TConnection holder;
        holder.Open(Params());
        holder.ExecSQL(QStringLiteral("START TRANSACTION"));
        holder.Select(QStringLiteral("SELECT 1 FROM %1 WHERE Rezept_ID = '%2' AND StandortID = %3 FOR UPDATE")
                          .arg(c.held.Table, c.held.RezeptID)
                          .arg(c.held.StandortID));

        TConnection writer;
        writer.Open(Params());
        const unsigned long session = writer.ThreadId();
        QStringList found;
        std::thread writing([&] {
            TTransaction tx(writer);
            for (const TGesperrteVerordnung& v : LockVerordnungen(writer, c.set, TRezeptSperre::Rezept))
                found << v.RezeptID + QLatin1Char('@') + QString::number(v.StandortID);
            tx.Commit();
        });
        const bool waited = waitsForLock(session);
        QList<Key> lockedNow;
        for (const Key& k : c.set)
            if (!(k.Table == c.held.Table && k.RezeptID == c.held.RezeptID &&
                  k.StandortID == c.held.StandortID) &&
                locked(Conn(), k))
                lockedNow << k;
        holder.ExecSQL(QStringLiteral("ROLLBACK"));
        writing.join();
        EXPECT_TRUE(waited);
        QList<Key> expected = c.lockedWhileWaiting;
        std::sort(lockedNow.begin(), lockedNow.end(), VerordnungVor);
        EXPECT_EQ(names(lockedNow), names(expected));
        QList<Key> all = c.set;
        std::sort(all.begin(), all.end(), VerordnungVor);
        EXPECT_EQ(found, names(all));
    }
}

// After the prescriptions' own rows come their billing rows, then their visits, as far as asked;
// the reads tell which are finished and the end of their billed periods (partial or final
// billings only).
TEST_F(RezeptLocksTest, BillingRowsAndVisitsFollowAsFarAsAsked)
{
    struct Case
    {
        TRezeptSperre sperre;
        bool billing;
        bool visits;
    };
    const std::vector<Case> cases = {
        {TRezeptSperre::Rezept, false, false},
        {TRezeptSperre::Abrechnung, true, false},
        {TRezeptSperre::Besuche, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.sperre));
        TConnection writer;
        writer.Open(Params());
        TTransaction tx(writer);
        const QList<TGesperrteVerordnung> found = LockVerordnungen(writer, {RR2, RR1, RR1}, c.sperre);
        ASSERT_EQ(found.size(), 2);
        EXPECT_EQ(found[0].RezeptID, QStringLiteral("RR00000001"));
        EXPECT_FALSE(found[0].Fertig);
        EXPECT_EQ(day(found[0].AbgerechnetBis), c.billing ? QStringLiteral("31.01.2025") : QString());
        EXPECT_TRUE(found[1].Fertig);
        EXPECT_EQ(day(found[1].AbgerechnetBis), QString());
        EXPECT_EQ(locked(Conn(), QStringLiteral("tab_rezepte_ar"),
                         QStringLiteral("Rezept_ID = 'RR00000001' AND Stufe = 'bereitTA'")),
                  c.billing);
        EXPECT_EQ(
            locked(Conn(), QStringLiteral("tab_besuchsverlauf"), QStringLiteral("Verlauf_ID = 'BV00000001'")),
            c.visits);
        EXPECT_FALSE(locked(Conn(), RR1at2));
        tx.Commit();
    }
}

// A write refused after its waits names what kept it: the prescriptions of its set whose rows
// another session holds, as far as the write locks them, found at once without waiting, and not a
// prescription whose key merely follows a held one.
TEST_F(RezeptLocksTest, TheHeldPrescriptionsOfASetAreFoundWithoutWaiting)
{
    const QList<Key> set{VG1, RR2, PR1, RR1at2, RR1};
    struct Case
    {
        const char* name;
        std::vector<const char*> held; // each held by a session of its own
        TRezeptSperre sperre;
        QStringList found;
    };
    const std::vector<Case> cases = {
        {"nothing held", {}, TRezeptSperre::Besuche, {}},
        {"a prescription at one location",
         {"SELECT 1 FROM tab_rezepte WHERE Rezept_ID='RR00000001' AND StandortID=2"},
         TRezeptSperre::Rezept,
         {"RR00000001@2"}},
        {"a contract and a remedy prescription",
         {"SELECT 1 FROM tab_vertraege WHERE Rezept_ID='VG00000001'",
          "SELECT 1 FROM tab_rezepte_pt WHERE Rezept_ID='PR00000001'"},
         TRezeptSperre::Rezept,
         {"PR00000001@1", "VG00000001@1"}},
        {"billing rows, not asked for",
         {"SELECT 1 FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001'"},
         TRezeptSperre::Rezept,
         {}},
        {"billing rows",
         {"SELECT 1 FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001'"},
         TRezeptSperre::Abrechnung,
         {"RR00000001@1"}},
        {"one billing row",
         {"SELECT 1 FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001' AND Stufe='storno'"},
         TRezeptSperre::Abrechnung,
         {"RR00000001@1"}},
        {"a visit, not asked for",
         {"SELECT 1 FROM tab_besuchsverlauf WHERE Verlauf_ID='BV00000001'"},
         TRezeptSperre::Abrechnung,
         {}},
        {"a visit",
         {"SELECT 1 FROM tab_besuchsverlauf WHERE Verlauf_ID='BV00000001'"},
         TRezeptSperre::Besuche,
         {"RR00000001@1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TConnection>> others;
        for (const char* held : c.held) {
            others.push_back(std::make_unique<TConnection>());
            others.back()->Open(Params());
            others.back()->ExecSQL(QStringLiteral("START TRANSACTION"));
            others.back()->Select(QString::fromUtf8(held) + QStringLiteral(" FOR UPDATE"));
        }
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(names(GehalteneVerordnungen(Conn(), set, c.sperre)), c.found);
        EXPECT_LT(timer.elapsed(), 1000);
        // The look kept no lock of its own.
        TConnection probe;
        probe.Open(Params());
        EXPECT_FALSE(locked(probe, RR2));
        // Inside a transaction it cannot look without keeping what it reads: it names none.
        {
            TTransaction tx(Conn());
            EXPECT_TRUE(GehalteneVerordnungen(Conn(), set, c.sperre).isEmpty());
        }
        for (auto& other : others)
            other->ExecSQL(QStringLiteral("ROLLBACK"));
    }
}

// Within one transaction a prescription that sorts before one already locked is refused, as a
// programming error: taken in that order, it could meet a writer of both in a deadlock. Locked
// again, or after all the transaction holds, it is taken; a new transaction starts afresh, a
// nested scope does not.
TEST_F(RezeptLocksTest, APrescriptionOutOfOrderWithinOneTransactionIsRefused)
{
    struct Step
    {
        QList<Key> set;
        bool refused = false;
        bool newTransaction = false;
        bool nested = false;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one by one in the order", {{{RR1}}, {{RR1at2}}, {{RR2}}, {{PR1}}, {{VG1}}}},
        {"one by one against it", {{{RR2}}, {{RR1}, true}}},
        {"a later table first", {{{PR1}}, {{RR2}, true}}},
        {"again, and a set beyond what is held", {{{RR2}}, {{RR2}}, {{VG1, RR2}}, {{RR1, VG1}, true}}},
        {"a new transaction starts afresh", {{{RR2}}, {{RR1}, false, true}}},
        {"a nested scope belongs to the transaction", {{{RR2}}, {{RR1}, true, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TTransaction> tx;
        tx.emplace(Conn());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(names(step.set).join(QLatin1Char(',')).toStdString());
            if (step.newTransaction) {
                tx->Commit();
                tx.emplace(Conn());
            }
            std::optional<TTransaction> inner;
            if (step.nested)
                inner.emplace(Conn());
            bool refused = false;
            try {
                if (step.set.size() == 1)
                    LockVerordnung(Conn(), step.set[0].Table, step.set[0].RezeptID, step.set[0].StandortID,
                                   TRezeptSperre::Abrechnung);
                else
                    LockVerordnungen(Conn(), step.set, TRezeptSperre::Abrechnung);
            } catch (const std::logic_error&) {
                refused = true;
            }
            EXPECT_EQ(refused, step.refused);
            if (inner)
                inner->Commit();
        }
        tx->Commit();
    }
    // Outside a transaction the locks would end with the statement.
    EXPECT_THROW(LockVerordnungen(Conn(), {RR1}, TRezeptSperre::Rezept), Exception);
}

// A write the user waits for gives another workstation's lock a few seconds a try, under the wait
// cursor, and is refused after its tries with nothing written; a lock given back meanwhile lets
// the next try write. The session's own wait is given back afterwards.
TEST_F(RezeptLocksTest, AnInteractiveWriteWaitsSecondsATryUnderTheWaitCursorThenIsRefused)
{
    struct Case
    {
        const char* what;
        bool releasedAfterTheFirstTry;
    };
    for (const Case& c : {Case{"held throughout", false}, Case{"given back meanwhile", true}}) {
        SCOPED_TRACE(c.what);
        exec("UPDATE tab_rezepte SET Anzahl = 0");
        TConnection holder;
        holder.Open(Params());
        holder.ExecSQL(QStringLiteral("START TRANSACTION"));
        holder.Select(
            QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001' AND StandortID = 1 "
                           "FOR UPDATE"));
        TConnection writer;
        writer.Open(Params());
        const QVariant ownWait =
            writer.SelectValue(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout"));
        int statements = 0;
        int underTheWaitCursor = 0;
        writer.BeforeStatement = [&] {
            ++statements;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            underTheWaitCursor += cursor && cursor->shape() == Qt::WaitCursor;
        };
        int tries = 0;
        QString refusal;
        QElapsedTimer timer;
        timer.start();
        try {
            RetryInteractiveWrite(writer, VerordnungGesperrtText(), [&] {
                if (++tries == 2 && c.releasedAfterTheFirstTry)
                    holder.ExecSQL(QStringLiteral("ROLLBACK"));
                TTransaction tx(writer);
                LockVerordnung(writer, QStringLiteral("tab_rezepte"), QStringLiteral("RR00000001"), 1,
                               TRezeptSperre::Abrechnung);
                writer.ExecSQL(
                    QStringLiteral("UPDATE tab_rezepte SET Anzahl = 7 WHERE Rezept_ID = 'RR00000001' AND "
                                   "StandortID = 1"));
                tx.Commit();
            });
        } catch (const ELockRefused& e) {
            refusal = e.Message();
        }
        const qint64 elapsed = timer.elapsed();
        writer.BeforeStatement = nullptr;
        holder.Close();
        EXPECT_LT(elapsed, 15000);
        EXPECT_EQ(tries, c.releasedAfterTheFirstTry ? 2 : InteractiveLockAttempts);
        EXPECT_EQ(refusal, c.releasedAfterTheFirstTry ? QString() : VerordnungGesperrtText());
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT MAX(Anzahl) FROM tab_rezepte")).toInt(),
                  c.releasedAfterTheFirstTry ? 7 : 0);
        EXPECT_GT(statements, 0);
        EXPECT_EQ(underTheWaitCursor, statements);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(writer.SelectValue(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout")), ownWait);
        EXPECT_EQ(writer.LockWaitBound(), 0);
    }
}

// A refusal names the prescriptions as the lists show them: the name on the card, else the
// customer's, and the issue date; the id only when neither can be read. Past three names the rest
// are counted.
TEST_F(RezeptLocksTest, ARefusalNamesThePrescriptionsAsTheListsShowThem)
{
    exec("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2) VALUES "
         "('KN00000001', 1, 'Jürgen', 'Müller'), ('KN00000001', 2, 'Hans', 'Großmann')");
    exec("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, Familienname, Vorname) VALUES "
         "('KV00000001', 1, 'KN00000002', 'Adler', 'Anna')");
    exec("UPDATE tab_rezepte SET Ausstellungsdatum = '2024-01-10' WHERE StandortID = 1");
    exec("UPDATE tab_rezepte SET KVK_ID = 'KV00000001' WHERE Rezept_ID = 'RR00000002'");
    const struct
    {
        const char* Id;
        int StandortID;
        const char* Named;
    } prescriptions[] = {
        {"RR00000001", 1, "von Müller, Jürgen vom 10.01.2024"},
        {"RR00000001", 2, "von Großmann, Hans"},
        {"RR00000002", 1, "von Adler, Anna vom 10.01.2024"},
        {"RR00000009", 1, "RR00000009"},
    };
    QStringList named;
    for (const auto& p : prescriptions) {
        named << VerordnungBezeichnung(Conn(), QString::fromLatin1(p.Id), p.StandortID);
        EXPECT_EQ(named.last(), QString::fromUtf8(p.Named));
    }
    const struct
    {
        qsizetype Count;
        const char* Text;
    } refusals[] = {
        {0, "Eine der Verordnungen wird"},
        {1, "Die Verordnung von Müller, Jürgen vom 10.01.2024 wird"},
        {2, "Die Verordnungen von Müller, Jürgen vom 10.01.2024 und von Großmann, Hans werden"},
        {3, "Die Verordnungen von Müller, Jürgen vom 10.01.2024, von Großmann, Hans und von Adler, Anna vom "
            "10.01.2024 werden"},
        {4, "Die Verordnungen von Müller, Jürgen vom 10.01.2024, von Großmann, Hans, von Adler, Anna vom "
            "10.01.2024 und 1 weitere werden"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(BenannteVerordnungenGesperrtText(named.mid(0, r.Count)),
                  GesperrtText(QString::fromUtf8(r.Text)));
}
