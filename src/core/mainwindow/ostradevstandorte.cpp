/*
 * Manages the opened locations, each with a frame manager of its own, and knows which one is
 * active. LoadAStandort finds a location by its id or creates it, then tells the FOnLoadStandort
 * callback. The order of m_loaded carries meaning: IsLoginStandort takes the first entry as the
 * login location, so new ones are appended.
 */
#include "core/mainwindow/ostradevstandorte.h"

#include "core/mainwindow/ostradevframemanager.h"

#include <QWidget>

TOstraDevStandort::TOstraDevStandort(QObject* AOwner, int AStandort_ID, const QString& AStandortname)
    : QObject(AOwner), FStandort_ID(AStandort_ID), FStandortname(AStandortname)
{
    m_frameManager = new TOstraDevFrameManager(this);
}

TOstraDevStandort::~TOstraDevStandort()
{
    // Deleted by hand so that the frames go while the location's windows still exist; as a mere
    // child object the manager would outlive this body and so the windows.
    delete m_frameManager;
    m_frameManager = nullptr;
    for (const QPointer<QWidget>& window : m_ownedWindows)
        delete window.data();
}

void TOstraDevStandort::InsertComponent(QObject* component)
{
    // A QWidget can have only another widget as its parent, so windows are listed and deleted in
    // the destructor, while other components become children.
    if (auto* window = qobject_cast<QWidget*>(component)) {
        if (!m_ownedWindows.contains(window))
            m_ownedWindows.append(window);
    } else {
        component->setParent(this);
    }
}

QObject* TOstraDevStandort::FindComponent(const QString& name) const
{
    for (const QPointer<QWidget>& window : m_ownedWindows)
        if (window && window->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return window;
    for (QObject* child : children())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

TOstraDevQuorvelDesktop::TOstraDevQuorvelDesktop(QObject* AOwner) : QObject(AOwner)
{
    setObjectName(QStringLiteral("QuorvelDesktop"));
}

void TOstraDevQuorvelDesktop::AddNavNodeAV(TOstraDevNavNode* ANavNode)
{
    FNavNodesAV.emplace_back(ANavNode);
}

TOstraDevStandorte::TOstraDevStandorte(QObject* AOwner) : QObject(AOwner)
{
    setObjectName(QStringLiteral("OstraDevStandorte"));
}

TOstraDevStandorte::~TOstraDevStandorte()
{
    // Later locations first, the login location last.
    while (!m_loaded.isEmpty())
        delete m_loaded.takeLast();
    m_active = nullptr;
}

int TOstraDevStandorte::ActiveStandortID() const
{
    return m_active ? m_active->FStandort_ID : 0;
}

TOstraDevStandort* TOstraDevStandorte::FindStandort(int AStandort_ID) const
{
    for (TOstraDevStandort* standort : m_loaded)
        if (standort->FStandort_ID == AStandort_ID)
            return standort;
    return nullptr;
}

TOstraDevStandort* TOstraDevStandorte::LoadAStandort(int AStandort_ID, const QString& AStandortname,
                                                     bool SetAsActive)
{
    TOstraDevStandort* standort = FindStandort(AStandort_ID);
    if (!standort) {
        // The name counts only here; a location already open keeps the one it has.
        standort = new TOstraDevStandort(this, AStandort_ID, AStandortname);
        m_loaded.append(standort);
    }
    // Set before the callback runs, so the callback already sees the new active location.
    if (SetAsActive)
        m_active = standort;

    m_isOnLoadAStandort = true;
    // Clears the flag even when the callback throws.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_isOnLoadAStandort};
    bool allowChange = true;
    if (FOnLoadStandort)
        FOnLoadStandort(this, standort, allowChange);
    return standort;
}

bool TOstraDevStandorte::IsLoginStandort() const
{
    // False as long as no location is active.
    return m_active && !m_loaded.isEmpty() && m_active->FStandort_ID == m_loaded.first()->FStandort_ID;
}
