// Check-in and check-out of customers against the database.
#include "test_checkinfixture.h"

#include "checkin/tagesliste/tageslistesql.h"
#include "components/melodyplayer.h"
#include "core/data/lockconflict.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Not a number stands for "no time given", since no real date can equal it. The visits then carry
// the time of the test's clock, which is noon on Wednesday 11 March 2026 unless setNow moves it.
const TDateTime Jetzt = std::numeric_limits<double>::quiet_NaN();
// Several statements below repeat these two ids as literals, so a change here has to be made there
// as well.
const QString Kunde = QStringLiteral("KN00000001");
const QString Rezept = QStringLiteral("RR00000001");

} // namespace

TEST_F(CheckInTest, WrongLocationIsRefusedBeforeAnyDatabaseAccess)
{
    // The customer exists and could be checked in, so the refusal can only come from the closed
    // location.
    rehaKunde(Kunde, Rezept);
    checkIn->login = false;
    ScriptedDialogs dialogs;
    // The answer has to be in place before the call, because a modal dialog would otherwise keep
    // the test waiting.
    dialogs.Answer(mrOk, "Checkin nur bei geöffneten Anmeldestandort möglich!");
    EXPECT_FALSE(checkIn->CheckKunde(Kunde, Jetzt));
    // The check for the location has to come before the first use of the connection; a query made
    // earlier would raise this counter.
    EXPECT_EQ(checkIn->connectionUses, 0);
    EXPECT_EQ(checkIn->melodies, QStringList{QString::fromLatin1(MelodieFehler)});
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 0);
}

TEST_F(CheckInTest, SingleRehasportEntryIsCheckedInAtOnceWithItsCourse)
{
    rehaKunde(Kunde, Rezept);
    visit(QStringLiteral("BV00000001"), Rezept, QStringLiteral("2026-03-02 10:00:00"));
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    // Wednesday 12:15, weekly.
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-07"), 735);
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-01-01"));

    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));

    // The date in the condition counts as midnight, which leaves out the visit of 2 March. The
    // left join keeps a visit without a course in the result, where it would show "-" instead of
    // the series. The swipe was at 12:00, but the visit carries the start of the course, 12:15.
    EXPECT_EQ(rows(QStringLiteral(
                  "SELECT v.RKV_ID, CAST(v.Datum AS CHAR), v.Leistung, d.Serien_ID FROM tab_besuchsverlauf v "
                  "LEFT JOIN tab_besuchsverlauf_details d USING (Verlauf_ID) WHERE v.Datum > "
                  "'2026-03-11'")),
              QStringList{QStringLiteral("RR00000001|2026-03-11 12:15:00|2|TM00000001")});
    ASSERT_FALSE(checkIn->ds.empty());
    const RecordingCheckIn::DS& last = checkIn->ds.back();
    EXPECT_EQ(last.id, Rezept);
    EXPECT_EQ(last.standort, 1);
    EXPECT_EQ(last.kunde, QStringLiteral("Muster, Max"));
    EXPECT_DOUBLE_EQ(last.zeit, EncodeDateTime(2026, 3, 11, 12, 15, 0, 0));
    EXPECT_EQ(last.vre, 19) << "the units left of the service checked in";
    EXPECT_EQ(reloads, 1);
    // Nobody waits in the selection: with a single entry there is nothing to choose.
    EXPECT_EQ(checkIn->KundenCount(), 0);
    EXPECT_EQ(checkIn->melodies, QStringList{QString::fromLatin1(MelodieCheckIn)});

    // The signature setting keeps the swipe's time.
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Datum > '2026-03-11'"));
    // Today's visit has to go, or the next card would be taken as a return of the same customer.
    // The details go with it, so that no old course row can join a new visit with the same id.
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_details"));
    checkIn->dsig = true;
    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
    // With the same course and the same swipe the visit now lies at 12:00 and no longer at 12:15.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CAST(Datum AS CHAR) FROM tab_besuchsverlauf WHERE Datum > '2026-03-11'")),
              QStringLiteral("2026-03-11 12:00:00"));
}

