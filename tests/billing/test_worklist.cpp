// The billing worklist opened from the navigation as the user does: IK choice and lock, run
// start checks, the details, a DMRZ run from the ticked rows, and the confirmation signatures.
#include "app/textfitguard.h"
#include "billing/abrechnung_gkv.h"
#include "billing/billingmodules.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/verordnungsabrechnungen.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "billingfixture.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/dm.h"
#include "core/data/exportfolder.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "devices/fakepad.h"
#include "devices/signature/ostradevsignature.h"
#include "devices/signature/padreceiver.h"
#include "devices/signature/signaturesetup.h"
#include "devices/signature/signatureworkflow.h"
#include "mainwindowfixture.h"
#include "platform/adoquery.h"
#include "platform/screenfit.h"
#include "support/heldrows.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"
#include "support/testworkstation.h"
#include "support/typeover.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

class WorklistTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        RegisterBillingModules();
        dm.ADOConnection.Open(Params());
        LoadSeed();
        window = OpenMainWindowAsAdministrator(QStringLiteral("Zentrale"));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { window.reset(); }

    // Opens "Abrechnung von Verordnungen" in the navigation.
    TFRAME_Verordnungsabrechnungen_Liste* open()
    {
        const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
            QStringLiteral("Abrechnung von Verordnungen"), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty() || !NavNodeAction(items.first()))
            return nullptr;
        NavNodeAction(items.first())->trigger();
        auto* list = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Verordnungsabrechnungen")));
        if (list)
            list->ReadSignaturFlag = [this] { return signaturFlag; };
        return list;
    }

    static void choose(QComboBox* box, int index, const std::function<void()>& handler)
    {
        box->setCurrentIndex(index);
        handler();
    }

    static QStringList column(TDataSet& q, const char* field)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QString::fromLatin1(field)).AsString();
        q.First();
        return out;
    }

    // "id=value" of every row, by prescription (rows of equal sort keys come in any order).
    static QStringList byId(TDataSet& q, const char* field)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Rezept_ID")).AsString() + QLatin1Char('=') +
                       q.FieldByName(QString::fromLatin1(field)).AsString();
        q.First();
        out.sort();
        return out;
    }

    // The main window shown and active, so that clicks and keys arrive as the user's do.
    void showWindow()
    {
        window->resize(1280, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Where the grid shows the column of the row of Rezept_ID; empty when it is not listed.
    static QRect cellOf(TFRAME_Verordnungsabrechnungen_Liste* list, const QString& Rezept_ID, int Column)
    {
        TADOQuery& q = *list->ADOQuery_RezepteAR;
        int row = -1;
        const TBookmark here = q.GetBookmark();
        int i = 0;
        for (q.First(); !q.Eof(); q.Next(), ++i)
            if (q.FieldByName(QStringLiteral("Rezept_ID")).AsString() == Rezept_ID)
                row = i;
        q.GotoBookmark(here);
        if (row < 0)
            return {};
        TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Masterdata;
        return grid.CellRect(grid.GridColOfColumn(Column), grid.FixedRows() + row - grid.TopRow());
    }

    // A click with the mouse into the tick of the row of Rezept_ID, whichever row is current.
    static void clickTick(TFRAME_Verordnungsabrechnungen_Liste* list, const QString& Rezept_ID)
    {
        const QRect cell = cellOf(list, Rezept_ID, 0);
        ASSERT_FALSE(cell.isEmpty()) << Rezept_ID.toStdString();
        QTest::mouseClick(list->OstraDevDbGrid_Masterdata->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The list's context menu opened with the right mouse button on the name of the row of
    // Rezept_ID, and its item "Bereitstellung zur Abrechnung zurücknehmen" clicked.
    static void withdrawByMenu(TFRAME_Verordnungsabrechnungen_Liste* list, const QString& Rezept_ID)
    {
        const QRect cell = cellOf(list, Rezept_ID, 5);
        ASSERT_FALSE(cell.isEmpty()) << Rezept_ID.toStdString();
        // Through the window, as the window system delivers it: the press brings the menu.
        QWidget* viewport = list->OstraDevDbGrid_Masterdata->viewport();
        QTest::mouseClick(viewport->window()->windowHandle(), Qt::RightButton, {},
                          viewport->mapTo(viewport->window(), cell.center()));
        QMenu* menu = list->PopupMenu;
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) << "no context menu";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(list->Action_UndoArCode).center());
    }

    // "abrechnen bis einschl." typed key by key from a click before its first character, then
    // left with Leave (Tab, or Enter, which keeps the focus in the field).
    static void typeCutOff(TFRAME_Verordnungsabrechnungen_Liste* list, const char* Day, Qt::Key Leave)
    {
        TypeIntoDateField(list->DateTimePickerBisDatum, TTypeOver::Click, QString::fromLatin1(Day), 0);
        QTest::keyClick(QApplication::focusWidget(), Leave);
    }

    static int locks()
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE "
                                        "Tabellennamen='Abrechnungslauf' AND ID_in_Tabellen='123456789'"))
            .toInt();
    }

    TTestWorkstation workstation;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
    bool signaturFlag = false;
};

