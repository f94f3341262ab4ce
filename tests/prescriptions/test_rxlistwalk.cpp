// A billing clerk's first steps with the worklist: from the navigation tree to a prescription due
// for final billing, open it, archive an expired one, and look at this month's statistics.
#include "core/data/ostrabenutzerclass.h"
#include "prescriptions/overview/frame_rezepte_statistik.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "rxlistfixture.h"
#include "support/scripteddialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Plays one clerk's session against one window and one database, so each step starts from what the
// step before left behind. Rows are seeded first, then the user and the navigation tree are set
// up, and the frames are opened through that tree. The list query is read back after each filter
// change, and the tables are read directly after archiving. Reordering the steps changes the
// expected results, since the kept filter and the archived row carry over.
class RxListWalk : public RxListTest
{
};

TEST_F(RxListWalk, FindAPrescriptionDueForFinalBillingOpenItAndArchiveAnExpiredOne)
{
    kunde(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"));
    kunde(QStringLiteral("KN00000002"), QStringLiteral("Bauer"), QStringLiteral("Bernd"));
    exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES ('MD00000001', "
                        "'Dr. Sommer', '123456789')"));
    // The three prescriptions separate the filters: RR00000001 has 4 units and 4 visits,
    // RR00000002 expired ten days ago without a visit, and FR00000003 has 2 visits for 10 units
    // and must turn up in neither filter. Dates relative to CURDATE() keep this true on whatever
    // day the test runs.
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 4,
           QStringLiteral("Ausstellungsdatum = CURDATE()"));
    besuche(QStringLiteral("RR00000001"), 4);
    rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 10,
           QStringLiteral("GueltigBis = CURDATE() - INTERVAL 10 DAY"));
    rezept(QStringLiteral("FR00000003"), QStringLiteral("KN00000002"), 10);
    besuche(QStringLiteral("FR00000003"), 2);

    setUser(QStringLiteral("admin"), true);
    // User and permitted location are in place before FillTreeViews builds the tree.
    window->OstraBenutzerClass->FAllowedStandortIDs = {QStringLiteral("1")};
    window->FillTreeViews();
    window->resize(1200, 800);
    window->show();
    // The focus check below needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NE(node(QStringLiteral("Statistik Verordnungen")), nullptr);

    open(QStringLiteral("Übersicht Verordnungen"));
    auto* liste = frame<TFRAME_Verordnungen>(QStringLiteral("FRAME_VERORDNUNGEN"));
    ASSERT_NE(liste, nullptr);
    EXPECT_EQ(manager()->FActiveFrame(), liste);
    EXPECT_EQ(QApplication::focusWidget(), liste->Edit_Suchen);
    EXPECT_TRUE(ids(*liste->ADOQuery_VO).isEmpty()) << "nothing provided for billing yet";

    // Due for final billing: every approved unit attended.
    liste->ComboBox_Filter_Verordnungen->setCurrentIndex(
        liste->ComboBox_Filter_Verordnungen->findText(QStringLiteral("Fällig zur Endabrechnung")));
    EXPECT_EQ(ids(*liste->ADOQuery_VO), QStringList{QStringLiteral("RR00000001")});
    // 4 units less 4 visits leaves 0.
    EXPECT_EQ(liste->ADOQuery_VO->FieldByName(QStringLiteral("VRE")).AsString(), QStringLiteral("0"));
    type(liste->Edit_Suchen, QStringLiteral("Adl"));
    EXPECT_EQ(ids(*liste->ADOQuery_VO), QStringList{QStringLiteral("RR00000001")});
    // Emitting the signal by hand runs the connected slots without popping up the menu; the
    // action's state is read after that.
    liste->PopupMenu->aboutToShow();
    ASSERT_TRUE(liste->Action_LoadKNVO->isEnabled());
    {
        // The record opens on the prescription's page.
        ScriptedDialogs dialogs;
        liste->Action_LoadKNVO->trigger();
        dialogs.VerifyAllUsed();
    }
    // The frame name ends in the customer's ID. From here on the local variable hides the helper
    // function kunde().
    auto* kunde =
        frame<TFRAME_Kundenstammdaten_OstraDevCtrl>(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    ASSERT_NE(kunde, nullptr);
    EXPECT_EQ(manager()->FActiveFrame(), kunde);
    EXPECT_NE(kunde->findChild<QWidget*>(QStringLiteral("RezeptFrame_RR00000001")), nullptr);

    // Back to the list, which kept its filter: the expired prescription without attendance.
    open(QStringLiteral("Übersicht Verordnungen"));
    // The same pointer shows that the open frame was reused, not built a second time.
    EXPECT_EQ(frame<TFRAME_Verordnungen>(QStringLiteral("FRAME_VERORDNUNGEN")), liste);
    EXPECT_EQ(liste->ComboBox_Filter_Verordnungen->currentIndex(), vfFaelligEndabrechnung);
    // "Adl" would hide RR00000002, which belongs to Bauer.
    liste->Edit_Suchen->clear();
    liste->ComboBox_Filter_Verordnungen->setCurrentIndex(liste->ComboBox_Filter_Verordnungen->findText(
        QStringLiteral("VO abgelaufen und ohne TN seit letzter AR")));
    EXPECT_EQ(ids(*liste->ADOQuery_VO), QStringList{QStringLiteral("RR00000002")});
    ASSERT_TRUE(liste->ToolButtonArchivieren->isEnabled());
    ScriptedDialogs dialogs;
    // The answer must be queued before the click, because the question comes up while the click is
    // being handled.
    dialogs.Answer(mrYes, "Verordnungen archivieren?");
    QTest::mouseClick(liste->ToolButtonArchivieren, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(ids(*liste->ADOQuery_VO).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT istFertig FROM tab_rezepte WHERE Rezept_ID = 'RR00000002'")), 1);
    // A sum of 1 over the whole table proves that neither of the other two prescriptions was
    // archived along with it.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(istFertig) FROM tab_rezepte")), 1);

    // This month's statistics.
    open(QStringLiteral("Statistik Verordnungen"));
    auto* statistik = frame<TFRAME_Rezepte_Statistik>(QStringLiteral("FRAME_RezepteStatistik"));
    ASSERT_NE(statistik, nullptr);
    // RR00000001 was issued today and so falls into the current month.
    EXPECT_EQ(ids(*statistik->ADOQuery_RezepteStatistik), QStringList{QStringLiteral("RR00000001")});
    EXPECT_EQ(statistik->ADOQuery_RezepteStatistik->FieldByName(QStringLiteral("ATN")).AsInteger(), 4);
}

} // namespace
