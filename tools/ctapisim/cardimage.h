// Card images of the simulated terminal: a text file of "key = value" lines.
//
//   type = customer   number = KN00000001   [marker = QUORVEL]   [pin = 1234]
//   type = kvk        one line per field (Nachname = Müller, VersichertenNummer = ..., see
//                     KvkFields), values in UTF-8
//   type = egk        pd = pd.xml   vd = vd.xml   [gvd = gvd.xml]   [compression = gzip | zlib]
//                     (paths relative to the image; the documents are taken byte for byte)
//   type = processor  a processor card without the health-care application
//   type = memory     a memory card with neither a customer card nor a KVK on it
// Any memory card may also carry  mf = <hex>  (the master file's bytes, replacing what the type
// makes) and  kvk = <hex>  (the KVK application's bytes). Writes to the card are stored back as
// mf and pin lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctapisim {

using Bytes = std::vector<std::uint8_t>;

struct CardImage
{
    bool valid = false; // false: the file could not be read; the card does not answer
    bool processor = false;
    bool hasKvk = false;
    bool hasEgk = false;
    Bytes mf;   // master file of a memory card
    Bytes kvk;  // KVK application
    Bytes efPd; // eGK files as the card holds them
    Bytes efVd;
    std::string pin; // digits; empty: no PIN
    std::string path;
};

CardImage LoadCardImage(const std::string& path);
// Replaces or adds "key = value" in the image file.
bool StoreImageValue(const std::string& path, const std::string& key, const std::string& value);

std::string ToHex(const Bytes& bytes);
Bytes FromHex(const std::string& hex);
// UTF-8 text in the KVK character set (unknown characters become spaces).
Bytes ToDIN66003(const std::string& utf8);
Bytes Compress(const Bytes& data, bool gzip);

// The KVK field names in tag order 0x80, 0x81, ...
extern const char* const KvkFields[17];

} // namespace ctapisim
