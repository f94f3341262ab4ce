/*
 * Checks the writer of SEPA direct debit XML, from its inputs to the finished document.
 * WireHeaders() answers the writer's questions for header data from a Header, AddDebit() appends
 * records, and SepaXml() or SepaData() then builds the message. Both build it anew when called and
 * ask the callbacks again, so a test can change the Header and read a second time. The results are
 * held against reference files, the schema and single element texts; further tests cover rounding,
 * record ownership, IBANs and text conversion.
 */
#include "components/sepa.h"
#include "platform/exceptions.h"
#include "support/printers.h"
#include "support/sepaschema.h"
#include "support/sourcedir.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Holds what the callbacks hand out and counts how often they are asked. The callbacks keep a
// reference to it, so it has to live for as long as the writer is read.
struct Header
{
    QString coreMode = QStringLiteral("CORE");
    QDateTime created = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15, 250), Qt::UTC);
    int transferCalls = 0;
    int paymentCalls = 0;
};

// The writer passes its fields by reference and the callbacks fill them. Creation time and core
// mode are read from h at the moment of the call, so later changes to h show up in the next
// document; the other values are fixed.
void WireHeaders(TOstraDevSepaWriter& w, Header& h)
{
    w.onGetTransferHeaderData = [&h](QString& id, QDateTime& created, QString& name) {
        ++h.transferCalls;
        id = QStringLiteral("MSG-2024-03-01-001");
        created = h.created;
        name = QStringLiteral("Reha Zentrum Süd GmbH");
    };
    w.onGetPaymentHeaderData = [&h](QString& id, bool& batch, QDate& collection, QString& cdtr, QString& iban,
                                    QString& prvtId, QString& core) {
        ++h.paymentCalls;
        id = QStringLiteral("PMT-001");
        batch = true;
        collection = QDate(2024, 3, 15);
        cdtr = QStringLiteral("Reha Zentrum Sued GmbH");
        iban = QStringLiteral("DE89370400440532013000");
        prvtId = QStringLiteral("DE98ZZZ09999999999");
        core = h.coreMode;
    };
}

// The writer creates the record and keeps it in its list; the returned pointer is only for filling
// it in. The amount goes through SetInstdAmt() and is rounded to cents there. Name and purpose are
// stored as given, so a caller who wants them converted has to call SepaConvertText() first.
TOstraDevSepaDatensatz* AddDebit(TOstraDevSepaWriter& w, const QString& id, double amount,
                                 const QString& name, const QString& purpose)
{
    TOstraDevSepaDatensatz* r = w.AddDatensatz();
    r->EndToEndId = id;
    r->SetInstdAmt(amount);
    r->MndtId = QStringLiteral("M-") + id;
    r->DtOfSgntr = QDate(2023, 11, 20);
    r->DbtrName = name;
    r->DbtrIBAN = w.MakeIBAN(QStringLiteral("37040044"), QStringLiteral("532013000"));
    r->Ustrd = purpose;
    return r;
}

QByteArray ReadReference(const QString& name)
{
    QFile f(TestDataDir(QStringLiteral("components")) + QLatin1Char('/') + name);
    // The message stands in for the file's content, so the comparison fails and shows the name of
    // the file that could not be opened.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("missing reference file ") + name.toUtf8();
    return f.readAll();
}

// Counts matches in document order. For CtrlSum and NbOfTxs, index 0 is the group header and index
// 1 the payment block. An index past the end gives an empty text, not a crash, so a missing
// element shows up as a failed comparison.
QString Text(const QDomDocument& doc, const QString& tag, int index = 0)
{
    return doc.elementsByTagName(tag).item(index).toElement().text();
}

} // namespace

