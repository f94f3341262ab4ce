/*
 * Checks the helpers that build SQL text, first by comparing exact strings and then by letting the
 * database server read the literals back. The exact cases fix quoting, number format and the
 * wording of whole fragments. The round trips feed awkward random texts through literals, key
 * lists, key conditions and name filters, cut the literal out of the result and select it. What
 * comes back must be the text that went in, so an escaping mistake shows even where no expected
 * string was written down. Dataset filters follow other rules and are tried on a TMemTable.
 */
#include "core/data/keypackages.h"
#include "core/data/sqlhelpers.h"

#include "platform/clientdataset.h"

#include "support/dbfixture.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// One input with the literal expected from each of the two quoting helpers.
struct LiteralCase
{
    QString value;
    QString doubleQuoted;
    QString singleQuoted;
};

TEST(SqlLiterals, TextLiteralsEscapeBackslashAndTheirQuote)
{
    // Each style doubles its own quote and leaves the other alone: O'Brien is unchanged between
    // double quotes but becomes O''Brien between single ones. Backslashes are doubled in both.
    const LiteralCase cases[] = {
        {QString(), QStringLiteral("\"\""), QStringLiteral("''")},
        {QStringLiteral("C:\\Daten"), QStringLiteral("\"C:\\\\Daten\""), QStringLiteral("'C:\\\\Daten'")},
        {QStringLiteral("Er sagt \"Hallo\""), QStringLiteral("\"Er sagt \"\"Hallo\"\"\""),
         QStringLiteral("'Er sagt \"Hallo\"'")},
        {QStringLiteral("O'Brien"), QStringLiteral("\"O'Brien\""), QStringLiteral("'O''Brien'")},
        // A trailing backslash must not swallow the closing quote.
        {QStringLiteral("ende\\"), QStringLiteral("\"ende\\\\\""), QStringLiteral("'ende\\\\'")},
        {QStringLiteral("\\\""), QStringLiteral("\"\\\\\"\"\""), QStringLiteral("'\\\\\"'")},
    };
    for (const LiteralCase& c : cases) {
        EXPECT_EQ(sqlfString(c.value, true), c.doubleQuoted) << qPrintable(c.value);
        EXPECT_EQ(sqlfSingleQuoted(c.value, true), c.singleQuoted) << qPrintable(c.value);
    }
    // Unquoted, only the backslashes are doubled.
    EXPECT_EQ(sqlfString(QStringLiteral("a\\b\"c"), false), QStringLiteral("a\\\\b\"c"));
    // The caller that adds the quotes has to double the inner ones itself.
    EXPECT_EQ(sqlfSingleQuoted(QStringLiteral("a\\b'c"), false), QStringLiteral("a\\\\b'c"));
}

TEST(SqlLiterals, StringOrNullBoolAndFloat)
{
    // An empty text becomes NULL, but a single blank is a value and is not trimmed away.
    EXPECT_EQ(sqlfStringOrNull(QString()), QStringLiteral("NULL"));
    EXPECT_EQ(sqlfStringOrNull(QStringLiteral(" ")), QStringLiteral("\" \""));
    // The second argument asks for quotes around the digit.
    EXPECT_EQ(sqlfBool(true, false), QStringLiteral("1"));
    EXPECT_EQ(sqlfBool(false, true), QStringLiteral("\"0\""));

    // Numbers are rounded to ten decimals and lose their trailing zeros, but keep at least one
    // decimal: 3 gives 3.0 and 2/3 gives 0.6666666667. 0.00000000004 rounds to zero, and its
    // negative must not become -0.0. 1e-10 is the smallest power of ten that survives.
    const struct
    {
        double value;
        const char* text;
    } floats[] = {
        {3, "3.0"},
        {12, "12.0"},
        {0.125, "0.125"},
        {1.0 / 3, "0.3333333333"},
        {2.0 / 3, "0.6666666667"},
        {-1.5, "-1.5"},
        {123456789.0, "123456789.0"},
        {0.00000000004, "0.0"},
        {-0.00000000004, "0.0"},
        {1e-10, "0.0000000001"},
    };
    for (const auto& f : floats)
        EXPECT_EQ(sqlfFloat(false, f.value), QLatin1String(f.text)) << f.value;
    EXPECT_EQ(sqlfFloat(true, 2.5), QStringLiteral("\"2.5\""));
    // NaN has no SQL number, so it is written as NULL.
    EXPECT_EQ(sqlfFloat(false, std::nan("")), QStringLiteral("NULL"));
}

