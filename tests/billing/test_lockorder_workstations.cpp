// Two workstations write the same prescriptions at the same moment: a visit save against a billing
// cancellation, a billing run against a payment entry that list two prescriptions in opposite
// orders, and a billing run against a confirmation signature over many cases. Each worker is this executable
// started again with a database session of its own.
#include "billing/arstufen.h"
#include "billing/billingrun.h"
#include "billing/form_dlg_ar_kuerzungen.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "core/data/globaldbvalues.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/transaction.h"
#include "prescriptions/besuchsverlauf.h"
#include "prescriptions/rezeptfertig.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kRounds = 25;

// The billing run that billed every prescription up to 09.03.2025.
const TDateTime kLauf = EncodeDateTime(2025, 3, 10, 9, 0, 0, 0);

QString rezeptID(int round)
{
    return QStringLiteral("RR%1").arg(round + 1, 8, 10, QLatin1Char('0'));
}

// Three new visits of the prescription, saved as a visit editor opened from the prescription page
// saves them; the failures told, joined.
QString saveVisits(TConnection& c, const QString& id)
{
    TADOQuery source(&c);
    source.SQL.Add(QStringLiteral("SELECT Verlauf_ID, Datum, Bemerkung, Leistung FROM tab_besuchsverlauf "
                                  "WHERE 1 = 0"));
    source.Open();
    TDataSetProvider provider;
    provider.DataSet = &source;
    QStringList failures;
    provider.BeforeUpdateRecord = [&](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind kind,
                                      bool& applied) {
        applied = true;
        const QString failure = WriteVisitChange(delta, kind, id, 1, 2);
        if (!failure.isEmpty())
            failures << failure;
    };
    TClientDataSet list;
    list.SetProvider(&provider);
    list.Open();
    for (int day : {17, 18, 19}) {
        list.Append();
        list.FieldByName(QStringLiteral("Datum")).SetAsDateTime(EncodeDate(2025, 3, day));
        list.Post();
    }
    QStringList told;
    try {
        ApplyVisitChanges(
            list,
            [&](const std::function<void()>& write) {
                const bool written = WriteUnlessRezeptFertig(c, QStringLiteral("tab_rezepte"), id, 1, write);
                told = failures;
                return written;
            },
            failures);
    } catch (const Exception& e) {
        told << e.Message();
    }
    return told.join(QStringLiteral(" / "));
}

// Keeps the session's locks until another session of the database waits for a lock, at most
// 0.6 seconds.
void holdUntilTheOtherWaits(TConnection& c)
{
    const QString otherWaits = QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p ON "
        "p.ID = t.trx_mysql_thread_id WHERE t.trx_state = 'LOCK WAIT' AND p.DB = DATABASE() AND p.ID <> "
        "CONNECTION_ID()");
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 600 && c.SelectValue(otherWaits).toInt() == 0)
        QThread::msleep(150);
}

class LockOrderWorkstationsTest : public DbTest
{
};

} // namespace

// Started by LockOrderWorkstationsTest only, never in a normal run: workstation 1 cancels the
// billing of each round's prescription, workstation 2 saves three visits of it.
TEST(LockOrderWorkstationsWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    // The visit save keeps what it has locked until the other workstation waits for a lock (or
    // has nothing left to lock): whichever of the two came first has then held its locks while
    // the other one took all it could.
    if (number == 2)
        AfterRezeptFertigLocked = [&] { holdUntilTheOtherWaits(ws.Conn()); };
    QStringList results;
    for (int round = 0; round < kRounds; ++round) {
        ws.WaitForStart();
        if (number == 1) {
            TCheckArAbrechnung check(nullptr, rezeptID(round), 1);
            results << (check.AbrechnungZuruecknehmen(kLauf) ? QStringLiteral("storniert")
                                                             : QStringLiteral("nicht-storniert"));
        } else {
            const QString failures = saveVisits(ws.Conn(), rezeptID(round));
            results << (failures.isEmpty() ? QStringLiteral("gespeichert")
                                           : QString(failures).replace(' ', '_'));
        }
    }
    AfterRezeptFertigLocked = nullptr;
    std::printf("RESULTS %s\nCONFLICTS %d\n", qPrintable(results.join(QLatin1Char(' '))),
                ws.Conn().LockConflicts());
    std::fflush(stdout);
}