TEST_F(CheckInTest, CancelledCourseDateIsNoCourseAtCheckIn)
{
    rehaKunde(Kunde, Rezept);
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    // Wednesday 12:15, weekly from 7 January: today, 11 March, is its occurrence 9.
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-07"), 735);
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-01-01"));
    struct Case
    {
        int cancelledAt; // location of the cancellation
        const char* visit;
    };
    // Cancelled at another location the date still takes place here; cancelled here, the swipe
    // at noon is a visit at noon without a course.
    for (const Case& c : {Case{2, "2026-03-11 12:15:00|TM00000001"}, Case{1, "2026-03-11 12:00:00|-"}}) {
        SCOPED_TRACE(c.cancelledAt);
        // Each case starts without a visit, since one left from the first case would turn the
        // second card into a second swipe. The series and its assignment stay.
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_details"));
        exec(QStringLiteral("DELETE FROM tab_kurse_serienex"));
        // Series, location and position together name the cancelled date. With location 2 the row
        // does not match the course at location 1.
        ausfall(QStringLiteral("TM00000001"), c.cancelledAt, 9);
        EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
        EXPECT_EQ(rows(QStringLiteral("SELECT CAST(v.Datum AS CHAR), d.Serien_ID FROM tab_besuchsverlauf v "
                                      "LEFT JOIN tab_besuchsverlauf_details d USING (Verlauf_ID)")),
                  QStringList{QString::fromLatin1(c.visit)});
        // A cancelled course leaves no question open either, so the customer is checked in
        // directly in both cases.
        EXPECT_EQ(checkIn->KundenCount(), 0);
    }
}

TEST_F(CheckInTest, SecondSwipeWarnsWithinFiveMinutesAndChecksOutAfter)
{
    struct Case
    {
        const char* now;
        bool warned;
    };
    // The visit began at 12:00. At 12:04 four minutes have passed and the card only warns; at
    // 12:06 it is six and the card checks out.
    for (const Case& c : {Case{"2026-03-11 12:04:00", true}, Case{"2026-03-11 12:06:00", false}}) {
        SCOPED_TRACE(c.now);
        // The customer and the prescription are written again with the same ids on every turn, so
        // the old rows have to go first.
        exec(QStringLiteral("DELETE FROM tab_kunden"));
        exec(QStringLiteral("DELETE FROM tab_rezepte"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        exec(QStringLiteral("DELETE FROM tab_tagesliste"));
        checkIn->infos.clear();
        rehaKunde(Kunde, Rezept);
        // The visit gets no row in the day list. The check-out has to create that row itself,
        // which explains the "---" for locker and changing room below.
        visit(QStringLiteral("BV00000001"), Rezept, QStringLiteral("2026-03-11 12:00:00"));
        setNow(QString::fromLatin1(c.now));
        // The count starts again for this case, so that one reload can be put down to the
        // check-out.
        reloads = 0;
        EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
        EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1) << "no second visit";
        if (c.warned) {
            EXPECT_EQ(checkIn->allLines(),
                      QStringList{QStringLiteral("Der Kunde steht bereits in der Tagesliste!")});
            // A warned swipe must leave the day list alone; a row here would mean that the
            // customer was checked out after four minutes.
            EXPECT_EQ(count(QStringLiteral("tab_tagesliste")), 0);
        } else {
            EXPECT_EQ(
                rows(QStringLiteral(
                    "SELECT Verlauf_ID, Schrank_ID, Umkleide_ID, CAST(Ende AS CHAR) FROM tab_tagesliste")),
                QStringList{QStringLiteral("BV00000001|---|---|12:06:00")});
            EXPECT_EQ(reloads, 1);
        }
    }
}

TEST_F(CheckInTest, CheckOutEndsOnlyTheOpenVisits)
{
    rehaKunde(Kunde, Rezept);
    visit(QStringLiteral("BV00000001"), Rezept, QStringLiteral("2026-03-11 08:00:00"));
    visit(QStringLiteral("BV00000002"), Rezept, QStringLiteral("2026-03-11 10:00:00"));
    visit(QStringLiteral("BV00000003"), Rezept, QStringLiteral("2026-03-10 10:00:00"));
    // The first visit already ended at 09:00 and the second is open. The visit of the day before
    // has no row and must not get one, which the exact list of two rows below also proves.
    exec(QStringLiteral(
        "INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID, Schrank_ID, Ende) VALUES "
        "('BV00000001', 1, 'U1', 'S1', '09:00:00'), ('BV00000002', 1, 'U2', 'S7', NULL)"));
    // A given time is used here in place of the clock, and it is the end written to the open row.
    EXPECT_TRUE(checkIn->CheckOut(Kunde, EncodeDateTime(2026, 3, 11, 11, 0, 0, 0)));
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT Verlauf_ID, Umkleide_ID, Schrank_ID, CAST(Ende AS CHAR) FROM tab_tagesliste ORDER BY 1")),
        (QStringList{QStringLiteral("BV00000001|U1|S1|09:00:00"),
                     QStringLiteral("BV00000002|U2|S7|11:00:00")}));
}