TEST(SqlFragments, FixedTexts)
{
    // Kinds 4 and 6 share one pattern, and -1 ends up with the same text as 7. That text has no
    // wildcard, so it matches the exact value and not a prefix.
    const struct
    {
        int kind;
        const char* text;
    } kinds[] = {{0, "LIKE \"%\""},   {1, "LIKE \"RR%\""}, {2, "LIKE \"FR%\""},
                 {3, "LIKE \"PR%\""}, {4, "LIKE \"VG%\""}, {5, "LIKE \"ER%\""},
                 {6, "LIKE \"VG%\""}, {7, "LIKE \"INV\""}, {-1, "LIKE \"INV\""}};
    for (const auto& k : kinds)
        EXPECT_EQ(RezeptArtLikeSQL(k.kind), QString::fromUtf8(k.text)) << k.kind;

    // Kind 3 tests Leistung against 126, which is 2+4+8+16+32+64, so a visit counts if at least
    // one of these six bits is set.
    EXPECT_EQ(
        VisitCountSQL(QStringLiteral("RR00000001"), 3),
        QStringLiteral("SELECT COUNT(*) TN FROM tab_besuchsverlauf v FORCE INDEX(LeistungDatum) WHERE 1 AND "
                       "v.RKV_ID=\"RR00000001\" AND v.StandortID=3 AND v.Leistung&126"));
    // Just the end is compared; it must carry the same conditions as the plain count.
    EXPECT_TRUE(VisitCountBilledSQL(QStringLiteral("FR00000002"), 1)
                    .endsWith(QStringLiteral("WHERE 1 AND v.RKV_ID=\"FR00000002\" AND v.StandortID=1 AND "
                                             "v.Leistung&126")));
    // Kind 1 tests the single bit 4, while kind 3 below sets no condition on Leistung at all. The
    // key and location are compared with the outer query's r, so the text works only inside a
    // statement that has this alias.
    EXPECT_EQ(VisitCountSubSQL(1), QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE "
                                                  "r.Rezept_ID=v.RKV_ID AND r.StandortID=v.StandortID AND "
                                                  "Leistung&4"));
    EXPECT_FALSE(VisitCountSubSQL(3).contains(QStringLiteral("Leistung")));
    // The flag chooses between the column spellings Standort_ID and StandortID; the wrong one
    // would name a column the table may not have.
    EXPECT_EQ(KundeStandortWhereSQL(QStringLiteral("KN00000017"), 2, false),
              QStringLiteral("Kunden_ID=\"KN00000017\" AND Standort_ID=2"));
    EXPECT_EQ(KundeStandortWhereSQL(QStringLiteral("KN1"), 2, true),
              QStringLiteral("Kunden_ID=\"KN1\" AND StandortID=2"));
    EXPECT_EQ(RezeptKundeJoinSQL(), QStringLiteral("r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID"));
    // The two sides of this join spell the location column differently.
    EXPECT_EQ(BemerkungKundeJoinSQL(),
              QStringLiteral("bm.Kunden_ID=k.Kunden_ID AND bm.Standort_ID=k.StandortID"));
}

