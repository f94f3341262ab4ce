#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;
class TOstraDevFrameManager;
#include "core/mainwindow/ostradevframemanager.h"

// One opened location with its frames. Besides its frame manager it owns components found by
// name: its info panel ("Form_InfoPanel") and its saved view ("QuorvelDesktop").
class TOstraDevStandort : public QObject
{
public:
    TOstraDevStandort(QObject* AOwner, int AStandort_ID, const QString& AStandortname);
    // Frees the frame manager (and with it the frames) and the components it owns.
    ~TOstraDevStandort() override;

    int FStandort_ID = 0;
    QString FStandortname;
    TOstraDevFrameManager* FrameManager() const { return m_frameManager; }

    // Takes ownership of a component; windows (the info panel) are freed with the location.
    void InsertComponent(QObject* component);
    QObject* FindComponent(const QString& name) const;

private:
    TOstraDevFrameManager* m_frameManager = nullptr;
    QList<QPointer<QWidget>> m_ownedWindows;
};

// The saved view of a location while another one is active: the navigation nodes of its open
// frames in tree order and whether its info panel was visible.
class TOstraDevQuorvelDesktop : public QObject
{
public:
    explicit TOstraDevQuorvelDesktop(QObject* AOwner);

    std::vector<QPointer<TOstraDevNavNode>> FNavNodesAV;
    bool FInfopanelVisible = false;

    void AddNavNodeAV(TOstraDevNavNode* ANavNode);
    void SaveInfopanel(bool AInfopanelVisible) { FInfopanelVisible = AInfopanelVisible; }
    void RestoreInfoPanel(bool& AInfopanelVisible) const { AInfopanelVisible = FInfopanelVisible; }
};

using TOnLoadStandort = std::function<void(QObject* Sender, TOstraDevStandort* AStandort, bool& AllowChange)>;

// The opened locations, the first one being the login location, and the active one.
class TOstraDevStandorte : public QObject
{
public:
    explicit TOstraDevStandorte(QObject* AOwner = nullptr);
    ~TOstraDevStandorte() override;

    QList<TOstraDevStandort*> FLoadedStandorte() const { return m_loaded; }
    TOstraDevStandort* FActiveStandort() const { return m_active; }
    bool FIsOnLoadAStandort() const { return m_isOnLoadAStandort; }
    // The active location's id, 0 without one.
    int ActiveStandortID() const;

    TOnLoadStandort FOnLoadStandort;

    // Opens the location or finds it among the opened ones, makes it active when asked, and
    // tells FOnLoadStandort.
    TOstraDevStandort* LoadAStandort(int AStandort_ID, const QString& AStandortname, bool SetAsActive);
    bool IsLoginStandort() const;
    TOstraDevStandort* FindStandort(int AStandort_ID) const;

private:
    QList<TOstraDevStandort*> m_loaded;
    TOstraDevStandort* m_active = nullptr;
    bool m_isOnLoadAStandort = false;
};
