/*
 * Drives a signature pad: connects it, puts together its screen, passes its events on and keeps
 * the control that receives the signature. ConnectSigPad comes first, as it creates the pad and
 * has the owner supply name, service and dates; StartSignature then builds the screen from them
 * and displays it. Button events return through PadEvent and DoInvoke to the owner's callbacks,
 * while SendWacomMsg presses the same buttons from the program. The pad writes into the signature
 * inside FWacomSigCtl, which each new screen replaces.
 */
#include "devices/signature/ostradevsignature.h"

#include "devices/signature/screenpad.h"
#include "platform/application.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

// A static inside a function is created at its first use, so a factory can be set at any point of
// start-up. While none is set, ConnectSigPad uses the on-screen pad.
TSignaturePadFactory& padFactory()
{
    static TSignaturePadFactory factory;
    return factory;
}

QFont padFont(int points)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(points);
    return f;
}

const QString SignatureLine = QStringLiteral("_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _");
const QString CrossLine = QStringLiteral("X ______________________________________ ");

} // namespace

TOstraDevSigCtl::TOstraDevSigCtl(QWidget* parent) : QWidget(parent)
{
    // A child widget otherwise shows its parent's background; the signature needs white behind it
    // wherever it is placed.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// Draws from the stored data into the current size at every repaint, so the widget keeps no
// picture that could become outdated.
void TOstraDevSigCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintSignature(m_signature.Data, painter, rect());
}

// Returns the factory used so far, so a caller can put it back later. It affects only pads created
// by a later ConnectSigPad.
TSignaturePadFactory SetSignaturePadFactory(TSignaturePadFactory factory)
{
    TSignaturePadFactory previous = std::move(padFactory());
    padFactory() = std::move(factory);
    return previous;
}

TOstraDevSignature::TOstraDevSignature(QObject* AOwner) : QObject(AOwner)
{
    // Stand until onGetSignatureData supplies the participant's name.
    FNachname = QStringLiteral("Nachname");
    FVorname = QStringLiteral("Vorname");
}

TOstraDevSignature::~TOstraDevSignature()
{
    // Detached first, so that the pad cannot send events to an object that is being destroyed.
    if (FSignaturePad)
        FSignaturePad->SetEventSink(nullptr);
    // The control is created without a parent and so belongs to this object. The capture dialog
    // that borrows it takes it out of its own widgets before it goes.
    delete FWacomSigCtl;
}

// Creates a new pad on every call and connects it. A refused connection raises nothing, so callers
// have to ask PadConnected afterwards; a missing pad type does raise an exception.
void TOstraDevSignature::ConnectSigPad()
{
    if (FSigPadType == spTUndefined)
        throw Exception(QStringLiteral("Kein SigPadType angegeben"));
    // The old pad is about to be replaced and must not report here any more. The new one gets its
    // event sink only in buildScreen, so no event arrives before a screen is set up.
    if (FSignaturePad)
        FSignaturePad->SetEventSink(nullptr);
    // The on-screen pad serves the window that owns this component (the main window).
    FSignaturePad = padFactory() ? padFactory()()
                                 : std::make_unique<TScreenSignaturePad>(qobject_cast<QWidget*>(parent()));
    if (!FSignaturePad->PadConnect())
        return;
    // Set before the callbacks, so their handlers already see a connected pad.
    FPadConnected = true;
    if (onSigPadConnect)
        onSigPadConnect(this);
    // Hands over the members that buildScreen reads. The call belongs here because StartSignature
    // does not ask for them again.
    if (onGetSignatureData)
        onGetSignatureData(FVorname, FNachname, FLeistung, FZeitpunkt, FVRE, FVOGueltigBis, FisCardCheckIn,
                           FBGImage);
}

// Requires a pad type even when nothing is connected. Repeated calls are harmless otherwise: once
// the flag is cleared, the pad itself is left alone.
void TOstraDevSignature::DisconnectSigPad()
{
    if (FSigPadType == spTUndefined)
        throw Exception(QStringLiteral("Kein SigPadType angegeben"));
    // Resetting and redrawing need the connection, so they come before PadDisconnect. The pad
    // object remains until the next ConnectSigPad or the destructor.
    if (FSignaturePad && FPadConnected) {
        FSignaturePad->Reset();
        FSignaturePad->Display();
        FSignaturePad->PadDisconnect();
        FSignaturePad->SetEventSink(nullptr);
    }
    FPadConnected = false;
}

