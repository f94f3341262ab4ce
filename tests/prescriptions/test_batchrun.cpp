// The daily recount of Funktionstraining units: the count rule, the keys it accepts, and runs
// against the database.
#include "core/data/dm.h"
#include "core/startup/dailyrun.h"
#include "platform/adoquery.h"
#include "prescriptions/batchrun.h"
#include "prescriptions/prescriptionmodules.h"
#include "support/dbfixture.h"

#include <QStringList>

#include <memory>

namespace {

// Wednesday.
const TDateTime kToday = EncodeDate(2025, 3, 12);

QString day(int offset)
{
    return QStringLiteral("'") + FormatDateTime(QStringLiteral("yyyy-mm-dd"), kToday + offset) +
           QStringLiteral("'");
}

class BatchrunTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm.ADOConnection.Open(Params());
    }

    // A Funktionstraining prescription given as a weekly frequency over a duration.
    static void addRezept(const QString& id, int standort, const QString& ab, const QString& bis, int dpw,
                          int anzahl, int code = 1, const QString& abgebrochen = QStringLiteral("NULL"))
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "GueltigAb, GueltigBis, AbgebrochenAm, DurchfuehrungProWoche, Anzahl, "
                           "EinheitenUndLaufzeit) VALUES ('%1', %2, 'KN00000001', %3, %4, %5, %6, %7, "
                           "%8, %9)")
                .arg(id)
                .arg(standort)
                .arg(id.startsWith(QLatin1String("FR")) ? 2 : 1)
                .arg(ab, bis, abgebrochen)
                .arg(dpw)
                .arg(anzahl)
                .arg(code));
    }
    // Attended visits on the days before the run's week, and absences that never count.
    static void addVisits(const QString& id, int standort, int attended, int thisWeek = 0)
    {
        static int next = 0;
        const auto add = [&](const QString& datum, int leistung) {
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                               "Leistung) VALUES ('BV%1', %2, '%3', %4, %5)")
                    .arg(++next, 8, 10, QLatin1Char('0'))
                    .arg(standort)
                    .arg(id, datum)
                    .arg(leistung));
        };
        for (int i = 0; i < attended - thisWeek; ++i)
            add(day(-10 - i), 2);
        for (int i = 0; i < thisWeek; ++i)
            add(day(-2 + i), 2 | 64);
        add(day(-3), 1);
    }
    static int anzahl(const QString& id, int standort = 1)
    {
        return Conn()
            .SelectValue(
                QStringLiteral("SELECT Anzahl FROM tab_rezepte WHERE Rezept_ID='%1' AND StandortID=%2")
                    .arg(id)
                    .arg(standort))
            .toInt();
    }
    int updatesSent()
    {
        TADOQuery q(&dm.ADOConnection);
        q.SQL.Add(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_update'"));
        q.Open();
        return q.Fields(1).AsInteger();
    }

    TDM dm;
};

} // namespace

// The units still to come until the approval ends, added to those attended, at most 312.
TEST(BatchrunCount, CalcAnzahlFollowsTheDaysLeft)
{
    const struct
    {
        int daysLeft, dpw, cWeek, cTotal, expected;
    } cases[] = {
        {-1, 2, 0, 10, 10},   // ended yesterday: what was attended
        {0, 3, 0, 10, 12},    // ends today: at most two more
        {0, 1, 0, 10, 11},    //
        {14, 2, 0, 10, 16},   // whole weeks: one more session of grace
        {15, 2, 0, 10, 16},   // a started week counts whole
        {3, 2, 1, 10, 11},    // within the week: this week's visits are used up
        {7, 1, 0, 5, 7},      //
        {7, 4, 0, 5, 9},      // no grace beyond three a week
        {3, 1, 2, 5, 5},      // never below what was attended
        {700, 3, 0, 100, 312} // capped
    };
    TBatchrunQuorvel run(kToday + 0.75);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.daysLeft);
        TRez_List::TRez rez;
        rez.dtBis = kToday + c.daysLeft;
        rez.DPW = c.dpw;
        rez.cWeek = c.cWeek;
        rez.cTotal = c.cTotal;
        EXPECT_EQ(run.CalcAnzahl(rez), c.expected);
    }
}

TEST(BatchrunCount, KeysAndParametersAreCheckedWithTheirTexts)
{
    EXPECT_EQ(TRez_List::MakeRezComponentname(QStringLiteral("FR00000012"), 1),
              QStringLiteral("FR00000012001"));
    for (const char* key : {"FR00000012", "VG00000001", "ER99999999"})
        EXPECT_TRUE(TRez_List::isValidKey(QString::fromLatin1(key), false)) << key;
    for (const char* key : {"XX00000012", "FR0000001", "FR00000000", "FRabcdefgh", "FR000000012"})
        EXPECT_FALSE(TRez_List::isValidKey(QString::fromLatin1(key), false)) << key;

    const auto message = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("<nothing raised>");
    };
    EXPECT_EQ(message([] { TRez_List::isValidKey(QStringLiteral("FR'0000001"), true); }),
              QStringLiteral("<inv Key 'FR''0000001'>"));
    EXPECT_EQ(message([] { TRez_List::isValidStID(1000, true); }),
              QStringLiteral("<inv StID 1000 (isValidStID) >"));
    EXPECT_EQ(message([] { TBatchrunQuorvel::RezKeyToSQL(QStringLiteral("FR\"1")); }),
              QStringLiteral("<inv Key \"FR\"\"1\" (Batchrun)>"));
    EXPECT_EQ(message([] { TBatchrunQuorvel run(EncodeDate(2010, 12, 31)); }),
              QStringLiteral("<inv Date Today (Batchrun)>"));
    EXPECT_EQ(message([] { TBatchrunQuorvel run(kToday, 1000); }),
              QStringLiteral("<inv Parameter Batchrun (StID=1000)>"));
    EXPECT_EQ(message([] { TBatchrunQuorvel run(kToday, 1, static_cast<const QStringList*>(nullptr)); }),
              QStringLiteral("<inv Param-StrList (Batchrun)>"));
    const QStringList none;
    EXPECT_EQ(TBatchrunQuorvel(kToday, 1, &none).FFilter_IDs, QStringLiteral("=XXNoIDNoID"));
    const QStringList two = {QStringLiteral("FR00000001"), QStringLiteral("FR00000002")};
    EXPECT_EQ(TBatchrunQuorvel(kToday, 1, &two).FFilter_IDs,
              QStringLiteral("IN(\"FR00000001\",\"FR00000002\")"));
    TRez_List list;
    EXPECT_THROW(list.RezbyId(0), Exception);
}

