/*
 * Plays melodies through ALSA as sine tones, and has a second backend that records the calls
 * instead of sounding them. In the ALSA path a MIDI message becomes Start and Stop calls on a
 * Synth, which the backend shares with its outputs. The Synth thread mixes the active voices into
 * 10 ms blocks and writes them to the device, letting go of its mutex for the write so that
 * callers do not wait for the hardware. An output that was closed ignores later messages and
 * resets.
 */
#include "components/melodyoutput.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <condition_variable>
#include <cstdarg>

void TMelodyOutput::ShortMsg(quint32 message)
{
    // The lock is held through the Do call, so a message cannot overtake a Close running on
    // another thread.
    std::lock_guard lock(m_mutex);
    if (!m_closed)
        DoShortMsg(message);
}

void TMelodyOutput::Reset()
{
    std::lock_guard lock(m_mutex);
    if (!m_closed)
        DoReset();
}

void TMelodyOutput::Close()
{
    std::lock_guard lock(m_mutex);
    // The exchange lets only the first Close reach DoClose.
    if (!m_closed.exchange(true))
        DoClose();
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr unsigned kRate = 44100;
constexpr int kPeriodFrames = 441; // 10 ms
// About 5 ms of fade-out, as cutting a sine off in mid-swing is heard as a click.
constexpr int kReleaseFrames = 220;
constexpr double kPi = 3.14159265358979323846;

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

// Mixes sine voices into one PCM stream on a thread of its own.
class TAlsaMelodyBackend::Synth
{
public:
    static std::shared_ptr<Synth> Open(const QByteArray& name)
    {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });
        snd_pcm_t* pcm = nullptr;
        // Non-blocking open, so a busy device cannot hang the caller.
        if (snd_pcm_open(&pcm, name.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return nullptr;
        // Back to blocking mode, so that the writes pace the mixing thread. The stream is mono
        // with a latency of 100000 microseconds.
        if (snd_pcm_nonblock(pcm, 0) < 0 ||
            snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 100000) <
                0) {
            snd_pcm_close(pcm);
            return nullptr;
        }
        return std::shared_ptr<Synth>(new Synth(pcm));
    }

    ~Synth()
    {
        {
            // The flag is set under the mutex so the waiting thread cannot miss it. The device is
            // closed only after the join, as the thread may still be writing to it.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
    }

    // Key -1 marks a timed tone that ends by itself.
    void Start(int key, double frequency, double amplitude, int frames)
    {
        std::lock_guard lock(m_mutex);
        m_voices.push_back(Voice{key, 2 * kPi * frequency / kRate, 0.0, amplitude, frames, -1});
        m_wake.notify_all();
    }

    void Stop(int key)
    {
        std::lock_guard lock(m_mutex);
        for (Voice& v : m_voices) {
            // A voice already fading is left alone; setting it again would lift its volume back
            // up.
            if (v.key == key && v.release < 0)
                v.release = kReleaseFrames;
        }
    }

    void StopAll()
    {
        std::lock_guard lock(m_mutex);
        for (Voice& v : m_voices) {
            if (v.release < 0)
                v.release = kReleaseFrames;
        }
    }

private:
    struct Voice
    {
        int key;
        double step;
        double phase;
        double amplitude;
        int remaining; // frames left of a timed tone, -1 until released
        int release;   // frames left of the fade-out, -1 while sounding
    };

    explicit Synth(snd_pcm_t* pcm) : m_pcm(pcm), m_thread([this] { Run(); }) {}

    void Run()
    {
        std::vector<qint16> buffer(kPeriodFrames);
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                // Without voices the thread sleeps here and writes nothing until Start or the
                // destructor wakes it.
                m_wake.wait(lock, [this] { return m_stop || !m_voices.empty(); });
                if (m_stop)
                    return;
                Mix(buffer);
            }
            snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, buffer.data(), kPeriodFrames);
            // Recovery handles cases such as an underrun, and the loop goes on with the next
            // block; the block that failed is not written again.
            if (written < 0 && snd_pcm_recover(m_pcm, int(written), 1) < 0) {
                // The device went away: drop the tones, keep waiting quietly.
                std::lock_guard lock(m_mutex);
                m_voices.clear();
            }
        }
    }

    void Mix(std::vector<qint16>& buffer)
    {
        for (qint16& sample : buffer) {
            double sum = 0;
            for (Voice& v : m_voices) {
                double gain = v.amplitude;
                // The gain falls in a straight line: with 110 of 220 frames left, a voice sounds
                // at half its amplitude.
                if (v.release >= 0)
                    gain *= double(v.release) / kReleaseFrames;
                sum += gain * std::sin(v.phase);
                // Wrapping the phase keeps it small, so long tones lose no precision.
                v.phase = std::fmod(v.phase + v.step, 2 * kPi);
                if (v.release > 0)
                    --v.release;
                // A timed tone starts its fade when its frames run out, so it sounds 220 frames
                // longer than asked. Held notes have -1 here and wait for Stop.
                if (v.remaining > 0 && --v.remaining == 0 && v.release < 0)
                    v.release = kReleaseFrames;
            }
            // Loud chords are clipped before scaling, and 32000 stays inside the 16-bit range.
            sample = qint16(std::lround(std::clamp(sum, -1.0, 1.0) * 32000));
        }
        // Voices are removed only after the whole block; one that ended inside it has added
        // silence since.
        std::erase_if(m_voices, [](const Voice& v) { return v.release == 0; });
    }

    snd_pcm_t* m_pcm;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Voice> m_voices;
    bool m_stop = false;
    // Declared last so that the mutex, the condition and the voices exist before the thread starts
    // using them.
    std::thread m_thread;
};