TEST(SqlFragments, NameInitialAndLikeFilters)
{
    // The first character alone counts, so Oskar filters like O. A, O and U also look for their
    // umlaut, whereas ä itself gets no second pattern and is not upper-cased. A quote as the first
    // character is doubled inside the literal.
    const struct
    {
        const char* letter;
        const char* alias;
        const char* text;
    } cases[] = {
        {"u", "", "(Name_2 LIKE \"U%\" OR Name_2 LIKE \"Ü%\")"},
        {"A", "k", "(k.Name_2 LIKE \"A%\" OR k.Name_2 LIKE \"Ä%\")"},
        {"Oskar", "", "(Name_2 LIKE \"O%\" OR Name_2 LIKE \"Ö%\")"},
        {"m", "k", "(k.Name_2 LIKE \"M%\")"},
        {"ä", "", "(Name_2 LIKE \"ä%\")"},
        {"\"", "", "(Name_2 LIKE \"\"\"%\")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameInitialFilterSQL(QString::fromUtf8(c.letter), QString::fromUtf8(c.alias)),
                  QString::fromUtf8(c.text))
            << c.letter;

    // The search text is upper-cased and its quote doubled; with true the column is wrapped in
    // UPPER() as well. ß has no single upper-case letter and stays as it is.
    EXPECT_EQ(LikeFilterSQL(false, QStringLiteral("Standort"), QStringLiteral("müller's")),
              QStringLiteral("Standort LIKE '%MÜLLER''S%'"));
    EXPECT_EQ(LikeFilterSQL(true, QStringLiteral("Kunde"), QStringLiteral("straße")),
              QStringLiteral("UPPER(Kunde) LIKE '%STRAßE%'"));
}

TEST(SqlStatements, CourseAssignmentsOfACustomer)
{
    const QString all = KursZuordnungenSQL(QStringLiteral("KN00000001"), QStringLiteral("2"), true);
    // count() on the list compares whole lines, so the expected texts must match a line from end
    // to end.
    const QStringList lines = all.split(QStringLiteral("\r\n"));
    ASSERT_TRUE(all.endsWith(QStringLiteral("\r\n")));
    // Two UNION lines join three SELECTs, which is why the counts below add up to three.
    EXPECT_EQ(lines.count(QStringLiteral("UNION")), 2);
    // One SELECT has no end date to offer and puts a typed NULL in its place, so that its columns
    // still line up with those of the other two.
    EXPECT_EQ(lines.count(QStringLiteral(",CAST(NULL AS DATETIME) VOEnde")), 1);
    EXPECT_EQ(lines.count(QStringLiteral(",r.GueltigBis VOEnde")), 2);
    // The location must be limited in each of the three parts; a part without it would bring in
    // rows of other locations.
    EXPECT_EQ(lines.count(QStringLiteral("AND r.StandortID = \"2\"")), 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("LEFT JOIN tab_vertraege r ON (kuzu.RKV_ID = r.Rezept_ID AND "
                                              "kuzu.Standort_ID = r.StandortID)")));
    EXPECT_FALSE(all.contains(QStringLiteral("CURDATE()")));
    const QString current = KursZuordnungenSQL(QStringLiteral("KN00000001"), QStringLiteral("2"), false);
    // With false, each part also demands an end that has not passed yet. This counts occurrences
    // in the text, not whole lines.
    EXPECT_EQ(current.count(QStringLiteral(">= CURDATE()")), 3);
}

// Texts made of everything that can break a literal, sent through every text helper to the
// server and read back.
class SqlLiteralRoundTrip : public DbTest
{
protected:
    // Returns the 20 pieces themselves, followed by 300 random chains of up to 24 pieces. A chain
    // of length 0 is an empty text, so callers must cope with one.
    static QStringList randomTexts()
    {
        const QStringList pieces = {
            QStringLiteral("'"),   QStringLiteral("\""),   QStringLiteral("\\"), QString(QChar(0)),
            QStringLiteral("\r"),  QStringLiteral("\n"),   QStringLiteral("%"),  QStringLiteral("_"),
            QStringLiteral("ä"),   QStringLiteral("Ö"),    QStringLiteral("ß"),  QStringLiteral("€"),
            QStringLiteral("😀"),   QStringLiteral("a"),    QStringLiteral("Z"),  QStringLiteral(" "),
            QStringLiteral("\\'"), QStringLiteral("\\\""), QStringLiteral("''"), QStringLiteral("\t"),
        };
        // A fixed seed gives the same texts on each run with the same standard library, so a
        // failure can be repeated.
        std::mt19937 random(20261212);
        std::uniform_int_distribution<int> length(0, 24);
        std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
        QStringList texts = pieces;
        for (int n = 0; n < 300; ++n) {
            QString text;
            for (int k = length(random); k > 0; --k)
                text += pieces.at(piece(random));
            texts << text;
        }
        return texts;
    }

    // Lets the server evaluate the literal and returns its value. NULL is reported separately,
    // because toString() would turn it into an empty text and hide the difference.
    QString selectText(const QString& literal)
    {
        const QVariant value = Conn().SelectValue(QStringLiteral("SELECT ") + literal);
        EXPECT_FALSE(value.isNull()) << qPrintable(literal);
        return value.toString();
    }
};