// Another workstation holds the prescription's visits or the day list's row (its save of them):
// a card's direct check-in is refused within a quarter of a minute, the customer waits in the
// check-in list with the refusal in the panel and no visit is written; a card's check-out is
// refused as well, with the row still open.
TEST_F(CheckInTest, RowsHeldAtAnotherWorkstationRefuseTheCardWithinSeconds)
{
    rehaKunde(Kunde, Rezept);
    visit(QStringLiteral("BV00000001"), Rezept, QStringLiteral("2026-03-02 10:00:00"));
    {
        // The rows stay locked while this object lives. The block ends the lock before the checks
        // and before the next visit of the same prescription is written.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_besuchsverlauf WHERE RKV_ID = 'RR00000001'"));
        QElapsedTimer timer;
        timer.start();
        checkIn->CheckKunde(Kunde, Jetzt);
        // MySQL waits 50 seconds for a row lock by default, so a check-in that relied on this
        // would break the limit.
        EXPECT_LT(timer.elapsed(), 15000);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")), QStringLiteral("1"));
    EXPECT_EQ(checkIn->KundenCount(), 1) << "the customer waits in the check-in list";
    bool told = false;
    // The refusal may stand in any of the panels shown, so all of them are searched.
    for (const RecordingCheckIn::Info& info : checkIn->infos)
        told = told || info.lines.contains(CheckInGesperrtText());
    EXPECT_TRUE(told) << "the refusal is in the customer's panel";

    // The earlier visit is of 2 March and plays no part in today's check-out. This one is of
    // today, and its row in the day list has no end yet.
    visit(QStringLiteral("BV00000002"), Rezept, QStringLiteral("2026-03-11 08:00:00"));
    exec(QStringLiteral("INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID) VALUES ('BV00000002', 1)"));
    {
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_tagesliste WHERE Verlauf_ID = 'BV00000002'"));
        QElapsedTimer timer;
        timer.start();
        try {
            checkIn->CheckOut(Kunde, EncodeDateTime(2026, 3, 11, 11, 0, 0, 0));
            // Reached only when nothing was thrown. The failure is recorded without an exception,
            // so the handler below does not swallow it.
            ADD_FAILURE() << "the check-out was not refused";
        } catch (const ELockRefused& e) {
            EXPECT_EQ(e.Message(), TageslisteGesperrtText());
        }
        EXPECT_LT(timer.elapsed(), 15000);
    }
    // Runs after the lock is gone. An end written in spite of the refusal would show here as a
    // time.
    EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(Ende, '-') FROM tab_tagesliste")), QStringLiteral("-"));
}

TEST_F(CheckInTest, WeeklyCountFollowsTheIsoWeekOverNewYear)
{
    // Friday 1 January 2027 lies in week 53 of 2026, Monday 28 December 2026 too; Sunday 27
    // December belongs to week 52.
    struct Case
    {
        const char* visits;
        bool locked;
    };
    // Two participations a week are allowed. 28 and 31 December share week 53 with 1 January, so
    // the week is full. With 27 December in week 52 only one counts, and the visit of 1 January is
    // the second. Counting by calendar year would find none in either case.
    const Case cases[] = {
        {"2026-12-28 10:00:00,2026-12-31 10:00:00", true},
        {"2026-12-27 10:00:00,2026-12-31 10:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visits);
        exec(QStringLiteral("DELETE FROM tab_kunden"));
        exec(QStringLiteral("DELETE FROM tab_rezepte"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        exec(QStringLiteral("DELETE FROM tab_tagesliste"));
        // The customer locked in the first case still waits in the list and would otherwise be met
        // again in the second.
        checkIn->RemoveMeldungslisteAll(false);
        rehaKunde(Kunde, Rezept);
        int n = 0;
        for (const QString& d : QString::fromLatin1(c.visits).split(QLatin1Char(',')))
            visit(QStringLiteral("BV0000000%1").arg(++n), Rezept, d);
        setNow(QStringLiteral("2027-01-01 12:00:00"));
        EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
        // A full week locks the service: the customer waits in the selection instead.
        EXPECT_EQ(checkIn->KundenCount(), c.locked ? 1 : 0);
        // Only a visit written by this swipe can lie in the new year; the prepared ones are all
        // from December.
        EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf WHERE Datum >= '2027-01-01'")), c.locked ? 0 : 1);
        if (c.locked) {
            // The entry exists only for a customer who waits, so it is looked up in the locked
            // case alone.
            const CheckIn::TLeistung2* l = checkIn->FindKunde(Kunde)->GetRezept(0)->GetLeistung(0);
            EXPECT_EQ(l->TNdW, 2);
            EXPECT_EQ(l->Warnungen, CheckIn::wDPZ);
        }
    }
}

// The counters of a prescription's service, read from its visits: today's visits, all
// participations, this week's participations and today's absences; visits of another location or
// another prescription count for neither. They are the same with the contract table in the
// statement and with or without the course items.
TEST_F(CheckInTest, EntitlementCountersComeFromTheEntrysOwnVisits)
{
    rehaKunde(Kunde, Rezept);
    // The second prescription gets no visit and must show zeros. The third gets one today, which
    // must not turn up in the counters of the others.
    exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                        "GueltigAb, EmpfAnzProWoche) VALUES ('RR00000002', 1, 'KN00000001', 1, 20, "
                        "'2026-01-01', 2), ('RR00000003', 1, 'KN00000001', 1, 20, '2026-01-01', 2)"));
    // A finished prescription yields no row, although it has a visit today; the result below lists
    // only the first two.
    exec(QStringLiteral("UPDATE tab_rezepte SET istFertig=1 WHERE Rezept_ID='RR00000003'"));
    vertragMitFlatrate(QStringLiteral("VG00000001"), Kunde, QString());
    // Expected for the first prescription is 1, 3, 2, 129. Today's participation is the one at
    // 08:00. All participations are that one and those of 9 and 4 March. This week has two, as 9
    // March is the Monday of the same week. The absences of today, 128 and 1, come together as
    // 129.
    visit(QStringLiteral("BV00000001"), Rezept, QStringLiteral("2026-03-11 08:00:00"));
    visit(QStringLiteral("BV00000002"), Rezept, QStringLiteral("2026-03-11 09:00:00"), 128);
    visit(QStringLiteral("BV00000003"), Rezept, QStringLiteral("2026-03-11 09:30:00"), 1);
    visit(QStringLiteral("BV00000004"), Rezept, QStringLiteral("2026-03-09 10:00:00"));
    visit(QStringLiteral("BV00000005"), Rezept, QStringLiteral("2026-03-04 10:00:00"));
    visit(QStringLiteral("BV00000006"), Rezept, QStringLiteral("2026-03-04 11:00:00"), 4);
    visit(QStringLiteral("BV00000007"), QStringLiteral("RR00000003"), QStringLiteral("2026-03-11 10:00:00"));
    // Same prescription and same day, but location 2: if it counted, the first three values would
    // each be one higher.
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                        "VALUES ('BV00000008', 2, 'RR00000001', '2026-03-11 10:00:00', 2)"));
    const TDateTime heute = EncodeDateTime(2026, 3, 11, 12, 0, 0, 0);
    // All four combinations have to give the same rows, so that joining the contracts or the
    // courses cannot multiply the visits that are counted.
    for (const bool vertraege : {false, true})
        for (const bool kurse : {false, true}) {
            SCOPED_TRACE(QStringLiteral("contracts %1, courses %2").arg(vertraege).arg(kurse).toStdString());
            TEntitlementTables tables;
            tables.Vertraege = vertraege;
            tables.Kurse = kurse;
            // On the workstation's session, whose today is the 11th.
            QStringList got;
            // CONCAT_WS leaves out NULL values, so the last column is turned into "-" to keep six
            // parts. The contract is filtered out by its id, which lets one expected list serve
            // all combinations.
            for (const QVariantList& row :
                 conn()
                     .Select(
                         QStringLiteral("SELECT CONCAT_WS('|', Rezept_ID, AnzHeute, Z, TNZ, aw, IFNULL(kuzu, "
                                        "'-')) FROM (") +
                         EntitlementSQL(Kunde, 1, heute, tables) +
                         QStringLiteral(") l WHERE Rezept_ID LIKE 'RR%' ORDER BY Rezept_ID"))
                     .Rows)
                got << row.value(0).toString();
            EXPECT_EQ(got, (QStringList{QStringLiteral("RR00000001|1|3|2|129|-"),
                                        QStringLiteral("RR00000002|0|0|0|0|-")}));
        }
}

