// The signature pad component with the scripted pad, and the stored signature text.
#include "devices/fakepad.h"
#include "devices/signature/ostradevsignature.h"
#include "platform/exceptions.h"
#include "platform/signaturetext.h"
#include "support/scripteddialogs.h"
#include "support/sourcedir.h"

#include <QFile>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Checks the signature component against a scripted pad, comparing drawn screens object by object,
// and then the text form in which a signature is stored. The fixture's callback supplies the
// signer's data; a test sets a pad type, connects, starts a screen and reads the result from
// pads.script. There, screens holds what was shown, calls what was invoked, and current the pad in
// use. A screen has to be started before strokes or button presses mean anything. The last test
// works without a pad, on the signature text alone.
struct Expected
{
    const char* id;
    // Kept as text because a position is either a word such as left or right, or a number written
    // as digits.
    const char* x;
    int y;
    const char* text;
    int points; // font size
    int width;  // buttons
};

// Flattens an object into one string, so that a mismatch prints both sides whole. The large pad's
// Clear button, for example, ends in: Clear (230,390) "Löschen" 22pt w150. The id and x go in with
// one call, so neither is searched for place markers of the other.
QString describe(const TPadObject& o)
{
    return QStringLiteral("%1 %2 (%3,%4) \"%5\" %6pt w%7")
        .arg(int(o.Type))
        .arg(o.ID, o.X)
        .arg(o.Y)
        .arg(o.Text)
        .arg(o.Font.pointSize())
        .arg(o.Width);
}

class SignaturePad : public ::testing::Test
{
protected:
    SignaturePad()
    {
        sig.SetSigPadType(spTPadLarge);
        // The values return through the reference parameters. The tests find them again in other
        // forms: the time as 03.12.2026, the 7 as the open units, and "Rehasport" in capitals in
        // the heading.
        sig.onGetSignatureData = [](QString& first, QString& last, QString& leistung, TDateTime& time,
                                    int& vre, TDateTime& bis, bool& card, QImage&) {
            first = QStringLiteral("Anna");
            last = QStringLiteral("Größer");
            leistung = QStringLiteral("Rehasport");
            time = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
            vre = 7;
            bis = EncodeDate(2027, 3, 31);
            card = false;
        };
    }
    // Declared before the component, so the fake pad is installed before sig is built and is
    // removed only after sig is gone.
    FakePadInstaller pads;
    TOstraDevSignature sig;
};

} // namespace

TEST_F(SignaturePad, ConnectAndStartNeedTypeAndScreen)
{
    // Unlike the fixture's component, this one never gets a pad type. Connecting must fail by
    // exception, leave no pad object behind, and make a disconnect throw as well.
    TOstraDevSignature none;
    try {
        none.ConnectSigPad();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Kein SigPadType angegeben"));
    }
    EXPECT_EQ(none.SignaturePad(), nullptr);
    EXPECT_THROW(none.DisconnectSigPad(), Exception);

    bool ready = false;
    sig.onReadyBeforeSignare = [&](QObject*) { ready = true; };
    try {
        // The missing screen type is refused before onReadyBeforeSignare is raised, which is why
        // ready stays false.
        sig.StartSignature(spsNone);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GUI-Type der Signatur muss angegeben werden"));
    }
    EXPECT_FALSE(ready);

    // A pad that does not answer is a normal result, not an exception: the call returns,
    // PadConnected stays false and no connect event comes. The same component can then simply try
    // again.
    pads.script.answersConnect = false;
    bool connected = false;
    sig.onSigPadConnect = [&](QObject*) { connected = true; };
    sig.ConnectSigPad();
    EXPECT_FALSE(sig.PadConnected());
    EXPECT_FALSE(connected);
    pads.script.answersConnect = true;
    sig.ConnectSigPad();
    EXPECT_TRUE(sig.PadConnected());
    EXPECT_TRUE(connected);
    // The signer's data is already in the fields once the pad is connected, before any screen is
    // started.
    EXPECT_EQ(sig.FNachname, QStringLiteral("Größer"));
    sig.StartSignature(spsRehaFktSimple);
    EXPECT_TRUE(ready);
}