TEST_F(SqlLiteralRoundTrip, EveryTextComesBackUnchanged)
{
    for (const QString& text : randomTexts()) {
        EXPECT_EQ(selectText(sqlfString(text, true)), text);
        EXPECT_EQ(selectText(sqlfSingleQuoted(text, true)), text);
        // An empty text would give NULL here, which selectText() reports as a failure.
        if (!text.isEmpty()) {
            EXPECT_EQ(selectText(sqlfStringOrNull(text)), text);
        }
        // Unquoted results are meant to go inside a literal of the same family.
        QString inner = sqlfString(text, false);
        // The unquoted form has its backslashes doubled but not its quotes, so the quotes are
        // doubled here before the outer ones are added.
        EXPECT_EQ(selectText(QLatin1Char('"') + inner.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                             QLatin1Char('"')),
                  text);
        // The same with single quotes as the outer ones.
        inner = sqlfSingleQuoted(text, false);
        EXPECT_EQ(selectText(QLatin1Char('\'') + inner.replace(QLatin1Char('\''), QLatin1String("''")) +
                             QLatin1Char('\'')),
                  text);

        const QString like = LikeFilterSQL(false, QStringLiteral("f"), text);
        const QString prefix = QStringLiteral("f LIKE ");
        ASSERT_TRUE(like.startsWith(prefix));
        // Converted character by character, as the filter does it. QString::toUpper() would turn ß
        // into SS and no longer match.
        QString upper = text;
        for (QChar& c : upper)
            c = c.toUpper();
        // % and _ from the text arrive unescaped, so they act as wildcards in the real filter.
        EXPECT_EQ(selectText(like.mid(prefix.size())), QLatin1Char('%') + upper + QLatin1Char('%'));
    }
}

TEST_F(SqlLiteralRoundTrip, FieldLiteralsAndKeyListsComeBackUnchanged)
{
    const QStringList texts = randomTexts();
    TMemTable rows;
    // The longest random text is 24 pieces of at most two UTF-16 units, 48 in all, so nothing is
    // cut off at 200.
    rows.FieldDefs().Add(QStringLiteral("Text"), ftString, 200);
    rows.FieldDefs().Add(QStringLiteral("Memo"), ftMemo);
    rows.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("WideText"), ftWideString, 200);
    rows.FieldDefs().Add(QStringLiteral("WideMemo"), ftWideMemo);
    rows.CreateDataSet();
    for (const QString& text : texts) {
        rows.AppendRecord({text, text, 1, text, text});
        if (!text.isEmpty()) {
            // The four field types must all be treated as text and lead to the same value.
            for (const char* field : {"Text", "Memo", "WideText", "WideMemo"})
                EXPECT_EQ(selectText(FieldValueToSQL(rows.FieldByName(QLatin1String(field)))), text) << field;
        }
    }

    // The server compares keys without case and trailing blanks, so each text is checked against
    // the list it is in: the statement must parse and find it.
    const TKeyPackages packages(&rows, QStringLiteral("Text"), QString(), false, 7);
    for (int n = 0; n < packages.Count(); ++n) {
        for (const QString& key : packages.Package(n).KeyList) {
            // The list text begins with a blank and IN, so it can follow the literal directly. The
            // server answers 1 if the key is found, and one badly escaped key would spoil the
            // statement for its whole package of up to 7.
            EXPECT_EQ(Conn()
                          .SelectValue(QStringLiteral("SELECT ") + sqlfString(key, true) +
                                       packages.GetSQLKeyList(n))
                          .toInt(),
                      1)
                << qPrintable(key);
        }
    }
    // A package of one key: its literal inside " IN(...)" reads back as the key itself.
    const TKeyPackages single(&rows, QStringLiteral("Text"), QString(), false, 1);
    // One package per row: a repeated or empty text must keep its own, or the count would fall
    // short.
    ASSERT_EQ(single.Count(), int(texts.size()));
    for (int n = 0; n < single.Count(); ++n) {
        const QString list = single.GetSQLKeyList(n);
        ASSERT_TRUE(list.startsWith(QStringLiteral(" IN(")) && list.endsWith(QLatin1Char(')')));
        // Drops the four characters of " IN(" and the closing parenthesis, five in all, which
        // leaves the bare literal.
        EXPECT_EQ(selectText(list.mid(4, list.size() - 5)), single.Package(n).KeyList.value(0));
    }
}