TEST(Sepa, MessagesMatchReferenceAndValidateAgainstSchema)
{
    struct Case
    {
        const char* reference;
        TOstraDevSepaSeqTp seqTp;
        int debits;
    };
    const Case cases[] = {
        {"sepa_frst_two.xml", stFRST, 2},
        {"sepa_rcur_one.xml", stRCUR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        TOstraDevSepaWriter w;
        Header h;
        WireHeaders(w, h);
        w.SepaSeqTp = c.seqTp;
        AddDebit(w, QStringLiteral("E2E-1"), 12.5, SepaConvertText(QStringLiteral("Müller & Söhne; Straße")),
                 SepaConvertText(QStringLiteral("Beitrag März; Rehasport & Kurs")));
        // Unlike the first debit, this one skips SepaConvertText(): umlauts, angle brackets and
        // quotes reach the writer raw, and it has to escape them itself.
        if (c.debits > 1)
            AddDebit(w, QStringLiteral("E2E-2"), 7.5, QStringLiteral("Jörg Weiß <Ärger> \"Ü\""),
                     QStringLiteral("Beitrag März"));
        const QByteArray xml = w.SepaXml();
        EXPECT_EQ(QString::fromUtf8(xml), QString::fromUtf8(ReadReference(QLatin1String(c.reference))));
        EXPECT_EQ(SepaSchemaErrors(xml), QString());
        // An empty xmlns on a child element would take it out of the message's namespace, and the
        // schema would no longer recognise it.
        EXPECT_FALSE(xml.contains(" xmlns=\"\""));
    }
}

TEST(Sepa, ManyDebitsValidateAndSumInCents)
{
    TOstraDevSepaWriter w;
    Header h;
    WireHeaders(w, h);
    w.SepaSeqTp = stRCUR;
    // 0.10 + 0.20 + ... in doubles does not give the written amounts' sum exactly.
    qint64 cents = 0;
    for (int i = 1; i <= 120; ++i) {
        AddDebit(w, QStringLiteral("E2E-%1").arg(i), i * 0.1 + 0.01, QStringLiteral("Kunde %1").arg(i),
                 QStringLiteral("Beitrag"));
        // Debit i is i * 0.1 + 0.01 euros, so i * 10 + 1 cents: 11 for the first, 1201 for the
        // last. The sum is 10 * 7260 + 120 = 72720, kept in integers so that the expected value
        // has no rounding of its own.
        cents += i * 10 + 1;
    }
    const QByteArray xml = w.SepaXml();
    EXPECT_EQ(SepaSchemaErrors(xml), QString());
    const QDomDocument& doc = w.SepaData();
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("DrctDbtTxInf")).count(), 120);
    ASSERT_EQ(cents, 72720);
    // Sums are written without trailing zeros, so 727.20 appears as 727.2.
    const QString expected = QStringLiteral("727.2");
    EXPECT_EQ(Text(doc, QStringLiteral("CtrlSum"), 0), expected);
    EXPECT_EQ(Text(doc, QStringLiteral("CtrlSum"), 1), expected);
    EXPECT_EQ(Text(doc, QStringLiteral("NbOfTxs"), 1), QStringLiteral("120"));
    // Instructions are numbered from 1 while Text() counts from 0, so index 119 carries number
    // 120.
    EXPECT_EQ(Text(doc, QStringLiteral("InstrId"), 119), QStringLiteral("120"));
    // One call comes from SepaXml(), the other from SepaData(). The check has to stand before h is
    // wired to the next writer, which would add to the count.
    EXPECT_EQ(h.transferCalls, 2); // each reading rebuilds and asks again

    // Fifteen times 64.07 added as doubles comes to 961.049999999999.
    TOstraDevSepaWriter same;
    WireHeaders(same, h);
    for (int i = 1; i <= 15; ++i)
        AddDebit(same, QStringLiteral("S-%1").arg(i), 64.07, QStringLiteral("Kunde"),
                 QStringLiteral("Beitrag"));
    EXPECT_EQ(Text(same.SepaData(), QStringLiteral("CtrlSum"), 0), QStringLiteral("961.05"));
    EXPECT_EQ(Text(same.SepaData(), QStringLiteral("CtrlSum"), 1), QStringLiteral("961.05"));
}

