/*
 * Answers CT-API calls as a chip-card terminal would, with a file in the slot folder deciding
 * which card is inserted. CT_init must open a terminal before CT_data works; CT_data sends address
 * 1 to the terminal commands and other addresses to the card commands, then lets an optional
 * filter change the answer. Card commands need REQUEST ICC first. The slot is looked at again on
 * status, request and card commands, so an insert or pull by another process shows up there. All
 * state lives in one Simulator, and each exported function takes its lock.
 */
#include "ctapisim.h"

#include "cardimage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define QVSIM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ctapisim;

namespace {

// CT-API results.
constexpr signed char OK = 0;
constexpr signed char ERR_INVALID = -1;
constexpr signed char ERR_MEMORY = -11;

// HCA can be selected but has no bytes of its own; it opens the way to PD and VD.
enum class File
{
    None,
    MF,
    KVK,
    HCA,
    PD,
    VD
};

struct Terminal
{
    bool open = false;
    std::string slotKey; // what the slot file said when the card was loaded
    bool present = false;
    bool active = false; // after REQUEST ICC, until EJECT ICC or RESET CT
    CardImage card;
    File selected = File::None;
    bool verified = false;
    // Wrong PIN attempts left. REQUEST ICC clears verified but not this counter; a correct VERIFY
    // or a newly loaded card sets it back to 3.
    int tries = 3;
};

struct Simulator
{
    // Recursive because the filter runs while CT_data holds the lock and may call functions such
    // as qvsim_pull on the same thread.
    std::recursive_mutex lock;
    std::map<unsigned short, Terminal> terminals;
    std::string dir;
    qvsim_filter filter = nullptr;
    void* filterContext = nullptr;
    std::string log;
};

Simulator& sim()
{
    static Simulator s;
    return s;
}

// Worked out anew on each call, so a changed folder takes effect at the next slot lookup. An
// environment variable that is set but empty counts as unset.
std::string slotDir()
{
    Simulator& s = sim();
    if (!s.dir.empty())
        return s.dir;
    if (const char* d = std::getenv("QV_CTAPISIM_DIR"); d && *d)
        return d;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
        return std::string(r) + "/quorvel-ctapisim";
    return "/tmp/quorvel-ctapisim-" + std::to_string(getuid());
}

std::string slotFile(unsigned short ctn)
{
    return slotDir() + "/terminal" + std::to_string(ctn);
}

// Looks at the slot: a new card is loaded, a pulled one forgotten.
void refreshSlot(unsigned short ctn, Terminal& t)
{
    const std::string file = slotFile(ctn);
    struct stat st
    {
    };
    if (stat(file.c_str(), &st) != 0) {
        t.present = false;
        t.active = false;
        t.slotKey.clear();
        return;
    }
    std::ifstream in(file);
    std::string path;
    std::getline(in, path);
    // The slot file's modification time is part of the key, so the same image inserted again
    // counts as a new card. The image's own time is not: edits to it are picked up only when the
    // card is loaded again.
    const std::string key =
        path + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    // For an unchanged card the selection, PIN state and contents in memory must survive, since
    // this runs before each card command.
    if (t.present && key == t.slotKey)
        return;
    t.slotKey = key;
    // Set even when the image turns out to be unusable; REQUEST ICC then answers 6400 instead of
    // the 6200 of an empty slot.
    t.present = true;
    t.active = false;
    t.selected = File::None;
    t.verified = false;
    t.tries = 3;
    t.card = LoadCardImage(path);
}

void addLog(const std::string& line)
{
    // A terminal polled for days must not fill the memory: the older half goes.
    constexpr size_t MaxLog = 1 << 20;
    if (sim().log.size() > MaxLog)
        sim().log.erase(0, sim().log.find('\n', MaxLog / 2) + 1);
    sim().log += line;
    sim().log += '\n';
}

// Packs six digits into three bytes, high nibble first, and fills up with F: "1234" becomes 12 34
// FF. Digits after the sixth are ignored.
std::vector<std::uint8_t> packPin(const std::string& pin)
{
    std::string p = pin.substr(0, 6);
    p.resize(6, ' ');
    std::vector<std::uint8_t> b(3, 0);
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t nibble =
            (p[size_t(i)] >= '0' && p[size_t(i)] <= '9') ? std::uint8_t(p[size_t(i)] - '0') : 0x0F;
        b[size_t(i / 2)] |= (i % 2 == 0) ? std::uint8_t(nibble << 4) : nibble;
    }
    return b;
}