// Both take the prescription's row first, then its billing rows: the later one waits for the
// earlier one's commit, round after round, and neither meets the other in a deadlock. Every
// cancellation and every visit stands.
TEST_F(LockOrderWorkstationsTest, AVisitSaveAndABillingCancellationTakeTurns)
{
    GlobalDbValues().SetConnection(&Conn());
    GlobalDbValues().Reset();
    GlobalDbValues().SetValue(QStringLiteral("opt_FixLegacyARFields"), QStringLiteral("-1"));
    GlobalDbValues().SetConnection(nullptr);
    GlobalDbValues().Reset();
    for (int round = 0; round < kRounds; ++round) {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "IK_lfd, Anzahl, AR) VALUES ('%1', 1, 'KN00000001', 1, 1, 50, 1)")
                .arg(rezeptID(round)));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, "
                                      "AR_Datum, IK_lfd, BN, EP, ATN) VALUES ('%1', 1, '2025-03-09', 'TA', "
                                      "'2025-03-10 09:00:00', 1, '%2', 1500, 4)")
                           .arg(rezeptID(round), rezeptID(round).right(8)));
    }
    TWorkerProcesses workers(QStringLiteral("LockOrderWorkstationsWorker.DISABLED_Run"), 2, {}, kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    ASSERT_EQ(runs.size(), 2u);
    const QStringList expected[] = {QStringList(kRounds, QStringLiteral("storniert")),
                                    QStringList(kRounds, QStringLiteral("gespeichert"))};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "cancellation" : "visit save");
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("RESULTS")), expected[i]) << run.Out.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("CONFLICTS")), QStringList{QStringLiteral("0")});
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(rezeptID(round).toStdString());
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(DATE(Datum) ORDER BY Datum) FROM "
                                                  "tab_besuchsverlauf WHERE RKV_ID = '%1'")
                                       .arg(rezeptID(round)))
                      .toString(),
                  QStringLiteral("2025-03-17,2025-03-18,2025-03-19"));
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT CONCAT(Stufe, ' ', AR) FROM tab_rezepte_ar ra JOIN "
                                                  "tab_rezepte r ON r.Rezept_ID = ra.Rezept_ID WHERE "
                                                  "ra.Rezept_ID = '%1'")
                                       .arg(rezeptID(round)))
                      .toString(),
                  QStringLiteral("storno 0"));
    }
}

namespace {

constexpr int kOppositeRounds = 20;
const QString kIK = QStringLiteral("512345678");
const QString kRN = QStringLiteral("RN-2025-1");

// The two prescriptions of a round: the run lists them as B, A; the payment entry, which orders
// its cases by customer, as A (Adler), B (Zander).
QString rezeptA(int round)
{
    return QStringLiteral("RR%1").arg(2 * round + 1, 8, 10, QLatin1Char('0'));
}
QString rezeptB(int round)
{
    return QStringLiteral("RR%1").arg(2 * round + 2, 8, 10, QLatin1Char('0'));
}

// The earlier run whose cases the payment entry of a round pays.
TDateTime bezahlterLauf(int round)
{
    return EncodeDateTime(2025, 2, 3, 9, round, 0, 0);
}

class OppositeOrderTest : public DbTest
{
};

} // namespace

// Started by OppositeOrderTest only, never in a normal run: workstation 1 runs the billing of each
// round's two prescriptions, workstation 2 enters the payments of their earlier run.
TEST(OppositeOrderWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    QStringList results;
    for (int round = 0; round < kOppositeRounds; ++round) {
        QString result = QStringLiteral("ok");
        if (ws.Number == 1) {
            TAbrechnungslauf lauf(&ws.Conn());
            lauf.SetIK(kIK);
            lauf.RezeptArtID = 1;
            lauf.BisDatum = EncodeDate(2025, 3, 9);
            lauf.AbrechnungsDateTime = EncodeDateTime(2025, 3, 10, 9, round, 0, 0);
            lauf.SetBN_Base(1000 + 10 * round);
            lauf.RezeptIdListe = {rezeptB(round) + QStringLiteral("0011"),
                                  rezeptA(round) + QStringLiteral("0011")};
            // A run's method: every prescription billed within one transaction, in the list's order.
            // After the first one the run keeps its locks until the payment entry waits.
            RegisterAbrechnungsMethode(AbrMethodeDMRZ, [](TAbrechnungslauf& L) {
                TTransaction tx(L.Connection());
                while (L.LoopState() < L.RezeptIdListe.size()) {
                    const TAbrechnungslauf::TEintrag e = L.NextRunEntry();
                    L.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, L.Belegnummer(L.LoopState()), QString());
                    if (L.LoopState() == 1)
                        holdUntilTheOtherWaits(L.Connection());
                }
                tx.Commit();
            });
            ws.WaitForStart();
            try {
                if (!lauf.Ausfuehren(AbrMethodeDMRZ))
                    result = QStringLiteral("abgelehnt");
            } catch (const EDatabaseError& e) {
                result = QString::number(e.NativeError());
            } catch (const std::exception&) {
                result = QStringLiteral("fehler");
            }
        } else {
            TFORM_Dlg_AR_Kuerzungen payments;
            payments.RN = kRN;
            payments.AR_Datum = bezahlterLauf(round);
            payments.IK_Nummer = kIK;
            const bool listed = payments.LoadListe() && payments.Rows.size() == 2 &&
                                payments.Rows[0].Rezept_ID == rezeptA(round);
            for (TKuerzungZeile& z : payments.Rows) {
                z.Zahlung_Am = QDate(2025, 3, 12);
                z.Zahlung_Betrag = 10.0;
            }
            ws.WaitForStart();
            // The run has taken its first prescription by then.
            QThread::msleep(100);
            if (!listed)
                result = QStringLiteral("liste");
            else if (!payments.SaveChanges())
                result = QStringLiteral("abgelehnt");
        }
        results << result;
    }
    std::printf("RESULTS %s\nCONFLICTS %d\n", qPrintable(results.join(QLatin1Char(' '))),
                ws.Conn().LockConflicts());
    std::fflush(stdout);
}