TEST(Sepa, EmptyListAndUnassignedEvents)
{
    TOstraDevSepaWriter w;
    Header h;
    WireHeaders(w, h);
    const QDomDocument& doc = w.SepaData();
    EXPECT_EQ(Text(doc, QStringLiteral("NbOfTxs"), 0), QStringLiteral("0"));
    EXPECT_EQ(Text(doc, QStringLiteral("NbOfTxs"), 1), QStringLiteral("0"));
    // With no debits the sum is written as 0.00, with both decimals, unlike the shortened form
    // used for other sums.
    EXPECT_EQ(Text(doc, QStringLiteral("CtrlSum"), 0), QStringLiteral("0.00"));
    EXPECT_EQ(Text(doc, QStringLiteral("CtrlSum"), 1), QStringLiteral("0.00"));
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("DrctDbtTxInf")).count(), 0);

    // Without callbacks the writer must not fail: the header data and both sums are left out, but
    // the debit is still written.
    TOstraDevSepaWriter bare;
    AddDebit(bare, QStringLiteral("X"), 1, QStringLiteral("N"), QStringLiteral("U"));
    const QDomDocument& d2 = bare.SepaData();
    const QDomElement root = d2.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("Document"));
    EXPECT_EQ(root.attribute(QStringLiteral("xmlns")),
              QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.02"));
    EXPECT_FALSE(d2.elementsByTagName(QStringLiteral("GrpHdr")).item(0).hasChildNodes());
    EXPECT_EQ(d2.elementsByTagName(QStringLiteral("CtrlSum")).count(), 0);
    EXPECT_EQ(d2.elementsByTagName(QStringLiteral("DrctDbtTxInf")).count(), 1);
}

TEST(Sepa, CreationTimeIsWrittenAsUtc)
{
    TOstraDevSepaWriter w;
    Header h;
    WireHeaders(w, h);
    // 08:05 at two hours ahead of UTC is 06:05Z; the 7 milliseconds must come out padded to three
    // digits.
    h.created = QDateTime(QDate(2024, 7, 1), QTime(8, 5, 0, 7), QTimeZone(2 * 3600));
    EXPECT_EQ(Text(w.SepaData(), QStringLiteral("CreDtTm")), QStringLiteral("2024-07-01T06:05:00.007Z"));
    // Half past midnight on New Year's Day, one hour ahead of UTC, falls on the evening before, so
    // day, month and year all have to follow the conversion.
    h.created = QDateTime(QDate(2024, 1, 1), QTime(0, 30), QTimeZone(3600));
    EXPECT_EQ(Text(w.SepaData(), QStringLiteral("CreDtTm")), QStringLiteral("2023-12-31T23:30:00.000Z"));
}

