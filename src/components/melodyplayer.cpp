/*
 * Turns a melody text into sound on a thread of its own. Play splits the text into tokens, copies
 * the current settings into a TPlayThread and starts a detached thread that calls PlayStep until
 * it returns false. Each step has ReadNote apply the commands D (length), I (instrument) and V
 * (volume) up to the next number, then sounds that number as a speaker tone or as MIDI messages
 * through Send. Player and thread share the backend, the MIDI output and a finished flag, each
 * held by shared pointer. A sound device has to be chosen before Play, which otherwise returns
 * errNoDevice.
 */
#include "components/melodyplayer.h"

#include "platform/exceptions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

namespace {

// An integer as the classic conversion reads it: leading blanks and a sign, then digits only.
bool ParseInt(const QString& text, int& value)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Text with no digits, such as a lone blank or sign, is no number.
    if (i == text.size())
        return false;
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - u'0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        // The one extra lets -2147483648 through; a positive 2147483648 is turned down after the
        // loop.
        if (result > qint64(INT_MAX) + 1)
            return false;
    }
    result = negative ? -result : result;
    if (result > INT_MAX)
        return false;
    value = int(result);
    return true;
}

int ClampVolume(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, 127));
}

} // namespace

QStringList TOstraDevJingle::SplitSong(const QString& Song)
{
    // Commas separate tokens; blanks and control characters also end a token and are
    // skipped around it. A comma at the very end adds one empty token.
    auto isSpace = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; };
    // The text ends at its first null character. The scan below depends on this: a null is neither
    // token, blank nor comma, so the loop would stand still on it.
    const int size = int(Song.indexOf(QChar(0)) >= 0 ? Song.indexOf(QChar(0)) : Song.size());
    QStringList tokens;
    int p = 0;
    while (p < size && isSpace(Song.at(p)))
        ++p;
    while (p < size) {
        const int start = p;
        while (p < size && Song.at(p).unicode() > 0x20 && Song.at(p) != QLatin1Char(','))
            ++p;
        tokens << Song.mid(start, p - start);
        while (p < size && isSpace(Song.at(p)))
            ++p;
        // "60, 64 67" gives three tokens, and "60,,64" gives an empty one in the middle, which
        // ReadNote plays as a rest. "60," ends with an empty token, but "60, " does not, because
        // the comma is not the last character.
        if (p < size && Song.at(p) == QLatin1Char(',')) {
            if (p + 1 == size)
                tokens << QString();
            do {
                ++p;
            } while (p < size && isSpace(Song.at(p)));
        }
    }
    return tokens;
}

TOstraDevJingle::TOstraDevJingle(QObject* owner, std::shared_ptr<TMelodyBackend> backend)
    : QObject(owner), m_backend(backend ? std::move(backend) : std::make_shared<TAlsaMelodyBackend>())
{
}

TOstraDevJingle::~TOstraDevJingle()
{
    // A melody still running is not waited for. Its thread uses no member of the player, so it may
    // outlive it.
    MidiStop();
}

TPlayError TOstraDevJingle::Play(const QString& Song)
{
    if (m_soundDevice != sdSoundcard && m_soundDevice != sdSpeaker)
        return errNoDevice;
    if (Song.isEmpty())
        return errSongStructureError;
    try {
        auto thread = std::make_unique<TPlayThread>();
        thread->TheSong = SplitSong(Song);
        thread->Transpose = m_noteScale;
        thread->VolumeScale = m_volumeScale;
        thread->copyUseSpeaker = m_useSpeaker;
        // The starting volume is the scaled maximum: a scale of 50 gives 127 * 50 / 100 = 63.
        thread->Volume = ClampVolume(127 * m_volumeScale / 100);
        thread->copyMidiOH = m_midi;
        thread->Backend = m_backend;
        thread->Finished = std::make_shared<std::atomic<bool>>(false);
        // Taken before the move below, after which the local pointer is empty.
        auto finished = thread->Finished;
        std::thread([t = std::move(thread)] {
            // An exception leaving a thread function would end the whole program. Here it ends
            // just the melody, and the flag is still set.
            try {
                while (t->PlayStep()) {
                }
            } catch (...) {
            }
            t->Finished->store(true);
        }).detach();
        m_lastFinished = finished;
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Jingle Fehler #1:\r\n") + e.Message());
    } catch (const std::exception& e) {
        // A thread that cannot be started arrives here as std::system_error.
        throw Exception(QStringLiteral("Jingle Fehler #1:\r\n") + QString::fromUtf8(e.what()));
    }
    return errNone;
}

bool TOstraDevJingle::isPlaying() const
{
    // Answers for the melody started last; an earlier one may still be sounding. Before the first
    // Play the flag is null and the answer is false.
    return m_lastFinished && !m_lastFinished->load();
}

bool TOstraDevJingle::SetSoundDevice(TSoundDevice ASoundDevice)
{
    // Cleared first, because MidiStart sets it again when no MIDI output opens; that is how
    // sdAutomatic falls back to the speaker.
    m_useSpeaker = false;
    switch (ASoundDevice) {
    case sdNone:
        // An open MIDI output stays open, so choosing the sound card later uses it again.
        m_soundDevice = sdNone;
        return true;
    case sdAutomatic:
        MidiStart();
        m_soundDevice = m_midi ? sdSoundcard : sdSpeaker;
        return true;
    case sdSoundcard:
        MidiStart();
        if (!m_midi) {
            m_soundDevice = sdNone;
            return false;
        }
        m_soundDevice = sdSoundcard;
        return true;
    case sdSpeaker:
        m_soundDevice = sdSpeaker;
        m_useSpeaker = true;
        return true;
    case sdUnspecified:
        return true;
    }
    return true;
}

