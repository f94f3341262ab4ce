/*
 * Drives a chip card terminal through a CT-API library and turns the card's content into patient
 * data. Open loads the library, initialises the terminal and resets it; Read, Write and SetPin
 * then stop polling, request the card and send commands through transmit, which leaves a library
 * code or a status word in FCTResult. Bytes read land in RAW_Data or EGK_Data, from which the
 * parsers fill KVK_Data or QUORVEL_Data. While polling, a worker thread asks for the card's
 * presence until the first change or error, then ends, and a posted message lets the reader raise
 * the event.
 */
#include "components/cardreader/ostradevcardreader.h"

#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/exceptions.h"
#include "platform/xmlguard.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// One more than 65535, the largest length the 16-bit response length of CT_data can offer.
constexpr int ResponseBufferSize = 65536;
constexpr int EGKBufferSize = 65536;
// The first file offset that P1/P2 of READ BINARY cannot carry (bit 7 of P1 selects by short
// file identifier).
constexpr int FirstUnsendableOffset = 0x8000;

// A command is class, instruction and two parameter bytes, then, if it carries data, a length byte
// and that many bytes: CmdSelectKVK announces 0x06 and six bytes follow. The commands of class
// 0x20 go to the terminal (dad 1), those of class 0x00 to the card (dad 0).
const std::initializer_list<std::uint8_t> CmdResetCT = {0x20, 0x11, 0x00, 0x00};
const std::initializer_list<std::uint8_t> CmdRequestIcc = {0x20, 0x12, 0x01, 0x00};
const std::initializer_list<std::uint8_t> CmdEjectIcc = {0x20, 0x15, 0x01, 0x00};
const std::initializer_list<std::uint8_t> CmdSelectKVK = {0x00, 0xA4, 0x04, 0x00, 0x06, 0xD2,
                                                          0x76, 0x00, 0x00, 0x01, 0x01};
const std::initializer_list<std::uint8_t> CmdSelectMF = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
const std::initializer_list<std::uint8_t> CmdSelectHCA = {0x00, 0xA4, 0x04, 0x0C, 0x06, 0xD2,
                                                          0x76, 0x00, 0x00, 0x01, 0x02};
const std::initializer_list<std::uint8_t> CmdSelectPD = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0xD0, 0x01};
const std::initializer_list<std::uint8_t> CmdSelectVD = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0xD0, 0x02};

// Raised inside the eGK read for data that cannot be right.
[[noreturn]] void invalidEGKData()
{
    throw Exception(QStringLiteral("eGK: Daten ungültig"));
}

// One character comes out for each byte, so offsets and lengths in the card data hold for the text
// as well.
QString decodeDIN66003(const std::uint8_t* data, int count)
{
    QString s;
    s.reserve(count);
    for (int i = 0; i < count; ++i)
        s.append(DIN66003ToChar(data[i]));
    return s;
}

// An empty text does not count as digits. Only ASCII 0 to 9 pass, unlike QChar::isDigit, which
// also accepts the digits of other scripts.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    return std::all_of(s.begin(), s.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The texts of the first element of each name along a path below the document element ("a/b"),
// and whether such an element has child elements. Elements are matched by their local name, so a
// namespace prefix makes no difference.
class XmlPaths
{
public:
    // Walks the document once with a stack of open elements and fills both tables. The constructor
    // throws if the scan or the reader rejects the text, so an object that exists stands for a
    // document read to its end. The document name only serves the error message.
    XmlPaths(const QString& xml, const QString& document)
    {
        const auto unreadable = [&](const QString& why, qint64 line) {
            return Exception(
                QStringLiteral("Die Daten der eGK (%1) konnten nicht gelesen werden:\n%2 (Zeile %3)")
                    .arg(document, why)
                    .arg(line));
        };
        // The card is data from outside: an element of tens of thousands of attributes would keep
        // the reader below busy for minutes, and a document type of its own multiplies the text.
        // The scan reads this very text, as the reader does.
        if (const TXmlReadResult scan = ScanXmlText(xml); !scan)
            throw unreadable(scan.Message, scan.Line);
        // Only paths this shallow are ever asked for; deeper elements are parsed, not recorded.
        constexpr size_t MaxRecordedDepth = 8;
        // An open element. The flag first is set when it and each of its ancestors are the first
        // of their name under their parent. Text and paths are recorded for such elements alone,
        // so a second Person element, with all it contains, is passed over.
        struct Frame
        {
            QString path;
            bool first = false;
            std::set<QString> childNames;
            QString text;
        };
        std::vector<Frame> stack;
        QXmlStreamReader reader(xml);
        // The prefix is cut off by hand below. With namespace processing on, a prefix that was not
        // declared would be a parse error.
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                QString name = reader.qualifiedName().toString();
                const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
                if (colon >= 0)
                    name = name.mid(colon + 1);
                Frame frame;
                if (stack.empty()) {
                    // The document element keeps an empty path, so the paths of its children start
                    // with their own names.
                    frame.first = true;
                } else if (stack.back().first && stack.size() < MaxRecordedDepth) {
                    // This reference points into the vector and ends its use before push_back,
                    // which may move the frames. insert tells through its second member whether
                    // the name is new under this parent.
                    Frame& parent = stack.back();
                    frame.first = parent.childNames.insert(name).second;
                    m_withChildren.insert(parent.path);
                    frame.path = parent.path.isEmpty() ? name : parent.path + QLatin1Char('/') + name;
                }
                stack.push_back(std::move(frame));
                break;
            }
            case QXmlStreamReader::Characters:
                // Text is added to the innermost open element, so a parent does not contain the
                // text of its children. Text arriving in several pieces is joined.
                if (!stack.empty() && stack.back().first)
                    stack.back().text += reader.text();
                break;
            case QXmlStreamReader::EndElement:
                if (!stack.empty()) {
                    if (stack.back().first)
                        m_texts.emplace(stack.back().path, stack.back().text);
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
        // atEnd also becomes true on an error, so a broken or truncated document leaves the loop
        // like a complete one and has to be told apart here.
        if (reader.hasError())
            throw unreadable(reader.errorString(), reader.lineNumber());
    }

    // Trimmed and cut to at most n characters; empty for a missing element.
    QString Value(const QString& path, int n) const
    {
        const auto it = m_texts.find(path);
        // Trimming comes before cutting, so blanks around the text do not use up the n characters.
        return it == m_texts.end() ? QString() : it->second.trimmed().left(n);
    }
    bool HasChildren(const QString& path) const { return m_withChildren.count(path) > 0; }

private:
    std::map<QString, QString> m_texts;
    std::set<QString> m_withChildren;
};

} // namespace

