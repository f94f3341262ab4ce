// The billing run without its form: receipt numbers, the stage update of the provided row, the
// guards, and all or nothing.
#include "billing/abrechnung_gkv.h"
#include "billing/billingrun.h"
#include "billing/dmrz.h"
#include "billing/verordnungenrechnungsnummern.h"
#include "billingfixture.h"
#include "core/data/lockconflict.h"
#include "platform/codec.h"
#include "platform/transaction.h"
#include "support/scripteddialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Hidden files are listed too, so a leftover whose name starts with a dot would not go unseen.
// Sorted by name, the list can be compared directly.
QStringList files(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A refused run and a failed run differ here: a guard leaves Error empty and puts its text into
// Hints, while an exception sets Error. Ok is false in both.
struct RunResult
{
    bool Ok = false;
    QString Error;
    QString Hints;
};

} // namespace

// Runs the billing with the DMRZ export into a temporary directory of the test's own. A test can
// therefore check both sides of all or nothing: the rows of tab_rezepte_ar and the files written.
class BillingRunTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        // The run finds its method by name, so the DMRZ methods have to be registered before
        // Ausfuehren is called with one.
        RegisterDmrzMethoden();
    }

    // Gives a run valid settings throughout; a test then changes what it is about. Tests that call
    // the steps of the run directly pass an empty list.
    void prepare(TAbrechnungslauf& L, const QStringList& Entries)
    {
        // The blanks are deliberate: the file name expected below carries the bare 123456789, so
        // SetIK has to trim.
        L.SetIK(QStringLiteral(" 123456789 "));
        L.RezeptArtID = 1;
        L.BisDatum = EncodeDate(2024, 3, 31);
        // This time ends up in AR_Datum and in the file name, where 2 April 2024, 09:30:15 reads
        // 240402093015.
        L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
        L.RezeptIdListe = Entries;
        L.ExportFolder = m_dir.path();
        // The callback writes into the fixture and not into a result, because prepare is also used
        // without run. run moves the text on afterwards.
        L.OnHinweis = [this](const QString& t) { m_hints += t; };
    }

    // Takes the connection as a parameter, so that a test can run on a session of its own and keep
    // the fixture's for checking. Adjust works on the prepared run just before the start and so
    // has the last word on every setting.
    RunResult run(TConnection& C, const QStringList& Entries, const QString& Method = AbrMethodeDMRZ,
                  const std::function<void(TAbrechnungslauf&)>& Adjust = {})
    {
        TAbrechnungslauf L(&C);
        prepare(L, Entries);
        if (Adjust)
            Adjust(L);
        RunResult r;
        try {
            r.Ok = L.Ausfuehren(Method);
        } catch (const Exception& e) {
            r.Error = e.Message();
        }
        r.Hints = m_hints;
        // Emptied after each run: tests that run several times compare the hints of one run, and
        // older text would spoil the comparison.
        m_hints.clear();
        return r;
    }

    QTemporaryDir m_dir;
    QString m_hints;
};

