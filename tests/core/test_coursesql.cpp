/*
 * Checks the text of SQL date literals and the statements for the course pick list and for course
 * dates, both as text and by running them. The fixture's helpers insert courses, series and single
 * dates with chosen ids, and column() reads one column of a result for comparison. The week of 7
 * to 13 December 2026 is the common frame: courses start, end or are cancelled around it. Equal
 * ids are stored at location 2 to show that each join and filter includes the location.
 */
#include "core/data/sqlhelpers.h"

#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlDateLiterals, Formats)
{
    // The single-digit parts show the zero padding. The 600 milliseconds show that fractions are
    // cut off, not rounded up to second 04.
    const TDateTime moment = EncodeDateTime(2026, 3, 7, 9, 5, 3, 600);
    // The flag asks for quotes, with two exceptions: sqlfDayRange quotes both ends even when it is
    // false, and NullDate gives a bare NULL either way. In the format text mm is the month and nn
    // the minute.
    const struct
    {
        QString actual;
        const char* expected;
    } cases[] = {
        {sqlfDateTime(true, moment), "\"2026-03-07 09:05:03\""},
        {sqlfDateTime(false, moment), "2026-03-07 09:05:03"},
        {sqlfDate(true, moment), "\"2026-03-07\""},
        {sqlfTime(true, moment), "\"09:05:03\""},
        {sqlfDayStart(true, moment), "\"2026-03-07 00:00:00\""},
        {sqlfDayEnd(false, moment), "2026-03-07 23:59:59"},
        {sqlfDayRange(false, moment, IncDay(moment, 6)),
         "\"2026-03-07 00:00:00\" AND \"2026-03-13 23:59:59\""},
        {sqlfDateTime(true, NullDate), "NULL"},
        {sqlfDate(false, NullDate), "NULL"},
        {DateTimeToSQL(QStringLiteral("dd.mm.yyyy hh:nn"), true, moment), "\"07.03.2026 09:05\""},
        {sqlfToday(), "BETWEEN CONCAT(CURDATE(),\" 00:00:00\") AND CONCAT(CURDATE(),\" 23:59:59\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

// Monday 7 to Sunday 13 December 2026.
const TDateTime Monday = EncodeDate(2026, 12, 7);
const TDateTime Wednesday = EncodeDate(2026, 12, 9);
const TDateTime Sunday = EncodeDate(2026, 12, 13);

class CourseSqlTest : public DbTest
{
protected:
    // Without an end date the column is set to NULL, which means the course stays open. The values
    // are pasted into the statement as they are, so test names must not contain a single quote.
    void course(const char* id, int location, const char* name, const char* from, const char* to = nullptr)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, "
                                      "GueltigBis) VALUES ('%1', %2, '%3', '%4', %5)")
                           .arg(QLatin1String(id))
                           .arg(location)
                           .arg(QString::fromUtf8(name), QLatin1String(from),
                                to ? QStringLiteral("'%1'").arg(QLatin1String(to)) : QStringLiteral("NULL")));
    }

    // Times are minutes after midnight, so 600 is 10:00 and 1110 is 18:30, and each series date
    // lasts 45 minutes. With the default interval of 2 the weekday of the start date is the day
    // that repeats; the daily course passes 1.
    void series(const char* id, int location, const char* courseId, const char* from, int startMinute,
                int interval = 2, const char* to = nullptr)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, "
                           "GueltigBis, Zeit_Start, Zeit_Ende, SerieIntervall) VALUES "
                           "('%1', %2, '%3', '%4', %5, %6, %7, %8)")
                .arg(QLatin1String(id))
                .arg(location)
                .arg(QLatin1String(courseId), QLatin1String(from),
                     to ? QStringLiteral("'%1'").arg(QLatin1String(to)) : QStringLiteral("NULL"))
                .arg(startMinute)
                .arg(startMinute + 45)
                .arg(interval));
    }

    // Each single date runs from minute 600 to 660, that is from 10:00 to 11:00.
    void singleDate(const char* id, int location, const char* courseId, const char* day)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kurse_termine (Termin_ID, Standort_ID, Kurs_ID, Datum, "
                           "Zeit_Start, Zeit_Ende) VALUES ('%1', %2, '%3', '%4', 600, 660)")
                .arg(QLatin1String(id))
                .arg(location)
                .arg(QLatin1String(courseId), QLatin1String(day)));
    }

    // Returns one column as text in row order. The index follows the select list of the statement:
    // both builders put the location in column 0, while the course id is column 2 in the pick list
    // and column 1 in the course dates.
    QStringList column(const QString& sql, int index)
    {
        QStringList values;
        for (const QVariantList& row : Conn().Select(sql).Rows)
            values << row.at(index).toString();
        return values;
    }
};

