/*
 * Tests a writer that builds a payment file in memory from fixed-width records: an A record of 128
 * characters, a C record of 256 for each booking and a closing E record of 128. A writer is
 * prepared while closed, then opened, fed with bookings, finalized and saved, and the tests check
 * this order as well as calls that come too early or too late. The output is one text without line
 * breaks, which small helpers cut by character position. The date is pinned, so that whole files
 * can be compared with stored references.
 */
#include "components/dtaus.h"
#include "support/printers.h"
#include "support/sourcedir.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Overrides the virtual Today() with a public field. A test can thus fix the date the writer sees,
// or move it while the writer is in use.
class PinnedWriter : public TOstraDevDTAWriter
{
public:
    QDate today = QDate(2024, 3, 1);

protected:
    QDate Today() const override { return today; }
};

// Leaves the writer closed with valid sender data, so the caller can still change a setting before
// DTAOpen. No execution date is set here.
void Prepare(PinnedWriter& w, TOstraDevDTADirection direction)
{
    // Closing comes first because an open or finalized writer ignores a new bank code, as
    // StateMachine shows; without it the setters could leave old values in place.
    w.DTAClose();
    w.SetDTADirection(direction);
    w.SetMyBankCode(QStringLiteral("37040044"));
    w.SetMyAccountCode(QStringLiteral("532013000"));
    w.SetMyAccountName(QStringLiteral("Reha-Zentrum Süd GmbH & Co."));
}

// A missing file yields a message with its name instead of an empty text, so the comparison in the
// test fails and prints which file is absent.
QString Reference(const QString& name)
{
    QFile f(TestDataDir(QStringLiteral("components")) + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("missing reference file ") + name;
    // Latin-1 turns each byte into exactly one QChar, so character positions in the text equal
    // byte offsets in the file.
    return QString::fromLatin1(f.readAll());
}

// C record i (0-based) of a file.
QString CRecord(const QString& text, int i)
{
    // The A record takes the first 128 characters: record 0 starts at 128, record 1 at 384. Past
    // the end of the text mid() returns a shorter or empty string, so a test should check the
    // total size too.
    return text.mid(128 + 256 * i, 256);
}

// Positions count from 1: Field(rec, 186, 2) reads the characters at index 185 and 186.
QString Field(const QString& record, int pos, int len)
{
    return record.mid(pos - 1, len);
}

} // namespace

TEST(Dtaus, FilesMatchReference)
{
    QTemporaryDir dir;
    {
        PinnedWriter w;
        Prepare(w, dtaCreditor);
        ASSERT_TRUE(w.DTAOpen()) << w.DTAError().toStdString();
        // The three purposes have 17, 41 and 66 characters. With 27 characters in the record's own
        // purpose field, they need zero, one and two extensions, so the reference file covers each
        // of these record forms.
        ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("5407324"),
                                     QStringLiteral("Müller, Jörg"), 4999,
                                     QStringLiteral("Beitrag März 2024"), dtaPermit));
        ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("10020030"), QStringLiteral("123"),
                                     QStringLiteral("weiß #1"), 12050,
                                     QStringLiteral("Rehasport Vertrag 4711 Beitrag Monat März"), dtaOrder));
        ASSERT_TRUE(w.DTAWriteRecord(
            QStringLiteral("20030040"), QStringLiteral("9999999999"), QStringLiteral("Ödön Ärger"), 1,
            QStringLiteral("Funktionstraining Vertrag 0815 Beitrag Monat März 2024 Kunde 12345"), dtaPermit));
        ASSERT_TRUE(w.DTAFinalize()) << w.DTAError().toStdString();
        const QString file = dir.filePath(QStringLiteral("lk.txt"));
        ASSERT_TRUE(w.DTASaveToFile(file)) << w.DTAError().toStdString();
        // Opened without the Text flag, so line endings are not translated and the comparison sees
        // the bytes as saved.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLatin1(f.readAll()), Reference(QStringLiteral("dtaus_lk_three.txt")));
        EXPECT_EQ(w.DTASumBankCodes(), 50010517LL + 10020030 + 20030040);
        // The sum is 10005407446, which is beyond 32 bits; the LL suffixes keep the expected value
        // from overflowing as well.
        EXPECT_EQ(w.DTASumAccountCodes(), 5407324LL + 123 + 9999999999LL);
        EXPECT_EQ(w.DTASumValues(), 4999 + 12050 + 1);
    }
    {
        PinnedWriter w;
        Prepare(w, dtaDebitor);
        // The date is 13 days after the pinned 1 March and so inside the 14 days that DTAOpen
        // accepts. It has to be set before opening, since opening checks it.
        w.SetMyExecuteDate(QDate(2024, 3, 14));
        ASSERT_TRUE(w.DTAOpen()) << w.DTAError().toStdString();
        ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("5407324"),
                                     QStringLiteral("Müller"), 100, QStringLiteral("Erstattung"), dtaOrder));
        ASSERT_TRUE(w.DTAFinalize());
        EXPECT_EQ(w.DTAText(), Reference(QStringLiteral("dtaus_gk_one.txt")));
    }
}

