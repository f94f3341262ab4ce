/*
 * Checks the melody player by what it sends to its output. Most tests use a recording backend that
 * notes MIDI messages, tones and pauses; Rig joins it to a player, and Played turns the events of
 * one melody into short strings for comparison. A device has to be chosen before Play accepts a
 * song, and melodies run on their own threads, so tests wait for isPlaying to turn false before
 * reading the events. The last tests use the ALSA backend and measure the samples it writes to a
 * file.
 */
#include "components/melodyplayer.h"
#include "support/printers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

using Event = TRecordingMelodyBackend::Event;

// Polls every 2 ms and gives up with false after the timeout. The condition is tested before the
// clock, so one that already holds returns at once.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QString Describe(const Event& e)
{
    switch (e.kind) {
    case Event::Msg:
        // A message packs the status into the lowest byte and the two data bytes above it.
        // 0x7F3C90 becomes "90 60 127": status in hex, note and volume in decimal.
        return QStringLiteral("%1 %2 %3")
            .arg(e.message & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((e.message >> 8) & 0xFF)
            .arg((e.message >> 16) & 0xFF);
    case Event::Beep:
        return QStringLiteral("beep %1 %2").arg(e.frequency).arg(e.durationMs);
    case Event::Sleep:
        return QStringLiteral("sleep %1").arg(e.durationMs);
    case Event::Reset:
        return QStringLiteral("reset");
    case Event::Close:
        return QStringLiteral("close");
    }
    return QString();
}

QStringList Describe(const std::vector<Event>& events)
{
    QStringList result;
    for (const Event& e : events)
        result << Describe(e);
    return result;
}

// The end of every melody: a pause, then every channel silenced.
QStringList Ending(bool withMidi = true)
{
    QStringList result{QStringLiteral("sleep 250")};
    // The note-offs run from "80 0 0" to "8f 0 0", one for each of the 16 channels. Without MIDI
    // just the pause remains.
    for (int c = 0; withMidi && c < 16; ++c)
        result << QStringLiteral("%1 0 0").arg(0x80 + c, 2, 16, QLatin1Char('0'));
    return result;
}

// The backend is shared with the player so that tests can read its events. It is declared before
// the player because the player's initialiser uses it.
struct Rig
{
    explicit Rig(bool midiAvailable = true, bool realTime = false)
        : backend(std::make_shared<TRecordingMelodyBackend>(midiAvailable, realTime)),
          jingle(nullptr, backend)
    {
    }

    // Plays one melody to its end and returns what it sent.
    QStringList Played(const QString& song)
    {
        // The backend collects events across melodies, so the old count marks where this one
        // begins.
        const size_t before = backend->Events().size();
        EXPECT_EQ(jingle.Play(song), errNone);
        // Events are copied after the melody has ended; an earlier copy could lack the closing
        // note-offs.
        EXPECT_TRUE(WaitFor([this] { return !jingle.isPlaying(); }));
        const std::vector<Event> all = backend->Events();
        return Describe(std::vector<Event>(all.begin() + long(before), all.end()));
    }

    std::shared_ptr<TRecordingMelodyBackend> backend;
    TOstraDevJingle jingle;
};

} // namespace

TEST(Melody, SilentUntilADeviceIsChosen)
{
    Rig rig;
    EXPECT_EQ(rig.jingle.SoundDevice(), sdNone);
    EXPECT_EQ(rig.jingle.VolumeScale(), 100);
    EXPECT_EQ(rig.jingle.Play(QStringLiteral("I11,D75,60")), errNoDevice);
    // The missing device is reported before the song is looked at. With a device chosen, the same
    // empty song gives errSongStructureError, and neither attempt sends anything.
    EXPECT_EQ(rig.jingle.Play(QString()), errNoDevice);
    EXPECT_FALSE(rig.jingle.isPlaying());

    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
    EXPECT_EQ(rig.jingle.Play(QString()), errSongStructureError);
    EXPECT_FALSE(rig.jingle.isPlaying());
    EXPECT_TRUE(rig.backend->Events().empty());
    EXPECT_TRUE(rig.jingle.SetSoundDevice(sdNone));
    EXPECT_EQ(rig.jingle.Play(QStringLiteral("60")), errNoDevice);
}

