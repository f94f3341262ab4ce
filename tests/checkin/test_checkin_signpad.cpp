// The participation signature of a check-in from the selection tiles, walked on a display with a
// window manager (support/wmdisplay.h): a tick on the tile, "Speichern", the capture dialog, the
// on-screen pad above it, the participant's stroke and the pad's "Ok" all go through X.
#include "checkin/checkinout/checkinout.h"
#include "checkin/checkinout/frame_auswahlcheckin.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "checkin/tageslistehook.h"
#include "components/melodyplayer.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/screenpad.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/padondisplay.h"
#include "support/testworkstation.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

#include <limits>

namespace {

// The id is used twice in the walk: CheckKunde checks this customer in and GridOf finds the tile
// again by it.
const QString Anna = QStringLiteral("KN00004711");

// Builds a whole main window with the real check-in controller, so that a saved tile leads to the
// capture dialog and from there to a stored signature.
class TileSignatureOnDisplay : public PadWalkTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only returns from that function. HasFatalFailure is
        // asked here so that nothing below runs on a half-built fixture.
        PadWalkTest::SetUp();
        if (HasFatalFailure())
            return;
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-12-03 17:40:00')"));
        // Two prescriptions: the check-in asks on a tile which one.
        AddPadWalkRows(Conn(), {{QStringLiteral("RR00000001"), 50}, {QStringLiteral("RR00000003"), 10}});
        // Saving the tiles brings the day list.
        savedServices = TageslisteServices();
        // The copy of the services is taken before these two registrations, so TearDown puts back
        // the state from before them and later tests in the process do not see this one's hooks.
        RegisterTagesliste();
        RegisterAuswahlCheckIN();
        window = std::make_unique<TFORM_HF>();
        window->CheckInOut = new TCheckInOut(window.get());
        window->Jingle = new TOstraDevJingle(window.get(), std::make_shared<TRecordingMelodyBackend>(false));
        window->Jingle->SetSoundDevice(sdSpeaker);
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
        ASSERT_TRUE(showWindow());
    }
    void TearDown() override
    {
        // The base class goes first, so the registered services are still in place while it takes
        // down its part.
        PadWalkTest::TearDown();
        TageslisteServices() = savedServices;
    }

    // Gives one text per stored signature, made of the prescription id and the number of strokes
    // decoded from the saved ink. One line drawn for the first prescription reads "RR00000001
    // strokes 1".
    QStringList signedVisits()
    {
        QStringList out;
        for (const QVariantList& r :
             Conn()
                 .Select(QStringLiteral("SELECT v.RKV_ID, d.DS FROM tab_besuchsverlauf_dsig d JOIN "
                                        "tab_besuchsverlauf v USING (Verlauf_ID)"))
                 .Rows) {
            TSignatureData data;
            TSignatureData::FromText(r.value(1).toString(), data);
            out << r.value(0).toString() + QStringLiteral(" strokes ") + QString::number(data.Strokes.size());
        }
        return out;
    }

    TTageslisteServices savedServices;
};

} // namespace

// The DISABLED_ prefix keeps gtest from running this in an ordinary run. The TileSignature test at
// the end hands its name to RunOnWmDisplay.
TEST_F(TileSignatureOnDisplay, DISABLED_Walk)
{
    ASSERT_TRUE(window->CheckInOut->CheckKunde(Anna, std::numeric_limits<double>::quiet_NaN()));
    auto* frame = dynamic_cast<TFRAME_AuswahlCheckIN*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_AuswahlCheckIN")));
    ASSERT_TRUE(frame) << "Checkin Meldungsliste";
    TGridControl* tile = frame->GridOf(Anna);
    ASSERT_TRUE(tile);
    // Clicks go to the screen and not to the widget, so both targets have to be visible before the
    // first one is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->isVisible() && frame->ToolButton_Save->isVisible(); },
                                OnDisplayWaitMs));
    // The first prescription's service: a click into its tick box.
    const TGridCell* box = tile->GetCell(1, 1);
    ASSERT_TRUE(box && box->CellType == ctCheckbox);
    // Searches for a point well inside the tick box. A probe counts only if the point 8 pixels
    // right and 6 down lies in the same cell, and the click goes to the middle of the two: a hit
    // at 20,24 gives 24,27. A negative x means nothing found yet and ends both loops once it
    // changes.
    QPoint at(-1, -1);
    for (int y = 0; y < tile->height() && at.x() < 0; y += 2)
        for (int x0 = 0; x0 < tile->width() && at.x() < 0; x0 += 4)
            if (tile->MousePosToCell(x0, y) == box && tile->MousePosToCell(x0 + 8, y + 6) == box)
                at = QPoint(x0 + 4, y + 3);
    ASSERT_GE(at.x(), 0);
    x.Click(tile, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->CheckedState() == csChecked; }, OnDisplayWaitMs));

    bool signedOnPad = false;
    // Set up before "Speichern" is clicked, because the modal dialog holds the flow until
    // something closes it.
    WhenModal<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT>([&](TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT& dialog) {
        // An ASSERT inside this inner lambda leaves only the lambda, so the clean-up behind it
        // runs after a failed step too.
        [&] {
            ASSERT_TRUE(PadAboveOnDisplay(
                x, [&] { return pad(); }, &dialog, OnDisplayWaitMs));
            ASSERT_TRUE(SignOnDisplay(x, *pad(), true, OnDisplayWaitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Button_Close->text() == QLatin1String("OK"); },
                                        OnDisplayWaitMs))
                << "the pad's Ok did not reach the dialog";
            signedOnPad = true;
            // The pad is off the screen after its "Ok"; the dialog's button is no longer under it.
            EXPECT_TRUE(CloseWhenThePadIsGone(
                x, [&] { return pad() ? pad()->Window() : nullptr; }, dialog, dialog.Button_Close,
                OnDisplayWaitMs));
        }();
        // After a failed step the dialog would stay open and block the test. The pad is
        // disconnected first, then the dialog is ended as cancelled.
        if (dialog.isVisible()) {
            devices().Signature(*window).DisconnectSigPad();
            dialog.done(mrCancel);
        }
    });
    x.Click(frame->ToolButton_Save, frame->ToolButton_Save->rect().center());
    // The click through X returns before the visit is stored, so the database is polled, with
    // three times the usual wait for the whole signing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedVisits().isEmpty(); }, 3 * OnDisplayWaitMs))
        << "no ink stored";
    EXPECT_TRUE(signedOnPad);
    // Comparing the full list also rules out a second signature for the unticked prescription.
    EXPECT_EQ(signedVisits(), QStringList{QStringLiteral("RR00000001 strokes 1")});
}

TEST(TileSignature, TheParticipantSignsOnThePadAboveTheCaptureDialog)
{
    RunOnWmDisplay(QStringLiteral("TileSignatureOnDisplay.DISABLED_Walk"));
}