std::uint32_t PollInterval(TCTAPIPollSpeed speed)
{
    // psDefault leaves the switch for the 1000 ms below, and so would a value outside the
    // enumeration.
    switch (speed) {
    case psSlow:
        return 2000;
    case psFast:
        return 500;
    case psFastest:
        return 100;
    case psDefault:
        break;
    }
    return 1000;
}

// Serves both kinds of value that FCTResult can hold: the small codes are results of the library
// functions, those from 0x6200 on are status words built in transmit. 255 is what methods store
// before they start, so it stays when no library could be loaded or there is no connection.
QString GetCTResultText(std::int32_t Code)
{
    switch (Code) {
    case 0:
        return QStringLiteral("OK");
    case 1:
        return QStringLiteral("Parameterfehler");
    case 2:
        return QStringLiteral("Verbindungsfehler");
    case 8:
        return QStringLiteral("Gerätefehler");
    case 10:
        return QStringLiteral("Übertragungsfehler");
    case 11:
        return QStringLiteral("Speicherfehler");
    case 127:
        return QStringLiteral("Systemfehler");
    case 128:
        return QStringLiteral("Treiberfehler");
    case 255:
        return QStringLiteral("Keine Funktionsbibliothek geladen");
    case 0x6200:
        return QStringLiteral("Aktion unvollständig");
    case 0x6201:
        return QStringLiteral("Keine Karte vorhanden");
    case 0x6281:
        return QStringLiteral("Daten ungültig");
    case 0x6282:
        return QStringLiteral("Ende des Datenbereichs erreicht");
    case 0x63C1:
        return QStringLiteral("PIN ungültig, noch 1 Eingabeversuch möglich");
    case 0x63C2:
        return QStringLiteral("PIN ungültig, noch 2 Eingabeversuche möglich");
    case 0x6400:
        return QStringLiteral("Fehler bei Zurücksetzen der Karte");
    case 0x6401:
        return QStringLiteral("Abbruch durch Benutzer");
    case 0x6410:
        return QStringLiteral("Gerätefehler");
    case 0x64A1:
        return QStringLiteral("Karte nicht gefunden oder entfernt");
    case 0x64A2:
        return QStringLiteral("Karte nicht aktiviert");
    case 0x64A3:
        return QStringLiteral("Übertragungsprotokoll nicht unterstützt");
    case 0x64A8:
        return QStringLiteral("Protokollfehler");
    case 0x6501:
        return QStringLiteral("Speicherfehler");
    case 0x6700:
        return QStringLiteral("Fehlerhafte Befehlslänge");
    case 0x6900:
        return QStringLiteral("Befehl nicht unterstützt");
    case 0x6983:
        return QStringLiteral("PIN ungültig, Eingabe gesperrt");
    case 0x6A00:
        return QStringLiteral("Fehlerhafte Parameter");
    case 0x6A82:
        return QStringLiteral("Datenbereich nicht gefunden");
    case 0x6C00:
        return QStringLiteral("Fehlerhafte Pufferlänge");
    case 0x6D00:
        return QStringLiteral("Befehl unbekannt oder nicht erlaubt");
    case 0x6E00:
        return QStringLiteral("Befehlsklasse nicht unterstützt");
    case 0x6F00:
        return QStringLiteral("Übertragungsfehler");
    case 0x9000:
        return QStringLiteral("OK");
    case 0x9001:
        return QStringLiteral("OK - Karte wurde entfernt");
    default:
        return QStringLiteral("Unbekannter Fehler");
    }
}

QChar DIN66003ToChar(std::uint8_t b)
{
    // Seven codes that are brackets, braces, the bar, the backslash and the tilde in ASCII stand
    // for umlauts and ß in this character set.
    switch (b) {
    case 0x5B:
        return QChar(0xC4); // Ä
    case 0x5C:
        return QChar(0xD6); // Ö
    case 0x5D:
        return QChar(0xDC); // Ü
    case 0x7B:
        return QChar(0xE4); // ä
    case 0x7C:
        return QChar(0xF6); // ö
    case 0x7D:
        return QChar(0xFC); // ü
    case 0x7E:
        return QChar(0xDF); // ß
    default:
        break;
    }
    // Besides letters, digits and the blank this admits & ' ( ) + - . and /. Other bytes, NUL
    // included, become a blank, so unused card memory decodes to blanks that a later trim removes.
    if (b == 0x20 || (b >= 0x26 && b <= 0x29) || b == 0x2B || (b >= 0x2D && b <= 0x39) ||
        (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A))
        return QLatin1Char(char(b));
    return QLatin1Char(' ');
}

std::uint8_t CharToDIN66003(QChar c)
{
    switch (c.unicode()) {
    case 0xC4:
        return 0x5B;
    case 0xD6:
        return 0x5C;
    case 0xDC:
        return 0x5D;
    case 0xE4:
        return 0x7B;
    case 0xF6:
        return 0x7C;
    case 0xFC:
        return 0x7D;
    case 0xDF:
        return 0x7E;
    default:
        break;
    }
    // An ASCII character is kept if its code decodes back to the same character. A '[' has the
    // code 0x5B, which decodes to Ä, so it is sent as a blank.
    if (c.unicode() < 0x80 && DIN66003ToChar(std::uint8_t(c.unicode())) == c)
        return std::uint8_t(c.unicode());
    return 0x20;
}

// Packs up to six digits into three bytes, two per byte with the first in the high half, and fills
// unused places with 0xF. The PIN 1234 becomes 0x12 0x34 0xFF, and an empty one 0xFF 0xFF 0xFF.
// Characters after the sixth are dropped before the trim and the digit test.
std::array<std::uint8_t, 3> PreparePin(const QString& Pin)
{
    QString pin = Pin.left(6).trimmed();
    // Only digits make a PIN; anything else is sent as the empty PIN.
    if (!allDigits(pin))
        pin.clear();
    pin = pin.leftJustified(6, QLatin1Char(' '));
    std::array<std::uint8_t, 3> bytes{};
    for (int i = 0; i < 6; ++i) {
        const QChar c = pin.at(i);
        const std::uint8_t nibble =
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? std::uint8_t(c.unicode() - '0') : 0x0F;
        bytes[size_t(i / 2)] |= (i % 2 == 0) ? std::uint8_t(nibble << 4) : nibble;
    }
    return bytes;
}

