/*
 * Turns a card image, a text file of key and value lines, into the bytes a simulated memory card
 * or eGK holds. LoadCardImage parses the file into a map, lets the type build default contents,
 * and then lets explicit hex values replace them. For an eGK it also compresses the documents and
 * puts length or offset headers in front of them. StoreImageValue goes the other way and rewrites
 * one key, so that the next load sees the change. The conversion helpers keep no state between
 * calls.
 */
#include "cardimage.h"

#include <zlib.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace ctapisim {

// The index decides the tag, so entries must keep their place: Nachname at index 7 is written as
// 0x87. The strings are also the keys looked up in the image file.
const char* const KvkFields[17] = {"KrankenkassenName",
                                   "KrankenkassenNummer",
                                   "VersichertenNummer",
                                   "Status",
                                   "Titel",
                                   "Vorname",
                                   "Namenszusatz",
                                   "Nachname",
                                   "Geburtsdatum",
                                   "Strasse",
                                   "Wohnsitz_Land",
                                   "Postleitzahl",
                                   "Ort",
                                   "Gueltig_bis",
                                   "Pruefsumme",
                                   "VertragskassenNummer",
                                   "Statusergaenzung"};

namespace {

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // The cast is needed because isspace is undefined for negative values, which UTF-8 bytes above
    // 0x7F are where char is signed.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// ok tells only whether the file could be opened; an empty file gives an empty map with ok true.
// When a key occurs twice, the later line wins.
std::map<std::string, std::string> readValues(const std::string& path, bool& ok)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary mode, so trimming is also what removes the carriage return of
        // a CRLF line.
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // The first equals sign splits the line, so a value may contain more of them: "a = b=c"
        // gives the key a and the value b=c.
        const size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        values[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    return values;
}

bool readFile(const std::string& path, Bytes& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Keeps the trailing slash so that a file name can be appended directly: "cards/a.txt" gives
// "cards/", and a bare "a.txt" gives an empty string.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes the high byte first: 300 becomes 01 2C. The caller must already have sized b to hold at +
// 1.
void put16(Bytes& b, size_t at, size_t v)
{
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v & 0xFF);
}

} // namespace

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Characters that are not hex digits are skipped, so the spaces written by ToHex do no harm. A
// single digit left over at the end is dropped.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    // -1 means that no first digit of a pair is waiting.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(std::uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

// Emits one byte per character, not per input byte: "Müller" is 7 bytes in UTF-8 and 6 here, with
// 0x7D for the ü.
Bytes ToDIN66003(const std::string& utf8)
{
    Bytes out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        size_t n = 1;
        if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
            // Joins the payload bits of both bytes: C3 BC gives (0x03 << 6) | 0x3C = 0xFC, the ü.
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            n = 2;
        } else if (c >= 0xE0) {
            // The whole longer sequence is stepped over, and 0xFFFF matches no case below, so it
            // ends up as a single space.
            n = c >= 0xF0 ? 4 : 3;
            cp = 0xFFFF;
        }
        i += n;
        std::uint8_t b = 0x20;
        switch (cp) {
        case 0xC4:
            b = 0x5B;
            break;
        case 0xD6:
            b = 0x5C;
            break;
        case 0xDC:
            b = 0x5D;
            break;
        case 0xE4:
            b = 0x7B;
            break;
        case 0xF6:
            b = 0x7C;
            break;
        case 0xFC:
            b = 0x7D;
            break;
        case 0xDF:
            b = 0x7E;
            break;
        default:
            // The ASCII brackets and braces must stay out of these ranges, because their codes
            // stand for umlauts in the output. Characters such as the comma, colon and asterisk
            // become spaces too.
            if (cp == 0x20 || (cp >= 0x26 && cp <= 0x29) || cp == 0x2B || (cp >= 0x2D && cp <= 0x39) ||
                (cp >= 0x41 && cp <= 0x5A) || (cp >= 0x61 && cp <= 0x7A))
                b = std::uint8_t(cp);
        }
        out.push_back(b);
    }
    return out;
}

