/*
 * Recurses through an object tree, finishing each loadable once.
 */
#include "platform/controlbase.h"

#include <QObject>

void TLoadable::DoLoaded()
{
    if (m_loaded)
        return;
    // Set first, so re-entry from Loaded() returns.
    m_loaded = true;
    Loaded();
}

void LoadChildren(QObject* owner)
{
    if (!owner)
        return;
    // Copied, since Loaded() may add children mid-loop.
    const QObjectList children = owner->children();
    for (QObject* child : children)
        LoadChildren(child);
    if (auto* loadable = dynamic_cast<TLoadable*>(owner))
        loadable->DoLoaded();
}