bool TOstraDevJingle::SetSoundDevice(const QString& ASoundDevice)
{
    m_soundDevice = sdUnspecified;
    const QString name = ASoundDevice.toLower();
    // Any name other than the three below, an empty one included, means automatic.
    TSoundDevice device = sdAutomatic;
    if (name == QLatin1String("speaker"))
        device = sdSpeaker;
    else if (name == QLatin1String("soundcard"))
        device = sdSoundcard;
    else if (name == QLatin1String("none"))
        device = sdNone;
    return SetSoundDevice(device);
}

bool TOstraDevJingle::SetVolume(int AVolume)
{
    // A value out of range leaves the old scale in place. The scale is a percentage and reaches
    // melodies started afterwards, as Play copies it.
    if (AVolume < 0 || AVolume > 100)
        return false;
    m_volumeScale = AVolume;
    return true;
}

bool TOstraDevJingle::SetTranspose(int ATranspose)
{
    // In semitones, so at most two octaves either way.
    if (ATranspose < -24 || ATranspose > 24)
        return false;
    m_noteScale = ATranspose;
    return true;
}

bool TOstraDevJingle::MidiStart()
{
    // An open output is kept, and after a failure the next call tries again. The result is true in
    // both cases, so callers look at m_midi to learn whether there is a device.
    if (!m_midi) {
        m_midi = m_backend->OpenMidi();
        if (!m_midi)
            m_useSpeaker = true;
    }
    return true;
}

bool TOstraDevJingle::MidiStop()
{
    if (m_midi) {
        // Silenced while the output is still open, then closed.
        m_midi->Reset();
        // Melodies still playing keep their reference; their later notes just do nothing.
        m_midi->Close();
        m_midi.reset();
    }
    return true;
}

bool TOstraDevJingle::TPlayThread::PlayStep()
{
    Token kind = Token::Note;
    int n = ReadNote(kind);
    // Zero and negative numbers are rests. This is tested before transposing, so a rest stays a
    // rest.
    if (n > 0) {
        // A note near the integer limit stays at the limit instead of wrapping round.
        n = int(std::min<qint64>(qint64(n) + Transpose, INT_MAX));
        if (copyUseSpeaker) {
            // Beyond hearing long before the limit; the frequency saturates as well.
            const double hertz = 440.0 * std::pow(2.0, (n - 57) / 12.0);
            // Note 57 gives 440 Hz and note 60 gives 523 Hz. Beep returns once the tone has
            // sounded, so the speaker needs no wait further down.
            Backend->Beep(int(std::lround(std::min(hertz, double(INT_MAX)))), Delay);
        } else {
            // Sent before each note, because the channel changes from note to note and each MIDI
            // channel has its own instrument.
            Send(0xC0 + Channel, Instrument, 0);
            Send(0x90 + Channel, n, Volume);
        }
    } else {
        n = 0;
        if (copyUseSpeaker)
            Backend->Sleep(Delay);
    }

    if (kind == Token::End) {
        // The finished flag is not set yet, so isPlaying stays true through this quarter of a
        // second.
        Backend->Sleep(250);
        TheSong.clear();
        // With this position a further call would again find the end of the melody.
        SongPos = -1;
        for (int c = 0; c < 16; ++c)
            Send(0x80 + c, 0, 0);
        return false;
    }

    // With a length of 0 there is neither a wait nor a note-off, so the next note starts at once
    // on the next channel and both sound together as a chord.
    if (!copyUseSpeaker && Delay != 0) {
        Backend->Sleep(Delay);
        Send(0x80 + Channel, n, 0);
    }
    // Channel 9 is the percussion channel.
    ++Channel;
    // Channel 8 is followed by 10, and 14 by 0.
    if (Channel == 9)
        Channel = 10;
    else if (Channel >= 15)
        Channel = 0;
    return true;
}

int TOstraDevJingle::TPlayThread::ReadNote(Token& kind)
{
    for (;;) {
        if (SongPos < 0 || SongPos >= TheSong.size()) {
            kind = Token::End;
            return 0;
        }
        QString token = TheSong.at(SongPos).toUpper();
        if (token.isEmpty())
            token = QStringLiteral("0");
        QChar command;
        const QChar first = token.at(0);
        if (first >= QLatin1Char('A') && first <= QLatin1Char('Z')) {
            command = first;
            // The blank is skipped by ParseInt, so "D75" is read as " 75". A letter with no number
            // fails there and ends the melody.
            token[0] = QLatin1Char(' ');
        }
        int value = 0;
        if (!ParseInt(token, value) || (!command.isNull() && command != QLatin1Char('D') &&
                                        command != QLatin1Char('I') && command != QLatin1Char('V'))) {
            kind = Token::End; // a bad token ends the melody
            return 0;
        }
        ++SongPos;
        if (command == QLatin1Char('D')) {
            Delay = value;
        } else if (command == QLatin1Char('I')) {
            Instrument = value;
        } else if (command == QLatin1Char('V')) {
            // Multiplied in 64 bits, as a large value times 100 would not fit an int. V100 at a
            // scale of 50 gives 50.
            Volume = ClampVolume(qint64(value) * VolumeScale / 100);
        } else {
            kind = Token::Note;
            return value;
        }
    }
}

void TOstraDevJingle::TPlayThread::Send(int status, int data1, int data2)
{
    // Without a MIDI output, as when just the speaker is used, messages are dropped.
    if (!copyMidiOH)
        return;
    // Data bytes outside the MIDI range are clamped rather than spilling into the next byte.
    const quint32 message = quint32(status & 0xFF) | (quint32(qBound(0, data1, 127)) << 8) |
                            (quint32(qBound(0, data2, 127)) << 16);
    copyMidiOH->ShortMsg(message);
}