// Reverses packPin by dropping nibbles above 9, so FF FF FF gives an empty string, which means a
// card without a PIN.
std::string unpackPin(const std::uint8_t* b)
{
    std::string p;
    for (int i = 0; i < 6; ++i) {
        const int nibble = (i % 2 == 0) ? b[i / 2] >> 4 : b[i / 2] & 15;
        if (nibble <= 9)
            p += char('0' + nibble);
    }
    return p;
}

using Answer = std::vector<std::uint8_t>;

Answer sw(int word)
{
    return {std::uint8_t(word >> 8), std::uint8_t(word & 0xFF)};
}

// Copies what the file has from the given offset and appends the status word. Asking for 256 bytes
// of a 20-byte file gives those 20 bytes and 62 82; a full read ends in 90 00.
Answer withStatus(const Bytes& data, size_t from, size_t count, bool& shortened)
{
    Answer a;
    shortened = false;
    if (from < data.size()) {
        const size_t n = std::min(count, data.size() - from);
        shortened = n < count;
        a.assign(data.begin() + long(from), data.begin() + long(from + n));
    } else {
        shortened = true;
    }
    const Answer s = sw(shortened ? 0x6282 : 0x9000);
    a.insert(a.end(), s.begin(), s.end());
    return a;
}

Answer terminalCommand(unsigned short ctn, Terminal& t, const std::uint8_t* c, unsigned short lenc)
{
    // The length check comes first because the class and instruction bytes are read without
    // further tests.
    if (lenc < 4 || c[0] != 0x20)
        return sw(0x6E00);
    switch (c[1]) {
    case 0x11: // RESET CT
        t.active = false;
        return sw(0x9000);
    case 0x13: // GET STATUS
        refreshSlot(ctn, t);
        // The answer is tag 80, length 1 and a state byte: 00 for an empty slot, 03 for a card not
        // yet activated, 05 for an active one. The status word follows.
        return {0x80, 0x01, std::uint8_t(t.present ? (t.active ? 0x05 : 0x03) : 0x00), 0x90, 0x00};
    case 0x12: // REQUEST ICC
        refreshSlot(ctn, t);
        if (!t.present)
            return sw(0x6200);
        if (!t.card.valid)
            return sw(0x6400);
        t.active = true;
        t.selected = File::None;
        t.verified = false;
        // The status word tells the caller the kind of card: 9001 for a processor card, 9000 for a
        // memory card.
        return sw(t.card.processor ? 0x9001 : 0x9000);
    case 0x15: // EJECT ICC
        t.active = false;
        return sw(0x9000);
    default:
        return sw(0x6D00);
    }
}

// Returns null for None and HCA, so callers must test the result. The pointer leads into the
// loaded card and is valid only until another one is loaded.
Bytes* fileBytes(Terminal& t, File f)
{
    switch (f) {
    case File::MF:
        return &t.card.mf;
    case File::KVK:
        return &t.card.kvk;
    case File::PD:
        return &t.card.efPd;
    case File::VD:
        return &t.card.efVd;
    default:
        return nullptr;
    }
}