// A billing run and a payment entry over the same two prescriptions, listed in opposite orders,
// round after round: both lock the set in the one order of every writer, the later one waits for
// the earlier one's commit, and neither meets the other in a deadlock. Every billing and every
// payment stands.
TEST_F(OppositeOrderTest, ARunAndAPaymentEntryOverTwoPrescriptionsInOppositeOrdersTakeTurns)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                                  "Beschreibung) VALUES (1, 1, 1, '%1', 'Rehasport')")
                       .arg(kIK));
    for (int round = 0; round < kOppositeRounds; ++round)
        for (const auto& [id, name] :
             {std::pair{rezeptA(round), "Adler"}, std::pair{rezeptB(round), "Zander"}}) {
            const QString kvk = QStringLiteral("KV") + id.right(8);
            Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, "
                                          "Familienname, Vorname) VALUES ('%1', 1, 'KN%2', '%3', 'Eva')")
                               .arg(kvk, id.right(8), QLatin1String(name)));
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                               "IK_lfd, KVK_ID, Anzahl, AR) VALUES ('%1', 1, 'KN%2', 1, 1, '%3', 50, 1)")
                    .arg(id, id.right(8), kvk));
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, "
                               "AR_Datum, IK_lfd, BN, RN) VALUES ('%1', 1, '2025-01-31', 'TA', %2, 1, "
                               "'%3', '%4'), ('%1', 1, '2999-12-31', 'bereitTA', '2025-03-09', 1, "
                               "NULL, NULL)")
                    .arg(id, Conn().Literal(ToQDateTime(bezahlterLauf(round))), id.right(8), kRN));
        }
    TWorkerProcesses workers(QStringLiteral("OppositeOrderWorker.DISABLED_Run"), 2, {}, kOppositeRounds);
    for (int round = 0; round < kOppositeRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    ASSERT_EQ(runs.size(), 2u);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "billing run" : "payment entry");
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("RESULTS")), QStringList(kOppositeRounds, QStringLiteral("ok")))
            << run.Out.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("CONFLICTS")), QStringList{QStringLiteral("0")});
    }
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Stufe = 'TA' AND "
                                              "AR_Bis = '2025-03-09'"))
                  .toInt(),
              2 * kOppositeRounds);
    EXPECT_EQ(
        Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE AR_Bis = '2025-01-31' AND "
                                        "Zahlung_Betrag = 1000 AND Zahlung_Am = '2025-03-12'"))
            .toInt(),
        2 * kOppositeRounds);
}

namespace {

constexpr int kSignaturRounds = 3;
// Two statements of the signature's save.
constexpr int kSignaturFaelle = 102;
const QString kSignatur = QStringLiteral("UL00000042");

QString signaturRezept(int round, int fall)
{
    return QStringLiteral("RR%1").arg(1000 * (round + 1) + fall + 1, 8, 10, QLatin1Char('0'));
}

// Waits until another session of the database sleeps in a statement, at most ten seconds.
void waitForASleepingSession(TConnection& c)
{
    const QString sleeping =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> "
                       "CONNECTION_ID() AND STATE = 'User sleep'");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && c.SelectValue(sleeping).toInt() == 0)
        QThread::msleep(20);
}

class SignatureAndRunTest : public DbTest
{
protected:
    void TearDown() override
    {
        Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_signatur_langsam"));
        DbTest::TearDown();
    }
};

} // namespace