TEST(Melody, CheckInMelodyOnSoundcard)
{
    Rig rig;
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
    QStringList expected;
    const int notes[] = {60, 64, 67, 72};
    // Each note moves to the next channel, which first gets the instrument from I11. Then come
    // note on at full volume, the pause and note off. D75 stays in force until D200 changes it for
    // the last note.
    for (int ch = 0; ch < 4; ++ch) {
        const QString c = QString::number(ch, 16);
        expected << QStringLiteral("c%1 11 0").arg(c) << QStringLiteral("9%1 %2 127").arg(c).arg(notes[ch])
                 << QStringLiteral("sleep %1").arg(ch < 3 ? 75 : 200)
                 << QStringLiteral("8%1 %2 0").arg(c).arg(notes[ch]);
    }
    expected << Ending();
    EXPECT_EQ(rig.Played(QStringLiteral("I11,D75,60,64,67,D200,72")), expected);
    // Letter case does not matter.
    EXPECT_EQ(rig.Played(QStringLiteral("i11,d75,60")).mid(0, 4),
              QStringList({QStringLiteral("c0 11 0"), QStringLiteral("90 60 127"), QStringLiteral("sleep 75"),
                           QStringLiteral("80 60 0")}));
}

TEST(Melody, CheckInMelodyOnSpeaker)
{
    // On the speaker, note 57 is 440 Hz and twelve notes double the frequency: 60 gives 440 *
    // 2^(3/12), about 523 Hz. After the last token one more pause of the current duration follows,
    // ahead of the usual ending.
    Rig rig(false);
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSpeaker));
    EXPECT_EQ(rig.Played(QStringLiteral("I11,D75,60,64,67,D200,72")),
              QStringList({QStringLiteral("beep 523 75"), QStringLiteral("beep 659 75"),
                           QStringLiteral("beep 784 75"), QStringLiteral("beep 1047 200"),
                           QStringLiteral("sleep 200")}) +
                  Ending(false));
    // Zero and negative notes are rests: two pauses of 40 ms, then the extra one after the last
    // token.
    EXPECT_EQ(rig.Played(QStringLiteral("D40,57,0,-3")),
              QStringList({QStringLiteral("beep 440 40"), QStringLiteral("sleep 40"),
                           QStringLiteral("sleep 40"), QStringLiteral("sleep 40")}) +
                  Ending(false));
}

TEST(Melody, TokensRestsAndBadTokens)
{
    // An empty token counts as a rest, and a rest takes a channel like a note does: in "D100,,60"
    // it uses channel 0, so the note sounds on channel 1. Its note off carries note 0. A sign and
    // leading zeros are accepted in numbers, but a blank after D leaves D without its value and
    // ends the melody.
    const struct
    {
        const char* song;
        QStringList sounds; // note-ons and pauses, the ending left out
    } cases[] = {
        // A bad token ends the melody like the end of the list.
        {"I11,D75,60,X5,64", {"90 60 127", "sleep 75", "80 60 0"}},
        {"D100,abc,60", {}},
        {"D100,6x0,60", {}},
        {"D100,,60", {"sleep 100", "80 0 0", "91 60 127", "sleep 100", "81 60 0"}},
        {"D100,-5", {"sleep 100", "80 0 0"}},
        // Blanks separate tokens too; a trailing comma adds one rest.
        {" D10 60 ,\t61,",
         {"90 60 127", "sleep 10", "80 60 0", "91 61 127", "sleep 10", "81 61 0", "sleep 10", "82 0 0"}},
        {"D+20,0062", {"90 62 127", "sleep 20", "80 62 0"}},
        {"D 20,62", {}},
        // Without a duration there is no pause and no note off.
        {"60,62", {"90 60 127", "91 62 127"}},
        {"I11,D75", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        Rig rig;
        ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
        QStringList played = rig.Played(QString::fromLatin1(c.song));
        // Instrument messages start with status c and are left out here; the soundcard test above
        // compares them.
        played.removeIf([](const QString& s) { return s.startsWith(QLatin1Char('c')); });
        EXPECT_EQ(played, c.sounds + Ending());
    }
}

TEST(Melody, ChannelsSkipPercussionAndWrap)
{
    Rig rig;
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
    QStringList song;
    // Sixteen notes need more channels than the player uses for them: channel 9, the percussion
    // channel in General MIDI, is skipped, and after 14 the count starts again at 0.
    for (int i = 0; i < 16; ++i)
        song << QString::number(60 + i);
    QList<int> channels;
    for (const QString& s : rig.Played(song.join(QLatin1Char(',')))) {
        if (s.startsWith(QLatin1Char('9')))
            channels << s.mid(1, 1).toInt(nullptr, 16);
    }
    EXPECT_EQ(channels, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 0, 1}));
}