// A purpose is split into parts of 27 characters. The first stays in the record's own field, the
// others go into extension slots of 29 characters, made of the type "02" and 27 characters of
// text. The length field grows by 29 per slot in use: 187, 216, 245. The record itself keeps its
// 256 characters whatever the length field says.
TEST(Dtaus, PurposeExtensions)
{
    const QString p27 = QString(27, QLatin1Char('A'));
    const QString p54 = p27 + QString(27, QLatin1Char('B'));
    const QString p81 = p54 + QString(27, QLatin1Char('C'));
    // The middle 27 characters are blank. That part takes no slot, so the C part moves up into the
    // first one and the count is 01, not 02.
    const QString gap = p27 + QString(27, QLatin1Char(' ')) + QString(27, QLatin1Char('C'));
    const struct
    {
        QString purpose;
        const char* length;
        const char* count;
        // Expected slot contents without trailing blanks; the comparison pads them to 29, so an
        // empty string stands for a slot that is all blank.
        QString slot1;
        QString slot2;
    } cases[] = {
        {QStringLiteral("Kurz"), "0187", "00", QString(), QString()},
        {p27, "0187", "00", QString(), QString()},
        {p27 + QLatin1Char('B'), "0216", "01", QStringLiteral("02B"), QString()},
        {p54, "0216", "01", QStringLiteral("02") + p54.mid(27), QString()},
        {p54 + QLatin1Char('C'), "0245", "02", QStringLiteral("02") + p54.mid(27), QStringLiteral("02C")},
        {p81 + QStringLiteral("ZZZ"), "0245", "02", QStringLiteral("02") + p54.mid(27),
         QStringLiteral("02") + p81.mid(54)},
        // The third part is kept even when the second is blank.
        {gap, "0216", "01", QStringLiteral("02") + gap.mid(54), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.purpose.toStdString());
        PinnedWriter w;
        Prepare(w, dtaCreditor);
        ASSERT_TRUE(w.DTAOpen());
        ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("1"), QStringLiteral("N"), 1,
                                     c.purpose, dtaPermit));
        const QString rec = CRecord(w.DTAText(), 0);
        // The writer is not finalized here, so the text holds just the A record and one C record,
        // 384 characters.
        ASSERT_EQ(w.DTAText().size(), 128 + 256);
        EXPECT_EQ(Field(rec, 1, 4), QLatin1String(c.length));
        EXPECT_EQ(Field(rec, 186, 2), QLatin1String(c.count));
        EXPECT_EQ(Field(rec, 156, 27), DTANormalizeText(c.purpose, 27));
        EXPECT_EQ(Field(rec, 188, 29), c.slot1.leftJustified(29, QLatin1Char(' ')));
        // The second slot follows the first directly: 188 + 29 = 217. It ends at position 245,
        // which is also the largest length value in the table.
        EXPECT_EQ(Field(rec, 217, 29), c.slot2.leftJustified(29, QLatin1Char(' ')));
    }
}

