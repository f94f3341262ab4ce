/*
 * Tests per-group rights on the controls of forms and frames, from editing through storage to
 * their effect on widgets. Changes ticked in TFORM_DLG_OBJEKTRECHTE become an XML row per user
 * group and class, holding the deviations from the defaults; TOstraDevSecureObjects::Execute reads
 * such a row back and lays it over the open frame. Tests of the editing side compare
 * storedRights() with the expected XML, while those of the applying side write rows with
 * storeRights() first. Where a call opens a modal dialog, the answer has to be arranged
 * beforehand, by ScriptedDialogs or a single-shot timer, because the call returns only after the
 * dialog is done.
 */
#include "core/mainwindow/form_userswitch.h"
#include "core/rights/form_dlg_objektrechte.h"
#include "core/startup/logincheck.h"
#include "navfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class RightsTest : public NavTest
{
protected:
    // Selects the group and the component in the dialog and sets one right.
    static void setRight(TFORM_DLG_OBJEKTRECHTE& dialog, int group, const QString& component,
                         const QString& property, bool value)
    {
        dialog.SelectGroup(group);
        // The components sit below the root item, so without MatchRecursive only top-level items
        // would be searched. MatchExactly keeps a name that merely contains the wanted one from
        // counting.
        const auto items =
            dialog.TreeView_Objektliste->findItems(component, Qt::MatchExactly | Qt::MatchRecursive);
        // A failed ASSERT leaves this helper only, not the calling test: the failure is recorded,
        // the right stays unset and the caller carries on with its next line.
        ASSERT_EQ(items.size(), 1);
        dialog.TreeView_Objektliste->setCurrentItem(items.first());
        const auto rights = dialog.CheckListBox_Rechte->findItems(property, Qt::MatchExactly);
        ASSERT_EQ(rights.size(), 1);
        rights.first()->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    }
};

// A refused constructor first reports its reason in an error dialog and then throws EAbort, so
// both the message and the exception are checked for each owner.
TEST_F(RightsTest, RefusesAMissingOrWrongOwnerAndASecondObject)
{
    struct Case
    {
        const char* message;
        std::function<QObject*()> owner;
    };
    QObject plain;
    TTestFrame frame;
    // Gives the frame its rights object before the cases run. The third case is refused because of
    // it, and Of() looks it up again below.
    new TOstraDevSecureObjects(&frame);
    const Case cases[] = {
        {"Kein OwnerObject vorhanden!", [] { return nullptr; }},
        {"Owner muss TForm oder TFrame sein!", [&] { return &plain; }},
        {"Es existiert bereits ein Object vom Typ SecureObjects!", [&] { return &frame; }},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, c.message);
        EXPECT_THROW(TOstraDevSecureObjects(c.owner()), EAbort);
    }
    TOstraDevSecureObjects* rights = TOstraDevSecureObjects::Of(&frame);
    QPushButton unnamed;
    // The stored XML names its elements after the controls, so a control with an empty object name
    // could not be told apart there; AddControl throws for it.
    EXPECT_THROW(rights->AddControl(&unnamed), Exception);
}

