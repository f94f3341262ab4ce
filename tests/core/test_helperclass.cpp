#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStyle>
#include <QThread>
#include <QTimer>

namespace {

class HelperTest : public DbTest
{
protected:
    static void exec(const QString& sql) { DbTest::Conn().ExecSQL(sql); }
    static int count(const QString& sql) { return DbTest::Conn().SelectValue(sql).toInt(); }
    static int lockRows(const QString& where = QStringLiteral("1"))
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE ") + where);
    }
    static void addUser(int id, const char* vorname, const char* nachname)
    {
        exec(QStringLiteral(
                 "INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,Vorname,Nachname,gueltig_von) "
                 "VALUES (%1,'u%1','%2','%3','2000-01-01')")
                 .arg(id)
                 .arg(QString::fromUtf8(vorname), QString::fromUtf8(nachname)));
    }
};

// Runs fn once, right after the session's statement number `after` has completed (the second:
// taking its turn at the number sequence, then computing the id): the moment between computing
// an id and reserving it.
struct AfterNextStatement
{
    AfterNextStatement(TConnection& c, std::function<void()> fn, int after = 2)
        : conn(c), previous(c.AfterStatement)
    {
        conn.AfterStatement = [this, fn, after] {
            if (previous)
                previous();
            if (!done && ++seen == after) {
                done = true;
                fn();
            }
        };
    }
    ~AfterNextStatement() { conn.AfterStatement = previous; }
    TConnection& conn;
    std::function<void()> previous;
    int seen = 0;
    bool done = false;
};

// The racing workstation runs inside the other one's statement, in the same thread: it cannot
// wait for the other's turn at the number sequence and goes on without it at once, as a
// workstation whose turn did not come in time.
struct NoWaitForTurn
{
    NoWaitForTurn() : previous(TSequenceLock::WaitSeconds) { TSequenceLock::WaitSeconds = 0; }
    ~NoWaitForTurn() { TSequenceLock::WaitSeconds = previous; }
    int previous;
};

// Two workstations of one location and the two sequences their locks take: a customer's check-in
// and the visits' numbers. B is the other workstation, which never waits for its turn.
struct TwoSequenceHolders
{
    Workstation a{1, 1}, b{2, 1};
    NoWaitForTurn noWait;
    const QString db = ConnectionDatabase(a.conn());
    const QString kunde = QStringLiteral("checkin/KN00000001");
    const QString besuche = QStringLiteral("tab_besuchsverlauf");
    // Whether the other workstation could have the sequence now.
    bool Frei(const QString& table) { return TSequenceLock(b.conn(), db, table, 1).Held(); }
};

} // namespace

TEST_F(HelperTest, ServerTimeComesFromTheCacheForFiftySeconds)
{
    Workstation ws;
    quint32 tick = 0xFFFFF000u; // shortly before the counter wraps
    ws.dm->TickCountSource = [&tick] { return tick; };
    ws.dm->Timer_AutoSelect->start();
    const TDateTime fresh = ws.helper->OstraDateTimeNow(true);
    ASSERT_GT(fresh, 40000);

    StatementCounter counter(ws.conn());
    tick += 30500;
    EXPECT_DOUBLE_EQ(ws.helper->OstraDateTimeNow(false), fresh + 30.0 / 86400);
    EXPECT_EQ(ws.helper->OstraDateToday(), DateOf(fresh + 30.0 / 86400));
    tick += 19499; // 49.999 s: still cached
    EXPECT_DOUBLE_EQ(ws.helper->OstraDateTimeNow(false), fresh + 49.0 / 86400);
    EXPECT_EQ(counter.count, 0);

    tick += 1001; // 51 s
    EXPECT_GE(ws.helper->OstraDateTimeNow(false), fresh);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(ws.dm->CacheTickCount(), tick);

    ws.dm->Timer_AutoSelect->stop();
    ws.helper->OstraDateTimeNow(false);
    EXPECT_EQ(counter.count, 2);
}

TEST_F(HelperTest, UnreadableServerTimeRaisesInsteadOfDayZero)
{
    Workstation ws;
    ws.dm->Timer_AutoSelect->start(); // on, but nothing cached yet
    ws.conn().OnConnectionLost = nullptr;
    ws.conn().Close();
    for (bool force : {false, true}) {
        try {
            const TDateTime t = ws.helper->OstraDateTimeNow(force);
            ADD_FAILURE() << "got " << t;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Die Uhrzeit des Datenbankservers konnte nicht gelesen werden."));
        }
    }
    EXPECT_THROW(ws.helper->OstraDateToday(), Exception);
}

