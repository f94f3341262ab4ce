// The card reader against the simulated terminal library.
#include "components/cardreader/ostradevcardreader.h"
#include "devices/egkdocs.h"
#include "devices/simterminal.h"
#include "platform/xmlguard.h"
#include "support/scripteddialogs.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The number also shows up in the simulator's log, as in "CT_close 3".
constexpr unsigned short Ctn = 3;

// The number has ten characters, the length that a written card keeps as well.
const QByteArray CustomerCard = "type = customer\nnumber = KN00004711\n";
const QByteArray KvkCard =
    "type = kvk\nKrankenkassenName = AOK Sachsen\nKrankenkassenNummer = 1234567\n"
    "VersichertenNummer = 123456789\nNachname = Müßig\nVorname = Jörg\nStatus = 1000\n";

// Gives each test its own simulator and a configured but still closed reader, so a test can set up
// cards, filters or handlers before it calls Open.
class CardReader : public ::testing::Test
{
protected:
    CardReader()
    {
        reader.SetCTDll(SimTerminal::Library());
        reader.SetCTTerminal(Ctn);
        reader.SetCTPort(1);
    }

    // The commands sent to the card and terminal since the last ClearLog, one per line.
    QStringList Commands() const
    {
        QStringList lines = sim.Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList out;
        // Only the CT_data lines count. Taking everything from the fourth field on drops the
        // fields ahead of the command, leaving plain hex bytes such as "20 11 00 00".
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("CT_data")))
                out.append(l.section(QLatin1Char(' '), 3));
        return out;
    }

    // Writes the documents and the image that names them and returns the path for Insert. The file
    // names are fixed, so a second call in the same test overwrites the first card's files. Both
    // documents are stored as UTF-8, so a test with another encoding has to write its files
    // itself.
    QString Egk(const QString& pd, const QString& vd, const QString& gvd, const char* compression = "gzip")
    {
        sim.Image(QStringLiteral("pd.xml"), pd.toUtf8());
        sim.Image(QStringLiteral("vd.xml"), vd.toUtf8());
        QByteArray image = "type = egk\npd = pd.xml\nvd = vd.xml\ncompression = ";
        image += compression;
        image += '\n';
        // An empty text leaves out the gvd line, which makes a card without protected data.
        if (!gvd.isEmpty()) {
            sim.Image(QStringLiteral("gvd.xml"), gvd.toUtf8());
            image += "gvd = gvd.xml\n";
        }
        return sim.Image(QStringLiteral("egk.card"), image);
    }

    // Declared before the reader so that it is destroyed after it: the reader's destructor still
    // finds the simulator and its slot folder in place.
    SimTerminal sim;
    TOstraDevCardReader reader;
};

// Waits for a flag an event handler sets; fails after the time given.
bool waitFor(const bool& flag, int ms = 5000)
{
    // qWaitFor keeps processing events while it waits, so handlers delivered through the event
    // loop can run; the flag is held by reference and read anew on each check.
    return QTest::qWaitFor([&] { return flag; }, ms);
}

} // namespace

TEST_F(CardReader, OpenAndTheLibraryBinding)
{
    // A library that lacks a function is treated like one that cannot be loaded: Open fails and
    // the result is 255, the same as for the missing path below.
    TOstraDevCardReader incomplete;
    incomplete.SetCTDll(QString::fromUtf8(CtApiSimIncompletePath()));
    EXPECT_FALSE(incomplete.Open());
    EXPECT_FALSE(incomplete.Connected());
    EXPECT_EQ(incomplete.CTResult(), 255);
    EXPECT_EQ(GetCTResultText(incomplete.CTResult()), QStringLiteral("Keine Funktionsbibliothek geladen"));

    TOstraDevCardReader missing;
    missing.SetCTDll(QStringLiteral("/nonexistent/libctapi.so"));
    EXPECT_FALSE(missing.Reset());
    EXPECT_EQ(missing.CTResult(), 255);

    ASSERT_TRUE(reader.Open());
    // Opening sends exactly one command, the reset of the terminal.
    EXPECT_EQ(Commands(), QStringList{QStringLiteral("20 11 00 00")});
    sim.ClearLog();
    EXPECT_TRUE(reader.Open());
    EXPECT_TRUE(sim.Log().isEmpty()) << "an open reader does not touch the terminal again";

    // Setting the number already in use keeps the connection, while a different number closes the
    // terminal under the old one, hence "CT_close 3" and not 4.
    reader.SetCTTerminal(Ctn);
    EXPECT_TRUE(reader.Connected());
    reader.SetCTTerminal(Ctn + 1);
    EXPECT_FALSE(reader.Connected());
    EXPECT_TRUE(sim.Log().contains(QStringLiteral("CT_close 3")));
}

