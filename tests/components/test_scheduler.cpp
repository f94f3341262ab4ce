/*
 * Tests the scheduler through its public calls and through events sent to its widgets. The
 * Scheduler struct pins the clock to a Wednesday, shows an 800 x 600 scheduler for that week and
 * records change events; most tests start from it. Appointments go in as records, come back as
 * boxes and are then dragged, resized, deleted or counted. Painting is checked in two ways, by
 * sampling pixels of grabbed widgets and by recording the texts the time grid writes. The hour
 * height of 80 pixels and the 41 pixels left of the first day column in the calendar underlie most
 * coordinates.
 */
#include "components/painting.h"
#include "components/scheduler/ostradevscheduler.h"
#include "support/fakeclock.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"
#include "textrecorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

// A time is a fraction of a day, so it can be added to a date to give a moment, as the reminder
// tests do.
TDateTime T(int h, int m)
{
    return EncodeTime(h, m, 0, 0);
}

// The id doubles as the display text. The caller receives ownership and passes it on to
// AddTerminData.
std::unique_ptr<TOstraDevTerminData> record(const char* id, TDateTime day, TDateTime begin, TDateTime end)
{
    auto t = std::make_unique<TOstraDevTerminData>();
    t->Termin_ID = QString::fromLatin1(id);
    t->Termin_Datum = day;
    t->Termin_Beginn = begin;
    t->Termin_Ende = end;
    t->DisplayText = QString::fromLatin1(id);
    return t;
}

// Members are built in the order they are declared, so the fake clock is in place before the
// scheduler can ask for the current time, and it outlives the scheduler.
struct Scheduler
{
    FakeClock clock{2024, 5, 15, 10, 0};
    TOstraDevScheduler s;
    std::vector<std::string> events;

    Scheduler()
    {
        s.resize(800, 600);
        s.show();
        s.SetSchedulerDate(EncodeDate(2024, 5, 15));
        // The handlers are attached after the date is set, so the list of events is empty when a
        // test begins.
        s.OnChangeViewMode = [this](QObject*) { events.push_back("view"); };
        s.OnChangeSchedulerType = [this](QObject*) { events.push_back("type"); };
        s.DaysBarClickChange = [this](QObject*) { events.push_back("date"); };
    }
};

