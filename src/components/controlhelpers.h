#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "platform/controlbase.h"

#include <functional>

// Where a control sits in its parent (the property "Align" of the classic controls): the
// frame manager aligns frames with it, a snap line its edge.
enum TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient
};

// What a control's own Visible flag says, whether or not its window is on screen yet.
inline bool IsShown(const QWidget* w)
{
    if (!w)
        return false;
    if (const QWidget* p = w->parentWidget())
        return w->isVisibleTo(p);
    // A window counts as shown unless it was hidden on purpose.
    return !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden());
}

// The control's own Visible flag as code set it: false only when code hid the control, so a
// child that a folding panel put away (see FoldedChildren) still counts as visible.
inline bool VisibleFlag(const QWidget* w)
{
    return w && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// The control's own Enabled flag, whatever its parents say.
inline bool IsEnabledSelf(const QWidget* w)
{
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

inline bool CanFocus(const QWidget* w)
{
    return w && w->isEnabled() && IsShown(w) && w->focusPolicy() != Qt::NoFocus;
}

// Folding a panel hides its child controls; unfolding shows only those that nobody hid on
// purpose. The fold hides a child without the "explicitly hidden" mark (the state Qt gives a
// child of a shown parent that was never shown), so a child hidden by code - before the fold
// or while the panel is folded, for example by rights - keeps the mark and stays hidden.
namespace FoldedChildren {

inline QList<QWidget*> Children(QWidget* owner)
{
    QList<QWidget*> result;
    for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            result << child;
    return result;
}

inline void Hide(QWidget* owner)
{
    for (QWidget* child : Children(owner)) {
        if (child->isHidden())
            continue;
        child->hide();
        child->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

inline void Show(QWidget* owner)
{
    for (QWidget* child : Children(owner))
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
}

} // namespace FoldedChildren

// The accelerator of a caption ("&Daten" -> Alt+D) that runs an action of its control.
class TAccelerator
{
public:
    void Set(QWidget* owner, const QString& caption, std::function<void()> action)
    {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (key.isEmpty()) {
            delete m_shortcut;
            return;
        }
        if (!m_shortcut)
            m_shortcut = new QShortcut(owner);
        m_shortcut->setKey(key);
        QObject::disconnect(m_shortcut, &QShortcut::activated, nullptr, nullptr);
        QObject::connect(m_shortcut, &QShortcut::activated, owner, std::move(action));
    }

private:
    QPointer<QShortcut> m_shortcut;
};

// Option objects: setters store a different value and call Changed(); Assign copies every
// value and calls Changed() once.
template <class V> class TOptionSet
{
public:
    using Values = V;

    virtual ~TOptionSet() = default;
    std::function<void()> OnChange;

    void Assign(const TOptionSet& source)
    {
        m_v = source.m_v;
        Changed();
    }
    const Values& Get() const { return m_v; }

protected:
    virtual void Changed()
    {
        if (OnChange)
            OnChange();
    }
    template <class T> void Set(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }
    Values m_v;
};