Answer cardCommand(unsigned short ctn, Terminal& t, const std::uint8_t* c, unsigned short lenc)
{
    // Has to come before the checks: a card swapped since the last command loses its activation
    // here, so the caller gets 64A2 and not data from the new card.
    refreshSlot(ctn, t);
    if (!t.present)
        return sw(0x64A1);
    if (!t.active)
        return sw(0x64A2);
    if (lenc < 4)
        return sw(0x6700);
    if (c[0] != 0x00)
        return sw(0x6E00);
    // True if exactly n data bytes are announced and all of them are present; extra bytes behind
    // them, such as an expected length, are accepted. body(6) needs a command of at least 11
    // bytes.
    const auto body = [&](size_t n) { return lenc >= 5 && c[4] == n && lenc >= 5 + n; };
    static const std::uint8_t kvkAid[] = {0xD2, 0x76, 0x00, 0x00, 0x01, 0x01};
    static const std::uint8_t hcaAid[] = {0xD2, 0x76, 0x00, 0x00, 0x01, 0x02};
    switch (c[1]) {
    case 0xA4: { // SELECT
        if (c[2] == 0x04 && body(6)) {
            if (!t.card.processor && t.card.hasKvk && std::memcmp(c + 5, kvkAid, 6) == 0) {
                t.selected = File::KVK;
                return sw(0x9000);
            }
            if (t.card.hasEgk && std::memcmp(c + 5, hcaAid, 6) == 0) {
                t.selected = File::HCA;
                return sw(0x9000);
            }
            return sw(0x6A82);
        }
        if (c[2] == 0x00 && body(2) && c[5] == 0x3F && c[6] == 0x00) {
            t.selected = File::MF;
            return sw(t.card.processor ? 0x6A82 : 0x9000);
        }
        // PD and VD can be selected only from within the health-care application, that is after
        // HCA or after one of the two. Selecting the MF leaves it, and HCA must be selected again.
        if (c[2] == 0x02 && body(2) && c[5] == 0xD0 && (c[6] == 0x01 || c[6] == 0x02) && t.card.hasEgk &&
            t.selected != File::None && t.selected != File::MF && t.selected != File::KVK) {
            t.selected = c[6] == 0x01 ? File::PD : File::VD;
            return sw(0x9000);
        }
        return sw(0x6A82);
    }
    case 0xB0: { // READ BINARY
        size_t offset;
        size_t count;
        // With the high bit set, the low five bits name the file and only c[3] is the offset; the
        // file also stays selected for later reads. Otherwise both bytes form the offset: 01 2C
        // means 300.
        if (c[2] & 0x80) {
            const int sfi = c[2] & 0x1F;
            if (!t.card.hasEgk || (sfi != 1 && sfi != 2))
                return sw(0x6A82);
            t.selected = sfi == 1 ? File::PD : File::VD;
            offset = c[3];
        } else {
            offset = size_t(c[2]) << 8 | c[3];
        }
        // A single length byte of 0 means 256. The seven-byte form has a zero and then two length
        // bytes: 00 02 00 asks for 512.
        if (lenc == 5)
            count = c[4] == 0 ? 256 : c[4];
        else if (lenc == 7 && c[4] == 0)
            count = size_t(c[5]) << 8 | c[6];
        else
            return sw(0x6700);
        Bytes* data = fileBytes(t, t.selected);
        if (!data)
            return sw(0x6986);
        // An empty file is let through, so reading it gives the warning 6282 and not a
        // wrong-offset error.
        if (offset >= data->size() && !data->empty())
            return sw(0x6B00);
        bool shortened = false;
        return withStatus(*data, offset, count, shortened);
    }
    case 0x20: { // VERIFY
        if (!body(3))
            return sw(0x6700);
        // Without a PIN, VERIFY succeeds but leaves verified unset; UPDATE BINARY therefore tests
        // for an empty PIN itself.
        if (t.card.pin.empty())
            return sw(0x9000);
        if (t.tries <= 0)
            return sw(0x6983);
        if (packPin(t.card.pin) == std::vector<std::uint8_t>(c + 5, c + 8)) {
            t.verified = true;
            t.tries = 3;
            return sw(0x9000);
        }
        // Starting from three tries, wrong PINs answer 63C2, 63C1 and then 6983. After that even
        // the right PIN is refused until the card is loaded again.
        --t.tries;
        return sw(t.tries == 0 ? 0x6983 : 0x63C0 + t.tries);
    }
    case 0x24: { // CHANGE REFERENCE DATA
        if (!body(6))
            return sw(0x6700);
        if (t.tries <= 0)
            return sw(0x6983);
        // The first three data bytes are the old PIN and the next three the new one. The old one
        // is not compared if the card has none. Failures use up the same tries as VERIFY.
        if (!t.card.pin.empty() && packPin(t.card.pin) != std::vector<std::uint8_t>(c + 5, c + 8)) {
            --t.tries;
            return sw(t.tries == 0 ? 0x6983 : 0x63C0 + t.tries);
        }
        t.card.pin = unpackPin(c + 8);
        StoreImageValue(t.card.path, "pin", t.card.pin);
        return sw(0x9000);
    }
    case 0xD6: { // UPDATE BINARY
        if (t.selected != File::MF || t.card.processor)
            return sw(0x6986);
        if (lenc < 5 || lenc < 5 + c[4])
            return sw(0x6700);
        if (!t.card.pin.empty() && !t.verified)
            return sw(0x6982);
        const size_t offset = c[3];
        const size_t n = c[4];
        // The write must end within 256 bytes: at offset 250, 6 bytes fit and 7 are refused.
        if (offset + n > 256)
            return sw(0x6B00);
        // An mf line in the image may give fewer bytes than are written now; the gap is filled
        // with zeros.
        if (t.card.mf.size() < offset + n)
            t.card.mf.resize(offset + n, 0);
        std::copy(c + 5, c + 5 + n, t.card.mf.begin() + long(offset));
        // The card keeps what was written, also across a pull and an insert.
        StoreImageValue(t.card.path, "mf", ToHex(t.card.mf));
        struct stat st
        {
        };
        const std::string file = slotFile(ctn);
        if (stat(file.c_str(), &st) == 0) {
            std::ifstream in(file);
            std::string path;
            std::getline(in, path);
            t.slotKey =
                path + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        }
        return sw(0x9000);
    }
    default:
        return sw(0x6D00);
    }
}

} // namespace