TEST_F(WorklistTest, TheIkChoiceTicksItsRowsAndHoldsTheLock)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(list->DateTimePickerBisDatum->date(),
              Conn().SelectValue(QStringLiteral("SELECT CURDATE() - INTERVAL 1 DAY")).toDate());
    EXPECT_EQ(column(q, "SEL"), (QStringList{"0", "0"}));
    EXPECT_EQ(column(q, "AR_Label"), (QStringList{"1.AR", "1.AR"}));
    EXPECT_FALSE(list->Action_Abrechnungslauf->isEnabled());
    ASSERT_EQ(list->ComboBoxIK->count(), 2);
    EXPECT_EQ(list->ComboBoxIK->itemText(1), QStringLiteral("123456789 Rehasport"));

    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    EXPECT_EQ(column(q, "SEL"), (QStringList{"1", "1"}));
    EXPECT_EQ(locks(), 1);
    // The run needs a kind; choosing it gives the IK and its lock back.
    EXPECT_FALSE(list->Action_Abrechnungslauf->isEnabled());
    choose(list->ComboBoxRA, 1, [list] { list->ComboBoxRAChange(); });
    EXPECT_EQ(list->ComboBoxIK->currentIndex(), 0);
    EXPECT_EQ(locks(), 0);
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    EXPECT_TRUE(list->Action_Abrechnungslauf->isEnabled());
    // The correction mode keeps the IK and takes its lock again.
    choose(list->ComboBoxARKorr, 2, [list] { list->ComboBoxIKCloseUp(); });
    EXPECT_EQ(list->ComboBoxIK->currentIndex(), 1);
    EXPECT_EQ(locks(), 1);
    EXPECT_TRUE(list->CanFrameClose());
    EXPECT_EQ(locks(), 0);

    // Another user holds the IK.
    ASSERT_TRUE(OstraHelper->OstraInsertSperrtabellenEintrag(QStringLiteral("Abrechnungslauf"),
                                                             QStringLiteral("123456789"), 2, 60000, false));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Für das gewählte IK kann zur Zeit nicht abgerechnet werden.");
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    EXPECT_EQ(list->ComboBoxIK->currentIndex(), 0);
    EXPECT_EQ(column(q, "SEL"), (QStringList{"0", "0"}));
}

// F5 reads the list again for the IK being billed: the choice, its lock and the ticks stay, rows
// provided meanwhile join them ticked; an IK with nothing left to bill is let go.
TEST_F(WorklistTest, F5KeepsTheChosenIk)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    window->resize(1280, 900);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    ASSERT_EQ(locks(), 1);

    list->GridCellClick(QStringLiteral("SEL"));
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(list->ComboBoxIK->currentIndex(), 1);
    EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
    EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=0", "RR00000002=1"}));
    EXPECT_EQ(locks(), 1);

    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar"));
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(list->ComboBoxIK->currentIndex(), 0);
    EXPECT_EQ(locks(), 0);
}

// Another open screen and back, by the nodes of the main window as the user goes: the worklist
// reads its rows anew and keeps the IK being billed, its lock and the ticks.
TEST_F(WorklistTest, AnotherScreenAndBackKeepsTheChosenIkAndTheTicks)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    window->resize(1280, 900);
    window->show();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000002")));
    list->GridCellClick(QStringLiteral("SEL"));
    ASSERT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0"}));

    // A click on a node of a tree, as the mouse gives it.
    const auto click = [](QTreeWidget* tree, QTreeWidgetItem* item, bool twice) {
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    };
    const QList<QTreeWidgetItem*> runs = window->TreeView_Navigation->findItems(
        QStringLiteral("Bisherige Abrechnungen"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(runs.isEmpty());
    for (QTreeWidgetItem* p = runs.first()->parent(); p; p = p->parent())
        p->setExpanded(true);
    click(window->TreeView_Navigation, runs.first(), true);
    ASSERT_NE(window->ActiveFrame(), list);
    EXPECT_FALSE(list->isVisible());

    // Meanwhile a third prescription of the IK was provided.
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-07"});
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < window->Node_ActiveFrames->childCount(); ++i)
        if (window->Node_ActiveFrames->child(i)->text(0) == QStringLiteral("Abrechnung von Verordnungen"))
            node = window->Node_ActiveFrames->child(i);
    ASSERT_NE(node, nullptr);
    click(window->TreeView_AktiveVorgaenge, node, false);
    ASSERT_EQ(window->ActiveFrame(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
    EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0", "RR00000003=1"}));
    EXPECT_EQ(locks(), 1);
}

// Another cut-off day lists other rows of the same IK: the IK being billed stays chosen with its
// lock, and the rows keep the ticks the user gave them, also across a day that lists none of its
// rows: back with a later day, a row the user unticked stays unticked, one never seen comes ticked.
// The day typed and left with Tab or with Enter alike (Enter leaves the focus in the field, and the
// list that takes it after the refresh made the field finish its editing once more: every row came
// back ticked).
TEST_F(WorklistTest, AnotherCutOffKeepsTheChosenIkAndTheTicksTheUserGave)
{
    // Billing up to yesterday, 1 April 2024 at the latest.
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2024-04-02 10:00:00')"));
    OstraHelper->OstraDateTimeNow(true);
    exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                        "Beschreibung, IK_ID) VALUES (3,1,1,'987654321','Reha Nord',8)"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-03-04"}, QStringLiteral("2024-03-10"));
    AddProvided(QStringLiteral("RR00000002"), {"2024-03-11"}, QStringLiteral("2024-03-20"));
    AddProvided(QStringLiteral("RR00000003"), {"2024-03-01"}, QStringLiteral("2024-03-05"));
    AddProvided(QStringLiteral("RR00000005"), {"2024-03-12"}, QStringLiteral("2024-03-25"));
    // Another IK's row of the same days.
    AddProvided(QStringLiteral("RR00000004"), {"2024-03-04"}, QStringLiteral("2024-03-10"));
    exec(QStringLiteral("UPDATE tab_rezepte SET IK_lfd=3 WHERE Rezept_ID='RR00000004'"));
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET IK_lfd=3 WHERE Rezept_ID='RR00000004'"));
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    ASSERT_EQ(list->ComboBoxIK->count(), 3);
    for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Return}) {
        SCOPED_TRACE(leave == Qt::Key_Tab ? "Tab" : "Enter");
        choose(list->ComboBoxRA, 1, [list] { list->ComboBoxRAChange(); });
        choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
        ASSERT_TRUE(list->Action_Abrechnungslauf->isEnabled());
        // RR00000001 stays the current row; the user unticks two others.
        ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000001")));
        clickTick(list, QStringLiteral("RR00000003"));
        clickTick(list, QStringLiteral("RR00000002"));
        ASSERT_EQ(byId(q, "SEL"),
                  (QStringList{"RR00000001=1", "RR00000002=0", "RR00000003=0", "RR00000005=1"}));

        typeCutOff(list, "15.03.2024", leave);
        EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
        EXPECT_EQ(locks(), 1);
        EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000003=0"}));

        typeCutOff(list, "01.03.2024", leave);
        EXPECT_EQ(column(q, "Rezept_ID"), QStringList());
        EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
        EXPECT_EQ(locks(), 1);
        EXPECT_TRUE(list->Action_Abrechnungslauf->isEnabled());
        // Meanwhile a row of the IK was provided: it comes ticked, as every row of a chosen IK does.
        AddProvided(QStringLiteral("RR00000006"), {"2024-03-13"}, QStringLiteral("2024-03-26"));

        typeCutOff(list, "31.03.2024", leave);
        EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
        EXPECT_EQ(locks(), 1);
        EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0", "RR00000003=0", "RR00000005=1",
                                               "RR00000006=1"}));
        EXPECT_TRUE(list->Action_Abrechnungslauf->isEnabled());

        // A new choice of the IK starts over: every row ticked.
        choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
        EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=1", "RR00000003=1", "RR00000005=1",
                                               "RR00000006=1"}));
        list->CanFrameClose();
        for (const char* table : {"tab_rezepte_ar", "tab_rezepte"})
            exec(QStringLiteral("DELETE FROM %1 WHERE Rezept_ID='RR00000006'").arg(QLatin1String(table)));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE RKV_ID='RR00000006'"));
    }
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
}