// Builds the expected objects in drawing order and compares them index by index, so moving an
// object in the component's screen means moving it here too. Positions are the same for both pads;
// fonts and button widths differ.
TEST_F(SignaturePad, TheScreensOfBothLayouts)
{
    const QString who = QStringLiteral("Anna Größer");
    for (TOstraDevSigPadType type : {spTPadSmall, spTPadLarge}) {
        const bool large = type == spTPadLarge;
        const int tn = large ? 22 : 10, text = large ? 22 : 9, button = large ? 16 : 8,
                  line = large ? 20 : 16;
        // The Ok button is 10 wider than the others: 160 on the large pad and 84 on the small one.
        const int w = large ? 150 : 74;
        // Appends the three objects that all the screens share. It has to be called at the point
        // where the component draws them, because the order is compared.
        const auto sigLines = [&](std::vector<Expected>& e) {
            e.push_back(
                {"txt", "left", 210, "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _", line, 0});
            e.push_back({"txt", "left", 300, "X ______________________________________ ", line, 0});
            e.push_back({"Sig", "0", 0, "", text, 0});
        };
        for (bool card : {false, true}) {
            sig.SetSigPadType(type);
            sig.ConnectSigPad();
            // Must be set before StartSignature, which places the Ok button according to it.
            sig.FisCardCheckIn = card;
            // The script collects screens across the passes; without this, the size check and
            // first() would see an earlier one.
            pads.script.screens.clear();
            sig.StartSignature(spsRehaFktSimple);
            std::vector<Expected> e = {
                {"txt", "left", 5, "Teilnahmebestätigung - REHASPORT", tn, 0},
                {"Zeitpunkt", "left", 40, "03.12.2026", tn, 0},
                {"VRE", "left", 120, "- offene Einheiten nach dieser Teilnahme: 7", tn, 0},
                {"VOG", "left", 160, "- die Verordnung ist gültig bis: 31.03.2027", tn, 0}};
            sigLines(e);
            // At y 1000 these two stand far below the buttons at 390. Their texts come back as
            // Who() and Why() of the captured signature.
            e.push_back({"who", "right", 1000, "Anna Größer", text, 0});
            e.push_back({"why", "right", 1000, "Teilnahmebestätigung Rehasport", text, 0});
            e.push_back({"txt", "30", 330, "Anna Größer", text, 0});
            e.push_back({"Cancel", "30", 390, "Abbrechen", text, w});
            e.push_back({"Clear", "230", 390, "Löschen", text, w});
            // At a card check-in there is no Ok to press. The button moves to -100,-100 and two
            // lines in its place ask for the card to be taken out after signing.
            if (card) {
                e.push_back({"Ok", "-100", -100, "Ok", button, w + 10});
                e.push_back({"txt", "440", 375, "  Nach der Unterschrift", button, 0});
                e.push_back({"txt", "440", 420, "die Chipkarte entnehmen!", button, 0});
            } else {
                e.push_back({"Ok", "520", 390, "Ok", text, w + 10});
            }
            ASSERT_EQ(pads.script.screens.size(), 1);
            const QList<TPadObject>& shown = pads.script.screens.first();
            // 13 objects without a card and 15 with one. This has to stop the test, since the loop
            // below indexes both lists by the same counter.
            ASSERT_EQ(shown.size(), qsizetype(e.size())) << large << card;
            for (size_t i = 0; i < e.size(); ++i) {
                const TPadObject& o = shown[qsizetype(i)];
                // The type number is copied from the shown object, so this comparison fixes
                // everything except the type.
                const QString want = QStringLiteral("%1 %2 (%3,%4) \"%5\" %6pt w%7")
                                         .arg(int(o.Type))
                                         .arg(QString::fromUtf8(e[i].id), QString::fromUtf8(e[i].x))
                                         .arg(e[i].y)
                                         .arg(QString::fromUtf8(e[i].text))
                                         .arg(e[i].points)
                                         .arg(e[i].width);
                EXPECT_EQ(describe(o), want) << "large " << large << " card " << card << " #" << i;
            }
            // The screen shows only the date, while the named value behind it also carries hours
            // and minutes; the seconds are dropped.
            EXPECT_EQ(pads.script.current->NamedValues().value(QStringLiteral("Zeitpunkt")),
                      QStringLiteral("03.12.2026 - 17:45"));
            // The "Ok" of a card check-in lies outside the screen.
            for (const TPadObject& o : shown)
                if (o.ID == QLatin1String("Ok")) {
                    EXPECT_EQ(pads.script.current->ButtonRect(o).isEmpty(), card);
                }
        }
        for (TOstraDevSigPadGUI gui : {spsUEL, spsLEB}) {
            pads.script.screens.clear();
            // Written straight into the field: StartSignature uses what stands there and does not
            // ask the callback again, or "Rehasport" would return.
            sig.FLeistung = QStringLiteral("Durchführung der Übungsveranstaltungen");
            sig.StartSignature(gui);
            std::vector<Expected> e = {
                {"txt", "left", 5,
                 gui == spsUEL ? "Bestätigung des Übungsleiters :" : "Bestätigung des Leistungserbringers :",
                 tn, 0},
                {"who", "right", 1000, "Anna Größer", tn, 0},
                {"why", "right", 1000, "Durchführung der Übungsveranstaltungen", tn, 0}};
            sigLines(e);
            e.push_back({"txt", "30", 330, "Anna Größer", text, 0});
            e.push_back({"Cancel", "30", 390, "Abbrechen", text, w});
            e.push_back({"Clear", "230", 390, "Löschen", text, w});
            // The loop above last set the card flag to true, yet Ok is expected at 520: the flag
            // does not move the button on these two screens.
            e.push_back({"Ok", "520", 390, "Ok", text, w + 10});
            const QList<TPadObject>& shown = pads.script.screens.first();
            ASSERT_EQ(shown.size(), qsizetype(e.size()));
            // section cuts off the leading type number, so the pattern here begins with the id.
            for (size_t i = 0; i < e.size(); ++i)
                EXPECT_EQ(describe(shown[qsizetype(i)]).section(QLatin1Char(' '), 1),
                          QStringLiteral("%1 (%2,%3) \"%4\" %5pt w%6")
                              .arg(QString::fromUtf8(e[i].id), QString::fromUtf8(e[i].x))
                              .arg(e[i].y)
                              .arg(QString::fromUtf8(e[i].text))
                              .arg(e[i].points)
                              .arg(e[i].width))
                    << gui << " #" << i;
        }
        Q_UNUSED(who);
    }
}

