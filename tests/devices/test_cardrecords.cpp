// What the reader makes of card bytes and documents, without a terminal.
#include "components/cardreader/ostradevcardreader.h"
#include "devices/egkdocs.h"

#include "platform/codec.h"
#include "platform/exceptions.h"
#include "platform/xmlguard.h"
#include "support/cputime.h"
#include "support/hostilexml.h"

#include <QStringEncoder>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Leaves out the terminating zero, so the length that tlv derives from the result counts just the
// letters: "AOK" gives 3.
Bytes ascii(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// A KVK application: 60, the length (short or 81 form) and the objects.
Bytes kvk(const Bytes& body, bool longForm = false)
{
    Bytes b{0x60};
    // In the long form 81 announces that the length follows in a byte of its own: 73 bytes of body
    // start with 60 49 in the short form and with 60 81 49 in the long one.
    if (longForm)
        b.push_back(0x81);
    // The cast keeps the low eight bits, so a body has to stay below 256 bytes. In the short form
    // it has to stay below 80 hexadecimal as well, or its length would read as a form marker.
    b.push_back(std::uint8_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes tlv(std::uint8_t tag, const Bytes& value)
{
    // One length byte is all an object gets here, so a value may have at most 255 bytes. An empty
    // value is valid and gives the tag followed by 00.
    Bytes b{tag, std::uint8_t(value.size())};
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

QByteArray compress(const QByteArray& data, bool gzip)
{
    z_stream zs{};
    // Window bits of 15 make zlib write its own header and trailer; adding 16, hence 31, makes it
    // write those of gzip around the same deflate data.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // The buffer has to hold the whole result, because deflate is called once with Z_FINISH and
    // its return value is not looked at. deflateBound gives the upper limit for these settings,
    // and 32 bytes are added as reserve.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size())) + 32), '\0');
    // zlib declares its input pointer without const but does not write through it, so casting the
    // const away leaves the caller's data unchanged.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer to the bytes really written. The unused rest would otherwise follow the
    // compressed stream as zeros and become part of the record.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QString decode(const QByteArray& packed)
{
    // An exception from DecodeEGKText passes through to the caller, which the tests for corrupt
    // data rely on.
    return DecodeEGKText(reinterpret_cast<const std::uint8_t*>(packed.constData()), int(packed.size()));
}

} // namespace

// The German character set puts umlauts where ASCII has brackets and braces: 5B is Ä, 7D is ü.
// Bytes outside the accepted set, such as the comma 2C or C4, become spaces instead of raising an
// error.
TEST(KvkCharacterSet, MapsTheGermanLettersAndTurnsTheRestIntoSpaces)
{
    const struct
    {
        std::uint8_t byte;
        QChar c;
    } cases[] = {{0x41, QLatin1Char('A')}, {0x7A, QLatin1Char('z')}, {0x2D, QLatin1Char('-')},
                 {0x26, QLatin1Char('&')}, {0x5B, QChar(0xC4)},      {0x5C, QChar(0xD6)},
                 {0x5D, QChar(0xDC)},      {0x7B, QChar(0xE4)},      {0x7C, QChar(0xF6)},
                 {0x7D, QChar(0xFC)},      {0x7E, QChar(0xDF)},      {0x2C, QLatin1Char(' ')},
                 {0x40, QLatin1Char(' ')}, {0x00, QLatin1Char(' ')}, {0xC4, QLatin1Char(' ')}};
    for (const auto& c : cases) {
        EXPECT_EQ(DIN66003ToChar(c.byte), c.c) << int(c.byte);
        // The way back is checked just for characters that have one byte of their own. Several
        // bytes turn into a space, so a space cannot lead back to the byte it came from.
        if (c.c != QLatin1Char(' ')) {
            EXPECT_EQ(CharToDIN66003(c.c), c.byte) << int(c.byte);
        }
    }
    EXPECT_EQ(CharToDIN66003(QLatin1Char('@')), 0x20);
    // Passing the Latin-1 code of "[" through unchanged would write 5B, which a reader of the card
    // takes for Ä. Characters without a place in the set therefore become 20.
    EXPECT_EQ(CharToDIN66003(QLatin1Char('[')), 0x20);
    // The euro sign has a code above FF; cutting it to its low byte would yield AC instead of the
    // space expected here.
    EXPECT_EQ(CharToDIN66003(QChar(0x20AC)), 0x20);
}

TEST(KvkParse, ReadsTheFieldsOfBothLengthForms)
{
    // The objects add up to 73 bytes, which fits both length forms. Among them are an empty value
    // (86) and a name of three national characters: 5B 7D 7E reads as "Äüß".
    const Bytes body =
        cat({tlv(0x80, ascii("AOK")), tlv(0x81, ascii("1234567")), tlv(0x82, ascii("123456789")),
             tlv(0x83, ascii("1000")), tlv(0x85, ascii("Anna")), tlv(0x87, Bytes{0x5B, 0x7D, 0x7E}),
             tlv(0x88, ascii("12031955")), tlv(0x8E, Bytes{0x01}), tlv(0x86, {}), tlv(0x8D, ascii("1226")),
             tlv(0x8F, ascii("00038")), tlv(0x90, ascii("M"))});
    for (bool longForm : {false, true}) {
        TOstraDevCTAPI_KVK r;
        // Set beforehand so that the last check of the loop proves something: ParseKVK itself has
        // to clear the flag, since a caller may pass a record that was filled from an eGK before.
        r.IsFromEGK = true;
        const Bytes card = kvk(body, longForm);
        ASSERT_TRUE(ParseKVK(card.data(), int(card.size()), r)) << longForm;
        EXPECT_EQ(r.KrankenkassenName, QStringLiteral("AOK"));
        EXPECT_EQ(r.KrankenkassenNummer, QStringLiteral("1234567"));
        EXPECT_EQ(r.VersichertenNummer, QStringLiteral("123456789"));
        EXPECT_EQ(r.Nachname, QStringLiteral("Äüß"));
        EXPECT_EQ(r.Namenszusatz, QString());
        EXPECT_EQ(r.Gueltig_bis, QStringLiteral("1226"));
        EXPECT_EQ(r.VertragskassenNummer, QStringLiteral("00038"));
        EXPECT_EQ(r.Statusergaenzung, QStringLiteral("M"));
        EXPECT_FALSE(r.IsFromEGK);
    }
}

TEST(KvkParse, RefusesWhatIsNotAKvk)
{
    // One object of 8 bytes: tag, length 6 and six letters. The sizes in the table below are
    // counted from it.
    const Bytes good = tlv(0x87, ascii("Muster"));
    const struct
    {
        const char* what;
        Bytes bytes;
        // A short size imitates a read that stopped early. With 5 of 10 bytes the name has one of
        // its six letters; with 2 + 8 + 1 the second object has its tag but no length; with 2 + 8
        // of a record of 16 the bytes end exactly between two objects, so just the announced
        // length tells that something is missing.
        int size; // bytes delivered; -1: all
    } cases[] = {
        {"wrong first byte", cat({{0x61, std::uint8_t(good.size())}, good}), -1},
        {"length byte 82", cat({{0x60, 0x82, std::uint8_t(good.size())}, good}), -1},
        {"length byte 80", cat({{0x60, 0x80, std::uint8_t(good.size())}, good}), -1},
        {"unknown tag", kvk(cat({good, tlv(0x91, ascii("x"))})), -1},
        {"value past the bytes read", kvk(good), 5},
        {"length byte past the bytes read", kvk(cat({good, tlv(0x85, ascii("Anna"))})),
         int(2 + good.size() + 1)},
        {"record longer than the bytes read", kvk(cat({good, good})), int(2 + good.size())},
        {"only the marker", {0x60}, -1},
        {"81 without its length", {0x60, 0x81}, -1},
    };
    for (const auto& c : cases) {
        TOstraDevCTAPI_KVK r;
        // The pointer still leads to the complete vector, so a parser that ignored the size would
        // find the missing bytes and wrongly accept the truncated records.
        const int size = c.size < 0 ? int(c.bytes.size()) : c.size;
        EXPECT_FALSE(ParseKVK(c.bytes.data(), size, r)) << c.what;
    }
    // Fields read before the unknown tag stay.
    TOstraDevCTAPI_KVK r;
    // The same record as in the table, looked at for its content this time. A refused record can
    // leave a partly filled result, so a caller has to go by the return value and not by whether
    // fields are empty.
    const Bytes unknown = kvk(cat({good, tlv(0x91, ascii("x"))}));
    ParseKVK(unknown.data(), int(unknown.size()), r);
    EXPECT_EQ(r.Nachname, QStringLiteral("Muster"));
}

TEST(CustomerCardCheck, NeedsTheMarkerAndKnWithEightDigits)
{
    // Builds the memory image of a customer card: the eight marker bytes at 32 to 39, the ten
    // characters of the number at 40 to 49. Size 50 therefore ends right behind the number.
    const auto raw = [](const Bytes& marker, const char* number) {
        TOstraDevCTAPI_RAW r;
        std::copy(marker.begin(), marker.end(), r.Data.begin() + 32);
        const Bytes n = ascii(number);
        std::copy(n.begin(), n.end(), r.Data.begin() + 40);
        r.Size = 50;
        return r;
    };
    // Seven letters and a blank. The cases with "@" and with zero in byte 39 show that the eighth
    // byte does not decide; a changed letter or lower case does.
    const Bytes marker = ascii("QUORVEL ");
    const struct
    {
        const char* what;
        TOstraDevCTAPI_RAW raw;
        bool ok;
        // What is read as the number, also from a refused card. The trailing blank of "KN0004711 "
        // is removed, which leaves nine characters, one too few. "0x00471f" and "-0004711" have
        // eight characters after KN and would pass a check that merely tried to convert them to a
        // number.
        const char* number;
    } cases[] = {
        {"valid", raw(marker, "KN00004711"), true, "KN00004711"},
        {"byte 39 outside the set", raw(ascii("QUORVEL@"), "KN00004711"), true, "KN00004711"},
        {"byte 39 zero", raw(cat({ascii("QUORVEL"), {0x00}}), "KN00004711"), true, "KN00004711"},
        {"nine characters", raw(marker, "KN0004711 "), false, "KN0004711"},
        {"a letter in the digits", raw(marker, "KN0000471A"), false, "KN0000471A"},
        {"hexadecimal look-alike", raw(marker, "KN0x00471f"), false, "KN0x00471f"},
        {"a sign in the digits", raw(marker, "KN-0004711"), false, "KN-0004711"},
        {"another marker", raw(ascii("QUORVAL "), "KN00004711"), false, "KN00004711"},
        {"marker in lower case", raw(ascii("quorvel "), "KN00004711"), false, "KN00004711"},
    };
    for (const auto& c : cases) {
        TOstraDevCTAPI_QUORVEL q;
        // A leftover from an earlier card. It has to be gone after the check whether the card is
        // accepted or not, so that data of two cards cannot mix.
        q.Mandant = QStringLiteral("x");
        EXPECT_EQ(CheckQuorvelCard(c.raw, q), c.ok) << c.what;
        EXPECT_EQ(q.Quorvelcard, c.ok) << c.what;
        // The number is filled in even where the check fails, for example with another marker.
        // Code that uses the result has to look at Quorvelcard first.
        EXPECT_EQ(q.PatientenNummer, QString::fromLatin1(c.number)) << c.what;
        EXPECT_TRUE(q.Mandant.isEmpty());
    }
}

// Each digit takes half a byte and F fills the unused halves, so "0" becomes 0F FF FF. Blanks
// around the digits are dropped, while a blank, letter or sign among them turns the whole block
// into FF.
TEST(PinPacking, TwoDigitsToAByteAndFForTheRest)
{
    const struct
    {
        const char* pin;
        // Three bytes hold six digits; of "1234567" the seventh does not appear in the result.
        std::array<std::uint8_t, 3> bytes;
    } cases[] = {
        {"", {0xFF, 0xFF, 0xFF}},        {"1234", {0x12, 0x34, 0xFF}},  {"123456", {0x12, 0x34, 0x56}},
        {"1234567", {0x12, 0x34, 0x56}}, {"12 34", {0xFF, 0xFF, 0xFF}}, {" 42 ", {0x42, 0xFF, 0xFF}},
        {"12a4", {0xFF, 0xFF, 0xFF}},    {"-123", {0xFF, 0xFF, 0xFF}},  {"0", {0x0F, 0xFF, 0xFF}}};
    for (const auto& c : cases)
        EXPECT_EQ(PreparePin(QString::fromLatin1(c.pin)), c.bytes) << c.pin;
}

TEST(ResultTexts, DriverResultsDecimalStatusWordsHexadecimal)
{
    EXPECT_EQ(GetCTResultText(255), QStringLiteral("Keine Funktionsbibliothek geladen"));
    EXPECT_EQ(GetCTResultText(10), QStringLiteral("Übertragungsfehler"));
    EXPECT_EQ(GetCTResultText(0x6281), QStringLiteral("Daten ungültig"));
    // The last digit of the status word 63C1 is the number of tries left, and it appears in the
    // text as 1.
    EXPECT_EQ(GetCTResultText(0x63C1), QStringLiteral("PIN ungültig, noch 1 Eingabeversuch möglich"));
    EXPECT_EQ(GetCTResultText(0x6983), QStringLiteral("PIN ungültig, Eingabe gesperrt"));
    EXPECT_EQ(GetCTResultText(0x9001), QStringLiteral("OK - Karte wurde entfernt"));
    // The decimal number 6281 is 1889 hexadecimal and so no known status. It guards against a
    // table that holds the status words as decimal numbers.
    EXPECT_EQ(GetCTResultText(6281), QStringLiteral("Unbekannter Fehler"));
    EXPECT_EQ(GetCTResultText(0x6B00), QStringLiteral("Unbekannter Fehler"));
}

TEST(EgkText, InflatesGzipAndZlibAndDetectsTheEncoding)
{
    // The ö and ß make the encodings tell apart: ö is C3 B6 in UTF-8, F6 in the ISO and Windows
    // sets and F6 00 in UTF-16. Plain ASCII would come out right from the wrong one-byte decoder
    // too.
    const QString text = QStringLiteral("Größe");
    const auto doc = [&](const char* declared) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><a>%2</a>")
            .arg(QLatin1String(declared), text);
    };
    // QStringEncoder writes no byte order mark by default, so this document begins directly with
    // 3C 00.
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"utf-8", doc("UTF-8").toUtf8(), doc("UTF-8")},
        {"iso-8859-15 read as iso-8859-1", doc("ISO-8859-15").toLatin1(), doc("ISO-8859-15")},
        {"windows-1252", ToWin1252(doc("windows-1252")), doc("windows-1252")},
        {"utf-16", QByteArray(utf16(doc("UTF-16"))), doc("UTF-16")},
    };
    // The wrapper and the encoding are independent of each other, so each document goes through
    // both. The expected text keeps its declaration as written, although the encoding it names no
    // longer applies to a QString.
    for (const auto& c : cases)
        for (bool gzip : {true, false})
            EXPECT_EQ(decode(compress(c.bytes, gzip)), c.expected) << c.what << " gzip " << gzip;
}

TEST(EgkText, CorruptOrOversizedDataRaises)
{
    const QByteArray packed = compress(QByteArray(4000, 'x'), true);
    QByteArray flipped = packed;
    // A plain gzip header takes 10 bytes, so index 12 lies in the compressed data behind it and
    // not in the header.
    flipped[12] = char(flipped[12] ^ 0x55);
    // One byte over the limit once inflated, but very small while compressed. The size of the
    // input says nothing here; the limit has to be applied to the output.
    const QByteArray bomb = compress(QByteArray(MaxEGKDocument + 1, ' '), false);
    // The limit itself is still allowed. Together with the case above this fixes the boundary to
    // the byte.
    const QByteArray exact = compress(QByteArray(MaxEGKDocument, ' '), false);
    // The last 8 bytes of a gzip stream are checksum and length. Cutting 10 removes these and the
    // end of the compressed data, as when a read breaks off.
    EXPECT_THROW(decode(packed.left(packed.size() - 10)), Exception);
    EXPECT_THROW(decode(flipped), Exception);
    EXPECT_THROW(decode(QByteArray("not compressed at all")), Exception);
    EXPECT_THROW(decode(bomb), Exception);
    EXPECT_EQ(decode(exact).size(), MaxEGKDocument);
}

TEST(EgkConversion, FieldsOfThePersonalAndInsuranceData)
{
    TOstraDevCTAPI_EGK egk;
    // Namenszusatz and Vorsatzwort are two elements in the document but share one field in the KVK
    // record, where they are joined with a blank: "Freiherr von".
    egk.EF_PD = PdXml(
        With(With(PdLeaves(), QStringLiteral("Versicherter/Person/Namenszusatz"), QStringLiteral("Freiherr")),
             QStringLiteral("Versicherter/Person/Vorsatzwort"), QStringLiteral("von")));
    egk.EF_VD = VdXml();
    TOstraDevCTAPI_KVK r;
    ConvertEGKToKVK(egk, r);
    EXPECT_TRUE(r.IsFromEGK);
    EXPECT_EQ(r.VersichertenNummer, QStringLiteral("X110411675"));
    EXPECT_EQ(r.Nachname, QStringLiteral("Größer"));
    EXPECT_EQ(r.Vorname, QStringLiteral("Anna"));
    EXPECT_EQ(r.Titel, QStringLiteral("Dr."));
    EXPECT_EQ(r.Namenszusatz, QStringLiteral("Freiherr von"));
    // The KVK record holds dates as day, month, year without separators, and the end of validity
    // further down as two digits each for month and year.
    EXPECT_EQ(r.Geburtsdatum, QStringLiteral("12031955"));
    EXPECT_EQ(r.Strasse, QStringLiteral("Hauptstraße 12"));
    EXPECT_EQ(r.Postleitzahl, QStringLiteral("01067"));
    EXPECT_EQ(r.Ort, QStringLiteral("Dresden"));
    EXPECT_EQ(r.Wohnsitz_Land, QStringLiteral("D"));
    EXPECT_EQ(r.KrankenkassenNummer, QStringLiteral("9519005"));
    EXPECT_EQ(r.KrankenkassenName, QStringLiteral("Beispielkasse"));
    EXPECT_EQ(r.Gueltig_bis, QStringLiteral("1226"));
    EXPECT_EQ(r.VertragskassenNummer, QStringLiteral("00038"));
    EXPECT_EQ(r.Status, QStringLiteral("1000"));
    EXPECT_EQ(r.Statusergaenzung, QStringLiteral("1"));
}

TEST(EgkConversion, AddressVariantsAndCuts)
{
    const QString p = QStringLiteral("Versicherter/Person/");
    const QString s = QStringLiteral("Versicherungsschutz/");
    // Street and number together are longer than the 28 characters the field takes. The street
    // gives way: 22 characters of it, a blank and the five of "123ab" make 28, so the house number
    // stays whole.
    Leaves longStreet = With(With(PdLeaves(), p + QStringLiteral("StrassenAdresse/Strasse"),
                                  QStringLiteral("Allerlängste-Straßenbezeichnung-Nord")),
                             p + QStringLiteral("StrassenAdresse/Hausnummer"), QStringLiteral("123ab"));
    // A person with a post office box instead of a street: all leaves of the street address are
    // left out and those of the box are appended.
    Leaves box;
    for (const auto& leaf : PdLeaves())
        if (!leaf.first.contains(QLatin1String("StrassenAdresse")))
            box.append(leaf);
    box.append({p + QStringLiteral("PostfachAdresse/Postleitzahl"), QStringLiteral("01001")});
    box.append({p + QStringLiteral("PostfachAdresse/Ort"), QStringLiteral("Dresden")});
    box.append({p + QStringLiteral("PostfachAdresse/Postfach"), QStringLiteral("123456789")});
    box.append({p + QStringLiteral("PostfachAdresse/Land/Wohnsitzlaendercode"), QStringLiteral("D")});
    // The billing insurer inside the insurer, before the additional data.
    Leaves billing = VdLeaves();
    // The position counts the entries of VdLeaves, so a change to their order there has to be
    // followed here. The name goes in at 5, directly behind the identifier just inserted at 4.
    billing.insert(4, {QStringLiteral("Versicherter/") + s +
                           QStringLiteral("Kostentraeger/AbrechnenderKostentraeger/Kostentraegerkennung"),
                       QStringLiteral("101575519")});
    billing.insert(5, {QStringLiteral("Versicherter/") + s +
                           QStringLiteral("Kostentraeger/AbrechnenderKostentraeger/Name"),
                       QStringLiteral("Abrechnende Kasse")});

    TOstraDevCTAPI_EGK egk;
    egk.EF_PD = PdXml(longStreet);
    egk.EF_VD = VdXml(
        With(With(billing,
                  QStringLiteral("Versicherter/Zusatzinfos/ZusatzinfosGKV/Zusatzinfos_Abrechnung_GKV/WOP"),
                  QString()),
             QStringLiteral("Versicherter/") + s + QStringLiteral("Ende"), QString()));
    TOstraDevCTAPI_KVK r;
    ConvertEGKToKVK(egk, r);
    EXPECT_EQ(r.Strasse, QStringLiteral("Allerlängste-Straßenbe 123ab"));
    EXPECT_EQ(r.Strasse.size(), 28);
    // The billing insurer takes precedence over the insurer around it, in number and name. Of its
    // nine digits 101575519 the last seven are kept.
    EXPECT_EQ(r.KrankenkassenNummer, QStringLiteral("1575519"));
    EXPECT_EQ(r.KrankenkassenName, QStringLiteral("Abrechnende Kasse"));
    // An empty WOP gives five zeros and not an empty field, whereas an empty end date leaves
    // Gueltig_bis empty.
    EXPECT_EQ(r.VertragskassenNummer, QStringLiteral("00000"));
    EXPECT_EQ(r.Gueltig_bis, QString());

    // Reuses the record on purpose: the values of the first conversion have to be overwritten by
    // the second.
    egk.EF_PD = PdXml(box);
    ConvertEGKToKVK(egk, r);
    // The box number goes into the street field and is cut to eight characters, so the 9 of
    // "123456789" is lost.
    EXPECT_EQ(r.Strasse, QStringLiteral("12345678"));
    EXPECT_EQ(r.Postleitzahl, QStringLiteral("01001"));
}

TEST(EgkConversion, StatusDerivation)
{
    const QString z = QStringLiteral("Versicherter/Zusatzinfos/ZusatzinfosGKV/");
    // With rsa 0 the status is the digit from art and three zeros, whatever sex and birth date
    // say. Otherwise a digit for sex, century and rsa follows, then the last two digits of the
    // birth year: art 1, a woman born 1955 and rsa 1 give 1, 1, 55; a man gives 1, 2, 55. A woman
    // born 2005 gets 7, a man born 1899 gets 6, and rsa 2 turns 1 and 2 into 3 and 4.
    const struct
    {
        const char* rechtskreis;
        const char* art;
        const char* rsa;
        const char* geschlecht;
        const char* geburt;
        const char* dmp; // protected data; nullptr: none
        const char* gruppe;
        // Empty where no status can be derived. An unknown sex or an incomplete birth date matters
        // just when rsa is not 0, and then leaves the addition intact; an unknown code in one of
        // the first three columns empties both.
        const char* status;
        // Normally the rechtskreis itself, 1 or 9. A dmp value replaces it with a letter that
        // depends on both: 1 with rechtskreis 1 gives M, 4 with rechtskreis 9 gives N. A gruppe
        // goes before either, so dmp 6 with gruppe 04 gives 04.
        const char* ergaenzung;
    } cases[] = {
        {"1", "1", "0", "W", "19550312", nullptr, nullptr, "1000", "1"},
        {"1", "1", "0", "W", "19550312", "1", nullptr, "1000", "M"},
        {"1", "1", "1", "W", "19550312", nullptr, nullptr, "1155", "1"},
        {"1", "1", "1", "M", "19550312", nullptr, nullptr, "1255", "1"},
        {"1", "5", "1", "W", "20050101", nullptr, nullptr, "5705", "1"},
        {"1", "1", "1", "M", "18990101", nullptr, nullptr, "1699", "1"},
        {"9", "3", "2", "M", "19800101", "4", nullptr, "3480", "N"},
        {"9", "1", "2", "W", "19800101", nullptr, nullptr, "1380", "9"},
        {"1", "3", "0", "X", "", nullptr, nullptr, "3000", "1"},
        {"1", "1", "1", "X", "19550312", nullptr, nullptr, "", "1"},
        {"1", "1", "1", "W", "1955", nullptr, nullptr, "", "1"},
        {"1", "1", "0", "W", "19550312", "6", "04", "1000", "04"},
        {"2", "1", "0", "W", "19550312", "1", nullptr, "", ""},
        {"1", "2", "0", "W", "19550312", nullptr, nullptr, "", ""},
        {"1", "1", "3", "W", "19550312", nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        TOstraDevCTAPI_EGK egk;
        egk.EF_PD =
            PdXml(With(With(PdLeaves(), QStringLiteral("Versicherter/Person/Geschlecht"),
                            QString::fromLatin1(c.geschlecht)),
                       QStringLiteral("Versicherter/Person/Geburtsdatum"), QString::fromLatin1(c.geburt)));
        Leaves vd = With(VdLeaves(), z + QStringLiteral("Rechtskreis"), QString::fromLatin1(c.rechtskreis));
        vd = With(vd, z + QStringLiteral("Versichertenart"), QString::fromLatin1(c.art));
        vd = With(vd, z + QStringLiteral("Versichertenstatus_RSA"), QString::fromLatin1(c.rsa));
        egk.EF_VD = VdXml(vd);
        Leaves gvd;
        if (c.dmp)
            gvd.append({QStringLiteral("DMP_Kennzeichnung"), QString::fromLatin1(c.dmp)});
        if (c.gruppe)
            gvd.append({QStringLiteral("Besondere_Personengruppe"), QString::fromLatin1(c.gruppe)});
        // Without protected data EF_GVD stays empty, as it is for a card whose protected part was
        // not read. The conversion has to manage without it and not treat it as a malformed
        // document.
        if (!gvd.isEmpty())
            egk.EF_GVD = GvdXml(gvd);
        TOstraDevCTAPI_KVK r;
        ConvertEGKToKVK(egk, r);
        // Names the case in a failure message. It leaves out dmp and gruppe, so cases that differ
        // just in these print the same text.
        const std::string what = std::string(c.rechtskreis) + c.art + c.rsa + c.geschlecht + c.geburt;
        EXPECT_EQ(r.Status, QString::fromLatin1(c.status)) << what;
        EXPECT_EQ(r.Statusergaenzung, QString::fromLatin1(c.ergaenzung)) << what;
    }
}

TEST(EgkConversion, PrefixesDoNotMatterAndTheFirstElementCounts)
{
    TOstraDevCTAPI_EGK egk;
    // One document without a prefix and one with a prefix other than the usual "vsd:". The empty
    // prefix is also what lets the replacement below find "</PD>".
    egk.EF_PD = EgkXml(QStringLiteral("PD"), PdLeaves(), QString());
    egk.EF_VD = EgkXml(QStringLiteral("VD"), VdLeaves(), QStringLiteral("a:"));
    // A second Versicherter does not replace the first one's values.
    egk.EF_PD.replace(
        QStringLiteral("</PD>"),
        QStringLiteral("<Versicherter><Versicherten_ID>Z999999999</Versicherten_ID></Versicherter></PD>"));
    TOstraDevCTAPI_KVK r;
    ConvertEGKToKVK(egk, r);
    EXPECT_EQ(r.VersichertenNummer, QStringLiteral("X110411675"));
    EXPECT_EQ(r.Status, QStringLiteral("1000"));
}

TEST(EgkConversion, MalformedXmlRaisesWithAGermanMessage)
{
    TOstraDevCTAPI_EGK egk;
    // Closing Vorname with the tag of another element breaks the nesting, which makes the document
    // ill-formed while each tag by itself is still valid.
    egk.EF_PD = PdXml().replace(QStringLiteral("</vsd:Vorname>"), QStringLiteral("</vsd:Nachname>"));
    egk.EF_VD = VdXml();
    TOstraDevCTAPI_KVK r;
    try {
        ConvertEGKToKVK(egk, r);
        // Reached when the conversion returns normally; without it the test would pass although
        // nothing was raised.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The message has to name the document at fault. What follows the colon is left open, so
        // the parser's wording may change.
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Die Daten der eGK (EF.PD) konnten nicht gelesen werden:")))
            << e.Message().toStdString();
    }
    // A document nested far deeper than any path asked for is parsed without recursion.
    egk.EF_PD = PdXml() + QString();
    // Puts 200,000 nested elements before the closing root tag. With one call per level they could
    // exhaust the stack. The text goes directly to the conversion, so the inflating step with its
    // size limit is not involved.
    egk.EF_PD.replace(QStringLiteral("</vsd:UC_PersoenlicheVersichertendatenXML>"),
                      QStringLiteral("<d>").repeated(200000) + QStringLiteral("</d>").repeated(200000) +
                          QStringLiteral("</vsd:UC_PersoenlicheVersichertendatenXML>"));
    ConvertEGKToKVK(egk, r);
    EXPECT_EQ(r.Vorname, QStringLiteral("Anna"));
}

namespace {

// `count` attributes for a start tag.
QString attributes(int count)
{
    QString out;
    // The running number keeps the names distinct. A repeated attribute name is an error in XML by
    // itself, and the document would then be refused for that and not for its count.
    for (int i = 0; i < count; ++i)
        out += QStringLiteral(" a%1=\"1\"").arg(i);
    return out;
}

// The documents of one card as the card holds them: encoded, then gzip-compressed.
struct CardRecords
{
    // The order matters: the test below fills the structure by position.
    QByteArray pd, vd, gvd;
};

// Reads the records as the card reader does: inflates and decodes each, then converts.
TOstraDevCTAPI_KVK readRecords(const CardRecords& card)
{
    TOstraDevCTAPI_EGK egk;
    egk.EF_PD = decode(compress(card.pd, true));
    egk.EF_VD = decode(compress(card.vd, true));
    egk.EF_GVD = decode(compress(card.gvd, true));
    // Returned just when all three records could be read. If one raises, the caller's own record
    // keeps the state it had before.
    TOstraDevCTAPI_KVK r;
    ConvertEGKToKVK(egk, r);
    return r;
}

} // namespace

// A card is data from outside like a file: a reader that compares each attribute of an element
// with all before it took twenty seconds for one element of 90,000, and a document type of its
// own would multiply the text. Such a record is refused as unreadable within a second of CPU time,
// in whichever document it is; a card whose elements carry as many attributes as allowed, in the
// encoding cards declare, is read whole.
TEST(EgkConversion, HostileRecordsAreRefusedAsUnreadableWithinASecond)
{
    const QString gvd = GvdXml({{QStringLiteral("DMP_Kennzeichnung"), QStringLiteral("1")}});
    // The tag beginnings stop before the closing bracket, so that replacing them with themselves
    // plus attributes puts the attributes inside the start tag.
    const QString person = QStringLiteral("<vsd:Person");
    const QString insured = QStringLiteral("<vsd:Versicherter");
    const QString gvdRoot = QStringLiteral("<vsd:UC_GeschuetzteVersichertendatenXML");
    const QString wideVd = VdXml().replace(insured, insured + attributes(90000));
    // Keeps the case meaningful when the limits change: large enough to be slow for a parser that
    // compares attributes pairwise, yet below the size at which inflating would refuse it before
    // any XML is parsed.
    ASSERT_GT(wideVd.size(), 900 * 1024);
    ASSERT_LT(wideVd.size(), MaxEGKDocument);
    // The entity stands for "1", the value the element had anyway. The content is therefore
    // harmless once expanded, and the document type alone is the reason to refuse it.
    QString ownEntities = gvd;
    ownEntities
        .replace(gvdRoot, QStringLiteral("<!DOCTYPE vsd:UC_GeschuetzteVersichertendatenXML "
                                         "[<!ENTITY e \"1\">]>") +
                              gvdRoot)
        .replace(QStringLiteral(">1<"), QStringLiteral(">&e;<"));
    const QByteArray utf7 =
        Utf7WideDocument("vsd:UC_PersoenlicheVersichertendatenXML", "vsd:Versicherter", 900 * 1024);
    const QString iso = QStringLiteral("ISO-8859-15");
    // Exactly the allowed number of attributes, and declared in an encoding of one byte per
    // character; toLatin1 below has to produce bytes that match this declaration.
    const QString widestPd =
        EgkXml(QStringLiteral("UC_PersoenlicheVersichertendatenXML"), PdLeaves(), QStringLiteral("vsd:"), iso)
            .replace(person, person + attributes(MaxXmlAttributes));
    const CardRecords normal{PdXml().toUtf8(), VdXml().toUtf8(), gvd.toUtf8()};
    // The member pointer selects the one document to exchange. The other two stay readable, so a
    // refusal can be put down to the exchanged one.
    const auto with = [&](QByteArray CardRecords::*document, const QByteArray& bytes) {
        CardRecords card = normal;
        card.*document = bytes;
        return card;
    };
    const struct
    {
        // The texts with 65 and 64 assume that MaxXmlAttributes is 64; the documents follow the
        // constant, the texts do not.
        const char* what;
        CardRecords card;
        const char* refused; // the document named in the message; nullptr: read
    } cases[] = {
        {"65 attributes",
         with(&CardRecords::pd, PdXml().replace(person, person + attributes(MaxXmlAttributes + 1)).toUtf8()),
         "EF.PD"},
        {"900 KiB element of 90,000 attributes", with(&CardRecords::vd, wideVd.toUtf8()), "EF.VD"},
        {"document type with own entities", with(&CardRecords::gvd, ownEntities.toUtf8()), "EF.GVD"},
        // Decoded by the card's rule as UTF-8: the base64 is text, and no attribute name.
        {"UTF-7 declared, attributes hidden in base64", with(&CardRecords::pd, utf7), "EF.PD"},
        {"64 attributes in ISO-8859-15", with(&CardRecords::pd, widestPd.toLatin1()), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TOstraDevCTAPI_KVK r;
        QString message;
        // Exceptions are caught inside the measured function, so the time of a refusal counts as
        // well. The time includes compressing the three records, since readRecords does that too.
        const double cpu = CpuSecondsOf([&] {
            try {
                r = readRecords(c.card);
            } catch (const Exception& e) {
                message = e.Message();
            }
        });
        EXPECT_LT(cpu, CpuSecondsBound);
        if (c.refused) {
            EXPECT_TRUE(
                message.startsWith(QStringLiteral("Die Daten der eGK (%1) konnten nicht gelesen werden:")
                                       .arg(QLatin1String(c.refused))))
                << message.toStdString();
            // A refused card leaves r empty, so there are no fields to compare.
            continue;
        }
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(r.VersichertenNummer, QStringLiteral("X110411675"));
        EXPECT_EQ(r.Nachname, QStringLiteral("Größer"));
        EXPECT_EQ(r.Strasse, QStringLiteral("Hauptstraße 12"));
        EXPECT_EQ(r.Wohnsitz_Land, QStringLiteral("D"));
        EXPECT_EQ(r.KrankenkassenNummer, QStringLiteral("9519005"));
        EXPECT_EQ(r.VertragskassenNummer, QStringLiteral("00038"));
        EXPECT_EQ(r.Status, QStringLiteral("1000"));
        // The M comes from the 1 in the protected data; without that record it would be 1. It
        // shows that the third document was read as well.
        EXPECT_EQ(r.Statusergaenzung, QStringLiteral("M"));
    }
}
