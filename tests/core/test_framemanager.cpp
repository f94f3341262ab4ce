/*
 * Pins down how the frame manager shows frames by name, switches between them, closes them and
 * keeps their nodes in the navigation tree. The fixture supplies a parent widget, a tree with one
 * root and a manager, and open() shows a frame together with a node below that root. The tests
 * compare FLoadedFrames, FActiveFrame and the root's children, which have to agree after an
 * operation. A closed frame leaves the loaded list and loses its name at once but is deleted later
 * from the event loop, which is why some tests call processEvents before they look at pointers or
 * ComponentCount.
 */
#include "core/mainwindow/ostradevframemanager.h"
#include "testframes.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class FrameManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestFrames();
        area.resize(600, 400);
        fm.SetDefaultParent(&area);
        root = new QTreeWidgetItem(QStringList{QStringLiteral("Aktive Vorgänge")});
        tree.addTopLevelItem(root);
    }

    // Opens a frame with a node under the root, as the main window's actions do.
    QWidget* open(const QString& name, int childIndex = -1)
    {
        QWidget* frame = nullptr;
        // The pair {3, 2} holds the image indexes for the normal and the selected node. A
        // childIndex of -1 appends the node, 0 puts it first.
        EXPECT_TRUE(fm.ShowFrame(frame, name, QStringLiteral("TTestFrame"), QStringLiteral("Node ") + name,
                                 {3, 2}, &tree, root, childIndex, nullptr, true));
        return frame;
    }

    QStringList names() const
    {
        QStringList result;
        for (QWidget* frame : fm.FLoadedFrames())
            result << frame->objectName();
        return result;
    }

    QStringList nodeTexts() const
    {
        QStringList result;
        for (int i = 0; i < root->childCount(); ++i)
            result << root->child(i)->text(0);
        return result;
    }

    // The order matters on destruction: fm goes first, while the tree, its root and the parent
    // widget its frames depend on are still there.
    QWidget area;
    QTreeWidget tree;
    QTreeWidgetItem* root = nullptr;
    TOstraDevFrameManager fm;
};

TEST_F(FrameManagerTest, FramesAreFoundByNameAndTheFrontOneIsTheOnlyOneShown)
{
    QWidget* a = open(QStringLiteral("FRAME_A"));
    QWidget* b = open(QStringLiteral("FRAME_B"));
    ASSERT_NE(a, b);
    EXPECT_EQ(a->parentWidget(), &area);
    EXPECT_EQ(a->size(), area.size());
    EXPECT_EQ(fm.FActiveFrame(), b);
    // The area itself is not shown, so isVisible() would be false for both frames; isVisibleTo
    // asks whether the frame would appear if its parent did.
    EXPECT_TRUE(b->isVisibleTo(&area));
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(a->isVisibleTo(&area));
    EXPECT_FALSE(a->isEnabled());

    // The same name again: the same frame comes to front, no second node.
    EXPECT_EQ(open(QStringLiteral("frame_a")), a);
    EXPECT_EQ(fm.FActiveFrame(), a);
    EXPECT_EQ(fm.FLoadedFrames().size(), 2);
    // Names are matched without regard to case, so frame_a found FRAME_A. The caption passed with
    // the second call is not taken over: the node still reads Node FRAME_A.
    EXPECT_EQ(nodeTexts(), (QStringList{QStringLiteral("Node FRAME_A"), QStringLiteral("Node FRAME_B")}));
    EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("Node FRAME_A"));

    // The name under another class is an invalid cast.
    QWidget* other = nullptr;
    // An untyped pointer accepts any frame, so here the class name alone causes the mismatch.
    EXPECT_THROW(
        fm.ShowFrame(other, QStringLiteral("FRAME_A"), QStringLiteral("TOtherTestFrame"), nullptr, true),
        EInvalidCast);
    // Now the class name fits the frame and the type of the pointer does not.
    TOtherTestFrame* typed = nullptr;
    EXPECT_THROW(fm.ShowFrame(typed, QStringLiteral("FRAME_A"), QStringLiteral("TTestFrame"), nullptr, true),
                 EInvalidCast);
    // The flag must be cleared on the way out of an exception, or later shows would be taken for
    // nested ones.
    EXPECT_FALSE(fm.FIsOnShowAFrame());

    // A frame created without bringing it to front stays behind, unless it is the only one.
    QWidget* c = nullptr;
    EXPECT_TRUE(fm.ShowFrame(c, QStringLiteral("FRAME_C"), QStringLiteral("TTestFrame"), nullptr, false));
    EXPECT_EQ(fm.FActiveFrame(), a);
    EXPECT_FALSE(c->isVisibleTo(&area));
    EXPECT_EQ(static_cast<TTestFrame*>(c)->FrameManager(), &fm);
}

