// The occurrence rule of course intervals, and that the server's course-date statements follow it.
#include "checkin/courses/kursdb.h"
#include "checkin/courses/kursserie.h"
#include "core/data/sqlhelpers.h"
#include "coursefixture.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// Midnight of the day, a value without a time part, so a test can add a time of day as a fraction:
// + 0.75 is 18:00.
TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The position is the number of whole intervals since the first day, and a day is on the rhythm
// when no days are left over. Weekly, day 13 is one whole week and six days, so it is off the
// rhythm and still has position 1. A position alone therefore does not show that a date takes
// place. The kinds 0 and 5 are not known: they give no rhythm and position 0 even on days 7 and
// 28.
TEST(KursSerie, RhythmAndPositionByKind)
{
    const TDateTime ab = D(2026, 3, 3); // a Tuesday
    const struct
    {
        int kind;
        int days; // after the first day
        bool onRhythm;
        int pos;
    } cases[] = {
        {kiTaeglich, 0, true, 0},
        {kiTaeglich, 9, true, 9},
        {kiWoechentlich, 0, true, 0},
        {kiWoechentlich, 6, false, 0},
        {kiWoechentlich, 7, true, 1},
        {kiWoechentlich, 13, false, 1},
        {kiWoechentlich, 70, true, 10},
        {ki14Taegig, 7, false, 0},
        {ki14Taegig, 14, true, 1},
        {ki14Taegig, 27, false, 1},
        {ki28Taegig, 14, false, 0},
        {ki28Taegig, 56, true, 2},
        {0, 7, false, 0},
        {5, 28, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " day " << c.days);
        // The first day stays position 0 and on the rhythm at 18:00 too, so the fraction must be
        // cut off before the days are divided; otherwise 0.75 would be left over.
        const TDateTime day = IncDay(ab, c.days) + 0.75; // the time of day does not count
        EXPECT_EQ(KursImRhythmus(c.kind, ab, day), c.onRhythm);
        EXPECT_EQ(KursSeriePos(c.kind, ab, day), c.pos);
    }
}

// A day counts only if the interval and the course both cover it and its position is not
// cancelled. Of the four Tuesdays from 03.03. to 24.03., the first lies before the course and the
// third is cancelled, which leaves 10.03. and 24.03.
TEST(KursSerie, ValidityOfIntervalAndCourseAndCancellations)
{
    TKursIntervall i;
    i.Serien_ID = QStringLiteral("TM00000001");
    i.SerieIntervall = kiWoechentlich;
    // The positions are counted from here. The later start of the course removes 03.03. but does
    // not shift the count, so 10.03. is #1 and not #0.
    i.GueltigAb = D(2026, 3, 3);
    i.GueltigBis = D(2026, 3, 24); // the last Tuesday itself still counts
    i.KursAb = D(2026, 3, 10);     // the course starts a week later
    // Times are minutes after midnight: 1050 = 17 * 60 + 30 is 17:30, and 1095 is 18:15.
    i.Zeit_Start = 1050;
    i.Zeit_Ende = 1095;
    // Cancellations are positions, not dates: 2 is 14 days after 03.03., the 17.03.
    i.Ausfaelle = {2};

    QStringList days;
    // The period is wider than the validity on both sides, so the limits of the result must come
    // from the interval and the course and not from the period asked for.
    for (const TKursTermin& t : KursTermine(i, D(2026, 2, 23), D(2026, 4, 5)))
        days << FormatDateTime(QStringLiteral("dd.mm. hh:nn-"), t.Beginn) +
                    FormatDateTime(QStringLiteral("hh:nn"), t.Ende) + QStringLiteral(" #") +
                    QString::number(t.SeriePos);
    EXPECT_EQ(days, (QStringList{QStringLiteral("10.03. 17:30-18:15 #1"),
                                 QStringLiteral("24.03. 17:30-18:15 #3")}));

    // One day before the last Tuesday: the end of the course wins although the interval itself
    // still covers 24.03.
    i.KursBis = D(2026, 3, 23);
    EXPECT_FALSE(KursFindetStatt(i, D(2026, 3, 24)));
    int pos = -1;
    // NullDate is a course without an end, so the same day takes place again. The -1 in pos makes
    // sure that the 3 was written by the call: 21 days after the start, divided by 7.
    i.KursBis = NullDate;
    EXPECT_TRUE(KursFindetStatt(i, D(2026, 3, 24), &pos));
    EXPECT_EQ(pos, 3);
}