TEST_F(HelperTest, NewIdsFollowTableAndReservations)
{
    Workstation ws(1, 1);
    auto& h = *ws.helper;
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1),
              QStringLiteral("KN00000001"));
    EXPECT_EQ(lockRows(QStringLiteral("ID_in_Tabellen='KN00000001' AND StandortID=1 AND Benutzer_ID=1")), 1);

    // Highest in the table is 5, another user has reserved 7: the next is 8.
    exec(QStringLiteral("DELETE FROM systab_sperrtabelle"));
    exec(QStringLiteral(
        "INSERT INTO tab_kunden (Kunden_ID,StandortID) VALUES ('KN00000005',1),('KN00000090',2)"));
    exec(QStringLiteral("INSERT INTO systab_sperrtabelle VALUES (2,'','tab_kunden','KN00000007',1),"
                        "(2,'','tab_kunden','KN00000050',2)"));
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1),
              QStringLiteral("KN00000008"));

    // Kinds sharing a table share its numbers; reservations count per prefix.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID,StandortID,Kunden_ID,RezeptArtID) VALUES "
        "('RR00000012',1,'KN00000005',1),('FR00000040',1,'KN00000005',2),('FR00000077',3,'x',2)"));
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_rezepte"), QStringLiteral("RR"), 1),
              QStringLiteral("RR00000041"));
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_rezepte"), QStringLiteral("FR"), 1),
              QStringLiteral("FR00000041"));
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_rezepte"), QStringLiteral("RR"), 1),
              QStringLiteral("RR00000042"));

    // Kinds numbered over all locations count rows and reservations everywhere.
    exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID) VALUES ('MA00000003')"));
    exec(QStringLiteral("INSERT INTO systab_sperrtabelle VALUES (2,'','tab_mitarbeiter','MA00000009',4)"));
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_mitarbeiter"), QStringLiteral("MA"), 1),
              QStringLiteral("MA00000010"));

    // Ids of all locations' rows: numbered at 60000, where their reservations now count too.
    exec(QStringLiteral(
        "INSERT INTO tab_kontakte (Kontakt_ID,StandortID,KAM_ID) VALUES ('KO00000004',60000,'AP1'),"
        "('KO00000020',1,'KN1')"));
    const QString first = h.OstraMakeNewID(QStringLiteral("tab_kontakte"), QStringLiteral("KO"), 1, true);
    const QString second = h.OstraMakeNewID(QStringLiteral("tab_kontakte"), QStringLiteral("KO"), 1, true);
    EXPECT_EQ(first, QStringLiteral("KO00000005"));
    EXPECT_EQ(second, QStringLiteral("KO00000006"));
    EXPECT_EQ(h.OstraMakeNewID(QStringLiteral("tab_kontakte"), QStringLiteral("KO"), 1),
              QStringLiteral("KO00000021"));

    EXPECT_THROW(h.OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("XY"), 1), Exception);
    EXPECT_THROW(h.OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("TM"), 1), Exception);
}

// A save the user waits for makes a new id inside its write while another workstation has the
// sequence's turn and holds the row the save writes after it: the turn is waited for no longer
// than a row lock, and no try starts after the write's time, so the refusal comes within a
// quarter of a minute (the turn's own ten seconds a try had taken twice that). Without a held
// row the save goes on without the turn and is written.
TEST_F(HelperTest, AnIdMadeInsideAnInteractiveWriteWaitsForItsTurnWithinTheWritesTime)
{
    exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID,StandortID,Name_1) VALUES ('KN00000001',1,'a')"));
    Workstation ws(1, 1), other(2, 1);
    const TSequenceLock turn(other.conn(), ConnectionDatabase(other.conn()), QStringLiteral("tab_kunden"), 1);
    ASSERT_TRUE(turn.Held());
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "the row held" : "only the turn held");
        std::unique_ptr<TConnection> holder;
        if (held) {
            holder = std::make_unique<TConnection>();
            holder->Open(Params());
            holder->ExecSQL(QStringLiteral("START TRANSACTION"));
            holder->Select(
                QStringLiteral("SELECT 1 FROM tab_kunden WHERE Kunden_ID='KN00000001' FOR UPDATE"));
        }
        QElapsedTimer timer;
        timer.start();
        QString refusal;
        try {
            RetryInteractiveWrite(ws.conn(), QStringLiteral("gesperrt"), [&] {
                const QString id =
                    ws.helper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1);
                ws.helper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), id, 1, false);
                ws.conn().ExecSQL(
                    QStringLiteral("UPDATE tab_kunden SET Name_1='b' WHERE Kunden_ID='KN00000001'"));
            });
        } catch (const ELockRefused& e) {
            refusal = e.Message();
        }
        EXPECT_LT(timer.elapsed(), 15000);
        if (!held) {
            EXPECT_LT(timer.elapsed(), (InteractiveLockWaitSeconds + 2) * 1000)
                << "the turn is waited for no longer than a row lock";
        }
        EXPECT_EQ(refusal, held ? QStringLiteral("gesperrt") : QString());
        holder.reset();
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Name_1 FROM tab_kunden")).toString(),
                  held ? QStringLiteral("a") : QStringLiteral("b"));
        EXPECT_EQ(lockRows(), 0);
    }
}

