/*
 * Drives printing from the customer overview through the report list, the designer and the save
 * dialog, using clicks and key presses. These dialogs are modal and block the call that opens
 * them, so each WhenModal callback is registered before the click that opens its dialog, nested
 * one level deeper per dialog, and print() starts the chain last. The callbacks copy what they see
 * into locals of the test, since the dialogs are gone once print() returns. Previews reach a
 * handler set by the fixture, which keeps their prepared pages as XML for comparison.
 */
#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/designer/designdatatree.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/form_save_reports_dlg.h"
#include "core/reports/ostradevreport.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "overviewfixture.h"
#include "platform/report/report.h"
#include "support/golden.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Three of the five customers fit the state in which the overview opens, letter A including Ä at
// location 1. The one under Ö and the one at location 2 lie outside it and would show up in the
// printed list if the filter were lost.
class CustomerListReport : public OverviewTest
{
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (7, '01067', 'Dresden')"));
        // Loaded after the insert, so that the lookup can pick up the new place.
        lookup->Load_Orte();
        addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"), 1, true,
                    QStringLiteral("Strasse='Hauptstraße 1', Ort_ID=7"));
        addCustomer(QStringLiteral("KN00000002"), QStringLiteral("Ärger"), QStringLiteral("Änne"), 1, true,
                    QStringLiteral("Strasse='Am Markt 12', Ort_ID=7"));
        Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET Anrede_ID=2 WHERE Kunden_ID='KN00000002'"));
        addCustomer(QStringLiteral("KN00000003"), QStringLiteral("Ahrens"), QStringLiteral("Bernd"));
        addCustomer(QStringLiteral("KN00000004"), QStringLiteral("Öztürk"), QStringLiteral("Olaf"));
        addCustomer(QStringLiteral("KN00000005"), QStringLiteral("Andersort"), QStringLiteral("Arne"), 2);
        // The handler gets the report by reference, so its pages are copied out as XML at once
        // instead of keeping a pointer to it.
        TReport::SetPreviewHandler([this](TReport& r) { previews.push_back(r.Prepared().ToXml()); });
    }
    void TearDown() override
    {
        // The handler is static and captures this fixture, so it is removed before the fixture
        // goes away; a later preview would otherwise write into a destroyed object.
        TReport::SetPreviewHandler(nullptr);
        OverviewTest::TearDown();
    }

    // Gives null when the frame is missing or of another type, which is why the tests assert the
    // result before printing. The frame must be open first, because printing acts on the active
    // frame.
    TFRAME_Kundenuebersicht* openOverview()
    {
        window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
        return dynamic_cast<TFRAME_Kundenuebersicht*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Kundenuebersicht")));
    }
    // "Drucken" on the active frame: the report dialog, modal.
    void print() { window->WindowAction(QStringLiteral("Action_Print_Preview"))->trigger(); }

    // One entry per preview, in the order they were shown.
    std::vector<QString> previews;
};

