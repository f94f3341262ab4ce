// The workstation's on-screen pad under a window manager: it comes up above the window the
// capture runs in and takes the participant's strokes as X delivers them. Each case runs on a
// display of its own (support/wmdisplay.h).
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/registrysettings.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/screenpad.h"
#include "devices/signature/signatureworkflow.h"
#include "devices/simterminal.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/padondisplay.h"
#include "support/testworkstation.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr unsigned short KundenCtn = 1;
// A card registers the visit's pending signature, as check-in does.
class CardCheckIn : public TCheckInOutBase
{
public:
    using TCheckInOutBase::TCheckInOutBase;
    bool CheckKunde(const QString&, TDateTime) override
    {
        DeviceServices().SetDSData(*FORM_HF, QStringLiteral("RR00000001"), 1, QStringLiteral("Größer, Anna"),
                                   visitTime, 7);
        return true;
    }
    TDateTime visitTime = 0;
};

class PadOnDisplay : public PadWalkTest
{
protected:
    void SetUp() override
    {
        PadWalkTest::SetUp();
        if (HasFatalFailure())
            return;
        AddPadWalkRows(Conn(), {{QStringLiteral("RR00000001")}},
                       {{QStringLiteral("BV00000001"), QStringLiteral("RR00000001"),
                         QStringLiteral("2026-12-03 17:45:10")}});
        window = std::make_unique<TFORM_HF>();
        checkIn = new CardCheckIn(window.get());
        checkIn->visitTime = visitTime;
        window->CheckInOut = checkIn;
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
        // The front desk works in the main window.
        ASSERT_TRUE(showWindow());
    }

    // The card put in, the participant's stroke on the pad above the main window, the card pulled.
    void cardCheckIn();

    QWidget* padWindow() { return pad() ? pad()->Window() : nullptr; }
    TSignatureData stored()
    {
        TSignatureData data;
        TSignatureData::FromText(
            Conn().SelectValue(QStringLiteral("SELECT DS FROM tab_besuchsverlauf_dsig")).toString(), data);
        return data;
    }

    CardCheckIn* checkIn = nullptr;
    const TDateTime visitTime = EncodeDateTime(2026, 12, 3, 17, 45, 10, 0);
};

// A dialog that hands itself to the pad while it is being shown, before the window manager has it
// on the screen, as the capture dialog does.
class HandsItselfToThePad : public QDialog
{
public:
    HandsItselfToThePad(TScreenSignaturePad& pad, QWidget* parent) : QDialog(parent), m_pad(pad)
    {
        resize(300, 200);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        m_pad.ShowOver(this);
    }

private:
    TScreenSignaturePad& m_pad;
};

} // namespace

// A capture dialog that comes up right after the screen is shown takes the pad: the window manager
// puts the pad over the dialog and above it, wherever the dialog is, since the pad comes on the
// screen only after the dialog.
TEST(PadOnDisplayAlone, DISABLED_CaptureDialogAwayFromTheMiddle)
{
    TXDisplay x;
    ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
    // A desk in the top left corner of the screen; its dialogs come up over it.
    QWidget desk;
    desk.setGeometry(0, 0, 400, 300);
    ASSERT_TRUE(ShowActiveOnDisplay(x, &desk, OnDisplayWaitMs));
    TScreenSignaturePad pad(&desk);
    ASSERT_TRUE(pad.PadConnect());
    pad.AddObject(potButton, QStringLiteral("Ok"), QStringLiteral("520"), 390, QStringLiteral("Ok"), nullptr,
                  160);
    pad.Display();
    HandsItselfToThePad dialog(pad, &desk);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(PadAboveOnDisplay(
        x, [&] { return &pad; }, &dialog, OnDisplayWaitMs));
    const QRect padOnScreen(x.ToScreen(pad.Window(), QPoint(0, 0)), pad.Window()->size());
    const QPoint dialogMiddle = x.ToScreen(&dialog, dialog.rect().center());
    EXPECT_TRUE(padOnScreen.contains(dialogMiddle))
        << "pad at " << padOnScreen.x() << "," << padOnScreen.y() << ", the dialog's middle at "
        << dialogMiddle.x() << "," << dialogMiddle.y();
}