// At the main window's first size the filter panel shows its texts whole: on a fresh centre both red
// notes below "abrechnen für IK" (no IK entered, no kind chosen) with every line (before, word-wrapped
// in a panel short of height, they lost their first and last lines), and the example's IK in its
// choice (before, "123456780 Rehasport (Beispi").
TEST_F(WorklistTest, TheFilterPanelShowsItsTextsWholeAtTheFirstWindowSize)
{
    exec(QStringLiteral("DELETE FROM tab_iknummern"));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(window->size().grownBy(WindowFrame(window.get())), QSize(1016, 768));
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    // Every line of a word-wrapped label inside its frame, and every other text whole.
    const auto cut = [list] {
        QStringList found = TextsCutOff(list->Panel_Filter, QStringLiteral("Filter"));
        for (QLabel* l : list->Panel_Filter->findChildren<QLabel*>()) {
            if (!l->isVisible() || !l->wordWrap() || l->text().isEmpty())
                continue;
            const QRect room = l->contentsRect();
            const QRect need =
                l->fontMetrics().boundingRect(room, int(Qt::TextWordWrap | l->alignment()), l->text());
            if (need.height() > room.height())
                found << QStringLiteral("%1: %2 px hoch, braucht %3 px")
                             .arg(l->objectName())
                             .arg(room.height())
                             .arg(need.height());
        }
        return found;
    };
    ASSERT_TRUE(list->Label_Hinweis->isVisible());
    ASSERT_TRUE(list->Label_AbrechnenHinweis->isVisible());
    EXPECT_EQ(cut(), QStringList());

    // The example's IKs of both kinds, one of them with a provided prescription.
    exec(QStringLiteral(
        "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, "
        "IK_ID) VALUES (1,1,1,'123456780','Rehasport (Beispiel)',1),"
        "(2,1,2,'123456780','Funktionstraining (Beispiel)',1)"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_EQ(list->ComboBoxIK->count(), 2);
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    QCoreApplication::processEvents();
    ASSERT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456780 Rehasport (Beispiel)"));
    EXPECT_EQ(cut(), QStringList());
    list->CanFrameClose();
}

// An insured person of a double name released at a time of day, listed in the main window at the
// size it first opens with: the list fits its frame, the release shows its day whole and the
// name ends in "…" with the whole name on a hover.
TEST_F(WorklistTest, TheListFitsItsFrameWithRowsOfRealLength)
{
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Mustermann-Großkopf"),
            QStringLiteral("Erika-Friederike"), QStringLiteral("01021950"), QStringLiteral("1"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET AR_Datum = '2024-03-07 14:35:12'"));
    window->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size().grownBy(WindowFrame(window.get())), QSize(1016, 768));
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Masterdata;
    ASSERT_EQ(grid.Model()->rowCount(), 1);
    EXPECT_EQ(grid.CellPaint(0, 5).CellText, QStringLiteral("Mustermann-Großkopf, Erika-Friederike"));
    EXPECT_EQ(grid.CellPaint(0, 14).CellText, QStringLiteral("07.03.2024"));
    const QStringList faults = ListFitFaults(grid);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    list->CanFrameClose();
}

// Ctrl+A in "abrechnen bis einschl." marks the field's text and leaves the ticks as they are; on
// the list it turns every tick over.
TEST_F(WorklistTest, CtrlAInTheCutOffFieldLeavesTheTicks)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    clickTick(list, QStringLiteral("RR00000002"));
    ASSERT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0"}));

    list->DateTimePickerBisDatum->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0"}));

    list->OstraDevDbGrid_Masterdata->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=0", "RR00000002=1"}));
    list->CanFrameClose();
}

// "abrechnen bis einschl." typed over the day shown and left with Tab or Enter lists the rows
// provided up to the typed day, whether the user chose the text with Ctrl+A, went to its start
// with Home or typed where the click put the cursor; a day that does not exist is refused and the
// list stays.
TEST_F(WorklistTest, ATypedCutOffListsTheRowsProvidedUpToIt)
{
    // Billing up to yesterday, 1 April 2024 at the latest.
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2024-04-02 10:00:00')"));
    OstraHelper->OstraDateTimeNow(true);
    AddProvided(QStringLiteral("RR00000001"), {"2024-03-04"}, QStringLiteral("2024-03-10"));
    AddProvided(QStringLiteral("RR00000002"), {"2024-03-11"}, QStringLiteral("2024-03-20"));
    AddProvided(QStringLiteral("RR00000003"), {"2024-03-18"}, QStringLiteral("2024-03-31"));
    window->resize(1280, 900);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    ASSERT_EQ(list->DateTimePickerBisDatum->date(), QDate(2024, 4, 1));
    const auto listed = [&q] {
        QStringList ids = column(q, "Rezept_ID");
        ids.sort();
        return ids;
    };
    const struct
    {
        TTypeOver way;
        const char* typed;
        Qt::Key leave;
        QStringList listed;
    } cases[] = {{TTypeOver::CtrlA, "15.03.2024", Qt::Key_Tab, {"RR00000001"}},
                 {TTypeOver::Home, "20032024", Qt::Key_Return, {"RR00000001", "RR00000002"}},
                 {TTypeOver::Click, "31.03.2024", Qt::Key_Tab, {"RR00000001", "RR00000002", "RR00000003"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeOverName(c.way));
        TypeOver(list->DateTimePickerBisDatum, c.way, QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), c.leave);
        EXPECT_EQ(listed(), c.listed);
    }

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "„31.02.2024“ ist kein gültiges Datum.");
    TypeOver(list->DateTimePickerBisDatum, TTypeOver::CtrlA, QStringLiteral("31.02.2024"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(list->DateTimePickerBisDatum->date(), QDate(2024, 3, 31));
    EXPECT_EQ(listed(), (QStringList{"RR00000001", "RR00000002", "RR00000003"}));
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
}

// A run that does not start keeps the IK being billed, its lock and the ticks, so that the
// missing confirmation is signed for the same cases.
TEST_F(WorklistTest, RunStartChecks)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-12"});
    // A signed visit, and only the instructor's confirmation.
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) "
                        "SELECT Verlauf_ID, 1, 'x' FROM tab_besuchsverlauf LIMIT 1"));
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET Signatur_ID_UEL='UL00000001'"));
    // Not ticked: without signed visits it would not block the run.
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    struct Case
    {
        const char* Name;
        bool Flag;
        const char* Message; // empty: the details come up
    };
    const Case cases[] = {
        {"signature setting on", true, "Es fehlt mindestens eine Unterschrift"},
        {"signature setting off", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        signaturFlag = c.Flag;
        TFRAME_Verordnungsabrechnungen_Liste* list = open();
        ASSERT_NE(list, nullptr);
        choose(list->ComboBoxRA, 1, [list] { list->ComboBoxRAChange(); });
        choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
        TADOQuery& q = *list->ADOQuery_RezepteAR;
        EXPECT_EQ(byId(q, "DS_Display"), (QStringList{"RR00000001=2", "RR00000002="}));
        EXPECT_EQ(byId(q, "UEL_Display"), (QStringList{"RR00000001=1", "RR00000002="}));
        EXPECT_EQ(byId(q, "LEB_Display"), (QStringList{"RR00000001=", "RR00000002="}));
        ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000002")));
        list->GridCellClick(QStringLiteral("SEL"));
        int details = 0;
        list->ShowDetails = [&details](QDialog&) {
            ++details;
            return int(mrAbort);
        };
        ScriptedDialogs dialogs;
        if (*c.Message)
            dialogs.Answer(mrOk, c.Message);
        list->Action_Abrechnungslauf->trigger();
        EXPECT_EQ(details, *c.Message ? 0 : 1);
        EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
        EXPECT_EQ(locks(), 1);
        EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0"}));
        EXPECT_TRUE(list->Action_Abrechnungslauf->isEnabled());
        list->CanFrameClose();
    }
}

