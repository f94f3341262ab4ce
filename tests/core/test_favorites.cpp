/*
 * Follows a user's favourites from the main window to the database and back: adding the active
 * frame, the menu, the administration dialog and the XML document stored per user in
 * systab_benutzer_fav. The tests trigger the window's actions and compare both the stored document
 * and the menu entries. Answers to message boxes come from a script, so they have to be queued
 * before the action that shows the box. Modal dialogs are operated by a queued lambda, because the
 * triggering call does not return until the dialog is closed.
 */
#include "core/mainwindow/favorites.h"
#include "core/mainwindow/form_dlg_favoritenverwaltung.h"
#include "navfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FavoritesTest : public NavTest
{
protected:
    static QString storedFavorites(int user)
    {
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SELECT Fav_Data FROM systab_benutzer_fav WHERE Benutzer_ID = ") +
                  QString::number(user));
        q.Open();
        return q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
    }
    // Com_update counts the UPDATE statements of one session, so it has to be read on the
    // connection that does the saving. The status row consists of name and value, hence field 1.
    static qint64 updates()
    {
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_update'"));
        q.Open();
        return q.Fields(1).AsString().toLongLong();
    }
    QStringList menuTexts() const
    {
        QStringList texts;
        // Separators appear as "-", so that a single list comparison checks entries, order and
        // dividing line together.
        for (QAction* a : window->FavoritesMenu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // Adds the active frame, answering the question with Yes.
    void addActiveFrame()
    {
        // The script lives just for this one trigger, so its answer cannot be used up by a later
        // message box.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "den Favoriten hinzufügen");
        window->WindowAction(QStringLiteral("Action_AddFavNodeAction"))->trigger();
    }
};

TEST_F(FavoritesTest, OneFavouriteDocumentAndUnchangedListsWriteNothing)
{
    window->LoadFavoritesMenu();
    // With no favourites the menu still has its fixed part, the separator and the entry for
    // managing them.
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("-"), QStringLiteral("Favoriten verwalten")}));

    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    addActiveFrame();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(storedFavorites(1)));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("UserFav"));
    ASSERT_EQ(root.childNodes().count(), 1);
    const QDomNamedNodeMap a = root.firstChildElement(QStringLiteral("Fav")).attributes();
    QStringList attributes;
    for (int i = 0; i < a.count(); ++i)
        attributes << a.item(i).nodeName() + QLatin1Char('=') + a.item(i).nodeValue();
    // The order of attributes in a QDomNamedNodeMap is not defined, so they are sorted before the
    // comparison.
    attributes.sort();
    EXPECT_EQ(attributes, (QStringList{QStringLiteral("DisplayText=Kundenübersicht"),
                                       QStringLiteral("IsUserGroup_Fav=False"),
                                       QStringLiteral("TAction=Action_Load_Kundenuebersicht"),
                                       QStringLiteral("UserGroup_ID=0"), QStringLiteral("Visible=True")}));
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("Kundenübersicht"), QStringLiteral("-"),
                                        QStringLiteral("Favoriten verwalten")}));

    // Adding it again is refused; saving the same list runs no update.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Formular Kundenübersicht befindet sich schon in der Favoritenliste");
    window->WindowAction(QStringLiteral("Action_AddFavNodeAction"))->trigger();
    // Reading the counter right before the save and again after it shows that an unchanged list is
    // recognised and not written.
    const qint64 before = updates();
    EXPECT_TRUE(window->QuorvelFavorites->SaveUserFavList(Conn(), 1));
    EXPECT_EQ(updates(), before);

    // Choosing the menu entry opens the screen.
    window->ActiveFrameManager()->CloseFrame(window->ActiveFrame());
    // Favourites come before the separator, so the first action is the one just added. The frame
    // was closed beforehand, so an active frame can now come just from this entry.
    window->FavoritesMenu->actions().first()->trigger();
    ASSERT_NE(window->ActiveFrame(), nullptr);
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_Kundenuebersicht"));
}

