/*
 * Keeps a user's menu favourites as a list in memory and as one XML text per user in a database
 * table. Loading looks up the row by Benutzer_ID, parses its document and passes each entry
 * through AddFavUser, so an entry without a caption or a live action does not enter the list.
 * Saving turns the list back into text with XMLText and then inserts, updates or deletes the row.
 * Both directions must agree on the element and attribute names, since a missing attribute is read
 * as an empty text.
 */
#include "core/mainwindow/favorites.h"

#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QDomDocument>

namespace {

const QString kTable = QStringLiteral("systab_benutzer_fav");

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Reads what boolText writes, in any letter case and with blanks around it, and also accepts
// numbers: "true" and "1" give true, while "0", a missing attribute and a text such as "yes" give
// false.
bool boolValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && n != 0;
}

} // namespace

// The comparison is case-sensitive. AddFavUser does not check for duplicates, so when an action
// was added twice the first item in list order is returned.
TOstraDevQuorvelFav* TOstraDevQuorvelFavorites::FindByAction(const QString& ActionName) const
{
    for (const auto& item : m_items)
        if (item->FAction == ActionName)
            return item.get();
    return nullptr;
}

// The list owns the new item. The returned pointer stays valid while further items are added,
// because the vector holds pointers and not the items themselves; clearing or reloading the list
// ends it.
TOstraDevQuorvelFav* TOstraDevQuorvelFavorites::AddFavUser(const QString& FavCaption, QAction* FavAction,
                                                           bool FavIsUserGroupFav, int FavUserGroup_ID)
{
    if (!FavAction || FavCaption.isEmpty())
        return nullptr;
    auto item = std::make_unique<TOstraDevQuorvelFav>();
    item->FDisplayText = FavCaption;
    // The action is remembered by its object name and not by pointer. This name goes into the
    // document and is what the lookup gets at the next load.
    item->FAction = FavAction->objectName();
    item->FVisible = true;
    item->FIsUserGroupFav = FavIsUserGroupFav;
    item->FUserGroup_ID = FavUserGroup_ID;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

bool TOstraDevQuorvelFavorites::LoadUserFavList(TConnection& Connection, int UserID,
                                                const TActionLookup& FindAction)
{
    // Never keep (and later save) the previous user's favourites after a user switch.
    if (UserID != m_userID)
        m_items.clear();
    m_userID = UserID;
    TADOQuery query(&Connection);
    query.SQL.Add(QStringLiteral("SELECT * FROM ") + kTable);
    query.SQL.Add(QStringLiteral("WHERE Benutzer_ID = ") + QString::number(UserID));
    query.Open();
    // A user without a row ends here with false. The list then still holds its items if the same
    // user was loaded before, and is empty after a user switch.
    if (query.RecordCount() != 1)
        return false;
    const QString text = query.FieldByName(QStringLiteral("Fav_Data")).AsString();
    if (text.trimmed().isEmpty())
        return false;
    QDomDocument doc;
    if (!doc.setContent(text)) {
        MessageDlg(QStringLiteral("Die Favoritendaten sind ungültig\n\rbzw. beschädigt und werden gelöscht!"),
                   mtError, mbOK);
        Connection.ExecSQL(QStringLiteral("DELETE FROM ") + kTable + QStringLiteral(" WHERE Benutzer_ID = ") +
                           QString::number(UserID));
        return false;
    }
    if (doc.toString().isEmpty())
        return false;
    // The old items go only now, once the document has been parsed, so the failed exits above
    // leave them in place.
    m_items.clear();
    // UserFav may be the document element itself, as XMLText writes it, or a direct child of
    // another root. If it is neither, root is null, the loop does not run and the result is true
    // with an empty list.
    const QDomElement root = doc.documentElement().tagName() == QLatin1String("UserFav")
                                 ? doc.documentElement()
                                 : doc.documentElement().firstChildElement(QStringLiteral("UserFav"));
    for (QDomElement fav = root.firstChildElement(); !fav.isNull(); fav = fav.nextSiblingElement()) {
        // Without a lookup function no action is found, so the list stays empty.
        QAction* action = FindAction ? FindAction(fav.attribute(QStringLiteral("TAction"))) : nullptr;
        if (action)
            AddFavUser(fav.attribute(QStringLiteral("DisplayText")), action,
                       boolValue(fav.attribute(QStringLiteral("IsUserGroup_Fav"))),
                       fav.attribute(QStringLiteral("UserGroup_ID")).toInt());
    }
    return true;
}

// The elements follow the list order, and loading reads them in document order, so the user's
// arrangement survives without a position attribute.
QString TOstraDevQuorvelFavorites::XMLText() const
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.appendChild(doc.createElement(QStringLiteral("UserFav"))).toElement();
    for (const auto& item : m_items) {
        QDomElement fav = root.appendChild(doc.createElement(QStringLiteral("Fav"))).toElement();
        fav.setAttribute(QStringLiteral("DisplayText"), item->FDisplayText);
        fav.setAttribute(QStringLiteral("TAction"), item->FAction);
        fav.setAttribute(QStringLiteral("Visible"), boolText(item->FVisible));
        fav.setAttribute(QStringLiteral("IsUserGroup_Fav"), boolText(item->FIsUserGroupFav));
        fav.setAttribute(QStringLiteral("UserGroup_ID"), QString::number(item->FUserGroup_ID));
    }
    return doc.toString();
}

bool TOstraDevQuorvelFavorites::SaveUserFavList(TConnection& Connection, int UserID)
{
    if (m_items.empty()) {
        Connection.ExecSQL(QStringLiteral("Delete FROM ") + kTable + QStringLiteral(" WHERE Benutzer_ID = ") +
                           QString::number(UserID));
        return true;
    }
    const QString text = XMLText();
    TADOQuery query(&Connection);
    query.SQL.Add(QStringLiteral("SELECT * FROM ") + kTable);
    query.SQL.Add(QStringLiteral("WHERE Benutzer_ID = ") + QString::number(UserID));
    query.Open();
    if (query.RecordCount() == 0) {
        Connection.ExecSQL(QStringLiteral("INSERT INTO ") + kTable +
                           QStringLiteral(" (Benutzer_ID, Fav_Data) VALUES (") + QString::number(UserID) +
                           QStringLiteral(", ") + sqlfString(text, true) + QStringLiteral(")"));
        return true;
    }
    if (query.RecordCount() == 1) {
        // The whole texts are compared, so a change of a caption, a flag or just the order is
        // enough to write the row again.
        if (query.FieldByName(QStringLiteral("Fav_Data")).AsString() != text)
            Connection.ExecSQL(QStringLiteral("UPDATE ") + kTable + QStringLiteral(" SET Fav_Data = ") +
                               sqlfString(text, true) + QStringLiteral(" WHERE Benutzer_ID = ") +
                               QString::number(UserID));
        return true;
    }
    // Reached when the user has more than one row: nothing is written, just as loading refuses
    // such a user.
    return false;
}

QString FavoritenGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Favoritenliste wird"));
}