TEST_F(CourseSqlTest, PickListHoldsTheCoursesRunningInTheWeek)
{
    course("KL00000001", 1, "Rücken", "2026-01-01");
    series("TM00000001", 1, "KL00000001", "2026-01-05", 600);  // Mondays 10:00
    series("TM00000002", 1, "KL00000001", "2026-01-08", 1110); // Thursdays 18:30
    course("KL00000002", 1, "Endet Mittwoch", "2026-01-01", "2026-12-09");
    series("TM00000003", 1, "KL00000002", "2026-01-06", 540); // Tuesdays
    // Ends on Sunday 6 December, one day before the week asked for.
    course("KL00000003", 1, "Vorbei", "2026-01-01", "2026-12-06");
    series("TM00000004", 1, "KL00000003", "2026-01-06", 540);
    course("KL00000004", 1, "Neu ab Donnerstag", "2026-12-10");
    series("TM00000005", 1, "KL00000004", "2026-12-10", 480);
    course("KL00000005", 1, "Täglich", "2026-01-01");
    // The daily course runs all through the week, yet it is absent from the first list and appears
    // in the second, which is built with other flags.
    series("TM00000006", 1, "KL00000005", "2026-01-01", 480, 1);
    course("KL00000001", 2, "Andere Stelle", "2026-01-01");
    series("TM00000001", 2, "KL00000001", "2026-01-05", 600);

    // The day given is a Wednesday, but the whole week around it counts: the course that ends that
    // day and the one that starts on Thursday both belong in the list.
    const QString sql = KursAuswahlSQL(QStringLiteral("1"), true, true, Wednesday, false, false, false) +
                        QStringLiteral("ORDER BY Kurs_ID");
    // The two extra rows lead because # and 0 sort before K. The later call passes false for both
    // leading flags and gets neither of them.
    EXPECT_EQ(column(sql, 2), (QStringList{QStringLiteral("##########"), QStringLiteral("0000000000"),
                                           QStringLiteral("KL00000001"), QStringLiteral("KL00000002"),
                                           QStringLiteral("KL00000004")}));
    // The label joins the course name with the weekday and start time of each of its series, so
    // two series still make one row.
    EXPECT_EQ(column(sql, 1).at(2), QStringLiteral("Rücken Mo 10:00 Do 18:30"));
    EXPECT_EQ(column(sql, 1).at(0), QStringLiteral("--- Kurs auswählen ---"));

    const QString all = KursAuswahlSQL(QStringLiteral("1"), false, false, Sunday, true, false, true) +
                        QStringLiteral("ORDER BY Kurs_ID");
    EXPECT_EQ(column(all, 2), (QStringList{QStringLiteral("KL00000001"), QStringLiteral("KL00000002"),
                                           QStringLiteral("KL00000003"), QStringLiteral("KL00000004"),
                                           QStringLiteral("KL00000005")}));

    // A location text that is no number stays one value: it cannot add conditions.
    for (const QString& hostile :
         {QStringLiteral("1 OR ku.Standort_ID=2"), QStringLiteral("1\\\" OR 1 -- ")}) {
        // Checks the text as well as the result: the value must not follow the equals sign
        // unquoted, and no row of location 2 may come back.
        const QString sql = KursAuswahlSQL(hostile, false, false, Sunday, true, false, true);
        EXPECT_FALSE(sql.contains(QStringLiteral("=1 OR"))) << qPrintable(sql);
        EXPECT_EQ(column(sql, 0).count(QStringLiteral("2")), 0) << qPrintable(hostile);
        const QString dates = KursTermineSQL(hostile, QString(), true, Monday, Sunday, true, false);
        EXPECT_EQ(column(dates, 0).count(QStringLiteral("2")), 0) << qPrintable(hostile);
    }
    // A number with a leading blank still counts as a number and is written without quotes or
    // blank.
    EXPECT_TRUE(KursAuswahlSQL(QStringLiteral(" 1"), false, false, Sunday, true, false, true)
                    .contains(QStringLiteral("AND ku.Standort_ID =1\r\n")));
}