// Works in global coordinates, because the widget may move under the mouse during the drag. The
// local position is computed again from the global one before the move and before the release; one
// fixed at the press would drift by the distance the box has already moved.
void drag(QWidget* w, QPoint from, QPoint delta)
{
    const QPoint g0 = w->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(g0), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(w->mapFromGlobal(g0 + delta)), QPointF(g0 + delta),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(w->mapFromGlobal(g0 + delta)),
                        QPointF(g0 + delta), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

TEST(Scheduler, GridFollowsTheScrollBox)
{
    Scheduler f;
    const int bar = f.s.ScrollBox()->verticalScrollBar()->sizeHint().width();
    // The expected grid is computed by the same function from the width of the scroll box and of
    // its scroll bar, so the test does not depend on the widget style. At 80 pixels per hour the
    // page is 24 * 80 = 1920 high.
    const TSchedulerGrid g =
        CalendarGridOf(f.s.ScrollBox()->width(), bar, smCompleteWeek, f.s.SchedulerDate(), 80);
    EXPECT_EQ(f.s.DaysColWidth(), g.DaysColWidth);
    EXPECT_EQ(f.s.Page()->size(), QSize(g.PageWidth, 1920));
    EXPECT_EQ(f.s.KWString(), QStringLiteral("20. KW"));
    EXPECT_EQ(f.s.TitleText(), QStringLiteral("Montag, 13. Mai 2024 bis Sonntag, 19. Mai 2024"));
    f.s.ScrollToHour(8);
    EXPECT_EQ(f.s.HourFromScroll(), 8);
    // An hour height of 50 is raised to the minimum of 60, which gives 24 * 60 = 1440.
    f.s.SetTimeHourStep(50);
    EXPECT_EQ(f.s.TimeHourStep(), 60);
    EXPECT_EQ(f.s.Page()->height(), 1440);
}

TEST(Scheduler, ViewAndLayoutChanges)
{
    Scheduler f;
    f.s.SetSchedulerType(stPlaner);
    EXPECT_EQ(f.events, std::vector<std::string>{"type"});
    f.events.clear();
    // The planner has no month view: the request ends as the complete week and still reports one
    // view change.
    f.s.SetViewMode(smMonth);
    EXPECT_EQ(f.s.ViewMode(), smCompleteWeek);
    EXPECT_EQ(f.events, std::vector<std::string>{"view"});

    f.events.clear();
    f.s.SetSchedulerType(stCalendar);
    f.s.SetViewMode(smMonth);
    f.events.clear();
    // Switching to the planner while the month is shown changes the view first and the type
    // second, so a handler for the type already finds a view that the planner can show.
    f.s.SetSchedulerType(stPlaner);
    EXPECT_EQ(f.s.ViewMode(), smCompleteWeek);
    EXPECT_EQ(f.events, (std::vector<std::string>{"view", "type"}));

    // A start that is not before the end of 18 is refused, and so are the ends 0 and 25. A refused
    // value leaves the old one in place and is not trimmed to fit.
    f.s.SetWorkHourStart(18);
    EXPECT_EQ(f.s.WorkHourStart(), 6);
    f.s.SetWorkHourEnd(0);
    f.s.SetWorkHourEnd(25);
    EXPECT_EQ(f.s.WorkHourEnd(), 18);
}

TEST(Scheduler, DaysBarNavigatesAndDoubleClickProposes)
{
    Scheduler f;
    // x = 30 lies over the time line, left of the first day column at 41, so the press selects
    // nothing.
    f.s.DaysBarMouseDown({30, 10}, Qt::LeftButton);
    EXPECT_TRUE(f.events.empty());
    const int w = f.s.DaysColWidth();
    // 41 + w + 5 is 5 pixels into the second column of the week. The press sets the date and then
    // opens the day view, in that order.
    f.s.DaysBarMouseDown({41 + w + 5, 10}, Qt::LeftButton); // Tuesday
    EXPECT_EQ(f.s.ViewMode(), smDay);
    EXPECT_EQ(f.s.SchedulerDate(), EncodeDate(2024, 5, 14));
    EXPECT_EQ(f.events, (std::vector<std::string>{"date", "view"}));

    f.s.SetViewMode(smWorkWeek);
    f.s.SetSchedulerType(stPlaner);
    f.events.clear();
    // The right button in the planner's bar leaves the work week in place and reports the view
    // once, without a date event.
    f.s.DaysBarMouseDown({10, 60}, Qt::RightButton);
    EXPECT_EQ(f.s.ViewMode(), smWorkWeek);
    EXPECT_EQ(f.events, std::vector<std::string>{"view"});

    f.s.SetSchedulerType(stCalendar);
    int proposals = 0;
    f.s.OnDataFromDblClick = [&](QObject*) { ++proposals; };
    const int step = f.s.TimeHourStep();
    // The x is in the third column, Wednesday. The y is 80 * 59 / 60 = 78 pixels into the hour by
    // integer division, that is 58.5 minutes, and the proposal is 22:55 and not the next full
    // hour.
    f.s.PageDoubleClick({41 + 2 * f.s.DaysColWidth() + 3, 22 * step + step * 59 / 60});
    ASSERT_EQ(proposals, 1);
    TOstraDevTerminData t;
    // The handler gets no data of its own. The host fetches the proposal with ReadTerminData,
    // which fills the record it is given.
    f.s.ReadTerminData(t);
    EXPECT_EQ(t.Termin_Datum, EncodeDate(2024, 5, 15));
    EXPECT_EQ(t.Termin_Beginn, T(22, 55));
    EXPECT_EQ(t.DisplayText, QStringLiteral("Neuer Termin"));
    // The last hour of the day proposes within the day.
    f.s.PageDoubleClick({60, 23 * step + step / 6});
    ASSERT_EQ(proposals, 2);
    f.s.ReadTerminData(t);
    // 80 / 6 = 13 pixels are 9.75 minutes and give 23:10. The end is held at 23:59, so the
    // appointment does not run into the next day.
    EXPECT_EQ(t.Termin_Beginn, T(23, 10));
    EXPECT_NEAR(t.Termin_Ende, T(23, 59), 1e-9);
}

TEST(Scheduler, TooSmallToShowDaysIgnoresClicks)
{
    FakeClock clock(2024, 5, 15, 10, 0);
    TOstraDevScheduler s;
    // 45 pixels leave no room for day columns beside the time line, so their width is 0. No day
    // can be worked out from x then, and the clicks at 41 must end before such a calculation.
    s.resize(45, 200);
    s.show();
    s.SetSchedulerDate(EncodeDate(2024, 5, 15));
    EXPECT_EQ(s.DaysColWidth(), 0);
    int events = 0;
    s.OnDataFromDblClick = [&](QObject*) { ++events; };
    s.OnChangeViewMode = [&](QObject*) { ++events; };
    s.PageDoubleClick({41, 100});
    s.DaysBarMouseDown({41, 10}, Qt::LeftButton);
    EXPECT_EQ(events, 0);
}

TEST(Scheduler, DragToAnotherDayKeepsTheDurationAndTheReminderLead)
{
    Scheduler f;
    // Five minutes are only about 7 pixels at this scale. Keeping the duration exactly therefore
    // means moving begin and end together and not reading the end from the height of the box.
    auto rec = record("A", EncodeDate(2024, 5, 13), T(9, 0), T(9, 5));
    rec->NextRemember = EncodeDate(2024, 5, 12) + T(18, 0);
    // The scheduler takes over the record and returns its box. With true the box is laid out at
    // once, as the next check needs; tests that pass false call UpdateTermine themselves.
    TOstraDevSchedulerItem* box = f.s.AddTerminData(std::move(rec), true);
    ASSERT_TRUE(box->isVisibleTo(f.s.Page()));
    EXPECT_EQ(box->State, tsNew);
    std::vector<std::string> events;
    f.s.OnTerminBeforeDrag = [&](TOstraDevSchedulerItem*) { events.push_back("before"); };
    f.s.OnTerminAfterDrag = [&](TOstraDevSchedulerItem*) { events.push_back("after"); };
    const int w = f.s.DaysColWidth();
    // Two days to the right, two hours down.
    drag(box, {10, 5}, {2 * w, 2 * f.s.TimeHourStep()});
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    const TOstraDevTerminData& t = box->TerminData();
    EXPECT_EQ(t.Termin_Datum, EncodeDate(2024, 5, 15));
    EXPECT_EQ(t.Termin_Beginn, T(11, 0));
    EXPECT_EQ(t.Termin_Ende, T(11, 5));
    // The reminder moves by the same two days and two hours as the begin, from 12 May 18:00 to 14
    // May 20:00. It is compared with a tolerance because sums of date and time are floating-point
    // numbers.
    EXPECT_NEAR(t.NextRemember, EncodeDate(2024, 5, 14) + T(20, 0), 1e-9);
    // The drag marks the new record as edited, so the state tells the host that its data has
    // changed.
    EXPECT_EQ(box->State, tsEdit);
}

TEST(Scheduler, ResizeAndDelete)
{
    Scheduler f;
    TOstraDevSchedulerItem* a =
        f.s.AddTerminData(record("A", EncodeDate(2024, 5, 13), T(9, 0), T(10, 0)), true);
    TOstraDevSchedulerItem* b =
        f.s.AddTerminData(record("B", EncodeDate(2024, 5, 13), T(9, 30), T(10, 30)), true);
    // The two overlap between 9:30 and 10:00, so the later one is put on a second level beside the
    // first.
    EXPECT_EQ(a->TabLevel, 0);
    EXPECT_EQ(b->TabLevel, 1);
    int resized = 0;
    f.s.OnTerminAfterResize = [&](TOstraDevSchedulerItem*) { ++resized; };
    // Shrunk as far as it goes: the box ends 19 pixels long, a quarter of an hour.
    drag(a, {10, a->height() - 2}, {0, -a->height() + 2});
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(a->TerminData().Termin_Ende, T(9, 15));
    // Stretched by an hour.
    f.s.UpdateTermine();
    drag(a, {10, a->height() - 2}, {0, f.s.TimeHourStep()});
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(a->TerminData().Termin_Ende, T(10, 15));
    // Released where the end already is: no change.
    drag(a, {10, a->height() - 2}, {0, 1});
    // One pixel is less than a minute and leads to the same end, so the handler is not called.
    EXPECT_EQ(resized, 2);

    std::vector<std::string> deleted;
    bool allow = false;
    f.s.OnBeforeDeleteTermin = [&](TOstraDevSchedulerItem*) { return allow; };
    f.s.OnAfterDeleteTermin = [&](const QString& key) { deleted.push_back(key.toStdString()); };
    // Deleting needs both the host's consent and an unlocked box. The first call fails on the
    // consent and the second, with consent given, on the lock. After the third b points to a
    // destroyed box and must not be used again.
    f.s.ExTerminDelete(b);
    EXPECT_EQ(f.s.Termine().size(), 2u);
    allow = true;
    b->SetLocked(true);
    f.s.ExTerminDelete(b);
    EXPECT_EQ(f.s.Termine().size(), 2u);
    b->SetLocked(false);
    f.s.ExTerminDelete(b);
    EXPECT_EQ(deleted, std::vector<std::string>{"B"});
    EXPECT_EQ(f.s.Termine().size(), 1u);
    // With no neighbour left, the box takes the whole column less 4 pixels.
    EXPECT_EQ(a->width(), f.s.DaysColWidth() - 3 - 1); // closed up
}

TEST(Scheduler, MessagesWithATextBeepAndShowAnErrorBox)
{
    Scheduler f;
    int beeps = 0;
    // Replaces the sound with a counter, so the test can tell how often it would have been heard.
    f.s.SchedulerMessages().Beep = [&] { ++beeps; };
    const struct
    {
        int id;
        const char* text;
    } messages[] = {{100, "Keine Verbindung zur Datenbank!"},
                    {101, "Termine konnten nicht geladen werden!"},
                    {102, "Der Termin konnte nicht gelöscht werden!"},
                    {103, "Das Kalenderdatum konnte nicht zugewiesen werden!"},
                    {104, "Termine konnten nicht gespeichert werden!"}};
    ScriptedDialogs dialogs;
    for (const auto& m : messages) {
        // The script answers one box with OK and expects this kind and text. It must be set before
        // the message, because the box opens inside SetSchedulerMessage.
        dialogs.Answer(mrOk, mtError, m.text);
        f.s.SetSchedulerMessage(m.id);
        EXPECT_EQ(f.s.SchedulerMessages().MessageID(), m.id);
    }
    EXPECT_EQ(beeps, 5);
    // Numbers without a text: no box (the script has none left), no beep.
    for (int id : {0, 99, 105, 110})
        f.s.SetSchedulerMessage(id);
    // The counts stay at five, so a number without a text is passed over quietly.
    EXPECT_EQ(beeps, 5);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 5u);
}

