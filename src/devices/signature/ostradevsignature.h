#pragma once

#include "platform/datetime.h"
#include "platform/signaturetext.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// The two pad layouts: a small screen and a large one (800 by 480).
enum TOstraDevSigPadType
{
    spTUndefined,
    spTPadSmall,
    spTPadLarge
};

enum TOstraDevSigPadGUI
{
    spsNone,
    spsRehaFktSimple,
    spsUEL,
    spsLEB
};

enum TOstraDevSigPadMessage
{
    spmNone,
    spmOK,
    spmClear,
    spmCancel
};

// Fonts and button width of a layout.
struct TOstraDevWacomPad
{
    QString Model;
    QFont TextFont;
    QFont TextFontTN;
    QFont ButtonFont;
    QFont SigLineFont;
    int TextLS = 0;
    int ButtonWidth = 0;
};

// What the pad captured: strokes, signer, reason, signing time and named values.
class TOstraDevSignatureObject
{
public:
    TSignatureData Data;
    QString SigText() const { return Data.ToText(); }
    // A text of another format leaves the object empty; returns whether it could be read.
    bool SetSigText(const QString& text) { return TSignatureData::FromText(text, Data); }
    QString Who() const { return Data.Signer; }
    QString Why() const { return Data.Reason; }
    TDateTime When() const { return Data.Signed; }
};

// The signature control: holds a signature object and shows it.
class TOstraDevSigCtl : public QWidget
{
public:
    explicit TOstraDevSigCtl(QWidget* parent = nullptr);
    TOstraDevSignatureObject& Signature() { return m_signature; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TOstraDevSignatureObject m_signature;
};

// Pad objects.
enum TPadObjectType
{
    potText = 0,
    potButton = 1,
    potSignature = 3
};

// Receives the pad's button presses.
class TPadEventSink
{
public:
    virtual ~TPadEventSink() = default;
    virtual void PadEvent(const QString& ID, int EventType) = 0;
};

// A signature pad: a screen of texts, buttons and one signature field, and its button events.
class ISignaturePad
{
public:
    virtual ~ISignaturePad() = default;
    virtual bool PadConnect() = 0;
    virtual void PadDisconnect() = 0;
    // Removes the screen's objects.
    virtual void Reset() = 0;
    // Shows the objects added so far.
    virtual void Display() = 0;
    // Objects added afterwards use the font.
    virtual void SetFont(const QFont& font) = 0;
    // X is a number or "left"/"right"; Text is the text or caption; Signature the object a
    // signature field captures into; Width the width of a button (0 for others).
    virtual void AddObject(TPadObjectType Type, const QString& ID, const QString& X, int Y,
                           const QString& Text, TOstraDevSignatureObject* Signature, int Width) = 0;
    virtual void SetEventSink(TPadEventSink* sink) = 0;
    // The pad reacts as to a press of the button: its event reaches the sink.
    virtual void PressButton(const QString& ID) = 0;
    virtual void SetNamedValue(const QString& Name, const QString& Value) = 0;
    // A pad that is a window of the workstation stays above Owner and takes input while Owner
    // runs modally; a pad of its own (hardware, scripted) has nothing to do.
    virtual void ShowOver(QWidget* Owner) { Q_UNUSED(Owner); }
};

// Makes the pad of the workstation; the on-screen capture pad unless another one is installed.
using TSignaturePadFactory = std::function<std::unique_ptr<ISignaturePad>()>;
TSignaturePadFactory SetSignaturePadFactory(TSignaturePadFactory factory);

// The signature pad component: connects the pad, builds the three screens, receives the pad's
// button events.
class TOstraDevSignature : public QObject, public TPadEventSink
{
public:
    explicit TOstraDevSignature(QObject* AOwner = nullptr);
    ~TOstraDevSignature() override;

    TOstraDevSigPadGUI SigPadGUI() const { return FSigPadGUI; }
    void SetSigPadGUI(TOstraDevSigPadGUI value) { FSigPadGUI = value; }
    TOstraDevSigPadType SigPadType() const { return FSigPadType; }
    void SetSigPadType(TOstraDevSigPadType value) { FSigPadType = value; }
    bool PadConnected() const { return FPadConnected; }
    ISignaturePad* SignaturePad() const { return FSignaturePad.get(); }
    TOstraDevSigCtl* WacomSigCtl() const { return FWacomSigCtl; }
    const TOstraDevWacomPad& WacomPad() const { return FWacomPad; }

    void ConnectSigPad();
    void DisconnectSigPad();
    void StartSignature(TOstraDevSigPadGUI ASigPadGUI);
    void SendWacomMsg(TOstraDevSigPadMessage AMessage);

    // The pad's events arrive here; a silent abort ends the event here and goes no further.
    void PadEvent(const QString& ID, int EventType) override;
    // Returns false for a call the component does not know.
    bool DoInvoke(int DispID, const QString& ID, int EventType);

    std::function<void(QObject* Sender)> onSigPadConnect;
    std::function<void(QString& AFirstname, QString& ALastname, QString& ALeistung, TDateTime& ATime,
                       int& AVRE, TDateTime& AVOGueltigBis, bool& AisCardCheckIn, QImage& ABGImage)>
        onGetSignatureData;
    std::function<void(ISignaturePad* AWizCtl, const QString& ID, int EventType,
                       TOstraDevSigPadType ASigPadType)>
        onPadEvent;
    std::function<void(QObject* Sender)> onReadyBeforeSignare;
    std::function<void(QObject* Sender)> onReadyAfterSignature;
    std::function<void(QObject* Sender)> onCancelSignature;

    // The data shown on the screen (filled by onGetSignatureData at connect).
    QString FLeistung;
    TDateTime FZeitpunkt = NullDate;
    QString FNachname;
    QString FVorname;
    qint32 FVRE = 0;
    TDateTime FVOGueltigBis = NullDate;
    bool FisCardCheckIn = false;
    QImage FBGImage;

private:
    void applyModel();
    void buildScreen();

    TOstraDevSigPadType FSigPadType = spTUndefined;
    bool FPadConnected = false;
    std::unique_ptr<ISignaturePad> FSignaturePad;
    TOstraDevSigPadGUI FSigPadGUI = spsNone;
    TOstraDevWacomPad FWacomPad;
    QPointer<TOstraDevSigCtl> FWacomSigCtl;
};