// Another workstation of the same user holds the stored favourites: adding one is refused in
// German within a quarter of a minute, nothing is written and the menu shows what is stored.
TEST_F(FavoritesTest, AListHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    addActiveFrame();
    const QString stored = storedFavorites(1);
    // Opens a second frame, so that the refused save would have made the list longer.
    window->WindowAction(QStringLiteral("Action_Show_FRAME_VERORDNUNGEN"))->trigger();
    {
        // Held from before the trigger until the end of the block, so the save meets the rows
        // while they are in use.
        THeldRows held(QStringLiteral("SELECT 1 FROM systab_benutzer_fav WHERE Benutzer_ID = 1"));
        TRefusalExpected refusal(FavoritenGesperrtText());
        refusal.Answer(mrYes, mtConfirmation, "den Favoriten hinzufügen");
        window->WindowAction(QStringLiteral("Action_AddFavNodeAction"))->trigger();
        refusal.Verify();
    }
    EXPECT_EQ(storedFavorites(1), stored);
    // The new entry must also vanish from the menu, not merely from the table; otherwise the menu
    // would show a favourite that was not saved.
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("Kundenübersicht"), QStringLiteral("-"),
                                        QStringLiteral("Favoriten verwalten")}));
}

TEST_F(FavoritesTest, AddingNeedsAFrameThatHasAFavouriteAction)
{
    ScriptedDialogs dialogs;
    // Three cases follow with one script: no frame is open, the open frame has no favourite
    // action, and the question is answered with No. None of them may create a row.
    dialogs.Answer(mrOk, "Für die Favoritenfunktion muss ein Formular geöffnet sein");
    window->WindowAction(QStringLiteral("Action_AddFavNodeAction"))->trigger();
    window->WindowAction(QStringLiteral("Action_Show_FRAME_Standorteliste"))->trigger();
    dialogs.Answer(mrOk, "Favoritenfunktion steht für dieses Formular nicht zur Verfügung");
    window->WindowAction(QStringLiteral("Action_AddFavNodeAction"))->trigger();
    window->WindowAction(QStringLiteral("Action_ShowFrameControlling"))->trigger();
    dialogs.Answer(mrNo,
                   "Wollen Sie das Formular\n\r\n\rÜbersicht Controlling\n\r\n\rden Favoriten hinzufügen");
    window->WindowAction(QStringLiteral("Action_AddFavNodeAction"))->trigger();
    EXPECT_EQ(storedFavorites(1), QStringLiteral("<none>"));
}