TEST_F(WorklistTest, ADmrzRunFromTheTickedRowsAfterTheDetails)
{
    // Two prices; the second prescription is not ticked.
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-12", "2024-03-04"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) "
                        "VALUES ('KN00000001',1,1,'Jürgen','Müller',1)"));
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    choose(list->ComboBoxRA, 1, [list] { list->ComboBoxRAChange(); });
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000002")));
    list->GridCellClick(QStringLiteral("SEL"));
    EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=0"}));

    QStringList detailLines;
    QString total;
    list->ShowDetails = [&](QDialog& d) {
        auto& details = dynamic_cast<TForm_DLG_VO_Abrechnungsdetails&>(d);
        for (const TARDetail& line : details.Details)
            detailLines << QStringLiteral("%1|%2|%3|%4")
                               .arg(line.Repeated ? QString() : line.Kunde)
                               .arg(line.TN)
                               .arg(line.WertInCent)
                               .arg(line.AR);
        total = details.Label_Summe->text();
        return int(mrOk);
    };
    QTemporaryDir folder;
    LastExportFolder = folder.path();
    QString hints;
    list->ShowRunForm = [&](TForm_Abrechnung_GKV& form) {
        form.show();
        EXPECT_FALSE(form.ButtonStart->isEnabled());
        form.ComboBoxFormat->setCurrentText(AbrMethodeDMRZ);
        EXPECT_TRUE(form.ButtonStart->isEnabled());
        EXPECT_TRUE(form.GroupBoxExportFolder->isVisible());
        form.ButtonStartClick();
        hints = form.MemoHints->toPlainText();
        EXPECT_EQ(form.ButtonExit->text(), QStringLiteral("&Schließen"));
        EXPECT_FALSE(form.ButtonStart->isEnabled());
        form.close();
        return int(mrOk);
    };
    list->Action_Abrechnungslauf->trigger();
    EXPECT_EQ(detailLines, (QStringList{"Müller, Jürgen|2|1500|1.AR", "|1|1650|1.AR"}));
    EXPECT_EQ(total, QStringLiteral("Abrechnungswert: 46,50 EUR"));
    EXPECT_TRUE(hints.contains(QStringLiteral("zur Übertragung an das DMRZ bereitgestellt")))
        << hints.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")).value(0).section(QLatin1Char('|'), 0, 0),
              QStringLiteral("TA"));
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")).value(0).section(QLatin1Char('|'), 4, 4),
              QStringLiteral("3"));
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
    // The billed row has left the list; the IK stays chosen with its lock, and the row that was
    // not ticked stays so.
    EXPECT_EQ(byId(q, "SEL"), QStringList{"RR00000002=0"});
    EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
    EXPECT_EQ(locks(), 1);
    list->CanFrameClose();
}