// One run over all locations writes exactly the counts that changed and leaves every
// prescription alone that has no weekly frequency over a duration.
TEST_F(BatchrunTest, RunWritesOnlyChangedCountsOfEveryLocation)
{
    addRezept(QStringLiteral("FR00000001"), 1, day(-30), day(14), 2, 0);
    addVisits(QStringLiteral("FR00000001"), 1, 10);
    addRezept(QStringLiteral("FR00000002"), 1, day(-30), day(14), 2, 16); // already right
    addVisits(QStringLiteral("FR00000002"), 1, 10);
    addRezept(QStringLiteral("FR00000003"), 1, day(-30), day(900), 3, 0);
    addRezept(QStringLiteral("FR00000004"), 1, day(-30), day(14), 2, 5, 0);            // no code
    addRezept(QStringLiteral("FR00000005"), 1, QStringLiteral("NULL"), day(14), 2, 5); // no start
    addRezept(QStringLiteral("FR00000006"), 2, day(-30), day(3), 2, 0);                // location 2
    addVisits(QStringLiteral("FR00000006"), 2, 10, 1);
    addRezept(QStringLiteral("FR00000007"), 1, day(-30), day(60), 1, 0, 1, day(-1)); // broken off
    addVisits(QStringLiteral("FR00000007"), 1, 4);
    addRezept(QStringLiteral("RR00000008"), 1, day(-30), day(14), 2, 5); // Rehasport

    const int before = updatesSent();
    TBatchrunQuorvel run(kToday + 0.3);
    EXPECT_TRUE(run.FunktionstrainingVRE());
    EXPECT_EQ(updatesSent() - before, 4);
    EXPECT_EQ(run.FRezList.Count(), 0);

    EXPECT_EQ(anzahl(QStringLiteral("FR00000001")), 16);
    EXPECT_EQ(anzahl(QStringLiteral("FR00000002")), 16);
    EXPECT_EQ(anzahl(QStringLiteral("FR00000003")), 312);
    EXPECT_EQ(anzahl(QStringLiteral("FR00000004")), 5);
    EXPECT_EQ(anzahl(QStringLiteral("FR00000005")), 5);
    EXPECT_EQ(anzahl(QStringLiteral("FR00000006"), 2), 11);
    EXPECT_EQ(anzahl(QStringLiteral("FR00000007")), 4);
    EXPECT_EQ(anzahl(QStringLiteral("RR00000008")), 5);

    // A second run has nothing to write.
    const int again = updatesSent();
    EXPECT_TRUE(TBatchrunQuorvel(kToday + 0.3).FunktionstrainingVRE());
    EXPECT_EQ(updatesSent() - again, 0);
}

// The login's daily run reaches the batch run through the services the module registers.
TEST_F(BatchrunTest, DailyRunAtLoginRecountsThroughTheRegisteredService)
{
    RegisterPrescriptionModules();
    ASSERT_TRUE(DailyRunServices().CreateBatchrunQuorvel);
    addRezept(QStringLiteral("FR00000001"), 3, day(-30), day(14), 2, 0);
    addVisits(QStringLiteral("FR00000001"), 3, 10);
    EXPECT_TRUE(RunDailyRunAtLogin(dm.ADOConnection, kToday + 0.4, DailyRunServices(), nullptr, nullptr));
    EXPECT_EQ(anzahl(QStringLiteral("FR00000001"), 3), 16);
}

TEST_F(BatchrunTest, OpenUnitsOfOnePrescription)
{
    addRezept(QStringLiteral("FR00000001"), 1, day(-28), day(56), 2, 0);
    addVisits(QStringLiteral("FR00000001"), 1, 10);
    addRezept(QStringLiteral("FR00000002"), 1, day(3), day(17), 2, 0);
    addRezept(QStringLiteral("FR00000003"), 1, day(-28), day(56), 2, 0, 0);
    const auto open = [](const char* id) {
        return TBatchrunQuorvel(kToday, 1, QString::fromLatin1(id)).CheckFunktionstrainingTnPast(kToday);
    };
    EXPECT_EQ(open("FR00000001"), 12 * 2 - 10);
    // Not started yet: the target count.
    EXPECT_EQ(open("FR00000002"), 3 * 2);
    // Outside the selection (no units-and-duration code).
    EXPECT_EQ(open("FR00000003"), 0);
}
