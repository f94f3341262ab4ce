/*
 * Drives the panel controls with synthetic mouse and key input and checks sizes, geometry, the
 * active page or fold state, and which handlers fire. The page control and the outlook bar have
 * fixtures whose Build sets the small font, creates the children and calls LoadChildren last,
 * because the page control records earlier changes without firing its handlers. The drop-down
 * panel and the chevron panel share templated checks for folding, accelerators and focus. The snap
 * line, image list and click handler tests build their own widgets. Many expected numbers rest on
 * the bar and title heights at the small font, which is therefore set before sizes are read.
 */
#include "components/imagelist.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "mousedriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A font whose line is at most 16 pixels high, so the bars take their minimum sizes.
QFont SmallFont()
{
    // Qt substitutes another family when this one is missing. The tests of bar and title sizes
    // therefore assert the height of the line first, so that an unsuitable font stops them there
    // and not at a misleading number further down.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    return f;
}

struct PanelControlFixture : ::testing::Test
{
    // Owns the pages as their Qt parent. A test that deletes a page itself must take it out of the
    // list below as well.
    std::unique_ptr<TOstraDevPanelControl> pc = std::make_unique<TOstraDevPanelControl>();
    // Plain pointers in order of creation. The order stays the same when a page moves inside the
    // control, so an index here can differ from the page's PanelIndex.
    QList<TOstraDevPCPanel*> pages;
    int changes = 0;

    // Keeps the order in which a loaded form is built up: font, handler, pages, size, active
    // index, and the end of loading last. Setting the index after LoadChildren would count as a
    // change and shift the totals that tests compare. With a count of 0 no index is set, and the
    // control stays without an active page.
    void Build(int count, int width = 300, int height = 200)
    {
        pc->setFont(SmallFont());
        pc->OnPanelChange = [this](QObject*) { ++changes; };
        for (int i = 0; i < count; ++i) {
            auto* page = new TOstraDevPCPanel(pc.get());
            page->SetCaption(QStringLiteral("Seite %1").arg(i));
            pages << page;
        }
        pc->resize(width, height);
        // As a stored form would record it; a new control has no active page.
        if (count > 0)
            pc->SetActiveIndex(0);
        LoadChildren(pc.get());
    }

    // Indices of the pages that are shown.
    QList<int> Shown() const
    {
        // IsShown is asked instead of isVisible because these tests do not put the control on
        // screen, and a widget whose parent is not visible is not visible either.
        QList<int> result;
        for (int i = 0; i < pages.size(); ++i)
            if (IsShown(pages[i]))
                result << i;
        return result;
    }
};

} // namespace

TEST_F(PanelControlFixture, SizesFollowFontAndImageList)
{
    Build(2);
    ASSERT_LE(QFontMetrics(pc->font()).height(), 16);
    // With the line within 16 pixels the header takes 24 and the footer 26, which leaves 200 - 24
    // - 26 = 150 pixels for the page. The minimum height of 70 is both bars plus 20.
    EXPECT_EQ(pc->HeadHeight(), 24);
    EXPECT_EQ(pc->FootHeight(), 26);
    EXPECT_EQ(pc->MinWidth(), 62);
    EXPECT_EQ(pc->MinHeight(), 70);
    EXPECT_EQ(pc->PageRect(), QRect(0, 24, 300, 200 - 24 - 26));

    // Bounds below the minimum are raised in both directions, so 10 x 10 becomes 62 x 70.
    pc->SetBounds(0, 0, 10, 10);
    EXPECT_EQ(pc->size(), QSize(62, 70));

    // The image height drives the footer, here 32 + 6 = 38, and a taller footer also raises the
    // minimum width. The list is local and goes before pc does, since the fixture outlives the
    // test body.
    TImageList images(32, 32);
    pc->SetImages(&images);
    EXPECT_EQ(pc->FootHeight(), 38);
    EXPECT_EQ(pc->MinWidth(), 76);

    // Room for the image and every header button in a square as high as the header.
    pc->HeaderOptions()->SetButtons({hbsHelp, hbsClose, hbsMinimize, hbsMaximize});
    // 24 * 6 = 144 exceeds the 76 needed without buttons, so here the header decides the minimum
    // width.
    EXPECT_EQ(pc->MinWidth(), 24 * (1 + 1 + 4));
    pc->HeaderOptions()->SetButtons({});

    // A hidden bar counts with height 0, so the page area grows to the whole control. The size is
    // read back because the steps above have changed it from the 300 x 200 of Build.
    pc->HeaderOptions()->SetVisible(false);
    pc->FooterOptions()->SetVisible(false);
    EXPECT_EQ(pc->HeadHeight(), 0);
    EXPECT_EQ(pc->FootHeight(), 0);
    EXPECT_EQ(pc->PageRect(), QRect(QPoint(0, 0), pc->size()));
}