// The drawn buttons of every screen hold their captions in the pad's fonts, side by side.
TEST_F(SignaturePad, EveryButtonHoldsItsCaption)
{
    for (TOstraDevSigPadType type : {spTPadSmall, spTPadLarge})
        for (const auto& [gui, card] : {std::pair{spsRehaFktSimple, false}, std::pair{spsRehaFktSimple, true},
                                        std::pair{spsUEL, false}, std::pair{spsLEB, false}}) {
            sig.SetSigPadType(type);
            sig.ConnectSigPad();
            sig.FisCardCheckIn = card;
            sig.StartSignature(gui);
            const FakePad& pad = *pads.script.current;
            QList<QRect> buttons;
            for (const TPadObject& o : pad.Objects()) {
                const QRect r = pad.ButtonRect(o);
                // A button outside the screen has an empty rectangle. This skips the Ok of a card
                // check-in, which nobody can see or press.
                if (o.Type != potButton || r.isEmpty())
                    continue;
                EXPECT_LE(QFontMetrics(o.Font).horizontalAdvance(o.Text) + 2 * TPadScreen::ButtonPadding,
                          r.width())
                    << o.Text.toStdString() << " type " << type << " screen " << gui;
                // Compares only with the buttons collected so far, which covers each pair once.
                for (const QRect& other : std::as_const(buttons))
                    EXPECT_FALSE(r.intersects(other)) << o.Text.toStdString() << " type " << type;
                buttons << r;
            }
            // Cancel, Clear and Ok, or just the first two at a card check-in. The count also keeps
            // the checks above from passing on an empty list.
            EXPECT_EQ(buttons.size(), card ? 2 : 3);
        }
}