// Reads a 0x60 block holding a run of fields, each a tag byte, a length byte and the value. The
// record is cleared first, and on a false result it may hold the fields read up to the fault, so
// use it after true only. A tag given twice keeps its last value.
bool ParseKVK(const std::uint8_t* data, int size, TOstraDevCTAPI_KVK& kvk)
{
    kvk.Clear();
    if (size < 2 || data[0] != 0x60)
        return false;
    int p = 1;
    int n = data[1];
    // A length below 0x80 stands in one byte. 0x81 announces one further length byte, for 128 to
    // 255: 0x60 0x81 0x90 opens a block of 144 bytes whose fields start at index 3. Longer forms
    // are refused.
    if (data[1] >= 0x80) {
        if (data[1] != 0x81 || size < 3)
            return false;
        p = 2;
        n = data[2];
    }
    const int end = p + 1 + n;
    int pos = p + 1;
    while (pos < end) {
        // Tag, length and value must lie inside the bytes the card delivered.
        if (pos + 1 >= size)
            return false;
        const std::uint8_t tag = data[pos];
        const int length = data[pos + 1];
        if (pos + 2 + length > size)
            return false;
        const QString value = decodeDIN66003(data + pos + 2, length);
        switch (tag) {
        case 0x80:
            kvk.KrankenkassenName = value;
            break;
        case 0x81:
            kvk.KrankenkassenNummer = value;
            break;
        case 0x82:
            kvk.VersichertenNummer = value;
            break;
        case 0x83:
            kvk.Status = value;
            break;
        case 0x84:
            kvk.Titel = value;
            break;
        case 0x85:
            kvk.Vorname = value;
            break;
        case 0x86:
            kvk.Namenszusatz = value;
            break;
        case 0x87:
            kvk.Nachname = value;
            break;
        case 0x88:
            kvk.Geburtsdatum = value;
            break;
        case 0x89:
            kvk.Strasse = value;
            break;
        case 0x8A:
            kvk.Wohnsitz_Land = value;
            break;
        case 0x8B:
            kvk.Postleitzahl = value;
            break;
        case 0x8C:
            kvk.Ort = value;
            break;
        case 0x8D:
            kvk.Gueltig_bis = value;
            break;
        case 0x8E:
            // A known tag whose value is not used. It needs its own case, since the default would
            // reject the card.
            break;
        case 0x8F:
            kvk.VertragskassenNummer = value;
            break;
        case 0x90:
            kvk.Statusergaenzung = value;
            break;
        default:
            return false;
        }
        // Two bytes for tag and length plus the value. Even an empty value moves on by two, so the
        // loop ends.
        pos += length + 2;
    }
    return true;
}

// Looks for the marker in bytes 32 to 39 and the number in bytes 40 to 49, the places Write fills.
// The number must be ten characters long with digits from the third on; the first two may be
// anything but outer blanks, which the trim takes away. Kennung and PatientenNummer are filled
// even when the answer is false.
bool CheckQuorvelCard(const TOstraDevCTAPI_RAW& raw, TOstraDevCTAPI_QUORVEL& card)
{
    card.Mandant.clear();
    card.Kennung = decodeDIN66003(raw.Data.data() + 32, 8).trimmed();
    card.Quorvelcard = card.Kennung == QuorvelCardMarker;
    card.PatientenNummer = decodeDIN66003(raw.Data.data() + 40, 10).trimmed();
    card.Quorvelcard =
        card.Quorvelcard && card.PatientenNummer.size() == 10 && allDigits(card.PatientenNummer.mid(2));
    return card.Quorvelcard;
}

// Unpacks a compressed document in growing steps and then picks its character encoding. Bad,
// truncated or empty input and a document that reaches MaxEGKDocument without ending all throw.
// Each throw statement after inflateInit2 follows an inflateEnd, which frees the memory zlib
// holds; a new exit needs the same.
QString DecodeEGKText(const std::uint8_t* bytes, int count)
{
    const auto failed = [] { return Exception(QStringLiteral("eGK: Daten können nicht entpackt werden")); };
    if (count <= 0)
        throw failed();
    z_stream zs{};
    // 15 + 32: zlib or gzip header, detected from the data.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        throw failed();
    // Rounds the packed size up to a multiple of 256 as the amount by which the output grows: 300
    // bytes give steps of 512.
    const int step = (count + 255) / 256 * 256;
    QByteArray out;
    zs.next_in = const_cast<Bytef*>(bytes);
    zs.avail_in = uInt(count);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // The resize below stops at the limit, so a full buffer arrives here when the stream has
        // not ended yet. Without this test a small input could unpack to a huge text.
        if (out.size() >= MaxEGKDocument) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("eGK: Dokument zu groß"));
        }
        const qsizetype done = out.size();
        out.resize(std::min<qsizetype>(done + step, MaxEGKDocument));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        zs.avail_out = uInt(out.size() - done);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Cuts off the part inflate left unfilled, so the size is again the number of bytes
        // unpacked and the next pass appends right behind them.
        out.resize(out.size() - zs.avail_out);
        // Z_BUF_ERROR with input left means no progress was possible: the data ends early.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw failed();
        }
        // With the input used up and room left in the output, inflate has nothing more to deliver,
        // so the stream was cut short. If the output is full instead, zlib may still hold data and
        // the loop goes round again.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out > 0) {
            inflateEnd(&zs);
            throw failed();
        }
    }
    inflateEnd(&zs);

    // The encoding name is looked for in a one-byte view; NUL bytes are dropped from it, so a
    // UTF-16 declaration is found as well.
    QString view = QString::fromLatin1(out).toLower();
    view.remove(QChar(0));
    // The first name found in this order decides, and UTF-8 is the fallback when none of the three
    // occurs.
    if (view.contains(QLatin1String("iso-8859-1")))
        return QString::fromLatin1(out);
    if (view.contains(QLatin1String("windows-1252")))
        return FromWin1252(out);
    if (view.contains(QLatin1String("utf-16"))) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(out);
    }
    return QString::fromUtf8(out);
}