// A receipt number has eight digits: the IK_ID of the IK times a million, plus a counter. IK_ID 7
// begins with 07000001. The counter goes on from the highest number of the block in the year of
// the run.
TEST_F(BillingRunTest, ReceiptNumbersComeFromTheIksBlockOfTheYear)
{
    // First and Second are the expected numbers and stay empty where an error is expected; Error
    // is empty where numbers are expected. All three are compared in each case.
    struct Case
    {
        const char* Name;
        const char* Setup; // SQL run first, may be empty
        TDateTime RunTime;
        const char* First;
        const char* Second;
        const char* Error;
    };
    const TDateTime april = EncodeDateTime(2024, 4, 2, 9, 0, 0, 0);
    const TDateTime january = EncodeDateTime(2025, 1, 3, 9, 0, 0, 0);
    // In the later run, 07000005 from March 2024 leads to 07000006. The same kind of row from
    // December 2024 does not count for a run in January 2025. After 07999999 the next number would
    // be 08000000 and belong to block 8, so the run has to stop.
    const Case cases[] = {
        {"first run of the year", "", april, "07000001", "07000002", ""},
        {"a later run continues",
         "INSERT INTO tab_rezepte_ar (Rezept_ID,Standort_ID,AR_Bis,Stufe,AR_Datum,BN) VALUES "
         "('RR00000090',1,'2024-02-29','TA','2024-03-01 08:00:00','07000005')",
         april, "07000006", "07000007", ""},
        {"January restarts the block",
         "INSERT INTO tab_rezepte_ar (Rezept_ID,Standort_ID,AR_Bis,Stufe,AR_Datum,BN) VALUES "
         "('RR00000090',1,'2024-11-30','TA','2024-12-01 08:00:00','07000009')",
         january, "07000001", "07000002", ""},
        {"numbers of another block are not this IK's",
         "INSERT INTO tab_rezepte_ar (Rezept_ID,Standort_ID,AR_Bis,Stufe,AR_Datum,BN) VALUES "
         "('RR00000090',1,'2024-02-29','TA','2024-03-01 08:00:00','08000044')",
         april, "07000001", "07000002", ""},
        {"an IK without block numbers in block 0", "UPDATE tab_iknummern SET IK_ID=NULL", april, "00000001",
         "00000002", ""},
        {"one IK with two blocks", "UPDATE tab_iknummern SET IK_ID=8 WHERE IK_lfd=2", april, "", "",
         "Fehler bei Erstellung der Belegnummer"},
        {"an unknown IK", "UPDATE tab_iknummern SET IK_Nummer='999999999'", april, "", "",
         "IK-ID nicht gefunden"},
        {"a full block",
         "UPDATE tab_iknummern SET IK_ID=7; INSERT INTO tab_rezepte_ar "
         "(Rezept_ID,Standort_ID,AR_Bis,Stufe,AR_Datum,BN) VALUES "
         "('RR00000090',1,'2024-02-29','TA','2024-03-01 08:00:00','07999999')",
         april, "", "", "Fehler bei Erstellung der Belegnummer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        // Both IK rows get the same number and the same block again. The case with two blocks then
        // moves one of them to 8, which leaves the block of this IK ambiguous.
        exec(QStringLiteral("UPDATE tab_iknummern SET IK_ID=7, IK_Nummer='123456789'"));
        // ExecScript and not ExecSQL, because a setup such as the full block consists of two
        // statements.
        if (*c.Setup)
            Conn().ExecScript(QString::fromUtf8(c.Setup));
        TAbrechnungslauf L(&Conn());
        prepare(L, {});
        L.AbrechnungsDateTime = c.RunTime;
        QString first, second, error;
        try {
            // Before the transaction, since InitBelegnummer refuses to run inside one. Its own
            // errors land in the same catch as those of Belegnummer.
            L.InitBelegnummer();
            TTransaction t(Conn());
            // The argument is the place within the run and not a draw: 1 gives the first free
            // number, 2 the one after it, although nothing is stored between the two calls.
            first = L.Belegnummer(1);
            second = L.Belegnummer(2);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(first, QString::fromUtf8(c.First));
        EXPECT_EQ(second, QString::fromUtf8(c.Second));
        EXPECT_EQ(error, QString::fromUtf8(c.Error));
    }
}

TEST_F(BillingRunTest, TheBlockIsHeldUntilTheRunEnds)
{
    // A second session is needed, because a named lock belongs to the session that took it. The
    // holder could take its own lock again and would notice nothing.
    TConnection other;
    other.Open(Params());
    TAbrechnungslauf a(&Conn());
    prepare(a, {});
    // Taken before the run's transaction, which would otherwise read the block's numbers as they
    // stood before the lock was had.
    {
        TTransaction t(Conn());
        EXPECT_THROW(a.InitBelegnummer(), Exception);
    }
    // Another centre on the same server holding its block 7 does not hold this run up.
    const QString otherCentre =
        TAbrechnungslauf::BelegnummernLockName(ConnectionDatabase(Conn()) + QStringLiteral("_x"), 7);
    // With a timeout of 0 GET_LOCK answers at once, and 1 means the lock was had. Named locks
    // apply to the whole server, so the name has to contain the database; otherwise two centres
    // with a block 7 would wait for each other.
    ASSERT_EQ(other.SelectValue(QStringLiteral("SELECT GET_LOCK('%1',0)").arg(otherCentre)).toInt(), 1);
    a.InitBelegnummer();
    const QString lock = TAbrechnungslauf::BelegnummernLockName(ConnectionDatabase(Conn()), 7);
    EXPECT_NE(lock, otherCentre);
    // The order a run has to keep: first the lock, then the transaction. A named lock is not tied
    // to the transaction and stays until it is released or the session ends.
    TTransaction t(Conn());
    // 0 means that somebody holds the lock. The question comes from the other session, the view
    // another run would have.
    EXPECT_EQ(other.SelectValue(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)).toInt(), 0);
    a.ReleaseBelegnummer();
    EXPECT_EQ(other.SelectValue(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)).toInt(), 1);
}