// Sets fonts and button width for the pad type; every type other than spTPadSmall gets the large
// values. "Ok" is made 10 wider than the other buttons, so 84 on the small pad and 160 on the
// large one.
void TOstraDevSignature::applyModel()
{
    if (FSigPadType == spTPadSmall) {
        FWacomPad.Model = QStringLiteral("klein");
        FWacomPad.TextFontTN = padFont(10);
        FWacomPad.TextFont = padFont(9);
        FWacomPad.ButtonFont = padFont(8);
        FWacomPad.SigLineFont = padFont(16);
        FWacomPad.ButtonWidth = 74;
    } else {
        FWacomPad.Model = QStringLiteral("groß");
        FWacomPad.TextFontTN = padFont(22);
        FWacomPad.TextFont = padFont(22);
        FWacomPad.ButtonFont = padFont(16);
        FWacomPad.SigLineFont = padFont(20);
        FWacomPad.ButtonWidth = 150;
    }
}

// Describes the whole screen to the pad but does not display it; StartSignature does that. A font
// set with SetFont is meant for the objects added after it, so the order of these calls matters.
void TOstraDevSignature::buildScreen()
{
    applyModel();
    ISignaturePad* pad = FSignaturePad.get();
    if (!pad)
        return;
    const QString left = QStringLiteral("left");
    const QString right = QStringLiteral("right");
    const QString txt = QStringLiteral("txt");
    const QString name = FVorname + QLatin1Char(' ') + FNachname;
    const auto signatureField = [&] {
        pad->SetFont(FWacomPad.TextFont);
        // Every screen starts with a fresh, empty signature. Pointers to the former control end
        // here, which is why the capture dialog holds it in a QPointer.
        delete FWacomSigCtl;
        FWacomSigCtl = new TOstraDevSigCtl();
        // The pad gets the address of the signature inside the control, so the control must live
        // as long as this screen is in use.
        pad->AddObject(potSignature, QStringLiteral("Sig"), QStringLiteral("0"), 0, QString(),
                       &FWacomSigCtl->Signature(), 0);
    };
    const auto lines = [&] {
        pad->SetFont(FWacomPad.SigLineFont);
        pad->AddObject(potText, txt, left, 210, SignatureLine, nullptr, 0);
        pad->AddObject(potText, txt, left, 300, CrossLine, nullptr, 0);
    };
    const auto buttons = [&](bool okVisible) {
        pad->AddObject(potButton, QStringLiteral("Cancel"), QStringLiteral("30"), 390,
                       QStringLiteral("Abbrechen"), nullptr, FWacomPad.ButtonWidth);
        pad->AddObject(potButton, QStringLiteral("Clear"), QStringLiteral("230"), 390,
                       QStringLiteral("Löschen"), nullptr, FWacomPad.ButtonWidth);
        if (okVisible)
            pad->AddObject(potButton, QStringLiteral("Ok"), QStringLiteral("520"), 390, QStringLiteral("Ok"),
                           nullptr, FWacomPad.ButtonWidth + 10);
    };

    // Removes what an earlier screen added; the objects below would otherwise pile up.
    pad->Reset();
    if (FSigPadGUI == spsRehaFktSimple) {
        pad->SetFont(FWacomPad.TextFontTN);
        pad->AddObject(potText, txt, left, 5, QStringLiteral("Teilnahmebestätigung - ") + FLeistung.toUpper(),
                       nullptr, 0);
        pad->SetFont(FWacomPad.TextFontTN);
        pad->AddObject(potText, QStringLiteral("Zeitpunkt"), left, 40,
                       FormatDateTime(QStringLiteral("dd.mm.yyyy"), FZeitpunkt), nullptr, 0);
        pad->AddObject(potText, QStringLiteral("VRE"), left, 120,
                       QStringLiteral("- offene Einheiten nach dieser Teilnahme: ") + QString::number(FVRE),
                       nullptr, 0);
        pad->AddObject(potText, QStringLiteral("VOG"), left, 160,
                       QStringLiteral("- die Verordnung ist gültig bis: ") +
                           FormatDateTime(QStringLiteral("dd.mm.yyyy"), FVOGueltigBis),
                       nullptr, 0);
        lines();
        signatureField();
        // Placed at 1000, far below the button row at 390. The participant reads the name from the
        // text at 330 instead.
        pad->AddObject(potText, QStringLiteral("who"), right, 1000, name, nullptr, 0);
        pad->AddObject(potText, QStringLiteral("why"), right, 1000,
                       QStringLiteral("Teilnahmebestätigung ") + FLeistung, nullptr, 0);
        // The visible text gives only the day; the named value also carries the time.
        pad->SetNamedValue(QStringLiteral("Zeitpunkt"),
                           FormatDateTime(QStringLiteral("dd.mm.yyyy - hh:nn"), FZeitpunkt));
        pad->SetFont(FWacomPad.TextFont);
        pad->AddObject(potText, txt, QStringLiteral("30"), 330, name, nullptr, 0);
        // "Ok" is left out here because its place depends on the card check-in decided below.
        buttons(false);
        if (FisCardCheckIn) {
            // No "Ok" within reach: pulling the card confirms.
            pad->SetFont(FWacomPad.ButtonFont);
            // The button still exists under its ID, since SendWacomMsg with spmOK presses "Ok" by
            // that name.
            pad->AddObject(potButton, QStringLiteral("Ok"), QStringLiteral("-100"), -100,
                           QStringLiteral("Ok"), nullptr, FWacomPad.ButtonWidth + 10);
            pad->AddObject(potText, txt, QStringLiteral("440"), 375,
                           QStringLiteral("  Nach der Unterschrift"), nullptr, 0);
            pad->AddObject(potText, txt, QStringLiteral("440"), 420,
                           QStringLiteral("die Chipkarte entnehmen!"), nullptr, 0);
        } else {
            pad->AddObject(potButton, QStringLiteral("Ok"), QStringLiteral("520"), 390, QStringLiteral("Ok"),
                           nullptr, FWacomPad.ButtonWidth + 10);
        }
        // Attached last, once the screen is complete. Connecting and disconnecting both leave the
        // pad without a sink, so each new screen has to set it.
        pad->SetEventSink(this);
    } else {
        // The screen for billing signatures: spsUEL gets the instructor's heading, any other type
        // the provider's. Here FLeistung alone is the reason, and "Ok" is always within reach.
        pad->SetFont(FWacomPad.TextFontTN);
        pad->AddObject(potText, txt, left, 5,
                       FSigPadGUI == spsUEL ? QStringLiteral("Bestätigung des Übungsleiters :")
                                            : QStringLiteral("Bestätigung des Leistungserbringers :"),
                       nullptr, 0);
        pad->AddObject(potText, QStringLiteral("who"), right, 1000, name, nullptr, 0);
        pad->AddObject(potText, QStringLiteral("why"), right, 1000, FLeistung, nullptr, 0);
        lines();
        signatureField();
        pad->SetFont(FWacomPad.TextFont);
        pad->AddObject(potText, txt, QStringLiteral("30"), 330, name, nullptr, 0);
        buttons(true);
        pad->SetEventSink(this);
    }
}