// Another workstation withdraws a ticked prescription while the worklist shows it: "Verordnungen
// abrechnen" does not open details that leave it out and a run that takes it, but says that the
// list changed, names the prescription and reads the list again with the user's ticks. The run then
// bills what its details showed; one withdrawn after them stops the run, named as the list shows it.
TEST_F(WorklistTest, TheRunBillsWhatItsDetailsShowedOrSaysTheListChanged)
{
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Adler"), QStringLiteral("Anna"),
            QStringLiteral("03041960"), QStringLiteral("1"));
    AddCard(QStringLiteral("KV00000003"), QStringLiteral("Berg"), QStringLiteral("Bernd"),
            QStringLiteral("04051961"), QStringLiteral("1"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-02-12"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-07"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000003"));
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    choose(list->ComboBoxRA, 1, [list] { list->ComboBoxRAChange(); });
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    clickTick(list, QStringLiteral("RR00000003"));
    QWidget* run = list->ToolBar_Buttons->widgetForAction(list->Action_Abrechnungslauf);
    ASSERT_NE(run, nullptr);

    QStringList detailIds;
    list->ShowDetails = [&](QDialog& d) {
        for (const TARDetail& line : dynamic_cast<TForm_DLG_VO_Abrechnungsdetails&>(d).Details)
            detailIds << line.Rezept_ID;
        return int(mrOk);
    };
    QStringList runList;
    QString hints;
    list->ShowRunForm = [&](TForm_Abrechnung_GKV& form) {
        runList = form.Lauf().RezeptIdListe;
        form.show();
        form.ComboBoxFormat->setCurrentText(AbrMethodeDMRZ);
        // Withdrawn after the details, before the start: the run stops and names it.
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001'"));
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError,
                       "Die Verordnung von Müller \"Mü\", Jürgen vom 10.01.2024 ist nicht mehr zur "
                       "Abrechnung bereitgestellt.");
        QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
        dialogs.VerifyAllUsed();
        hints = form.MemoHints->toPlainText();
        QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
        return form.result();
    };

    // Another workstation withdraws the second prescription.
    exec(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Rezept_ID='RR00000002'"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning,
                       "Die Liste hat sich geändert: Die Verordnung von Adler, Anna vom 10.01.2024 ist "
                       "inzwischen nicht mehr zur Abrechnung bereitgestellt. Es wurde nichts abgerechnet.\n\n"
                       "Die Liste wird neu gelesen; bitte prüfen Sie die Auswahl.");
        QTest::mouseClick(run, Qt::LeftButton);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(detailIds, QStringList());
    EXPECT_EQ(runList, QStringList());
    EXPECT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000003=0"}));
    EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));

    // Started again, the details and the run hold the same prescription.
    QTemporaryDir folder;
    LastExportFolder = folder.path();
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(detailIds, QStringList{"RR00000001"});
    EXPECT_EQ(runList, QStringList{Entry(QStringLiteral("RR00000001"))});
    for (const char* line :
         {"Fehler bei der Bearbeitung der Verordnung von Müller \"Mü\", Jürgen vom 10.01.2024:",
          "Die Verordnung von Müller \"Mü\", Jürgen vom 10.01.2024 ist nicht mehr zur "
          "Abrechnung bereitgestellt."})
        EXPECT_TRUE(hints.contains(QString::fromUtf8(line))) << hints.toStdString();
    EXPECT_FALSE(hints.contains(QStringLiteral("RR00000001"))) << hints.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("RR00000003")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
    list->CanFrameClose();
}