// Two ways to the same list of texts: fromRule loads the intervals and works out the dates in C++,
// fromServer lets the course-date statement do it. Because both write the same format, a test can
// compare the lists directly and a failure shows the date that differs.
class KursSerieDbTest : public CourseTest
{
protected:
    // The occurrences as "Serien_ID|yyyy-mm-dd|pos|hh:nn|hh:nn", sorted.
    static QStringList fromRule(TConnection& c, TDateTime from, TDateTime to)
    {
        QStringList out;
        for (const TKursIntervall& i : LadeKursIntervalle(c, 1, QString()))
            for (const TKursTermin& t : KursTermine(i, from, to))
                out << t.Serien_ID + QLatin1Char('|') +
                           FormatDateTime(QStringLiteral("yyyy-mm-dd"), t.Datum) + QLatin1Char('|') +
                           QString::number(t.SeriePos) + QLatin1Char('|') +
                           FormatDateTime(QStringLiteral("hh:nn"), t.Beginn) + QLatin1Char('|') +
                           FormatDateTime(QStringLiteral("hh:nn"), t.Ende);
        // Neither way promises an order, so both lists are sorted before they are compared.
        // Duplicates stay in, so a date that one side gives twice is a difference too.
        out.sort();
        return out;
    }
    // The statement becomes the derived table k and must deliver the columns named here. Rows with
    // SerieIntervall 0 are single dates, which the C++ rule does not know, so they are filtered
    // out before the comparison.
    static QStringList fromServer(const QString& sql)
    {
        QStringList out;
        const TSqlRows r =
            Conn().Select(QStringLiteral("SELECT Serien_ID, CAST(Beginn AS DATE), SeriePos, "
                                         "DATE_FORMAT(Beginn,'%H:%i'), DATE_FORMAT(Ende,'%H:%i') "
                                         "FROM (") +
                          sql + QStringLiteral(") k WHERE SerieIntervall > 0"));
        // Qt writes the month as MM, FormatDateTime as mm with nn for minutes, and the server uses
        // %i for minutes. The three notations must give the same text here as in fromRule, or
        // equal dates would count as different.
        for (const QVariantList& row : r.Rows)
            out << row.at(0).toString() + QLatin1Char('|') +
                       row.at(1).toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('|') +
                       row.at(2).toString() + QLatin1Char('|') + row.at(3).toString() + QLatin1Char('|') +
                       row.at(4).toString();
        out.sort();
        return out;
    }
};