// Builds the record of the older card type from the XML texts of an eGK, cutting each field to its
// length there. A missing element gives an empty field, but a document that cannot be read throws,
// possibly with part of the record already filled. EF_PD and EF_VD are needed, EF_GVD may be
// empty.
void ConvertEGKToKVK(const TOstraDevCTAPI_EGK& egk, TOstraDevCTAPI_KVK& kvk)
{
    kvk.Clear();
    kvk.IsFromEGK = true;

    const XmlPaths pd(egk.EF_PD, QStringLiteral("EF.PD"));
    const QString person = QStringLiteral("Versicherter/Person/");
    kvk.VersichertenNummer = pd.Value(QStringLiteral("Versicherter/Versicherten_ID"), 10);
    kvk.Titel = pd.Value(person + QStringLiteral("Titel"), 15);
    // Both parts are taken nearly uncut and joined first. The trim then removes the blank left by
    // a missing part, and the limit of 15 applies to the joined text.
    kvk.Namenszusatz = (pd.Value(person + QStringLiteral("Namenszusatz"), 1 << 20) + QLatin1Char(' ') +
                        pd.Value(person + QStringLiteral("Vorsatzwort"), 1 << 20))
                           .trimmed()
                           .left(15);
    kvk.Vorname = pd.Value(person + QStringLiteral("Vorname"), 28);
    kvk.Nachname = pd.Value(person + QStringLiteral("Nachname"), 28);
    const QString geschlecht = pd.Value(person + QStringLiteral("Geschlecht"), 1);
    const QString geburt = pd.Value(person + QStringLiteral("Geburtsdatum"), 8);
    // Turns year, month, day into day, month, year: 19800517 becomes 17051980. The status code
    // below takes the year from this form.
    kvk.Geburtsdatum = geburt.mid(6, 2) + geburt.mid(4, 2) + geburt.left(4);

    const QString street = person + QStringLiteral("StrassenAdresse");
    if (pd.HasChildren(street)) {
        kvk.Strasse = pd.Value(street + QStringLiteral("/Strasse"), 28);
        const QString number = pd.Value(street + QStringLiteral("/Hausnummer"), 9);
        // Shortens the street, not the house number, to keep 28 characters in all. For the number
        // 12a the street is cut to 24, and the blank and three characters follow.
        if (!number.isEmpty())
            kvk.Strasse = kvk.Strasse.left(27 - number.size()) + QLatin1Char(' ') + number;
        kvk.Postleitzahl = pd.Value(street + QStringLiteral("/Postleitzahl"), 7);
        kvk.Ort = pd.Value(street + QStringLiteral("/Ort"), 22);
        kvk.Wohnsitz_Land = pd.Value(street + QStringLiteral("/Land/Wohnsitzlaendercode"), 3);
    } else {
        const QString box = person + QStringLiteral("PostfachAdresse");
        kvk.Strasse = pd.Value(box + QStringLiteral("/Postfach"), 8);
        kvk.Postleitzahl = pd.Value(box + QStringLiteral("/Postleitzahl"), 7);
        kvk.Ort = pd.Value(box + QStringLiteral("/Ort"), 22);
        kvk.Wohnsitz_Land = pd.Value(box + QStringLiteral("/Land/Wohnsitzlaendercode"), 3);
    }

    const XmlPaths vd(egk.EF_VD, QStringLiteral("EF.VD"));
    const QString schutz = QStringLiteral("Versicherter/Versicherungsschutz/");
    const QString ende = vd.Value(schutz + QStringLiteral("Ende"), 1 << 20);
    // Takes month and two-digit year from a date that starts with the year: 20261231 becomes 1226.
    kvk.Gueltig_bis = ende.isEmpty() ? QString() : (ende.mid(4, 2) + ende.mid(2, 2)).left(4);
    QString payer = schutz + QStringLiteral("Kostentraeger/AbrechnenderKostentraeger");
    // The paying insurer is preferred when that element has children; otherwise the general one
    // supplies number and name.
    if (!vd.HasChildren(payer))
        payer = schutz + QStringLiteral("Kostentraeger");
    // Skips the first two characters and keeps the next seven: 101234567 becomes 1234567.
    kvk.KrankenkassenNummer = vd.Value(payer + QStringLiteral("/Kostentraegerkennung"), 1 << 20).mid(2, 7);
    kvk.KrankenkassenName = vd.Value(payer + QStringLiteral("/Name"), 28);
    const QString gkv = QStringLiteral("Versicherter/Zusatzinfos/ZusatzinfosGKV/");
    const QString rechtskreis = vd.Value(gkv + QStringLiteral("Rechtskreis"), 1);
    const QString art = vd.Value(gkv + QStringLiteral("Versichertenart"), 1);
    const QString rsa = vd.Value(gkv + QStringLiteral("Versichertenstatus_RSA"), 1);
    // Fills up with zeros on the left: 17 becomes 00017, and a missing value becomes 00000.
    kvk.VertragskassenNummer = vd.Value(gkv + QStringLiteral("Zusatzinfos_Abrechnung_GKV/WOP"), 1 << 20)
                                   .rightJustified(5, QLatin1Char('0'))
                                   .left(5);

    QString gruppe, dmp;
    if (!egk.EF_GVD.isEmpty()) {
        const XmlPaths gvd(egk.EF_GVD, QStringLiteral("EF.GVD"));
        gruppe = gvd.Value(QStringLiteral("Besondere_Personengruppe"), 2);
        dmp = gvd.Value(QStringLiteral("DMP_Kennzeichnung"), 2);
    }

    kvk.Status.clear();
    kvk.Statusergaenzung.clear();
    // Status and its supplement are worked out for these combinations alone. For others both stay
    // empty while the rest of the record remains filled.
    const bool known =
        (rechtskreis == QLatin1String("1") || rechtskreis == QLatin1String("9")) &&
        (art == QLatin1String("1") || art == QLatin1String("3") || art == QLatin1String("5")) &&
        (rsa == QLatin1String("0") || rsa == QLatin1String("1") || rsa == QLatin1String("2"));
    if (!known)
        return;
    if (rsa == QLatin1String("0")) {
        kvk.Status = art + QStringLiteral("000");
    } else {
        // Positions 6 and 7 of the day-first date are the last two digits of the year, 80 in
        // 17051980.
        const QString yy = kvk.Geburtsdatum.mid(6, 2);
        bool ok = false;
        int year = kvk.Geburtsdatum.mid(4, 4).toInt(&ok);
        if (!ok)
            year = -1;
        // Without a usable birth year or with a sex other than M or W the status stays empty, yet
        // the supplement below is still set.
        if (yy.size() == 2 && year >= 0 && year <= 9998 &&
            (geschlecht == QLatin1String("M") || geschlecht == QLatin1String("W"))) {
            const bool w = geschlecht == QLatin1String("W");
            QChar digit;
            // For rsa 1 the digit combines sex and century of birth. A man born in 1980 with art 1
            // gets 1, 2 and 80, so 1280; a woman born in 2005 gets 1705. For rsa 2 the century
            // plays no part.
            if (rsa == QLatin1String("1"))
                digit = QLatin1Char(year >= 2000  ? (w ? '7' : '8')
                                    : year < 1900 ? (w ? '5' : '6')
                                                  : (w ? '1' : '2'));
            else
                digit = QLatin1Char(w ? '3' : '4');
            kvk.Status = art + digit + yy;
        }
    }
    if (!gruppe.isEmpty()) {
        kvk.Statusergaenzung = gruppe;
    } else {
        // The last digit is the Rechtskreis and the tens are the DMP number: Rechtskreis 1 with
        // DMP 04 gives 41, so E. A missing DMP counts as 0, finds no entry and leaves the
        // Rechtskreis itself.
        const int code = rechtskreis.toInt() % 10 + 10 * dmp.toInt();
        static const std::map<int, const char*> codes = {{11, "M"}, {19, "X"}, {21, "A"}, {29, "C"},
                                                         {31, "K"}, {39, "L"}, {41, "E"}, {49, "N"},
                                                         {51, "D"}, {59, "F"}, {61, "S"}, {69, "P"}};
        const auto it = codes.find(code);
        kvk.Statusergaenzung = it != codes.end() ? QString::fromLatin1(it->second) : rechtskreis;
    }
    kvk.Statusergaenzung = kvk.Statusergaenzung.left(3);
}

