#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TConnection;

// One favourite: a caption in the menu and the main window's action it runs.
class TOstraDevQuorvelFav
{
public:
    QString FDisplayText;
    QString FAction;
    bool FVisible = true;
    bool FIsUserGroupFav = false;
    int FUserGroup_ID = 0;
};

// The favourites of the logged-in user, stored as an XML document in systab_benutzer_fav.
class TOstraDevQuorvelFavorites
{
public:
    using TActionLookup = std::function<QAction*(const QString& Name)>;

    int Count() const { return int(m_items.size()); }
    TOstraDevQuorvelFav* Items(int i) const { return m_items.at(std::size_t(i)).get(); }
    void Clear() { m_items.clear(); }
    // The item whose action has that component name, or nullptr.
    TOstraDevQuorvelFav* FindByAction(const QString& ActionName) const;

    // nullptr without an action or caption.
    TOstraDevQuorvelFav* AddFavUser(const QString& FavCaption, QAction* FavAction, bool FavIsUserGroupFav,
                                    int FavUserGroup_ID);

    // Replaces the list by the stored one when the user has exactly one row; favourites whose
    // action the window no longer has are dropped. A damaged document is reported and its row
    // deleted, the list keeps its items. Another user than the last one starts from an empty list.
    bool LoadUserFavList(TConnection& Connection, int UserID, const TActionLookup& FindAction);
    // Deletes the row for an empty list; writes the document only when it differs from the row.
    bool SaveUserFavList(TConnection& Connection, int UserID);
    // The document of the list.
    QString XMLText() const;

private:
    int m_userID = -1;
    std::vector<std::unique_ptr<TOstraDevQuorvelFav>> m_items;
};

// The refusal of a save of the favourites that another workstation held off.
QString FavoritenGesperrtText();