// Under "(alle Verordnungen)" or without an IK "Verordnungen abrechnen" is grey: next to it, and
// on the button itself, the user reads what to choose, in the order the choices take.
TEST_F(WorklistTest, TheGreyRunButtonSaysWhatToChoose)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    QWidget* run = list->ToolBar_Buttons->widgetForAction(list->Action_Abrechnungslauf);
    ASSERT_NE(run, nullptr);
    const auto seen = [list, run] {
        EXPECT_EQ(run->isEnabled(), list->Action_Abrechnungslauf->isEnabled());
        const QString text = list->Label_AbrechnenHinweis->isVisibleTo(list)
                                 ? list->Label_AbrechnenHinweis->text()
                                 : QString();
        if (!text.isEmpty()) {
            EXPECT_EQ(run->toolTip(), text);
        }
        return std::make_pair(run->isEnabled(), text);
    };
    const QString lauf =
        QStringLiteral(" Ein Abrechnungslauf rechnet die Verordnungen einer Verordnungsart für ein IK ab.");
    // A kind chosen with the keys, as the focused box takes them.
    const auto kind = [list](Qt::Key key) {
        list->ComboBoxRA->setFocus();
        QTest::keyClick(list->ComboBoxRA, key);
    };

    EXPECT_EQ(list->ComboBoxRA->currentText(), QStringLiteral("(alle Verordnungen)"));
    EXPECT_EQ(seen(),
              std::make_pair(false, QStringLiteral("„Verordnungen abrechnen“ ist erst möglich, wenn "
                                                   "zuerst unter „Verordnungsart“ Rehabilitationssport "
                                                   "oder Funktionstraining und danach unter „abrechnen "
                                                   "für IK“ das IK gewählt ist.") +
                                        lauf));
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    EXPECT_EQ(seen(),
              std::make_pair(false, QStringLiteral("„Verordnungen abrechnen“ ist erst möglich, wenn "
                                                   "unter „Verordnungsart“ Rehabilitationssport oder "
                                                   "Funktionstraining und danach erneut das IK gewählt "
                                                   "ist.") +
                                        lauf));
    kind(Qt::Key_Down);
    ASSERT_EQ(list->ComboBoxRA->currentText(), QStringLiteral("Rehabilitationssport"));
    EXPECT_EQ(seen(), std::make_pair(false, QStringLiteral("„Verordnungen abrechnen“ ist erst möglich, wenn "
                                                           "unter „abrechnen für IK“ das IK gewählt ist.") +
                                                lauf));
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    EXPECT_EQ(seen(), std::make_pair(true, QString()));
    EXPECT_EQ(run->toolTip(), QStringLiteral("gewählte Verordnungen abrechnen"));
    // Funktionstraining has nothing provided: no IK to choose, and the hint says so.
    kind(Qt::Key_Down);
    ASSERT_EQ(list->ComboBoxRA->currentText(), QStringLiteral("Funktionstraining"));
    EXPECT_EQ(list->ComboBoxIK->count(), 1);
    EXPECT_EQ(seen(),
              std::make_pair(false, QStringLiteral("Bis zum gewählten Tag ist keine Verordnung dieser "
                                                   "Art zur Abrechnung bereitgestellt, daher kann kein "
                                                   "IK gewählt und nichts abgerechnet werden.")));
    list->CanFrameClose();
}

TEST_F(WorklistTest, SignatureReferencesOfACaptureAreWrittenTogether)
{
    QList<TSignaturFall> faelle;
    for (int i = 1; i <= 120; ++i) {
        const QString id = QStringLiteral("RR%1").arg(i, 8, 10, QLatin1Char('0'));
        Provide(id, QStringLiteral("2024-03-31"));
        faelle.append({id, 1, QStringLiteral("Kunde"), EncodeDate(2024, 3, 31)});
    }
    const auto linked = [] {
        return Conn()
            .SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Signatur_ID_UEL='UL00000007'"))
            .toInt();
    };
    // A failure in the last statement leaves no case linked.
    exec(QStringLiteral(
        "CREATE TRIGGER qv_test_sig BEFORE UPDATE ON tab_rezepte_ar FOR EACH ROW "
        "IF NEW.Rezept_ID='RR00000110' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='nein'; END IF"));
    EXPECT_THROW(SaveSignaturReferenzen(Conn(), 1, QStringLiteral("UL00000007"), faelle), Exception);
    exec(QStringLiteral("DROP TRIGGER qv_test_sig"));
    EXPECT_EQ(linked(), 0);
    const TSignaturZuordnung zuordnung =
        SaveSignaturReferenzen(Conn(), 1, QStringLiteral("UL00000007"), faelle);
    EXPECT_EQ(zuordnung.Anweisungen, 3);
    EXPECT_EQ(zuordnung.Faelle, 120);
    EXPECT_EQ(linked(), 120);
    EXPECT_EQ(SignaturZuordnungText(120, 120),
              QStringLiteral("Die Unterschrift wurde 120 Abrechnungsfällen zugeordnet."));
    // Cases billed at another workstation since the list was read take no signature, and the
    // message does not count them.
    exec(QStringLiteral(
        "UPDATE tab_rezepte_ar SET Stufe='TA' WHERE Rezept_ID IN ('RR00000003','RR00000077')"));
    EXPECT_EQ(SaveSignaturReferenzen(Conn(), 1, QStringLiteral("UL00000008"), faelle).Faelle, 118);
    EXPECT_EQ(
        SignaturZuordnungText(118, 120),
        QStringLiteral("Die Unterschrift wurde 118 Abrechnungsfällen zugeordnet.\n2 der 120 gewählten Fälle "
                       "sind inzwischen nicht mehr zur Abrechnung bereitgestellt und haben die Unterschrift "
                       "nicht erhalten."));
    EXPECT_EQ(Conn()
                  .SelectValue(
                      QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Signatur_ID_LEB IS NOT NULL"))
                  .toInt(),
              0);
}

TEST_F(WorklistTest, TheSignatureDialogTakesThePadsMessagesWhileItExists)
{
    exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                        "VALUES ('MA00000001','Eva','Übel',1),('MA00000002','Max','Kein',0)"));
    {
        TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB dialog;
        dialog.SetTitleAndCaptions(1);
        EXPECT_EQ(dialog.windowTitle(),
                  QStringLiteral("Bestätigung der Übungsveranstaltungen durch den Übungsleiter"));
        ASSERT_EQ(dialog.DBLookupComboBox_MA_Kursleiter->count(), 1);
        EXPECT_EQ(dialog.DBLookupComboBox_MA_Kursleiter->itemText(0), QStringLiteral("Übel, Eva"));
        EXPECT_EQ(PadMessageReceiver(), &dialog);
        try {
            dialog.ButtonStartClick();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Übungsleiter bzw. Mitarbeiter auswählen!"));
        }
        dialog.show();
        PadMessageReceiver()->DoMessageFromPad(QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.result(), int(mrAbort));
        // Without a new signature nothing is written.
        window->DSData.NewSignatur_ID.clear();
        dialog.ButtonUebernehmenClick();
    }
    EXPECT_EQ(PadMessageReceiver(), nullptr);
}