namespace {

class AlsaMidiOutput : public TMelodyOutput
{
public:
    explicit AlsaMidiOutput(std::shared_ptr<TAlsaMelodyBackend::Synth> synth) : m_synth(std::move(synth)) {}

protected:
    void DoShortMsg(quint32 message) override
    {
        const int status = int(message & 0xF0);
        const int channel = int(message & 0x0F);
        const int note = int((message >> 8) & 0x7F);
        const int velocity = int((message >> 16) & 0x7F);
        // Each channel and note has its own key: channel 1, note 60 gives 188. Keys are never
        // negative, so a note-off cannot stop a beep, which has -1.
        const int key = channel * 128 + note;
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
        if (status == 0x90 && velocity > 0) {
            // The same note struck again fades out its old voice while the new one begins.
            m_synth->Stop(key);
            // Note 69 is 440 Hz, and 12 notes more double it: 81 gives 880 Hz. Full velocity gives
            // 0.25, so four such notes just reach the limit in Mix.
            m_synth->Start(key, 440.0 * std::pow(2.0, (note - 69) / 12.0), 0.25 * velocity / 127.0, -1);
        } else if (status == 0x80 || status == 0x90) {
            m_synth->Stop(key);
        }
    }
    void DoReset() override { m_synth->StopAll(); }

private:
    std::shared_ptr<TAlsaMelodyBackend::Synth> m_synth;
};

} // namespace

TAlsaMelodyBackend::TAlsaMelodyBackend(QByteArray pcmName) : m_pcmName(std::move(pcmName)) {}
TAlsaMelodyBackend::~TAlsaMelodyBackend() = default;

std::shared_ptr<TAlsaMelodyBackend::Synth> TAlsaMelodyBackend::Device()
{
    std::lock_guard lock(m_mutex);
    // The device is tried once; a failure is remembered too, and later calls get null without
    // another attempt.
    if (!m_tried) {
        m_tried = true;
        m_synth = Synth::Open(m_pcmName);
    }
    return m_synth;
}

std::shared_ptr<TMelodyOutput> TAlsaMelodyBackend::OpenMidi()
{
    std::shared_ptr<Synth> synth = Device();
    if (!synth)
        return nullptr;
    return std::make_shared<AlsaMidiOutput>(std::move(synth));
}

void TAlsaMelodyBackend::Beep(int frequency, int durationMs)
{
    if (durationMs <= 0)
        return;
    // 10 ms make 441 frames. The product is formed in 64 bits, as 32 bits would wrap from about 97
    // seconds on.
    if (std::shared_ptr<Synth> synth = Device(); synth && frequency > 0)
        synth->Start(-1, frequency, 0.2, int(qint64(durationMs) * kRate / 1000));
    // Waits for the full duration even without a device or with a frequency of 0, so a melody
    // keeps its timing.
    Sleep(durationMs);
}

void TAlsaMelodyBackend::Sleep(int durationMs)
{
    if (durationMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

// ---------------------------------------------------------------------------------------------

namespace {

class RecordingOutput : public TMelodyOutput
{
public:
    explicit RecordingOutput(std::shared_ptr<TRecordingMelodyBackend> backend) : m_backend(std::move(backend))
    {
    }

protected:
    void DoShortMsg(quint32 message) override
    {
        TRecordingMelodyBackend::Event e{TRecordingMelodyBackend::Event::Msg};
        e.message = message;
        m_backend->Record(e);
    }
    void DoReset() override { m_backend->Record({TRecordingMelodyBackend::Event::Reset}); }
    void DoClose() override { m_backend->Record({TRecordingMelodyBackend::Event::Close}); }

private:
    std::shared_ptr<TRecordingMelodyBackend> m_backend;
};

} // namespace

TRecordingMelodyBackend::TRecordingMelodyBackend(bool midiAvailable, bool realTime)
    : m_midiAvailable(midiAvailable), m_realTime(realTime)
{
}

std::shared_ptr<TMelodyOutput> TRecordingMelodyBackend::OpenMidi()
{
    std::lock_guard lock(m_mutex);
    if (!m_midiAvailable)
        return nullptr;
    ++m_opened;
    // shared_from_this needs the backend to be owned by a shared_ptr already; the output then
    // keeps it alive.
    return std::make_shared<RecordingOutput>(shared_from_this());
}

void TRecordingMelodyBackend::Beep(int frequency, int durationMs)
{
    Event e{Event::Beep};
    e.frequency = frequency;
    e.durationMs = durationMs;
    // Recorded before the wait, so the time stamp marks the start, and the mutex is free while the
    // thread sleeps.
    Record(e);
    if (m_realTime && durationMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

void TRecordingMelodyBackend::Sleep(int durationMs)
{
    Event e{Event::Sleep};
    e.durationMs = durationMs;
    Record(e);
    if (m_realTime && durationMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

void TRecordingMelodyBackend::Record(Event event)
{
    std::lock_guard lock(m_mutex);
    // Threads are numbered from 1 in the order of their first event; a known thread keeps its
    // number.
    auto [it, added] = m_threads.try_emplace(std::this_thread::get_id(), int(m_threads.size()) + 1);
    event.thread = it->second;
    // The time is taken under the lock, so the stored events are in time order across threads.
    event.atMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    m_events.push_back(event);
}

std::vector<TRecordingMelodyBackend::Event> TRecordingMelodyBackend::Events() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, which later events do not change.
    return m_events;
}

int TRecordingMelodyBackend::MidiOpenCount() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}