TEST(Scheduler, IndicatorsCountBoxesOutOfView)
{
    Scheduler f;
    // Passing false puts off the layout, which is then done once for the four boxes by
    // UpdateTermine.
    f.s.AddTerminData(record("Visite", EncodeDate(2024, 5, 16), T(9, 0), T(10, 30)), false);
    const TDateTime mon = EncodeDate(2024, 5, 13);
    f.s.AddTerminData(record("early", mon, T(1, 0), T(2, 0)), false);
    f.s.AddTerminData(record("earlier", mon, T(0, 0), T(0, 30)), false);
    f.s.AddTerminData(record("late", mon, T(22, 0), T(23, 0)), false);
    f.s.UpdateTermine();
    // With the title and the days bar taken off, about 530 pixels remain, some six and a half
    // hours from 8:00. The box at 9:00 is in view, the two that end by 2:00 are above and the one
    // at 22:00 is below.
    f.s.ScrollToHour(8);
    const TStashInfo info = f.s.StashInfoTermineCheck();
    // Writes a picture for viewing when the variable is set. The checks do not depend on it.
    if (qEnvironmentVariableIsSet("QV_SAVE_TILE"))
        f.s.grab().save(QStringLiteral("/tmp/scheduler.png"));
    EXPECT_EQ(info.Above, 2);
    EXPECT_EQ(info.Below, 1);
    EXPECT_EQ(info.UpTarget, T(1, 0));
    ASSERT_TRUE(f.s.UpIndicator()->isVisibleTo(&f.s));
    // The up arrow stands 5 pixels below the title of 20 and the days bar of 50. The down arrow
    // starts 25 pixels above the lower edge, at y = 575.
    EXPECT_EQ(f.s.UpIndicator()->pos(), QPoint(5, 20 + 50 + 5));
    EXPECT_EQ(f.s.UpIndicator()->toolTip(), QStringLiteral("2 Termine außerhalb des sichtbaren Bereichs"));
    EXPECT_EQ(f.s.DownIndicator()->pos(), QPoint(5, 600 - 20 - 5));
    EXPECT_EQ(f.s.DownIndicator()->toolTip(), QStringLiteral("1 Termin außerhalb des sichtbaren Bereichs"));
    // The up arrow scrolls to the latest start above; then only the earlier box is above.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5),
                      QPointF(f.s.UpIndicator()->mapToGlobal(QPoint(5, 5))), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    // The release alone is enough for the arrow to act. It scrolls to 1:00, the nearest start
    // above, and the count falls from 2 to 1 with 0:00 as the next target.
    QCoreApplication::sendEvent(f.s.UpIndicator(), &press);
    EXPECT_EQ(f.s.HourFromScroll(), 1);
    EXPECT_EQ(f.s.UpIndicator()->toolTip(), QStringLiteral("1 Termin außerhalb des sichtbaren Bereichs"));
    EXPECT_EQ(f.s.UpIndicator()->StashTime, T(0, 0));

    // Switched off, both arrows go at once; switched on, they come back.
    f.s.SetShowStashInfo(false);
    EXPECT_FALSE(f.s.UpIndicator()->isVisibleTo(&f.s));
    EXPECT_FALSE(f.s.DownIndicator()->isVisibleTo(&f.s));
    f.s.SetShowStashInfo(true);
    EXPECT_TRUE(f.s.UpIndicator()->isVisibleTo(&f.s));
    EXPECT_TRUE(f.s.DownIndicator()->isVisibleTo(&f.s));
}

