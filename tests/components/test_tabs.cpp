/*
 * Tests a tabs control by building it inside an owner form, driving it and reading back geometry,
 * active tabs and reported changes. Each test starts with an Owner, which sets the captions and
 * then runs LoadChildren; until that has run, the control ignores SetTabIndex. Input comes through
 * setters, mouse events sent straight to a tab or scroll button, and direct calls of
 * ScrollTimerTimer, so no test waits for a real timer. The Owner's change list is compared with
 * TabIndex and with the tabs that report themselves active, because the three can differ.
 */
#include "components/ostradevtabscontrol.h"
#include "components/painting.h"
#include "support/printers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// An owner that builds its tabs control in code and then finishes loading.
struct Owner
{
    // With load set to false the control stays in its loading state, and the test must call
    // LoadChildren itself before index changes take effect. Captions go in before loading, as they
    // would in an owner's own constructor.
    explicit Owner(const QStringList& captions = {}, bool load = true)
    {
        tabs = new TOstraDevTabsControl(&form);
        tabs->setObjectName(QStringLiteral("TabsControl"));
        // Set before the captions and before loading, so a change reported too early would land in
        // the list and fail the tests that expect it empty.
        tabs->OnChange = [this](QObject* sender, int index) {
            EXPECT_EQ(sender, tabs);
            changes << index;
        };
        if (!captions.isEmpty())
            tabs->SetTabItems(captions);
        if (load)
            LoadChildren(&form);
    }

    // Asks every tab for its own state instead of trusting TabIndex, so no active tab, or two at
    // once, shows up in the result.
    QList<int> ActiveTabs() const
    {
        QList<int> result;
        for (int i = 0; i < tabs->TabCount(); ++i) {
            if (tabs->TabItem(i)->Active())
                result << i;
        }
        return result;
    }

    // Parent of the tabs control, so Qt deletes the control together with the form and the raw
    // pointer below needs no delete.
    QWidget form;
    TOstraDevTabsControl* tabs = nullptr;
    QList<int> changes;
};

// Delivers one half of a click, synchronously and at the widget's centre; a whole click takes a
// press call and then a release call. On release no button is listed as held, because Qt's
// buttons() describes the state after the event.
void Click(QWidget* w, QEvent::Type type)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

const QStringList kCaptions{QStringLiteral("Alle"), QStringLiteral("A-F"), QStringLiteral("G-M")};

} // namespace

// Tabs follow each other from x 8, each starting one step (ArrangeWidth plus tab space) after the
// one before. Building them sets TabIndex to 0 but activates no tab and reports no change.
TEST(Tabs, RebuildArrangesWithoutActivating)
{
    Owner o;
    o.tabs->SetTabSpace(1);
    o.tabs->SetTabItems(kCaptions);
    ASSERT_EQ(o.tabs->TabCount(), 3);
    EXPECT_EQ(o.tabs->TabIndex(), 0);
    EXPECT_TRUE(o.ActiveTabs().isEmpty());
    EXPECT_TRUE(o.changes.isEmpty());

    int x = 8;
    for (int i = 0; i < 3; ++i) {
        TOstraDevTabItem* item = o.tabs->TabItem(i);
        EXPECT_EQ(item->Caption(), kCaptions.at(i));
        EXPECT_EQ(item->ItemIndex(), i);
        // With the tabs on top, each one stands on the lower edge of the control, 24 pixels up
        // from its height.
        EXPECT_EQ(item->pos(), QPoint(x, o.tabs->height() - 24)) << i;
        EXPECT_EQ(item->height(), 24);
        // Automatic tabs are 4 pixels wider than their step, so they overlap.
        EXPECT_EQ(item->width(), item->ArrangeWidth() + 4);
        // The step is measured in bold although no tab is active here, so a caption turning bold
        // on activation needs no new arrangement.
        QFont bold = item->Font();
        bold.setBold(true);
        EXPECT_EQ(item->ArrangeWidth(), QFontMetrics(bold).horizontalAdvance(kCaptions.at(i)) + 14);
        x += item->ArrangeWidth() + 1;
    }

    // A fixed width drops the 4 pixel overlap: width and step are both 60. With left space 10 the
    // tabs start at 10 + 8 = 18, then 18 + 60 + 1 = 79 and 79 + 61 = 140.
    o.tabs->SetTabWidth(60);
    o.tabs->SetLeftSpace(10);
    const QList<int> expected{18, 79, 140};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.tabs->TabItem(i)->x(), expected.at(i));
        EXPECT_EQ(o.tabs->TabItem(i)->width(), 60);
    }
    EXPECT_EQ(o.tabs->ScrollButtonLeft()->x(), 10);

    // A hidden tab gives up its place, so tab 2 moves from 140 to 79; showing tab 1 again moves it
    // back. Index 7 has no tab and must change nothing.
    o.tabs->ShowTab(1, false);
    EXPECT_EQ(o.tabs->TabItem(2)->x(), 79);
    o.tabs->ShowTab(7, false); // ignored
    o.tabs->ShowTab(1, true);
    EXPECT_EQ(o.tabs->TabItem(2)->x(), 140);

    o.tabs->SetTabsOrientation(foBottom);
    EXPECT_EQ(o.tabs->TabItem(0)->y(), -1);
    EXPECT_EQ(o.tabs->ScrollButtonRight()->y(), 1);
}

