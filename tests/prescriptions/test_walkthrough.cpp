// A new user's first steps: a doctor with a practice site, then a catalogue with a position and a
// later price, each found again in its list, everything opened from the navigation tree.
#include "components/grid/ostradevdbgrid.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/report/report.h"
#include "prescriptionfixture.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/rehakatalog.h"
#include "support/scripteddialogs.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives the program's main window through real widgets: nodes are opened, text is typed and
// buttons clicked, and the outcome is read from the pages' own queries. One test checks which tree
// nodes a user gets, the other is a single long scenario whose steps build on the rows stored
// before them. Modal dialogs are handled by a callback registered ahead of the menu action that
// opens them. ASSERT guards pointers and row counts that later steps rely on, EXPECT the plain
// results.
class WalkThroughTest : public PrescriptionTest
{
protected:
    // The item of a pop-up menu with that caption.
    static QAction* menuItem(QMenu* menu, const QString& caption)
    {
        // The text must match exactly and submenus are not searched; with two equal captions the
        // first one wins. The menu must not be null.
        for (QAction* action : menu->actions())
            if (action->text() == caption)
                return action;
        // A function that returns a value cannot use FAIL or ASSERT, so the failure is recorded
        // here and callers stop on the null pointer before they trigger it.
        ADD_FAILURE() << "no item " << caption.toStdString();
        return nullptr;
    }
};