TEST(Scheduler, MenusAndSelection)
{
    Scheduler f;
    TOstraDevSchedulerItem* a =
        f.s.AddTerminData(record("A", EncodeDate(2024, 5, 13), T(9, 0), T(10, 0)), true);
    TOstraDevSchedulerItem* b =
        f.s.AddTerminData(record("B", EncodeDate(2024, 5, 14), T(9, 0), T(10, 0)), true);
    QStringList names;
    for (QAction* action : f.s.SchedulerPopupMenu()->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(names, (QStringList{"Neuer Termin...", "-", "Kalender", "Planer", "-", "Tagesansicht",
                                  "Arbeitswoche", "Ganze Woche", "Monatsansicht"}));
    // Separators count as actions too, so index 3 is "Planer": new appointment, separator,
    // calendar, planner.
    f.s.SchedulerPopupMenu()->actions()[3]->trigger();
    EXPECT_EQ(f.s.SchedulerType(), stPlaner);

    std::vector<std::string> edits;
    f.s.OnPopupMenuTerminEdit = [&](TOstraDevSchedulerItem* i) {
        edits.push_back(i->TerminData().Termin_ID.toStdString());
    };
    // The menu is requested for a box before each use, because it acts on the box it was last
    // requested for. Entry 1 edits and entry 3 deletes.
    QMenu* menu = f.s.TerminPopupMenuFor(a);
    menu->actions()[1]->trigger();
    b->SetLocked(true);
    // A locked box ignores both entries: neither is b added to the edits nor does the number of
    // boxes change.
    f.s.TerminPopupMenuFor(b)->actions()[1]->trigger();
    f.s.TerminPopupMenuFor(b)->actions()[3]->trigger(); // locked: not deleted
    EXPECT_EQ(edits, std::vector<std::string>{"A"});
    EXPECT_EQ(f.s.Termine().size(), 2u);
    f.s.TerminPopupMenuFor(a)->actions()[3]->trigger();
    EXPECT_EQ(f.s.Termine().size(), 1u);

    f.s.SetItemIndexTerminID(QStringLiteral("B"), 0);
    EXPECT_TRUE(b->IsItemIndex());
    EXPECT_EQ(f.s.GetItemIndexTerminID(), QStringLiteral("B"));
    // An unknown id is answered with false.
    EXPECT_FALSE(f.s.SelectTerminItem(QStringLiteral("X"), 0));
}

TEST(Scheduler, ScrollBoxKeysAndWheel)
{
    Scheduler f;
    QScrollArea* box = f.s.ScrollBox();
    QScrollBar* v = box->verticalScrollBar();
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // Sent straight to the scroll box, so the test needs no focus.
        QCoreApplication::sendEvent(box, &e);
    };
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // An arrow key scrolls 20 pixels, a quarter of an hour at this scale, and a page key the
    // height of the box. The second PageUp starts at 20 and stops at 0.
    EXPECT_EQ(v->value(), 40);
    key(Qt::Key_Up);
    EXPECT_EQ(v->value(), 20);
    key(Qt::Key_PageDown);
    EXPECT_EQ(v->value(), 20 + box->height());
    key(Qt::Key_PageUp);
    key(Qt::Key_PageUp);
    EXPECT_EQ(v->value(), 0);
    key(Qt::Key_End);
    EXPECT_EQ(v->value(), v->maximum());
    key(Qt::Key_Home);
    EXPECT_EQ(v->value(), 0);

    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // Wheel events arrive at the viewport of a scroll area, so this is sent there and not to
        // the box itself as the keys are. One notch of 120 moves 20 pixels, and the third notch up
        // stops at 0.
        QCoreApplication::sendEvent(box->viewport(), &e);
    };
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(v->value(), 40);
    wheel(120);
    wheel(120);
    wheel(120);
    EXPECT_EQ(v->value(), 0);
}

namespace {

// Within a few steps of a gradient's end colour.
bool near(QColor got, TColor want)
{
    // Pixels are taken near the end of a gradient, not exactly on it, and the painting rounds.
    // Twelve steps per channel allow for that.
    const QColor w = ToQColor(want);
    return std::abs(got.red() - w.red()) <= 12 && std::abs(got.green() - w.green()) <= 12 &&
           std::abs(got.blue() - w.blue()) <= 12;
}

} // namespace