// Checks UpdateAbrechnungsStufe directly, without an export: which visits go into the count ATN
// and the mean price EP, and what a second update of the same prescription does.
TEST_F(BillingRunTest, TheStageUpdateBillsTheOpenProvisionOfItsWindow)
{
    // Two visits at the old price and one at the new one; a visit after the provision day, an
    // ill day and a visit with another counted service.
    AddProvided(QStringLiteral("RR00000001"),
                {"2024-02-05", "2024-02-12", "2024-03-04", "2024-04-01", "2024-02-19|1", "2024-03-11|4"});
    // A second billing: only the visits after the last billed period, and none after the
    // break-off.
    exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, IK_lfd, "
                        "Ausstellungsdatum, RehaKatNr, RehaPosNr, AbgebrochenAm) VALUES "
                        "('RR00000002',1,'KN00000001',1,1,'2023-10-01',1,'604503','2024-03-10')"));
    // The earlier billing ends on 31 January, so the visit of 30 January is already paid and must
    // not be counted again.
    exec(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID,Standort_ID,AR_Bis,Stufe,AR_Datum,BN,EP,ATN) "
                        "VALUES ('RR00000002',1,'2024-01-31','TA','2024-02-01 08:00:00','07000001',1500,4)"));
    // Left over are 1 February at 1500 and 5 March at 1650 cents: two visits, mean price 1575. The
    // visit of 12 March comes after the break-off on the 10th.
    AddVisits(QStringLiteral("RR00000002"), {"2024-01-30", "2024-02-01", "2024-03-05", "2024-03-12"});
    // The provided stage decides the billed one: bereitEA becomes EA, where bereitTA becomes TA.
    Provide(QStringLiteral("RR00000002"), QStringLiteral("2024-03-31"), QStringLiteral("bereitEA"));

    TAbrechnungslauf L(&Conn());
    prepare(L, {});
    // Inside the run's transaction, as the methods run it.
    {
        TTransaction run(Conn());
        // An empty invoice number is shown as "-" by Rows; the second prescription is given one
        // and shows it.
        L.UpdateAbrechnungsStufe(1, QStringLiteral("RR00000001"), QStringLiteral("07000011"), QString());
        L.UpdateAbrechnungsStufe(1, QStringLiteral("RR00000002"), QStringLiteral("07000012"),
                                 QStringLiteral("RN-4711"));
        run.Commit();
    }
    // Counted are 5 and 12 February at 1500 and 4 and 11 March at 1650 cents, together 6300 / 4 =
    // 1575. The fields are stage, end of the period, receipt number, mean price, count and invoice
    // number.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"TA|2024-03-31|07000011|1575|4|-"});
    // The older billed row stands unchanged beside the new one: the update touches the open
    // provision and not the history of the prescription.
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")),
              (QStringList{"TA|2024-01-31|07000001|1500|4|-", "EA|2024-03-31|07000012|1575|2|RN-4711"}));
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT AR_Datum FROM tab_rezepte_ar WHERE BN='07000011'"))
                  .toDateTime()
                  .toString(Qt::ISODate),
              QStringLiteral("2024-04-02T09:30:15"));

    // Billed now: a second update finds no open row and says so, naming the prescription as the
    // worklist shows it.
    try {
        TTransaction run(Conn());
        L.UpdateAbrechnungsStufe(1, QStringLiteral("RR00000001"), QStringLiteral("07000013"), QString());
        // Reached when the update did not throw; without this line the test would pass silently in
        // that case.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Die Verordnung von Müller \"Mü\", Jürgen vom 10.01.2024 ist nicht "
                                 "mehr zur Abrechnung bereitgestellt."));
    }
    // The refused update must leave no trace: the row still has receipt 07000011 and not 07000013.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"TA|2024-03-31|07000011|1575|4|-"});
}

