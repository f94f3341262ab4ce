/*
 * Checks the helpers behind the day list's text columns and statements, mostly with tables of
 * input and expected output. TFetchList cuts a comma-separated text into tokens; BereichAnzeige
 * and BesuchshistorieText turn such token texts into what the user reads, including for malformed
 * input. The remaining tests cover the course restriction, the upsert statement with its list of
 * visit IDs, and the scaling of a colour. No database is used, so the SQL is compared as text and
 * not executed.
 */
#include "checkin/tagesliste/fetchlist.h"
#include "checkin/tagesliste/form_besuchshistorie.h"
#include "checkin/tagesliste/tageslistesql.h"

#include <gtest/gtest.h>

namespace {

// Quotes protect commas, and a doubled quote inside them stands for one quote: "a""b" becomes a"b.
// An opening quote without a partner runs to the end of the text instead of reading beyond it.
TEST(FetchList, SplitsQuotedAndMalformedTextWithinItsEnd)
{
    struct Case
    {
        QString text;
        QStringList tokens;
    };
    // An empty text has no tokens, whereas a single comma separates two empty ones. Text straight
    // after a closing quote joins the same token, so "x"y is read as xy.
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("1,11"), {QStringLiteral("1"), QStringLiteral("11")}},
        {QStringLiteral(","), {QString(), QString()}},
        {QStringLiteral("a,,b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("6,7,\"Sauna, Dampf\""),
         {QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("Sauna, Dampf")}},
        {QStringLiteral("\"a\"\"b\",1"), {QStringLiteral("a\"b"), QStringLiteral("1")}},
        {QStringLiteral("\"offen, bis zum Ende"), {QStringLiteral("offen, bis zum Ende")}},
        {QStringLiteral("1,\""), {QStringLiteral("1"), QString()}},
        {QStringLiteral("\"x\"y,2"), {QStringLiteral("xy"), QStringLiteral("2")}},
        {QStringLiteral("\"\"\""), {QStringLiteral("\"")}},
    };
    for (const Case& c : cases) {
        TFetchList list;
        list.LoadList(c.text);
        EXPECT_EQ(QStringList(list), c.tokens) << c.text.toStdString();
    }
}

// A fetch moves on by one token even when the token does not fit, so a bad number costs one
// position and does not block the rest. The variable passed in keeps its value when FetchInt
// fails.
TEST(FetchList, ReadsStrictNumbersAndStopsAtTheEnd)
{
    TFetchList list;
    // Three tokens: a negative number, digits followed by a letter, and a number with a leading
    // blank, which is accepted.
    list.LoadList(QStringLiteral("-3,12a, 7"));
    int n = 0;
    EXPECT_TRUE(list.FetchInt(n));
    EXPECT_EQ(n, -3);
    EXPECT_FALSE(list.FetchInt(n)); // "12a" is no number, but it is passed
    EXPECT_EQ(n, -3);
    EXPECT_TRUE(list.FetchInt(n));
    EXPECT_EQ(n, 7);
    QString s;
    // Unlike FetchInt, a FetchStr past the end does write to its argument: the question mark that
    // shows up as a placeholder in the rendered texts.
    EXPECT_FALSE(list.FetchStr(s));
    EXPECT_EQ(s, QStringLiteral("?"));
    EXPECT_FALSE(list.FetchInt(n));
    EXPECT_FALSE(list.SkipStr());
    // Loading again starts from the first token, although the previous text had been read to its
    // end.
    list.LoadList(QStringLiteral("a"));
    EXPECT_TRUE(list.SkipStr());
    EXPECT_FALSE(list.SkipStr());
}

// Positive kinds are rendered with an abbreviation, their remaining units and the end date;
// negative numbers are looked up as contract models, whose values run up to a "|". MinRest is the
// smallest remaining number found, or 99 if there was none.
TEST(BereichAnzeige, RendersPrescriptionAndContractTokens)
{
    TVertragsmodellTexte modelle;
    modelle.Loaded = true;
    modelle.Texte.insert(-5, QStringLiteral("Fit"));
    // A name of blanks drops the part from the text but not from the minimum: "-6,3,|" gives an
    // empty text and MinRest 3.
    modelle.Texte.insert(-6, QStringLiteral("  "));
    const TDateTime bis = EncodeDate(2026, 12, 31);
    // 33 tokens are more than the function will render, and it answers with its error text and
    // MinRest 99.
    QStringList tooMany;
    for (int i = 0; i < 33; ++i)
        tooMany << QStringLiteral("1");
    struct Case
    {
        QString tokens;
        QString text;
        int minRest;
    };
    // Traced for "1,4,-5,3,2,|": kind 1 takes one number, giving "R (4)" with the date; -5 is
    // "Fit" and collects 3 and 2 up to the bar. The smallest of 4, 3 and 2 is 2.
    const Case cases[] = {
        {QStringLiteral("1,11"), QStringLiteral("R (11) - 31.12.2026"), 11},
        {QStringLiteral("2,0"), QStringLiteral("Fkt (0) - 31.12.2026"), 0},
        {QStringLiteral("3,4,5"), QStringLiteral("PT (4,5) - 31.12.2026"), 4},
        {QStringLiteral("5,2,1"), QStringLiteral("ER (2,1) - 31.12.2026"), 2},
        {QStringLiteral("1,4,-5,3,2,|"), QStringLiteral("R (4) - 31.12.2026, Fit(3,2)"), 2},
        {QStringLiteral("-5,|"), QStringLiteral("Fit"), 99},
        {QStringLiteral("-5,-1,|,1,9"), QStringLiteral("Fit(-1), R (9) - 31.12.2026"), -1},
        {QStringLiteral("-6,3,|"), QString(), 3},
        {QStringLiteral("-9,|"), QStringLiteral("?"), 99},
        // Malformed text: every token is read once, nothing past the end.
        {QStringLiteral("1"), QStringLiteral("R (?) - 31.12.2026"), 99},
        {QStringLiteral("3,4"), QStringLiteral("PT (4,?) - 31.12.2026"), 4},
        {QStringLiteral("x,1,2"), QStringLiteral("?, R (2) - 31.12.2026"), 2},
        {QStringLiteral("-5,3"), QStringLiteral("Fit(3)"), 3},
        {QStringLiteral("0"), QStringLiteral("?"), 99},
        {tooMany.join(QLatin1Char(',')), QStringLiteral("<interner Fehler>"), 99},
    };
    for (const Case& c : cases) {
        const TBereichAnzeige a = BereichAnzeige(c.tokens, bis, modelle);
        EXPECT_EQ(a.Text, c.text) << c.tokens.toStdString();
        EXPECT_EQ(a.MinRest, c.minRest) << c.tokens.toStdString();
    }
    EXPECT_EQ(BereichAnzeige(QStringLiteral("-5,|"), bis, TVertragsmodellTexte{}).Text, QStringLiteral("??"));
}