TEST_F(CardReader, AResetRefusedByTheTerminalClosesAndUnloads)
{
    sim.SetFilter([](unsigned short, unsigned char dad, const unsigned char* cmd, unsigned short,
                     unsigned char* rsp, unsigned short* lenr, unsigned short, signed char*) {
        // The second command byte tells the commands apart; 0x11 is the reset seen as "20 11 00
        // 00" when a reader opens. Only the answer is replaced, by a bare status word of two
        // bytes.
        if (dad == 1 && cmd[1] == 0x11) {
            rsp[0] = 0x6F;
            rsp[1] = 0x00;
            *lenr = 2;
        }
    });
    EXPECT_FALSE(reader.Open());
    EXPECT_FALSE(reader.Connected());
    // The result joins the two status bytes, 0x6F and 0x00, high byte first.
    EXPECT_EQ(reader.CTResult(), 0x6F00);
    EXPECT_TRUE(sim.Log().contains(QStringLiteral("CT_close 3")));
    // Unloaded: the next Open initialises the terminal afresh, which a still open one refuses.
    sim.SetFilter(nullptr);
    EXPECT_TRUE(reader.Open());
}

TEST_F(CardReader, ReadsEachKindOfCardInTheOrderOfTheTerminal)
{
    ASSERT_TRUE(reader.Open());
    sim.Insert(Ctn, sim.Image(QStringLiteral("c.card"), CustomerCard));
    EXPECT_EQ(reader.Read(), ctQUORVEL0);
    EXPECT_EQ(reader.QUORVEL_Data.PatientenNummer, QStringLiteral("KN00004711"));
    EXPECT_EQ(reader.QUORVEL_Data.Kennung, QStringLiteral("QUORVEL"));

    // Read on demand (not polling): the KVK steps first, then the customer card.
    sim.ClearLog();
    EXPECT_EQ(reader.Read(), ctQUORVEL0);
    // The whole list is compared, so the order counts too. The selection with the six bytes D2 76
    // 00 00 01 01 is the KVK attempt; after it come the selection of 3F 00 and a read of 0x32 = 50
    // bytes from offset 0.
    EXPECT_EQ(Commands(),
              (QStringList{QStringLiteral("20 15 01 00"), QStringLiteral("20 12 01 00"),
                           QStringLiteral("00 A4 04 00 06 D2 76 00 00 01 01"),
                           QStringLiteral("00 A4 00 00 02 3F 00"), QStringLiteral("00 B0 00 00 32")}));

    // While polling (the check-in terminal) the customer card comes first.
    ASSERT_TRUE(reader.BeginPoll());
    sim.ClearLog();
    ASSERT_TRUE(reader.EjectIcc());
    EXPECT_EQ(reader.Read(), ctQUORVEL0);
    // Reading ends the poll, so a caller that wants to go on polling has to call BeginPoll again.
    EXPECT_FALSE(reader.Polling());
    QStringList sent = Commands();
    // The poll's own status queries arrive at times the test cannot predict, so they are removed
    // before the comparison.
    sent.removeAll(QStringLiteral("20 13 00 80 00"));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("20 15 01 00"), QStringLiteral("20 12 01 00"),
                                 QStringLiteral("00 A4 00 00 02 3F 00"), QStringLiteral("00 B0 00 00 32")}));

    sim.Insert(Ctn, sim.Image(QStringLiteral("k.card"), KvkCard));
    EXPECT_EQ(reader.Read(), ctKVK);
    EXPECT_EQ(reader.KVK_Data.Nachname, QStringLiteral("Müßig"));
    EXPECT_EQ(reader.KVK_Data.VersichertenNummer, QStringLiteral("123456789"));
    EXPECT_EQ(reader.KVK_Data.KrankenkassenNummer, QStringLiteral("1234567"));

    // Neither an empty memory card nor an unknown processor card nor an empty slot is taken for a
    // known card; for the processor card the result keeps the last status word, 0x6A82.
    sim.Insert(Ctn, sim.Image(QStringLiteral("m.card"), "type = memory\n"));
    EXPECT_EQ(reader.Read(), ctNone);
    sim.Insert(Ctn, sim.Image(QStringLiteral("p.card"), "type = processor\n"));
    EXPECT_EQ(reader.Read(), ctNone);
    EXPECT_EQ(reader.CTResult(), 0x6A82);
    sim.Pull(Ctn);
    EXPECT_EQ(reader.Read(), ctNone);
}