// --- poll thread ---

TPollThread::TPollThread(TOstraDevCardReader* reader, std::uint32_t intervall)
    : FIntervall(intervall), FCardReader(reader)
{
}

// Runs in the worker thread and ends for one of three reasons: an interruption request, a changed
// card presence or an exception. It calls no event handler itself; the finished signal leads to
// pollEnded.
void TPollThread::run()
{
    try {
        QElapsedTimer clock;
        clock.start();
        qint64 t0 = 0;
        while (!isInterruptionRequested()) {
            // Short sleeps keep the wait in EndPoll short, whatever the poll interval: a request
            // is noticed after about 25 ms unless a query is under way.
            msleep(25);
            if (isInterruptionRequested())
                break;
            const qint64 now = clock.elapsed();
            // Since t0 starts at 0, the first query comes a little over one interval after the
            // start. BeginPoll has just made one itself.
            if (std::uint64_t(now - t0) > FIntervall) {
                t0 = now;
                if (FCardReader->queryCardState())
                    break;
            }
        }
    } catch (const std::exception& e) {
        // An exception must not leave run. The text is kept here and pollEnded reads it after the
        // thread has been joined.
        FCardReader->FPollError = ExceptionMessage(e);
    }
}

// --- reader ---

TOstraDevCardReader::TOstraDevCardReader(QObject* AOwner) : QObject(AOwner) {}

TOstraDevCardReader::~TOstraDevCardReader()
{
    Close();
}

void TOstraDevCardReader::SetCTDll(const QString& value)
{
    if (value == FCTDll)
        return;
    // A new library needs a fresh Open. Closing comes first, so that the old library still ends
    // its own session before it is unloaded.
    Close();
    FCTDll = value;
}

void TOstraDevCardReader::SetCTPort(std::uint16_t value)
{
    if (value == FCTPort)
        return;
    Close();
    FCTPort = value;
}

void TOstraDevCardReader::SetCTTerminal(std::uint16_t value)
{
    if (value == FCTN)
        return;
    // Closes while FCTN still holds the old number, because CT_close takes it to find the session.
    Close();
    FCTN = value;
}

void TOstraDevCardReader::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TOstraDevCardReader::SetPolling(bool value)
{
    // Both directions depend on FPolling, which stays false if BeginPoll finds no connection.
    if (value == FPolling)
        return;
    if (value)
        BeginPoll();
    else
        EndPoll();
}

void TOstraDevCardReader::SetPollSpeed(TCTAPIPollSpeed value)
{
    if (value == FPollSpeed)
        return;
    FPollSpeed = value;
    // The thread gets its interval once, in its constructor, so a running one has to be replaced
    // for the new speed to count.
    if (FPolling) {
        EndPoll();
        BeginPoll();
    }
}

// The single way to the card and terminal commands: sends one command and returns true if an
// answer with a status word came back. True says nothing about success, which the caller must
// judge by FCTResult. rsplen counts the two status bytes, so the payload is rsplen - 2 bytes, and
// rsp must have room for lenrOffered bytes.
bool TOstraDevCardReader::transmit(std::uint8_t dad, const std::uint8_t* cmd, int lenc, int lenrOffered,
                                   std::uint8_t* rsp, int& rsplen)
{
    TCTAPICommand buffer{};
    // Copies without checking the length, so lenc must fit into TCTAPICommand. UpdateBinary builds
    // the longest command: five header bytes and its data.
    std::memcpy(buffer.data(), cmd, size_t(lenc));
    std::uint8_t d = dad;
    std::uint8_t s = 2;
    std::uint16_t lenr = std::uint16_t(lenrOffered);
    // d, s and lenr are variables of this call because CT_data may write to them; lenr goes in as
    // the room offered and comes back as the length received.
    const std::int32_t rc = FCTAPI.CT_data(FCTN, d, s, std::uint16_t(lenc), buffer, lenr, rsp);
    if (rc != 0) {
        FCTResult = rc;
        return false;
    }
    // Without two status bytes (or with more than the room given) nothing was transmitted.
    if (lenr < 2 || lenr > lenrOffered) {
        FCTResult = 10;
        return false;
    }
    // The last two bytes form the status word, high byte first: 0x90 and 0x00 become 0x9000.
    FCTResult = rsp[lenr - 2] * 256 + rsp[lenr - 1];
    rsplen = lenr;
    return true;
}

// For commands whose answer matters by its status alone: offers room for the two status bytes and
// succeeds if the status is among the accepted ones. On failure FCTResult tells whether there was
// no connection (255), a library error or another status.
bool TOstraDevCardReader::command(std::uint8_t dad, std::initializer_list<std::uint8_t> cmd,
                                  std::initializer_list<int> ok)
{
    FCTResult = 255;
    if (!FConnected)
        return false;
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(dad, cmd.begin(), int(cmd.size()), 2, rsp, n))
        return false;
    return std::find(ok.begin(), ok.end(), FCTResult.load()) != ok.end();
}