TEST(SchedulerColors, SchemesAndChangeEvents)
{
    struct Case
    {
        TSchedulerColorScheme scheme;
        TColor title1, daysSunday4, pageOff, schedulerBack;
    } cases[] = {
        {scsDefault, 0xD99D6F, 0x8CDCF4, 0xF0F0F0, 0xD99D6F},
        {scsTuerkis, 0xB6B14F, 0xB0D4F8, 0xF0F0F0, 0x99920F},
        {scsRustikal, 0x007EE7, 0xEDB53F, 0xDDF9FF, 0x00639F},
        {scsSilver, 0xA39D9D, 0xD2D2F6, 0xF0F0F0, 0x737070},
    };
    for (const Case& c : cases) {
        const TSchedulerColorSet& s = SchedulerColorScheme(c.scheme);
        EXPECT_EQ(s.TitleBackColor1, c.title1) << c.scheme;
        EXPECT_EQ(s.DaysSundayBackColor4, c.daysSunday4) << c.scheme;
        EXPECT_EQ(s.PageOffTimeColor, c.pageOff) << c.scheme;
        EXPECT_EQ(s.SchedulerBackColor, c.schedulerBack) << c.scheme;
        // This colour is the same in the four schemes, so it is compared with one number and not
        // listed per case.
        EXPECT_EQ(s.TerminNextColor, 0xDEAE7E) << c.scheme;
    }

    TOstraDevSchedulerColors colors;
    EXPECT_EQ(colors.Colors(), SchedulerColorScheme(scsDefault));
    int fired = 0;
    colors.OnChangeColors = [&](QObject*) { ++fired; };
    colors.Set(&TSchedulerColorSet::PageBackColor, 0x123456);
    EXPECT_EQ(colors->PageBackColor, 0x123456);
    colors.SetSilverColors();
    EXPECT_EQ(colors.Colors(), SchedulerColorScheme(scsSilver));
    // One event for the single colour and one for the whole scheme: loading a scheme replaces the
    // set first and reports once.
    EXPECT_EQ(fired, 2);
}

TEST(SchedulerColors, ReachTitleGridAndBoxes)
{
    Scheduler f;
    // The title bar has the scheme's colours before any scheme is loaded.
    const TSchedulerColorSet& def = SchedulerColorScheme(scsDefault);
    EXPECT_TRUE(near(f.s.grab().toImage().pixelColor(2, 1), def.TitleBackColor1));

    f.s.SetRustikalColors();
    const TSchedulerColorSet& c = SchedulerColorScheme(scsRustikal);
    EXPECT_TRUE(near(f.s.grab().toImage().pixelColor(2, 1), c.TitleBackColor1));
    // With the focus in the scroll box the title changes to its focus colours, so the same pixel
    // is compared with another entry of the scheme.
    f.s.ScrollBox()->setFocus();
    EXPECT_TRUE(near(f.s.grab().toImage().pixelColor(2, 1), c.TitleFocusBackColor1));

    const QImage page = f.s.Page()->grab().toImage();
    const int hour = f.s.TimeHourStep();
    // x = 60 is past the time line, in the Monday column. Noon lies within the working hours of 6
    // to 18 and 3 o'clock outside them. The 10 pixels added keep the sample off the hour line.
    EXPECT_EQ(page.pixelColor(60, hour * 12 + 10), ToQColor(c.PageBackColor));
    EXPECT_EQ(page.pixelColor(60, hour * 3 + 10), ToQColor(c.PageOffTimeColor));
    EXPECT_TRUE(near(page.pixelColor(1, hour * 12 + 10), c.TimelineBackColor1));

    TOstraDevSchedulerItem* item =
        f.s.AddTerminData(record("A", EncodeDate(2024, 5, 15), T(9, 0), T(10, 0)), true);
    EXPECT_EQ(item->TerminNextColor, c.TerminNextColor);
    // Changing a single colour reaches the grid without a further call, because the scheduler
    // listens to its colour set.
    f.s.SchedulerColors().Set(&TSchedulerColorSet::PageBackColor, clWhite);
    EXPECT_EQ(f.s.Page()->grab().toImage().pixelColor(60, hour * 12 + 10), ToQColor(clWhite));
}

// 3 October 2024 is a Thursday and a public holiday; the clock stands on Tuesday or on the holiday.
TEST(SchedulerColors, DaysBarColoursTodaySundaysAndHolidays)
{
    for (int todayDay : {1, 3}) {
        FakeClock clock(2024, 10, todayDay, 10, 0);
        TOstraDevScheduler s;
        s.resize(800, 600);
        s.show();
        // The week runs from 30 September to 6 October, so today, the holiday, a plain Friday (the
        // 4th) and a Sunday (the 6th) are in view together.
        s.SetSchedulerDate(EncodeDate(2024, 10, 2));
        const TSchedulerColorSet& c = s.SchedulerColors().Colors();
        for (TOstraDevSchedulerViewMode view : {smCompleteWeek, smMonth}) {
            s.SetViewMode(view);
            const QImage bar = s.DaysBar()->grab().toImage();
            const int w = s.DaysColWidth();
            // The complete week and the month begin on different days. Counting columns from the
            // first date shown lets one lambda serve both views.
            const TDateTime first = DateOf(s.FirstDateOfView());
            // Bottom row of a day's lower gradient, right of its texts' start.
            auto cell = [&](int day) {
                const int d = static_cast<int>(EncodeDate(2024, 10, day) - first);
                return bar.pixelColor(41 + w * d + w / 2, 48);
            };
            SCOPED_TRACE(testing::Message() << "today " << todayDay << " view " << view);
            EXPECT_TRUE(near(cell(todayDay), c.DaysTodayBackColor4));
            // Today's colour goes before the holiday colour, so on the 3rd itself the holiday is
            // not looked for.
            if (todayDay != 3) {
                EXPECT_TRUE(near(cell(3), c.DaysSundayBackColor4));
            }
            EXPECT_TRUE(near(cell(6), c.DaysSundayBackColor4));
            EXPECT_TRUE(near(cell(4), c.DaysBackColor4));
        }
    }
}