TEST_F(CardReader, ReadsAnEgkWithAndWithoutProtectedData)
{
    ASSERT_TRUE(reader.Open());
    // ISO-8859-15 bytes, zlib-compressed, no protected data.
    const QString pd = EgkXml(QStringLiteral("UC_PersoenlicheVersichertendatenXML"), PdLeaves(),
                              QStringLiteral("vsd:"), QStringLiteral("ISO-8859-15"));
    // Latin-1 serves for the declared ISO-8859-15 here because the two share the codes of "ö" and
    // "ß" in "Größer". The Egk helper would write UTF-8 and contradict the declaration.
    sim.Image(QStringLiteral("pd.xml"), pd.toLatin1());
    sim.Image(QStringLiteral("vd.xml"), VdXml().toUtf8());
    sim.Insert(Ctn, sim.Image(QStringLiteral("egk.card"),
                              "type = egk\npd = pd.xml\nvd = vd.xml\ncompression = zlib\n"));
    ASSERT_EQ(reader.Read(), ctKVK) << GetCTResultText(reader.CTResult()).toStdString();
    EXPECT_TRUE(reader.KVK_Data.IsFromEGK);
    EXPECT_EQ(reader.KVK_Data.Nachname, QStringLiteral("Größer"));
    EXPECT_EQ(reader.KVK_Data.Status, QStringLiteral("1000"));
    EXPECT_EQ(reader.KVK_Data.Statusergaenzung, QStringLiteral("1"));
    EXPECT_TRUE(reader.EGK_Data.EF_GVD.isEmpty());

    // Documents larger than one piece, gzip, with protected data.
    Leaves big = With(PdLeaves(), QStringLiteral("Versicherter/Person/Bemerkung"),
                      QStringLiteral("Lorem ipsum dolor sit amet %1 ").repeated(1));
    // Sixty elements with ever different digits compress badly, so the gzip data stays long enough
    // to need several reads. Repeated text would shrink too far for that.
    for (int i = 0; i < 60; ++i)
        big.append({QStringLiteral("Versicherter/Extra%1").arg(i),
                    QStringLiteral("%1-%2").arg(i * 7919).arg(i * 104729)});
    sim.Insert(
        Ctn, Egk(PdXml(big), VdXml(), GvdXml({{QStringLiteral("DMP_Kennzeichnung"), QStringLiteral("1")}})));
    ASSERT_EQ(reader.Read(), ctKVK) << GetCTResultText(reader.CTResult()).toStdString();
    // The insurance data is the same as on the first card; with the DMP_Kennzeichnung of the
    // protected data the value is "M" instead of "1".
    EXPECT_EQ(reader.KVK_Data.Statusergaenzung, QStringLiteral("M"));
    EXPECT_FALSE(reader.EGK_Data.EF_GVD.isEmpty());
    EXPECT_GT(sim.Log().count(QStringLiteral(" 00 B0 00 ")), 2) << "read in pieces";
}

TEST_F(CardReader, AnEgkThatDoesNotConvertIsShownAndReadAsEgk)
{
    ASSERT_TRUE(reader.Open());
    QString wide;
    // The loop includes the bound, so Person gets one attribute more than MaxXmlAttributes.
    for (int i = 0; i <= MaxXmlAttributes; ++i)
        wide += QStringLiteral(" a%1=\"1\"").arg(i);
    const QString person = QStringLiteral("<vsd:Person");
    for (const QString& pd :
         {PdXml() + QStringLiteral("<trailing>"), PdXml().replace(person, person + wide)}) {
        sim.Insert(Ctn, Egk(pd, VdXml(), QString()));
        ScriptedDialogs dialogs;
        // The answer has to be queued before Read, which shows the message while it runs;
        // VerifyAllUsed then proves that the message did appear.
        dialogs.Answer(mrOk, "Die Daten der eGK (EF.PD) konnten nicht gelesen werden:");
        EXPECT_EQ(reader.Read(), ctEGK);
        // The raw document is kept although its conversion failed, which is why the card counts as
        // ctEGK and not as ctNone.
        EXPECT_FALSE(reader.EGK_Data.EF_PD.isEmpty());
        dialogs.VerifyAllUsed();
    }
}