TEST_F(FavoritesTest, DamagedDocumentIsDeletedAndGoneActionsAreDropped)
{
    // The first entry refers to an action that does not exist, the second to a real one with group
    // data.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO systab_benutzer_fav VALUES (1, '<UserFav><Fav DisplayText=\"Alt\" "
        "TAction=\"Action_Weg\" "
        "Visible=\"True\" IsUserGroup_Fav=\"False\" UserGroup_ID=\"0\"/><Fav DisplayText=\"Verträge\" "
        "TAction=\"Action_Show_FRAME_VERORDNUNGEN\" Visible=\"False\" IsUserGroup_Fav=\"True\" "
        "UserGroup_ID=\"7\"/></UserFav>')"));
    window->LoadFavoritesMenu();
    // The entry for Action_Weg is dropped on loading, so one of two remains, and its group flag
    // and group number 7 are read back.
    ASSERT_EQ(window->QuorvelFavorites->Count(), 1);
    EXPECT_TRUE(window->QuorvelFavorites->Items(0)->FIsUserGroupFav);
    EXPECT_EQ(window->QuorvelFavorites->Items(0)->FUserGroup_ID, 7);
    // The text comes from the stored document; the same action is called Übersicht Verordnungen
    // when it is added from the window.
    EXPECT_EQ(menuTexts().first(), QStringLiteral("Verträge"));

    // The document breaks off in the middle of a tag and cannot be parsed.
    Conn().ExecSQL(
        QStringLiteral("UPDATE systab_benutzer_fav SET Fav_Data = '<UserFav><Fav' WHERE Benutzer_ID = 1"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Die Favoritendaten sind ungültig\n\rbzw. beschädigt und werden gelöscht!");
    window->LoadFavoritesMenu();
    EXPECT_EQ(storedFavorites(1), QStringLiteral("<none>"));
    // The failed load deletes the row but leaves the list in memory as it was, so the count is
    // still 1.
    EXPECT_EQ(window->QuorvelFavorites->Count(), 1);
}

TEST_F(FavoritesTest, DialogOrdersAndDeletesAndAnEmptyListRemovesTheRow)
{
    for (const char* action :
         {"Action_Load_Kundenuebersicht", "Action_Show_FRAME_VERORDNUNGEN", "Action_ShowFrameControlling"}) {
        window->WindowAction(QString::fromLatin1(action))->trigger();
        addActiveFrame();
    }
    ASSERT_EQ(window->QuorvelFavorites->Count(), 3);

    // Move the last one up, then delete the first with Ctrl+Del.
    QTimer::singleShot(0, [] {
        // This runs inside the event loop of the dialog opened by the trigger below; it has to be
        // queued first because that trigger blocks.
        auto* dialog = dynamic_cast<TForm_DLG_Favoritenverwaltung*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTreeWidget* list = dialog->ListView_Favoriten;
        list->setCurrentItem(list->topLevelItem(2));
        // The order is customers, prescriptions, controlling. Moving index 2 up gives customers,
        // controlling, prescriptions, and deleting index 0 leaves controlling before
        // prescriptions, as the menu check expects.
        QTest::mouseClick(dialog->Button_Up, Qt::LeftButton);
        list->setCurrentItem(list->topLevelItem(0));
        list->setFocus();
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Kundenübersicht aus Favoriten löschen");
        QTest::keyClick(list, Qt::Key_Delete, Qt::ControlModifier);
        // OK closes the dialog, which lets the trigger return, and the menu then shows the new
        // order.
        QTest::mouseClick(dialog->Button_OK, Qt::LeftButton);
    });
    window->WindowAction(QStringLiteral("Action_Favoritenverwaltung"))->trigger();
    EXPECT_EQ(menuTexts(),
              (QStringList{QStringLiteral("Übersicht Controlling"), QStringLiteral("Übersicht Verordnungen"),
                           QStringLiteral("-"), QStringLiteral("Favoriten verwalten")}));

    // Deleting everything removes the row; then the dialog has nothing to show.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TForm_DLG_Favoritenverwaltung*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Sie müssen einen Favoriten zum Löschen auswählen");
        // With nothing selected, the delete button shows a hint and removes nothing.
        dialog->ListView_Favoriten->clearSelection();
        QTest::mouseClick(dialog->Button_Loeschen, Qt::LeftButton);
        dialogs.Answer(mrYes, "aus Favoriten löschen").Answer(mrYes, "aus Favoriten löschen");
        for (int i = 0; i < 2; ++i) {
            // After the first deletion the remaining entry moves up to index 0, so taking index 0
            // twice empties the list.
            dialog->ListView_Favoriten->setCurrentItem(dialog->ListView_Favoriten->topLevelItem(0));
            QTest::mouseClick(dialog->Button_Loeschen, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->Button_OK, Qt::LeftButton);
    });
    window->WindowAction(QStringLiteral("Action_Favoritenverwaltung"))->trigger();
    EXPECT_EQ(storedFavorites(1), QStringLiteral("<none>"));
    ScriptedDialogs dialogs;
    // With no favourites left the action answers with this message, so no lambda is needed to
    // close a dialog.
    dialogs.Answer(mrOk, "Keine Favoritenliste vorhanden!");
    window->WindowAction(QStringLiteral("Action_Favoritenverwaltung"))->trigger();
}

TEST_F(FavoritesTest, MenuFollowsTheUserAfterASwitch)
{
    // This row belongs to user 5 and, unlike the documents above, starts with an XML declaration.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer_fav VALUES (5, '<?xml version=\"1.0\"?><UserFav><Fav "
                       "DisplayText=\"Kunden\" "
                       "TAction=\"Action_Load_Kundenuebersicht\" Visible=\"True\" IsUserGroup_Fav=\"False\" "
                       "UserGroup_ID=\"0\"/></UserFav>')"));
    window->LoadFavoritesMenu();
    // User 1 is still active, so the row of user 5 must not show: just the separator and the
    // manage entry are there.
    EXPECT_EQ(menuTexts().size(), 2);
    setUser(5, QStringLiteral("anna"), 2, false);
    // The menu is reloaded explicitly after the switch, and loading reads the row of the user who
    // is then current.
    window->LoadFavoritesMenu();
    EXPECT_EQ(menuTexts().first(), QStringLiteral("Kunden"));
    // Back to a user without favourites: none of anna's stay, and none are saved for him.
    setUser(1, QStringLiteral("admin"), 1, true);
    window->LoadFavoritesMenu();
    EXPECT_EQ(menuTexts(), (QStringList{QStringLiteral("-"), QStringLiteral("Favoriten verwalten")}));
    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    addActiveFrame();
    // One entry, the one just added, shows that reloading had emptied the list in memory and not
    // merely the menu.
    EXPECT_EQ(window->QuorvelFavorites->Count(), 1);
}

} // namespace