// A table of intervals of every kind, with ends, course ends, cancellations and the same ids at
// another location: the rule and the course-date statement give the same dates and positions.
TEST_F(KursSerieDbTest, TheServerStatementFollowsTheRule)
{
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    // Without a kind the interval is weekly, and its dates last 45 minutes: 600 is 10:00, and the
    // spot checks below expect the end at 10:45.
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"), 600);
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-04"), 1050,
          3, QStringLiteral("2026-04-15"));
    // Starts before the period that is compared, so its positions have to be counted from a day
    // outside that period.
    serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-02-05"), 480,
          4);
    serie(QStringLiteral("TM00000004"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-10"), 420, 1,
          QStringLiteral("2026-03-20"));
    // Minute 0 is the lower edge of the day; both ways must agree on a date that begins at
    // midnight.
    serie(QStringLiteral("TM00000005"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-30"), 0);
    serie(QStringLiteral("TM00000007"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-02"), 600,
          5);
    // Position 2 of the Tuesdays from 03.03. is 17.03.; position 3 of the daily interval from
    // 10.03. is 13.03.
    ausfall(QStringLiteral("TM00000001"), 1, 2);
    ausfall(QStringLiteral("TM00000004"), 1, 3);
    kurs(QStringLiteral("KL00000002"), 1, QStringLiteral("Kurz"), QStringLiteral("2026-03-15"),
         QStringLiteral("2026-04-10"));
    // The interval begins in January, its course only on 15.03. The first date within the course
    // is Monday 16.03., 70 days after the start and thus position 10. 1395 is 23:15, so the end
    // falls on midnight.
    serie(QStringLiteral("TM00000006"), 1, QStringLiteral("KL00000002"), QStringLiteral("2026-01-05"), 1395);
    // The same ids at another location, with a cancellation of their own.
    kurs(QStringLiteral("KL00000001"), 2, QStringLiteral("Fremd"), QStringLiteral("2025-01-01"));
    // Serien_ID is unique only together with the location. If a join left the location out, the
    // Thursdays from 05.03. would appear among the dates, and the cancellation of position 1 would
    // remove 10.03. from location 1.
    serie(QStringLiteral("TM00000001"), 2, QStringLiteral("KL00000001"), QStringLiteral("2026-03-05"), 600);
    ausfall(QStringLiteral("TM00000001"), 2, 1);

    const TDateTime from = D(2026, 3, 1);
    const TDateTime to = D(2026, 5, 10);
    const QStringList rule = fromRule(conn(), from, to);
    const QStringList server =
        fromServer(KursTermineSQL(QStringLiteral("1"), QString(), true, from, to, true, false));
    EXPECT_EQ(server, rule);
    // Spot checks that the table means what it says.
    EXPECT_FALSE(rule.contains(QStringLiteral("TM00000001|2026-03-17|2|10:00|10:45")));
    EXPECT_TRUE(rule.contains(QStringLiteral("TM00000001|2026-03-24|3|10:00|10:45")));
    // The last day of the interval still counts: 42 days after 04.03. is 15.04., position 3 in
    // steps of 14 days.
    EXPECT_TRUE(rule.contains(QStringLiteral("TM00000002|2026-04-15|3|17:30|18:15")));
    // 1395 + 45 = 1440 minutes is printed as 00:00. The text carries the day of the beginning, so
    // the date stays under 16.03. although it ends on the next day.
    EXPECT_TRUE(rule.contains(QStringLiteral("TM00000006|2026-03-16|10|23:15|00:00")));
    // 98 days after the start would be position 14, but the course ended on 10.04.
    EXPECT_FALSE(rule.contains(QStringLiteral("TM00000006|2026-04-13|14|23:15|00:00")));
    // From 10.03. to 20.03. there are eleven days, both ends included, less the cancelled 13.03.
    EXPECT_EQ(rule.filter(QStringLiteral("TM00000004|")).size(), 10);
    EXPECT_TRUE(rule.filter(QStringLiteral("TM00000007|")).isEmpty());

    // Without daily intervals, for one course: the same again.
    QStringList weekly = rule;
    // TM00000004 goes because it is daily, TM00000006 because it belongs to the other course. The
    // 14-day interval stays in the list.
    weekly.removeIf([](const QString& s) {
        return s.startsWith(QLatin1String("TM00000004|")) || s.startsWith(QLatin1String("TM00000006|"));
    });
    EXPECT_EQ(fromServer(KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000001"), false, from, to,
                                        false, false)),
              weekly);

    // The counts of the screens' course dates are the assignments valid on the day.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-01"),
              QStringLiteral("2026-03-10"));
    // On 03.03. only the first assignment is valid. On 10.03. the first still counts on its last
    // day and this one already on its first, which makes 2. The third belongs to location 2 and
    // must not raise either count.
    zuordnung(QStringLiteral("RR00000002"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-10"));
    zuordnung(QStringLiteral("RR00000003"), 2, QStringLiteral("TM00000001"), QStringLiteral("2026-03-01"));
    QStringList counts;
    for (const TKursTerminZeile& z :
         LadeKursTermine(conn(), 1, QStringLiteral("KL00000001"), D(2026, 3, 2), D(2026, 3, 15), false))
        if (z.Serien_ID == QLatin1String("TM00000001"))
            counts << FormatDateTime(QStringLiteral("dd.mm."), z.Beginn) + QLatin1Char('=') +
                          QString::number(z.AnzTN);
    EXPECT_EQ(counts, (QStringList{QStringLiteral("03.03.=1"), QStringLiteral("10.03.=2")}));
    // The same counts straight from the statement, without the C++ loader in between. GROUP_CONCAT
    // puts them into one value in the order of the dates, so 03.03. with 1 comes before 10.03.
    // with 2.
    const QString sqlCount = value(QStringLiteral("SELECT GROUP_CONCAT(AnzTN ORDER BY Beginn) FROM (") +
                                   KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000001"), false,
                                                  D(2026, 3, 2), D(2026, 3, 15), false, false) +
                                   QStringLiteral(") k WHERE Serien_ID = 'TM00000001'"));
    EXPECT_EQ(sqlCount, QStringLiteral("1,2"));
}

// One interval per row, each on its own course: whether it takes place on the day and at which
// position, by the rule in C++, by its statement fragment and by the course-date statement, all
// on the server's data. Single dates come from the course-date statement alone and neither follow
// nor break the rhythm of an interval.
TEST_F(KursSerieDbTest, OneRuleInCppAndSql)
{
    // An end given as nullptr leaves the interval or the course open.
    struct Case
    {
        const char* what;
        int kind;
        const char* from; // the interval; a Tuesday unless told
        const char* to;
        const char* courseFrom;
        const char* courseTo;
        int cancelled; // position, -1 none
        const char* day;
        bool takesPlace;
        // Compared only where the date takes place. Every row also uses it as the position of the
        // cancellation at the other location, so in the rows that take place that foreign
        // cancellation would hit exactly the expected date if the location were ignored.
        int pos;
    };
    // The positions run on through cancelled dates and through the time before the course: 17.03.
    // is 14 days after 03.03. and has position 2, whether 10.03. was cancelled or the course began
    // only on 11.03.
    const Case cases[] = {
        {"weekly, first day", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-03",
         true, 0},
        {"weekly, a week on", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-10",
         true, 1},
        {"weekly, other weekday", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", nullptr, -1,
         "2026-03-11", false, 0},
        {"weekly, before its start", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", nullptr, -1,
         "2026-02-24", false, 0},
        {"14 days, in its week", ki14Taegig, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-17",
         true, 1},
        {"14 days, off week", ki14Taegig, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-10",
         false, 0},
        {"28 days, in its week", ki28Taegig, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-31",
         true, 1},
        {"28 days, two weeks on", ki28Taegig, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-17",
         false, 0},
        {"daily", kiTaeglich, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-05", true, 2},
        {"cancelled", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", nullptr, 1, "2026-03-10", false,
         0},
        {"a week after the cancelled one", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", nullptr, 1,
         "2026-03-17", true, 2},
        {"14 days, cancelled", ki14Taegig, "2026-03-03", nullptr, "2026-01-01", nullptr, 1, "2026-03-17",
         false, 0},
        {"interval ends that day", kiWoechentlich, "2026-03-03", "2026-03-10", "2026-01-01", nullptr, -1,
         "2026-03-10", true, 1},
        {"interval ended the day before", kiWoechentlich, "2026-03-03", "2026-03-09", "2026-01-01", nullptr,
         -1, "2026-03-10", false, 0},
        {"course ended the day before", kiWoechentlich, "2026-03-03", nullptr, "2026-01-01", "2026-03-09", -1,
         "2026-03-10", false, 0},
        {"course starts the day after", kiWoechentlich, "2026-03-03", nullptr, "2026-03-11", nullptr, -1,
         "2026-03-10", false, 0},
        {"course started meanwhile", kiWoechentlich, "2026-03-03", nullptr, "2026-03-11", nullptr, -1,
         "2026-03-17", true, 2},
        {"unknown kind", 5, "2026-03-03", nullptr, "2026-01-01", nullptr, -1, "2026-03-10", false, 0},
    };
    const auto text = [](const char* s) { return s ? QString::fromLatin1(s) : QString(); };
    int n = 0;
    // All rows are stored before the first is checked, so each statement has to pick its own
    // interval from among the others.
    for (const Case& c : cases) {
        const QString kursID = QStringLiteral("KL%1").arg(++n, 8, 10, QLatin1Char('0'));
        const QString serienID = QStringLiteral("TM%1").arg(n, 8, 10, QLatin1Char('0'));
        kurs(kursID, 1, QStringLiteral("Kurs"), text(c.courseFrom), text(c.courseTo));
        serie(serienID, 1, kursID, text(c.from), 600, c.kind, text(c.to));
        // Position 0 is a date that can be cancelled, which is why "none" is -1 and the test is >=
        // 0.
        if (c.cancelled >= 0)
            ausfall(serienID, 1, c.cancelled);
        // The same cancellation at another location never counts here.
        ausfall(serienID, 2, c.pos);
    }
    // The ids are built from the row number, as KL00000001 and TM00000001 for the first row. The
    // count starts again and runs through the cases in the same order, so that each case finds its
    // own data.
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString kursID = QStringLiteral("KL%1").arg(++n, 8, 10, QLatin1Char('0'));
        const QString serienID = QStringLiteral("TM%1").arg(n, 8, 10, QLatin1Char('0'));
        const QDate d = QDate::fromString(text(c.day), Qt::ISODate);
        const TDateTime day = D(d.year(), d.month(), d.day());

        const QList<TKursIntervall> intervalle = LadeKursIntervalle(conn(), 1, kursID);
        // Stops here if the interval is missing, since first() must not be called on an empty
        // list.
        ASSERT_EQ(intervalle.size(), 1);
        int pos = -1;
        EXPECT_EQ(KursFindetStatt(intervalle.first(), day, &pos), c.takesPlace) << "C++";
        if (c.takesPlace) {
            EXPECT_EQ(pos, c.pos) << "C++";
        }

        const QString tag = sqlfDate(true, day);
        // The two fragments are expressions over the aliases ks and ku, so they need a FROM that
        // provides both. The condition stands in the SELECT and not in the WHERE: a day without a
        // date still gives one row, starting with 0, and the position is worked out regardless.
        // For that reason the position is compared only when the first column is 1.
        const QStringList fragment =
            rows(QStringLiteral("SELECT IF(") +
                 KursFindetStattSQL(QStringLiteral("ks"), QStringLiteral("ku"), tag, true) +
                 QStringLiteral(",1,0), ") + KursSeriePosSQL(QStringLiteral("ks"), tag, true) +
                 QStringLiteral(" FROM tab_kurs_serien ks INNER JOIN tab_kurse ku USING(Kurs_ID,Standort_ID) "
                                "WHERE ks.Standort_ID = 1 AND ks.Serien_ID = ") +
                 q(serienID));
        ASSERT_EQ(fragment.size(), 1);
        EXPECT_EQ(fragment.first().startsWith(QLatin1String("1|")), c.takesPlace) << "statement fragment";
        if (c.takesPlace) {
            EXPECT_EQ(fragment.first(), QStringLiteral("1|%1").arg(c.pos)) << "statement fragment";
        }

        // First and last day are the same, so an interval can give one date at most, and an empty
        // list means that it does not take place.
        const QStringList dates =
            fromServer(KursTermineSQL(QStringLiteral("1"), kursID, true, day, day, false, false));
        EXPECT_EQ(dates, c.takesPlace ? QStringList{serienID + QStringLiteral("|") + text(c.day) +
                                                    QStringLiteral("|%1|10:00|10:45").arg(c.pos)}
                                      : QStringList())
            << "course-date statement";
        // Without daily intervals, the daily one is never a course date.
        if (c.kind == kiTaeglich) {
            EXPECT_TRUE(fromServer(KursTermineSQL(QStringLiteral("1"), kursID, false, day, day, false, false))
                            .isEmpty());
        }
    }

    // A single date of a course whose weekly date is cancelled that day, outside the course's
    // validity: it is listed on its own day only, and the cancelled date stays away.
    kurs(QStringLiteral("KL00000099"), 1, QStringLiteral("Einzeln"), QStringLiteral("2026-03-01"),
         QStringLiteral("2026-03-05"));
    // Position 0, the 03.03., is cancelled, and the next Tuesday, 10.03., comes after the end of
    // the course on 05.03. The interval therefore has no date left.
    serie(QStringLiteral("TM00000099"), 1, QStringLiteral("KL00000099"), QStringLiteral("2026-03-03"), 600);
    ausfall(QStringLiteral("TM00000099"), 1, 0);
    // One single date lies on the day of the cancelled one but at 9:00 (minute 540), the other a
    // week after the end of the course.
    exec(QStringLiteral("INSERT INTO tab_kurse_termine (Termin_ID, Standort_ID, Kurs_ID, Datum, Zeit_Start, "
                        "Zeit_Ende) VALUES ('ET00000001', 1, 'KL00000099', '2026-03-03', 540, 600), "
                        "('ET00000002', 1, 'KL00000099', '2026-03-12', 540, 600)"));
    QStringList all;
    // Read directly and not through fromServer, which would drop these rows because their
    // SerieIntervall is 0.
    for (const QVariantList& row :
         Conn()
             .Select(
                 QStringLiteral("SELECT Serien_ID, CAST(Beginn AS CHAR), SerieIntervall, SeriePos FROM (") +
                 KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000099"), true, D(2026, 3, 2),
                                D(2026, 3, 15), false, false) +
                 QStringLiteral(") k ORDER BY Beginn"))
             .Rows)
        all << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString() + QLatin1Char('|') +
                   row.value(2).toString() + QLatin1Char('|') + row.value(3).toString();
    // A single date carries its Termin_ID in the column Serien_ID, with kind and position 0. Code
    // that reads this column must look at SerieIntervall to tell the two apart.
    EXPECT_EQ(all, (QStringList{QStringLiteral("ET00000001|2026-03-03 09:00:00|0|0"),
                                QStringLiteral("ET00000002|2026-03-12 09:00:00|0|0")}));
    // The single dates do not appear in this call either, although both days lie in the period.
    EXPECT_TRUE(LadeKursTermine(conn(), 1, QStringLiteral("KL00000099"), D(2026, 3, 2), D(2026, 3, 15), true)
                    .isEmpty())
        << "the cancelled date is the interval's only one within the course";
}

} // namespace