TEST_F(BillingRunTest, GuardsRefuseBeforeAnythingIsWritten)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    const QStringList entries{Entry(QStringLiteral("RR00000001"))};
    // Adjust spoils a single setting of an otherwise valid run, so the hint can be put down to
    // that one guard.
    struct Case
    {
        const char* Name;
        QString Method;
        std::function<void(TAbrechnungslauf&)> Adjust;
        const char* Hint;
    };
    const Case cases[] = {
        {"unknown method", QStringLiteral("CSV irgendwohin"), {}, "Unbekanntes Exportformat"},
        {"placeholder", AbrMethodePlatzhalter, {}, "Unbekanntes Exportformat"},
        {"empty list", AbrMethodeDMRZ, [](TAbrechnungslauf& L) { L.RezeptIdListe.clear(); },
         "Ungültige Verordnungsdaten"},
        {"empty IK", AbrMethodeDMRZ, [](TAbrechnungslauf& L) { L.SetIK(QStringLiteral("  ")); },
         "Ungültige Verordnungsdaten"},
        {"kind 3", AbrMethodeDMRZ, [](TAbrechnungslauf& L) { L.RezeptArtID = 3; },
         "Ungültige Verordnungsdaten"},
        {"no date", AbrMethodeDMRZ, [](TAbrechnungslauf& L) { L.BisDatum = 0; },
         "Ungültige Verordnungsdaten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const RunResult r = run(Conn(), entries, c.Method, c.Adjust);
        EXPECT_FALSE(r.Ok);
        // A guard does not throw: the run returns false and the reason comes as a hint. An
        // exception here would mean that the run went past its guards.
        EXPECT_EQ(r.Error, QString());
        // Compared as a whole and not with contains, which also shows that no further message
        // follows the refusal.
        EXPECT_EQ(r.Hints, QString::fromUtf8(c.Hint));
    }
    {
        SCOPED_TRACE("a method that comes later");
        ScriptedDialogs dialogs;
        // The answer is laid down before the run, because the message box opens while Ausfuehren
        // is still at work.
        dialogs.Answer(mrOk, "ist noch nicht verfügbar");
        // An item of the list without a method (registered empty, whatever other tests did).
        RegisterAbrechnungsMethode(AbrMethodeAZH, {});
        const RunResult r = run(Conn(), entries, AbrMethodeAZH);
        EXPECT_FALSE(r.Ok);
    }
    // The look of an open provision: the period ends on 2999-12-31, and receipt number, price,
    // count and invoice number are empty. It has to be untouched after all the refusals.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
    EXPECT_EQ(files(m_dir), QStringList());
}

TEST_F(BillingRunTest, AFailingPrescriptionLeavesEveryOneProvidedAndNoFile)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    // Withdrawn after the list was built.
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-07"});
    exec(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Rezept_ID='RR00000003'"));
    // Another date of issue than the 10.01.2024 of the other prescriptions. The customer is the
    // same, so the date alone tells in the message which prescription is meant.
    exec(
        QStringLiteral("UPDATE tab_rezepte SET Ausstellungsdatum='2024-01-12' WHERE Rezept_ID='RR00000003'"));
    // No visit in the window; another insured's card.
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Zander"), QStringLiteral("Zoë"),
            QStringLiteral("03041960"), QStringLiteral("1"));
    // Provided up to 31 March with a visit in May: the provision is open, but no visit falls into
    // its window.
    AddProvided(QStringLiteral("RR00000004"), {"2024-05-07"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));

    struct Case
    {
        const char* Name;
        QString Failing;
        const char* Error;
        // The failing prescription as the worklist shows it, not the run's internal entry.
        const char* Named;
    };
    const Case cases[] = {
        {"withdrawn meanwhile", QStringLiteral("RR00000003"), "ist nicht mehr zur Abrechnung bereitgestellt",
         "von Müller \"Mü\", Jürgen vom 12.01.2024"},
        {"no visits", QStringLiteral("RR00000004"), "keine Besuche gefunden",
         "von Zander, Zoë vom 10.01.2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The failing prescription stands last, so two good ones precede it. What they wrote has
        // to be rolled back.
        const RunResult r = run(Conn(), {Entry(QStringLiteral("RR00000001")),
                                         Entry(QStringLiteral("RR00000002")), Entry(c.Failing)});
        EXPECT_TRUE(r.Error.contains(QString::fromUtf8(c.Error))) << r.Error.toStdString();
        EXPECT_TRUE(r.Hints.contains(QStringLiteral("Fehler bei der Bearbeitung der Verordnung ") +
                                     QString::fromUtf8(c.Named) + QStringLiteral(":\r\n")))
            << r.Hints.toStdString();
        EXPECT_FALSE(r.Hints.contains(Entry(c.Failing))) << r.Hints.toStdString();
        EXPECT_TRUE(r.Hints.contains(
            QStringLiteral("Es wurde keine Verordnung abgerechnet und keine Datei geschrieben.")));
        // These two had nothing wrong with them; still they must be open as before, so that the
        // next run can bill them.
        EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
        EXPECT_EQ(Rows(QStringLiteral("RR00000002")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
        EXPECT_EQ(files(m_dir), QStringList());
    }
    // The withdrawn prescription is named as the worklist shows it, never exported unbilled.
    const RunResult r = run(Conn(), {Entry(QStringLiteral("RR00000003"))});
    // As the single entry of a run the prescription is still refused, this time compared to the
    // letter.
    EXPECT_EQ(r.Error,
              QStringLiteral("Die Verordnung von Müller \"Mü\", Jürgen vom 12.01.2024 ist nicht mehr zur "
                             "Abrechnung bereitgestellt."));
}

TEST_F(BillingRunTest, AStopBetweenPrescriptionsRollsBackSilently)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    // Collects the percentages, to show how far the run had come when it was stopped.
    QList<int> progress;
    const RunResult r =
        run(Conn(), {Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))},
            AbrMethodeDMRZ, [&](TAbrechnungslauf& L) {
                L.OnProgress = [&](int p) { progress << p; };
                // The stop comes as an exception from the step callback, which is how a run is
                // ended from outside. LoopState is 1 when the first of the two prescriptions is
                // done.
                L.OnStep = [&L] {
                    if (L.LoopState() == 1) {
                        EAbort stop;
                        stop.SetMessage(QStringLiteral("*** Abbruch durch Benutzer ***"));
                        throw stop;
                    }
                };
            });
    // EAbort is caught as an Exception like the others, and its text comes through unchanged.
    EXPECT_EQ(r.Error, QStringLiteral("*** Abbruch durch Benutzer ***"));
    EXPECT_TRUE(
        r.Hints.endsWith(QStringLiteral("*** Abbruch durch Benutzer ***\r\n\r\nEs wurde keine Verordnung "
                                        "abgerechnet und keine Datei geschrieben.\r\n")))
        << r.Hints.toStdString();
    // 0 at the start, 50 after one of two prescriptions. The final -1 also comes when the run is
    // broken off, so a display can put its progress away.
    EXPECT_EQ(progress, (QList<int>{0, 50, -1}));
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
    EXPECT_EQ(files(m_dir), QStringList());
}