TEST_F(CardReader, WritesCustomerCardsAndChangesThePin)
{
    ASSERT_TRUE(reader.Open());
    const QString blank = sim.Image(QStringLiteral("blank.card"), "type = memory\n");
    sim.Insert(Ctn, blank);
    // Two characters longer than the card's field, to show that the end is cut off.
    reader.QUORVEL_Data.PatientenNummer = QStringLiteral("KN12345678XY");
    // Only the customer card format can be written; a request for a KVK is refused.
    EXPECT_FALSE(reader.Write(ctKVK, QString()));
    sim.ClearLog();
    ASSERT_TRUE(reader.Write(ctQUORVEL0, QString()));
    // An empty PIN is still presented to the card, as three bytes FF.
    EXPECT_TRUE(Commands().contains(QStringLiteral("00 20 00 00 03 FF FF FF")));
    // Writes 0x12 = 18 bytes at offset 0x20 = 32: the eight of "QUORVEL " and the ten of
    // "KN12345678", with "XY" dropped. They end at 32 + 18 = 50, just the 0x32 bytes that Read
    // fetches.
    EXPECT_EQ(Commands().last(),
              QStringLiteral("00 D6 00 20 12 51 55 4F 52 56 45 4C 20 4B 4E 31 32 33 34 35 36 37 38"));
    EXPECT_EQ(reader.Read(), ctQUORVEL0);
    EXPECT_EQ(reader.QUORVEL_Data.PatientenNummer, QStringLiteral("KN12345678"));
    EXPECT_TRUE(sim.ReadImage(QStringLiteral("blank.card")).contains(QStringLiteral("mf = ")));

    // A card with a PIN refuses the write without it and takes it with it.
    sim.Insert(Ctn, sim.Image(QStringLiteral("pin.card"), "type = memory\npin = 1234\n"));
    reader.QUORVEL_Data.PatientenNummer = QStringLiteral("KN00000042");
    EXPECT_FALSE(reader.Write(ctQUORVEL0, QStringLiteral("9999")));
    EXPECT_EQ(reader.CTResult(), 0x6982);
    sim.ClearLog();
    EXPECT_TRUE(reader.Write(ctQUORVEL0, QStringLiteral("1234")));
    // The PIN is packed two digits to a byte and filled up with FF, so "1234" becomes 12 34 FF.
    EXPECT_TRUE(Commands().contains(QStringLiteral("00 20 00 00 03 12 34 FF")));
    EXPECT_FALSE(reader.SetPin(QStringLiteral("1111"), QStringLiteral("5678")));
    // The last hex digit of 63C2 is the number of tries left, which the text repeats as 2.
    EXPECT_EQ(reader.CTResult(), 0x63C2);
    EXPECT_EQ(GetCTResultText(reader.CTResult()),
              QStringLiteral("PIN ungültig, noch 2 Eingabeversuche möglich"));
    EXPECT_TRUE(reader.SetPin(QStringLiteral("1234"), QStringLiteral("5678")));
    // After the change the old PIN no longer permits a write and the new one does.
    EXPECT_FALSE(reader.Write(ctQUORVEL0, QStringLiteral("1234")));
    EXPECT_TRUE(reader.Write(ctQUORVEL0, QStringLiteral("5678")));

    // A processor card is not written.
    sim.Insert(Ctn, sim.Image(QStringLiteral("p.card"), "type = processor\n"));
    EXPECT_FALSE(reader.Write(ctQUORVEL0, QString()));
}