// Needs a connected pad to show anything. Without a pad type it only stores the screen type.
void TOstraDevSignature::StartSignature(TOstraDevSigPadGUI ASigPadGUI)
{
    FSigPadGUI = ASigPadGUI;
    if (FSigPadGUI == spsNone)
        throw Exception(QStringLiteral("GUI-Type der Signatur muss angegeben werden"));
    // A failure while building or displaying is held back so that onReadyBeforeSignare still runs
    // when a control exists; afterwards the same exception goes on to the caller.
    std::exception_ptr failure;
    try {
        if (FSigPadType != spTUndefined) {
            buildScreen();
            if (FSignaturePad)
                FSignaturePad->Display();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (onReadyBeforeSignare && FSigPadType != spTUndefined && FWacomSigCtl)
        onReadyBeforeSignare(this);
    if (failure)
        std::rethrow_exception(failure);
}

// Entry point for the pad's events. An EAbort ends the handling silently, while other exceptions
// go to the application's handler.
void TOstraDevSignature::PadEvent(const QString& ID, int EventType)
{
    // The pad's own code never sees what the event's handling raises.
    try {
        DoInvoke(0, ID, EventType);
        QCoreApplication::processEvents();
    } catch (const EAbort&) {
    } catch (...) {
        HandleCurrentException();
    }
}

// Calls onPadEvent first and onReadyAfterSignature second, so the owner has dealt with "Ok" before
// the finished signature is announced. Without an onPadEvent handler nothing is called, not even
// for "Ok", and the result is false.
bool TOstraDevSignature::DoInvoke(int DispID, const QString& ID, int EventType)
{
    if (DispID != 0 || !onPadEvent)
        return false;
    onPadEvent(FSignaturePad.get(), ID, EventType, FSigPadType);
    if (ID == QLatin1String("Ok") && onReadyAfterSignature)
        onReadyAfterSignature(this);
    return true;
}

// Lets the program press a pad button, for instance to confirm when the card is pulled and "Ok"
// lies out of reach. Without a pad type or a pad it does nothing.
void TOstraDevSignature::SendWacomMsg(TOstraDevSigPadMessage AMessage)
{
    if (FSigPadType == spTUndefined || !FSignaturePad)
        return;
    switch (AMessage) {
    case spmOK:
        try {
            FSignaturePad->PressButton(QStringLiteral("Ok"));
        } catch (...) {
            // Disconnected before Abort, so that a failed confirmation does not leave the pad
            // marked as connected.
            DisconnectSigPad();
            Abort();
        }
        if (onReadyAfterSignature)
            onReadyAfterSignature(this);
        break;
    case spmClear:
        FSignaturePad->PressButton(QStringLiteral("Clear"));
        Abort();
    case spmCancel:
        FSignaturePad->PressButton(QStringLiteral("Cancel"));
        if (onCancelSignature)
            onCancelSignature(this);
        break;
    case spmNone:
        break;
    }
}
