// Thousands of damaged terminal answers through the reader: whatever arrives, a read ends in a
// defined result, never in a read outside the answer or a crash.
#include "components/cardreader/ostradevcardreader.h"
#include "devices/egkdocs.h"
#include "devices/simterminal.h"

#include "platform/dialogs.h"
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Answers every message with its first button and counts them.
class CountingDialogs : public DialogService
{
public:
    // Installs itself for its lifetime and hands the previous service back in the destructor, so
    // instances must be nested, not overlapped.
    CountingDialogs() : m_previous(SetDialogService(this)) {}
    ~CountingDialogs() override { SetDialogService(m_previous); }
    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        ++messages;
        return mrOk;
    }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
    int messages = 0;

private:
    DialogService* m_previous;
};

// The KVK rules, walked independently of the reader: the record lies within the bytes read and
// holds only known tags.
bool isValidKvk(const std::uint8_t* d, int size)
{
    if (size < 2 || d[0] != 0x60)
        return false;
    int pos;
    int end;
    if (d[1] < 0x80) {
        pos = 2;
        end = 2 + d[1];
    } else if (d[1] == 0x81 && size >= 3) {
        // 0x81 announces one further length byte, so the content starts at 3: 60 81 90 gives end =
        // 3 + 144 = 147.
        pos = 3;
        end = 3 + d[2];
    } else {
        return false;
    }
    for (; pos < end; pos += 2 + d[pos + 1]) {
        // Tag and length byte must lie within size before d[pos + 1] is read, then the value as
        // well. Only after that does the loop step on by 2 + length, so 80 03 moves pos by 5. An
        // empty record passes.
        if (pos + 2 > size || d[pos] < 0x80 || d[pos] > 0x90 || pos + 2 + d[pos + 1] > size)
            return false;
    }
    return true;
}

// Expects the marker at 32 to 38, a blank at 39 and a ten-character number at 40 to 49, whose
// first two characters may be anything but a blank and the rest digits. KN00004711 puts K at 40, N
// at 41 and 00004711 from 42 on.
bool isValidCustomerCard(const TOstraDevCTAPI_RAW& raw)
{
    const char* marker = "QUORVEL";
    for (int i = 0; i < 7; ++i)
        if (raw.Data[size_t(32 + i)] != std::uint8_t(marker[i]))
            return false;
    if (DIN66003ToChar(raw.Data[39]) != QLatin1Char(' '))
        return false;
    for (int i = 40; i < 50; ++i) {
        const QChar c = DIN66003ToChar(raw.Data[size_t(i)]);
        if (c == QLatin1Char(' ') || (i >= 42 && !c.isDigit()))
            return false;
    }
    return true;
}

QString mutateXml(QString xml, std::mt19937& rng)
{
    const int edits = 1 + int(rng() % 4);
    // The position is drawn anew from the current length, and the loop ends once the text is
    // empty, as a remainder by zero would follow.
    for (int e = 0; e < edits && !xml.isEmpty(); ++e) {
        const qsizetype at = qsizetype(rng() % quint32(xml.size()));
        switch (rng() % 3) {
        case 0:
            xml.remove(at, 1 + qsizetype(rng() % 8));
            break;
        case 1:
            xml.insert(at, QLatin1Char("<>&/\"x"[rng() % 6]));
            break;
        default:
            xml.truncate(at);
        }
    }
    return xml;
}

} // namespace