TEST_F(FrameManagerTest, ClosingBringsTheNeighbourToFront)
{
    struct Case
    {
        const char* close;
        const char* front; // empty: no active frame
        QStringList left;
    };
    // The frame that moves into the closed one's place comes to the front, or the new last one if
    // the end was closed. Closing FRAME_2 at index 1 leaves FRAME_3 at index 1; closing FRAME_3
    // leaves FRAME_2 as the last.
    const Case cases[] = {
        {"FRAME_2", "FRAME_3", {QStringLiteral("FRAME_1"), QStringLiteral("FRAME_3")}},
        {"FRAME_3", "FRAME_2", {QStringLiteral("FRAME_1"), QStringLiteral("FRAME_2")}},
        {"FRAME_1", "FRAME_2", {QStringLiteral("FRAME_2"), QStringLiteral("FRAME_3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        // A manager of its own per row lets the three names be used again, since its remaining
        // frames go with it.
        TOstraDevFrameManager manager;
        manager.SetDefaultParent(&area);
        for (const char* name : {"FRAME_1", "FRAME_2", "FRAME_3"}) {
            QWidget* frame = nullptr;
            manager.ShowFrame(frame, QString::fromLatin1(name), QStringLiteral("TTestFrame"),
                              QStringLiteral("n"), {3, 2}, &tree, root, -1, nullptr, true);
        }
        // FRAME_1 is active in all three rows. That FRAME_3 follows the closing of FRAME_2 shows
        // that the neighbour of the closed frame decides, not the frame that was active before.
        manager.FrameToFront(manager.FindComponent(QStringLiteral("FRAME_1")));
        manager.CloseFrame(manager.FindComponent(QString::fromLatin1(c.close)));
        QStringList left;
        for (QWidget* frame : manager.FLoadedFrames())
            left << frame->objectName();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(manager.FActiveFrame()->objectName(), QString::fromLatin1(c.front));
        EXPECT_TRUE(manager.FActiveFrame()->isVisibleTo(&area));
        EXPECT_EQ(root->childCount(), 2);
        root->takeChildren();
    }

    QWidget* only = open(QStringLiteral("FRAME_ONLY"));
    fm.CloseFrame(only);
    EXPECT_EQ(fm.FActiveFrame(), nullptr);
    EXPECT_EQ(root->childCount(), 0);
    // A frame the manager does not hold is ignored.
    TTestFrame stranger;
    // The stranger lives on the stack, so scheduling it for deletion would corrupt memory. Null is
    // ignored in the same way.
    fm.CloseFrame(&stranger);
    fm.CloseFrame(nullptr);
}

TEST_F(FrameManagerTest, AClosedFrameIsFreedFromTheLoopAndItsNameIsFreeAtOnce)
{
    QPointer<QWidget> first = open(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    QPointer<QWidget> from_button = open(QStringLiteral("FRAME_X"));
    // The frame's own close button is the handler that asks for the close.
    static_cast<TTestFrame*>(from_button.data())->Button_Close->click();
    // The frame outlives the click of its own button, but without a name, so a lookup no longer
    // finds it.
    EXPECT_FALSE(from_button.isNull());
    EXPECT_TRUE(from_button->objectName().isEmpty());

    fm.CloseFrame(first);
    // The close lets the loop run first: the frame closed by its button is gone by now.
    EXPECT_TRUE(from_button.isNull());
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->objectName().isEmpty());
    QWidget* again = open(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    EXPECT_NE(again, first.data());
    // The two components are the closed frame still waiting to be freed and the new one that has
    // taken its name.
    EXPECT_EQ(fm.ComponentCount(), 2);

    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(fm.ComponentCount(), 1);
    // A stale free message finds nothing to free.
    fm.WMFreeFrame(reinterpret_cast<qintptr>(again) + 8);
    // The handle lay 8 bytes past a live frame and so equalled no component's address; the count
    // of 1 shows that the live frame was left alone.
    EXPECT_EQ(fm.ComponentCount(), 1);
}

TEST_F(FrameManagerTest, NavigationWrapsAround)
{
    QWidget* a = open(QStringLiteral("A"));
    // With a single frame the old and the new one are the same, so hiding the old one last would
    // leave nothing visible.
    fm.Navigate(nvaNext);
    EXPECT_EQ(fm.FActiveFrame(), a);
    fm.Navigate(nvaPrior);
    EXPECT_EQ(fm.FActiveFrame(), a);
    EXPECT_TRUE(a->isVisibleTo(&area));

    QWidget* b = open(QStringLiteral("B"));
    QWidget* c = open(QStringLiteral("C"));
    // C is active at index 2, so next wraps round to A at index 0. The two steps back go over the
    // start to C and then to B.
    fm.Navigate(nvaNext);
    EXPECT_EQ(fm.FActiveFrame(), a);
    EXPECT_FALSE(c->isVisibleTo(&area));
    EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("Node A"));
    fm.Navigate(nvaPrior);
    EXPECT_EQ(fm.FActiveFrame(), c);
    fm.Navigate(nvaPrior);
    EXPECT_EQ(fm.FActiveFrame(), b);
    EXPECT_TRUE(b->isVisibleTo(&area));
    EXPECT_FALSE(c->isVisibleTo(&area));
}

TEST_F(FrameManagerTest, NodesCarryTheActionThatBringsTheirFrameToFront)
{
    QWidget* a = open(QStringLiteral("A"));
    open(QStringLiteral("B"));
    // The day list always goes first.
    QWidget* day = open(QStringLiteral("FRAME_TAGESLISTE"), 0);
    EXPECT_EQ(nodeTexts(), (QStringList{QStringLiteral("Node FRAME_TAGESLISTE"), QStringLiteral("Node A"),
                                        QStringLiteral("Node B")}));
    TOstraDevNavNode* node = TOstraDevNavNode::OfFrame(day);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->objectName(), QStringLiteral("NavNode"));
    EXPECT_EQ(node->FActionShowMe->objectName(), QStringLiteral("Action_ShowMe"));
    EXPECT_EQ(NavNodeImageIndex(node->FNavNode()), 3);
    EXPECT_EQ(NavNodeSelectedIndex(node->FNavNode()), 2);

    // The day list took index 0 and pushed A to index 1. Triggering the node's action changes the
    // active frame and the selection in the tree together.
    NavNodeAction(root->child(1))->trigger();
    EXPECT_EQ(fm.FActiveFrame(), a);
    EXPECT_EQ(tree.currentItem(), root->child(1));

    fm.ChangeFrameNavNode(a, {5, 4}, QStringLiteral("Kunde - Muster"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Kunde - Muster"));
    EXPECT_EQ(NavNodeImageIndex(root->child(1)), 5);
    // Empty images and an empty caption mean no change, so 5, 4 and the caption set before remain.
    fm.ChangeFrameNavNode(a, {}, QString());
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Kunde - Muster"));
    EXPECT_EQ(NavNodeSelectedIndex(root->child(1)), 4);

    // A frame that goes away takes its node along.
    delete day;
    EXPECT_EQ(root->childCount(), 2);
}

TEST_F(FrameManagerTest, AShowDuringAShowIsNotQueued)
{
    QWidget* a = open(QStringLiteral("A"));
    // Starts as true so that the false checked below can only come from ShowFrame.
    bool nestedResult = true;
    QWidget* nested = nullptr;
    // A frame whose construction asks for another frame.
    RegisterClass(QStringLiteral("TNestingFrame"), [&](QWidget* parent) -> QWidget* {
        nestedResult = fm.ShowFrame(nested, QStringLiteral("N"), QStringLiteral("TTestFrame"), QString(),
                                    {3, 2}, &tree, root, -1, nullptr, true);
        // The call without a tree node behaves differently when nested: it reports true, creates
        // nothing and leaves the caller's pointer as it was. A caller therefore can't tell from
        // the result that a frame was made.
        QWidget* probe = a;
        EXPECT_TRUE(fm.ShowFrame(probe, QStringLiteral("N2"), QStringLiteral("TTestFrame"), nullptr, true));
        EXPECT_EQ(probe, a);
        return new TTestFrame(parent);
    });
    QWidget* frame = nullptr;
    EXPECT_TRUE(fm.ShowFrame(frame, QStringLiteral("NEST"), QStringLiteral("TNestingFrame"), nullptr, true));
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nested, nullptr);
    // Just A and NEST are loaded. Neither N nor N2 is made up for once the outer show has ended.
    EXPECT_EQ(fm.FLoadedFrames().size(), 2);
    // The registered function refers to local variables of this test, so it must not stay
    // registered after they are gone.
    UnRegisterClass(QStringLiteral("TNestingFrame"));
}

// Throws in AfterConstruction, when the object is already complete. C++ does not clean it up by
// itself then, as it would after a throwing constructor, so whoever created the frame has to
// delete it.
class TFailingFrame : public TTestFrame
{
public:
    using TTestFrame::TTestFrame;
    // ShowFrame hands out no pointer when it throws; this guarded pointer is the test's only way
    // to see whether the frame was freed.
    inline static QPointer<QWidget> Last;
    void AfterConstruction() override
    {
        Last = this;
        throw Exception(QStringLiteral("Aufbau fehlgeschlagen"));
    }
};

TEST_F(FrameManagerTest, AFrameThatFailsToBuildIsFreedAndItsErrorPassedOn)
{
    QWidget* a = open(QStringLiteral("A"));
    RegisterClass<TFailingFrame>(QStringLiteral("TFailingFrame"));
    QWidget* frame = nullptr;
    EXPECT_THROW(fm.ShowFrame(frame, QStringLiteral("BAD"), QStringLiteral("TFailingFrame"), QString(),
                              {3, 2}, &tree, root, -1, nullptr, true),
                 Exception);
    EXPECT_TRUE(TFailingFrame::Last.isNull());
    EXPECT_EQ(fm.FindComponent(QStringLiteral("BAD")), nullptr);
    // After the failure the components, loaded frames, active frame and nodes are the same as
    // before the attempt.
    EXPECT_EQ(fm.ComponentCount(), 1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(fm.FActiveFrame(), a);
    EXPECT_EQ(nodeTexts(), QStringList{QStringLiteral("Node A")});
    EXPECT_FALSE(fm.FIsOnShowAFrame());
    UnRegisterClass(QStringLiteral("TFailingFrame"));
}

TEST_F(FrameManagerTest, RestoredNodesKeepCaptionAndImages)
{
    QWidget* a = open(QStringLiteral("A"));
    TOstraDevNavNode* node = TOstraDevNavNode::OfFrame(a);
    node->NodeCaption = QStringLiteral("Kunde - X");
    node->NodeImgIdx = 5;
    node->NodeSelIdx = 4;
    // Deletes the tree item behind the component's back. The component has to notice this, and
    // SelectNode has to cope with having no item.
    qDeleteAll(root->takeChildren());
    EXPECT_EQ(node->FNavNode(), nullptr);
    node->SelectNode();

    // The new item is built from the caption and image indexes kept in the component, since the
    // old item no longer exists.
    node->RestoreNode(root, &tree);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(node->FNavNode(), root->child(0));
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Kunde - X"));
    EXPECT_EQ(NavNodeImageIndex(root->child(0)), 5);
    EXPECT_EQ(NavNodeSelectedIndex(root->child(0)), 4);

    // A node component that never had a node restores nothing.
    TOstraDevNavNode fresh(a, &fm);
    fresh.RestoreNode(root, &tree);
    EXPECT_EQ(root->childCount(), 1);
}

TEST_F(FrameManagerTest, FreeingTheManagerFreesItsFramesAndTheirNodes)
{
    QPointer<QWidget> a;
    {
        TOstraDevFrameManager manager;
        manager.SetDefaultParent(&area);
        QWidget* frame = nullptr;
        manager.ShowFrame(frame, QStringLiteral("A"), QStringLiteral("TTestFrame"), QStringLiteral("n"),
                          {3, 2}, &tree, root, -1, nullptr, true);
        a = frame;
        QWidget* closed = nullptr;
        manager.ShowFrame(closed, QStringLiteral("B"), QStringLiteral("TTestFrame"), nullptr, true);
        // B is closed but still waiting to be freed when the manager goes out of scope. The
        // processEvents at the end makes sure that no late free request reaches the destroyed
        // manager.
        manager.CloseFrame(closed);
    }
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(root->childCount(), 0);
    QCoreApplication::processEvents();
}

} // namespace