TEST_F(BillingRunTest, ARunWhoseSessionIsKilledBillsNothingAndLeavesNoFile)
{
    // Four prescriptions, with the session ended after the second, so that work lies on both sides
    // of the break.
    QStringList entries;
    for (int i = 1; i <= 4; ++i) {
        const QString id = QStringLiteral("RR%1").arg(i, 8, 10, QLatin1Char('0'));
        AddProvided(id, {"2024-02-05", "2024-03-05"});
        entries << Entry(id);
    }
    // The run gets a session of its own. The fixture's connection has to survive, since it sends
    // the KILL and reads the tables afterwards.
    TConnection session;
    session.Open(Params());
    const unsigned long thread = session.ThreadId();
    const RunResult r = run(session, entries, AbrMethodeDMRZ, [&](TAbrechnungslauf& L) {
        L.OnStep = [&L, thread] {
            // When the server ends a session it rolls back the open transaction and frees the
            // named locks. The run can no longer do either itself over this connection.
            if (L.LoopState() == 2)
                Conn().ExecSQL(QStringLiteral("KILL %1").arg(thread));
        };
    });
    // The wording depends on the database client, so the test asks just for some message.
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_TRUE(r.Hints.contains(QStringLiteral("Es wurde keine Verordnung abgerechnet")))
        << r.Hints.toStdString();
    // All four must be open without a receipt number, the two already worked on included.
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Stufe='bereitTA' "
                                              "AND AR_Bis='2999-12-31' AND BN IS NULL"))
                  .toInt(),
              4);
    EXPECT_EQ(files(m_dir), QStringList());
    // The receipt block is free again for the next run, once the server has ended the session.
    int free = 0;
    // The server ends a killed session with some delay. The loop asks up to 100 times with 50 ms
    // between, so it waits about five seconds at most, and stops as soon as the lock is free.
    for (int i = 0; i < 100 && free != 1; ++i) {
        free =
            Conn()
                .SelectValue(QStringLiteral("SELECT IS_FREE_LOCK('%1')")
                                 .arg(TAbrechnungslauf::BelegnummernLockName(ConnectionDatabase(Conn()), 7)))
                .toInt();
        if (free != 1)
            QThread::msleep(50);
    }
    EXPECT_EQ(free, 1);
}

