// The stored text of the heart-group findings: written once, read back in either stored form.
#include "prescriptions/herzgruppenangaben.h"

#include <gtest/gtest.h>

using namespace reha;

namespace {

// Compares field by field, so that a failure names the field. The dates are compared only when
// both are set; if just one is missing, the first check has already failed.
void expectSame(const THerzgruppenAngaben& a, const THerzgruppenAngaben& b)
{
    EXPECT_EQ(IsNullDate(a.BFD), IsNullDate(b.BFD));
    if (!IsNullDate(a.BFD) && !IsNullDate(b.BFD)) {
        EXPECT_EQ(a.BFD, b.BFD);
    }
    EXPECT_EQ(a.EFR, b.EFR);
    EXPECT_EQ(a.MBL, b.MBL);
    EXPECT_EQ(a.MPL, b.MPL);
    EXPECT_EQ(a.MHG, b.MHG);
    EXPECT_EQ(a.DB1, b.DB1);
    EXPECT_EQ(a.DB2, b.DB2);
    EXPECT_EQ(a.ABR.toStdString(), b.ABR.toStdString());
    EXPECT_EQ(a.MED.toStdString(), b.MED.toStdString());
}

} // namespace

TEST(HerzgruppenAngaben, WrittenAsQuotedLinesAndEmptyNumbersAsZero)
{
    THerzgruppenAngaben a;
    a.EFR = 55;
    a.DB1 = 1.25;
    a.ABR = QStringLiteral("Luftnot");
    const QString text = HerzgruppenAngabenText(a);
    // Numbers carry at least one decimal, so 55 becomes 55.0 while 1.25 keeps both of its own. A
    // date not given is written as null, and no line break follows the last entry.
    EXPECT_EQ(text.toStdString(),
              "BFD=\"null\"\r\nEFR=\"55.0\"\r\nMBL=\"0.0\"\r\nMPL=\"0.0\"\r\nMHG=\"0.0\"\r\n"
              "DB1=\"1.25\"\r\nDB2=\"0.0\"\r\nABR=\"Luftnot\"\r\nMED=\"\"");
    a.BFD = EncodeDate(2010, 3, 1);
    EXPECT_TRUE(HerzgruppenAngabenText(a).startsWith(QStringLiteral("BFD=\"2010-03-01\"\r\n")));
}

// Whatever the remarks hold comes back as it was typed; line breaks are stored as blanks.
TEST(HerzgruppenAngaben, TextsComeBackUnchanged)
{
    // Where read is nullptr the text must come back exactly as typed. Otherwise each carriage
    // return and each line feed has become one blank, so "\r\n" gives two blanks and a single "\n"
    // gives one.
    const struct
    {
        const char* typed;
        const char* read;
    } cases[] = {
        {"Angina \"pectoris\"", nullptr},
        {"C:\\Befunde\\2010", nullptr},
        {"ASS; Betablocker;", nullptr},
        {"\";", nullptr},
        {"=\";\r\nEFR=\"99.0", "=\";  EFR=\"99.0"},
        {"'; DROP TABLE tab_rezepte; --", nullptr},
        {"x\") as dbquery; DELETE FROM tab_rezepte; select (\"", nullptr},
        {"\\\"", nullptr},
        {"erste Zeile\r\nzweite\nZeile\r", "erste Zeile  zweite Zeile "},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        THerzgruppenAngaben a;
        a.EFR = 40;
        a.BFD = EncodeDate(2011, 2, 28);
        a.ABR = QString::fromUtf8(c.typed);
        a.MED = QString::fromUtf8(c.typed) + QStringLiteral(" Medikation");
        // The copy keeps EFR 40 and the date, so a remark containing EFR="99.0 must not be taken
        // for an entry that overrides them.
        THerzgruppenAngaben expected = a;
        if (c.read) {
            expected.ABR = QString::fromUtf8(c.read);
            expected.MED = QString::fromUtf8(c.read) + QStringLiteral(" Medikation");
        }
        expectSame(HerzgruppenAngabenAusText(HerzgruppenAngabenText(a)), expected);
    }
}