TEST_F(RightsTest, DialogStoresOnlyDeviationsAndOkSavesEveryChangedGroup)
{
    TRightsFrame* frame = openRightsFrame();
    ASSERT_NE(frame->SecObjects, nullptr);
    {
        TFORM_DLG_OBJEKTRECHTE dialog;
        dialog.FillObjectList(frame);
        // The root item shows the frame's object name, RightsFrame, whereas the rows are stored
        // under its class name, TRightsFrame.
        EXPECT_EQ(dialog.TreeView_Objektliste->topLevelItem(0)->text(0), QStringLiteral("RightsFrame"));
        EXPECT_EQ(dialog.ListView_Benutzergruppen->count(), 3);
        setRight(dialog, 2, QStringLiteral("Button_Loeschen"), QStringLiteral("Visible"), false);
        setRight(dialog, 3, QStringLiteral("Edit_Name"), QStringLiteral("ReadOnly"), true);
        // A check that ends where the default is stores no deviation.
        setRight(dialog, 3, QStringLiteral("Button_Loeschen"), QStringLiteral("Enabled"), false);
        // Enabled goes to False and back to True, so group 3 ends with a single deviation. Its
        // expected row below lists Edit_Name and has no Button_Loeschen element.
        setRight(dialog, 3, QStringLiteral("Button_Loeschen"), QStringLiteral("Enabled"), true);
        QTest::mouseClick(dialog.Button_OK, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk);
    }
    // Group 3 was the selected one when OK was clicked, yet group 2's change is stored too:
    // switching groups in the dialog keeps the edits of the group left behind.
    EXPECT_EQ(
        storedRights(),
        (QStringList{QStringLiteral("2 TRightsFrame <?xml version=\"1.0\" encoding=\"UTF-8\"?><TRightsFrame> "
                                    "<Button_Loeschen Visible=\"False\"/></TRightsFrame>"),
                     QStringLiteral("3 TRightsFrame <?xml version=\"1.0\" encoding=\"UTF-8\"?><TRightsFrame> "
                                    "<Edit_Name ReadOnly=\"True\"/></TRightsFrame>")}));

    // "Abbrechen" discards.
    {
        TFORM_DLG_OBJEKTRECHTE dialog;
        dialog.FillObjectList(frame);
        setRight(dialog, 2, QStringLiteral("Edit_Name"), QStringLiteral("Enabled"), false);
        QTest::mouseClick(dialog.Button_Abbrechen, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrAbort);
    }
    EXPECT_EQ(storedRights().size(), 2);

    // The stored rights are laid over the defaults; back to the defaults deletes the row, and a
    // group without a row gets one with the root element only.
    TFORM_DLG_OBJEKTRECHTE dialog;
    dialog.FillObjectList(frame);
    dialog.SelectGroup(2);
    dialog.TreeView_Objektliste->setCurrentItem(
        dialog.TreeView_Objektliste->findItems(QStringLiteral("Button_Loeschen"), Qt::MatchRecursive)
            .first());
    // The first entry of the rights list is Visible. Unchecked here means that the False stored
    // for group 2 was read back over the default of True.
    EXPECT_EQ(dialog.CheckListBox_Rechte->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.Label_Name->text(), QStringLiteral("Name: Button_Loeschen"));
    setRight(dialog, 2, QStringLiteral("Button_Loeschen"), QStringLiteral("Visible"), true);
    QTest::mouseClick(dialog.Button_Uebernehmen, Qt::LeftButton);
    dialog.SelectGroup(1);
    QTest::mouseClick(dialog.Button_Uebernehmen, Qt::LeftButton);
    // Before the two clicks there were rows for groups 2 and 3. Group 2 loses its row, group 1
    // gains an empty one, and group 3, which was not touched, keeps its text unchanged.
    EXPECT_EQ(storedRights(),
              (QStringList{
                  QStringLiteral("1 TRightsFrame <?xml version=\"1.0\" encoding=\"UTF-8\"?><TRightsFrame/>"),
                  QStringLiteral("3 TRightsFrame <?xml version=\"1.0\" encoding=\"UTF-8\"?><TRightsFrame> "
                                 "<Edit_Name ReadOnly=\"True\"/></TRightsFrame>")}));
    // Global groups only on request.
    dialog.CheckBox_GlobaleGruppen->setChecked(true);
    EXPECT_EQ(dialog.ListView_Benutzergruppen->count(), 4);
}