TEST_F(HelperTest, ReleaseRemovesTheLockAndTheReservationOfTheId)
{
    Workstation ws(1, 1);
    auto& h = *ws.helper;
    const QString global = h.OstraMakeNewID(QStringLiteral("tab_kontakte"), QStringLiteral("KO"), 1, true);
    const QString shared = h.OstraMakeNewID(QStringLiteral("tab_mitarbeiter"), QStringLiteral("MA"), 1);
    const QString local = h.OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1);
    EXPECT_EQ(lockRows(QStringLiteral("StandortID=60000")), 1);
    EXPECT_EQ(lockRows(QStringLiteral("StandortID=0")), 1);
    EXPECT_EQ(lockRows(QStringLiteral("StandortID=1")), 1);

    EXPECT_TRUE(h.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kontakte"), global, 1, true));
    EXPECT_TRUE(h.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_mitarbeiter"), shared, 1, true));
    EXPECT_TRUE(h.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), local, 1, true));
    EXPECT_EQ(lockRows(), 0);
    // Nothing to release is no error.
    EXPECT_TRUE(h.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), QStringLiteral("KN00000099"),
                                                  1, true));
}

TEST_F(HelperTest, TwoWorkstationsNeverGetTheSameId)
{
    struct Case
    {
        const char* table;
        const char* prefix;
        int standortA, standortB;
        bool global;
    };
    const Case cases[] = {
        {"tab_kunden", "KN", 1, 1, false},      // one location
        {"tab_mitarbeiter", "MA", 1, 2, false}, // numbered over all locations
        {"tab_kontakte", "KO", 1, 2, true},     // rows of all locations
        {"tab_besuchsverlauf", "BV", 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        exec(QStringLiteral("DELETE FROM systab_sperrtabelle"));
        Workstation a(1, c.standortA), b(2, c.standortB);
        const QString table = QString::fromLatin1(c.table), prefix = QString::fromLatin1(c.prefix);
        QString idA;
        QString idB;
        {
            // A makes the same number between B's computing and B's reserving.
            NoWaitForTurn noWait;
            AfterNextStatement race(b.conn(),
                                    [&] { idA = a.helper->OstraMakeNewID(table, prefix, 1, c.global); });
            idB = b.helper->OstraMakeNewID(table, prefix, 2, c.global);
        }
        EXPECT_EQ(idA, prefix + QStringLiteral("00000001"));
        EXPECT_EQ(idB, prefix + QStringLiteral("00000002"));
        EXPECT_EQ(lockRows(), 2);
    }
}

TEST_F(HelperTest, NewIdRaisesWhenNoReservationCanBeWritten)
{
    // Every reservation is refused as if another workstation had just written it.
    exec(QStringLiteral("CREATE TRIGGER tmp_refuse BEFORE INSERT ON systab_sperrtabelle FOR EACH ROW "
                        "SIGNAL SQLSTATE '23000' SET MYSQL_ERRNO = 1062, MESSAGE_TEXT = 'schon vergeben'"));
    Workstation ws;
    StatementCounter counter(ws.conn());
    try {
        const QString id = ws.helper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1);
        ADD_FAILURE() << "got " << id.toStdString();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Für die Tabelle tab_kunden konnte keine neue ID reserviert "
                                              "werden. Bitte versuchen Sie es erneut."));
    }
    exec(QStringLiteral("DROP TRIGGER tmp_refuse"));
    EXPECT_LT(counter.count, 200); // bounded
    EXPECT_EQ(lockRows(), 0);
    // No named lock of the refused numbers stays with the session.
    EXPECT_EQ(ws.helper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1),
              QStringLiteral("KN00000001"));
    Workstation other(2, 1);
    EXPECT_EQ(other.helper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 2),
              QStringLiteral("KN00000002"));
}