TEST(SchedulerHint, LinesAndTitle)
{
    auto d = record("Visite", EncodeDate(2024, 5, 16), T(9, 0), T(10, 30));
    d->Source_ID = QStringLiteral("ST");
    d->NextRemember = EncodeDate(2024, 5, 15) + T(18, 0);
    d->Description = QStringLiteral("Zimmer 2");
    // 9:00 to 10:30 gives 90 minutes. The heading for the description and the reminder line appear
    // because both are filled in here.
    EXPECT_EQ(
        SchedulerHintLines(*d),
        (QStringList{QStringLiteral("Donnerstag, 16. Mai 2024"), QStringLiteral("Uhrzeit: 09:00 - 10:30 Uhr"),
                     QStringLiteral("Dauer: 90 min"), QStringLiteral("Erinnerung: 15.05.2024 18:00 Uhr"),
                     QStringLiteral("Visite"), QStringLiteral("Beschreibung:"), QStringLiteral("Zimmer 2")}));
    EXPECT_EQ(SchedulerHintTitle(*d), QStringLiteral("Serientermin"));
    d->Source_ID = QStringLiteral("KT");
    EXPECT_EQ(SchedulerHintTitle(*d), QStringLiteral("Kurstermin"));
    d->Source_ID.clear();
    d->NextRemember = NullDate;
    d->DisplayText = QStringLiteral("  ");
    d->Description.clear();
    // Date, time and duration remain. No reminder, a text of blanks and an empty description each
    // drop their line, and the heading goes with the description.
    EXPECT_EQ(SchedulerHintLines(*d).size(), 3);
    EXPECT_TRUE(SchedulerHintTitle(*d).isEmpty());
}

TEST(SchedulerHint, WidthFollowsTheTextBetween112And412)
{
    TOstraDevSchedulerHint hint;
    hint.SetHintText({QStringLiteral("kurz")});
    EXPECT_EQ(hint.width(), 112);
    const int oneLine = hint.height();
    // Two words of 200 letters: each is too wide for one line, and the total is far beyond the
    // limit, so the width stops at 412 and the height grows.
    hint.SetHintText({QString(200, QLatin1Char('x')) + QLatin1Char(' ') + QString(200, QLatin1Char('x'))});
    EXPECT_EQ(hint.width(), 412);
    EXPECT_GT(hint.height(), oneLine); // wrapped
    hint.SetHintTitle(QStringLiteral("Kurstermin"));
    // The mask cuts the corner pixel out of the window shape while the middle stays part of it.
    EXPECT_FALSE(hint.mask().contains(QPoint(0, 0))); // rounded corners
    EXPECT_TRUE(hint.mask().contains(QPoint(hint.width() / 2, hint.height() / 2)));
}

TEST(SchedulerHint, ShownOverABoxOnlyWhenAllowedAndHiddenAfterItsPeriod)
{
    Scheduler f;
    f.s.ScrollToHour(8);
    TOstraDevSchedulerItem* item =
        f.s.AddTerminData(record("Visite", EncodeDate(2024, 5, 15), T(9, 0), T(10, 0)), true);
    auto enter = [&] {
        const QPoint global = item->mapToGlobal(QPoint(5, 5));
        // The event is made by hand, with the global position of the box, so the test does not
        // depend on where the real pointer is.
        QEnterEvent ev(QPointF(5, 5), QPointF(5, 5), QPointF(global));
        QCoreApplication::sendEvent(item, &ev);
    };
    enter();
    EXPECT_FALSE(f.s.Hint()->isVisible());
    EXPECT_EQ(f.s.Hint()->HintText().value(3), QStringLiteral("Visite")); // prepared all the same

    f.s.HintVisible = true;
    // If this period were used, the hint would be gone long before the eighth tick. It goes on the
    // ninth.
    f.s.HintPeriod = 1; // the scheduler's own value is only kept for the host
    enter();
    ASSERT_TRUE(f.s.Hint()->isVisible());
    EXPECT_TRUE(f.s.rect().contains(f.s.Hint()->geometry()));
    for (int i = 0; i < 8; ++i)
        f.s.Hint()->Tick();
    EXPECT_TRUE(f.s.Hint()->isVisible());
    f.s.Hint()->Tick();
    EXPECT_FALSE(f.s.Hint()->isVisible());

    enter();
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), f.s.Page()->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // A move over the page means that the pointer has left the box, which hides the hint without
    // waiting for its period.
    QCoreApplication::sendEvent(f.s.Page(), &move);
    EXPECT_FALSE(f.s.Hint()->isVisible());
}

TEST(SchedulerHint, AClickOnTheHintReachesItsOnClick)
{
    Scheduler f;
    f.s.HintVisible = true;
    f.s.ScrollToHour(8);
    TOstraDevSchedulerItem* item =
        f.s.AddTerminData(record("Visite", EncodeDate(2024, 5, 15), T(9, 0), T(10, 0)), true);
    f.s.ShowTerminHint(item, item->mapToGlobal(QPoint(5, 5)));
    TOstraDevSchedulerHint* hint = f.s.Hint();
    ASSERT_TRUE(hint->isVisible());
    int clicks = 0;
    hint->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, hint);
        ++clicks;
    };
    const QPoint middle = hint->rect().center();
    QTest::mouseClick(hint, Qt::LeftButton, {}, middle);
    EXPECT_EQ(clicks, 1);
    // The count must stay at 1 through the right button and through a release 5 pixels beyond the
    // right edge.
    QTest::mouseClick(hint, Qt::RightButton, {}, middle);
    // Pressed on the hint and released beside it is no click.
    QTest::mousePress(hint, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(hint, Qt::LeftButton, {}, QPoint(hint->width() + 5, middle.y()));
    EXPECT_EQ(clicks, 1);
}

