// The program's message boxes on a display with a window manager (support/wmdisplay.h), at the
// smallest screen of a workstation.
#include "platform/dialogs.h"
#include "platform/qtdialogs.h"
#include "support/whenmodal.h"
#include "support/wmdisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr int WaitMs = 15000;

// The program's window, active, titled as the program sets it.
class BoxOnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
        desk.setWindowTitle(QStringLiteral("Quorvel"));
        desk.setGeometry(100, 150, 800, 500);
        desk.show();
        activateDesk();
    }
    void TearDown() override { QGuiApplication::setApplicationDisplayName(QString()); }

    void activateDesk()
    {
        desk.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &desk; }, WaitMs))
            << "the program's window is not active";
    }

    TXDisplay x;
    QWidget desk;
    QtDialogService boxes;
};

} // namespace

// While the user works in another program the box does not take the focus, yet a click on its
// button answers it at once.
TEST_F(BoxOnDisplay, DISABLED_ShownAsideAnswersAClick)
{
    TXDisplay other;
    ASSERT_TRUE(other.FocusAnotherProgram(WaitMs)) << "the other program's window is not shown";
    ASSERT_TRUE(QTest::qWaitFor([] { return !ProgramHasTheFocus(); }, WaitMs));
    bool aside = false;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        aside = QTest::qWaitFor([&] { return x.DemandsAttention(&box); }, WaitMs) &&
                other.AnotherProgramHasTheFocus();
        QPushButton* ok = box.findChild<QPushButton*>();
        x.Click(ok, ok->rect().center());
        if (!QTest::qWaitFor([&] { return !box.isVisible(); }, WaitMs))
            box.reject();
    });
    TMessageRequest request;
    request.Text = QStringLiteral("Fehlerhafte Logindaten!");
    EXPECT_EQ(boxes.Message(request), mrOk);
    EXPECT_TRUE(aside) << "the box took the focus from the other program";
}

TEST(MessageBoxOnAWorkstation, ShownWhileTheUserWorksInAnotherProgramAnswersAClick)
{
    RunOnWmDisplay(QStringLiteral("BoxOnDisplay.DISABLED_ShownAsideAnswersAClick"), QSize(1024, 768));
}