// Older texts separate the entries by semicolons and read the same as the line form.
TEST(HerzgruppenAngaben, OlderSemicolonFormReadsTheSame)
{
    const QString lines =
        QStringLiteral("BFD=\"2009-11-30\"\r\nEFR=\"55.0\"\r\nMBL=\"0.0\"\r\nMPL=\"120.0\"\r\n"
                       "MHG=\"160.0\"\r\nDB1=\"0.8\"\r\nDB2=\"1.1\"\r\nABR=\"Schwindel; Luftnot\"\r\n"
                       "MED=\";ASS\"");
    QString older = lines;
    // The closing quote is replaced together with the break, so exactly the ends of entries become
    // semicolons. Those inside "Schwindel; Luftnot" and at the start of ";ASS" are text and must
    // not separate anything.
    older.replace(QStringLiteral("\"\r\n"), QStringLiteral("\";"));
    const THerzgruppenAngaben a = HerzgruppenAngabenAusText(lines);
    EXPECT_EQ(a.BFD, EncodeDate(2009, 11, 30));
    EXPECT_EQ(a.EFR, 55.0);
    EXPECT_EQ(a.MBL, 0.0);
    EXPECT_EQ(a.DB1, 0.8);
    EXPECT_EQ(a.ABR, QStringLiteral("Schwindel; Luftnot"));
    EXPECT_EQ(a.MED, QStringLiteral(";ASS"));
    expectSame(HerzgruppenAngabenAusText(older), a);
}

// Stored texts that are empty, cut short or not of this form give values not given, never a
// failure; texts longer than the column keeps are cut as the column cuts them.
TEST(HerzgruppenAngaben, MissingOrMalformedValuesAreNotGiven)
{
    // The texts have no entry at all, a name without a value, a value without a name, numbers that
    // are not finite, a date that does not exist, or quotes that do not pair up.
    const char* texts[] = {"",
                           "\r\n;;",
                           "EFR",
                           "EFR=",
                           "=\"55.0\"",
                           "EFR=\"abc\";MBL=\"nan\";MPL=\"inf\";BFD=\"2010-13-45\"",
                           "BFD=null;EFR=null",
                           "ABR=\"nicht beendet",
                           "ABR=\"\\",
                           "\"\"\"\"\"=\"\"\"",
                           "EFR=\"55.0\"\"",
                           "\\\\\\\\"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const THerzgruppenAngaben a = HerzgruppenAngabenAusText(QString::fromUtf8(text));
        EXPECT_TRUE(IsNullDate(a.BFD));
        // This holds for EFR="55.0"" as well: a surplus quote behind the value makes it count as
        // not given, although a number could be read from it.
        EXPECT_EQ(a.EFR, 0.0);
        EXPECT_EQ(a.MBL, 0.0);
        EXPECT_EQ(a.MPL, 0.0);
    }
    // A remark without its closing quote keeps what is there, unlike a number or date that cannot
    // be read.
    EXPECT_EQ(HerzgruppenAngabenAusText(QStringLiteral("ABR=\"nicht beendet")).ABR,
              QStringLiteral("nicht beendet"));
    // Names are matched whatever their case, blanks around the equals sign are skipped, and a
    // number may stand without quotes.
    EXPECT_EQ(HerzgruppenAngabenAusText(QStringLiteral("efr = 42.5 ;mbl=\"7\"")).EFR, 42.5);
    THerzgruppenAngaben lang;
    lang.MED = QString(500, QLatin1Char('x'));
    EXPECT_EQ(HerzgruppenAngabenAusText(HerzgruppenAngabenText(lang)).MED.size(), HerzgruppenTextLaenge);
    // A long run of quotes and backslashes is read in one pass.
    const QString heavy =
        QStringLiteral("ABR=\"") + QString(200000, QLatin1Char('\\')) + QStringLiteral("\"");
    // The remark is cut on reading too, not just when it is written.
    EXPECT_EQ(HerzgruppenAngabenAusText(heavy).ABR, QString(HerzgruppenTextLaenge, QLatin1Char('\\')));
}