TEST_F(WalkThroughTest, TheCatalogueNodeNeedsTheBillingRightOrAServiceUser)
{
    // The first two rows differ in the billing right alone, the third has a service user without
    // that right. The last row's lower-case name must get no catalogue node.
    const struct
    {
        const char* user;
        bool abrechnung;
        bool shown;
    } cases[] = {
        {"anna", false, false}, {"anna", true, true}, {"Brandauer", false, true}, {"kelvora", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        setUser(QString::fromLatin1(c.user), c.abrechnung);
        // Filled again for every row, since the nodes are looked up in the tree as it stands after
        // the change of user.
        window->FillTreeViews();
        EXPECT_NE(node(QStringLiteral("Ärzteübersicht")), nullptr);
        EXPECT_NE(node(QStringLiteral("Neuen Arzt erfassen")), nullptr);
        // Comparing presence with the expected flag fails both for a missing node and for one that
        // should be hidden.
        EXPECT_EQ(node(QStringLiteral("HMK - Reha / Funktion")) != nullptr, c.shown);
    }
}

TEST_F(WalkThroughTest, ANewUserEntersADoctorAndACatalogueAndFindsThemInTheLists)
{
    setUser(QStringLiteral("Kelvora"));
    window->FillTreeViews();
    ScriptedDialogs dialogs;

    // A doctor with a practice site.
    open(QStringLiteral("Neuen Arzt erfassen"));
    auto* arzt = frame<TFRAME_AerzteStammdaten_OstraDevCtrl>(QStringLiteral("Frame_ArztEx_0"));
    ASSERT_NE(arzt, nullptr);
    EXPECT_EQ(manager()->FActiveFrame(), arzt);
    type(arzt->DBEdit_Name_1, QStringLiteral("Dr. Sommer"));
    type(arzt->DBEdit_Name_2, QStringLiteral("Eva"));
    type(arzt->DBEdit_VertragsArztNr, QStringLiteral("987654321"));
    type(arzt->DBEdit_Strasse, QStringLiteral("Lindenweg 4"));
    // Only the start of the postal code is typed; the place with key 3 completes it, as the list
    // further down shows 04109 Leipzig.
    type(arzt->Edit_PlZ, QStringLiteral("041"));
    arzt->DBLookupComboBox_Ort->SetKeyValue(3);
    QTest::mouseClick(arzt->ToolButton_Save, Qt::LeftButton);
    // Saving renames the same page from the placeholder 0 to the key of the new record.
    EXPECT_EQ(arzt->objectName(), QStringLiteral("Frame_ArztEx_MD00000001"));

    // Registered before trigger(), which does not return until the modal dialog is closed.
    whenModal<TFORM_DLG_BTS_EDIT>([&](TFORM_DLG_BTS_EDIT& dlg) {
        type(dlg.DBEdit_BSNR, QStringLiteral("381234567"), false);
        type(dlg.DBEdit_Strasse, QStringLiteral("Marktplatz 1"), false);
        type(dlg.Edit_PLZ, QStringLiteral("01067"), false);
        dlg.DBLookupComboBox_Ort->SetKeyValue(1);
        QTest::mouseClick(dlg.Button_OK, Qt::LeftButton);
    });
    QAction* neu = menuItem(arzt->PopupMenu_ToolButton_Neu, QStringLiteral("Neue Betriebsstätte"));
    ASSERT_NE(neu, nullptr);
    neu->trigger();
    EXPECT_EQ(column(*arzt->ADOQuery_Arzt_BS, "Anschrift"),
              QStringList{QStringLiteral("01067 Dresden Marktplatz 1")});

    open(QStringLiteral("Ärzteübersicht"));
    auto* aerzte = frame<TFRAME_Aerzte_Uebersicht_OstraDevCtrl>(QStringLiteral("FRAME_Aerzte_Uebersicht"));
    ASSERT_NE(aerzte, nullptr);
    EXPECT_EQ(column(*aerzte->ADOQuery_Aerzte, "Arzt"), QStringList{QStringLiteral("Dr. Sommer Eva")});
    EXPECT_EQ(column(*aerzte->ADOQuery_Aerzte, "Anschrift"),
              QStringList{QStringLiteral("04109 Leipzig Lindenweg 4")});
    type(aerzte->Edit_Suchen, QStringLiteral("Leipzig"));
    EXPECT_EQ(aerzte->ADOQuery_Aerzte->RecordCount(), 1);
    aerzte->Edit_Suchen->clear();
    type(aerzte->Edit_Suchen, QStringLiteral("Berlin"));
    EXPECT_EQ(aerzte->ADOQuery_Aerzte->RecordCount(), 0);
    aerzte->Edit_Suchen->clear();
    // The start of the contract number 987654321, so the search covers more than the address shown
    // in the list.
    type(aerzte->Edit_Suchen, QStringLiteral("9876"));
    ASSERT_EQ(aerzte->ADOQuery_Aerzte->RecordCount(), 1);
    ASSERT_TRUE(aerzte->CanPrint());
    EXPECT_NE(aerzte->findChild<TReportDataSet*>(QStringLiteral("Aerzteliste")), nullptr);
    // Enter in the list opens the doctor's record again.
    aerzte->OstraDevDbGrid_Masterdata->setFocus();
    QTest::keyClick(aerzte->OstraDevDbGrid_Masterdata, Qt::Key_Return);
    // The same pointer as at the start: the page already open comes to the front instead of a
    // second one for this doctor.
    EXPECT_EQ(manager()->FActiveFrame(), arzt);

    // A catalogue with a position, and a later price for it.
    open(QStringLiteral("HMK - Reha / Funktion"));
    auto* katalog = frame<TFRAME_HMK_REHA_FKT_UDF>(QStringLiteral("FRAME_HMK_REHA_FKT_UDF"));
    ASSERT_NE(katalog, nullptr);
    EXPECT_TRUE(katalog->ADOQuery_HMK_Reha_Fkt->IsEmpty());
    // The day comes from the server, and both validity dates are counted from it: six months back
    // makes 6,20 the current price, three months ahead makes 6,80 a future one.
    const QDate today = Conn().SelectValue(QStringLiteral("SELECT CURDATE()")).toDate();
    whenModal<TForm_DLG_HMK_Reha_Fkt>([&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        type(dlg.DBEdit_RehaPosNr, QStringLiteral("54410"), false);
        type(dlg.DBEdit_Bezeichnung, QStringLiteral("Rehasport in der Gruppe"), false);
        type(dlg.DBEdit_Wert, QStringLiteral("6,20"), false);
        dlg.ADOQuery_HMK->FieldByName(QStringLiteral("gueltigAb"))
            .SetAsDateTime(FromQDate(today.addMonths(-6)));
        // Key -1 stands for no existing catalogue, so its name is asked for in an input box. The
        // answer has to be queued before the click that applies the entry.
        dlg.DBLookupComboBox_Katalog->SetKeyValue(-1);
        dialogs.AnswerInput(QStringLiteral("Rehasport Ersatzkassen"),
                            "Geben Sie die Katalogbezeichnung ein...");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
    });
    QAction* neuerEintrag =
        menuItem(katalog->ToolButton_Edit->menu(), QStringLiteral("Neuer Katalogeintrag"));
    ASSERT_NE(neuerEintrag, nullptr);
    neuerEintrag->trigger();
    ASSERT_EQ(katalog->ADOQuery_HMK_Reha_Fkt->RecordCount(), 1);

    // Only date and price are entered here; the catalogue name and number checked below have to
    // come from the entry being followed.
    whenModal<TForm_DLG_HMK_Reha_Fkt>([&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        dlg.ADOQuery_HMK->FieldByName(QStringLiteral("gueltigAb"))
            .SetAsDateTime(FromQDate(today.addMonths(3)));
        dlg.DBEdit_Wert->clear();
        type(dlg.DBEdit_Wert, QStringLiteral("6,80"), false);
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
    });
    QAction* folge = menuItem(katalog->PopupMenu_Grid, QStringLiteral("Folgeeintrag erzeugen"));
    ASSERT_NE(folge, nullptr);
    folge->trigger();
    // Fails if the catalogue name was never asked for, which would leave the queued answer unused.
    dialogs.VerifyAllUsed();

    TADOQuery& rows = *katalog->ADOQuery_HMK_Reha_Fkt;
    EXPECT_EQ(column(rows, "Wert"), (QStringList{QStringLiteral("6,20 EUR"), QStringLiteral("6,80 EUR")}));
    EXPECT_EQ(column(rows, "Kategorie"), (QStringList{QStringLiteral("Rehasport Ersatzkassen"),
                                                      QStringLiteral("Rehasport Ersatzkassen")}));
    // Both prices belong to catalogue number 1; a second number would mean the follow-up had
    // opened a new catalogue.
    EXPECT_EQ(column(rows, "RehaKatNr"), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    type(katalog->Edit_Suchen, QStringLiteral("Ersatzkassen"));
    EXPECT_EQ(rows.RecordCount(), 2);
    // Index 1 means exactly one entry stands before the new catalogue; findText gives -1 if it is
    // missing.
    EXPECT_EQ(katalog->ComboBox_Kategorie->findText(QStringLiteral("Rehasport Ersatzkassen")), 1);
}

} // namespace
