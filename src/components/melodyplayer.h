#pragma once

#include "components/melodyoutput.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

enum TSoundDevice
{
    sdUnspecified,
    sdNone,
    sdAutomatic,
    sdSoundcard,
    sdSpeaker
};

enum TPlayError
{
    errNone,
    errBusy,
    errUnknown,
    errSongStructureError,
    errNoDevice
};

// Plays short melodies such as "I11,D75,60,64,67,D200,72", each on a thread of its own, so
// Play returns at once. Silent until a sound device is chosen.
class TOstraDevJingle : public QObject
{
public:
    // Without a backend the player sounds through ALSA.
    explicit TOstraDevJingle(QObject* owner = nullptr, std::shared_ptr<TMelodyBackend> backend = nullptr);
    ~TOstraDevJingle() override;

    TPlayError Play(const QString& Song);
    bool isPlaying() const;

    bool SetSoundDevice(TSoundDevice ASoundDevice);
    bool SetSoundDevice(const QString& ASoundDevice);
    bool SetVolume(int AVolume);
    bool SetTranspose(int ATranspose);
    bool MidiStart();
    bool MidiStop();

    TSoundDevice SoundDevice() const { return m_soundDevice; }
    bool UseSpeaker() const { return m_useSpeaker; }
    int VolumeScale() const { return m_volumeScale; }
    int NoteScale() const { return m_noteScale; }
    bool MidiOpen() const { return m_midi != nullptr; }
    // The devices the player sounds on.
    const std::shared_ptr<TMelodyBackend>& Backend() const { return m_backend; }

    // One melody being played. It reads only its own copies of the player's settings.
    class TPlayThread
    {
    public:
        QStringList TheSong;
        int Transpose = 0;
        int VolumeScale = 100;
        bool copyUseSpeaker = false;
        int SongPos = 0;
        int Channel = 0;
        int Instrument = 0;
        int Volume = 127;
        std::shared_ptr<TMelodyOutput> copyMidiOH;
        std::shared_ptr<TMelodyBackend> Backend;
        int Delay = 0;
        std::shared_ptr<std::atomic<bool>> Finished;

        // Plays up to and including the next note or rest; false once the melody has ended.
        bool PlayStep();

    private:
        enum class Token
        {
            Note,
            End
        };
        // Applies commands until a note; returns its number, or Token::End with 0.
        int ReadNote(Token& kind);
        void Send(int status, int data1, int data2);
    };

    // The tokens of a melody text, split at commas and blanks.
    static QStringList SplitSong(const QString& Song);

private:
    std::shared_ptr<TMelodyBackend> m_backend;
    std::shared_ptr<TMelodyOutput> m_midi;
    TSoundDevice m_soundDevice = sdNone;
    int m_volumeScale = 100;
    int m_noteScale = 0;
    bool m_useSpeaker = false;
    // Outlives the melody's thread, so isPlaying can answer after it is gone.
    std::shared_ptr<std::atomic<bool>> m_lastFinished;
};