Bytes Compress(const Bytes& data, bool gzip)
{
    z_stream zs{};
    // Window bits of 15 produce a zlib stream; adding 16 makes zlib write a gzip header and
    // trailer instead.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    // The stream is finished in a single deflate call, so the buffer has to hold the worst case
    // from the start; it is cut to the real length afterwards.
    Bytes out(deflateBound(&zs, uLong(data.size())) + 32);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The result stays invalid when the image cannot be opened, its type is unknown, or an eGK lacks a
// readable pd or vd file. A gvd file is optional.
CardImage LoadCardImage(const std::string& path)
{
    CardImage card;
    card.path = path;
    bool ok = false;
    std::map<std::string, std::string> v = readValues(path, ok);
    if (!ok)
        return card;
    const std::string type = v["type"];
    card.valid = true;
    card.pin = v["pin"];
    card.mf.assign(256, 0);
    if (type == "customer") {
        const std::string marker = v.count("marker") ? v["marker"] : "QUORVEL";
        Bytes m = ToDIN66003(marker), n = ToDIN66003(v["number"]);
        // Both fields have a fixed width: the marker fills bytes 32 to 39 and the number bytes 40
        // to 49. Shorter text is padded with spaces, longer text is cut.
        m.resize(8, 0x20);
        n.resize(10, 0x20);
        std::copy(m.begin(), m.end(), card.mf.begin() + 32);
        std::copy(n.begin(), n.end(), card.mf.begin() + 40);
    } else if (type == "kvk") {
        Bytes body;
        for (int tag = 0; tag < 17; ++tag) {
            const auto it = v.find(KvkFields[tag]);
            // A field missing from the image is left out altogether, while one given with an empty
            // value is written with length 0.
            if (it == v.end())
                continue;
            Bytes value = ToDIN66003(it->second);
            // The length is stored in one byte, hence the cut at 255.
            value.resize(std::min<size_t>(value.size(), 255));
            body.push_back(std::uint8_t(0x80 + tag));
            body.push_back(std::uint8_t(value.size()));
            body.insert(body.end(), value.begin(), value.end());
        }
        // Lengths from 0x80 on need the prefix 0x81: a body of 80 bytes starts 60 50, one of 200
        // bytes starts 60 81 C8.
        card.kvk = {0x60};
        if (body.size() >= 0x80)
            card.kvk.push_back(0x81);
        card.kvk.push_back(std::uint8_t(body.size()));
        card.kvk.insert(card.kvk.end(), body.begin(), body.end());
        card.hasKvk = true;
    } else if (type == "egk" || type == "processor") {
        card.processor = true;
    } else if (type != "memory") {
        card.valid = false;
    }
    // This comes after the type's defaults so that the explicit bytes win, which is also how
    // earlier writes to the card come back.
    if (v.count("mf"))
        card.mf = FromHex(v["mf"]);
    if (v.count("kvk")) {
        card.kvk = FromHex(v["kvk"]);
        card.hasKvk = true;
    }
    if (type == "egk") {
        const std::string folder = folderOf(path);
        const auto file = [&](const std::string& key, Bytes& bytes) {
            // A missing key gives an empty name and is treated like a file that cannot be read.
            const std::string name = v[key];
            return !name.empty() && readFile(name[0] == '/' ? name : folder + name, bytes);
        };
        // Gzip is used for every value other than zlib, and also when the key is absent.
        const bool gzip = v["compression"] != "zlib";
        Bytes pd, vd, gvd;
        if (!file("pd", pd) || !file("vd", vd)) {
            card.valid = false;
            return card;
        }
        const bool hasGvd = file("gvd", gvd);
        // The card's files are larger than their contents; the rest reads as zeros.
        constexpr size_t slack = 16;
        const Bytes cpd = Compress(pd, gzip);
        // The two leading bytes give the length of the stream without the padding. A stream of 500
        // bytes is stored behind 01 F4 in a file of 518 bytes.
        card.efPd.assign(2 + cpd.size() + slack, 0);
        put16(card.efPd, 0, cpd.size());
        std::copy(cpd.begin(), cpd.end(), card.efPd.begin() + 2);
        const Bytes cvd = Compress(vd, gzip);
        const Bytes cgvd = hasGvd ? Compress(gvd, gzip) : Bytes();
        card.efVd.assign(8 + cvd.size() + cgvd.size() + slack, 0);
        // The header is four 16-bit offsets, the first and last byte of each document, with the
        // last one inclusive. Streams of 300 and 200 bytes give 8, 307, 308 and 507.
        put16(card.efVd, 0, 8);
        put16(card.efVd, 2, 8 + cvd.size() - 1);
        std::copy(cvd.begin(), cvd.end(), card.efVd.begin() + 8);
        if (hasGvd) {
            put16(card.efVd, 4, 8 + cvd.size());
            put16(card.efVd, 6, 8 + cvd.size() + cgvd.size() - 1);
            std::copy(cgvd.begin(), cgvd.end(), card.efVd.begin() + long(8 + cvd.size()));
        } else {
            // 0xFFFF in both offsets marks the second document as absent.
            put16(card.efVd, 4, 0xFFFF);
            put16(card.efVd, 6, 0xFFFF);
        }
        card.hasEgk = true;
    }
    return card;
}

// Drops every line that sets the key and appends the new one at the end; comments and other lines
// keep their order. The new text is collected in full first, because opening the same file for
// writing empties it.
bool StoreImageValue(const std::string& path, const std::string& key, const std::string& value)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        const size_t eq = t.find('=');
        // t[0] may be read here because a line in which an equals sign was found is not empty.
        if (eq != std::string::npos && t[0] != '#' && trim(t.substr(0, eq)) == key)
            continue;
        out << line << '\n';
    }
    in.close();
    out << key << " = " << value << '\n';
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    return bool(file);
}

} // namespace ctapisim