// A prescription corrected for billing is checked in again only after its billing date; a
// prescription that was not corrected is checked in whatever its billing stages say.
TEST_F(CheckInTest, CorrectedPrescriptionWaitsForItsBillingDate)
{
    struct Case
    {
        int korrigiert;
        const char* bereit; // date of the stage "bereit"
        bool eingecheckt;
    };
    // Today is 11 March. A corrected prescription with the date 20 March has to wait, with 10
    // March it is let in. The third case has the late date without the correction and shows that
    // the date alone refuses nothing.
    for (const Case& c :
         {Case{1, "2026-03-20", false}, Case{1, "2026-03-10", true}, Case{0, "2026-03-20", true}}) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(c.korrigiert).arg(QString::fromLatin1(c.bereit)).toStdString());
        exec(QStringLiteral("DELETE FROM tab_kunden"));
        exec(QStringLiteral("DELETE FROM tab_rezepte"));
        // The billing stages are cleared too, or the row of the case before would still belong to
        // the prescription with the same id.
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        checkIn->infos.clear();
        rehaKunde(Kunde, Rezept);
        exec(QStringLiteral("UPDATE tab_rezepte SET korrigiert=%1").arg(c.korrigiert));
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum) VALUES "
                 "(%1, 1, '2026-02-28', 'bereit', '%2 08:00:00')")
                 .arg(q(Rezept), QString::fromLatin1(c.bereit)));
        EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
        EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), c.eingecheckt ? 1 : 0);
        // The fixed date in the text fits the one refused case. In the accepted cases the line
        // must be absent, which the comparison checks as well.
        EXPECT_EQ(checkIn->allLines().contains(QStringLiteral(
                      "Die Leistung \"Verordnung: Rehasport\" ist für die Abrechnung korrigiert und "
                      "darf erst nach dem 20.03.2026 wieder eingecheckt werden!")),
                  !c.eingecheckt)
            << checkIn->allLines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CheckInTest, CourseOfEveryOtherWeekLinksOnlyInItsWeek)
{
    // Every 14 days from Wednesday 25 February: 11 March is a course day, 4 March is not.
    rehaKunde(Kunde, Rezept);
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    // The last argument, 3, makes the series run every second week, where the default of 2 means
    // weekly.
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-02-25"), 735,
          3);
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-01-01"));
    for (const char* day : {"2026-03-11", "2026-03-04"}) {
        SCOPED_TRACE(day);
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_details"));
        setNow(QString::fromLatin1(day) + QStringLiteral(" 12:00:00"));
        // With the window in force a course at 12:15 opens at 12:05, five minutes after this
        // swipe. The other tests leave these settings alone, and there a swipe at noon gets the
        // 12:15 course at once.
        checkIn->paramIgnore_Kurs_CheckInZeit = false;
        checkIn->paramMaxMinutes_before_Kurs = 10;
        EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
        const bool kurstag = QByteArray(day) == "2026-03-11";
        // On the course day 12:00 lies before its window (12:05): the customer has to choose.
        EXPECT_EQ(checkIn->KundenCount(), kurstag ? 1 : 0);
        // In the week between, the course does not take place. Its window then plays no part, and
        // the visit is written at the time of the swipe without a course.
        if (!kurstag) {
            EXPECT_EQ(
                rows(QStringLiteral(
                    "SELECT CAST(TIME(Datum) AS CHAR), (SELECT COUNT(*) FROM tab_besuchsverlauf_details) "
                    "FROM tab_besuchsverlauf")),
                QStringList{QStringLiteral("12:00:00|0")});
        }
        // On the course day the customer is left waiting in the list, which must be empty before
        // the next day is tried.
        checkIn->RemoveMeldungslisteAll(false);
    }
}