// Another workstation holds a group's rights: "OK" is refused in German within a quarter of a
// minute, the dialog stays open with the change and the stored rights stay as they were.
TEST_F(RightsTest, RightsHeldAtAnotherWorkstationAreRefusedWithinSeconds)
{
    TRightsFrame* frame = openRightsFrame();
    {
        // Stores a first row for group 2, so that the other session below has an existing row to
        // hold and the comparison with the earlier state has something to compare.
        TFORM_DLG_OBJEKTRECHTE dialog;
        dialog.FillObjectList(frame);
        setRight(dialog, 2, QStringLiteral("Button_Loeschen"), QStringLiteral("Visible"), false);
        QTest::mouseClick(dialog.Button_OK, Qt::LeftButton);
    }
    const QStringList before = storedRights();
    ASSERT_EQ(before.size(), 1);
    TFORM_DLG_OBJEKTRECHTE dialog;
    dialog.FillObjectList(frame);
    setRight(dialog, 2, QStringLiteral("Edit_Name"), QStringLiteral("ReadOnly"), true);
    {
        THeldRows held(
            QStringLiteral("SELECT 1 FROM systab_benutzergruppe_rechte WHERE Benutzergruppe_ID = 2"));
        // Has to be in place before the click, since the refusal is shown while the click is still
        // being handled. The inner block ends before the second OK, which needs the row to be free
        // again.
        TRefusalExpected refusal(RechteGesperrtText());
        QTest::mouseClick(dialog.Button_OK, Qt::LeftButton);
        refusal.Verify();
    }
    EXPECT_NE(dialog.result(), mrOk) << "the dialog stays open";
    EXPECT_EQ(storedRights(), before);
    // The same dialog is confirmed again without setting the right anew. That Edit_Name then
    // appears in the stored row shows that the refused attempt did not lose the user's change.
    QTest::mouseClick(dialog.Button_OK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    ASSERT_EQ(storedRights().size(), 1);
    EXPECT_TRUE(storedRights().first().contains(QLatin1String("<Edit_Name ReadOnly=\"True\"/>")));
}

TEST_F(RightsTest, ExecuteAppliesTheGroupsDeviationsOverTheDefaults)
{
    // Besides the two controls checked below, the row names Button_Weg, which no check looks at;
    // its entry must not keep the others from being applied.
    storeRights(
        2, QStringLiteral("TRightsFrame"),
        QStringLiteral("<TRightsFrame><Button_Loeschen Visible=\"False\"/><Edit_Name Enabled=\"False\" "
                       "ReadOnly=\"True\"/><Button_Weg Visible=\"False\"/></TRightsFrame>"));
    // Cut off inside an element, so it is not well-formed XML; this is the row that the last case
    // reads.
    storeRights(3, QStringLiteral("TRightsFrame"), QStringLiteral("<TRightsFrame><Button_Loeschen"));
    TRightsFrame* frame = openRightsFrame();
    TOstraDevSecureObjects* rights = frame->SecObjects;
    struct Case
    {
        const char* name;
        int group;
        bool admin;
        bool visible, enabled, readOnly;
        const char* error;
    };
    // The order matters, because the cases share one frame and each starts from what the previous
    // one left. The administrator must undo the restrictions of group 2, and "group again" puts
    // them back so that the damaged row has to restore the defaults rather than merely find them.
    const Case cases[] = {
        {"group with row", 2, false, false, false, true, nullptr},
        {"administrator", 2, true, true, true, false, nullptr},
        {"group without row", 4, false, true, true, false, nullptr},
        {"group again", 2, false, false, false, true, nullptr},
        {"damaged row", 3, false, true, true, false, "Fehlerhafte Sicherheitsdefinition!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        if (c.error)
            dialogs.Answer(mrOk, mtError, c.error);
        // Returns true for the damaged row as well: the error is reported to the user, but the
        // frame is left with its defaults.
        EXPECT_TRUE(rights->Execute(Conn(), c.group, c.admin));
        // A control on a page not shown yet counts as visible: the frame itself is hidden.
        EXPECT_EQ(!frame->Button_Loeschen->isHidden(), c.visible);
        // Asked relative to the frame, so that a disabled ancestor of the frame does not count as
        // a right taken from the control.
        EXPECT_EQ(frame->Edit_Name->isEnabledTo(frame), c.enabled);
        EXPECT_EQ(frame->Edit_Name->isReadOnly(), c.readOnly);
    }
}

TEST_F(RightsTest, UserSwitchAppliesTheNewGroupsRightsToOpenFrames)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Passwort, Vorname, "
                       "Nachname, Benutzergruppen_ID, IstAdmin, Supervisor, gesperrt, gueltig_von) VALUES "
                       "(2, 'anna', MD5('anna'), 'Anna', 'Theke', 2, 0, 0, 0, '2000-01-01')"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (2, 1)"));
    storeRights(2, QStringLiteral("TRightsFrame"),
                QStringLiteral("<TRightsFrame><Button_Loeschen Visible=\"False\"/></TRightsFrame>"));
    storeRights(2, QStringLiteral("TFORM_HF"),
                QStringLiteral("<TFORM_HF><KDU Visible=\"False\"/></TFORM_HF>"));
    // Starts as the administrator, for whom group 2's rows do not count. The button is therefore
    // visible at first, and its later disappearance can only come from the switch.
    ASSERT_EQ(LoginCheck(QStringLiteral("admin"), QStringLiteral("admin"), 1), lrOK);
    window->FillTreeViews();
    TRightsFrame* frame = openRightsFrame();
    EXPECT_FALSE(frame->Button_Loeschen->isHidden());

    // Queued before the action is triggered: the switch dialog is modal, so trigger() does not
    // return until it closes, and the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TFORM_USERSWITCH*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Edit_Username->setText(QStringLiteral("anna"));
        dialog->Edit_Passwort->setText(QStringLiteral("anna"));
        dialog->Button_AnmeldenClick();
    });
    window->Action_Switch_User->trigger();
    ASSERT_EQ(window->OstraBenutzerClass->str_Benutzername, QStringLiteral("anna"));
    EXPECT_TRUE(frame->Button_Loeschen->isHidden());
    // KDU is the component behind the navigation entry "Kundenübersicht". Its stored
    // Visible="False" takes the node out of the tree, so the switch reaches the main window as
    // well as open frames.
    EXPECT_EQ(findNode(window->TreeView_Navigation, QStringLiteral("Kundenübersicht")), nullptr);
}

