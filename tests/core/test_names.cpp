// The one rule of a person's shown name: "Name, Vorname", an empty or blank part left out with
// its comma, the same in C++ and on the server, for stored columns of their real lengths.
#include "core/data/sqlhelpers.h"

#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

class NamesTest : public DbTest
{
};

TEST_F(NamesTest, EmptyPartsLeaveNoLoneComma)
{
    // One name of 46 characters stands among short ones, so the joined columns have to carry a
    // long value beside "Max" without cutting it.
    const QString lang = QStringLiteral("Schönberger-Wittkowski-Lüdenscheidt-Hohenstein");
    const struct
    {
        // Null and empty are kept apart on the way to the server, yet both must count as a missing
        // part.
        QString nachname; // a null text stands for NULL
        QString vorname;
        QString zusatz;
        QString shown;
        // The Zusatz follows the Vorname after a blank, "Max von", but takes over the comma when
        // there is no Vorname: "Muster, von".
        QString mitZusatz;
    } cases[] = {
        {QStringLiteral("Muster"), QStringLiteral("Max"), QString(), QStringLiteral("Muster, Max"),
         QStringLiteral("Muster, Max")},
        {QStringLiteral("Muster"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("Muster"),
         QStringLiteral("Muster")},
        {QStringLiteral(""), QStringLiteral("Max"), QString(), QStringLiteral("Max"), QStringLiteral("Max")},
        {QString(), QStringLiteral("Max"), QStringLiteral("von"), QStringLiteral("Max"),
         QStringLiteral("Max von")},
        {QStringLiteral("Muster"), QString(), QStringLiteral("von"), QStringLiteral("Muster"),
         QStringLiteral("Muster, von")},
        {QStringLiteral("  "), QStringLiteral(" Max "), QString(), QStringLiteral("Max"),
         QStringLiteral("Max")},
        {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), QString(), QString()},
        {QString(), QString(), QString(), QString(), QString()},
        {lang, QStringLiteral("Annemarie-Theresa"), QStringLiteral("Freifrau von"),
         lang + QStringLiteral(", Annemarie-Theresa"),
         lang + QStringLiteral(", Annemarie-Theresa Freifrau von")},
    };
    // QStringLiteral("") is empty but not null, so it reaches the server as an empty text; only a
    // null QString becomes the keyword NULL.
    const auto literal = [](const QString& v) {
        return v.isNull() ? QStringLiteral("NULL") : sqlfString(v, true);
    };
    QStringList namen;
    int n = 0;
    // The cases are numbered from 1 because UNION ALL promises no row order; ORDER BY n puts them
    // back beside the array.
    for (const auto& c : cases)
        namen << QStringLiteral("SELECT %1 n, %2 Name_2, %3 Name_1, %4 Namenszusatz")
                     .arg(++n)
                     .arg(literal(c.nachname), literal(c.vorname), literal(c.zusatz));
    // n is sorted by but not selected, so column 0 is the plain name and column 1 the one with
    // Zusatz.
    const TSqlRows rows = Conn().Select(
        QStringLiteral("SELECT ") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
        QStringLiteral(", ") +
        NameMitZusatzSQL(QStringLiteral("Name_2"), QStringLiteral("Name_1"), QStringLiteral("Namenszusatz")) +
        QStringLiteral(" FROM (") + namen.join(QStringLiteral(" UNION ALL ")) +
        QStringLiteral(") namen ORDER BY n"));
    ASSERT_EQ(rows.Rows.size(), qsizetype(std::size(cases)));
    n = 0;
    for (const auto& c : cases) {
        // The index is raised here, so the first case reads row 0 and reports itself as 1. A null
        // QString equals an empty one, so a NULL from the server also fits the blank cases.
        const QVariantList& row = rows.Rows[n++];
        EXPECT_EQ(NameText({c.nachname, c.vorname}), c.shown) << n;
        EXPECT_EQ(row.value(0).toString(), c.shown) << n;
        EXPECT_EQ(row.value(1).toString(), c.mitZusatz) << n;
    }
}

} // namespace