// Normalizing trims the ends, turns letters to upper case, swaps umlauts and ß for single
// substitute characters, blanks characters such as # and :, and then cuts or pads to the given
// width. Since one character stays one character, inner positions do not shift.
TEST(Dtaus, FieldFunctions)
{
    EXPECT_EQ(DTANormalizeText(QStringLiteral("  Müller #7 ßtraße\t"), 20),
              QStringLiteral("M]LLER  7 ~TRA~E    "));
    EXPECT_EQ(DTANormalizeText(QStringLiteral("Öl/Äpfel-Übung: 5% $ & *+,."), 27),
              QStringLiteral("\\L/[PFEL-]BUNG  5% $ & *+,."));
    EXPECT_EQ(DTANormalizeText(QStringLiteral("abcdef"), 3), QStringLiteral("ABC"));
    // Control characters and line separators are trimmed at the ends and blanks inside.
    EXPECT_EQ(
        DTANormalizeText(QChar(0x7F) + QStringLiteral("Max\r\nMann\x01") + QChar(0x85) + QChar(0x2028), 12),
        QStringLiteral("MAX  MANN   "));

    // A bank code passes with eight digits from 10000000 to 89999999, an account code with up to
    // ten digits that are not all zero. The field is filled even when the check fails: zeros on
    // the left up to 8 or 10 characters, and a bank code that is too long is cut to 8.
    const struct
    {
        const char* text;
        bool bankOk;
        const char* bankField;
        bool accountOk;
        const char* accountField;
    } cases[] = {
        {"37040044", true, "37040044", true, "0037040044"},
        {"3704004", false, "03704004", true, "0003704004"},
        {"10000000", true, "10000000", true, "0010000000"},
        {"89999999", true, "89999999", true, "0089999999"},
        {"90000000", false, "90000000", true, "0090000000"},
        {"0", false, "00000000", false, "0000000000"},
        {"123", false, "00000123", true, "0000000123"},
        {" 9999999999 ", false, "99999999", true, "9999999999"},
        {"12A45678", false, "12A45678", false, "0012A45678"},
        {"-1", false, "000000-1", false, "00000000-1"},
        {"", false, "00000000", false, "0000000000"},
        {"\t37040044\x01", true, "37040044", true, "0037040044"}, // control characters are trimmed
    };
    for (const auto& c : cases) {
        QString field;
        EXPECT_EQ(DTACheckBankCode(QLatin1String(c.text), field), c.bankOk) << c.text;
        EXPECT_EQ(field, QLatin1String(c.bankField));
        EXPECT_EQ(DTACheckAccountCode(QLatin1String(c.text), field), c.accountOk) << c.text;
        EXPECT_EQ(field, QLatin1String(c.accountField));
    }
    QString field;
    // None of these characters survives normalizing, so the name would be blank; one usable
    // character is enough to pass.
    EXPECT_FALSE(DTACheckName(QStringLiteral(" #?! "), field));
    EXPECT_TRUE(DTACheckName(QStringLiteral("x"), field));
}

// The first failing check decides the message: bank code, name, account code, then execution date.
// The first row has three bad values and reports just the bank code. Dates pass from today up to
// 14 days ahead, so with the pinned 1 March the 15th opens and the 16th does not.
TEST(Dtaus, OpenChecksInOrder)
{
    const struct
    {
        const char* bank;
        const char* name;
        const char* account;
        int executeInDays; // 1000: none
        const char* error; // nullptr: opens
    } cases[] = {
        {"3704004", "", "", 1000, "Eigene Bankleitzahl ungültig"},
        {"37040044", " ", "", 1000, "Eigener Name ungültig"},
        {"37040044", "Zentrum", "0", 1000, "Eigene Kontonummer ungültig"},
        {"37040044", "Zentrum", "1", -1, "Ausführungsdatum ungültig"},
        {"37040044", "Zentrum", "1", 15, "Ausführungsdatum ungültig"},
        {"37040044", "Zentrum", "1", 0, nullptr},
        {"37040044", "Zentrum", "1", 14, nullptr},
        {"37040044", "Zentrum", "1", 1000, nullptr},
    };
    for (const auto& c : cases) {
        PinnedWriter w;
        w.SetMyBankCode(QLatin1String(c.bank));
        w.SetMyAccountName(QLatin1String(c.name));
        w.SetMyAccountCode(QLatin1String(c.account));
        if (c.executeInDays != 1000)
            w.SetMyExecuteDate(w.today.addDays(c.executeInDays));
        const bool ok = w.DTAOpen();
        EXPECT_EQ(ok, c.error == nullptr) << c.bank << c.name << c.account << c.executeInDays;
        EXPECT_EQ(w.DTAError(), c.error ? QString::fromUtf8(c.error) : QString());
        EXPECT_EQ(w.DTAStatus(), ok ? dtaOpened : dtaClosed);
        // A successful open writes the A record at once; a refused one leaves the text empty and
        // the writer closed.
        EXPECT_EQ(w.DTAText().size(), ok ? 128 : 0);
    }
}