// The same call is made twice, before and after LoadChildren. The first must leave index 0 and
// report nothing; the second activates tab 2 and reports it once.
TEST(Tabs, TabIndexIsIgnoredUntilTheOwnerHasBuiltTheControl)
{
    Owner o(kCaptions, false);
    o.tabs->SetTabIndex(2);
    EXPECT_EQ(o.tabs->TabIndex(), 0);
    EXPECT_TRUE(o.changes.isEmpty());

    LoadChildren(&o.form);
    o.tabs->SetTabIndex(2);
    EXPECT_EQ(o.tabs->TabIndex(), 2);
    EXPECT_EQ(o.ActiveTabs(), QList<int>{2});
    EXPECT_EQ(o.changes, QList<int>{2});
}

// A change of index first asks OnBeforeChange, which starts with allowChange true and may clear
// it. A refusal leaves both the index and the active tab as they were, and OnChange stays silent.
TEST(Tabs, ChangesAndVeto)
{
    Owner o(kCaptions);
    QList<int> asked;
    bool allow = true;
    o.tabs->OnBeforeChange = [&](QObject*, int index, bool& allowChange) {
        asked << index;
        EXPECT_TRUE(allowChange);
        allowChange = allow;
    };
    o.tabs->SetTabIndex(1);
    EXPECT_EQ(o.ActiveTabs(), QList<int>{1});
    allow = false;
    o.tabs->SetTabIndex(2);
    EXPECT_EQ(o.tabs->TabIndex(), 1);
    EXPECT_EQ(o.ActiveTabs(), QList<int>{1});
    allow = true;
    // Index 5 lies past the three tabs. It is still asked about and stored, but it leaves no tab
    // active and reports no change, so the change list stays at {1}.
    o.tabs->SetTabIndex(5);
    EXPECT_EQ(o.tabs->TabIndex(), 5);
    EXPECT_TRUE(o.ActiveTabs().isEmpty());
    EXPECT_EQ(asked, QList<int>({1, 2, 5}));
    EXPECT_EQ(o.changes, QList<int>{1});

    // Clicking an inactive tab selects it; clicking the active one does nothing.
    Click(o.tabs->TabItem(0), QEvent::MouseButtonPress);
    Click(o.tabs->TabItem(0), QEvent::MouseButtonRelease);
    EXPECT_EQ(o.tabs->TabIndex(), 0);
    // Tab 0 is already active, so this further release must add no second 0 to the change list.
    Click(o.tabs->TabItem(0), QEvent::MouseButtonRelease);
    EXPECT_EQ(o.changes, QList<int>({1, 0}));

    // A change handler may rebuild the tabs while the clicked tab still handles its click.
    o.tabs->OnChange = [&o](QObject*, int index) {
        o.changes << index;
        o.tabs->SetTabItems({QStringLiteral("Neu")});
    };
    // A QPointer turns null when its object is destroyed, which lets the test tell a tab still
    // waiting for deletion from one that is gone.
    QPointer<TOstraDevTabItem> clicked = o.tabs->TabItem(2);
    Click(clicked, QEvent::MouseButtonPress);
    Click(clicked, QEvent::MouseButtonRelease);
    EXPECT_EQ(o.changes, QList<int>({1, 0, 2}));
    ASSERT_EQ(o.tabs->TabCount(), 1);
    // Counts the tabs by their parent rather than through TabCount, since an old tab could be out
    // of the control's list and still be its child.
    int tabChildren = 0;
    for (QObject* child : o.tabs->children())
        tabChildren += dynamic_cast<TOstraDevTabItem*>(child) != nullptr;
    EXPECT_EQ(tabChildren, 1);      // the old tabs have left the control
    EXPECT_FALSE(clicked.isNull()); // but the clicked one outlives its own click
    // No event loop runs in the test, so deferred deletions have to be delivered by hand before
    // the clicked tab disappears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());

    // Clearing asks as any other change of the tab index does.
    asked.clear();
    o.tabs->ClearTabs();
    EXPECT_EQ(asked, QList<int>{-1});
    EXPECT_EQ(o.tabs->TabCount(), 0);
    EXPECT_EQ(o.tabs->TabIndex(), -1);
    EXPECT_EQ(o.tabs->TabItem(0), nullptr);
}