TEST_F(CheckInTest, ContractWithItsPrescriptionIsRecordedAllOrNothing)
{
    rehaKunde(Kunde, Rezept);
    vertragMitFlatrate(QStringLiteral("VG00000001"), Kunde, Rezept);
    // The trigger refuses visits of contracts only, so that the visit of the prescription can be
    // written and then has to be undone. addFailingTrigger has no room for such a condition.
    exec(QStringLiteral(
        "CREATE TRIGGER qv_test_no_contract_visit BEFORE INSERT ON tab_besuchsverlauf FOR EACH ROW "
        "BEGIN IF NEW.RKV_ID LIKE 'VG%' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='kaputt'; "
        "END IF; END"));
    EXPECT_THROW(checkIn->CheckKunde(Kunde, Jetzt), Exception);
    // The fixture does not know this trigger, so it is dropped here. The check above does not end
    // the test when it fails, so this line is still reached.
    exec(QStringLiteral("DROP TRIGGER qv_test_no_contract_visit"));
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 0) << "the prescription visit went back too";
    // Undone visits must not leave a record for the signature either.
    EXPECT_TRUE(checkIn->ds.empty());
}

TEST_F(CheckInTest, SavedContractNamesThePrescriptionVisitOnlyWhenWritten)
{
    // A second prescription besides the contract: the selection decides.
    rehaKunde(Kunde, Rezept);
    vertragMitFlatrate(QStringLiteral("VG00000001"), Kunde, Rezept);
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb, "
        "EmpfAnzProWoche) VALUES ('RR00000002', 1, 'KN00000001', 1, 20, '2026-01-01', 2)"));
    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
    ASSERT_EQ(checkIn->KundenCount(), 1);
    CheckIn::TKunde& k = *checkIn->FindKunde(Kunde);
    // Three are stored but two are listed: the first prescription is tied to the contract and
    // comes with it as PlusVerordnung, not as an entry of its own.
    ASSERT_EQ(k.getAnzRezepte(), 2);
    CheckIn::TRezept& vertrag = *k.FindRezept(QStringLiteral("VG00000001"));
    ASSERT_TRUE(vertrag.PlusVerordnung);

    // Only the flat rate ticked: the contract visit, and no prescription named.
    vertrag.GetLeistung(0)->Selected = true;
    bool erster = false;
    EXPECT_EQ(checkIn->SaveKunde(k, erster), TCheckInOut::SaveGespeichert);
    EXPECT_EQ(rows(QStringLiteral("SELECT RKV_ID, Leistung FROM tab_besuchsverlauf")),
              QStringList{QStringLiteral("VG00000001|2")});
    // One record, and it names the contract: a prescription whose visit was not written must not
    // appear in it.
    ASSERT_EQ(checkIn->ds.size(), 1u);
    EXPECT_EQ(checkIn->ds[0].id, QStringLiteral("VG00000001"));
}