TEST_F(RightsTest, EveryPopupMenuCarriesTheRightsItemFirst)
{
    TRightsFrame* frame = openRightsFrame();
    auto* frameMenu = frame->findChild<QMenu*>(QStringLiteral("PopupMenu"));
    ASSERT_NE(frameMenu, nullptr);
    EXPECT_EQ(frame->contextMenuPolicy(), Qt::CustomContextMenu);
    for (QMenu* menu : {frameMenu, window->QVMenu, window->PopupMenu_TreeViews}) {
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("MenuItem_Rechte"));
    }
    // The favourites menu is the exception and must not contain the item at all.
    EXPECT_TRUE(window->FavoritesMenu->findChildren<QAction*>(QStringLiteral("MenuItem_Rechte")).isEmpty());

    // The items follow the rights action; a click opens the dialog for the menu's form.
    QAction* item = frameMenu->actions().first();
    window->SetRightsAdministrationAllowed(false);
    EXPECT_FALSE(item->isEnabled());
    window->SetRightsAdministrationAllowed(true);
    window->Action_ShowItem_Rechte->setChecked(true);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isVisible());

    window->FillTreeViews();
    QAction* windowItem = window->QVMenu->actions().first();
    QString rootShown;
    // Runs while windowItem->trigger() below is blocked in the modal dialog. It copies the root
    // text into rootShown, so that the check after the trigger does not need the dialog any more.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFORM_DLG_OBJEKTRECHTE*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        rootShown = dialog->TreeView_Objektliste->topLevelItem(0)->text(0);
        dialog->SelectGroup(2);
        const auto node =
            dialog->TreeView_Objektliste->findItems(QStringLiteral("Kundenübersicht"), Qt::MatchRecursive);
        ASSERT_EQ(node.size(), 1);
        dialog->TreeView_Objektliste->setCurrentItem(node.first());
        dialog->CheckListBox_Rechte->item(0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(dialog->Button_OK, Qt::LeftButton);
    });
    windowItem->trigger();
    EXPECT_EQ(rootShown, QStringLiteral("FORM_HF"));
    // Comparing the whole list also proves that nothing else was stored: one unticked entry gives
    // one row, for group 2 and the main window's class, with KDU as its only element.
    EXPECT_EQ(storedRights(),
              QStringList{QStringLiteral("2 TFORM_HF <?xml version=\"1.0\" encoding=\"UTF-8\"?><TFORM_HF> "
                                         "<KDU Visible=\"False\"/></TFORM_HF>")});
}

} // namespace
