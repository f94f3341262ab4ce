// The occurrence rule of course intervals, and that the server's course-date statements follow it.
#include "checkin/courses/kursdb.h"
#include "checkin/courses/kursserie.h"
#include "core/data/sqlhelpers.h"
#include "coursefixture.h"

#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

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
        const TDateTime day = IncDay(ab, c.days) + 0.75; // the time of day does not count
        EXPECT_EQ(KursImRhythmus(c.kind, ab, day), c.onRhythm);
        EXPECT_EQ(KursSeriePos(c.kind, ab, day), c.pos);
    }
}

TEST(KursSerie, ValidityOfIntervalAndCourseAndCancellations)
{
    TKursIntervall i;
    i.Serien_ID = QStringLiteral("TM00000001");
    i.SerieIntervall = kiWoechentlich;
    i.GueltigAb = D(2026, 3, 3);
    i.GueltigBis = D(2026, 3, 24); // the last Tuesday itself still counts
    i.KursAb = D(2026, 3, 10);     // the course starts a week later
    i.Zeit_Start = 1050;
    i.Zeit_Ende = 1095;
    i.Ausfaelle = {2};

    QStringList days;
    for (const TKursTermin& t : KursTermine(i, D(2026, 2, 23), D(2026, 4, 5)))
        days << FormatDateTime(QStringLiteral("dd.mm. hh:nn-"), t.Beginn) +
                    FormatDateTime(QStringLiteral("hh:nn"), t.Ende) + QStringLiteral(" #") +
                    QString::number(t.SeriePos);
    EXPECT_EQ(days, (QStringList{QStringLiteral("10.03. 17:30-18:15 #1"),
                                 QStringLiteral("24.03. 17:30-18:15 #3")}));

    i.KursBis = D(2026, 3, 23);
    EXPECT_FALSE(KursFindetStatt(i, D(2026, 3, 24)));
    int pos = -1;
    i.KursBis = NullDate;
    EXPECT_TRUE(KursFindetStatt(i, D(2026, 3, 24), &pos));
    EXPECT_EQ(pos, 3);
}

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
        out.sort();
        return out;
    }
    static QStringList fromServer(const QString& sql)
    {
        QStringList out;
        const TSqlRows r =
            Conn().Select(QStringLiteral("SELECT Serien_ID, CAST(Beginn AS DATE), SeriePos, "
                                         "DATE_FORMAT(Beginn,'%H:%i'), DATE_FORMAT(Ende,'%H:%i') "
                                         "FROM (") +
                          sql + QStringLiteral(") k WHERE SerieIntervall > 0"));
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
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"), 600);
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-04"), 1050,
          3, QStringLiteral("2026-04-15"));
    serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-02-05"), 480,
          4);
    serie(QStringLiteral("TM00000004"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-10"), 420, 1,
          QStringLiteral("2026-03-20"));
    serie(QStringLiteral("TM00000005"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-30"), 0);
    serie(QStringLiteral("TM00000007"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-02"), 600,
          5);
    ausfall(QStringLiteral("TM00000001"), 1, 2);
    ausfall(QStringLiteral("TM00000004"), 1, 3);
    kurs(QStringLiteral("KL00000002"), 1, QStringLiteral("Kurz"), QStringLiteral("2026-03-15"),
         QStringLiteral("2026-04-10"));
    serie(QStringLiteral("TM00000006"), 1, QStringLiteral("KL00000002"), QStringLiteral("2026-01-05"), 1395);
    // The same ids at another location, with a cancellation of their own.
    kurs(QStringLiteral("KL00000001"), 2, QStringLiteral("Fremd"), QStringLiteral("2025-01-01"));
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
    EXPECT_TRUE(rule.contains(QStringLiteral("TM00000002|2026-04-15|3|17:30|18:15")));
    EXPECT_TRUE(rule.contains(QStringLiteral("TM00000006|2026-03-16|10|23:15|00:00")));
    EXPECT_FALSE(rule.contains(QStringLiteral("TM00000006|2026-04-13|14|23:15|00:00")));
    EXPECT_EQ(rule.filter(QStringLiteral("TM00000004|")).size(), 10);
    EXPECT_TRUE(rule.filter(QStringLiteral("TM00000007|")).isEmpty());

    // Without daily intervals, for one course: the same again.
    QStringList weekly = rule;
    weekly.removeIf([](const QString& s) {
        return s.startsWith(QLatin1String("TM00000004|")) || s.startsWith(QLatin1String("TM00000006|"));
    });
    EXPECT_EQ(fromServer(KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000001"), false, from, to,
                                        false, false)),
              weekly);

    // The counts of the screens' course dates are the assignments valid on the day.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-01"),
              QStringLiteral("2026-03-10"));
    zuordnung(QStringLiteral("RR00000002"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-10"));
    zuordnung(QStringLiteral("RR00000003"), 2, QStringLiteral("TM00000001"), QStringLiteral("2026-03-01"));
    QStringList counts;
    for (const TKursTerminZeile& z :
         LadeKursTermine(conn(), 1, QStringLiteral("KL00000001"), D(2026, 3, 2), D(2026, 3, 15), false))
        if (z.Serien_ID == QLatin1String("TM00000001"))
            counts << FormatDateTime(QStringLiteral("dd.mm."), z.Beginn) + QLatin1Char('=') +
                          QString::number(z.AnzTN);
    EXPECT_EQ(counts, (QStringList{QStringLiteral("03.03.=1"), QStringLiteral("10.03.=2")}));
    const QString sqlCount = value(QStringLiteral("SELECT GROUP_CONCAT(AnzTN ORDER BY Beginn) FROM (") +
                                   KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000001"), false,
                                                  D(2026, 3, 2), D(2026, 3, 15), false, false) +
                                   QStringLiteral(") k WHERE Serien_ID = 'TM00000001'"));
    EXPECT_EQ(sqlCount, QStringLiteral("1,2"));
}

} // namespace
