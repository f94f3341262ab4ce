/*
 * Checks how filter texts are parsed and evaluated against a record, and how sort texts and the
 * comparison of two values behave. Most filter tests are tables: checkTable builds the customer
 * record and sends each row through eval, which parses the text and answers the expression's field
 * lookups from that record. Error tests call Parse or eval directly and look at the exception. The
 * record is built anew for each table, so the tests share no state. The expected results depend on
 * German collation and on day counts that start at 30.12.1899.
 */
#include "platform/exceptions.h"
#include "platform/filterexpr.h"
#include "platform/sortkeys.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace {

// Counts whole days from 30.12.1899, so 01.01.1900 gives 2 and 01.03.2024 gives 45352. A time of
// day is added as a fraction.
double dayCount(const QDate& d)
{
    return double(QDate(1899, 12, 30).daysTo(d));
}

// One record as the dataset would hand its values over; names resolved case-insensitively.
struct Record
{
    // A list of pairs keeps the order of the fields. The lookup is linear and the first matching
    // name wins.
    QList<QPair<QString, QVariant>> values;
    // Names the fields whose plain number is to be read as a day count. Fields holding a QDate or
    // QDateTime need no entry here.
    QStringList dateFields;

    QVariant value(const QString& name) const
    {
        for (const auto& [field, v] : values)
            if (field.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        // The exception travels through the expression's evaluation to the test, which is how an
        // unknown field becomes visible. Returning an empty QVariant instead would make it look
        // like NULL.
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    }
    // An unknown name just gives false here; only value() throws for it.
    bool isDate(const QString& name) const { return dateFields.contains(name, Qt::CaseInsensitive); }
};

// Builds the record that most filter tables run on. Changing a value here shifts expected results
// in many tests, so new cases are better served by a new field.
Record customer()
{
    Record r;
    // Each kind of value has a field: integers, a float, texts, a boolean, date, time and both
    // together. Vorname holds an empty QVariant and stands for NULL, while Leer holds a QString
    // without characters, which the tests expect to count as a value. Abgerechnet is 45352.5, a
    // plain double that becomes a date only through dateFields.
    r.values = {
        {QStringLiteral("Standort_ID"), 1},
        {QStringLiteral("Kunden_ID"), qlonglong(4711)},
        {QStringLiteral("Name"), QStringLiteral("Müller")},
        {QStringLiteral("Vorname"), QVariant()},
        {QStringLiteral("Notiz"), QStringLiteral("O'Brien")},
        {QStringLiteral("Leer"), QString()},
        {QStringLiteral("KassenNr"), QStringLiteral("108310400")},
        {QStringLiteral("Betrag"), 12.5},
        {QStringLiteral("istArchiv"), 0},
        {QStringLiteral("Aktiv"), true},
        {QStringLiteral("Datum"), QDate(2024, 1, 15)},
        {QStringLiteral("Termin"), QDateTime(QDate(2024, 1, 15), QTime(10, 30))},
        {QStringLiteral("Beginn"), QTime(8, 15)},
        {QStringLiteral("Abgerechnet"), dayCount(QDate(2024, 3, 1)) + 0.5}, // 01.03.2024 12:00
        {QStringLiteral("Feld Name"), QStringLiteral("x y")},
    };
    r.dateFields = {QStringLiteral("Abgerechnet")};
    return r;
}

// Parses the filter anew on each call, so a syntax error and an evaluation error both leave
// through here. Tests that must tell the two apart call Parse themselves.
bool eval(const QString& filter, const Record& r, TFilterOptions options = {})
{
    const auto expr = TFilterExpression::Parse(filter);
    // The first callback delivers a field's value, the second says whether a number in that field
    // is a day count. Both refer to r, which only has to live until Evaluate returns.
    return expr->Evaluate([&](const QString& name) { return r.value(name); }, options,
                          [&](const QString& name) { return r.isDate(name); });
}

struct FilterCase
{
    // UTF-8 text, converted with fromUtf8 before parsing because the filters contain umlauts.
    const char* filter;
    bool expected;
};

// Runs all rows with the same options. A wrong result or an Exception is recorded as a failure of
// its row and the loop goes on, so one run shows every broken row.
void checkTable(std::initializer_list<FilterCase> cases, TFilterOptions options = {})
{
    const Record r = customer();
    for (const auto& c : cases) {
        const QString filter = QString::fromUtf8(c.filter);
        // Puts the filter text into the failure message; without it a failure would only name the
        // shared line in this loop.
        SCOPED_TRACE(c.filter);
        try {
            EXPECT_EQ(eval(filter, r, options), c.expected);
        } catch (const Exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

} // namespace

TEST(FilterExpression, ComparisonOperatorsOnNumbersTextsAndBooleans)
{
    // The kind of the field and that of the literal together decide the comparison. Betrag is a
    // number, so the quoted '12,5' is read as 12.5, and '04711' equals 4711 despite its leading
    // zero. Text against text stays a text comparison, where case matters for equality.
    checkTable({
        {"Standort_ID = 1", true},
        {"Standort_ID=1", true},
        {"Standort_ID = 2", false},
        {"Standort_ID <> 2", true},
        {"Standort_ID != 1", false},
        {"Kunden_ID > 4710", true},
        {"Kunden_ID >= 4711", true},
        {"Kunden_ID < 4711", false},
        {"Kunden_ID <= 4711", true},
        {"Standort_ID > -1", true},
        {"Standort_ID = 1.0", true}, // integer against float literal
        {"Betrag = 12.5", true},
        {"Betrag > 12", true},
        {"Betrag < 12.49", false},
        {"Betrag >= '10' AND Betrag <= '20'", true}, // range from quoted popup values
        {"Betrag = '12,5'", true},                   // German decimal in a quoted value
        {"Kunden_ID = '4711'", true},                // quoted id against an integer field
        {"Kunden_ID = '04711'", true},
        {"KassenNr = '108310400'", true},
        {"KassenNr = 108310400", true}, // text field holding digits against a number
        {"KassenNr > 99", true},        // numerically, not as texts ("1" < "9")
        {"Name = 'Müller'", true},
        {"Name = 'müller'", false},
        {"Name <> 'Meier'", true},
        {"Name > 'Mu'", true},
        {"Name < 'Mz'", true}, // German collation puts ü with u
        {"Notiz = 'O''Brien'", true},
        {"Aktiv = True", true},
        {"Aktiv = false", false},
        {"Aktiv = 1", true},
        {"Aktiv <> 0", true},
        {"Aktiv", true},
        {"istArchiv", false},
        {"istArchiv = False", true},
        {"[Feld Name] = 'x y'", true},
        {"[ Feld Name ] = 'x y'", true},
        {"standort_id = 1", true}, // names are matched by the caller, case-insensitively
    });
}

TEST(FilterExpression, PartialCompareAndCaseOptions)
{
    // A star at the end of a quoted value turns = into a prefix test and <> into its opposite:
    // 'Mü*' matches Müller, so <> 'Mü*' is false. The prefix is still case-sensitive, hence 'mü*'
    // fails.
    checkTable({
        {"Name = 'Mü*'", true},
        {"Name = 'Me*'", false},
        {"Name <> 'Mü*'", false},
        {"Name = '*'", true},
        {"Name = 'mü*'", false},
        {"Name = 'müller'", false},
        {"Kunden_ID = '47*'", true}, // a prefix of the number's text
        {"Vorname = '*'", false},    // NULL never matches, not even a bare star
    });
    // With this option the star is an ordinary character. Müller is then not equal to the three
    // characters of 'Mü*', so = gives false and <> gives true.
    checkTable(
        {
            {"Name = 'Mü*'", false},
            {"Name = 'Müller'", true},
            {"Name <> 'Mü*'", true},
        },
        TFilterOption::NoPartialCompare);
    // The option covers =, <>, LIKE and the ordering operators alike, and prefix comparison stays
    // active beside it.
    checkTable(
        {
            {"Name = 'MÜLLER'", true},
            {"Name = 'mü*'", true},
            {"Name LIKE '%ÜLL%'", true},
            {"Name <> 'müller'", false},
            {"Name > 'MU'", true},
        },
        TFilterOption::CaseInsensitive);
}

TEST(FilterExpression, LikeWildcardsAndFunctions)
{
    // LIKE must cover the whole text: 'Mül' alone fails, 'Mül%' matches. Both % and * stand for
    // any run of characters, even an empty one, and _ for exactly one, so 'M_ler' fails because
    // Müller has one letter more. 'M%l%r' needs the matcher to try more than one place for a
    // wildcard's end.
    checkTable({
        {"Name LIKE 'Müller'", true},
        {"Name LIKE 'Mül'", false},
        {"Name LIKE 'Mül%'", true},
        {"Name LIKE 'Mül*'", true},
        {"Name LIKE '%ler'", true},
        {"Name LIKE '*ll*'", true},
        {"Name LIKE '%%ll%%'", true}, // doubled percent signs from quoting helpers
        {"Name LIKE 'M_ller'", true},
        {"Name LIKE 'M_ler'", false},
        {"Name LIKE '%'", true},
        {"Name LIKE '%x%'", false},
        {"Name LIKE 'M%l%r'", true},
        {"Name LIKE 'M%l%x'", false},
        {"Name like '%üll%'", true},
        {"Name NOT LIKE '%üll%'", false},
        {"Name LIKE '%ÜLL%'", false}, // case-sensitive without the option
        {"UPPER(Name) LIKE '%ÜLL%'", true},
        {"UPPER(Name) LIKE 'MÜ*'", true},
        {"LOWER(Name) = 'müller'", true},
        {"TRIM([Feld Name]) = 'x y'", true},
        {"UPPER(Kunden_ID) LIKE '%71%'", true}, // functions work on the value's text
        {"Kunden_ID LIKE '47%'", true},
        {"Notiz LIKE '%''%'", true},
        {"Leer LIKE '%'", true},
        {"Vorname LIKE '%'", false},
        {"UPPER(Vorname) LIKE '%'", false},
    });
}

TEST(FilterExpression, NullsOnlyMatchIsNull)
{
    // There is no third truth value. A comparison with NULL is plainly false, even with <>, so NOT
    // (Vorname = 'x') turns true instead of staying unknown. Functions pass NULL on:
    // UPPER(Vorname) is NULL as well.
    checkTable({
        {"Vorname IS NULL", true},
        {"Vorname IS NOT NULL", false},
        {"Name IS NULL", false},
        {"Name is not null", true},
        {"Leer IS NULL", false}, // an empty text is a value
        {"Vorname = 'x'", false},
        {"Vorname <> 'x'", false},
        {"Vorname < 'x'", false},
        {"Vorname = NULL", false},
        {"Name <> NULL", false},
        {"NOT (Vorname = 'x')", true},
        {"UPPER(Vorname) IS NULL", true},
    });
}

TEST(FilterExpression, DatesCompareChronologically)
{
    // A date without a time means midnight. Termin is 15.01.2024 10:30, so it is greater than
    // '15.01.2024' and not equal to it, but still less than '16.01.2024'. German and ISO notation
    // are both accepted, also without leading zeros as in '1.2.2024', which compared as text would
    // give wrong orders.
    checkTable({
        {"Datum = '15.01.2024'", true},
        {"Datum = '2024-01-15'", true},
        {"Datum >= '01.01.2024'", true},
        {"Datum < '1.2.2024'", true},
        {"Datum > '15.01.2024'", false},
        {"Datum <> '16.01.2024'", true},
        {"Termin = '15.01.2024 10:30'", true},
        {"Termin = '15.01.2024 10:30:00'", true},
        {"Termin = '2024-01-15T10:30:00'", true},
        {"Termin > '15.01.2024'", true},
        {"Termin = '15.01.2024'", false},
        {"Termin < '16.01.2024'", true},
        {"Termin > Datum", true},
        {"Beginn = '08:15'", true},
        {"Beginn < '09:00:00'", true},
        // a day count the caller marks as a date
        {"Abgerechnet = '01.03.2024 12:00'", true},
        {"Abgerechnet > '01.03.2024'", true},
        {"Abgerechnet < '2024-03-02'", true},
        {"Abgerechnet > Termin", true},
    });

    const Record r = customer();
    // The texts are well-formed literals as far as the syntax goes; they fail because a date is
    // needed. 31 February has the right pattern but does not exist, and the last one has a stray
    // character after the year.
    for (const char* filter : {"Datum = 'gestern'", "Datum > '31.02.2024'", "Datum = '15.01.24x'"}) {
        SCOPED_TRACE(filter);
        EXPECT_THROW(eval(QString::fromUtf8(filter), r), EDatabaseError);
    }
}

// Numbers and dates beyond 01.01.0001 to 31.12.9999 would overflow when counted in milliseconds:
// a literal is an error, a field value counts as no date.
TEST(FilterExpression, ValuesBeyondTheDateRangeAreNoDates)
{
    const Record r = customer();
    // 2958466 is 01.01.10000 and -693594 is the day before 01.01.0001, each one day outside the
    // range. The other numbers are so large that converting them to milliseconds would leave 64
    // bits.
    for (const char* filter : {"Datum > 999999999999", "Datum < -999999999999", "Datum = 2958466",
                               "Termin > 1000000000000000000000", "Datum > -693594"}) {
        SCOPED_TRACE(filter);
        try {
            eval(QString::fromUtf8(filter), r);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ungültiger Filterausdruck: "))) << e.what();
        }
    }
    // The counterpart to the errors above: 2958465 is 31.12.9999 and -693593 is 01.01.0001, so
    // both ends of the range are still valid literals.
    checkTable({{"Datum > 0", true}, {"Datum < 2958465", true}, {"Datum > -693593", true}});

    Record odd;
    // Tage is 2^50 days, about 1.1e15; times 86,400,000 milliseconds that is near 1e23, while a
    // 64-bit integer ends near 9.2e18. Jahr and Fern are real date types beyond the year 9999, so
    // the limit is checked for them too, not only for day counts.
    odd.values = {
        {QStringLiteral("Tage"), qlonglong(1) << 50},
        {QStringLiteral("Minus"), std::numeric_limits<qlonglong>::min()},
        {QStringLiteral("Gross"), 1e300},
        {QStringLiteral("Jahr"), QDate(20000, 1, 1)},
        {QStringLiteral("Fern"), QDateTime(QDate(100000, 1, 1), QTime(12, 0))},
        {QStringLiteral("Heute"), QDate(2024, 1, 15)},
    };
    // Only the plain numbers have to be marked. Without the mark they would be compared as numbers
    // and IS NULL would be false.
    odd.dateFields = {QStringLiteral("Tage"), QStringLiteral("Minus"), QStringLiteral("Gross")};
    for (const char* field : {"Tage", "Minus", "Gross", "Jahr", "Fern"}) {
        SCOPED_TRACE(field);
        const QString name = QString::fromUtf8(field);
        // An unusable field value acts like NULL: IS NULL is true and comparisons are false in
        // both directions, against a literal as well as against another field. Unlike a bad
        // literal it must not throw, since one odd record would otherwise stop the whole filter.
        EXPECT_TRUE(eval(name + QStringLiteral(" IS NULL"), odd));
        EXPECT_FALSE(eval(name + QStringLiteral(" > '01.01.2024'"), odd));
        EXPECT_FALSE(eval(name + QStringLiteral(" < Heute"), odd));
    }
}

// Brackets, NOT and functions nested beyond any real filter give the parser's error instead of
// exhausting the stack.
TEST(FilterExpression, ImplausibleNestingIsASyntaxError)
{
    // Far more levels than a recursive parser could take on an ordinary stack, so the test ends
    // normally only if the depth is limited during parsing.
    constexpr int deep = 200000;
    const QString name = QStringLiteral("Name = 'Müller'");
    const QString brackets = QString(deep, QLatin1Char('(')) + name + QString(deep, QLatin1Char(')'));
    const QString nots = QStringLiteral("NOT ").repeated(deep) + name;
    const QString upper = QStringLiteral("UPPER(").repeated(deep) + QStringLiteral("Name") +
                          QString(deep, QLatin1Char(')')) + QStringLiteral(" = 'MÜLLER'");
    // Each text nests through another construct, so each of the three needs to count towards the
    // depth limit.
    for (const QString& text : {brackets, nots, upper}) {
        // The texts are hundreds of thousands of characters long; the first twelve are enough to
        // tell them apart in a message.
        SCOPED_TRACE(qPrintable(text.left(12)));
        try {
            TFilterExpression::Parse(text);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ungültiger Filterausdruck: zu tief verschachtelt")));
        }
    }
    // Nesting as deep as screens build it still works.
    const Record r = customer();
    EXPECT_TRUE(eval(QString(50, QLatin1Char('(')) + name + QString(50, QLatin1Char(')')), r));
    // Fifty is even, so the NOTs cancel out and the result is that of Name = 'Müller' itself.
    EXPECT_TRUE(eval(QStringLiteral("NOT ").repeated(50) + name, r));
}

TEST(FilterExpression, PrecedenceNotAndOrAndBrackets)
{
    // The rows are chosen so that a wrong grouping changes the result. The first is true OR (false
    // AND false), which is true; grouped from the left it would be (true OR false) AND false,
    // which is false. Likewise NOT Standort_ID = 2 AND Name = 'x' is false, but would be true if
    // NOT covered the whole AND.
    checkTable({
        // NOT binds tighter than AND, AND tighter than OR
        {"Standort_ID = 1 OR Standort_ID = 2 AND Name = 'x'", true},
        {"(Standort_ID = 1 OR Standort_ID = 2) AND Name = 'x'", false},
        {"Name = 'x' AND Standort_ID = 2 OR Standort_ID = 1", true},
        {"Name = 'x' AND (Standort_ID = 2 OR Standort_ID = 1)", false},
        {"NOT Standort_ID = 2 AND Name = 'x'", false},
        {"NOT (Standort_ID = 2 AND Name = 'x')", true},
        {"NOT Standort_ID = 1 OR Name = 'Müller'", true},
        {"NOT NOT Aktiv", true},
        {"istArchiv = 0 AND (Name = 'x' OR Vorname IS NULL)", true},
        {"istArchiv = 0 AND (Name = 'x' OR Vorname IS NOT NULL)", false},
        {"((Standort_ID=1) AND (Kunden_ID = 4711)) OR ((Standort_ID=0) AND (Kunden_ID=0))", true},
        {"(Standort_ID = 1) = True", true},
        // a popup filter: several alternatives joined over line breaks
        {"(Name = 'Meier' AND Standort_ID = '1')\n\r OR\n\r(Name = 'Müller' AND Standort_ID = '1')\n\r ",
         true},
        {"Standort_ID = 1 OR Status_Text = 'x'", true}, // OR stops before the unknown field is read
    });
}

TEST(FilterExpression, FieldNamesAndIndexedEvaluation)
{
    // Status appears twice in different case, yet FieldNames lists it once, in its first spelling.
    // The names stand in order of first appearance, and their positions are the indexes that
    // EvaluateByIndex passes to its callback.
    const auto expr = TFilterExpression::Parse(
        QStringLiteral("Status > 0 AND status < 5 AND [Zahlungs Art] <> 3 OR UPPER(Kunde) LIKE '%A%'"));
    EXPECT_EQ(expr->FieldNames(), QStringList({QStringLiteral("Status"), QStringLiteral("Zahlungs Art"),
                                               QStringLiteral("Kunde")}));

    // Values in the order of FieldNames. Status 4 lies between 0 and 5 and Zahlungs Art 2 is not
    // 3, so the AND part is true and Kunde is never asked for.
    const QVariantList row{4, 2, QStringLiteral("Bauer")};
    int reads = 0;
    const bool result = expr->EvaluateByIndex(
        [&](int i) {
            ++reads;
            return row[i];
        },
        {});
    EXPECT_TRUE(result);
    EXPECT_EQ(reads, 2); // each field read once per record, the OR branch not needed

    // Zahlungs Art is 3 here, so the AND part fails and the OR branch decides: MEIER contains no
    // A, so the result is false.
    const QVariantList other{4, 3, QStringLiteral("Meier")};
    EXPECT_FALSE(expr->EvaluateByIndex([&](int i) { return other[i]; }, {}));

    // A filter of nothing but white space accepts every record. The lookup below throws when
    // called, so the test also proves that no field is read.
    const auto empty = TFilterExpression::Parse(QStringLiteral("  \r\n"));
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->FieldNames().isEmpty());
    EXPECT_TRUE(
        empty->Evaluate([](const QString&) -> QVariant { throw EDatabaseError(QStringLiteral("x")); }, {}));
}

TEST(FilterExpression, UnknownFieldErrorComesFromTheCaller)
{
    const Record r = customer();
    // The text is valid syntax, as Parse knows no field list. The error arises only when
    // Record::value is asked for the name during evaluation.
    EXPECT_THROW(eval(QStringLiteral("Unbekannt = 1"), r), EDatabaseError);
}

TEST(FilterExpression, SyntaxErrorsAreReportedInGerman)
{
    // Covers unfinished texts, unbalanced brackets and quotes, unknown functions and operators,
    // and leftovers after a complete comparison. No record is involved, so Parse alone has to
    // reject each one.
    for (const char* text : {
             "Name = ",          "Name = 'abc",     "(Standort_ID = 1",
             "Standort_ID = 1)", "[Feld Name = 1",  "[] = 1",
             "Standort_ID == 1", "FOO(Name) = 'x'", "UPPER(Name = 'x'",
             "Name NOT 'x'",     "Name IS 'x'",     "Name IS NOT",
             "Name = 'x' AND",   "AND Name = 'x'",  "Name = 'x' Vorname = 'y'",
             "Name # 'x'",       "Name ! 'x'",      "Betrag = 12abc",
             "Betrag = - 'x'",   "Name = \"x\"",
         }) {
        SCOPED_TRACE(text);
        try {
            TFilterExpression::Parse(QString::fromUtf8(text));
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            // Only the common beginning is compared, which leaves the detail after it free to
            // change.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Ungültiger Filterausdruck: "))) << e.what();
        }
    }
}

TEST(SortSpec, ParsesIndexFieldNamesAndSortTexts)
{
    const auto key = [](const char* field, bool desc = false) {
        // The last member stays false in every expected key, so the parser must leave it unset for
        // all of these texts.
        return TSortKey{QString::fromUtf8(field), desc, false};
    };
    const struct
    {
        const char* text;
        QList<TSortKey> expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"Name", {key("Name")}},
        {"Name;Vorname", {key("Name"), key("Vorname")}},
        {"DateDiff,Kunde", {key("DateDiff"), key("Kunde")}},
        {"Name ASC,Vorname DESC", {key("Name"), key("Vorname", true)}},
        {"  Name   asc ,  Vorname   desc  ", {key("Name"), key("Vorname", true)}},
        {"Name DESC;Vorname", {key("Name", true), key("Vorname")}},
        {"[Feld Name] DESC, [Ort]", {key("Feld Name", true), key("Ort")}},
        {"Name;", {key("Name")}},
        {"Straße;Größe DESC", {key("Straße"), key("Größe", true)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSortSpec(QString::fromUtf8(c.text)), c.expected);
    }

    // A space in a name needs brackets, otherwise the second word is taken for a direction and
    // rejected. Unlike a trailing separator, a leading or doubled one leaves an empty field and is
    // an error.
    for (const char* bad :
         {"Name UP", "Name ASC DESC", "Vor Name", "[Name", "Name;;Vorname", ";Name", ", Name", "Name]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseSortSpec(QString::fromUtf8(bad)), EDatabaseError);
    }
}

TEST(SortSpec, CompareVariantsOrdersByKind)
{
    const QVariant null;
    const auto s = [](const char* t) { return QVariant(QString::fromUtf8(t)); };
    // NULL sorts before everything, even an empty text. Umlauts count as their base letter and ß
    // as ss: Müller follows Mueller because l comes after e, and precedes Muster because l comes
    // before s. Only when the letters tie does the special one come second, as with Straße after
    // Strasse.
    const struct
    {
        QVariant a;
        QVariant b;
        // Only the sign counts: -1 if a sorts first, 0 for equal, 1 if b sorts first.
        int expected;
        bool caseInsensitive = false;
    } cases[] = {
        {null, null, 0},
        {null, 0, -1},
        {s(""), null, 1},
        {null, s("A"), -1},
        {QVariant(qQNaN()), 1.0, -1}, // the "no date" day count counts as NULL
        {2, 10, -1},                  // numbers numerically, not as text
        {qlonglong(10), 9.5, 1},
        {3, 3.0, 0},
        {-1, 0u, -1},
        {qlonglong(9007199254740993LL), qlonglong(9007199254740992LL), 1}, // beyond double precision
        {QDate(2024, 1, 2), QDate(2023, 12, 31), 1},
        {QDate(2024, 1, 2), QDateTime(QDate(2024, 1, 2), QTime(0, 0, 1)), -1},
        {QTime(9, 0), QTime(10, 0), -1},
        {false, true, -1},
        {true, true, 0},
        {s("Äpfel"), s("Apfel"), 1},
        {s("Äpfel"), s("Birne"), -1}, // umlauts sort with their base letter, not after Z
        {s("Zitrone"), s("Äpfel"), 1},
        {s("Müller"), s("Mueller"), 1},
        {s("Müller"), s("Muster"), -1},
        {s("Straße"), s("Strasse"), 1},
        {s("Straße"), s("Strasze"), -1},
        {s("apfel"), s("Apfel"), -1},
        {s("apfel"), s("Apfel"), 0, true},
        {s("Birne"), s("apfel"), 1, true},
        {s("b"), s("B"), 0, true},
        {s("10"), 9, -1}, // mixed kinds by their texts
        // dates beyond the years 1 to 9999 count as invalid dates
        {QDate::fromJulianDay(qint64(1) << 38), QDate(), 0},
        {QDate(20000, 1, 1), QDate(1899, 12, 30), 0},
        {QDateTime(QDate(-50000, 1, 1), QTime(1, 0)), QTime(1, 0), 0},
        {QDate(9999, 12, 31), QDate::fromJulianDay(qint64(1) << 38), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.a.toString() + QStringLiteral(" vs ") + c.b.toString()));
        const int r = CompareVariants(c.a, c.b, c.caseInsensitive);
        // Reduces the result to -1, 0 or 1, so CompareVariants may return any magnitude.
        EXPECT_EQ((r > 0) - (r < 0), c.expected);
        // Swapping the arguments must flip the sign. A comparison that breaks this would give a
        // sort no consistent order.
        const int back = CompareVariants(c.b, c.a, c.caseInsensitive);
        EXPECT_EQ((back > 0) - (back < 0), -c.expected);
    }
}