// The day list's "DS" and the visit history: the pad starts, then the capture dialog runs
// modally; the pad is the dialog's and above it.
TEST_F(PadOnDisplay, DISABLED_CaptureDialog)
{
    WhenModal<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT>([&](TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT& dialog) {
        [&] {
            ASSERT_TRUE(PadAboveOnDisplay(
                x, [&] { return pad(); }, &dialog, OnDisplayWaitMs));
            ASSERT_TRUE(SignOnDisplay(x, *pad(), true, OnDisplayWaitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Button_Close->text() == QLatin1String("OK"); },
                                        OnDisplayWaitMs))
                << "the pad's Ok did not reach the dialog";
            // The pad is off the screen after its "Ok"; the dialog's button is no longer under it.
            EXPECT_TRUE(CloseWhenThePadIsGone(
                x, [&] { return padWindow(); }, dialog, dialog.Button_Close, OnDisplayWaitMs));
        }();
        if (dialog.isVisible()) {
            devices().Signature(*window).DisconnectSigPad();
            dialog.done(mrCancel);
        }
    });
    DeviceServices().EditDSigByTeilnahme(*window, QStringLiteral("RR00000001"), 1, visitTime,
                                         QStringLiteral("Größer, Anna"));
    const TSignatureData ink = stored();
    ASSERT_EQ(ink.Strokes.size(), 1) << "no ink stored";
    EXPECT_EQ(ink.Strokes.first().first(), QPoint(100, 300));
    EXPECT_EQ(ink.Strokes.first().last(), QPoint(260, 310));
}

// A card check-in opens no dialog: the pad comes up above the main window, also while the desk
// works in another program, and the card pulled confirms.
TEST_F(PadOnDisplay, DISABLED_CardCheckIn)
{
    cardCheckIn();
}

TEST_F(PadOnDisplay, DISABLED_CardCheckInWhileAnotherProgramHasTheFocus)
{
    ASSERT_TRUE(x.FocusAnotherProgram(OnDisplayWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, OnDisplayWaitMs))
        << "the main window is still active";
    cardCheckIn();
}

void PadOnDisplay::cardCheckIn()
{
    SimTerminal sim;
    const QString section = QStringLiteral("CTAPI\\KUNDEN");
    WriteRegString(section, QStringLiteral("ctapi_dllname"), SimTerminal::Library());
    WriteRegString(section, QStringLiteral("ctapi_terminalnr"), QString::number(KundenCtn));
    WriteRegString(section, QStringLiteral("ctapi_pollmode"), QStringLiteral("3"));
    SendMessage(window.get(), WM_STARTCARDREADERS, reinterpret_cast<qintptr>(window.get()));
    ASSERT_TRUE(window->KundenReaderOnUse);
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    ASSERT_TRUE(PadAboveOnDisplay(
        x, [&] { return pad(); }, window.get(), OnDisplayWaitMs));
    ASSERT_TRUE(SignOnDisplay(x, *pad(), false, OnDisplayWaitMs));
    sim.Pull(KundenCtn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored().Strokes.isEmpty(); }, OnDisplayWaitMs))
        << "no ink stored";
    EXPECT_EQ(stored().Strokes.first().first(), QPoint(100, 300));
}

TEST(PadOnAWorkstation, AboveTheCaptureDialogAndTakesStrokes)
{
    RunOnWmDisplay(QStringLiteral("PadOnDisplay.DISABLED_CaptureDialog"));
}

TEST(PadOnAWorkstation, OverACaptureDialogThatComesUpAfterIt)
{
    RunOnWmDisplay(QStringLiteral("PadOnDisplayAlone.DISABLED_CaptureDialogAwayFromTheMiddle"));
}

TEST(PadOnAWorkstation, AboveTheMainWindowAtACardCheckIn)
{
    RunOnWmDisplay(QStringLiteral("PadOnDisplay.DISABLED_CardCheckIn"));
}

TEST(PadOnAWorkstation, AboveTheMainWindowAtACardCheckInWhileTheDeskWorksInAnotherProgram)
{
    RunOnWmDisplay(QStringLiteral("PadOnDisplay.DISABLED_CardCheckInWhileAnotherProgramHasTheFocus"));
}