// The office's way to its first list: "Drucken" on the customer overview, "Neuen Report
// erstellen", the designer, which starts with the overview's list; saved under a name, previewed,
// and stepped back to the empty page. The saved template prints the same list.
TEST_F(CustomerListReport, ANewListIsDesignedSavedAndPreviewedFromTheOverview)
{
    ASSERT_NE(openOverview(), nullptr);
    ScriptedDialogs dialogs;
    // The yardstick for the undo check: a template with nothing but one blank page, compared as
    // XML.
    TReportTemplate empty;
    empty.AddPage(QStringLiteral("Page1"));
    QStringList titles, headerTitles;
    QString emptyAfterUndo;
    bool cleanAfterSave = false;

    WhenModal<TForm_Print_Reports_Dlg>([&](TForm_Print_Reports_Dlg& list) {
        // The first entry is the one for a new report; stored templates follow it.
        list.ListView_Reports->setCurrentItem(list.ListView_Reports->topLevelItem(0));
        WhenModal<TFORM_ReportDesigner>([&](TFORM_ReportDesigner& designer) {
            titles << designer.windowTitle();
            const TReportTemplate& t = designer.Document->Template();
            // The shape is tested before Bands[1] is read. With any other shape headerTitles stays
            // empty and the comparison after print() fails, instead of a bad access inside a modal
            // dialog.
            if (t.Pages.size() == 1 && t.Pages[0]->Bands.size() == 4)
                for (const auto& o : t.Pages[0]->Bands[1]->Objects)
                    if (o->Type == TReportObjectType::Memo)
                        headerTitles << o->Text;
            WhenModal<TForm_Save_Reports_Dlg>([](TForm_Save_Reports_Dlg& save) {
                QTest::keyClicks(save.Edit_Reportname, QStringLiteral("Kundenliste"));
                QTest::keyClicks(save.Edit_Beschreibung, QStringLiteral("Alle Kunden des Standorts"));
                QTest::mouseClick(save.BitBtn_Save_Report, Qt::LeftButton);
            });
            QTest::mouseClick(designer.Button_Save, Qt::LeftButton);
            titles << designer.windowTitle();
            // Read directly after saving, because the undo steps below change the document again.
            cleanAfterSave = !designer.IsModified();
            QTest::mouseClick(designer.Button_Preview, Qt::LeftButton);
            QWidget* undo = designer.ToolBar_Edit->widgetForAction(designer.Action_Undo);
            // Saving must not cut the undo history: the loop steps back past the saved state and
            // past the list the designer started with, until no step is left.
            while (designer.Action_Undo->isEnabled())
                QTest::mouseClick(undo, Qt::LeftButton);
            emptyAfterUndo = designer.Document->Template().ToXml();
            // Undoing beyond the saved state makes the document modified again, so closing asks.
            // Answering no keeps the stored template with its list, which the second print below
            // relies on.
            dialogs.Answer(mrNo, "Sollen die Änderungen gespeichert werden?");
            QTest::mouseClick(designer.Button_Close, Qt::LeftButton);
        });
        QTest::mouseClick(list.BitBtn_ReportDesigner, Qt::LeftButton);
    });
    print();
    // The "[*]" is Qt's placeholder for the modified mark, and windowTitle() returns it unreplaced
    // whether the document is modified or not.
    EXPECT_EQ(titles, (QStringList{"Reportdesigner - Neuer Report[*]", "Reportdesigner - Kundenliste[*]"}));
    EXPECT_EQ(headerTitles, (QStringList{"Anrede", "Kunde", "PLZ", "Ort", "Strasse"}));
    EXPECT_TRUE(cleanAfterSave);
    EXPECT_EQ(emptyAfterUndo, empty.ToXml());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_reports WHERE Reportname = 'Kundenliste' AND "
                                   "FrameClassname = 'TFRAME_Kundenuebersicht' AND Standort_ID = 1")),
              1);
    ASSERT_EQ(previews.size(), 1u);
    ExpectGolden(previews[0], QStringLiteral("customers"), "kundenliste.qvp");

    // The stored template is listed and prints the same list.
    WhenModal<TForm_Print_Reports_Dlg>([&](TForm_Print_Reports_Dlg& list) {
        // The entry for a new report plus the template just saved, which therefore sits at index
        // 1.
        EXPECT_EQ(list.ListView_Reports->topLevelItemCount(), 2);
        list.ListView_Reports->setCurrentItem(list.ListView_Reports->topLevelItem(1));
        QTest::mouseClick(list.BitBtn_Preview, Qt::LeftButton);
    });
    print();
    ASSERT_EQ(previews.size(), 2u);
    // The first preview came from the open designer and this one from the stored template, so
    // equality shows that nothing is lost in saving and loading.
    EXPECT_EQ(previews[1], previews[0]);
}

// The designer's field list says which fields of the list are filled only with "Reportdaten
// laden"; they still insert the field itself.
TEST_F(CustomerListReport, TheDesignerNamesTheFieldsThatNeedReportData)
{
    ASSERT_NE(openOverview(), nullptr);
    ScriptedDialogs dialogs;
    QStringList texts, tips;
    QString expression;
    WhenModal<TForm_Print_Reports_Dlg>([&](TForm_Print_Reports_Dlg& list) {
        list.ListView_Reports->setCurrentItem(list.ListView_Reports->topLevelItem(0));
        WhenModal<TFORM_ReportDesigner>([&](TFORM_ReportDesigner& designer) {
            // The first three fields carry a note; "Kunde" is the counterpart that must stay
            // without one.
            for (const char* field : {"Geburtsdatum", "bearb_datum", "istAktiv", "Kunde"}) {
                const QTreeWidgetItem* item = designer.TreeView_Data->FindEntry(QStringLiteral("Kundenliste"),
                                                                                QString::fromLatin1(field));
                texts << (item ? item->text(0) : QStringLiteral("<none>"));
                tips << (item ? item->toolTip(0) : QStringLiteral("<none>"));
            }
            expression = TDesignDataTree::ExpressionOf(designer.TreeView_Data->FindEntry(
                QStringLiteral("Kundenliste"), QStringLiteral("Geburtsdatum")));
            // The question comes only if the designer counts as modified, so its answer is
            // scripted only in that case.
            if (designer.IsModified())
                dialogs.Answer(mrNo, "Sollen die Änderungen gespeichert werden?");
            QTest::mouseClick(designer.Button_Close, Qt::LeftButton);
        });
        QTest::mouseClick(list.BitBtn_ReportDesigner, Qt::LeftButton);
    });
    print();
    EXPECT_EQ(texts, (QStringList{"Geburtsdatum (nur mit „Reportdaten laden“)",
                                  "bearb_datum (nur mit „Reportdaten laden“)",
                                  "istAktiv (nur mit „Reportdaten laden“ oder „inaktive Kunden anzeigen“)",
                                  "Kunde"}));
    // The hover holds the whole line, which the tree's width may cut.
    EXPECT_EQ(tips, (QStringList{texts.value(0), texts.value(1), texts.value(2), ""}));
    // The note belongs to the display text alone; inside the expression it would name a field that
    // does not exist.
    EXPECT_EQ(expression, QStringLiteral("<Kundenliste.\"Geburtsdatum\">"));
}

} // namespace
