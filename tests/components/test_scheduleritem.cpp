/*
 * Drives a scheduler box with synthetic mouse events and checks which callbacks fire, in what
 * order, and what becomes of its geometry, colour and focus mark. press() stores the screen point
 * that moveHeld() and release() measure from, so a press has to come first. Box turns the
 * callbacks into a list of strings, which the drag and resize tests compare and clear between
 * steps while the box keeps its position, size and lock.
 */
#include "components/scheduler/ostradevscheduleritem.h"
#include "mousedriver.h"
#include "support/fakeclock.h"
#include "support/printers.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void sendButton(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Where the mouse was pressed, on screen: later steps are relative to it, as the box moves.
QPoint g_pressed;

void press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // Taken before the event goes out, so nothing the box does on the press can shift the
    // reference point.
    g_pressed = w->mapToGlobal(at);
    sendButton(w, QEvent::MouseButtonPress, at, button);
}

// The delta counts from the press, not from the previous step. The local position is worked out
// afresh from the screen point, because the box may have moved under the mouse. The event names no
// button as its cause and the left one as held, as Qt reports a drag.
void moveHeld(QWidget* w, QPoint, QPoint delta)
{
    const QPoint global = g_pressed + delta;
    QMouseEvent e(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void release(QWidget* w, QPoint, QPoint delta)
{
    const QPoint global = g_pressed + delta;
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(w->mapFromGlobal(global)), QPointF(global),
                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The parent owns the item and is declared first, because the item's initialiser takes its
// address. The callbacks capture this, so a Box has to stay where it was built.
struct Box
{
    QWidget parent;
    TOstraDevSchedulerItem* item = new TOstraDevSchedulerItem(&parent);
    std::vector<std::string> events;

    Box()
    {
        parent.resize(400, 400);
        item->setGeometry(50, 50, 99, 80);
        item->OnBeforeDrag = [this](QObject*) { events.push_back("before"); };
        item->OnDragging = [this](QObject*) { events.push_back("dragging"); };
        item->OnAfterDrag = [this](QObject*) { events.push_back("after"); };
        item->OnExMouseDown = [this](QObject*) { events.push_back("down"); };
        item->OnClick = [this](QObject*) { events.push_back("click"); };
        item->OnBeforeResize = [this](QObject*) { events.push_back("beforeResize"); };
        item->OnResized = [this](QObject*) { events.push_back("resized"); };
        item->OnAfterResize = [this](QObject*) { events.push_back("afterResize"); };
    }
};

} // namespace

TEST(SchedulerItem, DragEventsAndClamping)
{
    Box b;
    const QPoint at(20, 20);
    press(b.item, at);
    moveHeld(b.item, at, {10, 5});
    // From the start at (50, 50) this asks for (-30, 80), and x is held at 0. Were the deltas
    // added up, y would end at 85.
    moveHeld(b.item, at, {-80, 30});
    release(b.item, at, {-80, 30});
    EXPECT_EQ(b.events, (std::vector<std::string>{"down", "before", "dragging", "dragging", "after"}));
    EXPECT_EQ(b.item->pos(), QPoint(0, 80)); // never left of the origin

    // A click without moving: no drop.
    b.events.clear();
    press(b.item, at);
    release(b.item, at, {0, 0});
    // "before" comes with the press itself, so it does not prove that a drag followed; "click"
    // takes the place of "dragging" and "after".
    EXPECT_EQ(b.events, (std::vector<std::string>{"down", "before", "click"}));

    // The right button focuses but starts no drag.
    b.events.clear();
    press(b.item, at, Qt::RightButton);
    // The move claims a held left button even here, so the box has to remember which button was
    // pressed.
    moveHeld(b.item, at, {10, 10});
    EXPECT_EQ(b.events, std::vector<std::string>{"down"});
    EXPECT_FALSE(b.item->Dragging());

    // A locked box does not move and reports no click.
    b.events.clear();
    b.item->SetLocked(true);
    press(b.item, at);
    moveHeld(b.item, at, {10, 10});
    release(b.item, at, {10, 10});
    EXPECT_EQ(b.events, std::vector<std::string>{"down"});
    EXPECT_EQ(b.item->pos(), QPoint(0, 80));
}

TEST(SchedulerItem, ResizeByTheGrip)
{
    Box b;
    const QPoint grip(40, 78);
    press(b.item, grip);
    // 80 + 2000 is cut to the upper limit of 1000; the next move asks for 80 - 500 and stops at 5.
    moveHeld(b.item, grip, {0, 2000});
    EXPECT_EQ(b.item->height(), 1000);
    moveHeld(b.item, grip, {0, -500});
    EXPECT_EQ(b.item->height(), 5);
    release(b.item, grip, {0, -500});
    // During the drag the height may shrink to 5, but the release raises it to 19.
    EXPECT_EQ(b.item->height(), 19);
    EXPECT_EQ(b.events,
              (std::vector<std::string>{"down", "beforeResize", "resized", "resized", "afterResize"}));

    // Released where it started: no end of resize.
    b.events.clear();
    // The box is now 19 high, so y = 17 is again two pixels above its bottom edge, as 78 was at
    // height 80.
    const QPoint grip2(40, 17);
    press(b.item, grip2);
    release(b.item, grip2, {0, 0});
    EXPECT_EQ(b.events, (std::vector<std::string>{"down", "beforeResize"}));

    b.item->SetResizeOrientation(roHorizontal);
    EXPECT_EQ(b.item->GripRect(), QRect(b.item->width() - 4, 0, 4, b.item->height()));
    b.item->SetLocked(true);
    EXPECT_TRUE(b.item->GripRect().isNull());
}

TEST(SchedulerItem, ColourByTime)
{
    // Pins the current time to 15 May 2024, 11:00, which the rows below are measured against.
    FakeClock clock(2024, 5, 15, 11, 0);
    TOstraDevSchedulerItem item;
    // Has to be a reference: the loop changes the item's own appointment, and BaseColor() must
    // follow each change.
    auto& t = item.TerminData();
    const struct
    {
        TDateTime day;
        int bh, bm, eh, em;
        TColor expected;
        const char* why;
    } cases[] = {
        {EncodeDate(2024, 5, 14), 12, 0, 13, 0, TColor(0x00D1D1D1), "yesterday"},
        {EncodeDate(2024, 5, 15), 9, 0, 10, 0, TColor(0x00D1D1D1), "over today"},
        {EncodeDate(2024, 5, 15), 11, 0, 12, 0, TColor(0x0087CA6A), "starts now"},
        {EncodeDate(2024, 5, 15), 10, 0, 11, 0, TColor(0x0087CA6A), "ends now"},
        {EncodeDate(2024, 5, 15), 12, 0, 13, 0, TColor(0x00DEAE7E), "later today"},
        {EncodeDate(2024, 5, 16), 8, 0, 9, 0, TColor(0x00DEAE7E), "tomorrow"},
    };
    // Begin and end both count as running, so 11-12 and 10-11 share a colour at 11:00. The day
    // outranks the time: 8-9 tomorrow is still ahead although 9:00 is before 11:00.
    for (const auto& c : cases) {
        t.Termin_Datum = c.day;
        t.Termin_Beginn = EncodeTime(c.bh, c.bm, 0, 0);
        t.Termin_Ende = EncodeTime(c.eh, c.em, 0, 0);
        EXPECT_EQ(item.BaseColor(), c.expected) << c.why;
    }
    item.SetColorMode(tcCustom);
    EXPECT_EQ(item.BaseColor(), TColor(0x00CECDAB));
}

TEST(SchedulerItem, StaysMarkedAfterLosingTheFocus)
{
    QWidget window;
    auto* item = new TOstraDevSchedulerItem(&window);
    auto* other = new TOstraDevSchedulerItem(&window);
    int selected = 0;
    item->OnSelected = [&](QObject*) { ++selected; };
    window.show();
    window.activateWindow();
    item->setFocus();
    QCoreApplication::processEvents();
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(item->IsItemIndex());
    // Gaining the focus reports the selection once; losing it to the other box neither reports
    // again nor clears the mark.
    EXPECT_EQ(selected, 1);
}
