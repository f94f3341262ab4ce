// The refusal of a save held off by another workstation, on a display with a window manager
// (support/wmdisplay.h), while another program takes the screen during the wait.
#include "components/classregistry.h"
#include "core/admin/standorte.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "loginfixture.h"
#include "platform/adoquery.h"
#include "platform/dbedit.h"
#include "platform/qtdialogs.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/whenmodal.h"
#include "support/wmdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace {

constexpr int WaitMs = 15000;

// The location record in a window of its own, as the desk has it open, and the program's own
// message boxes.
class RefusalOnDisplay : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_standorte VALUES (1, 'Nord', 'Bez Nord', 'Lang Nord', NULL)"));
        RegisterStandorteModule();
        DM = new TDM(nullptr);
        DM->ADOConnection.Open(Params());
        user.SetIstAdmin(true);
        SetLoggedInUser(&user);
        SetMainWindow(&window);
        desk.setWindowTitle(QStringLiteral("Quorvel"));
        desk.setGeometry(50, 50, 800, 600);
        fm.SetDefaultParent(&desk);
        previous = SetDialogService(&boxes);
    }
    void TearDown() override
    {
        SetDialogService(previous);
        fm.HideFrames(true);
        for (QWidget* frame : fm.FLoadedFrames())
            delete frame;
        QCoreApplication::sendPostedEvents();
        SetMainWindow(nullptr);
        SetLoggedInUser(nullptr);
        delete DM;
        DM = nullptr;
        UnRegisterModuleEntry(QStringLiteral("Action_Load_Standorte"));
        UnRegisterClass(QStringLiteral("TFRAME_Standorteliste"));
        UnRegisterClass(QStringLiteral("TFRAME_Standort_OstraDevCtrl"));
    }

    TOstraBenutzerClass user;
    FakeMainWindow window;
    QWidget desk;
    TOstraDevFrameManager fm;
    QtDialogService boxes;
    DialogService* previous = nullptr;
};

} // namespace