// The list of billing runs values a case at the visits the run billed, up to a break-off too:
// each case at the sum of its rows in the DMRZ file, the insurer's invoice at the sum of its cases.
TEST_F(BillingRunTest, TheRunsListValuesACaseAtTheVisitsTheRunBilled)
{
    // Old and new prices; the second prescription was broken off on 10 March, two visits later.
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-26", "2024-03-04"});
    // Billed are 12 February at 1500 and 5 March at 1650 cents. The two later visits lie behind
    // the break-off, and a list that counted them would differ from the file.
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-12", "2024-03-05", "2024-03-12", "2024-03-19"});
    exec(QStringLiteral("UPDATE tab_rezepte SET AbgebrochenAm='2024-03-10' WHERE Rezept_ID='RR00000002'"));
    const RunResult r =
        run(Conn(), {Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))});
    ASSERT_TRUE(r.Ok) << r.Error.toStdString() << r.Hints.toStdString();

    // The name is made of the IK and the time set in prepare.
    QFile file(m_dir.filePath(QStringLiteral("DMRZ-IK123456789-240402093015.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, qint64> fileCents;
    for (const QString& row : FromWin1252(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Splitting at the quotes and semicolon between two fields leaves the opening quote on the
        // first one, which mid(1) below removes to get the receipt number.
        const QStringList f = row.split(QStringLiteral("\";\""));
        // The amount has a decimal comma and two decimals, so taking the comma out gives cents:
        // 15,00 becomes 1500. A case has several rows, hence the sum.
        fileCents[f.value(0).mid(1)] += QString(f.value(30)).remove(QLatin1Char(',')).toLongLong();
    }
    // First case 1500 + 1500 + 1650 = 4650 cents, second case 1500 + 1650 = 3150.
    EXPECT_EQ(fileCents, (QMap<QString, qint64>{{"07000001", 4650}, {"07000002", 3150}}));

    // Returns SQL text, not rows. It is used twice: wrapped in a select for the cases, and as the
    // basis of the invoice query below.
    const QString cases = BuildRechnungsnummernBelegeSQL(QStringLiteral("123456789"),
                                                         EncodeDateTime(2024, 4, 2, 9, 30, 15, 0), true);
    QMap<QString, qint64> listCents;
    for (const QVariantList& c :
         Conn()
             .Select(QStringLiteral("SELECT QBN, ROUND(QRW*100) FROM (") + cases + QStringLiteral(") l"))
             .Rows)
        listCents[c.value(0).toString()] = c.value(1).toLongLong();
    EXPECT_EQ(listCents, fileCents);
    // Built on the case query, so that the invoice and the list cannot count different visits.
    const TSqlRows invoice =
        Conn().Select(BuildRechnungsnummernKostentraegerSQL(QStringLiteral("123456789"), cases));
    ASSERT_EQ(invoice.Rows.size(), 1);
    // 4650 + 3150 = 7800 cents. The sum arrives as a floating-point number and is rounded, since a
    // plain cast could lose a cent.
    EXPECT_EQ(
        qRound64(invoice.Rows[0].value(invoice.Columns.indexOf(QStringLiteral("Summe"))).toDouble() * 100),
        7800);
}

// The invoices of a run go to the IKs its cases are billed to, each named and addressed by the
// insurer of that IK itself (else by one billed under it); the cases no invoice would reach are
// named with the reason.
TEST_F(BillingRunTest, TheInvoicesOfARunGoToTheBilledIks)
{
    exec(QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1, '50667', 'Köln')"));
    exec(QStringLiteral("INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID) VALUES "
                        "('AD00000001', 60000, 'Domplatz 1', 1), ('AD00000002', 60000, 'Ring 2', 1)"));
    // Before the insert below, so that just the insurers already there get this address and the
    // new ones keep theirs, or none.
    exec(QStringLiteral("UPDATE tab_krankenkassen_daten SET Adress_ID='AD00000001'"));
    // Kasse Süd Filiale is billed under the IK of another insurer, Kasse ohne IK under none. Kasse
    // Ost has an IK but no address. Kasse West has an IK that does not match its own number, and
    // the last has neither name nor address.
    exec(QStringLiteral(
        "INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR, Adress_ID) VALUES "
        "('1234599','Kasse Süd Filiale','101234567','AD00000002'),"
        "('5555555','Kasse ohne IK',NULL,'AD00000002'),"
        "('7777777','Kasse Ost','107777777',NULL),"
        "('8888888','Kasse West','109999999','AD00000002'),"
        "('6666666','','106666666',NULL)"));
    const struct
    {
        const char* kasse; // null: no insurance-card data
        const char* name;
    } cases[] = {{"1234567", "Eins"}, {"1234599", "Zwei"},  {"5555555", "Drei"},  {"7777777", "Vier"},
                 {nullptr, "Fünf"},   {"8888888", "Sechs"}, {"6666666", "Sieben"}};
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        const QString rezept = QStringLiteral("RR%1").arg(n, 8, 10, QLatin1Char('0'));
        // Formed for the case without a card too: its prescription then points to KV00000015,
        // which does not exist. With no name to be had, the message below shows the customer id
        // KN00000001 instead.
        const QString kvk = QStringLiteral("KV%1").arg(10 + n, 8, 10, QLatin1Char('0'));
        if (c.kasse) {
            AddCard(kvk, QString::fromUtf8(c.name), QStringLiteral("Eva"), QStringLiteral("01021950"),
                    QStringLiteral("1"));
            exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET KK_Nummer='%1' WHERE KVK_ID='%2'")
                     .arg(QLatin1String(c.kasse), kvk));
        }
        AddProvided(rezept, {"2024-02-05"}, QStringLiteral("2024-03-31"), QStringLiteral("bereitTA"), kvk);
        // Puts the row into its billed state directly, without a run. AR_Datum has to match the
        // time given to the case query below to the second, since that is how the cases of a run
        // are found.
        exec(QStringLiteral("UPDATE tab_rezepte_ar SET Stufe='TA', AR_Bis='2024-03-31', "
                            "AR_Datum='2024-04-02 09:30:15', BN='%1' WHERE Rezept_ID='%2'")
                 .arg(QStringLiteral("0700000%1").arg(n), rezept));
    }
    const QString belege = BuildRechnungsnummernBelegeSQL(QStringLiteral("123456789"),
                                                          EncodeDateTime(2024, 4, 2, 9, 30, 15, 0), true);
    QStringList invoices;
    // CONCAT_WS leaves out NULL but keeps empty strings. The expected empty fields therefore also
    // show that the query returns empty text and not NULL. Line breaks in the address become " /
    // ".
    for (const QVariantList& r :
         Conn()
             .Select(QStringLiteral("SELECT CONCAT_WS('|', QKK, Kostentraeger, REPLACE(Anschrift, CHAR(10), "
                                    "' / '), HatAnschrift, Anzahl) FROM (") +
                     BuildRechnungsnummernKostentraegerSQL(QStringLiteral("123456789"), belege) +
                     QStringLiteral(") k"))
             .Rows)
        invoices << r.value(0).toString();
    // The query is not given an order here, so the list is sorted before it is compared.
    invoices.sort();
    // Cases 1 and 2 share the invoice to 101234567, which carries the name and address of Kasse
    // Süd and not of the branch. Cases 3 and 5 have no IK and fall together in the last row. The
    // last two fields are whether there is an address and the number of cases.
    EXPECT_EQ(invoices, (QStringList{"101234567|Kasse Süd|Kasse Süd / Domplatz 1 / 50667 Köln|1|2",
                                     "106666666|||0|1", "107777777|Kasse Ost|Kasse Ost|0|1",
                                     "109999999|Kasse West|Kasse West / Ring 2 / 50667 Köln|1|1", "|||0|2"}));
    // Cases 3, 4, 5 and 7 are named; 1, 2 and 6 have an address and are left out. Where the
    // insurer has no name, as in case 7, the text makes do with the IK.
    EXPECT_EQ(
        KostentraegerOhneAnschriftText(Conn(), QStringLiteral("123456789"), belege),
        QStringLiteral("Die Rechnungen an die Kostenträger können nicht gedruckt werden, weil nicht "
                       "jeder Abrechnungsfall einen Kostenträger mit Anschrift hat:\n\n"
                       "Beleg Nr. 07000003, Drei, Eva: keine Kasse mit Abrechnungs-IK in den "
                       "Versichertendaten\n"
                       "Beleg Nr. 07000004, Vier, Eva: Kostenträger Kasse Ost (IK 107777777) ohne "
                       "Anschrift\n"
                       "Beleg Nr. 07000005, KN00000001: keine Kasse mit Abrechnungs-IK in den "
                       "Versichertendaten\n"
                       "Beleg Nr. 07000007, Sieben, Eva: Kostenträger mit IK 106666666 ohne Anschrift\n\n"
                       "Bitte ergänzen Sie die Versichertendaten der Kunden oder die Anschrift in der "
                       "Liste der Krankenkassen."));
}

TEST_F(BillingRunTest, TheReExportBillsNoNewerProvision)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-03-05"});
    ASSERT_EQ(run(Conn(), {Entry(QStringLiteral("RR00000001"))}).Error, QString());
    // IK and time decide the name, so the re-export with the same time writes under the same name
    // as the first run.
    const QString name = DmrzDateiName(QStringLiteral("123456789"), EncodeDateTime(2024, 4, 2, 9, 30, 15, 0));
    QFile first(m_dir.filePath(name));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray original = first.readAll();
    first.close();
    // With the first file gone, the one read below can only come from the re-export.
    QFile::remove(m_dir.filePath(name));

    // A newer provision after the run: the re-export of the old run must leave it open.
    AddVisits(QStringLiteral("RR00000001"), {"2024-04-08"});
    Provide(QStringLiteral("RR00000001"), QStringLiteral("2024-04-30"));
    const RunResult r = run(Conn(), {Entry(QStringLiteral("RR00000001"))}, AbrMethodeDMRZErneut,
                            [](TAbrechnungslauf& L) { L.IK_Modus = -1; });
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.Hints.contains(QStringLiteral("wurden erneut zur Übertragung"))) << r.Hints.toStdString();
    QFile again(m_dir.filePath(name));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Byte for byte the same, although a visit and a provision have been added since: the
    // re-export must follow what was billed then.
    EXPECT_EQ(again.readAll(), original);
    // The billed row keeps its receipt number, and the new provision stays open for the next
    // regular run.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")),
              (QStringList{"TA|2024-03-31|07000001|1575|2|-", "bereitTA|2999-12-31|-|-|-|-"}));
}