// "Bereitstellung zur Abrechnung zurücknehmen" from the context menu of a row that is not the current
// one asks first, the menu closed, naming the case clicked (before, the menu withdrew the current
// row's case without a word). Declined, refused by another workstation's lock or done, the list
// keeps the IK being billed with its lock and the ticks the user gave the other rows.
TEST_F(WorklistTest, AWithdrawalAsksFirstAndKeepsTheChosenIkAndTheTicks)
{
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Adler"), QStringLiteral("Anna"),
            QStringLiteral("03041960"), QStringLiteral("1"));
    AddCard(QStringLiteral("KV00000003"), QStringLiteral("Berg"), QStringLiteral("Bernd"),
            QStringLiteral("04051961"), QStringLiteral("1"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-07"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000003"));
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    choose(list->ComboBoxRA, 1, [list] { list->ComboBoxRAChange(); });
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    clickTick(list, QStringLiteral("RR00000003"));
    ASSERT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=1", "RR00000003=0"}));

    const QString question =
        QStringLiteral("Soll die Bereitstellung der Verordnung von Adler, Anna vom 10.01.2024 zur Abrechnung "
                       "zurückgenommen werden?");
    // Whether the context menu is still open when the question comes.
    class TSeen : public TRefusalExpected
    {
    public:
        TSeen(const QString& Refusal, QMenu* Menu) : TRefusalExpected(Refusal), m_menu(Menu) {}
        TModalResult Message(const TMessageRequest& Request) override
        {
            if (Request.Type == mtConfirmation)
                MenuAtTheQuestion = m_menu->isVisible();
            return TRefusalExpected::Message(Request);
        }
        bool MenuAtTheQuestion = true;

    private:
        QMenu* m_menu;
    };
    const QString refusal =
        GesperrtText(QStringLiteral("Die Verordnung von Adler, Anna vom 10.01.2024 wird"));
    const struct
    {
        const char* Name;
        TModalResult Answer;
        bool Held;
        QStringList Left;
    } cases[] = {
        {"declined", mrNo, false, {"RR00000001=1", "RR00000002=1", "RR00000003=0"}},
        {"refused", mrYes, true, {"RR00000001=1", "RR00000002=1", "RR00000003=0"}},
        {"done", mrYes, false, {"RR00000001=1", "RR00000003=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The current row is another one than the row the menu is opened on.
        ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000001")));
        std::unique_ptr<THeldRows> held;
        if (c.Held)
            held = std::make_unique<THeldRows>(
                QStringLiteral("SELECT 1 FROM tab_rezepte_ar WHERE Rezept_ID='RR00000002'"));
        TSeen seen(refusal, list->PopupMenu);
        seen.Answer(c.Answer, mtConfirmation, question);
        withdrawByMenu(list, QStringLiteral("RR00000002"));
        seen.VerifyAllUsed();
        EXPECT_FALSE(seen.MenuAtTheQuestion);
        if (c.Held)
            seen.Verify();
        EXPECT_EQ(Rows(QStringLiteral("RR00000002")),
                  c.Left.size() == 3 ? QStringList{"bereitTA|2999-12-31|-|-|-|-"} : QStringList());
        EXPECT_EQ(list->ComboBoxIK->currentText(), QStringLiteral("123456789 Rehasport"));
        EXPECT_EQ(locks(), 1);
        EXPECT_TRUE(list->Action_Abrechnungslauf->isEnabled());
        EXPECT_EQ(byId(q, "SEL"), c.Left);
    }
    list->CanFrameClose();
}

// The instructor signs on the pad for the cases ticked in the worklist; "Übernehmen" says how many
// took the signature: not a case billed at another workstation since the list was read, nor one
// the user left unticked.
TEST_F(WorklistTest, AnInstructorSignsOnThePadAndTheTickedCasesGetTheSignature)
{
    TDeviceModule* devices = &workstation.Devices();
    FakePadInstaller pads;
    exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                        "VALUES ('MA00000001','Eva','Übel',1)"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"});
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-07"});
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    clickTick(list, QStringLiteral("RR00000003"));
    ASSERT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=1", "RR00000003=0"}));

    // Without the location's signature setting the capture does not start and the user is told
    // what is missing; the documented row lets it start.
    bool opened = false;
    list->ShowSignaturDialog = [&](QDialog&) {
        opened = true;
        return 0;
    };
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, SignatureSettingMissingText(1));
        QTest::mouseClick(list->Button_UEL, Qt::LeftButton);
    }
    EXPECT_FALSE(opened);
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456789', 'Reha-Zentrum Beispiel', 1)"));

    QString signer;
    QStringList shown;
    list->ShowSignaturDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB&>(d);
        d.show();
        for (int row = 0; row < dialog.Grid_AR->rowCount(); ++row)
            shown << dialog.Grid_AR->item(row, 0)->text();
        dialog.DBLookupComboBox_MA_Kursleiter->setCurrentIndex(0);
        QTest::mouseClick(dialog.Button_Start, Qt::LeftButton);
        EXPECT_TRUE(devices->Signature(*window).PadConnected());
        signer = devices->Signature(*window).FNachname;
        pads.script.current->AddStroke({{10, 300}, {90, 340}});
        pads.script.current->PressButton(QStringLiteral("Ok"));
        EXPECT_TRUE(window->DSData.NewSignatur_ID.startsWith(QStringLiteral("UL")));
        // The captured signature is shown in the dialog.
        EXPECT_NE(dialog.Panel_Signatur->findChild<TOstraDevSigCtl*>(), nullptr);
        // Meanwhile another workstation billed one of the two cases.
        exec(QStringLiteral("UPDATE tab_rezepte_ar SET Stufe='TA', AR_Bis='2024-03-31' "
                            "WHERE Rezept_ID='RR00000002'"));
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation,
                       "Die Unterschrift wurde 1 Abrechnungsfall zugeordnet.\n1 der 2 gewählten Fälle ist "
                       "inzwischen nicht mehr zur Abrechnung bereitgestellt und hat die Unterschrift nicht "
                       "erhalten.");
        QTest::mouseClick(dialog.Button_Uebernehmen, Qt::LeftButton);
        dialogs.VerifyAllUsed();
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        return d.result();
    };
    QTest::mouseClick(list->Button_UEL, Qt::LeftButton);
    EXPECT_EQ(shown, (QStringList{"Müller \"Mü\", Jürgen", "Müller \"Mü\", Jürgen"}));
    EXPECT_EQ(signer, QStringLiteral("Übel"));
    const QString id = window->DSData.NewSignatur_ID;
    EXPECT_EQ(Conn()
                  .SelectValue(
                      QStringLiteral("SELECT GROUP_CONCAT(Rezept_ID ORDER BY Rezept_ID) FROM tab_rezepte_ar "
                                     "WHERE Signatur_ID_UEL=%1")
                          .arg(Conn().Literal(id)))
                  .toString(),
              QStringLiteral("RR00000001"));
    // The list shows the instructor's signature after the dialog; the billed case has left it.
    EXPECT_EQ(byId(q, "UEL_Display"), (QStringList{"RR00000001=1", "RR00000003="}));
    list->CanFrameClose();
}