TEST_F(CheckInTest, SaveStartsTheSignatureForTheFirstVisitWritten)
{
    rehaKunde(Kunde, Rezept);
    // With a second prescription the customer has to choose, which gives the test a waiting
    // customer on whom to call the save directly.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb, "
        "EmpfAnzProWoche) VALUES ('RR00000002', 1, 'KN00000001', 1, 20, '2026-01-01', 2)"));
    checkIn->dsig = true;
    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
    ASSERT_EQ(checkIn->KundenCount(), 1);
    CheckIn::TKunde& k = *checkIn->FindKunde(Kunde);
    ASSERT_EQ(k.getAnzRezepte(), 2);
    // Both services are ticked, so one save writes two visits.
    k.GetRezept(0)->GetLeistung(0)->Selected = true;
    k.GetRezept(1)->GetLeistung(0)->Selected = true;
    bool erster = false;
    EXPECT_EQ(checkIn->SaveKunde(k, erster), TCheckInOut::SaveGespeichert);
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 2);
    // Two visits but one signature, and it belongs to the first entry.
    EXPECT_EQ(checkIn->signedFor, QStringList{Rezept});
    ASSERT_FALSE(checkIn->ds.empty());
    // The last record must match the signature that was started. If the second visit left its own
    // record behind, the signature would be filed under the wrong prescription.
    EXPECT_EQ(checkIn->ds.back().id, Rezept) << "the pending record after the save";
}