TEST(Melody, VolumeAndTransposition)
{
    Rig rig;
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
    // The limits are 0 to 100 for volume and -24 to 24 for transposition. A refused value leaves
    // the old setting in place.
    EXPECT_FALSE(rig.jingle.SetVolume(101));
    EXPECT_FALSE(rig.jingle.SetVolume(-1));
    EXPECT_FALSE(rig.jingle.SetTranspose(25));
    EXPECT_FALSE(rig.jingle.SetTranspose(-25));
    EXPECT_EQ(rig.jingle.VolumeScale(), 100);
    EXPECT_EQ(rig.jingle.NoteScale(), 0);

    // The volume is scaled first and limited to 0 to 127 afterwards: V200 at 50 percent gives 100,
    // while limiting first would give 63. The default 127 at 50 percent is rounded down to 63. A
    // rest stays a rest under transposition, but still uses up channel 1 in "60,0,62".
    const struct
    {
        int volume;
        int transpose;
        const char* song;
        QStringList noteOns;
    } cases[] = {
        {50, 0, "60", {"90 60 63"}},
        {50, 0, "V200,60", {"90 60 100"}},
        {100, 0, "V300,60,V-5,61", {"90 60 127", "91 61 0"}},
        {0, 0, "60", {"90 60 0"}},
        {100, 12, "60,0,62", {"90 72 127", "92 74 127"}},
        {100, -24, "60", {"90 36 127"}},
        // A note at the integer limit, transposed upwards, stays the highest note.
        {100, 24, "2147483647", {"90 127 127"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        ASSERT_TRUE(rig.jingle.SetVolume(c.volume));
        ASSERT_TRUE(rig.jingle.SetTranspose(c.transpose));
        QStringList played = rig.Played(QString::fromLatin1(c.song));
        played.removeIf([](const QString& s) { return !s.startsWith(QLatin1Char('9')); });
        EXPECT_EQ(played, c.noteOns);
    }
}

TEST(Melody, HighestNoteOnTheSpeakerBeepsAtTheHighestFrequency)
{
    Rig rig;
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSpeaker));
    ASSERT_TRUE(rig.jingle.SetTranspose(24));
    // The speaker path does not stop at note 127; a frequency too large for an int is held at the
    // highest int value.
    EXPECT_EQ(rig.Played(QStringLiteral("D10,2147483647")).first(), QStringLiteral("beep 2147483647 10"));
}