TEST_F(PanelControlFixture, HeaderButtonsArePlacedFromTheRight)
{
    Build(1, 200);
    pc->HeaderOptions()->SetButtons({hbsClose, hbsMinimize});
    // Buttons are 20 pixel squares, the header's 24 less 2 above and below, with gaps of 2 pixels:
    // 200 - 2 - 20 = 178, then 178 - 2 - 20 = 156. The caption ends 2 pixels before the leftmost
    // button. QRect::right() names the last pixel inside, so an end at 154 reads as 153.
    EXPECT_EQ(pc->HeaderButtonRect(hbsClose), QRect(178, 2, 20, 20));
    EXPECT_EQ(pc->HeaderButtonRect(hbsMinimize), QRect(156, 2, 20, 20));
    EXPECT_TRUE(pc->HeaderButtonRect(hbsHelp).isEmpty());
    EXPECT_EQ(pc->HeaderTextRect().right(), 153);

    std::vector<TOstraDevPCHButton> clicked;
    pc->OnHeaderButtonClick = [&](QObject* sender, TOstraDevPCHButton b) {
        EXPECT_EQ(sender, pc.get());
        clicked.push_back(b);
    };
    int pageClicks = 0;
    pages[0]->OnClick = [&](QObject*) { ++pageClicks; };
    // x = 185 lies in the close button (178 to 197) and x = 160 in the minimize button (156 to
    // 175). x = 40 is on the caption, where the click goes to the OnClick of the active page and
    // not to OnHeaderButtonClick.
    ClickAt(pc.get(), QPoint(185, 10));
    ClickAt(pc.get(), QPoint(160, 10));
    ClickAt(pc.get(), QPoint(40, 10));
    EXPECT_EQ(clicked, (std::vector<TOstraDevPCHButton>{hbsClose, hbsMinimize}));
    EXPECT_EQ(pageClicks, 1);

    // Pressed on a button and released on the caption: nothing.
    DragClick(pc.get(), QPoint(185, 10), QPoint(40, 10));
    EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(PanelControlFixture, FooterShowsTheIconsAroundTheActivePage)
{
    // 140 pixels leave room for four icons between the arrows.
    Build(10, 140);
    const struct
    {
        // The strip shows two pages before the active one and one after it, and is pushed back
        // inside the range at the ends. Active 5 gives 3 to 6; active 9 would give 7 to 10 and is
        // moved to 6 to 9; active 0 gives 0 to 3.
        int active;
        QList<int> icons;
    } cases[] = {{5, {3, 4, 5, 6}}, {9, {6, 7, 8, 9}}, {0, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        pc->SetActiveIndex(c.active);
        // A page outside the strip has an empty IconRect, so collecting the non-empty ones gives
        // the strip as page indices.
        QList<int> withIcon;
        for (int i = 0; i < pages.size(); ++i)
            if (!pages[i]->IconRect().isEmpty())
                withIcon << i;
        EXPECT_EQ(withIcon, c.icons) << "active " << c.active;
    }
    // Icons run left to right in page order from the first one shown.
    pc->SetActiveIndex(5);
    EXPECT_LT(pages[3]->IconRect().left(), pages[6]->IconRect().left());
    EXPECT_FALSE(pc->LeftArrowRect().isEmpty());
}

TEST_F(PanelControlFixture, FooterArrowsAndIconsSwitchPages)
{
    Build(3);
    ASSERT_EQ(pc->ActiveIndex(), 0);
    // The arrows wrap around: left from page 0 of 3 leads to page 2, and right from there back to
    // 0. The rectangles are asked for again before each click because the strip can move with the
    // active page.
    ClickAt(pc.get(), pc->LeftArrowRect().center());
    EXPECT_EQ(pc->ActiveIndex(), 2);
    ClickAt(pc.get(), pc->RightArrowRect().center());
    EXPECT_EQ(pc->ActiveIndex(), 0);
    ClickAt(pc.get(), pages[1]->IconRect().center());
    EXPECT_EQ(pc->ActiveIndex(), 1);
    EXPECT_EQ(Shown(), QList<int>{1});
    // The page left behind is disabled as well as hidden.
    EXPECT_FALSE(pages[0]->isEnabled());
    // Three clicks make three changes. The index set in Build came before the end of loading and
    // is not among them.
    EXPECT_EQ(changes, 3);
}

TEST_F(PanelControlFixture, ActiveIndexWrapsAndNegativeShowsNoPage)
{
    Build(5);
    // An index past the end is taken modulo the count, 7 % 5 = 2. A negative one means no page and
    // is stored as -1, so -3 reads back as -1.
    pc->SetActiveIndex(7);
    EXPECT_EQ(pc->ActiveIndex(), 2);
    EXPECT_EQ(Shown(), QList<int>{2});
    pc->Select(selPrior);
    EXPECT_EQ(pc->ActiveIndex(), 1);
    pc->Select(selLast);
    EXPECT_EQ(pc->ActiveIndex(), 4);
    pc->Select(selNext);
    EXPECT_EQ(pc->ActiveIndex(), 0);
    pc->SetActiveIndex(-3);
    EXPECT_EQ(pc->ActiveIndex(), -1);
    EXPECT_TRUE(Shown().isEmpty());
    // GetPanel does not wrap as SetActiveIndex does: index 5 of five pages gives null.
    EXPECT_EQ(pc->GetPanel(5), nullptr);
    EXPECT_EQ(pc->GetPanel(-1), nullptr);
}

TEST_F(PanelControlFixture, KeysOnAPageSelectPages)
{
    Build(4);
    // The cases form a chain, each starting on the page the one before ended on, so their order
    // matters. Down from 3 wraps to 0, PageUp from 0 wraps to 3, and Left from 0 wraps to 3.
    const struct
    {
        int key;
        int expected;
    } cases[] = {
        {Qt::Key_End, 3}, {Qt::Key_Down, 0}, {Qt::Key_PageUp, 3}, {Qt::Key_Home, 0}, {Qt::Key_Left, 3}};
    for (const auto& c : cases) {
        // The key goes to the active page, not to the control, so the page has to pass it on to
        // its panel control.
        PressKey(pages[pc->ActiveIndex()], c.key);
        EXPECT_EQ(pc->ActiveIndex(), c.expected) << c.key;
    }
}

TEST_F(PanelControlFixture, VetoedChangeKeepsTheOldPage)
{
    Build(3);
    int asked = 0;
    // The answer travels back through the reference: clearing allow is the whole veto, and index,
    // shown page and OnPanelChange are then left alone.
    pc->OnPanelChanging = [&](QObject*, int desired, bool& allow) {
        ++asked;
        EXPECT_EQ(desired, 2);
        allow = false;
    };
    pc->SetActiveIndex(2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pc->ActiveIndex(), 0);
    EXPECT_EQ(Shown(), QList<int>{0});
    EXPECT_EQ(changes, 0);

    // Showing the page that is already shown asks nothing and reports nothing.
    pc->SetActiveIndex(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(PanelControlFixture, PanelChangeFiresOnlyAfterLoaded)
{
    // Build is not used because it would record index 0, and because OnPanelChanging must be in
    // place before loading ends.
    pc->setFont(SmallFont());
    pc->OnPanelChange = [this](QObject*) { ++changes; };
    int changing = 0;
    pc->OnPanelChanging = [&](QObject*, int, bool&) { ++changing; };
    for (int i = 0; i < 3; ++i)
        pages << new TOstraDevPCPanel(pc.get());
    pc->SetActiveIndex(1);
    EXPECT_EQ(pc->ActiveIndex(), 1) << "recorded while loading";

    LoadChildren(pc.get());
    EXPECT_EQ(pc->Count(), 3);
    EXPECT_EQ(Shown(), QList<int>{1});
    EXPECT_EQ(changes, 0);

    // One switch after loading asks once and reports once. The counts stayed at zero before
    // because of the loading state, not because a handler was missing.
    pc->SetActiveIndex(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changing, 1);
}

TEST_F(PanelControlFixture, PagesHiddenShownOrRemovedByCode)
{
    Build(1);
    changes = 0;
    // With a single page there is nothing to switch to, so hiding it selects the same page again,
    // which counts as one change.
    pages[0]->hide();
    EXPECT_TRUE(IsShown(pages[0])) << "the only page comes back";
    EXPECT_EQ(changes, 1);

    auto* second = pc->NewPanel();
    pages << second;
    // A page made by NewPanel gets its position as image index, 1 for the second page.
    EXPECT_EQ(second->ImageIndex(), 1);
    EXPECT_EQ(pc->ActiveIndex(), 0) << "a new page is not activated";
    // Calling show() on a page selects it, and hide() on the active page moves on to another one.
    // Code that shows or hides pages directly therefore keeps the active index in step.
    second->show();
    EXPECT_EQ(pc->ActiveIndex(), 1);
    EXPECT_EQ(Shown(), QList<int>{1});

    second->hide();
    EXPECT_EQ(pc->ActiveIndex(), 0);
    EXPECT_EQ(Shown(), QList<int>{0});

    // Removing the active page leaves no page shown.
    delete pages.takeFirst();
    // The pointer left the list before the page was deleted, so Shown() does not reach a freed
    // page. Unlike after hide(), the remaining page is not activated in its place.
    EXPECT_EQ(pc->Count(), 1);
    EXPECT_EQ(pc->ActiveIndex(), -1);
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(PanelControlFixture, MovingPagesKeepsTheActivePage)
{
    Build(3);
    pc->SetActiveIndex(1);
    // Position -1 means the end, so the order becomes 0, 2, 1. The active index follows its page
    // from 1 to 2; were it to stay, another page would come to the front.
    pages[1]->SetPanelIndex(-1);
    EXPECT_EQ(pages[1]->PanelIndex(), 2);
    EXPECT_EQ(pc->ActiveIndex(), 2);
    EXPECT_EQ(pc->GetPanel(0), pages[0]);
    EXPECT_EQ(pc->GetPanel(1), pages[2]);

    TOstraDevPanelControl other;
    other.DoLoaded();
    // Leaving the control closes the gap there: the order is now 2, 1 and the active page drops
    // from index 2 to 1. Ownership moves with the Qt parent, so the local control destroys this
    // page at the end of the test.
    pages[0]->SetPanelControl(&other);
    EXPECT_EQ(pc->Count(), 2);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(pages[0]->parentWidget(), &other);
    EXPECT_EQ(pc->ActiveIndex(), 1);
    // Null is ignored, and the page stays with its present control.
    pages[0]->SetPanelControl(nullptr);
    EXPECT_EQ(pages[0]->PanelControl(), &other);
}

TEST_F(PanelControlFixture, WithoutActivePageTheHeaderClickIsTheControlsClick)
{
    // Without pages nothing can take a header click, so it falls to the control's own OnClick.
    // With an active page the same point reached the page in the header button test.
    Build(0);
    pc->SetCaption(QStringLiteral("Navigation"));
    int clicks = 0;
    pc->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, pc.get());
        ++clicks;
    };
    ClickAt(pc.get(), QPoint(40, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(PanelControlOptions, AssignCopiesEveryValueAndNotifiesOnce)
{
    TOstraDevHeaderOptions a, b;
    int notified = 0;
    a.OnChange = [&] { ++notified; };
    // A new options object already has false here, so nothing changes. Assign below copies several
    // differing values but fires a single time, which spares the owner a new layout per value.
    a.SetRounded(false);
    EXPECT_EQ(notified, 0) << "an unchanged value does not notify";
    b.SetButtons({hbsHelp});
    b.SetGradient(grdNone);
    b.SetEllipsis(false);
    a.Assign(b);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(a.Get() == b.Get());
    // The set is kept as bits with hbsHelp at bit 0, so the value 1 means that this button alone
    // was copied.
    EXPECT_EQ(a.Buttons().Bits(), 1u);
}

// --- folding panels ----------------------------------------------------------------------

#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevdropdownpanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

TEST(DropDownPanel, TitleSizeAndExpandHeight)
{
    TOstraDevDropDownPanel panel;
    panel.setFont(SmallFont());
    ASSERT_LE(QFontMetrics(panel.font()).height(), 16);
    EXPECT_EQ(panel.TitleHeight(), 24);
    EXPECT_TRUE(panel.Expanded());
    EXPECT_EQ(panel.height(), 192);

    panel.SetTitleStyle({tsEllipsis});
    panel.SetUserSymbol(usClose);
    panel.SetExpandSymbol(esArrows);
    // The narrowest panel still fits one letter with the ellipsis, two symbols of 20 pixels and 4
    // pixels at either side. The symbols are placed from the right edge, 2 pixels in, and the
    // expand symbol gives way to the user symbol by one square.
    EXPECT_EQ(panel.MinWidth(),
              QFontMetrics(panel.font()).horizontalAdvance(QStringLiteral("X...")) + 4 + 20 + 20 + 4);
    EXPECT_EQ(panel.UserSymbolRect(), QRect(panel.width() - 2 - 20, 2, 20, 20));
    EXPECT_EQ(panel.ExpandSymbolRect(), QRect(panel.width() - 2 - 40, 2, 20, 20));

    // The unfolded height cannot fall below the title, so 10 becomes 24.
    panel.SetExpandHeight(10);
    EXPECT_EQ(panel.ExpandHeight(), 24);
    // While the panel is unfolded, SetBounds also stores its height as ExpandHeight. While it is
    // folded the requested 250 is dropped: 24 stays on screen and the stored 300 comes back with
    // the next unfolding.
    panel.SetBounds(0, 0, 200, 300);
    EXPECT_EQ(panel.ExpandHeight(), 300);
    EXPECT_EQ(panel.height(), 300);
    panel.SetExpanded(false);
    EXPECT_EQ(panel.height(), 24);
    panel.SetBounds(0, 0, 200, 250);
    EXPECT_EQ(panel.height(), 24);
    EXPECT_EQ(panel.ExpandHeight(), 300);
    panel.SetExpanded(true);
    EXPECT_EQ(panel.height(), 300);
}

TEST(DropDownPanel, ClicksOnTitleAndSymbol)
{
    TOstraDevDropDownPanel panel;
    panel.setFont(SmallFont());
    panel.SetBounds(0, 0, 200, 150);
    panel.SetUserSymbol(usClose);
    int expands = 0, collapses = 0, titleClicks = 0, symbolClicks = 0;
    panel.OnExpand = [&](QObject*) { ++expands; };
    panel.OnCollapse = [&](QObject*) { ++collapses; };
    panel.OnTitleClick = [&](QObject*) { ++titleClicks; };
    panel.OnUserSymbolClick = [&](QObject*) { ++symbolClicks; };

    // Both points are taken once and used in either state. They lie in the title at the top, which
    // folding leaves in place.
    const QPoint caption = panel.CaptionRect().center();
    const QPoint symbol = panel.UserSymbolRect().center();
    ClickAt(&panel, caption);
    EXPECT_FALSE(panel.Expanded());
    EXPECT_EQ(collapses, 1);
    // The symbol lies inside the title but has its own handler: the click neither folds nor counts
    // as a title click.
    ClickAt(&panel, symbol);
    EXPECT_EQ(symbolClicks, 1);
    EXPECT_FALSE(panel.Expanded());
    // A press on the symbol released over the caption fires nothing.
    DragClick(&panel, symbol, caption);
    EXPECT_EQ(symbolClicks, 1);
    EXPECT_EQ(titleClicks, 1);
    // Space runs the same path as a click on the title, so it counts in titleClicks too and brings
    // back the height of 150 from before the folding.
    PressKey(&panel, Qt::Key_Space);
    EXPECT_TRUE(panel.Expanded());
    EXPECT_EQ(expands, 1);
    EXPECT_EQ(panel.height(), 150);

    // Ctrl+Space reaches the symbol even without one shown.
    panel.SetUserSymbol(usNone);
    PressKey(&panel, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(symbolClicks, 2);

    // The lock stops folding by the title and by SetExpanded, but OnTitleClick still fires. That
    // makes three title clicks: caption, Space, caption.
    panel.SetExpandLock(true);
    ClickAt(&panel, caption);
    panel.SetExpanded(false);
    EXPECT_TRUE(panel.Expanded());
    EXPECT_EQ(titleClicks, 3);
    EXPECT_EQ(collapses, 1);
}

TEST(DropDownPanel, MovablePanelIsDraggedByItsTitle)
{
    QWidget parent;
    parent.resize(400, 400);
    auto* panel = new TOstraDevDropDownPanel(&parent);
    panel->setFont(SmallFont());
    panel->SetBounds(10, 10, 150, 100);
    int titleClicks = 0;
    panel->OnTitleClick = [&](QObject*) { ++titleClicks; };

    // Not movable: the press and release on the title fold the panel.
    DragClick(panel, QPoint(20, 10), QPoint(60, 10));
    // Press and release both lie in the title, so this is an ordinary title click. It is the one
    // counted at the end.
    EXPECT_EQ(panel->pos(), QPoint(10, 10));
    EXPECT_FALSE(panel->Expanded());
    panel->SetExpanded(true);

    panel->SetMovable(true);
    SendMouse(panel, QEvent::MouseMove, QPoint(20, 10));
    SendMouse(panel, QEvent::MouseButtonPress, QPoint(20, 10));
    SendMouse(panel, QEvent::MouseMove, QPoint(25, 12), Qt::LeftButton); // the drag starts here
    // The panel moves by the distance from the point where the drag started: (65, 32) - (25, 12) =
    // (40, 20), which takes it from (10, 10) to (50, 30). The short way from the press at (20, 10)
    // is not part of it.
    SendMouse(panel, QEvent::MouseMove, QPoint(65, 32), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(50, 30));
    // A position outside the parent's client area does not move it.
    SendMouse(panel, QEvent::MouseMove, QPoint(-200, 12), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(50, 30));
    SendMouse(panel, QEvent::MouseButtonRelease, QPoint(25, 12));
    EXPECT_TRUE(panel->Expanded()) << "ending a drag is no title click";
    EXPECT_EQ(titleClicks, 1);
}

TEST(DropDownPanel, InternalFoldingFiresNothing)
{
    TOstraDevCustomDropDownPanel panel;
    EXPECT_FALSE(panel.Expanded()) << "the base starts folded";
    int events = 0;
    // One counter serves both handlers, so a single zero covers folding and unfolding.
    panel.OnExpand = panel.OnCollapse = [&](QObject*) { ++events; };
    panel.InternalExpand();
    panel.InternalCollapse();
    EXPECT_EQ(events, 0);
}

// Folding hides the children; unfolding brings back only those nobody hid on purpose.
template <class Panel> void CheckFoldKeepsHiddenChildrenHidden(bool onScreen)
{
    QWidget window;
    auto* panel = new Panel(&window);
    auto* shown = new QLabel(QStringLiteral("a"), panel);
    auto* hiddenOnPurpose = new QLabel(QStringLiteral("b"), panel);
    auto* hiddenWhileFolded = new QLabel(QStringLiteral("c"), panel);
    hiddenOnPurpose->hide();
    if (onScreen)
        window.show();
    panel->SetExpanded(false);
    for (QLabel* child : {shown, hiddenOnPurpose, hiddenWhileFolded})
        EXPECT_FALSE(IsShown(child)) << child->text().toStdString();
    // Rights applied to a folded panel.
    hiddenWhileFolded->hide();
    // Folding twice does not forget what to bring back.
    panel->SetExpanded(false);
    // Hiding and showing the whole panel (a page switch) keeps the children folded away.
    panel->hide();
    // When Qt shows a parent it also shows the children that were not hidden explicitly. Folding
    // therefore has to leave an explicit hide on them, or they would appear over a panel that is
    // only as high as its title.
    panel->show();
    EXPECT_FALSE(IsShown(shown));

    panel->SetExpanded(true);
    EXPECT_TRUE(IsShown(shown));
    EXPECT_FALSE(IsShown(hiddenOnPurpose)) << "a control hidden on purpose stays hidden";
    EXPECT_FALSE(IsShown(hiddenWhileFolded)) << "a control hidden while folded stays hidden";
    // isVisible also depends on the window, so it can be checked only in the run that has shown
    // it.
    if (onScreen) {
        EXPECT_TRUE(shown->isVisible());
    }

    // A control shown again by code comes back with the next unfolding.
    panel->SetExpanded(false);
    // The last call made on a child decides: this show() cancels the hide() made during the first
    // folding, while the child hidden before that stays away.
    hiddenWhileFolded->show();
    panel->SetExpanded(true);
    EXPECT_TRUE(IsShown(hiddenWhileFolded));
    EXPECT_FALSE(IsShown(hiddenOnPurpose));
}

TEST(FoldingPanels, UnfoldShowsOnlyChildrenThatWereShown)
{
    for (bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "on screen" : "not yet shown");
        CheckFoldKeepsHiddenChildrenHidden<TOstraDevDropDownPanel>(onScreen);
        CheckFoldKeepsHiddenChildrenHidden<TOstraDevChevronPanel>(onScreen);
    }
}

// The caption's accelerator folds and unfolds the panel.
template <class Panel> void CheckCaptionAccelerator()
{
    Panel panel;
    panel.SetCaption(QStringLiteral("&Daten"));
    // The & in the caption makes D the access key, which becomes a QShortcut owned by the panel.
    // The word template is needed because the type of panel depends on the template parameter.
    auto* shortcut = panel.template findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::ALT | Qt::Key_D));
    const bool before = panel.Expanded();
    // Emitting the signal directly needs neither a visible window nor the focus, both of which a
    // real key press would.
    emit shortcut->activated();
    EXPECT_NE(panel.Expanded(), before);
    panel.SetCaption(QStringLiteral("Ohne"));
    // No event loop runs in between, so the old shortcut must be gone at once. One handed to
    // deleteLater would still be found here.
    EXPECT_EQ(panel.template findChild<QShortcut*>(), nullptr);
}

TEST(FoldingPanels, NewExpandHeightShowsNoChildOfAnUnfoldedPanel)
{
    QWidget window;
    auto* panel = new TOstraDevDropDownPanel(&window);
    window.show();
    // Qt leaves a child added to a visible parent hidden until show() is called. A new height must
    // not run the step that brings children back, or this label would appear too early.
    auto* notYetShown = new QLabel(QStringLiteral("später"), panel);
    panel->SetExpandHeight(300);
    EXPECT_FALSE(notYetShown->isVisible());
}

TEST(FoldingPanels, PageSwitchedWhileFoldedAwayIsShownOnUnfolding)
{
    TOstraDevChevronPanel panel;
    auto* pc = new TOstraDevPanelControl(&panel);
    auto* first = new TOstraDevPCPanel(pc);
    auto* second = new TOstraDevPCPanel(pc);
    LoadChildren(pc);
    pc->SetActiveIndex(0);
    // Folding hides the whole panel control, so the page switch happens while its parent keeps it
    // away. Unfolding has to bring the page chosen meanwhile, not the one in front at the time of
    // folding.
    panel.SetExpanded(false);
    pc->SetActiveIndex(1);
    panel.SetExpanded(true);
    EXPECT_TRUE(IsShown(pc));
    EXPECT_TRUE(IsShown(second));
    EXPECT_FALSE(IsShown(first));
}

// Unfolding by the title takes the focus; a panel that has it passes it to its first child,
// never to a control outside the panel.
template <class Panel> void CheckUnfoldingFocus()
{
    QWidget window;
    auto* panel = new Panel(&window);
    panel->SetTabStop(true);
    auto* outside = new QLineEdit(&window);
    auto* inside = new QLineEdit(panel);
    window.show();
    // A widget reports hasFocus() only in the active window, so the window is activated before the
    // focus is checked.
    QApplication::setActiveWindow(&window);

    outside->setFocus();
    panel->SetExpanded(false);
    panel->TitleClick();
    EXPECT_TRUE(panel->hasFocus());

    // The panel has held the focus since the step before, so the same click now hands it on to the
    // field inside.
    panel->SetExpanded(false);
    panel->TitleClick();
    EXPECT_TRUE(inside->hasFocus());

    // Hidden before the folding, the field stays hidden after it and cannot take the focus.
    inside->hide();
    panel->setFocus();
    panel->SetExpanded(false);
    panel->TitleClick();
    EXPECT_TRUE(panel->hasFocus()) << "without a child to take it the panel keeps the focus";
}

TEST(FoldingPanels, UnfoldingByTheTitleTakesTheFocus)
{
    CheckUnfoldingFocus<TOstraDevDropDownPanel>();
    CheckUnfoldingFocus<TOstraDevChevronPanel>();
}

TEST(FoldingPanels, CaptionAcceleratorRunsTheTitleClick)
{
    CheckCaptionAccelerator<TOstraDevDropDownPanel>();
    CheckCaptionAccelerator<TOstraDevChevronPanel>();
}

TEST(ChevronPanel, TitleSizeResizeAndClicks)
{
    TOstraDevChevronPanel panel;
    panel.setFont(SmallFont());
    const QFontMetrics fm(panel.font());
    ASSERT_LE(fm.height() + 8, 20);
    // The title takes 21 pixels as long as the line plus 8 does not exceed 20, which the assertion
    // above makes sure of. The chevron is a square of the same 21 pixels, the last term of the
    // minimum width.
    EXPECT_EQ(panel.TitleHeight(), 21);
    EXPECT_EQ(panel.MinWidth(), fm.horizontalAdvance(QStringLiteral("X...")) + 8 + 21);
    EXPECT_TRUE(panel.Expanded());
    EXPECT_EQ(panel.height(), 180);

    panel.SetBounds(0, 0, 200, 250);
    EXPECT_EQ(panel.ExpandHeight(), 250);
    int titleClicks = 0, clicks = 0;
    panel.OnTitleClick = [&](QObject*) { ++titleClicks; };
    panel.OnClick = [&](QObject*) { ++clicks; };
    ClickAt(&panel, QPoint(100, 10));
    EXPECT_FALSE(panel.Expanded());
    EXPECT_EQ(panel.height(), 21);
    panel.SetBounds(0, 0, 200, 400);
    EXPECT_EQ(panel.height(), 21);
    // Folded, the panel is 21 pixels high, so a release at y = 30 is outside it and no click
    // results.
    DragClick(&panel, QPoint(100, 10), QPoint(100, 30));
    EXPECT_EQ(titleClicks, 1);
    EXPECT_EQ(clicks, 0);
    PressKey(&panel, Qt::Key_Space);
    EXPECT_TRUE(panel.Expanded());
    EXPECT_EQ(panel.height(), 250);
    // Below the title a click goes to OnClick. The second title click is the one made with Space.
    ClickAt(&panel, QPoint(100, 100));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(titleClicks, 2);
}

TEST(ChevronPanel, ChevronSideAndColours)
{
    TOstraDevChevronPanel panel;
    panel.SetBounds(0, 0, 200, 100);
    // The height is read and not written as a number because this test does not set the small
    // font.
    const int h = panel.TitleHeight();
    EXPECT_EQ(panel.ChevronRect(), QRect(0, 0, h, h)) << "right alignment puts the chevron left";
    panel.SetAlignment(taLeftJustify);
    EXPECT_EQ(panel.ChevronRect(), QRect(200 - h, 0, h, h));
    EXPECT_LT(panel.CaptionRect().right(), 200 - h);

    panel.setEnabled(false);
    const auto c = panel.CurrentTitleColors();
    EXPECT_EQ(c.text, clGrayText);
    EXPECT_EQ(c.symbol, MixColors(clBtnText, clSilver));
    EXPECT_EQ(c.button, MixColors(clBtnFace, clSilver));
}

// --- snap line ---------------------------------------------------------------------------

#include "components/panels/ostradevsnapline.h"

#include <QHBoxLayout>

TEST(SnapLine, SnapsAndRestoresItsParent)
{
    // The snapped size is the edge plus the line's own thickness of 7, for example 20 + 7 = 27. A
    // line at the top snaps the parent's height, one at the left or right its width.
    const struct
    {
        TAlign align;
        int edge;
        int snapped;
    } cases[] = {{alLeft, 0, 7}, {alLeft, 20, 27}, {alTop, 0, 7}, {alRight, 5, 12}};
    for (const auto& c : cases) {
        QWidget parent;
        parent.resize(250, 250);
        auto* line = new TOstraDevSnapLine(&parent);
        line->SetAlignSnap(c.align);
        line->SetEdgeSize(c.edge);
        LoadChildren(&parent);
        int changes = 0;
        line->OnChange = [&](QObject*) { ++changes; };
        const bool vertical = c.align == alTop;
        auto size = [&] { return vertical ? parent.height() : parent.width(); };

        // The hint tells what the next click does: fold in while the parent is open, fold out
        // while it is snapped.
        EXPECT_EQ(line->Hint(), QStringLiteral("Einklappen"));
        line->Click();
        EXPECT_EQ(size(), c.snapped) << c.align;
        EXPECT_EQ(line->Hint(), QStringLiteral("Ausklappen"));
        line->Click();
        EXPECT_EQ(size(), 250);
        EXPECT_EQ(line->Hint(), QStringLiteral("Einklappen"));
        EXPECT_EQ(changes, 2);
    }
}

TEST(SnapLine, SitsAlongItsEdgeAndKeepsItsThickness)
{
    QWidget parent;
    parent.resize(300, 200);
    auto* line = new TOstraDevSnapLine(&parent);
    EXPECT_EQ(line->geometry(), QRect(0, 0, 7, 200));
    // alNone is no edge to snap to and falls back to alLeft. In the same way a thickness of 3 is
    // raised to 6.
    line->SetAlignSnap(alNone);
    EXPECT_EQ(line->AlignSnap(), alLeft);
    line->SetSnapSize(3);
    EXPECT_EQ(line->SnapSize(), 6);
    EXPECT_EQ(line->width(), 6);
    line->SetAlignSnap(alBottom);
    EXPECT_EQ(line->geometry(), QRect(0, 194, 300, 6));
    // Qt holds back resize events of a hidden widget until it is shown. The parent must be on
    // screen for the line to follow the new size at once.
    parent.show();
    parent.resize(400, 300);
    EXPECT_EQ(line->geometry(), QRect(0, 294, 400, 6));
}

TEST(SnapLine, ParentResizedWhileSnappedCountsAsOpen)
{
    QWidget parent;
    parent.resize(250, 100);
    auto* line = new TOstraDevSnapLine(&parent);
    line->Click();
    ASSERT_EQ(parent.width(), 7);
    // A parent made wider by other means is no longer snapped. The next click therefore snaps it
    // again and remembers 180, where restoring would have brought back the outdated 250.
    parent.resize(180, 100);
    line->Click();
    EXPECT_EQ(parent.width(), 7);
    EXPECT_EQ(line->ParentSize(), 180);
}

TEST(SnapLine, ParentInALayoutIsHeldAtTheSnappedSize)
{
    QWidget window;
    auto* box = new QHBoxLayout(&window);
    auto* side = new QWidget;
    // A fixed width sets minimum and maximum alike. Snapping has to replace both, since either the
    // old minimum or the layout would otherwise keep the widget wide.
    side->setFixedWidth(250);
    box->addWidget(new QWidget);
    box->addWidget(side);
    window.resize(600, 300);
    auto* line = new TOstraDevSnapLine(side);
    line->Click();
    EXPECT_EQ(side->maximumWidth(), 7);
    line->Click();
    EXPECT_EQ(side->maximumWidth(), 250);

    // A parent with limits of its own, not a fixed size, gets them back.
    side->setMinimumWidth(120);
    side->setMaximumWidth(400);
    window.resize(700, 300);
    line->Click();
    EXPECT_EQ(side->minimumWidth(), 7);
    EXPECT_EQ(side->maximumWidth(), 7);
    line->Click();
    EXPECT_EQ(side->minimumWidth(), 120);
    EXPECT_EQ(side->maximumWidth(), 400);
}

// --- outlook bar -------------------------------------------------------------------------

#include "components/panels/ostradevolbcontrol.h"

namespace {

struct OutlookBarFixture : ::testing::Test
{
    std::unique_ptr<TOstraDevOLBControl> bar = std::make_unique<TOstraDevOLBControl>();
    QList<TOstraDevOlbPanel*> panels;

    void Build(int count, int height = 400)
    {
        bar->setFont(SmallFont());
        bar->resize(200, height);
        for (int i = 0; i < count; ++i)
            panels << new TOstraDevOlbPanel(bar.get());
        // No panel is chosen here: the bar itself unfolds the first one when loading ends.
        LoadChildren(bar.get());
    }

    QList<int> Unfolded() const
    {
        // A list and not a single index, so that two unfolded panels, or none, show up in a
        // comparison.
        QList<int> result;
        for (int i = 0; i < panels.size(); ++i)
            if (panels[i]->Expanded())
                result << i;
        return result;
    }
};

} // namespace

TEST_F(OutlookBarFixture, UnfoldsTheFirstPanelAndFillsTheBar)
{
    Build(3);
    ASSERT_EQ(panels[0]->TitleHeight(), 24);
    EXPECT_EQ(bar->PanelCount(), 3);
    EXPECT_EQ(Unfolded(), QList<int>{0});
    EXPECT_EQ(bar->PanelIndex(), 0);
    // The unfolded panel gets what the other titles leave: 400 - 2 * 24 = 352. The second title
    // then starts at 352 and the third at 376. At a height of 500 the same sum gives 452 and 476.
    EXPECT_EQ(bar->PanelOptions()->ExpandHeight(), 352);
    EXPECT_EQ(panels[0]->geometry(), QRect(0, 0, 200, 352));
    EXPECT_EQ(panels[1]->geometry(), QRect(0, 352, 200, 24));
    EXPECT_EQ(panels[2]->geometry(), QRect(0, 376, 200, 24));

    bar->SetBounds(0, 0, 200, 500);
    EXPECT_EQ(panels[0]->height(), 452);
    EXPECT_EQ(panels[2]->y(), 476);
}

TEST_F(OutlookBarFixture, TitleClicksSwitchTheUnfoldedPanel)
{
    Build(3);
    int expands = 0, titleClicks = 0;
    for (auto* p : panels) {
        p->OnExpand = p->OnCollapse = [&](QObject*) { ++expands; };
        p->OnTitleClick = [&](QObject*) { ++titleClicks; };
    }
    ClickAt(panels[0], QPoint(50, 10));
    EXPECT_EQ(Unfolded(), QList<int>{0}) << "the unfolded panel stays unfolded";
    ClickAt(panels[1], QPoint(50, 10));
    EXPECT_EQ(Unfolded(), QList<int>{1});
    EXPECT_EQ(bar->PanelIndex(), 1);
    EXPECT_EQ(panels[1]->y(), 24);
    EXPECT_EQ(panels[2]->y(), 376);
    EXPECT_EQ(expands, 0) << "folding inside a bar is silent";
    EXPECT_EQ(titleClicks, 2);
}

TEST_F(OutlookBarFixture, PanelIndexAndAlwaysExpand)
{
    Build(3);
    // With AlwaysExpand on, -1 is raised to the first panel. An index past the end stops at the
    // last one, 5 becoming 2, and does not wrap as in the panel control.
    bar->SetPanelIndex(-1);
    EXPECT_EQ(Unfolded(), QList<int>{0});
    bar->SetPanelIndex(5);
    EXPECT_EQ(Unfolded(), QList<int>{2});

    bar->PanelOptions()->SetAlwaysExpand(false);
    bar->SetPanelIndex(-1);
    EXPECT_TRUE(Unfolded().isEmpty());
    EXPECT_EQ(bar->PanelIndex(), -1);
    panels[1]->SetExpanded(true);
    panels[1]->SetExpanded(false);
    EXPECT_TRUE(Unfolded().isEmpty());
}

TEST_F(OutlookBarFixture, FixedExpandHeightShrinksToTheRoomLeft)
{
    bar->PanelOptions()->SetAutoExpandHeight(false);
    bar->PanelOptions()->SetExpandHeight(200);
    Build(1, 150);
    // One panel has no other titles to leave room for, so the 200 asked for shrinks to the bar's
    // 150. The smaller value replaces the setting, and growing the bar to 400 does not bring 200
    // back.
    EXPECT_EQ(bar->PanelOptions()->ExpandHeight(), 150);
    bar->SetBounds(0, 0, 200, 400);
    EXPECT_EQ(bar->PanelOptions()->ExpandHeight(), 150);
    EXPECT_EQ(panels[0]->height(), 150);
}

TEST_F(OutlookBarFixture, MovingAndKeys)
{
    Build(3);
    // Positions are limited to the range, 10 to 2 and -5 to 0. The second move restores the
    // original order, so below the indices of panels match those of the bar again.
    panels[0]->SetOLBIndex(10);
    EXPECT_EQ(panels[0]->OLBIndex(), 2);
    EXPECT_EQ(bar->PanelIndex(), 2) << "the index follows the unfolded panel";
    panels[0]->SetOLBIndex(-5);
    EXPECT_EQ(panels[0]->OLBIndex(), 0);
    EXPECT_EQ(bar->GetPanel(1), panels[1]);

    // Up from the first panel wraps to the last, and Down from there back to the first.
    PressKey(panels[0], Qt::Key_Up);
    EXPECT_EQ(Unfolded(), QList<int>{2});
    PressKey(panels[2], Qt::Key_Down);
    EXPECT_EQ(Unfolded(), QList<int>{0});
}

TEST_F(OutlookBarFixture, SinglePanelAndEmptyBar)
{
    Build(1);
    PressKey(panels[0], Qt::Key_Up);
    PressKey(panels[0], Qt::Key_Down);
    EXPECT_EQ(Unfolded(), QList<int>{0});

    delete panels.takeFirst();
    EXPECT_EQ(bar->PanelCount(), 0);
    EXPECT_EQ(bar->PanelIndex(), -1);
    EXPECT_EQ(bar->MinWidth(), 8);
    EXPECT_EQ(bar->MinHeight(), 8);
}

TEST_F(OutlookBarFixture, PanelsShareTheFirstPanelsMargins)
{
    Build(2);
    panels[1]->SetMargins(QMargins(2, 4, 2, 4));
    panels[1]->SetAlignWithMargins(true);
    EXPECT_EQ(panels[0]->Margins(), QMargins(2, 4, 2, 4));
    EXPECT_TRUE(panels[0]->AlignWithMargins());
    // 400 - one other title - 2 panels x 8 pixels of margin
    EXPECT_EQ(bar->PanelOptions()->ExpandHeight(), 400 - 24 - 16);
    // The margins set on the second panel apply to the first as well: 200 - 2 - 2 = 196 pixels
    // wide, starting at y = 4. The second follows after 4 + 360 + 4 and its own 4, at y = 372.
    EXPECT_EQ(panels[0]->geometry(), QRect(2, 4, 196, 360));
    EXPECT_EQ(panels[1]->y(), 4 + 360 + 4 + 4);
}

TEST_F(OutlookBarFixture, ImageListGivesEveryPanelAnImageBox)
{
    Build(2);
    auto images = std::make_unique<TImageList>(16, 16);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images->Add(red);
    bar->SetImages(images.get());
    for (TOstraDevOlbPanel* p : panels)
        EXPECT_EQ(p->ImageRect(), QRect(2, 2, 20, 20));
    EXPECT_EQ(bar->MinWidth(), panels[0]->MinWidth());

    // The drawer fills the box with the image.
    QImage box(20, 20, QImage::Format_RGB32);
    box.fill(Qt::white);
    panels[1]->SetImageIndex(0);
    panels[1]->GetImage()(panels[1], box, 0);
    EXPECT_EQ(box.pixelColor(10, 10), QColor(Qt::red));

    // The list goes while the bar still refers to it, so the bar must drop the pointer and take
    // the image boxes away.
    images.reset();
    EXPECT_EQ(bar->Images(), nullptr);
    for (TOstraDevOlbPanel* p : panels)
        EXPECT_TRUE(p->ImageRect().isEmpty());
}

TEST(OutlookBarPanel, OutsideABarFoldsLikeADropDownPanel)
{
    TOstraDevOlbPanel panel;
    int expands = 0;
    panel.OnExpand = [&](QObject*) { ++expands; };
    panel.SetExpanded(true);
    EXPECT_TRUE(panel.Expanded());
    // On its own the panel reports its folding, whereas inside a bar the same handlers stay
    // silent.
    EXPECT_EQ(expands, 1);
}

// Every control that draws from an image list keeps the list it was given last, whatever
// becomes of the lists it had before.
TEST(ImageListLinks, AFormerListGoingLeavesTheCurrentOne)
{
    TOstraDevPanelControl pc;
    TOstraDevOLBControl bar;
    TOstraDevDropDownPanel drop;
    auto former = std::make_unique<TImageList>(16, 16);
    TImageList current(16, 16);
    pc.SetImages(former.get());
    pc.SetImages(&current);
    bar.SetImages(former.get());
    bar.SetImages(&current);
    drop.SetImages(former.get());
    drop.SetImages(&current);

    // The notice that a replaced list is going must not clear the link to the current one, so a
    // control has to let go of the former list or compare the two.
    former.reset();
    EXPECT_EQ(pc.Images(), &current);
    EXPECT_EQ(bar.Images(), &current);
    EXPECT_EQ(drop.Images(), &current);
    EXPECT_TRUE(bool(drop.GetImage()));

    // The current list going is still noticed.
    auto last = std::make_unique<TImageList>(16, 16);
    drop.SetImages(last.get());
    last.reset();
    EXPECT_EQ(drop.Images(), nullptr);
    EXPECT_FALSE(bool(drop.GetImage()));
}

// A click whose handler frees the control: the release ends there and touches nothing of it.
TEST(ClickHandlers, MayFreeTheClickedControl)
{
    auto check = [](QWidget* control, QPoint at, const char* what) {
        // QPointer turns null when the widget is destroyed, which shows that the handler ran and
        // that the delete happened during the click.
        QPointer<QWidget> watch(control);
        control->resize(200, 150);
        ClickAt(control, at);
        EXPECT_TRUE(watch.isNull()) << what;
    };
    {
        // Allocated with new because the handler deletes the panel in the middle of its own mouse
        // release. An object on the stack would be destroyed twice.
        auto* drop = new TOstraDevDropDownPanel;
        drop->setFont(SmallFont());
        drop->SetBounds(0, 0, 200, 150);
        drop->OnTitleClick = [drop](QObject*) { delete drop; };
        check(drop, drop->CaptionRect().center(), "title of a drop-down panel");
    }
    {
        auto* drop = new TOstraDevDropDownPanel;
        drop->SetBounds(0, 0, 200, 150);
        drop->SetUserSymbol(usClose);
        drop->OnUserSymbolClick = [drop](QObject*) { delete drop; };
        check(drop, drop->UserSymbolRect().center(), "symbol of a drop-down panel");
    }
    {
        auto* drop = new TOstraDevDropDownPanel;
        drop->SetBounds(0, 0, 200, 150);
        drop->OnClick = [drop](QObject*) { delete drop; };
        check(drop, QPoint(100, 100), "body of a drop-down panel");
    }
    {
        auto* chevron = new TOstraDevChevronPanel;
        chevron->SetBounds(0, 0, 200, 150);
        chevron->OnClick = [chevron](QObject*) { delete chevron; };
        check(chevron, QPoint(100, 100), "body of a chevron panel");
    }
    {
        auto* pc = new TOstraDevPanelControl;
        pc->OnClick = [pc](QObject*) { delete pc; };
        check(pc, QPoint(100, 2), "header of a panel control");
    }
    {
        // Here only the page is deleted. The control may stay on the stack, since a destroyed
        // child leaves its parent's list first.
        TOstraDevPanelControl pc;
        auto* page = new TOstraDevPCPanel(&pc);
        pc.resize(200, 150);
        pc.SetActiveIndex(0);
        LoadChildren(&pc);
        page->OnClick = [page](QObject*) { delete page; };
        check(page, QPoint(5, 5), "page of a panel control");
    }
}
