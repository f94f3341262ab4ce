#pragma once

#include "platform/ctapidll.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The marker that tells the program's own customer cards from other memory cards (bytes 32 to
// 38 of the card, followed by a space).
inline const QString QuorvelCardMarker = QStringLiteral("QUORVEL");

// Insurance-card fields, read from a KVK or converted from an eGK.
struct TOstraDevCTAPI_KVK
{
    QString Nachname;
    QString Vorname;
    QString Namenszusatz;
    QString Titel;
    QString Geburtsdatum; // "DDMMYYYY"
    QString Strasse;
    QString Postleitzahl;
    QString Ort;
    QString Wohnsitz_Land;
    QString VersichertenNummer;
    QString KrankenkassenNummer;
    QString KrankenkassenName;
    QString VertragskassenNummer;
    QString Status;
    QString Statusergaenzung;
    QString Gueltig_bis; // "MMYY"
    bool IsFromEGK = false;

    void Clear() { *this = TOstraDevCTAPI_KVK(); }
};

// The decompressed XML documents of the last eGK read.
struct TOstraDevCTAPI_EGK
{
    QString EF_VD;
    QString EF_GVD;
    QString EF_PD;
};

// The customer card: marker and customer number.
struct TOstraDevCTAPI_QUORVEL
{
    bool Quorvelcard = false;
    QString Kennung;
    QString Mandant;
    QString PatientenNummer;
};

// The data bytes of the last READ BINARY.
struct TOstraDevCTAPI_RAW
{
    std::int32_t Size = 0;
    std::array<std::uint8_t, 256> Data{};
};

enum TOstraDevCTAPI_CardType
{
    ctNone = 0,
    ctSimple = 1,
    ctQUORVEL0 = 2,
    ctKVK = 3,
    ctEGK = 4
};

enum TCTAPIPollSpeed
{
    psDefault,
    psSlow,
    psFast,
    psFastest
};

// Milliseconds between two presence queries.
std::uint32_t PollInterval(TCTAPIPollSpeed speed);

// The German text of a driver result (decimal) or card status word (hexadecimal).
QString GetCTResultText(std::int32_t Code);

// The KVK character set (DIN 66003, German reference version) and its reverse.
QChar DIN66003ToChar(std::uint8_t b);
std::uint8_t CharToDIN66003(QChar c);

// The three PIN bytes of VERIFY and CHANGE REFERENCE DATA.
std::array<std::uint8_t, 3> PreparePin(const QString& Pin);

// Parses the bytes of a KVK application (only the first size bytes are looked at).
bool ParseKVK(const std::uint8_t* data, int size, TOstraDevCTAPI_KVK& kvk);
// Checks the customer-card area; success when it is one of the program's cards.
bool CheckQuorvelCard(const TOstraDevCTAPI_RAW& raw, TOstraDevCTAPI_QUORVEL& card);

// Inflates (zlib or gzip) and decodes one eGK document; raises Exception when the bytes do not
// inflate or would inflate past MaxEGKDocument.
inline constexpr int MaxEGKDocument = 1024 * 1024;
QString DecodeEGKText(const std::uint8_t* bytes, int count);
// Converts the eGK documents into the KVK record; raises Exception for a document that is not
// well-formed XML.
void ConvertEGKToKVK(const TOstraDevCTAPI_EGK& egk, TOstraDevCTAPI_KVK& kvk);

class TOstraDevCardReader;

// Queries the terminal for card presence until the presence changes.
class TPollThread : public QThread
{
public:
    TPollThread(TOstraDevCardReader* reader, std::uint32_t intervall);

protected:
    void run() override;

private:
    std::uint32_t FIntervall;
    TOstraDevCardReader* FCardReader;
};

// One chip-card terminal behind a CT-API driver library. Operations never raise for terminal or
// card errors: they return false or ctNone and leave the driver result or status word in
// CTResult. Card events arrive on the UI thread after the poll thread has ended.
class TOstraDevCardReader : public QObject
{
public:
    explicit TOstraDevCardReader(QObject* AOwner = nullptr);
    ~TOstraDevCardReader() override;

    std::int32_t CTResult() const { return FCTResult; }
    QString CTDll() const { return FCTDll; }
    void SetCTDll(const QString& value);
    std::uint16_t CTPort() const { return FCTPort; }
    void SetCTPort(std::uint16_t value);
    std::uint16_t CTTerminal() const { return FCTN; }
    void SetCTTerminal(std::uint16_t value);
    bool Connected() const { return FConnected; }
    void SetConnected(bool value);
    bool Polling() const { return FPolling; }
    void SetPolling(bool value);
    bool CardInserted() const { return FCardInserted; }
    TCTAPIPollSpeed PollSpeed() const { return FPollSpeed; }
    void SetPollSpeed(TCTAPIPollSpeed value);

    std::function<void(QObject* Sender)> OnCardInsert;
    std::function<void(QObject* Sender)> OnCardRemove;
    std::function<void(QObject* Sender, const QString& Message)> OnPollException;

    bool Open();
    void Close();
    bool Reset();
    bool BeginPoll();
    void EndPoll();
    bool EjectIcc();
    // Never ejects the card; callers eject with EjectIcc afterwards.
    TOstraDevCTAPI_CardType Read(bool DoEjectICC = false);
    bool Write(TOstraDevCTAPI_CardType CardType, const QString& Pin);
    bool SetPin(const QString& OldPin, const QString& NewPin);
    // UPDATE BINARY of RAW_Data bytes at offset (both 0 to 254, together at most 256).
    bool UpdateBinary(int Offset, int Length);

    TOstraDevCTAPI_KVK KVK_Data;
    TOstraDevCTAPI_QUORVEL QUORVEL_Data;
    TOstraDevCTAPI_RAW RAW_Data;
    TOstraDevCTAPI_EGK EGK_Data;

    // The message that reaches the reader when its poll thread has ended.
    static constexpr int WM_POLLENDED = 0x401;

protected:
    bool event(QEvent* e) override;
    virtual void DoPollException();
    virtual void DoCardInsert();
    virtual void DoCardRemove();

private:
    friend class TPollThread;

    // One CT_data exchange; false when the transmission failed (CTResult: the driver's result).
    // On success CTResult is the status word and rsplen the number of response bytes.
    bool transmit(std::uint8_t dad, const std::uint8_t* cmd, int lenc, int lenrOffered, std::uint8_t* rsp,
                  int& rsplen);
    // A command whose answer is only its status word; success when that is one of ok.
    bool command(std::uint8_t dad, std::initializer_list<std::uint8_t> cmd, std::initializer_list<int> ok);
    bool queryCardState();
    int requestIcc();
    bool readBinary(int Le);
    bool parseCardData(TOstraDevCTAPI_CardType CardType);
    bool readQuorvel();
    bool readKVK();
    bool readEGK();
    bool readPieces(int offset, int count, std::uint8_t* buffer, int bufferSize);
    bool egkToKVK();
    bool verify(const QString& Pin);
    void pollEnded();

    bool fIccEjected = true;
    std::atomic<bool> FCardInserted{false};
    TCTAPIDLL FCTAPI;
    std::uint16_t FCTN = 0;
    std::unique_ptr<TPollThread> FPollThread;
    std::uint16_t FCTPort = 0;
    QString FCTDll;
    bool FConnected = false;
    std::atomic<std::int32_t> FCTResult{255};
    bool FPolling = false;
    TCTAPIPollSpeed FPollSpeed = psDefault;
    QString FPollError;
    // Counts the poll threads, so the end of a thread that EndPoll already took back is ignored.
    unsigned m_pollGeneration = 0;
};
