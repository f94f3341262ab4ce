// The refusal of a save held off by another workstation, on a display with a window manager
// (support/wmdisplay.h), while another program takes the screen during the wait.
#include "core/data/lockconflict.h"
#include "platform/qtdialogs.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/whenmodal.h"
#include "support/wmdisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace {

constexpr int WaitMs = 15000;

class RefusalOnDisplay : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                      "BezeichnungLang) VALUES (1, 'Z', 'Zentrale', 'Zentrale')"));
        previous = SetDialogService(&boxes);
    }
    void TearDown() override { SetDialogService(previous); }

    QtDialogService boxes;
    DialogService* previous = nullptr;
};

} // namespace

// The desk works in the program's window and saves; two seconds into the wait for the other
// workstation another program takes the focus. The refusal comes up as a box of the desk's
// window, and the window manager hands it the focus: Enter typed into the other program at that
// moment went to the box and answered it before it was ever seen, so nothing told the user that
// nothing was stored. Such a box takes no key at first; when the user comes back to the program
// it is on top of the desk's window and Enter answers it.
TEST_F(RefusalOnDisplay, DISABLED_AnotherProgramTakesTheScreenDuringTheWait)
{
    TXDisplay x, other;
    ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
    QWidget desk;
    desk.setWindowTitle(QStringLiteral("Quorvel"));
    desk.setGeometry(50, 50, 600, 450);
    desk.show();
    desk.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &desk; }, WaitMs))
        << "the desk's window is not active";

    THeldRows held(QStringLiteral("SELECT 1 FROM tab_standorte WHERE Standort_ID = 1"));
    std::thread grab([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        other.FocusAnotherProgram(WaitMs);
    });
    bool answered = false;
    WhenModal<QMessageBox>([&](QMessageBox& shown) {
        QMessageBox* box = &shown;
        EXPECT_EQ(box->text(), GesperrtText(QStringLiteral("Der Standort wird")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return x.StackingIndex(box) >= 0; }, WaitMs))
            << "the box is not shown";
        EXPECT_EQ(x.TransientFor(box), TXDisplay::WindowOf(&desk)) << "the box is not the desk's";
        // The user goes on typing in the other program: Enter there does not answer the box.
        QTest::qWait(500);
        other.PressKey(XK_Return);
        QTest::qWait(500);
        EXPECT_TRUE(box->isVisible()) << "a key typed into the other program answered the box";
        // The user comes back to the program: a click into its window brings the box with it, and
        // Enter answers it.
        x.Click(&desk, QPoint(20, 20));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == box && x.Above(box, &desk); }, WaitMs))
            << "the box is not active above the desk";
        QTest::qWait(1500);
        x.PressKey(XK_Return);
        answered = QTest::qWaitFor([&] { return !box->isVisible(); }, WaitMs);
        if (!answered)
            box->reject();
    });
    const bool saved = InteractiveSave(Conn(), GesperrtText(QStringLiteral("Der Standort wird")), [&] {
        Conn().ExecSQL(QStringLiteral("UPDATE tab_standorte SET Bezeichnung = 'Neu' WHERE Standort_ID = 1"));
    });
    grab.join();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(answered);
    held.Release();
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Bezeichnung FROM tab_standorte")).toString(),
              QStringLiteral("Zentrale"));
}

TEST(RefusalOnAWorkstation, IsNotAnsweredByAKeyTypedIntoAnotherProgram)
{
    RunOnWmDisplay(QStringLiteral("RefusalOnDisplay.DISABLED_AnotherProgramTakesTheScreenDuringTheWait"));
}