TEST(CardReaderFuzz, DamagedAnswersEndInADefinedResult)
{
    SimTerminal sim;
    CountingDialogs dialogs;
    // The fixed seed draws the same damage each time, so a reported run number can be reproduced.
    // An added or dropped draw changes everything after it.
    std::mt19937 rng(20261212);

    // The cards: a customer card, a KVK, eGKs with and without protected data, and eGKs whose
    // documents are valid compressed data holding broken XML.
    QStringList images;
    images << sim.Image(QStringLiteral("customer.card"),
                        "type = customer\nnumber = KN00004711\npin = 1234\n");
    images << sim.Image(
        QStringLiteral("kvk.card"),
        "type = kvk\nKrankenkassenName = Beispielkasse\nKrankenkassenNummer = 1234567\n"
        "VersichertenNummer = 123456789\nStatus = 1000\nVorname = Jörg\nNachname = Müßig\n"
        "Geburtsdatum = 12031955\nStrasse = Hauptstraße 1\nPostleitzahl = 01067\nOrt = Dresden\n"
        "Gueltig_bis = 1226\n");
    const QString gvd = GvdXml({{QStringLiteral("DMP_Kennzeichnung"), QStringLiteral("1")}});
    for (int variant = 0; variant < 12; ++variant) {
        const QString n = QString::number(variant);
        QString pd = PdXml(), vd = VdXml(), g = gvd;
        // Variants 0 to 3 stay intact and cover both compressions with and without gvd; from 4 on
        // one document is damaged, for instance pd in 6 and 9, vd in 4, 7 and 10.
        if (variant >= 4) {
            QString& victim = variant % 3 == 0 ? pd : variant % 3 == 1 ? vd : g;
            victim = mutateXml(victim, rng);
        }
        sim.Image(QStringLiteral("pd%1.xml").arg(n), pd.toUtf8());
        sim.Image(QStringLiteral("vd%1.xml").arg(n), vd.toUtf8());
        sim.Image(QStringLiteral("gvd%1.xml").arg(n), g.toUtf8());
        QByteArray image = "type = egk\npd = pd" + n.toLatin1() + ".xml\nvd = vd" + n.toLatin1() + ".xml\n";
        if (variant % 2 == 0)
            image += "gvd = gvd" + n.toLatin1() + ".xml\n";
        image += variant % 4 < 2 ? "compression = gzip\n" : "compression = zlib\n";
        images << sim.Image(QStringLiteral("egk%1.card").arg(n), image);
    }

    // What the damaged answers carried: any status word here may read "Unbekannter Fehler".
    std::set<int> statusWords;
    // Chance in percent that an answer is damaged. The filter reads it by reference, so the loop
    // below can switch damage off with 0 before steps that must succeed.
    int mutationRate = 0;
    sim.SetFilter([&](unsigned short, unsigned char, const unsigned char* cmd, unsigned short lenc,
                      unsigned char* rsp, unsigned short* lenr, unsigned short room, signed char* result) {
        if (*result == 0 && *lenr >= 2)
            statusWords.insert(rsp[*lenr - 2] * 256 + rsp[*lenr - 1]);
        if (int(rng() % 100) >= mutationRate)
            return;
        // A five-byte READ BINARY (B0) whose P1 has the top bit set names a short file identifier:
        // 0x82 is file 2, 0x81 is file 1.
        const bool offsetTable = lenc == 5 && cmd[1] == 0xB0 && cmd[2] == 0x82;
        const bool lengthField = lenc == 5 && cmd[1] == 0xB0 && cmd[2] == 0x81;
        const auto randomWord = [&]() -> int {
            static const int edges[] = {0, 1, 2, 7, 8, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, 0x0100, 0x00FE};
            return rng() % 2 ? edges[rng() % std::size(edges)] : int(rng() % 0x10000);
        };
        switch (rng() % 9) {
        // The + 1u allows the full length and keeps the remainder defined for an empty answer.
        case 0: // short answer
            *lenr = std::uint16_t(rng() % (*lenr + 1u));
            break;
        case 1: // more than offered
            *lenr = std::uint16_t(std::min<unsigned>(65535u, room + 1u + rng() % 300));
            break;
        case 2: { // another status word
            static const int words[] = {0x9000, 0x9001, 0x6200, 0x6282, 0x6281, 0x63C1,
                                        0x6983, 0x6A82, 0x1234, 0xFFFF, 0x0000};
            const int w = rng() % 3 ? words[rng() % std::size(words)] : int(rng() % 0x10000);
            if (*lenr >= 2) {
                rsp[*lenr - 2] = std::uint8_t(w >> 8);
                rsp[*lenr - 1] = std::uint8_t(w);
            }
            break;
        }
        case 3: // driver failure
            *result = std::int8_t(-std::array<int, 6>{1, 8, 10, 11, 127, 128}[rng() % 6]);
            break;
        case 4: // flipped data bytes (lengths, tags, compressed data)
            for (int i = int(1 + rng() % 4); i > 0 && *lenr > 2; --i)
                rsp[rng() % (*lenr - 2u)] ^= std::uint8_t(1u << (rng() % 8));
            break;
        case 5: // offset table or length field past the ends
            // Four two-byte words plus the status word make 10 bytes, one word plus status makes
            // 4. One word is overwritten, high byte first; answers to other commands stay as they
            // are here.
            if ((offsetTable && *lenr >= 10) || (lengthField && *lenr >= 4)) {
                const int words = offsetTable ? 4 : 1;
                const int w = int(rng() % unsigned(words));
                const int v = randomWord();
                rsp[2 * w] = std::uint8_t(v >> 8);
                rsp[2 * w + 1] = std::uint8_t(v);
            }
            break;
        case 6: // truncated or over-long TLV and length bytes near the start
            if (*lenr > 4) {
                const unsigned at = rng() % std::min<unsigned>(8u, *lenr - 2u);
                rsp[at] = std::uint8_t(rng() % 3 == 0 ? 0x81 : rng() % 2 ? 0xFF : rng());
            }
            break;
        case 7: // answer cut but the status word kept
            if (*lenr > 4) {
                // n is at least 2 and at most *lenr - 1, so an answer of 10 bytes shrinks to 2 to
                // 9. The high status byte has to be copied first: with n = 9 the low byte lands on
                // its old place.
                const std::uint16_t n = std::uint16_t(2 + rng() % (*lenr - 2u));
                rsp[n - 2] = rsp[*lenr - 2];
                rsp[n - 1] = rsp[*lenr - 1];
                *lenr = n;
            }
            break;
        default: // random bytes of the length offered
            *lenr = std::uint16_t(std::min<unsigned>(room, 2 + rng() % 300));
            for (unsigned i = 0; i < *lenr; ++i)
                rsp[i] = std::uint8_t(rng());
            break;
        }
        // An over-long answer is left out, as its status word would be read past the buffer.
        if (*result == 0 && *lenr >= 2 && *lenr <= room)
            statusWords.insert(rsp[*lenr - 2] * 256 + rsp[*lenr - 1]);
    });

    TOstraDevCardReader reader;
    reader.SetCTDll(SimTerminal::Library());
    reader.SetCTTerminal(5);
    int counts[5] = {};
    const int runs = 4000;
    for (int run = 0; run < runs; ++run) {
        // Also opens the reader for the first pass. Damage is off meanwhile, because Open has to
        // succeed here.
        if (!reader.Connected()) {
            mutationRate = 0;
            ASSERT_TRUE(reader.Open());
        }
        if (run % 20 == 0)
            sim.Insert(5, images[qsizetype(rng() % quint32(images.size()))]);
        // One read in ten is undamaged; in the others each answer is hit with a chance of 3 to 22
        // percent.
        mutationRate = run % 10 == 0 ? 0 : 3 + int(rng() % 20);
        // Cleared after opening and inserting, so that the set holds just the status words of this
        // read.
        statusWords.clear();
        const TOstraDevCTAPI_CardType type = reader.Read();
        ASSERT_TRUE(type == ctNone || type == ctKVK || type == ctQUORVEL0 || type == ctEGK) << run;
        ++counts[type];
        ASSERT_GE(reader.RAW_Data.Size, 0);
        ASSERT_LE(reader.RAW_Data.Size, 256);
        if (type == ctKVK && !reader.KVK_Data.IsFromEGK) {
            EXPECT_TRUE(isValidKvk(reader.RAW_Data.Data.data(), reader.RAW_Data.Size)) << run;
        }
        if (type == ctQUORVEL0) {
            EXPECT_TRUE(isValidCustomerCard(reader.RAW_Data)) << run;
        }
        // A result without a text of its own is accepted only if the terminal really sent it as a
        // status word during this read.
        const std::int32_t result = reader.CTResult();
        if (GetCTResultText(result) == QStringLiteral("Unbekannter Fehler")) {
            EXPECT_TRUE(statusWords.count(result)) << run << ": " << std::hex << result;
        }
        // A damaged reset of a later open is part of the game; start again cleanly.
        if (run % 97 == 0) {
            mutationRate = 0;
            reader.Close();
        }
    }
    // Every kind of outcome occurred, so the damage reached each path.
    EXPECT_GT(counts[ctNone], 0);
    EXPECT_GT(counts[ctKVK], 0);
    EXPECT_GT(counts[ctQUORVEL0], 0);
    EXPECT_GT(counts[ctEGK], 0);
    EXPECT_GT(dialogs.messages, 0);
    // The filter refers to local variables that are destroyed before sim, so it is taken off while
    // they still exist.
    sim.SetFilter(nullptr);
}