// Refuses a terminal that is already open. Otherwise it starts from a fresh Terminal, so nothing
// of an earlier session remains, and looks at the slot at once. pn is only logged.
QVSIM_EXPORT signed char CT_init(unsigned short ctn, unsigned short pn)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    addLog("CT_init " + std::to_string(ctn) + " " + std::to_string(pn));
    Terminal& t = sim().terminals[ctn];
    if (t.open)
        return ERR_INVALID;
    t = Terminal();
    t.open = true;
    refreshSlot(ctn, t);
    return OK;
}

QVSIM_EXPORT signed char CT_close(unsigned short ctn)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    addLog("CT_close " + std::to_string(ctn));
    auto it = sim().terminals.find(ctn);
    if (it == sim().terminals.end() || !it->second.open)
        return ERR_INVALID;
    // The entry stays in the map, marked closed; the next CT_init overwrites it.
    it->second.open = false;
    return OK;
}

QVSIM_EXPORT signed char CT_data(unsigned short ctn, unsigned char* dad, unsigned char* sad,
                                 unsigned short lenc, unsigned char* command, unsigned short* lenr,
                                 unsigned char* response)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    Simulator& s = sim();
    {
        Bytes c(command, command + lenc);
        addLog("CT_data " + std::to_string(ctn) + " " + std::to_string(*dad) + " " + ToHex(c));
    }
    auto it = s.terminals.find(ctn);
    if (it == s.terminals.end() || !it->second.open || !lenr || !dad || !sad)
        return ERR_INVALID;
    Terminal& t = it->second;
    // Kept in a copy because a successful answer swaps the two addresses, while the filter still
    // needs the original target.
    const unsigned char target = *dad;
    const Answer a =
        target == 1 ? terminalCommand(ctn, t, command, lenc) : cardCommand(ctn, t, command, lenc);
    const unsigned short room = *lenr;
    signed char result = OK;
    // An answer that does not fit is not copied even in part, and the addresses stay as the caller
    // set them.
    if (a.size() > room) {
        result = ERR_MEMORY;
        *lenr = 0;
    } else {
        std::copy(a.begin(), a.end(), response);
        *lenr = static_cast<unsigned short>(a.size());
        *dad = *sad;
        *sad = target;
    }
    // Runs last so that it can override bytes, length and result. It is also called after
    // ERR_MEMORY, but not for calls refused with ERR_INVALID.
    if (s.filter)
        s.filter(s.filterContext, ctn, target, command, lenc, response, lenr, room, &result);
    return result;
}

QVSIM_EXPORT void qvsim_set_dir(const char* dir)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    sim().dir = dir ? dir : "";
}

QVSIM_EXPORT int qvsim_insert(unsigned short ctn, const char* path)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    const std::string dir = slotDir();
    mkdir(dir.c_str(), 0700);
    // The path is written to a temporary file and then renamed, so another process looking at the
    // slot does not see a half-written line. The inner block closes the stream before the rename.
    const std::string file = slotFile(ctn);
    const std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << path << '\n';
        if (!out)
            return -1;
    }
    // Forget the card seen before, even when the same image goes in again within one tick.
    auto it = sim().terminals.find(ctn);
    if (it != sim().terminals.end())
        it->second.present = false;
    return std::rename(temp.c_str(), file.c_str());
}

QVSIM_EXPORT void qvsim_pull(unsigned short ctn)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    // Only the slot file goes away; the terminal notices when it next looks at the slot. A slot
    // that is already empty is no error.
    std::remove(slotFile(ctn).c_str());
}

QVSIM_EXPORT void qvsim_set_filter(qvsim_filter filter, void* context)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    sim().filter = filter;
    sim().filterContext = context;
}

QVSIM_EXPORT size_t qvsim_log(char* buffer, size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    const std::string& log = sim().log;
    if (buffer && size > 0) {
        // Leaves one place for the terminating zero; the test for size > 0 keeps the subtraction
        // from wrapping around.
        const size_t n = std::min(size - 1, log.size());
        std::memcpy(buffer, log.data(), n);
        buffer[n] = 0;
    }
    return log.size();
}

QVSIM_EXPORT void qvsim_clear_log(void)
{
    std::lock_guard<std::recursive_mutex> guard(sim().lock);
    sim().log.clear();
}