TEST(Melody, ChoosingTheDevice)
{
    // Names are matched without regard to case, and an empty or unknown name acts like the
    // automatic choice. Automatic falls back to the speaker when MIDI is missing. Asking for the
    // soundcard by name then fails instead: the device stays sdNone, although UseSpeaker is true.
    const struct
    {
        bool midiAvailable;
        const char* name;
        bool result;
        TSoundDevice device;
        bool useSpeaker;
    } cases[] = {
        {true, "SoundCard", true, sdSoundcard, false}, {true, "xyz", true, sdSoundcard, false},
        {true, "", true, sdSoundcard, false},          {true, "speaker", true, sdSpeaker, true},
        {true, "NONE", true, sdNone, false},           {false, "auto", true, sdSpeaker, true},
        {false, "soundcard", false, sdNone, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.midiAvailable);
        EXPECT_EQ(rig.jingle.SetSoundDevice(QString::fromLatin1(c.name)), c.result);
        EXPECT_EQ(rig.jingle.SoundDevice(), c.device);
        EXPECT_EQ(rig.jingle.UseSpeaker(), c.useSpeaker);
    }

    // The device is opened once and closed when the player goes.
    auto backend = std::make_shared<TRecordingMelodyBackend>();
    {
        // The backend outlives this player, so the reset and close sent on destruction can still
        // be read after the block.
        TOstraDevJingle jingle(nullptr, backend);
        jingle.SetSoundDevice(sdAutomatic);
        jingle.SetSoundDevice(sdSoundcard);
        jingle.SetSoundDevice(sdSpeaker);
        EXPECT_TRUE(jingle.MidiOpen()); // the speaker leaves an open device open
    }
    EXPECT_EQ(backend->MidiOpenCount(), 1);
    EXPECT_EQ(Describe(backend->Events()), QStringList({QStringLiteral("reset"), QStringLiteral("close")}));
}

TEST(Melody, MelodiesPlayOnTheirOwnThreads)
{
    // This test compares times, so the backend is created with realTime set. Each melody has three
    // notes of 60 ms and an ending of 250 ms, long enough for the two to overlap.
    Rig rig(true, true);
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
    const QString song = QStringLiteral("D60,60,62,64");
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(rig.jingle.Play(song), errNone);
    ASSERT_EQ(rig.jingle.Play(song), errNone);
    EXPECT_LT(timer.elapsed(), 100); // Play does not wait for the melody
    EXPECT_TRUE(rig.jingle.isPlaying());
    // Settings changed now belong to later melodies only.
    rig.jingle.SetVolume(10);

    // Counts the closing note-offs, which carry note 0 and volume 0. The note-offs of 60, 62 and
    // 64 have a note byte and are not counted, so two finished melodies give 2 * 16 = 32.
    auto ended = [&rig] {
        int offs = 0;
        for (const Event& e : rig.backend->Events())
            offs += e.kind == Event::Msg && (e.message & 0xF0) == 0x80 && (e.message >> 8) == 0;
        return offs;
    };
    ASSERT_TRUE(WaitFor([&] { return ended() == 32; }));
    EXPECT_FALSE(rig.jingle.isPlaying());

    const std::vector<Event> events = rig.backend->Events();
    // lastStart becomes the time at which the later melody plays its first note, and firstEnd the
    // time of the earliest closing pause. If the first lies before the second, the melodies
    // overlapped.
    qint64 lastStart = 0;
    qint64 firstEnd = std::numeric_limits<qint64>::max();
    int threadCount = 0;
    for (const Event& e : events) {
        threadCount = std::max(threadCount, e.thread);
        if (e.kind == Event::Msg && (e.message & 0xF0) == 0x90) {
            if (((e.message >> 8) & 0xFF) == 60)
                lastStart = std::max(lastStart, e.atMs);
            // Both melodies were started at full volume, so the later change to 10 must not show
            // in any note.
            EXPECT_EQ(e.message >> 16, 127u);
        }
        if (e.kind == Event::Sleep && e.durationMs == 250)
            firstEnd = std::min(firstEnd, e.atMs);
    }
    EXPECT_EQ(threadCount, 2);
    EXPECT_LT(lastStart, firstEnd); // both melodies sounded together
}