TEST(Scheduler, TheScrollBoxTakesTheFocusWhenTheMouseEntersIt)
{
    QWidget top;
    top.resize(900, 700);
    auto* other = new QLineEdit(&top);
    other->setGeometry(0, 0, 80, 20);
    FakeClock clock{2024, 5, 15, 10, 0};
    auto* s = new TOstraDevScheduler(&top);
    s->setGeometry(100, 0, 800, 600);
    top.show();
    QApplication::setActiveWindow(&top);
    // Focus changes count only in an active window, so the test cannot go on before the window
    // system has made it one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    QWindow* window = top.windowHandle();
    const QPoint inBox = s->ScrollBox()->mapTo(&top, QPoint(200, 200));
    const struct
    {
        bool autoFocused;
        bool focused;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        // Puts the focus back on the line edit, so the second case does not inherit it from the
        // first.
        other->setFocus();
        ASSERT_TRUE(other->hasFocus());
        s->AutoFocused = c.autoFocused;
        // The pointer first goes over the line edit, outside the scheduler, so the next move
        // really enters the scroll box. From a pointer already inside there would be no enter
        // event.
        QTest::mouseMove(window, QPoint(40, 10));
        QTest::mouseMove(window, inBox);
        EXPECT_EQ(s->ScrollBox()->hasFocus(), c.focused) << c.autoFocused;
    }
}

TEST(SchedulerHint, InfoPanelStandsWhileTheBoxesAreLaidOut)
{
    Scheduler f;
    struct ShowCounter : QObject
    {
        int shown = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts the show events and returns false so that they still reach the panel. The
            // panel is hidden again when UpdateTermine returns, so its state afterwards cannot
            // show that it was up.
            shown += e->type() == QEvent::Show;
            return false;
        }
    } counter;
    f.s.InfoPanel()->installEventFilter(&counter);
    f.s.UpdateTermine();
    EXPECT_EQ(counter.shown, 0); // nothing to lay out

    f.s.AddTerminData(record("A", EncodeDate(2024, 5, 15), T(9, 0), T(10, 0)), false);
    f.s.UpdateTermine();
    EXPECT_EQ(counter.shown, 1);
    EXPECT_FALSE(f.s.InfoPanel()->isVisible());
    EXPECT_EQ(f.s.InfoPanel()->Caption(), QStringLiteral("Termine werden geladen..."));
    EXPECT_EQ(f.s.InfoPanel()->width(), 200);
    // Centred in the scheduler: half of 800 less half of its own width of 200 puts the left edge
    // at 300.
    EXPECT_EQ(f.s.InfoPanel()->pos(),
              QPoint(f.s.width() / 2 - 100, f.s.height() / 2 - f.s.InfoPanel()->height() / 2));
}

namespace {

// The Caption property is found by name through the meta-object, which needs Q_OBJECT. The class
// stands outside the test because moc does not handle classes inside a function.
class CaptionHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)

public:
    QString caption;
};

} // namespace

TEST(Scheduler, DisplayControlMirrorsTheTitle)
{
    Scheduler f;
    CaptionHolder holder;
    f.s.SetDisplayControl(&holder);
    EXPECT_EQ(holder.caption, QStringLiteral("Montag, 13. Mai 2024 bis Sonntag, 19. Mai 2024"));
    f.s.SetViewMode(smMonth);
    EXPECT_EQ(holder.caption, QStringLiteral("Mai 2024"));
    QObject plain; // without a Caption nothing is set, and nothing breaks
    f.s.SetDisplayControl(&plain);
    f.s.SetViewMode(smDay);
    // QObject::setProperty would add a dynamic property to an object that lacks it. An invalid
    // value here shows that the scheduler checks for Caption before it writes.
    EXPECT_FALSE(plain.property("Caption").isValid());
}

TEST(Scheduler, BeginAndEndUpdateNest)
{
    Scheduler f;
    f.s.BeginUpdate(true);
    // Calls are counted: two begins need two ends, and the pair inside SetSchedulerDate brings the
    // count back to two and not to zero. Painting resumes at the last end, and a surplus end does
    // not push the count below zero.
    f.s.BeginUpdate(false);
    f.s.SetSchedulerDate(EncodeDate(2024, 6, 3)); // its own pair leaves painting off
    EXPECT_FALSE(f.s.updatesEnabled());
    EXPECT_TRUE(f.s.isVisible());
    f.s.EndUpdate();
    EXPECT_FALSE(f.s.updatesEnabled());
    f.s.EndUpdate();
    EXPECT_TRUE(f.s.updatesEnabled());
    f.s.EndUpdate(); // one too many changes nothing
    EXPECT_TRUE(f.s.updatesEnabled());
}

TEST(Scheduler, TitleAndDaysBarCanBeHidden)
{
    Scheduler f;
    const int full = f.s.ScrollBox()->height();
    f.s.SetShowTitle(false);
    EXPECT_EQ(f.s.ScrollBox()->geometry().top(), 50);
    f.s.SetShowDaysBar(false);
    EXPECT_EQ(f.s.ScrollBox()->geometry().top(), 0);
    // The title takes 20 pixels and the days bar 50, and the scroll box gains both.
    EXPECT_EQ(f.s.ScrollBox()->height(), full + 70);
    f.s.SetSchedulerType(stPlaner);
    // In the planner the days bar stands at the left, so hiding it frees 50 pixels of width and
    // not of height.
    EXPECT_EQ(f.s.ScrollBox()->geometry().left(), 0);
    f.s.SetShowDaysBar(true);
    EXPECT_EQ(f.s.ScrollBox()->geometry().left(), 50);
}