// Each row names a setter, its getter, the value given and the value expected back. All rows run
// on one control in the order written, so a row starts from what the previous ones stored: space 9
// and space -1 both read back the 4 that is already there.
TEST(Tabs, SettersKeepTheirRanges)
{
    Owner o(kCaptions);
    const struct
    {
        void (TOstraDevTabsControl::*set)(int);
        int (TOstraDevTabsControl::*get)() const;
        int given;
        int stored;
    } cases[] = {
        {&TOstraDevTabsControl::SetTabWidth, &TOstraDevTabsControl::TabWidth, 10, 15},
        {&TOstraDevTabsControl::SetTabWidth, &TOstraDevTabsControl::TabWidth, 1, 15},
        {&TOstraDevTabsControl::SetTabWidth, &TOstraDevTabsControl::TabWidth, -4, 0},
        {&TOstraDevTabsControl::SetTabWidth, &TOstraDevTabsControl::TabWidth, 80, 80},
        {&TOstraDevTabsControl::SetTabHeight, &TOstraDevTabsControl::TabHeight, 40, 24},
        {&TOstraDevTabsControl::SetTabHeight, &TOstraDevTabsControl::TabHeight, 3, 16},
        {&TOstraDevTabsControl::SetTabHeight, &TOstraDevTabsControl::TabHeight, 20, 20},
        {&TOstraDevTabsControl::SetTabSpace, &TOstraDevTabsControl::TabSpace, 4, 4},
        {&TOstraDevTabsControl::SetTabSpace, &TOstraDevTabsControl::TabSpace, 9, 4},
        {&TOstraDevTabsControl::SetTabSpace, &TOstraDevTabsControl::TabSpace, -1, 4},
        {&TOstraDevTabsControl::SetLeftSpace, &TOstraDevTabsControl::LeftSpace, -3, 0},
    };
    for (const auto& c : cases) {
        (o.tabs->*c.set)(c.given);
        EXPECT_EQ((o.tabs->*c.get)(), c.stored) << c.given;
    }
    // Puts back the height of 24, since the table leaves it at 20. The control then refuses to
    // shrink to 10 and keeps 28, which is the tab height plus 4.
    o.tabs->SetTabHeight(24);
    o.tabs->resize(200, 10);
    EXPECT_EQ(o.tabs->height(), 28);
    EXPECT_EQ(o.tabs->ScrollButtonLeft()->height(), 23);
}

// With false as second argument AddTab just stores the caption: TabItems grows to 3 while TabCount
// stays 0 until UpdateTabItems builds the tabs. Without that argument the tabs are rebuilt at
// once, and the spaces around the caption are trimmed.
TEST(Tabs, DeferredAddsRebuildOnce)
{
    Owner o;
    o.tabs->AddTab(QStringLiteral("Eins"), false);
    o.tabs->AddTab(QStringLiteral("Zwei"), false);
    o.tabs->AddTab(QStringLiteral("Drei"), false);
    EXPECT_EQ(o.tabs->TabCount(), 0);
    EXPECT_EQ(o.tabs->TabItems().size(), 3);
    o.tabs->UpdateTabItems();
    ASSERT_EQ(o.tabs->TabCount(), 3);
    EXPECT_EQ(o.tabs->TabItem(2)->Caption(), QStringLiteral("Drei"));
    o.tabs->AddTab(QStringLiteral("  Vier "));
    ASSERT_EQ(o.tabs->TabCount(), 4);
    EXPECT_EQ(o.tabs->TabItem(3)->Caption(), QStringLiteral("Vier"));
}

