#pragma once

#include "components/controlhelpers.h"
#include "platform/exceptions.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <type_traits>

class QAction;
class QIcon;
#include <QTreeWidget>
class QTreeWidgetItem;
class QWidget;

enum TOstraDevNavAction
{
    nvaPrior,
    nvaNext
};

// Alignment a frame manager gives its frames (TAlign, components/controlhelpers.h); a parent
// that honours it keeps an alClient child filling its client area (the property "Align" carries it).
void SetWidgetAlign(QWidget* widget, TAlign align);
TAlign WidgetAlign(const QWidget* widget);
// Gives every alClient child of parent the parent's whole client area.
void ApplyClientAlign(QWidget* parent);

// A frame class: the name it is registered under for creation by name (components/classregistry.h).
struct TOstraDevFrame
{
    TOstraDevFrame(const QString& className) : ClassName(className) {}
    TOstraDevFrame(const char* className) : ClassName(QString::fromUtf8(className)) {}
    QString ClassName;
};

// An object exists under the name but is not of the wanted class.
class EInvalidCast : public Exception
{
public:
    EInvalidCast();
};

// The message by which a frame manager frees a closed frame from the message loop.
inline constexpr int WM_FREEFRAME = 1724;

// Tree item data of the navigation trees: the action a node executes, and its two image
// indexes (shown from the icon list of the tree, see SetNavTreeImages).
inline constexpr int NavActionRole = Qt::UserRole;
inline constexpr int NavImageIndexRole = Qt::UserRole + 1;
inline constexpr int NavSelectedIndexRole = Qt::UserRole + 2;

QAction* NavNodeAction(const QTreeWidgetItem* item);
void SetNavNodeAction(QTreeWidgetItem* item, QAction* action);
int NavNodeImageIndex(const QTreeWidgetItem* item);
int NavNodeSelectedIndex(const QTreeWidgetItem* item);
// Sets both indexes and the item's icon from the tree's icon list.
void SetNavNodeImages(QTreeWidgetItem* item, int imageIndex, int selectedIndex);
void SetNavTreeImages(QTreeWidget* tree, const QList<QIcon>& icons);

class TOstraDevFrameManager;

// The companion of a frame that owns the frame's node under "Aktive Vorgänge".
class TOstraDevNavNode : public QObject
{
public:
    TOstraDevNavNode(QWidget* AOwner, TOstraDevFrameManager* AFrameManager);
    // Removes the node from its tree, whatever window is active.
    ~TOstraDevNavNode() override;

    // The node in the tree, or nullptr when it has none (also after the tree dropped it).
    QTreeWidgetItem* FNavNode() const;
    QTreeWidget* TreeView() const { return m_tree; }
    void SetNavNode(QTreeWidget* tree, QTreeWidgetItem* item);
    // Deletes the node from its tree and forgets it.
    void RemoveNode();

    QAction* FActionShowMe = nullptr;
    TOstraDevFrameManager* FOwnerFrameManager() const;

    QString NodeCaption;
    int NodeImgIdx = 0;
    int NodeSelIdx = 0;

    void SelectNode();
    // Adds the node again under AParentNode with the saved caption and images, when the
    // component had one before.
    void RestoreNode(QTreeWidgetItem* AParentNode, QTreeWidget* ATreeView);

    // The navigation node component whose action a tree item carries, or nullptr.
    static TOstraDevNavNode* OfItem(const QTreeWidgetItem* item);
    // The frame's navigation node component, or nullptr.
    static TOstraDevNavNode* OfFrame(const QObject* frame);

private:
    QPointer<TOstraDevFrameManager> m_frameManager;
    QPointer<QTreeWidget> m_tree;
    QPersistentModelIndex m_index;
    bool m_hadNode = false;
};

// The frames opened at one location: found by component name, one of them in front.
class TOstraDevFrameManager : public QObject
{
public:
    explicit TOstraDevFrameManager(QObject* AOwner = nullptr);
    // Frees the frames it still owns.
    ~TOstraDevFrameManager() override;