// The bad records all go to the same writer after one good record, so a partial change left by any
// of them would also show in the later rounds and in the E record.
TEST(Dtaus, FailedRecordLeavesCountAndSums)
{
    PinnedWriter w;
    Prepare(w, dtaCreditor);
    ASSERT_TRUE(w.DTAOpen());
    ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("7"), QStringLiteral("A"), 5,
                                 QString(), dtaPermit));
    const struct
    {
        const char* bank;
        const char* account;
        const char* name;
        int cents;
        const char* error;
    } cases[] = {
        {"5001051", "1", "N", 1, "Ungültige Bankleitzahl"}, {"50010517", "", "N", 1, "Ungültige Kontonummer"},
        {"50010517", "1", "N", 0, "Ungültiger Betrag"},     {"50010517", "1", "N", -3, "Ungültiger Betrag"},
        {"50010517", "1", "#", 1, "Ungültiger Name"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(w.DTAWriteRecord(QLatin1String(c.bank), QLatin1String(c.account), QLatin1String(c.name),
                                      c.cents, QString(), dtaPermit));
        EXPECT_EQ(w.DTAError(), QString::fromUtf8(c.error));
        EXPECT_EQ(w.DTARecords(), 1);
        EXPECT_EQ(w.DTASumBankCodes(), 50010517);
        EXPECT_EQ(w.DTASumAccountCodes(), 7);
        EXPECT_EQ(w.DTASumValues(), 5);
        EXPECT_EQ(w.DTAText().size(), 128 + 256);
    }
    ASSERT_TRUE(w.DTAFinalize());
    const QString e = w.DTAText().mid(128 + 256);
    // The E record holds the length, the type, 5 blanks, the record count in 7 digits, 13 zeros,
    // the account and bank code sums in 17 digits each, the amount sum in 13 and 51 blanks: 4 + 1
    // + 5 + 7 + 13 + 17 + 17 + 13 + 51 = 128. Accounts come before bank codes.
    EXPECT_EQ(e, QStringLiteral("0128E     0000001") + QString(13, QLatin1Char('0')) +
                     QStringLiteral("00000000000000007") + QStringLiteral("00000000050010517") +
                     QStringLiteral("0000000000005") + QString(51, QLatin1Char(' ')));
}

// Walks one writer through closed, opened, finalized and closed again, and tries in each state the
// calls that do not belong there. Each refusal sets its own message and leaves the state as it
// was.
TEST(Dtaus, StateMachine)
{
    PinnedWriter w;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.txt"));

    EXPECT_FALSE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("1"), QStringLiteral("N"), 1,
                                  QString(), dtaPermit));
    EXPECT_EQ(w.DTAError(), QStringLiteral("Hinzufügen von Datensätzen nicht möglich"));
    EXPECT_FALSE(w.DTAFinalize());
    EXPECT_EQ(w.DTAError(), QStringLiteral("Kein aktiver Vorgang vorhanden"));
    EXPECT_FALSE(w.DTASaveToFile(file));
    EXPECT_EQ(w.DTAError(), QStringLiteral("Kein Vorgang geöffnet"));

    Prepare(w, dtaCreditor);
    ASSERT_TRUE(w.DTAOpen());
    w.SetMyBankCode(QStringLiteral("10020030")); // ignored while open
    EXPECT_EQ(w.MyBankCode(), QStringLiteral("37040044"));
    const QString aRecord = w.DTAText();
    // With another date, building the A record a second time could give a different text, which
    // the comparison below would catch.
    w.today = w.today.addDays(1);
    EXPECT_TRUE(w.DTAOpen()); // already open: the A record is not rebuilt
    EXPECT_EQ(w.DTAText(), aRecord);
    EXPECT_FALSE(w.DTAFinalize());
    EXPECT_EQ(w.DTAError(), QStringLiteral("Keine Buchungen vorhanden"));
    EXPECT_FALSE(w.DTASaveToFile(file));
    EXPECT_EQ(w.DTAError(), QStringLiteral("Aktueller Vorgang ist nicht finalisiert"));
    EXPECT_FALSE(QFile::exists(file));

    ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("1"), QStringLiteral("N"), 1,
                                 QString(), dtaPermit));
    ASSERT_TRUE(w.DTAFinalize());
    // Finalizing twice succeeds without adding a second E record; the file size of 512 checked
    // below confirms it.
    EXPECT_TRUE(w.DTAFinalize());
    w.SetMyBankCode(QStringLiteral("10020030"));
    EXPECT_EQ(w.MyBankCode(), QStringLiteral("37040044"));
    EXPECT_FALSE(w.DTAOpen());
    EXPECT_EQ(w.DTAError(), QStringLiteral("Aktueller Vorgang kann nicht erneut geöffnet werden."));
    EXPECT_FALSE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("1"), QStringLiteral("N"), 1,
                                  QString(), dtaPermit));
    EXPECT_EQ(w.DTARecords(), 1);

    // The folder does not exist, so saving fails. The message is only checked for being there, not
    // for its wording. The writer stays finalized, and the next save works and clears the error.
    EXPECT_FALSE(w.DTASaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.txt"))));
    EXPECT_FALSE(w.DTAError().isEmpty());
    EXPECT_TRUE(w.DTASaveToFile(file));
    EXPECT_TRUE(w.DTAError().isEmpty());
    EXPECT_EQ(QFileInfo(file).size(), 128 + 256 + 128);

    w.DTAClose();
    EXPECT_EQ(w.DTAStatus(), dtaClosed);
    EXPECT_TRUE(w.DTAText().isEmpty());
    EXPECT_EQ(w.DTARecords(), 0);
    EXPECT_EQ(w.DTASumValues(), 0);
    w.SetMyBankCode(QStringLiteral("10020030"));
    EXPECT_EQ(w.MyBankCode(), QStringLiteral("10020030"));
}