TEST(Tabs, ColoursReachEveryTab)
{
    Owner o(kCaptions);
    TOstraDevTabColors defaults;
    EXPECT_EQ(defaults.Color1(), RGB(172, 204, 242));
    EXPECT_EQ(defaults.FrameActiveColor(), RGB(75, 94, 124));
    EXPECT_EQ(defaults.FontActiveColor(), RGB(0, 0, 0));
    EXPECT_EQ(defaults.HoverColor3(), RGB(255, 214, 73));

    // This changes a colour inside the object that TabColors returns, not through a setter of the
    // control, and the tabs must still receive it.
    o.tabs->TabColors().SetActiveColor2(clRed);
    o.tabs->SetLineColor(clGreen);
    o.tabs->SetColor(clYellow);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.tabs->TabItem(i)->TabColors().ActiveColor2(), clRed);
        EXPECT_EQ(o.tabs->TabItem(i)->LineColor(), clGreen);
        EXPECT_EQ(o.tabs->TabItem(i)->Color(), clYellow);
    }
    o.tabs->SetDefaultColors();
    EXPECT_TRUE(o.tabs->TabItem(0)->TabColors() == defaults);

    QFont big = o.tabs->Font();
    big.setPointSize(14);
    o.tabs->SetFont(big);
    EXPECT_EQ(o.tabs->TabItem(0)->Font().pointSize(), 14);
    // A larger font widens tab 0, so tab 1 must have moved as well: setting the font has to
    // arrange the tabs anew.
    EXPECT_EQ(o.tabs->TabItem(1)->x(), 8 + o.tabs->TabItem(0)->ArrangeWidth() + o.tabs->TabSpace());

    // Painting in every state does not disturb the state.
    o.form.resize(300, 40);
    o.tabs->SetTabIndex(1);
    for (TTabsOrientation orientation : {foTop, foBottom}) {
        o.tabs->SetTabsOrientation(orientation);
        o.tabs->SetTabIndex(1);
        EXPECT_FALSE(o.tabs->grab().isNull());
    }
    EXPECT_EQ(o.ActiveTabs(), QList<int>{1});
}

// ScrollTimerTimer does both jobs: it decides which scroll buttons show, and while one is pressed
// it moves the tabs. Calling it directly makes each step countable.
TEST(Tabs, ScrollButtonsMoveTabsIntoView)
{
    Owner o;
    o.tabs->resize(200, 30);
    o.tabs->SetTabWidth(60);
    o.tabs->SetTabItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                         QStringLiteral("5")});
    o.tabs->ScrollTimerTimer();
    EXPECT_FALSE(o.tabs->ScrollButtonRight()->isHidden());
    EXPECT_TRUE(o.tabs->ScrollButtonLeft()->isHidden());
    // The timer runs slowly at 300 ms while idle and at 10 ms while a button is held.
    EXPECT_EQ(o.tabs->ScrollTimer()->interval(), 300);

    Click(o.tabs->ScrollButtonRight(), QEvent::MouseButtonPress);
    EXPECT_EQ(o.tabs->ScrollMode(), smRight);
    EXPECT_EQ(o.tabs->ScrollTimer()->interval(), 10);
    // Last tab: left 8 + 4 * 62 = 256, right edge 316; it fits when 316 - shift + 8 <= 200.
    int ticks = 0;
    // The limit of 100 ends the loop if the button never hides. A shift of at least 316 + 8 - 200
    // = 124 is needed, and in steps of 5 that is 125, or 25 ticks.
    while (!o.tabs->ScrollButtonRight()->isHidden() && ticks < 100) {
        o.tabs->ScrollTimerTimer();
        ++ticks;
    }
    const TOstraDevTabItem* last = o.tabs->TabItem(4);
    EXPECT_LE(last->x() + last->width() + 8, 200);
    // One step less would not have been enough: the last tab ends at 316 - 125 = 191, so 199 fits
    // into 200 while 204 does not.
    EXPECT_GT(last->x() + last->width() + 8 + 5, 200);
    EXPECT_EQ((256 - last->x()) % 5, 0);
    EXPECT_FALSE(o.tabs->ScrollButtonLeft()->isHidden());

    // The button has hidden itself by now, yet its release must still end the scrolling; the next
    // tick then moves nothing.
    Click(o.tabs->ScrollButtonRight(), QEvent::MouseButtonRelease);
    EXPECT_EQ(o.tabs->ScrollMode(), smNone);
    const int x = last->x();
    o.tabs->ScrollTimerTimer();
    EXPECT_EQ(last->x(), x);

    Click(o.tabs->ScrollButtonLeft(), QEvent::MouseButtonPress);
    // Far more ticks than the 25 needed to return, so this also proves that scrolling stops at x 8
    // and goes no further.
    for (int i = 0; i < 100; ++i)
        o.tabs->ScrollTimerTimer();
    Click(o.tabs->ScrollButtonLeft(), QEvent::MouseButtonRelease);
    EXPECT_EQ(o.tabs->TabItem(0)->x(), 8);
    EXPECT_TRUE(o.tabs->ScrollButtonLeft()->isHidden());
}