TEST_F(CheckInTest, SecondCardOfARunningCheckInIsIgnored)
{
    rehaKunde(Kunde, Rezept);
    // The note gives the check-in something to show, and the panel makes it possible to see below
    // whether the second card added one of its own.
    exec(QStringLiteral(
        "INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, Erfass_Datum, "
        "Bemerkung) VALUES ('KN00000001', 1, 7, NOW(), 'Beitrag offen')"));
    int nested = 0;
    // The melody is a point in the middle of the check-in at which other code runs, so it serves
    // to bring in the second card.
    checkIn->onMelody = [&](const QString&) {
        // Messages run between the steps: the same card comes again meanwhile.
        if (nested++ == 0) {
            // The counter is raised before this call, so a melody from the inner check-in would
            // not start a third one.
            EXPECT_FALSE(checkIn->CheckKunde(Kunde, Jetzt));
        }
    };
    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);
    // One visit and one panel with the note alone: the inner card has neither written nor shown
    // anything.
    ASSERT_EQ(checkIn->infos.size(), 1u);
    EXPECT_EQ(checkIn->infos[0].lines, QStringList{QStringLiteral("Beitrag offen")});
}

TEST_F(CheckInTest, RefusalsSayWhy)
{
    struct Case
    {
        const char* name;
        std::function<void()> setup;
        QString kunde;
        QString line;
    };
    // Each setup runs on emptied tables and builds just the state its refusal needs. The first
    // writes nothing, since an unknown number is what it tests.
    const Case cases[] = {
        {"unknown", [] {}, QStringLiteral("KN00000099"),
         QStringLiteral("Die Kundennummer \"KN00000099\" ist an diesem Standort nicht bekannt!")},
        {"inactive",
         [] {
             // The argument 2 makes the text speak of "Die Kundin"; the other cases have "Der
             // Kunde".
             rehaKunde(Kunde, Rezept, 2);
             exec(QStringLiteral("UPDATE tab_kunden SET IstAktiv=0"));
         },
         Kunde, QStringLiteral("Die Kundin \"Muster, Max\" ist auf inaktiv gesetzt!")},
        {"nothing active",
         [] {
             exec(QStringLiteral(
                 "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID) VALUES "
                 "('KN00000001', 1, 'Max', 'Muster', 1)"));
         },
         Kunde, QStringLiteral("Der Kunde hat keine aktiven Leistungen!")},
        {"starts tomorrow",
         [] {
             // Valid from 12 March, one day after the test's today: the prescription is active but
             // gives nothing yet.
             rehaKunde(Kunde, Rezept);
             exec(QStringLiteral("UPDATE tab_rezepte SET GueltigAb='2026-03-12'"));
         },
         Kunde, QStringLiteral("Der Kunde erhält keine Leistungen am heutigen Tag!")},
        {"used today",
         [] {
             // The day list already has an end for today's visit, so there is nothing left to
             // check out and the card counts as a new attempt.
             rehaKunde(Kunde, Rezept);
             visit(QStringLiteral("BV00000001"), Rezept, QStringLiteral("2026-03-11 08:00:00"));
             exec(QStringLiteral(
                 "INSERT INTO tab_tagesliste VALUES ('BV00000001', 1, '---', '---', '09:00:00')"));
         },
         Kunde, QStringLiteral("Der Kunde hat heute keine verfügbaren Leistungen mehr!")},
    };
    checkIn->paramPlayAllJingles = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These are the tables the setups write to. A row left over could bring a different
        // refusal from the one expected.
        for (const char* t : {"tab_kunden", "tab_rezepte", "tab_besuchsverlauf", "tab_tagesliste"})
            exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        checkIn->infos.clear();
        checkIn->melodies.clear();
        c.setup();
        // A refusal still counts as a card dealt with, so the result is true; the reason is found
        // in the panel only.
        EXPECT_TRUE(checkIn->CheckKunde(c.kunde, Jetzt));
        // The line has to be among those shown, and others may stand beside it.
        EXPECT_TRUE(checkIn->allLines().contains(c.line))
            << checkIn->allLines().join(QLatin1Char('|')).toStdString();
        // Refusals play their warning even when only errors may sound.
        EXPECT_EQ(checkIn->melodies, QStringList{QString::fromLatin1(MelodieWarnung)});
        EXPECT_EQ(checkIn->KundenCount(), 0);
    }
}