TEST_F(CardReader, UpdateBinaryBoundsAreCheckedBeforeSending)
{
    ASSERT_TRUE(reader.Open());
    // Offset and length may add up to 256 at most: 240 + 16 passes, 200 + 57 = 257 does not. An
    // offset of 255 and a length of 255 are each refused even where the sum would fit, while a
    // length of 0 at offset 0 is sent.
    const struct
    {
        int offset;
        int length;
        bool sent;
    } cases[] = {{250, 10, false}, {255, 0, false}, {0, 255, false},
                 {200, 57, false}, {240, 16, true}, {0, 0, true}};
    for (const auto& c : cases) {
        sim.ClearLog();
        reader.UpdateBinary(c.offset, c.length);
        EXPECT_EQ(!Commands().isEmpty(), c.sent) << c.offset << "/" << c.length;
        if (!c.sent) {
            // A refusal before sending has its own result, 1, so it cannot be confused with a
            // status word from the card.
            EXPECT_EQ(reader.CTResult(), 1);
        }
    }
}

TEST_F(CardReader, AnAnswerWithoutStatusWordIsAFailedTransmission)
{
    ASSERT_TRUE(reader.Open());
    sim.Insert(Ctn, sim.Image(QStringLiteral("k.card"), KvkCard));
    // A status word needs two bytes, so answers of length 0 and 1 carry none. Each gives result 10
    // and leaves no raw data behind, and EjectIcc fails in the same way.
    for (unsigned short shortLength : {0, 1}) {
        sim.SetFilter([shortLength](unsigned short, unsigned char, const unsigned char*, unsigned short,
                                    unsigned char*, unsigned short* lenr, unsigned short,
                                    signed char*) { *lenr = shortLength; });
        EXPECT_EQ(reader.Read(), ctNone);
        EXPECT_EQ(reader.CTResult(), 10);
        EXPECT_EQ(reader.RAW_Data.Size, 0);
        EXPECT_FALSE(reader.EjectIcc());
    }
    // A length above what was offered is no answer either.
    sim.SetFilter([](unsigned short, unsigned char, const unsigned char*, unsigned short, unsigned char*,
                     unsigned short* lenr, unsigned short room, signed char*) { *lenr = room + 1; });
    // The filter changes only the reported length, to one more than the room; the reader must
    // reject it before using it to index its buffer.
    EXPECT_EQ(reader.Read(), ctNone);
    EXPECT_EQ(reader.CTResult(), 10);
}