    QWidget* FActiveFrame() const { return m_activeFrame; }
    // The open frames in the order they were created.
    QList<QWidget*> FLoadedFrames() const;
    QWidget* FDefaultParent() const { return m_defaultParent; }
    void SetDefaultParent(QWidget* value) { m_defaultParent = value; }
    TAlign FDefaultAlign() const { return m_defaultAlign; }
    void SetDefaultAlign(TAlign value) { m_defaultAlign = value; }
    bool FIsOnShowAFrame() const { return m_isOnShowAFrame; }
    bool FIsOnCloseAFrame() const { return m_isOnCloseAFrame; }

    // A frame this manager owns (open or closed and not freed yet) with that name.
    QWidget* FindComponent(const QString& name) const;
    int ComponentCount() const;

    bool ShowFrame(QWidget*& AFrameAsTFrame, const QString& AFrameName, const TOstraDevFrame& AFrameClass,
                   QWidget* AParent, bool ABringToFront);
    bool ShowFrame(QWidget*& AFrameAsTFrame, const QString& AFrameName, const TOstraDevFrame& AFrameClass,
                   const QString& ANodeCaption, const QList<int>& ANodeIndexes, QTreeWidget* ANodeTreeView,
                   QTreeWidgetItem* AParentNode, int ANodeChildIndex, QWidget* AParent, bool ABringToFront);

    // The same for a typed frame variable; a frame of that name that is no T is an invalid cast.
    template <class T>
    requires(!std::is_same_v<T, QWidget> &&
             std::is_base_of_v<QWidget, T>) bool ShowFrame(T*& AFrame, const QString& AFrameName,
                                                           const TOstraDevFrame& AFrameClass,
                                                           QWidget* AParent, bool ABringToFront)
    {
        QWidget* w = AFrame;
        const bool result = ShowFrame(w, AFrameName, AFrameClass, AParent, ABringToFront);
        AFrame = castFrame<T>(w);
        return result;
    }
    template <class T>
    requires(!std::is_same_v<T, QWidget> && std::is_base_of_v<QWidget, T>) bool ShowFrame(
        T*& AFrame, const QString& AFrameName, const TOstraDevFrame& AFrameClass, const QString& ANodeCaption,
        const QList<int>& ANodeIndexes, QTreeWidget* ANodeTreeView, QTreeWidgetItem* AParentNode,
        int ANodeChildIndex, QWidget* AParent, bool ABringToFront)
    {
        QWidget* w = AFrame;
        const bool result = ShowFrame(w, AFrameName, AFrameClass, ANodeCaption, ANodeIndexes, ANodeTreeView,
                                      AParentNode, ANodeChildIndex, AParent, ABringToFront);
        AFrame = castFrame<T>(w);
        return result;
    }

    void FrameToFront(QWidget* AFrame);
    void HideFrames(bool InclusiveActiveFrame);
    void Navigate(TOstraDevNavAction ANavigateAction);
    // Takes the frame out and frees it later from the message loop, so a handler of the frame
    // itself may ask for the close.
    void CloseFrame(QWidget* AFrameAsTFrame);
    void ChangeFrameNavNode(QWidget* AFrame, const QList<int>& ANodeIndexes, const QString& ANodeCaption);
    void SelectActiveFrameNode();

    // The receiver of WM_FREEFRAME.
    QObject* FWndHandle() const { return m_wnd; }
    void WMFreeFrame(qintptr WParam);

private:
    template <class T> static T* castFrame(QWidget* w)
    {
        if (!w)
            return nullptr;
        T* t = dynamic_cast<T*>(w);
        if (!t)
            throw EInvalidCast();
        return t;
    }
    QWidget* createFrame(const QString& name, const TOstraDevFrame& cls);
    void bringForward(QWidget* frame, bool focus);
    void forget(QWidget* frame);

    QPointer<QWidget> m_activeFrame;
    QList<QPointer<QWidget>> m_loadedFrames;
    // Everything the manager owns: open frames and closed ones awaiting their free.
    QList<QPointer<QWidget>> m_components;
    QPointer<QWidget> m_defaultParent;
    TAlign m_defaultAlign = alClient;
    bool m_isOnShowAFrame = false;
    bool m_isOnCloseAFrame = false;
    QObject* m_wnd = nullptr;
};