TEST(Melody, StoppingTheDeviceSilencesARunningMelody)
{
    Rig rig(true, true);
    ASSERT_TRUE(rig.jingle.SetSoundDevice(sdSoundcard));
    ASSERT_EQ(rig.jingle.Play(QStringLiteral("D40,60,62,64,65,67")), errNone);
    // Waits for a few events so that MidiStop meets a melody already under way and not one about
    // to start.
    ASSERT_TRUE(WaitFor([&] { return rig.backend->Events().size() >= 3; }));
    rig.jingle.MidiStop();
    EXPECT_FALSE(rig.jingle.MidiOpen());
    ASSERT_TRUE(WaitFor([&] { return !rig.jingle.isPlaying(); }));
    const QStringList played = Describe(rig.backend->Events());
    const auto closed = played.indexOf(QStringLiteral("close"));
    ASSERT_GE(closed, 0);
    // The melody's thread runs on to its end after the device is closed. From then on its pauses
    // are all that may be recorded, up to the closing 250 ms.
    for (qsizetype i = closed + 1; i < played.size(); ++i)
        EXPECT_TRUE(played.at(i).startsWith(QLatin1String("sleep"))) << played.at(i).toStdString();
    EXPECT_EQ(played.last(), QStringLiteral("sleep 250"));
}

TEST(Melody, AlsaOutputPlaysOrStaysSilentWithoutError)
{
    // "null" accepts sound without hardware; the others may have no device behind them.
    for (const char* device : {"null", "default", "no-such-device"}) {
        SCOPED_TRACE(device);
        auto backend = std::make_shared<TAlsaMelodyBackend>(QByteArray(device));
        {
            TOstraDevJingle jingle(nullptr, backend);
            // The automatic choice succeeds with or without a usable device, because the speaker
            // is the fallback. For "null" the soundcard is required, as ALSA's null device opens
            // without hardware.
            EXPECT_TRUE(jingle.SetSoundDevice(QStringLiteral("auto")));
            if (QByteArray(device) == "null") {
                EXPECT_EQ(jingle.SoundDevice(), sdSoundcard);
            }
            EXPECT_TRUE(jingle.SoundDevice() == sdSoundcard || jingle.SoundDevice() == sdSpeaker);
            EXPECT_EQ(jingle.Play(QStringLiteral("I11,D30,60,64,D60,67")), errNone);
            // The second melody starts without waiting for the first and mixes in a rest, a note
            // above 127 and a negative note.
            EXPECT_EQ(jingle.Play(QStringLiteral("D20,72,0,130,-4")), errNone);
            EXPECT_TRUE(WaitFor([&] { return !jingle.isPlaying(); }));
            EXPECT_TRUE(jingle.SetSoundDevice(sdSpeaker));
            EXPECT_EQ(jingle.Play(QStringLiteral("D20,69")), errNone);
            // The player goes while its melody still plays.
        }
        QElapsedTimer t;
        t.start();
        // A tone takes its time even where no sound device answers, so rhythm is kept. The limit
        // is 29 and not 30 because elapsed() counts whole milliseconds.
        backend->Beep(440, 30);
        EXPECT_GE(t.elapsed(), 29);
    }
    // The program's player sounds through ALSA unless told otherwise.
    TOstraDevJingle standard;
    EXPECT_NE(dynamic_cast<TAlsaMelodyBackend*>(standard.Backend().get()), nullptr);
    EXPECT_TRUE(standard.SetSoundDevice(sdAutomatic));
}

namespace {

// The samples an ALSA output wrote into a raw file, and the frequency of their first `count`.
struct Recorded
{
    std::vector<qint16> samples;