TEST_F(CardReader, EgkRangesAndPiecesAreChecked)
{
    ASSERT_TRUE(reader.Open());
    sim.Insert(Ctn,
               Egk(PdXml(), VdXml(), GvdXml({{QStringLiteral("DMP_Kennzeichnung"), QStringLiteral("1")}})));
    // A read without a filter has to succeed first, so that the failures below can be put down to
    // the altered answers.
    ASSERT_EQ(reader.Read(), ctKVK);

    // Changes words of the offset table (word index, new value; -1: one less than the word
    // before) or replaces the answer of the length field.
    const auto patchTable = [this](std::vector<std::pair<int, int>> words) {
        sim.SetFilter([words](unsigned short, unsigned char, const unsigned char* cmd, unsigned short lenc,
                              unsigned char* rsp, unsigned short* lenr, unsigned short, signed char*) {
            // Matches the five-byte read of the offset table. Its answer has 10 bytes: four words,
            // namely start and end of the insurance data and start and end of the protected data,
            // plus the status word.
            if (lenc == 5 && cmd[1] == 0xB0 && cmd[2] == 0x82 && *lenr == 10)
                for (auto [index, value] : words) {
                    // The word before is read from the answer as it stands, so 0x0100 gives
                    // 0x00FF. This needs an index of at least 1, otherwise it would reach in front
                    // of the buffer.
                    if (value < 0)
                        value = rsp[2 * index - 2] * 256 + rsp[2 * index - 1] - 1;
                    // Words are stored high byte first: 0x8010 is written as 80 and 10.
                    rsp[2 * index] = std::uint8_t(value >> 8);
                    rsp[2 * index + 1] = std::uint8_t(value);
                }
        });
    };
    const auto answerLength = [this](QByteArray bytes) {
        sim.SetFilter([bytes](unsigned short, unsigned char, const unsigned char* cmd, unsigned short lenc,
                              unsigned char* rsp, unsigned short* lenr, unsigned short, signed char*) {
            // Here the whole answer is replaced, status word included, so the bytes in the cases
            // below must end with one.
            if (lenc == 5 && cmd[1] == 0xB0 && cmd[2] == 0x81) {
                std::memcpy(rsp, bytes.constData(), size_t(bytes.size()));
                *lenr = std::uint16_t(bytes.size());
            }
        });
    };
    // An empty length selects the table patch, anything else the length answer. The lengths are
    // built with an explicit size because they contain zero bytes. Values the reader rejects give
    // 0x6281: a start of 2 lies within the 8 bytes of the table, and 0x8000 = 32768 is one above
    // the largest offset. 0x7F00 = 32512 is below that limit and ends in 0x6282, and a refusal by
    // the card keeps its own status, 0x6A82.
    const struct
    {
        const char* what;
        std::vector<std::pair<int, int>> table;
        QByteArray length;
        int result;
    } cases[] = {
        {"end before start", {{1, -1}}, {}, 0x6281},
        {"protected end before start", {{3, -1}}, {}, 0x6281},
        {"start inside the table", {{0, 2}}, {}, 0x6281},
        {"offset past 32767", {{0, 0x8000}, {1, 0x8010}}, {}, 0x6281},
        {"end far past the start", {{1, 0xFFF0}}, {}, 0x6281},
        {"protected start past 32767", {{2, 0x9000}, {3, 0x9100}}, {}, 0x6281},
        {"length zero", {}, QByteArray("\x00\x00\x90\x00", 4), 0x6281},
        {"length past the buffer", {}, QByteArray("\xFF\xFF\x90\x00", 4), 0x6281},
        {"length past the file", {}, QByteArray("\x7F\x00\x90\x00", 4), 0x6282},
        {"one length byte", {}, QByteArray("\x01\x90\x00", 3), 0x6281},
        {"length refused", {}, QByteArray("\x6A\x82", 2), 0x6A82},
    };
    // Setting a filter replaces the one before, so the cases do not add up and the card can stay
    // in the slot.
    for (const auto& c : cases) {
        if (c.length.isEmpty())
            patchTable(c.table);
        else
            answerLength(c.length);
        EXPECT_EQ(reader.Read(), ctNone) << c.what;
        EXPECT_EQ(reader.CTResult(), c.result) << c.what << ": " << std::hex << reader.CTResult();
    }

    // A piece with fewer bytes than asked, and a piece with another status word.
    const auto pieces = [this](int mode) {
        sim.SetFilter([mode](unsigned short, unsigned char, const unsigned char* cmd, unsigned short lenc,
                             unsigned char* rsp, unsigned short* lenr, unsigned short, signed char*) {
            // Pieces are read with seven-byte commands, the extended form with a two-byte length.
            // Answers of 20 bytes or less are left alone.
            if (lenc == 7 && cmd[1] == 0xB0 && *lenr > 20) {
                if (mode == 0) {
                    *lenr -= 3;
                    // The status word moves to the new end: an answer of 102 bytes becomes 99,
                    // with 97 data bytes and 9000 in the last two. Only the missing bytes can then
                    // give the fault away.
                    rsp[*lenr - 2] = 0x90;
                    rsp[*lenr - 1] = 0x00;
                } else {
                    rsp[*lenr - 2] = 0x69;
                    rsp[*lenr - 1] = 0x82;
                }
            }
        });
    };
    pieces(0);
    EXPECT_EQ(reader.Read(), ctNone);
    // A short piece with a good status is reported as 0x6281, whereas the foreign status word of
    // the second mode is passed on unchanged.
    EXPECT_EQ(reader.CTResult(), 0x6281);
    pieces(1);
    EXPECT_EQ(reader.Read(), ctNone);
    EXPECT_EQ(reader.CTResult(), 0x6982);

    // A failed transmission of a piece.
    sim.SetFilter([](unsigned short, unsigned char, const unsigned char* cmd, unsigned short lenc,
                     unsigned char*, unsigned short*, unsigned short, signed char* result) {
        if (lenc == 7 && cmd[1] == 0xB0)
            *result = -10;
    });
    EXPECT_EQ(reader.Read(), ctNone);
    // An error from the library within a piece also ends as 0x6281, not as the 10 of an answer
    // without a status word.
    EXPECT_EQ(reader.CTResult(), 0x6281);
}