TEST_F(SignaturePad, PadEventsAndTheSilentAbortThatEndsThem)
{
    QStringList events;
    sig.onPadEvent = [&](ISignaturePad*, const QString& id, int, TOstraDevSigPadType) {
        // The id is noted before Abort throws, so the list shows that the handler ran even though
        // it never returns normally.
        events << id;
        Abort();
    };
    int after = 0, cancelled = 0;
    sig.onReadyAfterSignature = [&](QObject*) { ++after; };
    sig.onCancelSignature = [&](QObject*) { ++cancelled; };
    sig.ConnectSigPad();
    sig.StartSignature(spsRehaFktSimple);
    FakePad* pad = pads.script.current;
    pad->AddStroke({{100, 300}, {150, 320}, {200, 310}});
    // A press on the pad: the abort of the handler ends at the component.
    EXPECT_NO_THROW(pad->PressButton(QStringLiteral("Clear")));
    // The press was reported, and the strokes are gone despite the handler's abort. Clearing does
    // not count as a finished signature, so after stays 0.
    EXPECT_EQ(events, QStringList{QStringLiteral("Clear")});
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(sig.WacomSigCtl()->Signature().Data.IsEmpty());

    // Clear emptied the capture, so a new stroke is needed before it can be confirmed.
    pad->AddStroke({{100, 300}, {150, 320}});
    EXPECT_NO_THROW(sig.SendWacomMsg(spmOK));
    EXPECT_EQ(events.last(), QStringLiteral("Ok"));
    // The handler's abort ends the pad's own event; the program's press reports once.
    EXPECT_EQ(after, 1);
    const TOstraDevSignatureObject& s = sig.WacomSigCtl()->Signature();
    EXPECT_EQ(s.Who(), QStringLiteral("Anna Größer"));
    EXPECT_EQ(s.Why(), QStringLiteral("Teilnahmebestätigung Rehasport"));
    EXPECT_EQ(s.Data.Values.value(QStringLiteral("Zeitpunkt")), QStringLiteral("03.12.2026 - 17:45"));

    // Sent by the program, Clear lets the handler's abort through to the caller, whereas OK above
    // and Cancel below return normally.
    EXPECT_THROW(sig.SendWacomMsg(spmClear), EAbort);
    sig.SendWacomMsg(spmCancel);
    EXPECT_EQ(cancelled, 1);

    sig.DisconnectSigPad();
    EXPECT_FALSE(sig.PadConnected());
    EXPECT_TRUE(pads.script.calls.contains(QStringLiteral("disconnect")));
    EXPECT_TRUE(pads.script.screens.last().isEmpty()) << "the pad shows an empty screen";
}

TEST(SignatureText, RoundTripAndTheReferenceFile)
{
    TSignatureData d;
    d.Signer = QStringLiteral("Anna Größer");
    // Holds a backslash followed by the letter n and also a real line break. The text form must
    // keep the two apart, or the reason would come back changed.
    d.Reason = QStringLiteral("Teilnahmebestätigung Rehasport\\n zweite\nZeile");
    d.Signed = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
    d.Values.insert(QStringLiteral("Zeitpunkt"), QStringLiteral("03.12.2026 - 17:45"));
    // The second stroke is a single point, a mere dot, and has to survive the round trip as well.
    d.Strokes = {{{100, 300}, {150, 320}, {200, 310}}, {{400, 250}}};
    TSignatureData back;
    ASSERT_TRUE(TSignatureData::FromText(d.ToText(), back));
    EXPECT_EQ(back.ToText(), d.ToText());
    EXPECT_EQ(back.Reason, d.Reason);
    EXPECT_EQ(back.Strokes, d.Strokes);
    EXPECT_EQ(back.Signed, d.Signed);

    QFile ref(TestDataDir(QStringLiteral("devices")) + QStringLiteral("/signature-v1.txt"));
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ref.readAll());
    // Pins the written form to a fixed file. A format change made in both writer and reader would
    // pass the round trip above but fail here.
    EXPECT_EQ(d.ToText(), text);

    // Another format is no error: it reads as nothing and renders white.
    TSignatureData other;
    EXPECT_FALSE(TSignatureData::FromText(QStringLiteral("AAECAwQFBgc="), other));
    const QImage blank = RenderSignatureText(QStringLiteral("AAECAwQFBgc="), QSize(80, 48));
    EXPECT_EQ(blank.pixelColor(40, 24), QColor(Qt::white));
    const QImage drawn = RenderSignatureText(text, QSize(800, 480));
    // The image is as large as the pad size expected below, so the stroke's corner at (150,320) is
    // looked for at the same pixel.
    EXPECT_NE(drawn.pixelColor(150, 320), QColor(Qt::white));
    // Damaged numbers are skipped or bounded, never trusted.
    ASSERT_TRUE(TSignatureData::FromText(
        QStringLiteral("QVSIG 1\npad: 0 -5\nstroke: 1,2 x,3 99999999999,4\n"), other));
    EXPECT_EQ(other.PadSize, QSize(800, 480));
    // Only 1,2 remains of three points: x is no number, and 99999999999 does not fit a 32-bit
    // integer. The unusable pad size gives way to 800 by 480.
    EXPECT_EQ(other.Strokes.first().size(), 1);
}