    // Largest deviation from zero in the first count samples. Each sample is widened to int before
    // abs, since 32768 does not fit into 16 bits.
    int Peak(int count) const
    {
        int peak = 0;
        for (int i = 0; i < count && i < int(samples.size()); ++i)
            peak = std::max(peak, std::abs(int(samples[std::size_t(i)])));
        return peak;
    }
    // Counts changes of sign; a full wave has two. At 44100 samples per second, 880 Hz over 4410
    // samples gives 176 changes, and 176 / 2 * 44100 / 4410 = 880. The result is right only if at
    // least count samples exist, so callers check the size first.
    double Frequency(int count) const
    {
        int crossings = 0;
        for (int i = 1; i < count && i < int(samples.size()); ++i)
            crossings += (samples[std::size_t(i - 1)] < 0) != (samples[std::size_t(i)] < 0);
        return crossings / 2.0 * 44100.0 / count;
    }
};

// Reads 16-bit samples in the machine's byte order. A file that cannot be opened gives an empty
// list, and an odd last byte is dropped.
Recorded ReadRaw(const QString& file)
{
    Recorded r;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        r.samples.resize(std::size_t(bytes.size() / 2));
        std::memcpy(r.samples.data(), bytes.constData(), r.samples.size() * 2);
    }
    return r;
}

} // namespace

TEST(Melody, AlsaOutputSynthesizesTheTones)
{
    // ALSA's file plugin stands in for a sound card: what the player sends is written to disk.
    QTemporaryDir dir;
    auto device = [&dir](const char* name) {
        return QStringLiteral("file:FILE=%1,FORMAT=raw").arg(dir.filePath(QLatin1String(name))).toUtf8();
    };

    // A speaker tone lasts its length: 100 ms of 880 Hz.
    {
        // The backend lives in its own block so that it is destroyed, and its output finished,
        // before the file is read.
        TAlsaMelodyBackend backend(device("beep.raw"));
        backend.Beep(880, 100);
    }
    const Recorded beep = ReadRaw(dir.filePath(QStringLiteral("beep.raw")));
    // 4410 samples are the 100 ms of the tone at 44100 per second.
    ASSERT_GE(beep.samples.size(), 4410u);
    EXPECT_GT(beep.Peak(4410), 5000);
    // One sign change more or less shifts the result by 5 Hz here, so the tolerance of 15 allows
    // for three.
    EXPECT_NEAR(beep.Frequency(4410), 880, 15);
    // Leaves 222 samples, about 5 ms, for the tone to fade; everything after that must be exact
    // silence.
    for (std::size_t i = 4410 + 222; i < beep.samples.size(); ++i)
        ASSERT_EQ(beep.samples[i], 0) << i; // then it has faded out

    // A melody note on the tone output: note 69 is 440 Hz.
    std::weak_ptr<TMelodyBackend> gone;
    {
        TOstraDevJingle jingle(nullptr, std::make_shared<TAlsaMelodyBackend>(device("note.raw")));
        // A weak pointer watches the backend without keeping it alive. A melody's thread may hold
        // it a little longer than the player does, so the file is read after the pointer has
        // expired.
        gone = jingle.Backend();
        ASSERT_TRUE(jingle.SetSoundDevice(sdSoundcard));
        ASSERT_EQ(jingle.Play(QStringLiteral("I11,D50,69")), errNone);
        ASSERT_TRUE(WaitFor([&] { return !jingle.isPlaying(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return gone.expired(); })); // the device is closed with its last user
    const Recorded note = ReadRaw(dir.filePath(QStringLiteral("note.raw")));
    ASSERT_GE(note.samples.size(), 2205u);
    EXPECT_GT(note.Peak(2205), 5000);
    // On this output note 69 is 440 Hz. The 2205 samples cover 50 ms, which is 22 waves or 44 sign
    // changes, each worth 10 Hz.
    EXPECT_NEAR(note.Frequency(2205), 440, 15);

    // Without a chosen device nothing reaches the output.
    {
        TOstraDevJingle jingle(nullptr, std::make_shared<TAlsaMelodyBackend>(device("none.raw")));
        EXPECT_EQ(jingle.Play(QStringLiteral("D20,69")), errNoDevice);
    }
    // A file that was not created and one left empty both read as zero samples, so either outcome
    // passes.
    EXPECT_EQ(ReadRaw(dir.filePath(QStringLiteral("none.raw"))).samples.size(), 0u);
}