TEST_F(CheckInTest, OnlyErrorJinglesSilencesTheAcceptedCheckIn)
{
    rehaKunde(Kunde, Rezept);
    auto backend = std::make_shared<TRecordingMelodyBackend>(false);
    TOstraDevJingle jingle(nullptr, backend);
    jingle.SetSoundDevice(sdSpeaker);
    // The player hears only what the check-in passes on, so a melody held back by the setting does
    // not reach it.
    checkIn->onMelody = [&](const QString& m) { jingle.Play(m); };
    checkIn->paramPlayAllJingles = false;
    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);
    // The visit is written all the same: the setting silences the success and changes nothing
    // else.
    EXPECT_TRUE(checkIn->melodies.isEmpty());

    checkIn->paramPlayAllJingles = true;
    // Two minutes after the visit of 12:00, inside the five minutes in which a second card only
    // warns.
    setNow(QStringLiteral("2026-03-11 12:02:00"));
    EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
    EXPECT_EQ(checkIn->melodies, QStringList{QString::fromLatin1(MelodieWarnung)});
    // The melody plays on while the test continues. The loop waits at most 500 times 10 ms, five
    // seconds, and qWait keeps events running meanwhile.
    for (int i = 0; i < 500 && jingle.isPlaying(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(backend->Events().empty()) << "the warning sounded";
}

TEST_F(CheckInTest, InsuranceCards)
{
    rehaKunde(Kunde, Rezept);
    // This customer belongs to location 2 while the check-in works at location 1.
    exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID) VALUES "
                        "('KN00000005', 2, 'Eva', 'Anders', 2)"));
    // The patient number ties the card to a customer, and the location is that of the card's own
    // row. Cards are current unless the last argument says otherwise.
    const auto card = [](const char* id, int standort, const char* kunde, const char* nr, int archiv = 0) {
        exec(QStringLiteral(
                 "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, VersichertenNr, "
                 "Vorname, Familienname, istArchiv) VALUES (%1, %2, %3, %4, 'Eva', 'Anders', %5)")
                 .arg(q(QString::fromLatin1(id)))
                 .arg(standort)
                 .arg(q(QString::fromLatin1(kunde)), q(QString::fromLatin1(nr)))
                 .arg(archiv));
    };
    card("KV00000001", 1, "KN00000001", "A123456789");
    card("KV00000002", 2, "KN00000005", "B987654321");
    card("KV00000003", 1, "KN00000001", "B987654321", 1); // archived: does not count

    // The number is on a current card of the customer at location 2 and on an archived one of the
    // customer here. If the archived card counted, the customer here would be a match, so the
    // refusal naming Eva Anders shows that it was passed over.
    checkIn->CheckKundeKVK(QStringLiteral("B987654321"), QString(), Jetzt);
    EXPECT_EQ(checkIn->errors, QStringList{QStringLiteral(
                                   "Fehler: Der Kunde Eva Anders ist an diesem Standort nicht erfasst!")});
    // Emptied so that the next comparison sees only the error of the unknown number.
    checkIn->errors.clear();
    checkIn->CheckKundeKVK(QStringLiteral("X000000000"), QString(), Jetzt);
    EXPECT_EQ(checkIn->errors,
              QStringList{QStringLiteral("Fehler: Diese Versichertenkarte kann keinem Kunden\r"
                                         "zugeordnet werden! Versichertennummer=X000000000")});
    checkIn->CheckKundeKVK(QStringLiteral("A123456789"), QString(), Jetzt);
    // The two refused cards before wrote nothing, so the single visit is that of the known card.
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);

    // A number held by two customers checks nobody in.
    card("KV00000004", 1, "KN00000005", "C555555555");
    // Both cards are current and at location 1, so neither archive nor location can decide between
    // the two customers.
    card("KV00000005", 1, "KN00000001", "C555555555");
    checkIn->melodies.clear();
    checkIn->CheckKundeKVK(QStringLiteral("C555555555"), QString(), Jetzt);
    // Still the one visit from before: with two possible holders the check-in picks neither and
    // sounds the warning.
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);
    EXPECT_EQ(checkIn->melodies, QStringList{QString::fromLatin1(MelodieWarnung)});
}