TEST_F(HelperTest, AVisitInsertedMeanwhileIsNotHandedOutAgain)
{
    // Visits are inserted with an id made inside the statement, without a reservation.
    Workstation a(1, 3), b(2, 3);
    QString id;
    {
        NoWaitForTurn noWait;
        AfterNextStatement race(b.conn(), [&] {
            EXPECT_TRUE(InsertVisit(a.conn(), QStringLiteral("VG00000001"), 3, 2, QString(), QString(),
                                    EncodeDate(2024, 1, 2)));
        });
        id = b.helper->OstraMakeNewID(QStringLiteral("tab_besuchsverlauf"), QStringLiteral("BV"), 2);
    }
    EXPECT_EQ(
        DbTest::Conn().SelectValue(QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf")).toString(),
        QStringLiteral("BV00000001"));
    EXPECT_EQ(id, QStringLiteral("BV00000002"));
    EXPECT_EQ(lockRows(), 1);
    EXPECT_EQ(lockRows(QStringLiteral("ID_in_Tabellen='BV00000002' AND Benutzer_ID=2")), 1);
}

TEST_F(HelperTest, ASequenceLockTheSessionHoldsStaysWithItsHolder)
{
    TwoSequenceHolders p;
    Workstation &a = p.a, &b = p.b;
    const QString &db = p.db, &kunde = p.kunde, &besuche = p.besuche;
    const auto frei = [&p](const QString& table) { return p.Frei(table); };
    {
        const TSequenceLock beide(a.conn(), db, {{kunde, 1}, {besuche, 1}});
        ASSERT_TRUE(beide.Held());
        {
            StatementCounter counter(a.conn());
            {
                const TSequenceLock innen(a.conn(), db, besuche, 1);
                EXPECT_TRUE(innen.Held());
            }
            EXPECT_EQ(counter.count, 0); // neither taken nor given back again
        }
        EXPECT_FALSE(frei(besuche)); // the inner lock's end did not give it back
        EXPECT_FALSE(frei(kunde));
    }
    EXPECT_TRUE(frei(besuche));
    EXPECT_TRUE(frei(kunde));
    // One sequence busy elsewhere: the lock is not held as a whole, and the part it got is given
    // back at its end.
    {
        const TSequenceLock anderswo(b.conn(), db, besuche, 1);
        const TSequenceLock beide(a.conn(), db, {{kunde, 1}, {besuche, 1}});
        EXPECT_FALSE(beide.Held());
        EXPECT_FALSE(frei(kunde));
    }
    EXPECT_TRUE(frei(kunde));
    EXPECT_TRUE(frei(besuche));
}

// A lock taken together with a reading statement: one round trip, the statement's own columns
// and rows (a ';' in its text included); refused, the statement still runs; a failing statement
// leaves no lock behind.
TEST_F(HelperTest, ASequenceLockWithItsReadingStatement)
{
    TwoSequenceHolders p;
    Workstation &a = p.a, &b = p.b;
    const QString &db = p.db, &kunde = p.kunde, &besuche = p.besuche;
    const auto frei = [&p](const QString& table) { return p.Frei(table); };
    const QString select =
        QStringLiteral("SELECT x, y FROM (SELECT 7 x, 'a;b' y UNION ALL SELECT 8, 'c') t ORDER BY x");
    const QList<QVariantList> expected{{7, QStringLiteral("a;b")}, {8, QStringLiteral("c")}};
    {
        StatementCounter counter(a.conn());
        TSqlRows rows;
        const TSequenceLock beide(a.conn(), db, {{kunde, 1}, {besuche, 1}}, select, rows);
        EXPECT_TRUE(beide.Held());
        EXPECT_EQ(counter.count, 1);
        EXPECT_EQ(rows.Columns, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        EXPECT_EQ(rows.Rows, expected);
        EXPECT_FALSE(frei(kunde));
        EXPECT_FALSE(frei(besuche));
        // The session goes on with its next statement.
        EXPECT_EQ(a.conn().SelectValue(QStringLiteral("SELECT 1")).toInt(), 1);
    }
    EXPECT_TRUE(frei(kunde));
    EXPECT_TRUE(frei(besuche));
    {
        const TSequenceLock anderswo(b.conn(), db, besuche, 1);
        TSqlRows rows;
        const TSequenceLock beide(a.conn(), db, {{kunde, 1}, {besuche, 1}}, select, rows);
        EXPECT_FALSE(beide.Held());
        EXPECT_EQ(rows.Rows, expected);
        EXPECT_FALSE(frei(kunde));
    }
    EXPECT_TRUE(frei(kunde));
    {
        TSqlRows rows;
        EXPECT_THROW(TSequenceLock(a.conn(), db, {{kunde, 1}, {besuche, 1}},
                                   QStringLiteral("SELECT no_such_column"), rows),
                     EDatabaseError);
    }
    EXPECT_TRUE(frei(kunde));
    EXPECT_TRUE(frei(besuche));
    EXPECT_TRUE(TSequenceLock(a.conn(), db, kunde, 1).Held());
}

// The release sent by the caller with its own last statement: what the lock's end would give
// back, and after Released() the end sends nothing. A sequence that an outer lock holds stays.
TEST_F(HelperTest, ASequenceLockGivenBackWithTheCallersStatement)
{
    TwoSequenceHolders p;
    Workstation& a = p.a;
    const QString &db = p.db, &kunde = p.kunde, &besuche = p.besuche;
    const auto frei = [&p](const QString& table) { return p.Frei(table); };
    {
        const TSequenceLock aussen(a.conn(), db, besuche, 1);
        {
            TSequenceLock beide(a.conn(), db, {{kunde, 1}, {besuche, 1}});
            ASSERT_TRUE(beide.Held());
            const QString release = beide.ReleaseStatement();
            EXPECT_TRUE(release.startsWith(QStringLiteral("DO RELEASE_LOCK(")));
            EXPECT_EQ(release.count(QStringLiteral("RELEASE_LOCK")), 1);
            StatementCounter counter(a.conn());
            a.conn().ExecSQL(release);
            beide.Released();
            EXPECT_TRUE(frei(kunde));
            EXPECT_FALSE(frei(besuche));
            EXPECT_EQ(counter.count, 1);
        }
        EXPECT_FALSE(frei(besuche));
        {
            const TSequenceLock innen(a.conn(), db, besuche, 1);
            EXPECT_TRUE(innen.ReleaseStatement().isEmpty());
        }
    }
    EXPECT_TRUE(frei(besuche));
    // Not released by the caller, the lock's end gives it back as always.
    {
        const TSequenceLock beide(a.conn(), db, {{kunde, 1}, {besuche, 1}});
        EXPECT_EQ(beide.ReleaseStatement().count(QStringLiteral("RELEASE_LOCK")), 2);
    }
    EXPECT_TRUE(frei(kunde));
    EXPECT_TRUE(frei(besuche));
}

TEST_F(HelperTest, LocksOfOwnAndOtherUsers)
{
    addUser(1, "Anna", "Admin");
    addUser(2, "Bea", "Beispiel");
    Workstation a(1, 1), b(2, 1);
    const QString t = QStringLiteral("tab_kunden"), id = QStringLiteral("KN00000001");

    ScriptedDialogs dialogs;
    EXPECT_EQ(a.helper->OstraCheckSperrtabellenEintrag(t, id, true), ssFrei);
    EXPECT_TRUE(a.helper->OstraInsertSperrtabellenEintrag(t, id, 1, true));
    EXPECT_EQ(a.helper->OstraCheckSperrtabellenEintrag(t, id, true), ssEigeneSperre);
    EXPECT_TRUE(a.helper->OstraInsertSperrtabellenEintrag(t, id, 1, true));
    EXPECT_EQ(lockRows(), 1);

    // The same record at another location is another lock.
    b.standort = 2;
    EXPECT_EQ(b.helper->OstraCheckSperrtabellenEintrag(t, id, true), ssFrei);
    b.standort = 1;

    dialogs.Answer(mrOk, "Der Benutzer Anna Admin bearbeitet derzeit den Datensatz.");
    EXPECT_EQ(b.helper->OstraCheckSperrtabellenEintrag(t, id, true), ssFremdeSperre);
    EXPECT_EQ(b.helper->OstraCheckSperrtabellenEintrag(t, id, false), ssFremdeSperre);
    EXPECT_FALSE(b.helper->OstraInsertSperrtabellenEintrag(t, id, 2, false));

    EXPECT_TRUE(a.helper->OstraDeleteSperrtabellenEintrag(t, id, 1, true));
    EXPECT_TRUE(b.helper->OstraInsertSperrtabellenEintrag(t, id, 2, true));
    dialogs.Answer(mrOk, "Der Benutzer Bea Beispiel bearbeitet derzeit den Datensatz.");
    EXPECT_FALSE(a.helper->OstraInsertSperrtabellenEintrag(t, id, 1, true));
    EXPECT_EQ(lockRows(QStringLiteral("Benutzer_ID=2")), 1);
}

TEST_F(HelperTest, LockTakenBeforeAUserSwitchStaysValid)
{
    Workstation a(1, 1), c(3, 1);
    const QString t = QStringLiteral("tab_kunden"), id = QStringLiteral("KN00000001");
    ASSERT_TRUE(a.helper->OstraInsertSperrtabellenEintrag(t, id, 1, false));
    // Another user takes over the session and releases the record, which he does not hold.
    a.user.i_BenutzerID = 2;
    EXPECT_TRUE(a.helper->OstraDeleteSperrtabellenEintrag(t, id, 2, false));
    EXPECT_EQ(lockRows(), 1);
    // The first user's lock still counts for every other workstation.
    EXPECT_EQ(c.helper->OstraCheckSperrtabellenEintrag(t, id, false), ssFremdeSperre);
    EXPECT_EQ(lockRows(), 1);
    // Released by its holder, the key is free for everyone.
    EXPECT_TRUE(a.helper->OstraDeleteSperrtabellenEintrag(t, id, 1, false));
    EXPECT_TRUE(c.helper->OstraInsertSperrtabellenEintrag(t, id, 3, false));
}

TEST_F(HelperTest, LockOfAWorkstationThatIsGoneDoesNotBlock)
{
    addUser(2, "Bea", "Beispiel");
    Workstation a(1, 1);
    const QString t = QStringLiteral("tab_kunden"), id = QStringLiteral("KN00000001");
    auto b = std::make_unique<Workstation>(2, 1);
    ASSERT_TRUE(b->helper->OstraInsertSperrtabellenEintrag(t, id, 2, false));
    const QString reserved = b->helper->OstraMakeNewID(t, QStringLiteral("KN"), 2);
    EXPECT_EQ(a.helper->OstraCheckSperrtabellenEintrag(t, id, false), ssFremdeSperre);

    // The workstation's session ends without releasing anything (as in a crash).
    const QString thread = QString::number(b->conn().ThreadId());
    a.conn().ExecSQL(QStringLiteral("KILL ") + thread);
    b->conn().OnConnectionLost = nullptr;
    b.reset();
    // The server ends the killed session in the background.
    int state = ssFremdeSperre;
    for (int i = 0; i < 200 && state != ssFrei; ++i) {
        state = a.helper->OstraCheckSperrtabellenEintrag(t, id, false);
        if (state != ssFrei)
            QThread::msleep(10);
    }
    EXPECT_EQ(state, ssFrei);
    EXPECT_TRUE(a.helper->OstraInsertSperrtabellenEintrag(t, id, 1, false));
    EXPECT_EQ(lockRows(QStringLiteral("ID_in_Tabellen='KN00000001'")), 1);
    EXPECT_EQ(lockRows(QStringLiteral("ID_in_Tabellen='KN00000001' AND Benutzer_ID=1")), 1);
    // A dead reservation is never reused as a number.
    EXPECT_GT(a.helper->OstraMakeNewID(t, QStringLiteral("KN"), 1), reserved);
}

TEST(HelperStrToDate, Formats)
{
    TOstraHelperClass h;
    struct Case
    {
        const char* text;
        TDateTime expected;
    };
    const Case cases[] = {
        {"31122024", EncodeDate(2024, 12, 31)},
        {"2024-12-31", EncodeDate(2024, 12, 31)},
        {" 31.12.2024 ", EncodeDate(2024, 12, 31)},
        {"2024/12/31", EncodeDate(2024, 12, 31)},
        {"2024-12-31 10:30:00", EncodeDateTime(2024, 12, 31, 10, 30, 0, 0)},
        {"", EncodeDate(1900, 1, 1)},
        {"abc", EncodeDate(1900, 1, 1)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(h.OstraStrToDate(QString::fromLatin1(c.text)), c.expected) << c.text;
    for (const char* bad : {"32122024", "31.13.2024", "2024-02-30", "ab122024"})
        EXPECT_THROW(h.OstraStrToDate(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(HelperUi, OnlyNumInputAndQuestions)
{
    TOstraHelperClass h;
    QLineEdit edit;
    QComboBox other;
    for (QChar key : {QChar(8), QChar(u'0'), QChar(u'7'), QChar(u'9')}) {
        QChar k = key;
        h.OstraOnlyNumInput(&edit, k);
        EXPECT_EQ(k, key);
    }
    for (QChar key : {QChar(u'a'), QChar(u'-'), QChar(u'+'), QChar(u','), QChar(u'.'), QChar(u' ')}) {
        QChar k = key;
        h.OstraOnlyNumInput(&edit, k);
        EXPECT_EQ(k, QChar(0)) << QString(key).toStdString();
        k = key;
        h.OstraOnlyNumInput(&other, k);
        EXPECT_EQ(k, key);
    }

    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Es wurden Daten geändert. Wollen Sie die Daten speichern?")
        .Answer(mrCancel, "eigener Text")
        .Answer(mrNo, "Kein Text vorhanden.");
    EXPECT_EQ(h.OstraChange3QuestionDialog(1, QString(), QString()), 1);
    EXPECT_EQ(h.OstraChange3QuestionDialog(0, QStringLiteral("eigener Text"), QStringLiteral("Titel")), 3);
    EXPECT_EQ(h.OstraChange2QuestionDialog(7, QString(), QString()), 2);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 3u);
    EXPECT_EQ(dialogs.ShownDialogs()[0].Caption, QStringLiteral("Änderung speichern?"));
    EXPECT_EQ(dialogs.ShownDialogs()[1].Caption, QStringLiteral("Titel"));
    EXPECT_EQ(dialogs.ShownDialogs()[2].Caption, QStringLiteral("Kein Titel vorhanden"));
    EXPECT_EQ(dialogs.ShownDialogs()[2].Buttons, TMsgDlgButtons(mbYesNo));
}

TEST(HelperUi, DropDownListIsAsWideAsItsWidestItem)
{
    TOstraHelperClass h;
    h.OstraSetComboBoxDroppedwith(nullptr);
    QComboBox combo;
    combo.resize(120, 24);
    combo.addItem(QStringLiteral("kurz"));
    h.OstraSetComboBoxDroppedwith(&combo);
    EXPECT_EQ(combo.view()->minimumWidth(), 120); // never narrower than the box

    const QString wide(80, QLatin1Char('W'));
    combo.addItem(wide);
    h.OstraSetComboBoxDroppedwith(&combo);
    const int text = QFontMetrics(combo.font()).horizontalAdvance(wide);
    EXPECT_EQ(combo.view()->minimumWidth(),
              text + combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10);
}

TEST_F(HelperTest, WorkstationAndSession)
{
    Workstation ws;
    const QString addresses = ws.helper->OstraGetIPAddresses();
    ASSERT_FALSE(addresses.isEmpty());
    EXPECT_TRUE(addresses.endsWith(QStringLiteral("\r\n")));
    ASSERT_TRUE(ws.helper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_kunden"),
                                                           QStringLiteral("KN00000001"), 1, false));
    EXPECT_EQ(
        DbTest::Conn().SelectValue(QStringLiteral("SELECT IP_Adresse FROM systab_sperrtabelle")).toString(),
        addresses);

    EXPECT_EQ(ws.helper->OstraSQLSessionID(), int(ws.conn().ThreadId()));
    EXPECT_FALSE(ws.helper->OstraGetActiveDBSessions(nullptr));
    QStringList sessions{QStringLiteral("alt")};
    ASSERT_TRUE(ws.helper->OstraGetActiveDBSessions(&sessions));
    EXPECT_TRUE(sessions.contains(QString::number(ws.helper->OstraSQLSessionID())));
    EXPECT_TRUE(sessions.contains(QString::number(DbTest::Conn().ThreadId())));
    EXPECT_FALSE(sessions.contains(QStringLiteral("alt")));
}