TEST_F(SqlLiteralRoundTrip, KeyConditionsAndNameInitialsComeBackUnchanged)
{
    TMemTable rows;
    for (const char* name : {"Kunden_ID", "StandortID", "Standort_ID", "Rezept_ID"})
        rows.FieldDefs().Add(QLatin1String(name), ftString, 200);
    rows.CreateDataSet();
    // Each flag is a single bit that selects one key column; 4 and 2 stand for the two spellings
    // of the location column.
    const struct
    {
        quint8 flag;
        const char* column;
    } keys[] = {{1, "Kunden_ID"}, {4, "StandortID"}, {2, "Standort_ID"}, {16, "Rezept_ID"}};
    for (const QString& text : randomTexts()) {
        // The row just appended is the current one, and the condition below takes its value from
        // there.
        rows.AppendRecord({text, text, text, text});
        for (const auto& key : keys) {
            const QString prefix = QStringLiteral("AND ") + QLatin1String(key.column) + QStringLiteral(" = ");
            const QString sql = BuildKeyWhereSQL(key.flag, &rows);
            const QString head = QStringLiteral("WHERE 1=1 \r\n") + prefix;
            const QString tail = QStringLiteral(" \r\n");
            // Checked before cutting, since the lengths of head and tail decide what is left as
            // the literal. The tail's blank and line break are not part of it.
            ASSERT_TRUE(sql.startsWith(head) && sql.endsWith(tail)) << key.column;
            EXPECT_EQ(selectText(sql.mid(head.size(), sql.size() - head.size() - tail.size())), text)
                << key.column;
        }
        // An empty text has no first character, and half of a surrogate pair is not a character
        // that could come back from the server.
        if (!text.isEmpty() && !text.at(0).isSurrogate()) {
            // The pattern of the first character (upper-cased a to z), followed by %.
            const QString filter = NameInitialFilterSQL(text, QString());
            const QString prefix = QStringLiteral("(Name_2 LIKE ");
            ASSERT_TRUE(filter.startsWith(prefix) && filter.endsWith(QLatin1Char(')')));
            QString pattern = filter.mid(prefix.size(), filter.size() - prefix.size() - 1);
            // A, O and U give two patterns joined by OR; the part before it is the literal to be
            // read back. For u that is "U%", without the pattern for Ü.
            pattern = pattern.left(pattern.indexOf(QStringLiteral(" OR ")) < 0
                                       ? pattern.size()
                                       : pattern.indexOf(QStringLiteral(" OR ")));
            QChar first = text.at(0);
            // Upper-casing is limited to a to z, so a leading ä is expected back as ä.
            if (first >= QLatin1Char('a') && first <= QLatin1Char('z'))
                first = first.toUpper();
            EXPECT_EQ(selectText(pattern), QString(first) + QLatin1Char('%'));
        }
    }
}

// A dataset's own filter has no backslash escapes: the filter of any text finds the row holding
// it (the LIKE wildcards % and _ in the text can only widen the match).
TEST(SqlLiterals, DataSetFiltersFindEveryText)
{
    const QStringList pieces = {QStringLiteral("'"),    QStringLiteral("\""), QStringLiteral("\\"),
                                QStringLiteral("\r\n"), QStringLiteral("ä"),  QStringLiteral("😀"),
                                QStringLiteral("x"),    QStringLiteral(" ")};
    // A fixed seed again keeps the texts repeatable.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
    TMemTable rows;
    rows.FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("Standort"), ftString, 200);
    rows.CreateDataSet();
    QStringList texts;
    for (int n = 0; n < 60; ++n) {
        // The leading S makes sure that no text is empty or made of blanks alone.
        QString text = QStringLiteral("S");
        for (int k = 0; k < 6; ++k)
            text += pieces.at(piece(random));
        texts << text;
        rows.AppendRecord({n, text});
    }
    for (int n = 0; n < texts.size(); ++n) {
        rows.SetFilter(LikeDataSetFilter(true, QStringLiteral("Standort"), texts.at(n)));
        rows.SetFiltered(true);
        // Other rows may match as well, so all visible rows are searched for the number of the one
        // that holds this text.
        bool found = false;
        for (rows.First(); !rows.Eof(); rows.Next())
            found = found || rows.FieldByName(QStringLiteral("Nr")).AsInteger() == n;
        EXPECT_TRUE(found) << qPrintable(texts.at(n));
        // Switched off again, so that the next text starts from the full table.
        rows.SetFiltered(false);
    }
}

} // namespace