// Samples the third pixel from the right at half height, which belongs to the active tab's edge.
// Image and widget coordinates agree here for a device pixel ratio of 1.
TEST(Tabs, TheActiveTabsEdgeIsItsColourDarkenedByTheLibrarysLuma)
{
    Owner o(kCaptions);
    o.form.resize(300, 40);
    o.tabs->SetTabIndex(1);
    for (TColor colour : {RGB(191, 219, 254), RGB(250, 173, 96), RGB(40, 200, 90)}) {
        o.tabs->SetColor(colour);
        TOstraDevTabItem* item = o.tabs->TabItem(1);
        const QImage shot = item->grab().toImage();
        EXPECT_EQ(shot.pixelColor(item->width() - 3, item->height() / 2),
                  ToQColor(ColorAdjustLuma(colour, -40)))
            << colour;
    }
}

// A strip of letter tabs a little narrower than the tabs: they give up the margins around their
// captions, every caption whole, and need no scroll button; far too narrow, they scroll.
TEST(Tabs, TabsGiveUpTheirMarginsBeforeTheyScroll)
{
    Owner o;
    QStringList letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        letters << QString(QLatin1Char(letter));
    // The 27th tab has a longer caption and is made active below, so it also covers the wider bold
    // text.
    letters << QStringLiteral(" Alle ");
    o.tabs->SetTabSpace(1);
    o.tabs->SetLeftSpace(170);
    o.tabs->SetTabItems(letters);
    o.tabs->SetTabIndex(26);
    // Qt holds back the resize events of a hidden widget until it is shown, so the form is shown
    // to let each resize below act at once.
    o.form.show();
    o.tabs->resize(2000, 30);
    const TOstraDevTabItem* last = o.tabs->TabItem(26);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1; the 8 is the room kept
    // free behind the last tab. The result is the width at which nothing has to shrink.
    const int natural = last->geometry().right() + 1 + 8;
    EXPECT_EQ(last->Squeeze(), 0);

    // The strip lacks 100 pixels in the first round and 26 * 8 - 27 = 181 in the second, which is
    // nearly 4 and nearly 7 pixels for each of the 27 tabs.
    for (const int width : {natural - 100, natural - 26 * 8 + 27}) {
        SCOPED_TRACE(width);
        o.tabs->resize(width, 30);
        o.tabs->ScrollTimerTimer();
        EXPECT_LE(last->geometry().right() + 1 + 8, width);
        EXPECT_TRUE(o.tabs->ScrollButtonRight()->isHidden());
        for (int i = 0; i < o.tabs->TabCount(); ++i) {
            const TOstraDevTabItem* tab = o.tabs->TabItem(i);
            QFont font = tab->Font();
            // Measures with the weight the tab is painted in, as an active caption is bold and
            // needs more room.
            font.setBold(tab->Active());
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(tab->Caption()), tab->CaptionRect().width())
                << tab->Caption().toStdString();
        }
    }
    // Left space 170 leaves 230 pixels for 27 tabs, too little even with the margins fully given
    // up, so the squeeze stops at its maximum and the scroll button appears.
    o.tabs->resize(400, 30);
    o.tabs->ScrollTimerTimer();
    EXPECT_EQ(last->Squeeze(), TOstraDevTabItem::MaxSqueeze);
    EXPECT_FALSE(o.tabs->ScrollButtonRight()->isHidden());
    // Wide again: every tab in its place without margins given up.
    o.tabs->resize(2000, 30);
    EXPECT_EQ(last->Squeeze(), 0);
    EXPECT_EQ(last->geometry().right() + 1 + 8, natural);
}