// Letter case is forgiven, so "cor1" is written as "COR1". B2B is a SEPA scheme too, but this
// writer accepts only CORE and COR1 and throws while building the document.
TEST(Sepa, CoreModeIsUpperCasedOrRefused)
{
    const struct
    {
        const char* given;
        const char* written; // nullptr: refused
    } cases[] = {{"cor1", "COR1"}, {"Core", "CORE"}, {"B2B", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        TOstraDevSepaWriter w;
        Header h;
        WireHeaders(w, h);
        h.coreMode = QString::fromLatin1(c.given);
        if (c.written) {
            EXPECT_EQ(Text(w.SepaData(), QStringLiteral("LclInstrm")), QLatin1String(c.written));
        } else {
            try {
                w.SepaData();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Falscher CORE Mode - CORE und COR1 zulässig"));
            }
        }
    }
}

// Exact halves go to the even cent: 0.125 is 12.5 cents and becomes 12, 0.375 is 37.5 and becomes
// 38. Rounding happens when the amount is set, so reading it back already gives the rounded value.
TEST(Sepa, AmountsRoundToCentsHalfToEven)
{
    const struct
    {
        double given;
        double stored;
    } cases[] = {{19.999, 20.0},
                 {7.1234, 7.12},
                 {0.125, 0.12},
                 {0.375, 0.38},
                 {12.5, 12.5},
                 // Stored amounts that are halves in decimals but not in binary: by the same
                 // rounding as the DTAUS cents (10.005 × 100 is 1000.5000000000001 in doubles).
                 {10.005, 10.0},
                 {1.005, 1.0},
                 {10.015, 10.02}};
    for (const auto& c : cases) {
        TOstraDevSepaDatensatz r;
        r.SetInstdAmt(c.given);
        EXPECT_DOUBLE_EQ(r.InstdAmt(), c.stored) << c.given;
    }
    TOstraDevSepaWriter w;
    AddDebit(w, QStringLiteral("A"), 19.999, QStringLiteral("N"), QStringLiteral("U"));
    AddDebit(w, QStringLiteral("B"), 7.1234, QStringLiteral("N"), QStringLiteral("U"));
    AddDebit(w, QStringLiteral("C"), 100, QStringLiteral("N"), QStringLiteral("U"));
    const QDomDocument& doc = w.SepaData();
    // 19.999 was stored as 20 and is written without decimals, just as 100 is; 7.1234 was stored
    // as 7.12.
    EXPECT_EQ(Text(doc, QStringLiteral("InstdAmt"), 0), QStringLiteral("20"));
    EXPECT_EQ(Text(doc, QStringLiteral("InstdAmt"), 1), QStringLiteral("7.12"));
    EXPECT_EQ(Text(doc, QStringLiteral("InstdAmt"), 2), QStringLiteral("100"));
    EXPECT_EQ(doc.elementsByTagName(QStringLiteral("InstdAmt"))
                  .item(0)
                  .toElement()
                  .attribute(QStringLiteral("Ccy")),
              QStringLiteral("EUR"));
}

TEST(Sepa, RecordsAreOwnedOnceAndCleared)
{
    TOstraDevSepaWriter w;
    auto* own = new TOstraDevSepaDatensatz;
    EXPECT_EQ(w.AddDatensatz(own), own);
    // Adding the same record again returns it but does not list it twice; otherwise the debtor
    // would be charged twice. That is why the list holds two records after three calls.
    EXPECT_EQ(w.AddDatensatz(own), own);
    TOstraDevSepaDatensatz* created = w.AddDatensatz();
    ASSERT_EQ(w.SepaDatensaetze().size(), 2);
    EXPECT_EQ(w.SepaDatensaetze().at(1), created);
    // The writer has taken over both records, so neither pointer may be used after this.
    w.ClearData();
    EXPECT_TRUE(w.SepaDatensaetze().isEmpty());
}

// A valid result is DE, two check digits, the eight-digit bank code and the account padded to ten
// digits: 532013000 becomes 0532013000, and the check digits come to 89. Blanks around the input
// are ignored. A failure starts with 00 instead. A bad bank code is kept in lower case and
// followed by ten zeros, whatever the account. With a good bank code, the account's leading digits
// are kept, so 532X13000 gives 0000000532, while eleven digits stay uncut.
TEST(Sepa, MakeIBAN)
{
    TOstraDevSepaWriter w;
    const struct
    {
        const char* blz;
        const char* account;
        const char* iban;
    } cases[] = {
        {"37040044", "532013000", "DE89370400440532013000"},
        {"37040044", "0532013000", "DE89370400440532013000"},
        {" 37040044 ", " 532013000", "DE89370400440532013000"},
        {"50010517", "5407324", "DE83500105170005407324"},
        // Failure forms: no country code.
        {"3704A044", "532013000", "003704a0440000000000"},
        {"DE040044", "532013000", "00de0400440000000000"},
        {"3704004", "532013000", "0037040040000000000"},
        {"370400440", "532013000", "003704004400000000000"},
        {"-3704004", "532013000", "00-37040040000000000"},
        {"37040044", "532X13000", "00370400440000000532"},
        {"37040044", "12345678901", "003704004412345678901"},
        {"37040044", "-532013000", "00370400440000000000"},
        {"37040044", "", "00370400440000000000"},
    };
    for (const auto& c : cases) {
        const QString iban = w.MakeIBAN(QLatin1String(c.blz), QLatin1String(c.account));
        EXPECT_EQ(iban, QLatin1String(c.iban)) << c.blz << " " << c.account;
        // Searching for "DE" has to be enough to tell success from failure. The bank code
        // "DE040044" tests this: its failure form holds only a lower-case "de".
        EXPECT_EQ(iban.contains(QLatin1String("DE")), QByteArray(c.iban).startsWith("DE"));
    }
}

// Replacements from the table may lengthen the text, as ü becomes ue, while letters outside it,
// such as é, stay. Each control character or line separator becomes one blank of its own, so a
// carriage return with line feed leaves two. Half of a surrogate pair is blanked as well, but a
// complete pair, such as the emoji, is kept.
TEST(Sepa, ConvertTextReplacesItsTableAndBlanksControlCharacters)
{
    const struct
    {
        QString given;
        QString converted;
    } cases[] = {
        {QStringLiteral("Müller & Söhne; Straße"), QStringLiteral("Mueller + Soehne, Strasse")},
        {QStringLiteral("ÄÖÜäöü é ñ"), QStringLiteral("AEOEUEaeoeue é ñ")},
        // Pasted with a line break, a tab or a stray control character.
        {QStringLiteral("Hauptstr. 1\r\nHinterhaus"), QStringLiteral("Hauptstr. 1  Hinterhaus")},
        {QStringLiteral("Max\tMüller"), QStringLiteral("Max Mueller")},
        {QStringLiteral("Max\x01Mann\x7F"), QStringLiteral("Max Mann ")},
        {QStringLiteral("A") + QChar(0x85) + QChar(0x2028) + QChar(0x2029) + QStringLiteral("B"),
         QStringLiteral("A   B")},
        // Characters no XML file can carry; a character outside the first plane stays.
        {QStringLiteral("A") + QChar(0xFFFF) + QChar(0xD800) + QStringLiteral("B"), QStringLiteral("A  B")},
        {QStringLiteral("A") + QChar(0xDC00), QStringLiteral("A ")},
        {QString::fromUtf8("Jörg 😀"), QString::fromUtf8("Joerg 😀")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SepaConvertText(c.given), c.converted) << c.given.toStdString();
}

TEST(Sepa, AFileOfConvertedNamesValidatesWhateverTheyContain)
{
    TOstraDevSepaWriter w;
    Header h;
    WireHeaders(w, h);
    const QString names[] = {
        QStringLiteral("Max\r\nMann"),
        QStringLiteral("Erika\tMusterfrau\x01"),
        QStringLiteral("<Ärger> & \"Söhne\"; 'Co'"),
        QStringLiteral("\x1B[31mRot") + QChar(0x2028),
        QStringLiteral("Ende") + QChar(0xFFFE) + QChar(0xD83D),
    };
    int i = 0;
    // Each text serves as both name and purpose, so both fields are tried with the same awkward
    // characters.
    for (const QString& name : names)
        AddDebit(w, QStringLiteral("E2E-%1").arg(++i), 10, SepaConvertText(name),
                 SepaConvertText(QStringLiteral("Beitrag ") + name));
    const QByteArray xml = w.SepaXml();
    EXPECT_EQ(SepaSchemaErrors(xml), QString());
    // The first two Nm elements hold names from the header callbacks, so index 2 is the first
    // debtor. The line break in that name has become two blanks.
    EXPECT_EQ(Text(w.SepaData(), QStringLiteral("Nm"), 2), QStringLiteral("Max  Mann"));
}

// The counterpart to the test above: here the purpose goes in without SepaConvertText(). The
// writer must throw while building and neither drop the character nor write it out.
TEST(Sepa, ATextXmlCannotCarryStopsTheExport)
{
    // Control characters from a name or a purpose (pasted from elsewhere) have no place in XML.
    for (const QString& purpose : {QStringLiteral("Beitrag\x01Mai"), QStringLiteral("Beitrag\x1BMai")}) {
        TOstraDevSepaWriter w;
        Header h;
        WireHeaders(w, h);
        AddDebit(w, QStringLiteral("M1"), 10, QStringLiteral("Name"), purpose);
        try {
            w.SepaData();
            ADD_FAILURE() << "a broken file was built";
        } catch (const Exception& e) {
            // Only the start of the message is compared, which leaves the rest of its wording free
            // to change.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die SEPA-Datei")))
                << e.Message().toStdString();
        }
    }
}
