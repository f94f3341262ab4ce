// Several workstations write one contract's runtime at the same moment, round after round on a
// contract of each round: users move its end (as the runtime dialog does), the daily check pauses
// it and, every second round, a final billing ends it with its prescription. Each worker is this executable
// started again with a database session of its own.
#include "contractfixture.h"
#include "contracts/pruefevertraege.h"
#include "support/workerprocess.h"

#include <cstdio>

namespace {

constexpr int kWorkers = 4;
constexpr int kRounds = 6;

// Round r's contract, its customer and prescription, and its day: the pause of the contract begins
// on that day.
QString vertragID(int round)
{
    return QStringLiteral("VG%1").arg(round + 1, 8, 10, QLatin1Char('0'));
}
QString kundeID(int round)
{
    return QStringLiteral("KD%1").arg(round + 1, 8, 10, QLatin1Char('0'));
}
QString rezeptID(int round)
{
    return QStringLiteral("RR%1").arg(round + 1, 8, 10, QLatin1Char('0'));
}
TDateTime tag(int round)
{
    return IncDay(EncodeDate(2025, 6, 10), round);
}

} // namespace

// Started by LaufzeitWorkstationsTest only, never in a normal run. Workstations 1, 2 and 4 move the
// end by ten days from what they read, 3 runs the daily check; in every second round 4 runs the
// final billing instead.
TEST(LaufzeitWorkstationsWorker, DISABLED_Run)
{
    const int number = WorkerNumber();
    ASSERT_GT(number, 0);
    TConnection c;
    c.Open(WorkerDbParams());
    int failures = 0;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        WaitForStart(c);
        const QString id = vertragID(round);
        try {
            const bool billing = number == 4 && round % 2 == 1;
            switch (number == 3 ? 3 : billing ? 4 : 1) {
            case 1: {
                TGespeicherteLaufzeit geladen;
                if (!LeseLaufzeit(c, id, 1, geladen)) {
                    ++failures;
                    break;
                }
                TLaufzeitDaten d = geladen.Laufzeit;
                d.GueltigBis = IncDay(d.GueltigBis, 10);
                TLaufzeitPlan plan = LaufzeitAenderung(d.Status, geladen.LaufzeitID, d, tag(round), number);
                plan << VertragStatusSchritt(d, geladen.FertigDatum);
                try {
                    WriteLaufzeitAenderung(c, id, 1, geladen, plan);
                } catch (const ELaufzeitGeaendert&) {
                    ++refused;
                }
                break;
            }
            case 3:
                if (!CheckVertraegeLaufzeit(c, tag(round), {}))
                    ++failures;
                break;
            default:
                VertraegeMitVOBeenden(c, kundeID(round), rezeptID(round), 1, IncDay(tag(round), -1),
                                      tag(round));
                break;
            }
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
        }
    }
    std::printf("LAUFZEIT %d %d\n", failures, refused);
    std::fflush(stdout);
}

namespace {

class LaufzeitWorkstationsTest : public ContractTest
{
};

TEST_F(LaufzeitWorkstationsTest, EveryWriterGoesOnFromTheRuntimeStoredUnderTheLock)
{
    for (int round = 0; round < kRounds; ++round) {
        const QString id = vertragID(round);
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, GueltigAb, GueltigBis,"
                 " istFertig, Verordnung_ID, EndetMitVO) VALUES ('%1', 1, '%2', '2025-01-01',"
                 " '2025-12-31', 0, '%3', 1)")
                 .arg(id, kundeID(round), rezeptID(round)));
        exec(QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID,"
                            " LaufzeitStatus, VertragGueltigAb, VertragGueltigBis, VerlaengerungIntervall,"
                            " PauseBeginn, Erfass_Datum, Erfass_ID) VALUES ('%1', 1, 1, '0', '2025-01-01',"
                            " '2025-12-31', '0013', '%2', '2025-01-01', 9)")
                 .arg(id, FormatDateTime(QStringLiteral("yyyy-mm-dd"), tag(round))));
    }
    TWorkerProcesses workers(QStringLiteral("LaufzeitWorkstationsWorker.DISABLED_Run"), kWorkers, {},
                             kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished);
        const QStringList result = run.Line(QStringLiteral("LAUFZEIT"));
        ASSERT_EQ(result.size(), 2) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(result[0], QStringLiteral("0")) << run.Err.toStdString();
    }

    for (int round = 0; round < kRounds; ++round) {
        const QString id = vertragID(round);
        SCOPED_TRACE(id.toStdString());
        const TSqlRows rows = Conn().Select(
            QStringLiteral(
                "SELECT Laufzeit_ID, LaufzeitStatus, VertragGueltigBis, IFNULL(VerlaengerungIntervall, ''),"
                " Erfass_ID FROM tab_vertraege_laufzeit WHERE Vertrag_ID = '%1' ORDER BY Laufzeit_ID")
                .arg(id));
        ASSERT_FALSE(rows.Rows.isEmpty());
        for (qsizetype i = 1; i < rows.Rows.size(); ++i) {
            const QVariantList& row = rows.Rows[i];
            const TDateTime end = VariantToDateTime(row[2]);
            const TDateTime before = VariantToDateTime(rows.Rows[i - 1][2]);
            // A row the billing ended in place (or written on an ended contract) has no renewal.
            if (row[3].toString().isEmpty())
                continue;
            // A user's row moves the end it followed by ten days; the check's row pauses on it.
            if (row[4].toInt() == 0)
                EXPECT_TRUE(row[1].toString() == QLatin1String("2") && SameDate(end, before))
                    << "row " << i + 1;
            else
                EXPECT_TRUE(SameDate(end, IncDay(before, 10))) << "row " << i + 1;
        }
        // The contract row says what its current runtime row says: paused or ended.
        const QVariantList& last = rows.Rows.last();
        const TSqlRows vertrag = Conn().Select(
            QStringLiteral("SELECT istFertig, GueltigBis FROM tab_vertraege WHERE Rezept_ID = '%1'").arg(id));
        ASSERT_EQ(vertrag.Rows.size(), 1);
        EXPECT_EQ(vertrag.Rows[0][0].toString(), last[1].toString());
        EXPECT_TRUE(SameDate(VariantToDateTime(vertrag.Rows[0][1]), VariantToDateTime(last[2])));
        EXPECT_NE(last[1].toString(), QStringLiteral("0"));
    }
}

} // namespace