// The same kind numbers as in BereichAnzeige, but without an end date. Kind 6 takes a number and a
// name and prints the name first; being quoted, the name may contain a comma. Missing tokens turn
// into question marks, and an empty text stays empty.
TEST(BesuchshistorieText, RendersEveryKindOfPart)
{
    struct Case
    {
        QString tokens;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("1,11"), QStringLiteral("R (11)")},
        {QStringLiteral("2,3"), QStringLiteral("Fkt (3)")},
        {QStringLiteral("3,4,5"), QStringLiteral("PT (4,5)")},
        {QStringLiteral("6,7,\"Gerätetraining\""), QStringLiteral("Gerätetraining (7. TN)")},
        {QStringLiteral("1,11,6,7,\"Sauna, Dampf\""), QStringLiteral("R (11), Sauna, Dampf (7. TN)")},
        {QStringLiteral("6,7"), QStringLiteral("? (7. TN)")},
        {QStringLiteral("3"), QStringLiteral("PT (?,?)")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BesuchshistorieText(c.tokens), c.text) << c.tokens.toStdString();
}

// The setting lists providers with their numbers, as in "1=3+5,-7=2". An empty result means no
// restriction at all, so it is returned just when the option is off or the value is empty. A
// provider that is not listed, or whose numbers do not parse, gets "0" instead, and the list is
// not silently left unrestricted.
TEST(KursRestriktion, OnlyNumbersOfTheChosenProviderReachTheStatement)
{
    struct Case
    {
        bool on;
        QString value;
        int provider;
        QString restriction;
    };
    const Case cases[] = {
        {false, QStringLiteral("1=3+5"), 1, QString()},
        {true, QString(), 1, QString()},
        {true, QStringLiteral("1=3+5,-7=2"), 1, QStringLiteral("3,5")},
        {true, QStringLiteral("1=3+5,-7=2"), -7, QStringLiteral("2")},
        {true, QStringLiteral("1=3+5"), 2, QStringLiteral("0")},
        {true, QStringLiteral("1=3) OR (1=1"), 1, QStringLiteral("0")},
        {true, QStringLiteral("1=3+x"), 1, QStringLiteral("0")},
        {true, QStringLiteral("1="), 1, QStringLiteral("0")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KursRestriktion(c.on, c.value, c.provider), c.restriction) << c.value.toStdString();
}

// Several visits are written by a single statement. The empty locker and NullDate must arrive as
// NULL, which the common tail of the three tuples shows.
TEST(TageslisteUpsert, OneInsertWithATuplePerVisit)
{
    const QString sql = TageslisteUpsertSQL(
        {QStringLiteral("BV00000001"), QStringLiteral("BV00000002"), QStringLiteral("BV00000003")}, 1,
        QStringLiteral("U1"), QString(), NullDate);
    EXPECT_EQ(sql.count(QStringLiteral("INSERT INTO")), 1);
    EXPECT_EQ(sql.count(QStringLiteral(",1,\"U1\",NULL,NULL)")), 3);
    EXPECT_TRUE(sql.contains(QStringLiteral("ON DUPLICATE KEY UPDATE")));
    // Without visits there is no statement, so a caller has to check for an empty string before
    // executing it.
    EXPECT_TRUE(TageslisteUpsertSQL({}, 1, QString(), QString(), NullDate).isEmpty());
    EXPECT_EQ(ParseVIDs(QStringLiteral("'BV00000001','BV00000002'")),
              QStringList({QStringLiteral("BV00000001"), QStringLiteral("BV00000002")}));
    // One malformed ID makes the whole list empty; the parts that could be read are not returned.
    EXPECT_TRUE(ParseVIDs(QStringLiteral("'BV0000'),'x'")).isEmpty());
}

} // namespace

namespace {

// The channels are scaled separately, cut to whole numbers and limited to 255. For 1.05: FF is 255
// and would be 267.75, so it stays FF; 80 is 128 and gives 134.4, so 86; 10 is 16 and gives 16.8,
// so 10 again. For 0.95 the results are 242, 121 and 15, or F2, 79 and 0F.
TEST(ScaleColor, ScalesEachByteAndClamps)
{
    EXPECT_EQ(ScaleColor(0x00FF8010u, 1.05), 0x00FF8610u);
    EXPECT_EQ(ScaleColor(0x00FF8010u, 0.95), 0x00F2790Fu);
    EXPECT_EQ(ScaleColor(0x00000000u, 1.05), 0x00000000u);
}

} // namespace