// Returns true at once if already connected, without resetting the terminal again. On failure
// nothing stays open: the session is closed if CT_init had succeeded, and the library is unloaded.
bool TOstraDevCardReader::Open()
{
    if (FConnected)
        return true;
    FCTResult = 255;
    FCardInserted = false;
    // Counts as ejected at the start, so the first requestIcc sends no eject.
    fIccEjected = true;
    FPollError.clear();
    FCTAPI.Load(FCTDll);
    if (!FCTAPI.Loaded())
        return false;
    FCTResult = FCTAPI.CT_init(FCTN, FCTPort);
    const bool initialised = FCTResult == 0;
    if (initialised) {
        // Set ahead of time because command refuses to send while FConnected is false. The result
        // of the reset then replaces it.
        FConnected = true;
        FConnected = command(1, CmdResetCT, {0x9000});
    }
    if (!FConnected && initialised)
        FCTAPI.CT_close(FCTN);
    if (!FConnected)
        FCTAPI.UnLoad();
    return FConnected;
}

void TOstraDevCardReader::Close()
{
    // The poll thread uses the library, so it must have ended before CT_close and UnLoad.
    EndPoll();
    FCTResult = 255;
    if (FConnected) {
        FConnected = false;
        FCTResult = FCTAPI.CT_close(FCTN);
        FCTAPI.UnLoad();
    }
}

bool TOstraDevCardReader::Reset()
{
    Close();
    return Open();
}

// Returns whether the presence of a card has changed since the last call, not whether a card is
// there; that is in FCardInserted. Called from the poll thread and once by BeginPoll before that
// thread starts. If the transfer fails the known presence stays and no change is reported.
bool TOstraDevCardReader::queryCardState()
{
    FCTResult = 255;
    if (!FConnected)
        return false;
    static constexpr std::uint8_t cmd[] = {0x20, 0x13, 0x00, 0x80, 0x00};
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(1, cmd, int(sizeof cmd), 65535, rsp, n))
        return false;
    // The answer must hold at least one data byte behind 0x80 and a length, plus the status word,
    // hence more than four bytes. Bit 0 of the data byte is the presence.
    if (FCTResult == 0x9000 && n > 4 && rsp[0] == 0x80 && rsp[1] > 0) {
        const bool present = (rsp[2] & 1) != 0;
        if (present != FCardInserted) {
            FCardInserted = present;
            return true;
        }
        return false;
    }
    // An answer of another form counts as no card, which is a change if one was there before.
    const bool old = FCardInserted;
    FCardInserted = false;
    return old;
}

// Returns 1 for status 0x9000, 2 for 0x9001 and 0 for failure. Read takes the two kinds of card
// apart by this value, while Write and SetPin accept 1 alone.
int TOstraDevCardReader::requestIcc()
{
    FCTResult = 255;
    if (!FConnected)
        return 0;
    // A card requested earlier is ejected first. If that fails, no new request is sent.
    if (!fIccEjected && !EjectIcc())
        return 0;
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(1, CmdRequestIcc.begin(), int(CmdRequestIcc.size()), 2, rsp, n))
        return 0;
    // Set once the terminal has answered, even with a refusal, so the next request starts with an
    // eject.
    fIccEjected = false;
    return FCTResult == 0x9000 ? 1 : FCTResult == 0x9001 ? 2 : 0;
}

bool TOstraDevCardReader::EjectIcc()
{
    fIccEjected = command(1, CmdEjectIcc, {0x9000, 0x9001, 0x6200});
    return fIccEjected;
}

// Reads from offset 0 into RAW_Data. Le is sent as one byte, where 0 asks for up to 256 bytes,
// hence the room for 258 with the status word. The status for the end of the data is accepted too,
// since a card may hold less than asked for.
bool TOstraDevCardReader::readBinary(int Le)
{
    FCTResult = 255;
    if (!FConnected)
        return false;
    const std::uint8_t cmd[] = {0x00, 0xB0, 0x00, 0x00, std::uint8_t(Le)};
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(0, cmd, int(sizeof cmd), 258, rsp, n))
        return false;
    RAW_Data.Size = std::min(n - 2, 256);
    // CheckQuorvelCard reads fixed places whatever Size says. The zeros keep bytes of an earlier
    // card out of them when the answer is short.
    RAW_Data.Data.fill(0);
    std::memcpy(RAW_Data.Data.data(), rsp, size_t(RAW_Data.Size));
    return FCTResult == 0x9000 || FCTResult == 0x6282;
}

bool TOstraDevCardReader::parseCardData(TOstraDevCTAPI_CardType CardType)
{
    switch (CardType) {
    case ctKVK:
        return ParseKVK(RAW_Data.Data.data(), RAW_Data.Size, KVK_Data);
    case ctQUORVEL0:
        return CheckQuorvelCard(RAW_Data, QUORVEL_Data);
    case ctEGK:
        return egkToKVK();
    default:
        return false;
    }
}

bool TOstraDevCardReader::readQuorvel()
{
    // Fifty bytes reach exactly to the end of the number, which stands in bytes 40 to 49.
    return command(0, CmdSelectMF, {0x9000}) && readBinary(50) && parseCardData(ctQUORVEL0);
}

bool TOstraDevCardReader::readKVK()
{
    return command(0, CmdSelectKVK, {0x9000}) && readBinary(0) && parseCardData(ctKVK);
}

TOstraDevCTAPI_CardType TOstraDevCardReader::Read(bool DoEjectICC)
{
    Q_UNUSED(DoEjectICC);
    // Remembered before EndPoll clears the flag, since it decides the order of attempts below.
    // Polling is not resumed afterwards; the caller has to start it again.
    const bool wasPolling = FPolling;
    if (wasPolling)
        EndPoll();
    TOstraDevCTAPI_CardType result = ctNone;
    RAW_Data.Size = 0;
    switch (requestIcc()) {
    case 1:
        // Both attempts select their own file first, so either can follow a failed one. The order
        // only settles which kind of card is found with fewer commands.
        if (wasPolling) {
            if (readQuorvel())
                result = ctQUORVEL0;
            else if (readKVK())
                result = ctKVK;
        } else {
            if (readKVK())
                result = ctKVK;
            else if (readQuorvel())
                result = ctQUORVEL0;
        }
        break;
    case 2:
        // An eGK that was also converted is reported as ctKVK, with IsFromEGK set in KVK_Data.
        // ctEGK means that the texts are in EGK_Data but the conversion failed.
        if (command(0, CmdSelectHCA, {0x9000}) && readEGK())
            result = parseCardData(ctEGK) ? ctKVK : ctEGK;
        break;
    default:
        break;
    }
    return result;
}