// Another workstation holding prescriptions or their billing rows: "Bereitstellung zurücknehmen"
// and the signature's "Übernehmen" are refused within seconds in German, the wait cursor gone,
// with nothing written, naming the case held as the worklist shows it (and only that one, not the
// cases beside it); after the other workstation lets go, the same action goes through.
TEST_F(WorklistTest, AnotherWorkstationsLockRefusesTheWithdrawalAndTheSignatureWithinSeconds)
{
    FakePadInstaller pads;
    exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                        "VALUES ('MA00000001','Eva','Übel',1)"));
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456789', 'Reha-Zentrum Beispiel', 1)"));
    AddCard(QStringLiteral("KV00000002"), QStringLiteral("Adler"), QStringLiteral("Anna"),
            QStringLiteral("03041960"), QStringLiteral("1"));
    AddCard(QStringLiteral("KV00000003"), QStringLiteral("Berg"), QStringLiteral("Bernd"),
            QStringLiteral("04051961"), QStringLiteral("1"));
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
    AddProvided(QStringLiteral("RR00000002"), {"2024-02-06"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
    AddProvided(QStringLiteral("RR00000003"), {"2024-02-07"}, QStringLiteral("2024-03-31"),
                QStringLiteral("bereitTA"), QStringLiteral("KV00000003"));
    showWindow();
    TFRAME_Verordnungsabrechnungen_Liste* list = open();
    ASSERT_NE(list, nullptr);
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    TADOQuery& q = *list->ADOQuery_RezepteAR;
    const auto billingRows = [](const char* id) {
        return QStringLiteral("SELECT 1 FROM tab_rezepte_ar WHERE Rezept_ID='%1'").arg(QLatin1String(id));
    };
    const QString adler = GesperrtText(QStringLiteral("Die Verordnung von Adler, Anna vom 10.01.2024 wird"));

    {
        SCOPED_TRACE("withdrawal");
        ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000002")));
        {
            THeldRows held(billingRows("RR00000002"));
            TRefusalExpected refusal(adler);
            refusal.Answer(mrYes, mtConfirmation, "Soll die Bereitstellung der Verordnung von Adler, Anna");
            list->Action_UndoArCode->trigger();
            refusal.Verify();
        }
        EXPECT_EQ(Rows(QStringLiteral("RR00000002")), QStringList{"bereitTA|2999-12-31|-|-|-|-"});
    }

    const auto signatures = [] {
        return Conn()
            .SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Signatur_ID_UEL IS NOT NULL"))
            .toInt();
    };
    choose(list->ComboBoxIK, 1, [list] { list->ComboBoxIKCloseUp(); });
    ASSERT_EQ(byId(q, "SEL"), (QStringList{"RR00000001=1", "RR00000002=1", "RR00000003=1"}));
    list->ShowSignaturDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB&>(d);
        d.show();
        dialog.DBLookupComboBox_MA_Kursleiter->setCurrentIndex(0);
        QTest::mouseClick(dialog.Button_Start, Qt::LeftButton);
        pads.script.current->AddStroke({{10, 300}, {90, 340}});
        pads.script.current->PressButton(QStringLiteral("Ok"));
        const struct
        {
            const char* Name;
            QStringList Held;
            QString Refusal;
        } cases[] = {
            {"the middle case's billing rows", {billingRows("RR00000002")}, adler},
            {"the first case's prescription and the last case's billing rows",
             {QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID='RR00000001'"),
              billingRows("RR00000003")},
             GesperrtText(QStringLiteral("Die Verordnungen von Müller \"Mü\", Jürgen vom 10.01.2024 und von "
                                         "Berg, Bernd vom 10.01.2024 werden"))},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            std::vector<std::unique_ptr<THeldRows>> held;
            for (const QString& rows : c.Held)
                held.push_back(std::make_unique<THeldRows>(rows));
            TRefusalExpected refusal(c.Refusal);
            QTest::mouseClick(dialog.Button_Uebernehmen, Qt::LeftButton);
            refusal.Verify();
            EXPECT_EQ(signatures(), 0);
        }
        // The other workstations have let go: the same "Übernehmen" goes through.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Die Unterschrift wurde 3 Abrechnungsfällen zugeordnet.");
        QTest::mouseClick(dialog.Button_Uebernehmen, Qt::LeftButton);
        dialogs.VerifyAllUsed();
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        return d.result();
    };
    QTest::mouseClick(list->Button_UEL, Qt::LeftButton);
    EXPECT_EQ(signatures(), 3);

    ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000002")));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Soll die Bereitstellung der Verordnung von Adler, Anna");
        list->Action_UndoArCode->trigger();
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(byId(q, "Rezept_ID"), (QStringList{"RR00000001=RR00000001", "RR00000003=RR00000003"}));
    list->CanFrameClose();
}
