#include "platform/screenfit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(ScreenFit, AWindowIsShrunkAndMovedIntoTheArea)
{
    const QRect area(0, 0, 1024, 768);
    const struct
    {
        const char* what;
        QRect frame;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"fits: stays", QRect(100, 50, 600, 400), QSize(200, 100), QRect(100, 50, 600, 400)},
        {"wider and higher", QRect(-20, 10, 1256, 800), QSize(400, 300), QRect(0, 0, 1024, 768)},
        {"off the right and lower edges", QRect(700, 600, 500, 300), QSize(100, 100),
         QRect(524, 468, 500, 300)},
        {"above and left of the screen", QRect(-50, -40, 300, 200), QSize(100, 100), QRect(0, 0, 300, 200)},
        // A window that cannot become small enough keeps its title bar on the screen.
        {"minimum larger than the area", QRect(30, 40, 1300, 900), QSize(1100, 800), QRect(0, 0, 1100, 800)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitFrameIntoArea(c.frame, area, c.minimum), c.fitted) << c.what;
    // Another screen's area counts from its own corner.
    EXPECT_EQ(FitFrameIntoArea(QRect(1000, 0, 800, 600), QRect(1024, 0, 1280, 1024), QSize()),
              QRect(1024, 0, 800, 600));
}

// Whatever size a dialog asks for, it comes up inside the screen with its frame, and shrinks no
// further than its minimum.
TEST(ScreenFit, EveryWindowComesUpInsideItsScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(available.width(), 800);
    QDialog large;
    large.resize(available.size() + QSize(200, 100));
    large.move(available.topLeft() + QPoint(40, 40));
    large.show();
    QCoreApplication::processEvents();
    const QMargins frame = WindowFrame(&large);
    EXPECT_EQ(frame, PlannedWindowFrame);
    EXPECT_TRUE(available.contains(QRect(large.pos(), large.size().grownBy(frame))))
        << large.pos().x() << "," << large.pos().y() << " " << large.width() << "x" << large.height();

    QDialog firm;
    firm.setMinimumSize(available.width() - 10, 200);
    firm.resize(available.width() + 100, 300);
    firm.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(firm.width(), available.width() - 10);
    EXPECT_EQ(firm.pos().x(), available.x());

    // A window without a frame has no decoration to leave room for.
    QWidget bare(nullptr, Qt::Window | Qt::FramelessWindowHint);
    EXPECT_EQ(WindowFrame(&bare), QMargins());
}

// The smallest main window fills the smallest screen with its frame.
TEST(ScreenFit, TheMinimumFrameSizeLeavesRoomForTheFrame)
{
    QWidget window;
    SetMinimumFrameSize(&window, QSize(1016, 768));
    EXPECT_EQ(window.minimumSize(), QSize(1016, 768).shrunkBy(PlannedWindowFrame));
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumSize().grownBy(WindowFrame(&window)), QSize(1016, 768));
    SetMinimumFrameSize(&window, QSize(900, 700));
    EXPECT_EQ(window.minimumSize(), QSize(900, 700).shrunkBy(PlannedWindowFrame));
}

// A window with a fixed border offers the window manager no other size than the one it opens
// with inside its screen, and still grows when its content needs more room.
TEST(ScreenFit, AWindowWithAFixedBorderKeepsItsSize)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog wide;
    wide.resize(available.width() + 100, 200);
    SetFixedBorder(&wide);
    wide.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(wide.width(), available.width() - PlannedWindowFrame.left() - PlannedWindowFrame.right());
    EXPECT_EQ(wide.minimumSize(), wide.size());
    EXPECT_EQ(wide.maximumSize(), wide.size());

    QDialog small;
    auto* text = new QLabel(QStringLiteral("Kurz"), &small);
    (new QVBoxLayout(&small))->addWidget(text);
    small.resize(200, 100);
    SetFixedBorder(&small);
    small.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(small.size(), QSize(200, 100));
    text->setText(QString(60, QLatin1Char('W')));
    QCoreApplication::processEvents();
    EXPECT_GE(small.width(), text->sizeHint().width());
    EXPECT_EQ(small.minimumSize(), small.size());
    EXPECT_EQ(small.maximumSize(), small.size());
}