// The count limit matches the largest five-digit number. The failed 100000th call must leave the
// count and sums alone.
TEST(Dtaus, AtMost99999Records)
{
    PinnedWriter w;
    Prepare(w, dtaCreditor);
    ASSERT_TRUE(w.DTAOpen());
    for (int i = 0; i < 99999; ++i)
        ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("1"), QStringLiteral("N"),
                                     2147483647, QString(), dtaPermit));
    EXPECT_FALSE(w.DTAWriteRecord(QStringLiteral("50010517"), QStringLiteral("1"), QStringLiteral("N"), 1,
                                  QString(), dtaPermit));
    EXPECT_EQ(w.DTAError(), QStringLiteral("Zu viele Datensätze"));
    EXPECT_EQ(w.DTARecords(), 99999);
    // The product is 214746217216353, 15 digits long. Both factors are 64-bit, as an int product
    // would overflow.
    EXPECT_EQ(w.DTASumValues(), 99999LL * 2147483647LL);
    EXPECT_EQ(w.DTASumBankCodes(), 99999LL * 50010517LL);
    // The amounts exceed the 13 digits of their sum field: the file stays open.
    EXPECT_FALSE(w.DTAFinalize());
    EXPECT_EQ(w.DTAError(), QStringLiteral("Fehler bei Erstellen der Prüfsumme Beträge"));
    EXPECT_EQ(w.DTAStatus(), dtaOpened);
}

// Each control character inside a text becomes one blank, so "\r\n" gives two. A line break left
// in the output would otherwise split a record for readers that work by lines.
TEST(Dtaus, ANameWithALineBreakStaysInItsField)
{
    PinnedWriter w;
    Prepare(w, dtaCreditor);
    ASSERT_TRUE(w.DTAOpen());
    ASSERT_TRUE(w.DTAWriteRecord(QStringLiteral("37040044"), QStringLiteral("532013000"),
                                 QStringLiteral("Max\r\nMann\tGmbH"), 1000, QStringLiteral("Beitrag\r\nMai"),
                                 dtaPermit));
    ASSERT_TRUE(w.DTAFinalize());
    const QString text = w.DTAText();
    EXPECT_EQ(text.size(), 128 + 256 + 128);
    EXPECT_FALSE(text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
                 text.contains(QLatin1Char('\t')));
    EXPECT_EQ(Field(CRecord(text, 0), 94, 27), QStringLiteral("MAX  MANN GMBH             "));
    EXPECT_EQ(Field(CRecord(text, 0), 156, 27), QStringLiteral("BEITRAG  MAI               "));
}
