#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A tone output that takes short MIDI messages (status in bits 0-7, first data byte in bits
// 8-15, second in 16-23). Melody threads keep their own reference: closing it only makes
// later sends do nothing, the object itself lives until its last user lets go.
class TMelodyOutput
{
public:
    virtual ~TMelodyOutput() = default;

    void ShortMsg(quint32 message);
    // Silences every sounding note.
    void Reset();
    void Close();
    bool IsClosed() const { return m_closed.load(); }

protected:
    virtual void DoShortMsg(quint32 message) = 0;
    virtual void DoReset() = 0;
    virtual void DoClose() {}

private:
    std::mutex m_mutex;
    std::atomic<bool> m_closed{false};
};

// The devices a melody player can sound on. Every method may be called from any thread.
class TMelodyBackend
{
public:
    virtual ~TMelodyBackend() = default;

    // Opens the first tone output device; nullptr when there is none.
    virtual std::shared_ptr<TMelodyOutput> OpenMidi() = 0;
    // A speaker tone; returns when it has sounded for its length.
    virtual void Beep(int frequency, int durationMs) = 0;
    virtual void Sleep(int durationMs) = 0;
};

// Sound through ALSA: tones are synthesized and mixed into the default PCM device. Where the
// machine has no usable sound device everything stays silent (pauses still take their time).
class TAlsaMelodyBackend : public TMelodyBackend
{
public:
    // `pcmName` is the ALSA device to play on.
    explicit TAlsaMelodyBackend(QByteArray pcmName = QByteArrayLiteral("default"));
    ~TAlsaMelodyBackend() override;

    std::shared_ptr<TMelodyOutput> OpenMidi() override;
    void Beep(int frequency, int durationMs) override;
    void Sleep(int durationMs) override;

    class Synth;

private:
    std::shared_ptr<Synth> Device();

    const QByteArray m_pcmName;
    std::mutex m_mutex;
    std::shared_ptr<Synth> m_synth;
    bool m_tried = false;
};

// Records what a melody would sound like, for tests. Pauses are recorded, and only waited
// for when `realTime` is set.
class TRecordingMelodyBackend : public TMelodyBackend,
                                public std::enable_shared_from_this<TRecordingMelodyBackend>
{
public:
    struct Event
    {
        enum Kind
        {
            Msg,
            Beep,
            Sleep,
            Reset,
            Close
        };
        Kind kind;
        quint32 message = 0; // Msg
        int frequency = 0;   // Beep
        int durationMs = 0;  // Beep, Sleep
        int thread = 0;      // 1 for the first thread seen, 2 for the next, ...
        qint64 atMs = 0;     // wall time since the backend was made
    };

    // Make it with std::make_shared: its outputs keep it alive.
    explicit TRecordingMelodyBackend(bool midiAvailable = true, bool realTime = false);

    std::shared_ptr<TMelodyOutput> OpenMidi() override;
    void Beep(int frequency, int durationMs) override;
    void Sleep(int durationMs) override;

    std::vector<Event> Events() const;
    int MidiOpenCount() const;
    void Record(Event event);

private:
    const bool m_midiAvailable;
    const bool m_realTime;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::map<std::thread::id, int> m_threads;
    int m_opened = 0;
};