TEST_F(CourseSqlTest, CourseDatesOfOneLocationAndCourse)
{
    const QString text = KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000001"), false, Monday,
                                        Sunday, false, false);
    // The statement carries its own calendar, one SELECT for each day. The first names the column
    // D and the rest follow with UNION, so seven days give six of them.
    EXPECT_TRUE(text.contains(QStringLiteral("SELECT \"2026-12-07\" D\r\n")));
    EXPECT_EQ(text.count(QStringLiteral("UNION SELECT ")), 6);
    EXPECT_TRUE(text.contains(QStringLiteral("UNION SELECT \"2026-12-13\" \r\n")));

    course("KL00000001", 1, "Rücken", "2026-01-01");
    // The first occurrence, 30 November, lies before the week; Monday 7 December is the second
    // one.
    series("TM00000001", 1, "KL00000001", "2026-11-30", 600); // Mondays
    singleDate("ET00000001", 1, "KL00000001", "2026-12-10");
    course("KL00000002", 1, "Nacken", "2026-01-01");
    singleDate("ET00000002", 1, "KL00000002", "2026-12-11");
    // The same ids at another location must not leak in, nor cancel dates here.
    course("KL00000001", 2, "Fremd", "2026-01-01");
    series("TM00000001", 2, "KL00000001", "2026-11-30", 600);
    singleDate("ET00000001", 2, "KL00000001", "2026-12-10");
    singleDate("ET00000003", 2, "KL00000001", "2026-12-12");
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kurse_serienex (QuellTermin_ID, Standort_ID, SeriePos) "
                                  "VALUES ('TM00000001', 2, 1)"));

    const QString order = QStringLiteral("ORDER BY Beginn ASC, Bezeichnung ASC");
    // Minute 600 is added to the day to give 10:00. The fraction .000 comes from the way a date
    // with time is turned into text.
    EXPECT_EQ(column(text + order, 9), (QStringList{QStringLiteral("2026-12-07T10:00:00.000"),
                                                    QStringLiteral("2026-12-10T10:00:00.000")}));
    EXPECT_EQ(column(text + order, 1),
              (QStringList{QStringLiteral("KL00000001"), QStringLiteral("KL00000001")}));

    const QString all =
        KursTermineSQL(QStringLiteral("1"), QStringLiteral("KL00000001"), false, Monday, Sunday, true, false);
    // Course KL00000001 is still passed, but with the sixth argument true the date of KL00000002
    // is listed too. The single dates of location 2 stay out.
    EXPECT_EQ(column(all + order, 2), (QStringList{QStringLiteral("TM00000001"), QStringLiteral("ET00000001"),
                                                   QStringLiteral("ET00000002")}));
    for (const QString& location : column(all, 0))
        EXPECT_EQ(location, QStringLiteral("1"));

    // A cancelled occurrence at this location drops out.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kurse_serienex (QuellTermin_ID, Standort_ID, SeriePos) "
                                  "VALUES ('TM00000001', 1, 1)"));
    // SeriePos counts from 0: position 0 is 30 November and position 1 is 7 December. Cancelling
    // position 1 therefore removes the Monday and leaves only the single date.
    EXPECT_EQ(column(text + order, 2), QStringList{QStringLiteral("ET00000001")});

    // Without rows, but with the columns, and open to the caller's ORDER BY.
    const TSqlRows none = Conn().Select(
        KursTermineSQL(QStringLiteral("1"), QString(), false, Monday, Sunday, true, true) + order);
    EXPECT_TRUE(none.Rows.isEmpty());
    // The last argument, set to true, empties the result but keeps all 13 columns, so code that
    // looks up columns by name works without rows.
    EXPECT_EQ(none.Columns.size(), 13);
    // A range without days still gives a valid statement.
    EXPECT_TRUE(column(KursTermineSQL(QStringLiteral("1"), QString(), false, Sunday, Monday, true, false), 0)
                    .isEmpty());
}

} // namespace
