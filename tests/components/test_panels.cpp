#include "components/imagelist.h"
#include "components/ostradevpanelcontrol.h"
#include "mousedriver.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A font whose line is at most 16 pixels high, so the bars take their minimum sizes.
QFont SmallFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    return f;
}

struct PanelControlFixture : ::testing::Test
{
    std::unique_ptr<TOstraDevPanelControl> pc = std::make_unique<TOstraDevPanelControl>();
    QList<TOstraDevPCPanel*> pages;
    int changes = 0;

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
    EXPECT_EQ(pc->HeadHeight(), 24);
    EXPECT_EQ(pc->FootHeight(), 26);
    EXPECT_EQ(pc->MinWidth(), 62);
    EXPECT_EQ(pc->MinHeight(), 70);
    EXPECT_EQ(pc->PageRect(), QRect(0, 24, 300, 200 - 24 - 26));

    pc->SetBounds(0, 0, 10, 10);
    EXPECT_EQ(pc->size(), QSize(62, 70));

    TImageList images(32, 32);
    pc->SetImages(&images);
    EXPECT_EQ(pc->FootHeight(), 38);
    EXPECT_EQ(pc->MinWidth(), 76);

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
        int active;
        QList<int> icons;
    } cases[] = {{5, {3, 4, 5, 6}}, {9, {6, 7, 8, 9}}, {0, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        pc->SetActiveIndex(c.active);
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
    ClickAt(pc.get(), pc->LeftArrowRect().center());
    EXPECT_EQ(pc->ActiveIndex(), 2);
    ClickAt(pc.get(), pc->RightArrowRect().center());
    EXPECT_EQ(pc->ActiveIndex(), 0);
    ClickAt(pc.get(), pages[1]->IconRect().center());
    EXPECT_EQ(pc->ActiveIndex(), 1);
    EXPECT_EQ(Shown(), QList<int>{1});
    EXPECT_FALSE(pages[0]->isEnabled());
    EXPECT_EQ(changes, 3);
}

TEST_F(PanelControlFixture, ActiveIndexWrapsAndNegativeShowsNoPage)
{
    Build(5);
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
    EXPECT_EQ(pc->GetPanel(5), nullptr);
    EXPECT_EQ(pc->GetPanel(-1), nullptr);
}

TEST_F(PanelControlFixture, KeysOnAPageSelectPages)
{
    Build(4);
    const struct
    {
        int key;
        int expected;
    } cases[] = {{Qt::Key_End, 3}, {Qt::Key_Down, 0}, {Qt::Key_PageUp, 3}, {Qt::Key_Home, 0}, {Qt::Key_Left, 3}};
    for (const auto& c : cases) {
        PressKey(pages[pc->ActiveIndex()], c.key);
        EXPECT_EQ(pc->ActiveIndex(), c.expected) << c.key;
    }
}

TEST_F(PanelControlFixture, VetoedChangeKeepsTheOldPage)
{
    Build(3);
    int asked = 0;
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

    pc->SetActiveIndex(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changing, 1);
}

TEST_F(PanelControlFixture, PagesHiddenShownOrRemovedByCode)
{
    Build(1);
    changes = 0;
    pages[0]->hide();
    EXPECT_TRUE(IsShown(pages[0])) << "the only page comes back";
    EXPECT_EQ(changes, 1);

    auto* second = pc->NewPanel();
    pages << second;
    EXPECT_EQ(second->ImageIndex(), 1);
    EXPECT_EQ(pc->ActiveIndex(), 0) << "a new page is not activated";
    second->show();
    EXPECT_EQ(pc->ActiveIndex(), 1);
    EXPECT_EQ(Shown(), QList<int>{1});

    second->hide();
    EXPECT_EQ(pc->ActiveIndex(), 0);
    EXPECT_EQ(Shown(), QList<int>{0});

    // Removing the active page leaves no page shown.
    delete pages.takeFirst();
    EXPECT_EQ(pc->Count(), 1);
    EXPECT_EQ(pc->ActiveIndex(), -1);
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(PanelControlFixture, MovingPagesKeepsTheActivePage)
{
    Build(3);
    pc->SetActiveIndex(1);
    pages[1]->SetPanelIndex(-1);
    EXPECT_EQ(pages[1]->PanelIndex(), 2);
    EXPECT_EQ(pc->ActiveIndex(), 2);
    EXPECT_EQ(pc->GetPanel(0), pages[0]);
    EXPECT_EQ(pc->GetPanel(1), pages[2]);

    TOstraDevPanelControl other;
    other.DoLoaded();
    pages[0]->SetPanelControl(&other);
    EXPECT_EQ(pc->Count(), 2);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(pages[0]->parentWidget(), &other);
    EXPECT_EQ(pc->ActiveIndex(), 1);
    pages[0]->SetPanelControl(nullptr);
    EXPECT_EQ(pages[0]->PanelControl(), &other);
}

TEST_F(PanelControlFixture, WithoutActivePageTheHeaderClickIsTheControlsClick)
{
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
    a.SetRounded(false);
    EXPECT_EQ(notified, 0) << "an unchanged value does not notify";
    b.SetButtons({hbsHelp});
    b.SetGradient(grdNone);
    b.SetEllipsis(false);
    a.Assign(b);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(a.Get() == b.Get());
    EXPECT_EQ(a.Buttons().Bits(), 1u);
}