namespace {

using Label = TextRecorder::Text;

bool byPosition(const Label& a, const Label& b)
{
    // Orders by y and then by x. Both lists are sorted this way, so the comparison does not depend
    // on the order of painting.
    return std::pair(a.topLeft.y(), a.topLeft.x()) < std::pair(b.topLeft.y(), b.topLeft.x());
}

QFont timelineFont(int points, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// What the time grid writes, in reading order.
std::vector<Label> drawnLabels(const TOstraDevScheduler& s)
{
    // The recorder takes the place of a pixmap and keeps each text with position and font.
    // Painting is ended before the texts are read.
    TextRecorder recorder(s.Page()->width(), s.Page()->height());
    QPainter p(&recorder);
    s.PaintTimeGrid(p);
    p.end();
    std::vector<Label> labels = recorder.Texts();
    std::sort(labels.begin(), labels.end(), byPosition);
    return labels;
}

// The time line of 80 pixels per hour (20 per quarter): every hour in bold 12 points, and with
// the quarters "00", "15", "30" and "45" in 8 points beside (calendar) or below it (planner).
std::vector<Label> expectedLabels(TOstraDevSchedulerType type, bool quarters)
{
    const QFont hourFont = timelineFont(12, true), quarterFont = timelineFont(8, false);
    std::vector<Label> out;
    for (int h = 0; h < 24; ++h) {
        // Padded to two digits, so that 7 becomes "07".
        const QString hh = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        out.push_back(
            {hh,
             type == stCalendar ? QPoint(24 - TextWidth(hourFont, hh), 80 * h + 2) : QPoint(80 * h + 4, 6),
             12, true});
        for (int k = 0; quarters && k < 4; ++k) {
            // The first quarter is written out because the number 0 would give a single digit.
            const QString mm = k == 0 ? QStringLiteral("00") : QString::number(15 * k);
            out.push_back({mm,
                           type == stCalendar ? QPoint(38 - TextWidth(quarterFont, mm), 80 * h + 20 * k + 1)
                                              : QPoint(80 * h + 20 * k + 2, 39 - TextHeight(quarterFont)),
                           8, false});
        }
    }
    std::sort(out.begin(), out.end(), byPosition);
    return out;
}

} // namespace

TEST(SchedulerTimeGrid, HourAndQuarterLabelsInBothLayouts)
{
    for (TOstraDevSchedulerType type : {stCalendar, stPlaner})
        for (bool quarters : {true, false}) {
            SCOPED_TRACE(testing::Message() << "layout " << type << ", quarters " << quarters);
            Scheduler f;
            f.s.SetSchedulerType(type);
            f.s.SetShowQuarter(quarters);
            EXPECT_EQ(drawnLabels(f.s), expectedLabels(type, quarters));
        }
}

// The labels reach the page the user sees, and switching the quarters or the weekend repaints it.
TEST(SchedulerTimeGrid, PageFollowsShowQuarterAndFillWeekend)
{
    const QFont quarterFont = timelineFont(8, false), hourFont = timelineFont(12, true);
    const int w00 = TextWidth(quarterFont, QStringLiteral("00"));
    const int th = TextHeight(quarterFont);
    struct Case
    {
        TOstraDevSchedulerType type;
        QRect quarterAtOne; // where "00" of one o'clock stands
        QRect hourOne;      // where "01" stands
    };
    // These are the positions from expectedLabels for hour 1 and quarter 0, widened to the size of
    // the text: y = 80 + 1 = 81 for "00" in the calendar, x = 80 + 2 = 82 in the planner.
    const Case cases[] = {
        {stCalendar, QRect(38 - w00, 81, w00, th),
         QRect(24 - TextWidth(hourFont, QStringLiteral("01")), 82, TextWidth(hourFont, QStringLiteral("01")),
               TextHeight(hourFont))},
        {stPlaner, QRect(82, 39 - th, w00, th),
         QRect(84, 6, TextWidth(hourFont, QStringLiteral("01")), TextHeight(hourFont))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.type);
        Scheduler f;
        f.s.SetSchedulerType(c.type);
        const QImage with = f.s.Page()->grab().toImage();
        f.s.SetShowQuarter(false);
        const QImage without = f.s.Page()->grab().toImage();
        // Comparing two pictures needs no knowledge of how the font is drawn. The hour must look
        // the same in both, so hiding the quarters may not move or repaint it differently.
        EXPECT_NE(with.copy(c.quarterAtOne), without.copy(c.quarterAtOne));
        EXPECT_EQ(with.copy(c.hourOne), without.copy(c.hourOne));
    }

    Scheduler f;
    const TSchedulerColorSet& colors = f.s.SchedulerColors().Colors();
    // Six columns past Monday and 60 pixels in, at noon. On a working day this spot has the plain
    // page colour, so the off-time colour can only come from the weekend.
    const QPoint sunday(f.s.DaysColWidth() * 6 + 60, 80 * 12 + 10);
    EXPECT_EQ(f.s.Page()->grab().toImage().pixelColor(sunday), ToQColor(colors.PageOffTimeColor));
    f.s.SetFillWeekend(false);
    EXPECT_EQ(f.s.Page()->grab().toImage().pixelColor(sunday), ToQColor(colors.PageBackColor));
}

// The single day's column is closed by a line at the page's right edge.
TEST(SchedulerTimeGrid, DayViewLineAtTheRightEdge)
{
    Scheduler f;
    f.s.SetViewMode(smDay);
    const QImage page = f.s.Page()->grab().toImage();
    const TSchedulerColorSet& colors = f.s.SchedulerColors().Colors();
    EXPECT_EQ(page.pixelColor(page.width() - 1, 80 * 12 + 10), ToQColor(colors.PageHoursLineColor));
    // The neighbouring pixel has the page colour, so the line is one pixel wide. Noon on a
    // Wednesday is working time, which keeps the off-time colour out of the sample.
    EXPECT_EQ(page.pixelColor(page.width() - 2, 80 * 12 + 10), ToQColor(colors.PageBackColor));
}

#include "test_scheduler.moc"