TEST(BillingRunHelpers, VersIdAndReceiptTexts)
{
    // Checked against an independent Base32 encoder.
    EXPECT_EQ(MakeVersID(1, QStringLiteral("RR00000012"), 1), QStringLiteral("BQAAAAABAQ"));
    EXPECT_EQ(MakeVersID(2, QStringLiteral("FR12345678"), 1025), QStringLiteral("JZQ3YAABBA"));
    // Letters in place of the digits give an id as well and no exception.
    EXPECT_EQ(MakeVersID(1, QStringLiteral("RRabcdefgh"), 3), QStringLiteral("AAAAAAADAQ"));
    EXPECT_EQ(CentToText(0), QStringLiteral("0,00"));
    EXPECT_EQ(CentToText(100), QStringLiteral("1,00"));
    // The cents keep their leading zero: 1205 is 12,05 and not 12,5.
    EXPECT_EQ(CentToText(1205), QStringLiteral("12,05"));
    EXPECT_EQ(FormatBN(7000001), QStringLiteral("07000001"));
    // The lower bound: 0 is no receipt number. The upper one follows, as 100000000 has nine digits
    // and would not fit the eight of the format.
    EXPECT_THROW(FormatBN(0), Exception);
    EXPECT_THROW(FormatBN(100000000), Exception);
}

