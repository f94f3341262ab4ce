#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "platform/controlbase.h"

#include <functional>
#include <vector>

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

// The control's own Enabled flag, whatever its parents say.
inline bool IsEnabledSelf(const QWidget* w)
{
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

inline bool CanFocus(const QWidget* w)
{
    return w && w->isEnabled() && IsShown(w) && w->focusPolicy() != Qt::NoFocus;
}

// Folding a panel hides its child controls; unfolding shows again exactly those that were
// shown when it folded, so a control hidden on purpose (rights, state) stays hidden.
class TFoldedChildren
{
public:
    void Hide(QWidget* owner)
    {
        for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            if (IsShown(child)) {
                m_hidden.emplace_back(child);
                child->hide();
            }
        }
    }

    // Shows what Hide() hid; children that joined while folded are shown as they are.
    void Show()
    {
        for (const QPointer<QWidget>& child : m_hidden)
            if (child)
                child->show();
        m_hidden.clear();
    }

private:
    std::vector<QPointer<QWidget>> m_hidden;
};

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
template <class V>
class TOptionSet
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
    template <class T>
    void Set(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Changed();
    }
    Values m_v;
};