TEST_F(CardReader, AnInflatedDocumentStopsAtTheLimit)
{
    ASSERT_TRUE(reader.Open());
    QString pd = PdXml();
    // The padding alone is as long as MaxEGKDocument, so with its markup the document exceeds it.
    // Spaces compress to very little, so the data on the card stays small and the excess shows
    // only while inflating.
    pd.replace(QStringLiteral("</vsd:UC_PersoenlicheVersichertendatenXML>"),
               QStringLiteral("<x>") + QString(MaxEGKDocument, QLatin1Char(' ')) +
                   QStringLiteral("</x></vsd:UC_PersoenlicheVersichertendatenXML>"));
    sim.Insert(Ctn, Egk(pd, VdXml(), QString()));
    EXPECT_EQ(reader.Read(), ctNone);
    EXPECT_EQ(reader.CTResult(), 0x6281);
}

TEST_F(CardReader, PollingReportsPresenceChangesAfterTheThreadHasEnded)
{
    const QString card = sim.Image(QStringLiteral("c.card"), CustomerCard);
    sim.Insert(Ctn, card);
    ASSERT_TRUE(reader.Open());
    reader.SetPollSpeed(psFastest);

    bool inserted = false, removed = false;
    // Starts as true, so the checks below pass only if a handler really ran and found the polling
    // ended.
    bool pollingInHandler = true;
    // The handlers refer to locals of this test while the reader lives on in the fixture, so no
    // poll may be running when the test body ends.
    reader.OnCardInsert = [&](QObject*) {
        inserted = true;
        pollingInHandler = reader.Polling();
    };
    reader.OnCardRemove = [&](QObject*) {
        removed = true;
        pollingInHandler = reader.Polling();
    };
    // The card already in the terminal raises no insert event.
    ASSERT_TRUE(reader.BeginPoll());
    EXPECT_TRUE(reader.CardInserted());
    sim.Pull(Ctn);
    ASSERT_TRUE(waitFor(removed));
    EXPECT_FALSE(inserted);
    EXPECT_FALSE(pollingInHandler);
    EXPECT_FALSE(reader.Polling());

    // One event ends the poll, so each further phase has to start it again.
    ASSERT_TRUE(reader.BeginPoll());
    sim.Insert(Ctn, card);
    ASSERT_TRUE(waitFor(inserted));
    EXPECT_FALSE(pollingInHandler);
    EXPECT_TRUE(reader.CardInserted());

    // An answer other than 9000 while a card is believed present ends the poll as a removal.
    removed = false;
    ASSERT_TRUE(reader.BeginPoll());
    sim.SetFilter([](unsigned short, unsigned char dad, const unsigned char* cmd, unsigned short,
                     unsigned char* rsp, unsigned short* lenr, unsigned short, signed char*) {
        // 0x13 is the status query that the poll repeats. The card stays in the slot, so the
        // removal reported here comes from the answer 6F00 alone.
        if (dad == 1 && cmd[1] == 0x13) {
            rsp[0] = 0x6F;
            rsp[1] = 0x00;
            *lenr = 2;
        }
    });
    ASSERT_TRUE(waitFor(removed));
    sim.SetFilter(nullptr);

    // EndPoll takes the thread back: nothing is reported afterwards.
    removed = inserted = false;
    ASSERT_TRUE(reader.BeginPoll());
    reader.EndPoll();
    sim.Pull(Ctn);
    // Events are processed during this wait, so a late report would still arrive and set a flag.
    QTest::qWait(300);
    EXPECT_FALSE(removed || inserted);
    // A second EndPoll without a running poll must do no harm.
    reader.EndPoll();
    EXPECT_FALSE(reader.Polling());
}

TEST_F(CardReader, PollingNeedsAConnectionAndSpeedChangesRestartIt)
{
    EXPECT_FALSE(reader.BeginPoll());
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(reader.BeginPoll());
    // A call during a running poll also succeeds.
    EXPECT_TRUE(reader.BeginPoll());
    // The new speed takes effect without the caller having to start the poll again, and Close
    // below ends both the poll and the connection.
    reader.SetPollSpeed(psSlow);
    EXPECT_TRUE(reader.Polling());
    reader.Close();
    EXPECT_FALSE(reader.Polling());
    EXPECT_FALSE(reader.Connected());
}
