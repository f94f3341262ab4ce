/*
 * Keeps a set of frames of which one is in front while the others are hidden and disabled.
 * ShowFrame finds a frame by name or creates it by class name, FrameToFront and Navigate switch
 * between the open ones, and CloseFrame takes one out and leaves its deletion to a posted message.
 * m_components holds frames until they are freed and m_loadedFrames just the open ones, so a
 * closed frame stays in the first list alone until WMFreeFrame runs. A tree item leads to its
 * frame through its action, whose parent is a TOstraDevNavNode, itself a child of the frame.
 */
#include "core/mainwindow/ostradevframemanager.h"

#include "components/classregistry.h"
#include "components/controlhelpers.h"
#include "core/frames/frame_default.h"
#include "platform/events.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QTreeWidget>

namespace {

const char* const AlignProperty = "Align";
const char* const FrameClassProperty = "FrameClass";
const char* const TreeImagesProperty = "NavTreeImages";

// The manager's private message receiver.
class FrameManagerWindow : public QObject
{
public:
    explicit FrameManagerWindow(TOstraDevFrameManager* manager) : QObject(manager), m_manager(manager) {}

    bool event(QEvent* e) override
    {
        if (TMessageEvent::MessageOf(e) == WM_FREEFRAME) {
            m_manager->WMFreeFrame(static_cast<TMessageEvent*>(e)->WParam());
            return true;
        }
        return QObject::event(e);
    }

private:
    TOstraDevFrameManager* m_manager;
};

// Clears a flag on every way out.
class FlagGuard
{
public:
    // The flag must be false on entry: the destructor clears it instead of restoring an earlier
    // value, so callers test it before they build the guard.
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

// Sizes an alClient widget just once; after the parent is resized, ApplyClientAlign has to run to
// fit it again. Without a parent only the property is stored.
void SetWidgetAlign(QWidget* widget, TAlign align)
{
    widget->setProperty(AlignProperty, int(align));
    if (align == alClient && widget->parentWidget())
        widget->setGeometry(widget->parentWidget()->rect());
}

TAlign WidgetAlign(const QWidget* widget)
{
    const QVariant v = widget->property(AlignProperty);
    return v.isValid() ? TAlign(v.toInt()) : alNone;
}

void ApplyClientAlign(QWidget* parent)
{
    // Direct children only: a nested widget's geometry is relative to its own parent, so this
    // rectangle would be wrong for it.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (WidgetAlign(child) == alClient)
            child->setGeometry(parent->rect());
}

EInvalidCast::EInvalidCast() : Exception(QStringLiteral("Ungültige Typumwandlung")) {}

QAction* NavNodeAction(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    // Read back as QObject*, the type SetNavNodeAction stores; an item without the data gives
    // nullptr.
    return qobject_cast<QAction*>(item->data(0, NavActionRole).value<QObject*>());
}

void SetNavNodeAction(QTreeWidgetItem* item, QAction* action)
{
    item->setData(0, NavActionRole, QVariant::fromValue<QObject*>(action));
}

int NavNodeImageIndex(const QTreeWidgetItem* item)
{
    return item->data(0, NavImageIndexRole).toInt();
}

int NavNodeSelectedIndex(const QTreeWidgetItem* item)
{
    return item->data(0, NavSelectedIndexRole).toInt();
}

void SetNavNodeImages(QTreeWidgetItem* item, int imageIndex, int selectedIndex)
{
    item->setData(0, NavImageIndexRole, imageIndex);
    item->setData(0, NavSelectedIndexRole, selectedIndex);
    // The icon list belongs to the tree, so an item not yet added to one gets its indexes but no
    // icon. An index outside the list keeps the present icon: with 5 icons, 0 to 4 set one, -1 and
    // 5 do not.
    if (QTreeWidget* tree = item->treeWidget()) {
        const auto icons = tree->property(TreeImagesProperty).value<QList<QIcon>>();
        if (imageIndex >= 0 && imageIndex < icons.size())
            item->setIcon(0, icons.at(imageIndex));
    }
}

void SetNavTreeImages(QTreeWidget* tree, const QList<QIcon>& icons)
{
    // The list is read when SetNavNodeImages runs, so set it before nodes are added; items already
    // there keep their icons.
    tree->setProperty(TreeImagesProperty, QVariant::fromValue(icons));
}

// --- TOstraDevNavNode ---

TOstraDevNavNode::TOstraDevNavNode(QWidget* AOwner, TOstraDevFrameManager* AFrameManager)
    : QObject(AOwner), m_frameManager(AFrameManager)
{
    setObjectName(QStringLiteral("NavNode"));
    // The parent matters: OfItem gets from a tree item back to this object through the action's
    // parent.
    FActionShowMe = new QAction(this);
    FActionShowMe->setObjectName(QStringLiteral("Action_ShowMe"));
    QObject::connect(FActionShowMe, &QAction::triggered, this, [this] {
        if (m_frameManager)
            m_frameManager->FrameToFront(qobject_cast<QWidget*>(parent()));
    });
}

TOstraDevNavNode::~TOstraDevNavNode()
{
    // Runs before the QObject destructor deletes FActionShowMe, so the item goes before the action
    // it points to.
    RemoveNode();
}

TOstraDevFrameManager* TOstraDevNavNode::FOwnerFrameManager() const
{
    return m_frameManager;
}

QTreeWidgetItem* TOstraDevNavNode::FNavNode() const
{
    // The persistent index follows the item when rows move and turns invalid when the item is
    // deleted, so a node the tree has dropped gives nullptr instead of a dangling pointer.
    if (!m_tree || !m_index.isValid())
        return nullptr;
    return m_tree->itemFromIndex(m_index);
}

void TOstraDevNavNode::SetNavNode(QTreeWidget* tree, QTreeWidgetItem* item)
{
    m_tree = tree;
    // The item must already hang in the tree, or there is no valid index for it.
    m_index = (tree && item) ? QPersistentModelIndex(tree->indexFromItem(item)) : QPersistentModelIndex();
    if (item)
        m_hadNode = true;
}

void TOstraDevNavNode::RemoveNode()
{
    // Deleting an item also takes it out of its tree. Without a node this deletes nullptr, so a
    // second call has no effect; m_hadNode stays true, which lets RestoreNode work later.
    delete FNavNode();
    m_index = QPersistentModelIndex();
}

void TOstraDevNavNode::SelectNode()
{
    if (QTreeWidgetItem* item = FNavNode())
        m_tree->setCurrentItem(item);
}

void TOstraDevNavNode::RestoreNode(QTreeWidgetItem* AParentNode, QTreeWidget* ATreeView)
{
    // Call this once the old node is gone, as no existing one is looked for. NodeCaption,
    // NodeImgIdx and NodeSelIdx must be filled beforehand: neither SetNavNode nor RemoveNode
    // copies them from the item.
    if (!m_hadNode || !ATreeView)
        return;
    auto* item = new QTreeWidgetItem(QStringList{NodeCaption});
    SetNavNodeAction(item, FActionShowMe);
    if (AParentNode)
        AParentNode->addChild(item);
    else
        ATreeView->addTopLevelItem(item);
    SetNavNode(ATreeView, item);
    SetNavNodeImages(item, NodeImgIdx, NodeSelIdx);
}

TOstraDevNavNode* TOstraDevNavNode::OfItem(const QTreeWidgetItem* item)
{
    QAction* action = NavNodeAction(item);
    // The class has no Q_OBJECT macro, which qobject_cast needs, hence dynamic_cast. An action
    // with another kind of parent gives nullptr.
    return action ? dynamic_cast<TOstraDevNavNode*>(action->parent()) : nullptr;
}

TOstraDevNavNode* TOstraDevNavNode::OfFrame(const QObject* frame)
{
    if (!frame)
        return nullptr;
    for (QObject* child : frame->children())
        if (auto* node = dynamic_cast<TOstraDevNavNode*>(child))
            return node;
    return nullptr;
}

// --- TOstraDevFrameManager ---

TOstraDevFrameManager::TOstraDevFrameManager(QObject* AOwner) : QObject(AOwner)
{
    m_wnd = new FrameManagerWindow(this);
}

TOstraDevFrameManager::~TOstraDevFrameManager()
{
    // Closed frames awaiting their free message go too; the message dies with the receiver.
    const auto components = m_components;
    // Both lists are emptied before the first delete, so code running in a frame's destructor
    // finds no frames here. The copy holds QPointers, so a frame that went along with an earlier
    // one reads as null.
    m_components.clear();
    m_loadedFrames.clear();
    for (const QPointer<QWidget>& frame : components)
        delete frame.data();
}

QList<QWidget*> TOstraDevFrameManager::FLoadedFrames() const
{
    // Leaves out frames deleted elsewhere, so a position in this list can be lower than in
    // m_loadedFrames.
    QList<QWidget*> frames;
    for (const QPointer<QWidget>& frame : m_loadedFrames)
        if (frame)
            frames.append(frame);
    return frames;
}

QWidget* TOstraDevFrameManager::FindComponent(const QString& name) const
{
    // CloseFrame clears the name of a closed frame, so an empty name must not match one.
    if (name.isEmpty())
        return nullptr;
    for (const QPointer<QWidget>& frame : m_components)
        if (frame && frame->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return frame;
    return nullptr;
}

int TOstraDevFrameManager::ComponentCount() const
{
    int n = 0;
    for (const QPointer<QWidget>& frame : m_components)
        if (frame)
            ++n;
    return n;
}

QWidget* TOstraDevFrameManager::createFrame(const QString& name, const TOstraDevFrame& cls)
{
    QWidget* frame = CreateByClassName(cls.ClassName, nullptr);
    if (!frame)
        throw Exception(QStringLiteral("Klasse %1 nicht gefunden").arg(cls.ClassName));
    frame->setObjectName(name);
    // Kept so that ShowFrame notices when the same name is asked for with another class.
    frame->setProperty(FrameClassProperty, cls.ClassName);
    frame->hide();
    frame->setEnabled(false);
    m_components.append(frame);
    if (auto* base = dynamic_cast<TFRAME_DEFAULT*>(frame)) {
        base->SetOwner(this);
        try {
            // Name, class, owner and list entry are in place by now, so code called from here can
            // find the frame with FindComponent. It is not among the open frames yet, so
            // HideFrames and Navigate pass over it.
            base->AfterConstruction();
        } catch (...) {
            // A frame that refused to come up (rights, owner) must not stay under its name.
            m_components.removeAll(frame);
            delete frame;
            throw;
        }
    }
    return frame;
}

bool TOstraDevFrameManager::ShowFrame(QWidget*& AFrameAsTFrame, const QString& AFrameName,
                                      const TOstraDevFrame& AFrameClass, QWidget* AParent, bool ABringToFront)
{
    // A call from within a running ShowFrame, say while a frame is being constructed, changes
    // nothing and reports whether the caller's variable already holds a frame.
    if (m_isOnShowAFrame)
        return AFrameAsTFrame != nullptr;
    FlagGuard guard(m_isOnShowAFrame);

    QWidget* frame = FindComponent(AFrameName);
    // Thrown before anything is changed, so the caller's variable keeps its value.
    if (frame &&
        frame->property(FrameClassProperty).toString().compare(AFrameClass.ClassName, Qt::CaseInsensitive) !=
            0)
        throw EInvalidCast();
    if (!frame) {
        frame = createFrame(AFrameName, AFrameClass);
        // Reached only when createFrame did not throw, so a frame that failed to come up is never
        // counted as open.
        m_loadedFrames.append(frame);
    }
    AFrameAsTFrame = frame;

    QWidget* parent = AParent ? AParent : m_defaultParent.data();
    if (parent) {
        frame->resize(parent->width(), parent->height());
        if (frame->parentWidget() != parent) {
            // setParent hides the widget and can change its enabled state to suit the new parent,
            // so the state is read before and set again after.
            const bool enabled = IsEnabledSelf(frame);
            frame->setParent(parent);
            frame->setEnabled(enabled);
        }
        SetWidgetAlign(frame, m_defaultAlign);
    }

    // The first open frame comes to the front even when not asked for; a second one created with
    // ABringToFront false stays hidden.
    if (ABringToFront || FLoadedFrames().size() == 1) {
        frame->show();
        frame->raise();
        frame->setEnabled(true);
        m_activeFrame = frame;
        HideFrames(false);
    }
    return true;
}

bool TOstraDevFrameManager::ShowFrame(QWidget*& AFrameAsTFrame, const QString& AFrameName,
                                      const TOstraDevFrame& AFrameClass, const QString& ANodeCaption,
                                      const QList<int>& ANodeIndexes, QTreeWidget* ANodeTreeView,
                                      QTreeWidgetItem* AParentNode, int ANodeChildIndex, QWidget* AParent,
                                      bool ABringToFront)
{
    // Tested here too, because the inner overload can return true during a running call, and a
    // node would then be added.
    if (m_isOnShowAFrame)
        return false;
    const bool result = ShowFrame(AFrameAsTFrame, AFrameName, AFrameClass, AParent, ABringToFront);
    QWidget* frame = AFrameAsTFrame;
    // A frame that has its TOstraDevNavNode gets no second one, even with a new caption;
    // ChangeFrameNavNode alters an existing node. A list without exactly two indexes means no
    // node.
    if (result && frame && ANodeIndexes.size() == 2 && ANodeTreeView && !TOstraDevNavNode::OfFrame(frame)) {
        auto* navNode = new TOstraDevNavNode(frame, this);
        auto* item = new QTreeWidgetItem(QStringList{ANodeCaption});
        SetNavNodeAction(item, navNode->FActionShowMe);
        // Only 0 counts as a position and puts the item first; 1 and -1 alike append it.
        if (AParentNode && ANodeChildIndex == 0)
            AParentNode->insertChild(0, item);
        else if (AParentNode)
            AParentNode->addChild(item);
        else
            ANodeTreeView->addTopLevelItem(item);
        navNode->SetNavNode(ANodeTreeView, item);
        SetNavNodeImages(item, ANodeIndexes.at(0), ANodeIndexes.at(1));
    }
    SelectActiveFrameNode();
    return result;
}

// Leaves m_activeFrame and the other frames alone; the callers have dealt with both before.
void TOstraDevFrameManager::bringForward(QWidget* frame, bool focus)
{
    frame->setEnabled(true);
    frame->show();
    frame->raise();
    if (focus && CanFocus(frame))
        frame->setFocus();
}

void TOstraDevFrameManager::FrameToFront(QWidget* AFrame)
{
    if (!AFrame)
        return;
    AFrame->show();
    AFrame->raise();
    AFrame->setEnabled(true);
    // Must be set before HideFrames(false), which spares just this frame. Focus comes last, since
    // a hidden or disabled widget cannot take it.
    m_activeFrame = AFrame;
    HideFrames(false);
    if (CanFocus(AFrame))
        AFrame->setFocus();
    SelectActiveFrameNode();
}

void TOstraDevFrameManager::HideFrames(bool InclusiveActiveFrame)
{
    const QList<QWidget*> frames = FLoadedFrames();
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        QWidget* frame = frames.at(i);
        // With true the active frame is hidden too, but m_activeFrame still names it, so it can be
        // brought back.
        if (frame == m_activeFrame && !InclusiveActiveFrame)
            continue;
        frame->setEnabled(false);
        frame->hide();
    }
}

void TOstraDevFrameManager::Navigate(TOstraDevNavAction ANavigateAction)
{
    const QList<QWidget*> frames = FLoadedFrames();
    const qsizetype n = frames.size();
    if (n == 0)
        return;
    const qsizetype i = frames.indexOf(m_activeFrame.data());
    qsizetype next;
    // Wraps around at both ends: with 3 frames, next from 2 gives 0 and prior from 0 gives 2.
    // Without an active frame i is -1, which leads to 0 for next and to 2 for prior.
    if (ANavigateAction == nvaNext)
        next = (i >= n - 1) ? 0 : i + 1;
    else
        next = (i <= 0) ? n - 1 : i - 1;

    QWidget* previous = m_activeFrame;
    m_activeFrame = frames.at(next);
    // With a single open frame next equals i, and the frame is not switched off and on again.
    if (next != i && previous) {
        previous->setEnabled(false);
        previous->hide();
    }
    bringForward(m_activeFrame, false);
    SelectActiveFrameNode();
}

void TOstraDevFrameManager::CloseFrame(QWidget* AFrameAsTFrame)
{
    // Lets a close that is already queued in the loop finish before this one starts.
    QCoreApplication::processEvents();
    // Tested after the loop has run, because the events handled there may themselves close a
    // frame.
    if (m_isOnCloseAFrame)
        return;
    FlagGuard guard(m_isOnCloseAFrame);

    QPointer<QWidget> frame = AFrameAsTFrame;
    const QList<QWidget*> frames = FLoadedFrames();
    const qsizetype pos = frame ? frames.indexOf(frame.data()) : -1;
    if (pos < 0)
        return;

    forget(frame);
    // Frees the name at once: ShowFrame with the same name makes a new frame instead of finding
    // this one.
    frame->setObjectName(QString());
    frame->hide();
    frame->setEnabled(false);
    if (TOstraDevNavNode* navNode = TOstraDevNavNode::OfFrame(frame))
        navNode->RemoveNode();

    const QList<QWidget*> rest = FLoadedFrames();
    if (rest.isEmpty()) {
        m_activeFrame = nullptr;
    } else {
        // The frame that moved into the gap becomes active, or else the last one. Closing position
        // 1 of 3 gives qMin(1, 1) = 1, the former position 2; closing position 2 gives qMin(2, 1)
        // = 1, the new last one.
        m_activeFrame = rest.at(qMin(pos, rest.size() - 1));
        bringForward(m_activeFrame, true);
        SelectActiveFrameNode();
    }
    // m_components still lists the frame, so the manager's destructor deletes it if the message is
    // never handled.
    PostMessage(m_wnd, WM_FREEFRAME, reinterpret_cast<qintptr>(frame.data()));
}

void TOstraDevFrameManager::forget(QWidget* frame)
{
    // Also drops entries whose frame was deleted elsewhere. Runs backwards so that removeAt does
    // not shift entries still to be checked.
    for (qsizetype i = m_loadedFrames.size() - 1; i >= 0; --i)
        if (m_loadedFrames.at(i) == frame || !m_loadedFrames.at(i))
            m_loadedFrames.removeAt(i);
}

void TOstraDevFrameManager::WMFreeFrame(qintptr WParam)
{
    // Only a frame this manager still holds: the pointer may be stale by now.
    for (qsizetype i = 0; i < m_components.size(); ++i) {
        QWidget* frame = m_components.at(i);
        // WParam is compared as a number and never dereferenced. A new frame may have got the
        // address of one already freed, so an open frame is passed over.
        if (frame && reinterpret_cast<qintptr>(frame) == WParam && !m_loadedFrames.contains(frame)) {
            m_components.removeAt(i);
            delete frame;
            return;
        }
    }
}

void TOstraDevFrameManager::ChangeFrameNavNode(QWidget* AFrame, const QList<int>& ANodeIndexes,
                                               const QString& ANodeCaption)
{
    TOstraDevNavNode* navNode = TOstraDevNavNode::OfFrame(AFrame);
    QTreeWidgetItem* item = navNode ? navNode->FNavNode() : nullptr;
    if (!item)
        return;
    // An empty caption keeps the text and a list without two entries keeps the images, so either
    // can be changed alone.
    if (!ANodeCaption.isEmpty())
        item->setText(0, ANodeCaption);
    if (ANodeIndexes.size() == 2)
        SetNavNodeImages(item, ANodeIndexes.at(0), ANodeIndexes.at(1));
}

void TOstraDevFrameManager::SelectActiveFrameNode()
{
    // When the active frame has no node, the tree keeps its current item.
    if (TOstraDevNavNode* navNode = TOstraDevNavNode::OfFrame(m_activeFrame))
        navNode->SelectNode();
}
