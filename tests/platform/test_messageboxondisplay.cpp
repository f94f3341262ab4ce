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

#include <cstdlib>

namespace {

constexpr int WaitMs = 15000;
// A text drawn at another fraction of a pixel, or in the colours of a window that is not active,
// may cover a column more or less.
constexpr int Blur = 2;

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

// The window manager draws a box's title into the title bar of its frame and cuts what has no
// room there: the refusal of a login, "Information — Quorvel" above "Fehlerhafte Logindaten!",
// showed "Inform… Quorvel". Every box leaves room for its whole title, drawn as wide as in a
// window that has room to spare, however short its text. A box the user opens in the program is
// its active window.
TEST_F(BoxOnDisplay, DISABLED_ShowsItsWholeTitle)
{
    const struct
    {
        TMsgDlgType type;
        const char* caption;
        const char* text;
        TMsgDlgButtons buttons;
    } cases[] = {
        {mtInformation, "", "Fehlerhafte Logindaten!", mbOK},
        {mtError, "", "Der Zutritt ist ihnen nicht gestattet!", mbOK},
        {mtConfirmation, "Kein Titel vorhanden", "Kein Text vorhanden.", mbYesNoCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TMessageRequest request;
        request.Type = c.type;
        request.Caption = QString::fromUtf8(c.caption);
        request.Text = QString::fromUtf8(c.text);
        request.Buttons = c.buttons;

        QWidget wide;
        wide.setAttribute(Qt::WA_ShowWithoutActivating);
        wide.setWindowTitle(request.EffectiveCaption());
        wide.setGeometry(20, 30, 980, 60);
        wide.show();
        int whole = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (whole = x.TitleTextWidth(&wide)) > 0; }, WaitMs))
            << "no title drawn";
        wide.hide();
        activateDesk();

        int drawn = 0;
        bool active = false;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            if (!QTest::qWaitFor([&] { return std::abs((drawn = x.TitleTextWidth(&box)) - whole) <= Blur; },
                                 WaitMs))
                drawn = x.TitleTextWidth(&box);
            active = QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, WaitMs);
            box.buttons().constFirst()->click();
        });
        boxes.Message(request);
        EXPECT_NEAR(drawn, whole, Blur) << "the title is cut";
        EXPECT_TRUE(active) << "the box is not active";
    }
}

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

TEST(MessageBoxOnAWorkstation, ShowsItsWholeTitle)
{
    RunOnWmDisplay(QStringLiteral("BoxOnDisplay.DISABLED_ShowsItsWholeTitle"), QSize(1024, 768));
}

TEST(MessageBoxOnAWorkstation, ShownWhileTheUserWorksInAnotherProgramAnswersAClick)
{
    RunOnWmDisplay(QStringLiteral("BoxOnDisplay.DISABLED_ShownAsideAnswersAClick"), QSize(1024, 768));
}