// Reads count bytes of the selected file in pieces of at most 254 and joins them in the buffer.
// 600 bytes from offset 0 are fetched as 254, 254 and 92 at the offsets 0, 254 and 508. Returns
// false when the card answers with another status, which stays in FCTResult; a failed transfer and
// impossible lengths throw.
bool TOstraDevCardReader::readPieces(int offset, int count, std::uint8_t* buffer, int bufferSize)
{
    // The last piece's status bytes land behind the data as well.
    if (offset < 0 || count < 0 || count + 2 > bufferSize)
        invalidEGKData();
    // Every piece's offset must fit P1/P2; checked before the first piece is read.
    if (count > 0 && offset + (count - 1) / 254 * 254 >= FirstUnsendableOffset)
        invalidEGKData();
    for (int pos = 0; pos < count; pos += 254) {
        const int length = std::min(254, count - pos);
        const int at = offset + pos;
        if (at >= FirstUnsendableOffset)
            invalidEGKData();
        const std::uint8_t cmd[] = {0x00,
                                    0xB0,
                                    std::uint8_t(at >> 8),
                                    std::uint8_t(at & 0xFF),
                                    0x00,
                                    std::uint8_t(length >> 8),
                                    std::uint8_t(length & 0xFF)};
        int n = 0;
        // The answer goes straight to its place in the buffer. Its two status bytes are
        // overwritten by the next piece.
        if (!transmit(0, cmd, int(sizeof cmd), length + 2, buffer + pos, n))
            throw Exception(QStringLiteral("eGK: ung. Teilblock"));
        if (FCTResult != 0x9000)
            return false;
        // A shorter piece would leave a gap that the next one does not close, so the length must
        // match exactly.
        if (n != length + 2)
            invalidEGKData();
    }
    return true;
}

// Fills EGK_Data with the unpacked texts: first EF_PD, then EF_VD and, if present, EF_GVD. Each
// select must come before the reads that follow, since readPieces sends an offset but no file.
// After a false result some of the texts may already be set.
bool TOstraDevCardReader::readEGK()
{
    FCTResult = 255;
    RAW_Data.Size = 0;
    EGK_Data = TOstraDevCTAPI_EGK();
    if (!FConnected)
        return false;
    std::vector<std::uint8_t> buffer(EGKBufferSize);
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    try {
        if (!command(0, CmdSelectPD, {0x9000}))
            return false;
        static constexpr std::uint8_t readLength[] = {0x00, 0xB0, 0x81, 0x00, 0x02};
        if (!transmit(0, readLength, int(sizeof readLength), 4, rsp, n) || FCTResult != 0x9000)
            return false;
        if (n - 2 < 2)
            invalidEGKData();
        // The file starts with its length in two bytes, high byte first: 0x01 0x2C means 300.
        const int pdLength = rsp[0] * 256 + rsp[1];
        if (pdLength < 1)
            invalidEGKData();
        // Reads from the start of the file, so the two length bytes come along again and are
        // skipped when decoding.
        if (!readPieces(0, pdLength + 2, buffer.data(), int(buffer.size())))
            return false;
        EGK_Data.EF_PD = DecodeEGKText(buffer.data() + 2, pdLength);

        if (!command(0, CmdSelectVD, {0x9000}))
            return false;
        static constexpr std::uint8_t readOffsets[] = {0x00, 0xB0, 0x82, 0x00, 0x08};
        if (!transmit(0, readOffsets, int(sizeof readOffsets), 10, rsp, n) || FCTResult != 0x9000)
            return false;
        if (n - 2 < 8)
            invalidEGKData();
        // The table holds start and end of both documents as two-byte numbers, high byte first.
        const int vdStart = rsp[0] * 256 + rsp[1];
        const int vdEnd = rsp[2] * 256 + rsp[3];
        const int gvdStart = rsp[4] * 256 + rsp[5];
        const int gvdEnd = rsp[6] * 256 + rsp[7];
        // Each document lies behind the offset table and does not end before it starts.
        const auto readDocument = [&](int start, int end, QString& text) {
            if (start < 8 || end < start)
                invalidEGKData();
            if (!readPieces(start, end - start + 2, buffer.data(), int(buffer.size())))
                return false;
            // The end is the position of the last byte itself: 8 to 107 makes 100 bytes.
            text = DecodeEGKText(buffer.data(), end - start + 1);
            return true;
        };
        if (!readDocument(vdStart, vdEnd, EGK_Data.EF_VD))
            return false;
        // Both values at 0xFFFF mean that there is no such document. The read still succeeds, and
        // the empty EF_GVD makes ConvertEGKToKVK skip that part.
        if (gvdStart == 0xFFFF && gvdEnd == 0xFFFF)
            return true;
        return readDocument(gvdStart, gvdEnd, EGK_Data.EF_GVD);
    } catch (const std::exception&) {
        // Whatever was thrown while reading or unpacking ends as this one code, which
        // GetCTResultText gives as invalid data. The message of the exception is not passed on.
        FCTResult = 0x6281;
        return false;
    }
}

bool TOstraDevCardReader::egkToKVK()
{
    try {
        ConvertEGKToKVK(EGK_Data, KVK_Data);
        return true;
    } catch (const std::exception& e) {
        // Shows the reason to the user, as the return value cannot carry it. EGK_Data keeps its
        // texts.
        MessageDlg(ExceptionMessage(e), mtError, mbOK);
        return false;
    }
}

bool TOstraDevCardReader::verify(const QString& Pin)
{
    FCTResult = 255;
    if (!FConnected)
        return false;
    // The command carries the three packed bytes behind the length 0x03. The card's answer stays
    // in FCTResult.
    const std::array<std::uint8_t, 3> pin = PreparePin(Pin);
    const std::uint8_t cmd[] = {0x00, 0x20, 0x00, 0x00, 0x03, pin[0], pin[1], pin[2]};
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(0, cmd, int(sizeof cmd), 1000, rsp, n))
        return false;
    return FCTResult != 0x63C1 && FCTResult != 0x63C2 && FCTResult != 0x6983;
}