// The desk changes a location and saves; during the wait for the other workstation another
// program takes the focus, and the user types on there. The refusal comes up as a box of
// the desk's window, above it, and asks for attention in the task bar, but takes neither the
// focus nor the screen from the other program: it stays above the desk's window and gets every
// key the user types on, a line and Enter, and nothing answers the box unseen. When the user comes
// back to the program, a click into its window brings the box with it; Enter typed as it comes is
// not taken, and after a moment Enter answers it. The record keeps the change, in edit, for a
// later save.
TEST_F(RefusalOnDisplay, DISABLED_AnotherProgramTakesTheScreenDuringTheWait)
{
    TXDisplay x, other;
    ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
    QWidget* shown = nullptr;
    fm.ShowFrame(shown, QStringLiteral("FRAME_Standort_1"), QStringLiteral("TFRAME_Standort_OstraDevCtrl"),
                 nullptr, true);
    auto* frame = dynamic_cast<TFRAME_Standort_OstraDevCtrl*>(shown);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Load_Standort(1));
    desk.show();
    desk.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &desk; }, WaitMs))
        << "the desk's window is not active";
    TDBEdit* name = frame->DBEdit_BezeichnungKurz;
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Neu"));

    THeldRows held(QStringLiteral("SELECT 1 FROM tab_standorte WHERE Standort_ID = 1"));
    // The other program takes the screen once the save waits, while the program's thread is held
    // in the wait and learns nothing of it.
    bool waits = false;
    bool grabbed = false;
    std::chrono::steady_clock::time_point grabbedAt;
    const auto clicked = std::chrono::steady_clock::now();
    int polls = 0;
    std::thread grab([&] {
        waits = held.SomeoneWaits(WaitMs, &polls);
        grabbed = waits && other.FocusAnotherProgram(WaitMs);
        grabbedAt = std::chrono::steady_clock::now();
    });
    bool answered = false;
    WhenModal<QMessageBox>([&](QMessageBox& shownBox) {
        const auto boxUp = std::chrono::steady_clock::now();
        QMessageBox* box = &shownBox;
        grab.join();
        EXPECT_TRUE(waits) << "the save did not wait for the other workstation; box after "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(boxUp - clicked).count()
                           << " ms, " << polls << " polls";
        EXPECT_TRUE(grabbed) << "the other program's window is not shown";
        if (!grabbed || grabbedAt >= boxUp) {
            ADD_FAILURE() << "the other program took the screen only after the box came up";
            box->reject();
            return;
        }
        EXPECT_EQ(box->text(), StandortGesperrtText());
        EXPECT_TRUE(QTest::qWaitFor([&] { return x.StackingIndex(box) >= 0; }, WaitMs))
            << "the box is not shown";
        EXPECT_EQ(x.TransientFor(box), TXDisplay::WindowOf(&desk)) << "the box is not the desk's";
        EXPECT_TRUE(QTest::qWaitFor([&] { return x.DemandsAttention(box); }, WaitMs))
            << "the box does not ask for attention";
        EXPECT_TRUE(x.Above(box, &desk)) << "the box is below the desk's window";
        // Qt sees its own request for the box's activation go by and takes the box for active,
        // while the other program keeps the focus: sooner or later than it sees the program's
        // focus go, as the events come. Nothing of that may raise the desk's window or start the
        // box's moment before it takes keys.
        QTest::qWait(600);
        x.ActivationRequestSeenBy(box);
        QTest::qWait(100);
        // The user goes on typing in the other program, a line and Enter, for longer than the box's
        // moment: all of it reaches the other program, none of it the box.
        const QList<quint32> typed{XK_o, XK_k, XK_space, XK_j, XK_a, XK_Return};
        for (const quint32 key : typed) {
            QTest::qWait(300);
            other.PressKey(key);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.KeysOfAnotherProgram() == typed; }, WaitMs))
            << "the other program got " << other.KeysOfAnotherProgram().size() << " of " << typed.size()
            << " keys";
        EXPECT_TRUE(other.AnotherProgramHasTheFocus()) << "the box took the focus";
        EXPECT_TRUE(other.AnotherProgramAbove(&desk)) << "the other program went behind the desk's window";
        EXPECT_TRUE(box->isVisible()) << "a key typed into the other program answered the box";
        // The user comes back to the program: a click into its window brings the box with it. Enter
        // typed as the box comes is not taken; after a moment Enter answers it.
        x.Click(&desk, QPoint(20, 20));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == box && x.HasTheFocus(box) && x.Above(box, &desk); },
            WaitMs))
            << "the box is not active above the desk";
        QElapsedTimer sinceFocus;
        sinceFocus.start();
        x.PressKey(XK_Return);
        QTest::qWait(100);
        // The box's moment is a second from its focus; a machine too busy to type within it says
        // nothing of the box.
        if (sinceFocus.elapsed() < 700) {
            EXPECT_TRUE(box->isVisible()) << "Enter typed as the box came answered it unread";
        }
        QTest::qWait(1500);
        x.PressKey(XK_Return);
        answered = QTest::qWaitFor([&] { return !box->isVisible(); }, WaitMs);
        if (!answered)
            box->reject();
    });
    QTest::mouseClick(frame->ToolButtonSave, Qt::LeftButton);
    if (grab.joinable())
        grab.join();
    EXPECT_TRUE(answered);
    held.Release();
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT BezeichnungKurz FROM tab_standorte")).toString(),
              QStringLiteral("Nord"));
    EXPECT_EQ(frame->ADOQuery_Standort->State(), dsEdit) << "the refused save looks like a stored one";
    EXPECT_EQ(name->text(), QStringLiteral("Neu"));
}

TEST(RefusalOnAWorkstation, IsNotAnsweredByAKeyTypedIntoAnotherProgram)
{
    RunOnWmDisplay(QStringLiteral("RefusalOnDisplay.DISABLED_AnotherProgramTakesTheScreenDuringTheWait"));
}
