#pragma once

#include <functional>

class QObject;

// The plain event of every control and component: the sender only.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The three states of a check box, in a data-aware check box and in a grid's check-box column.
enum TCheckBoxState
{
    cbUnchecked,
    cbChecked,
    cbGrayed
};

// Whatever a control does once its form is complete happens in Loaded(): a control built in
// code gets it once its owner has built it (LoadChildren), so it behaves the same wherever it
// was created.
class TLoadable
{
public:
    virtual ~TLoadable() = default;

    bool IsLoading() const { return !m_loaded; }
    bool IsLoadedOnce() const { return m_loaded; }
    // Calls Loaded() the first time only.
    void DoLoaded();

protected:
    virtual void Loaded() {}

private:
    bool m_loaded = false;
};

// Calls DoLoaded() on every TLoadable below `owner` (children before their parents, as a
// form resource finishes its innermost controls first), then on `owner` itself.
void LoadChildren(QObject* owner);