TEST_F(BillingRunTest, TheFormAsksOnEscapeAndGoesOnWhenTheAnswerIsNo)
{
    QStringList entries;
    for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("RR%1").arg(i, 8, 10, QLatin1Char('0'));
        AddProvided(id, {"2024-02-05"});
        entries << Entry(id);
    }
    // The same run, this time driven through its form: the buttons, the progress title and the
    // question on Escape belong to the form, the billing itself to the run inside it.
    TForm_Abrechnung_GKV form;
    form.SetCaption(QStringLiteral("Abrechnung GKV"));
    form.SetDbConnection(&Conn());
    // A reference to the form's own run. A copy would leave the form working with its unprepared
    // one.
    TAbrechnungslauf& L = form.Lauf();
    PrepareLauf(L, entries);
    form.LabelExportFolder->setText(m_dir.path());
    form.show();
    EXPECT_EQ(form.ComboBoxFormat->count(), 10);
    // No start without a format: the button is still locked here, and the format is chosen next.
    EXPECT_FALSE(form.ButtonStart->isEnabled());
    form.ComboBoxFormat->setCurrentText(AbrMethodeDMRZ);

    QStringList captions;
    // Keeps the form's own step handler, so that the test can put itself in front of it. Replacing
    // it outright would cut the form off from its run.
    const auto step = L.OnStep;
    L.OnStep = [&] {
        captions << form.GroupBoxProgress->title();
        // Escape is pressed once, at the first of three steps, and keyClick delivers it before it
        // returns. The form's handler, called right after, already finds the key pressed.
        if (captions.size() == 1)
            QTest::keyClick(&form, Qt::Key_Escape);
        step();
    };
    ScriptedDialogs dialogs;
    // The answer is No, so the run has to go on to the end as if nothing had been pressed.
    dialogs.Answer(mrNo, "Soll die Abrechnung abgebrochen werden?");
    form.ButtonStartClick();
    // Three titles for three prescriptions show that none was skipped after the question. The
    // percentages are cut and not rounded: two of three is 66.
    EXPECT_EQ(captions, (QStringList{" Abrechnungsdaten werden exportiert (33%) ",
                                     " Abrechnungsdaten werden exportiert (66%) ",
                                     " Abrechnungsdaten wurden exportiert (100%) "}));
    EXPECT_EQ(form.GroupBoxProgress->title(), QStringLiteral(" Abrechnungsdaten wurden exportiert (100%) "));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Abrechnung GKV - DMRZ-IK123456789-240402093015.csv"));
    EXPECT_EQ(form.ButtonExit->text(), QStringLiteral("&Schließen"));
    // Locked again after the run, so that the same list cannot be started a second time from this
    // form.
    EXPECT_FALSE(form.ButtonStart->isEnabled());
    EXPECT_EQ(files(m_dir), QStringList{"DMRZ-IK123456789-240402093015.csv"});
    form.close();
}