// Started by SignatureAndRunTest only, never in a normal run: workstation 1 links a confirmation
// signature to each round's cases, listed in the reverse order of their keys; workstation 2 bills
// the same prescriptions while the signature's first statement holds its rows.
TEST(SignatureAndRunWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    QStringList results;
    for (int round = 0; round < kSignaturRounds; ++round) {
        QString result = QStringLiteral("ok");
        if (ws.Number == 1) {
            QList<TSignaturFall> faelle;
            for (int fall = kSignaturFaelle - 1; fall >= 0; --fall)
                faelle.append(
                    {signaturRezept(round, fall), 1, QStringLiteral("Kunde"), EncodeDate(2025, 3, 9)});
            ws.WaitForStart();
            try {
                RetryInteractiveWrite(ws.Conn(), VerordnungGesperrtText(true),
                                      [&] { SaveSignaturReferenzen(ws.Conn(), 1, kSignatur, faelle); });
            } catch (const ELockRefused&) {
                result = QStringLiteral("abgelehnt");
            } catch (const EDatabaseError& e) {
                result = QString::number(e.NativeError());
            }
        } else {
            TAbrechnungslauf lauf(&ws.Conn());
            lauf.SetIK(kIK);
            lauf.RezeptArtID = 1;
            lauf.BisDatum = EncodeDate(2025, 3, 9);
            lauf.AbrechnungsDateTime = EncodeDateTime(2025, 3, 10, 9, round, 0, 0);
            lauf.SetBN_Base(5000 + 200 * round);
            for (int fall = 0; fall < kSignaturFaelle; ++fall)
                lauf.RezeptIdListe << signaturRezept(round, fall) + QStringLiteral("0011");
            RegisterAbrechnungsMethode(AbrMethodeDMRZ, [](TAbrechnungslauf& L) {
                waitForASleepingSession(L.Connection());
                TTransaction tx(L.Connection());
                while (L.LoopState() < L.RezeptIdListe.size()) {
                    const TAbrechnungslauf::TEintrag e = L.NextRunEntry();
                    L.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, L.Belegnummer(L.LoopState()), QString());
                }
                tx.Commit();
            });
            ws.WaitForStart();
            try {
                if (!lauf.Ausfuehren(AbrMethodeDMRZ))
                    result = QStringLiteral("abgelehnt");
            } catch (const EDatabaseError& e) {
                result = QString::number(e.NativeError());
            } catch (const std::exception&) {
                result = QStringLiteral("fehler");
            }
        }
        results << result;
    }
    std::printf("RESULTS %s\nCONFLICTS %d\n", qPrintable(results.join(QLatin1Char(' '))),
                ws.Conn().LockConflicts());
    std::fflush(stdout);
}

// A confirmation signature linked to many cases and a billing run over the same prescriptions at
// the same moment: the signature locks every case's prescription and billing rows in the one order
// of every writer before its first statement, so the run waits for its commit instead of meeting its
// statements, which go in the list's order, in a deadlock. Both stand, round after round.
TEST_F(SignatureAndRunTest, ASignatureOverManyCasesAndABillingRunTakeTurns)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                                  "Beschreibung) VALUES (1, 1, 1, '%1', 'Rehasport')")
                       .arg(kIK));
    QStringList last;
    for (int round = 0; round < kSignaturRounds; ++round) {
        QStringList rezepte;
        QStringList provided;
        for (int fall = 0; fall < kSignaturFaelle; ++fall) {
            const QString id = signaturRezept(round, fall);
            rezepte << QStringLiteral("('%1', 1, 'KN00000001', 1, 1, 50, 0)").arg(id);
            provided << QStringLiteral("('%1', 1, '2999-12-31', 'bereitTA', '2025-03-09', 1)").arg(id);
        }
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "IK_lfd, Anzahl, AR) VALUES ") +
            rezepte.join(QLatin1Char(',')));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, "
                                      "AR_Datum, IK_lfd) VALUES ") +
                       provided.join(QLatin1Char(',')));
        last << QStringLiteral("'%1'").arg(signaturRezept(round, kSignaturFaelle - 1));
    }
    // The signature's first statement keeps its rows a moment at its last case: the run is let go
    // then.
    Conn().ExecSQL(QStringLiteral("CREATE TRIGGER qv_test_signatur_langsam BEFORE UPDATE ON tab_rezepte_ar "
                                  "FOR EACH ROW IF NEW.Signatur_ID_UEL <=> '%1' AND OLD.Signatur_ID_UEL IS "
                                  "NULL AND NEW.Rezept_ID IN (%2) THEN SET @geschlafen = SLEEP(1); END IF")
                       .arg(kSignatur, last.join(QLatin1Char(','))));
    TWorkerProcesses workers(QStringLiteral("SignatureAndRunWorker.DISABLED_Run"), 2, {}, kSignaturRounds);
    for (int round = 0; round < kSignaturRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    ASSERT_EQ(runs.size(), 2u);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "signature" : "billing run");
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("RESULTS")), QStringList(kSignaturRounds, QStringLiteral("ok")))
            << run.Out.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("CONFLICTS")), QStringList{QStringLiteral("0")});
    }
    // Every case billed, and signed before it was billed.
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Stufe = 'TA' AND "
                                              "Signatur_ID_UEL = '%1'")
                                   .arg(kSignatur))
                  .toInt(),
              kSignaturRounds * kSignaturFaelle);
}