// Writes a stretch of RAW_Data to the same offset on the card, so the caller changes RAW_Data
// first. A range outside the 256 bytes ends with code 1, a parameter error, before anything is
// sent.
bool TOstraDevCardReader::UpdateBinary(int Offset, int Length)
{
    if (Offset < 0 || Length < 0 || Offset + Length > 256 || Offset == 255 || Length == 255) {
        FCTResult = 1;
        return false;
    }
    FCTResult = 255;
    if (!FConnected)
        return false;
    std::uint8_t cmd[5 + 256] = {0x00, 0xD6, 0x00, std::uint8_t(Offset), std::uint8_t(Length)};
    for (int i = 0; i < Length; ++i)
        cmd[5 + i] = Offset + i < 256 ? RAW_Data.Data[size_t(Offset + i)] : 0;
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(0, cmd, 5 + Length, 2, rsp, n))
        return false;
    return FCTResult == 0x9000 || FCTResult == 0x6200;
}

// Puts the marker and QUORVEL_Data.PatientenNummer on the card, and ends polling without starting
// it again. It needs an open connection and a card that requestIcc reports as 1.
bool TOstraDevCardReader::Write(TOstraDevCTAPI_CardType CardType, const QString& Pin)
{
    EndPoll();
    if (!FConnected || CardType != ctQUORVEL0)
        return false;
    if (requestIcc() != 1 || !command(0, CmdSelectMF, {0x9000}))
        return false;
    // Filled with blanks to eight characters, since the loop reads eight and the rest of an older
    // entry has to be overwritten.
    const QString marker = QuorvelCardMarker.left(8).trimmed().leftJustified(8, QLatin1Char(' '));
    for (int i = 0; i < 8; ++i)
        RAW_Data.Data[size_t(32 + i)] = CharToDIN66003(marker.at(i));
    const QString number =
        QUORVEL_Data.PatientenNummer.left(10).trimmed().leftJustified(10, QLatin1Char(' '));
    for (int i = 0; i < 10; ++i)
        RAW_Data.Data[size_t(40 + i)] = CharToDIN66003(number.at(i));
    // A card that wants the PIN refuses the write by its status word.
    verify(Pin);
    // Eight marker bytes and ten number bytes from 32 on. The rest of the card is left alone.
    return UpdateBinary(32, 18);
}

// Sends the old and the new PIN in one command, three packed bytes each behind the length 0x06. An
// entry with anything but digits is packed as the empty PIN.
bool TOstraDevCardReader::SetPin(const QString& OldPin, const QString& NewPin)
{
    EndPoll();
    if (!FConnected || requestIcc() != 1)
        return false;
    const std::array<std::uint8_t, 3> oldPin = PreparePin(OldPin);
    const std::array<std::uint8_t, 3> newPin = PreparePin(NewPin);
    const std::uint8_t cmd[] = {0x00,      0x24,      0x00,      0x00,      0x06,     oldPin[0],
                                oldPin[1], oldPin[2], newPin[0], newPin[1], newPin[2]};
    std::uint8_t rsp[ResponseBufferSize];
    int n = 0;
    if (!transmit(0, cmd, int(sizeof cmd), 1000, rsp, n))
        return false;
    return FCTResult == 0x9000;
}

// --- polling ---

bool TOstraDevCardReader::BeginPoll()
{
    FPollError.clear();
    if (FPolling || !FConnected)
        return FPolling;
    try {
        // Brings the presence up to date, so a card already in the terminal raises no event.
        queryCardState();
        // Created after the query above has returned, so the two do not talk to the terminal at
        // the same time.
        FPollThread = std::make_unique<TPollThread>(this, PollInterval(FPollSpeed));
        // The number is captured by value and travels with the message, so event can tell which
        // thread sent it.
        const unsigned generation = ++m_pollGeneration;
        connect(FPollThread.get(), &QThread::finished, this,
                [this, generation] { PostMessage(this, WM_POLLENDED, qintptr(generation)); });
        FPollThread->start(QThread::HighPriority);
        FPolling = true;
    } catch (const std::exception& e) {
        // Without an OnPollException handler the next call throws, so this exception can reach the
        // caller of BeginPoll.
        FPollError = ExceptionMessage(e);
        DoPollException();
    }
    return FPolling;
}

// Stops the thread and waits for it, so on return nothing else uses the library. It may be called
// when no thread exists, as Close does from the destructor.
void TOstraDevCardReader::EndPoll()
{
    if (FPollThread) {
        // Cut before the thread is stopped, because its end here is wanted and must not raise an
        // event.
        disconnect(FPollThread.get(), nullptr, this, nullptr);
        FPollThread->requestInterruption();
        // The thread object may be destroyed only after run has returned.
        FPollThread->wait();
        FPollThread.reset();
        // A message the thread's end may already have posted belongs to this thread: ignore it.
        ++m_pollGeneration;
    }
    // Also needed when the thread ended by itself, since run does not touch this flag.
    FPolling = false;
}

bool TOstraDevCardReader::event(QEvent* e)
{
    if (TMessageEvent::MessageOf(e) != WM_POLLENDED)
        return QObject::event(e);
    const unsigned generation = unsigned(static_cast<TMessageEvent*>(e)->WParam());
    // If a thread started as generation 5, EndPoll has made the counter 6, so a late message with
    // 5 is dropped and raises no event for a newer thread.
    if (FPollThread && generation == m_pollGeneration)
        CallGuarded([this] { pollEnded(); });
    return true;
}

void TOstraDevCardReader::pollEnded()
{
    // Joins the thread before FPollError and FCardInserted are read, both of which it writes.
    // Polling is then off, so a handler can call BeginPoll to wait for the next change.
    EndPoll();
    if (!FPollError.isEmpty())
        DoPollException();
    else if (FCardInserted)
        DoCardInsert();
    else
        DoCardRemove();
}

void TOstraDevCardReader::DoPollException()
{
    // With no handler assigned the error is thrown, so it does not pass unnoticed. The insert and
    // remove events are simply skipped in that case.
    if (OnPollException)
        OnPollException(this, FPollError);
    else
        throw Exception(FPollError);
}

void TOstraDevCardReader::DoCardInsert()
{
    if (OnCardInsert)
        OnCardInsert(this);
}

void TOstraDevCardReader::DoCardRemove()
{
    if (OnCardRemove)
        OnCardRemove(this);
}
