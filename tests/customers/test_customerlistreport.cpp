#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/form_save_reports_dlg.h"
#include "core/reports/ostradevreport.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "overviewfixture.h"
#include "platform/report/report.h"
#include "support/scripteddialogs.h"
#include "support/sourcedir.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

class CustomerListReport : public OverviewTest
{
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (7, '01067', 'Dresden')"));
        lookup->Load_Orte();
        addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"), 1, true,
                    QStringLiteral("Strasse='Hauptstraße 1', Ort_ID=7"));
        addCustomer(QStringLiteral("KN00000002"), QStringLiteral("Ärger"), QStringLiteral("Änne"), 1, true,
                    QStringLiteral("Strasse='Am Markt 12', Ort_ID=7"));
        Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET Anrede_ID=2 WHERE Kunden_ID='KN00000002'"));
        addCustomer(QStringLiteral("KN00000003"), QStringLiteral("Ahrens"), QStringLiteral("Bernd"));
        addCustomer(QStringLiteral("KN00000004"), QStringLiteral("Öztürk"), QStringLiteral("Olaf"));
        addCustomer(QStringLiteral("KN00000005"), QStringLiteral("Andersort"), QStringLiteral("Arne"), 2);
        TReport::SetPreviewHandler([this](TReport& r) { previews.push_back(r.Prepared().ToXml()); });
    }
    void TearDown() override
    {
        TReport::SetPreviewHandler(nullptr);
        OverviewTest::TearDown();
    }

    TFRAME_Kundenuebersicht* openOverview()
    {
        window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
        return dynamic_cast<TFRAME_Kundenuebersicht*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Kundenuebersicht")));
    }

    // Runs `step` for each modal window as it comes up, until `step` returns false. A step that
    // opens another modal window posts the click, so that this one returns first.
    void whileModal(const std::function<bool(QWidget*)>& step)
    {
        QTimer timer;
        timer.setInterval(10);
        QWidget* last = nullptr;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last)
                return;
            last = modal;
            if (!step(modal))
                timer.stop();
        });
        timer.start();
        window->WindowAction(QStringLiteral("Action_Print_Preview"))->trigger();
    }
    static void later(QAbstractButton* button)
    {
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    }

    std::vector<QString> previews;
};

// The office's way to its first list: "Drucken" on the customer overview, "Neuen Report
// erstellen", the designer, which starts with the overview's list; saved under a name, previewed,
// and stepped back to the empty page. The saved template prints the same list.
TEST_F(CustomerListReport, ANewListIsDesignedSavedAndPreviewedFromTheOverview)
{
    TFRAME_Kundenuebersicht* frame = openOverview();
    ASSERT_NE(frame, nullptr);
    ScriptedDialogs dialogs;
    TReportTemplate empty;
    empty.AddPage(QStringLiteral("Page1"));
    QStringList seen;
    QString emptyAfterUndo;
    QStringList headerTitles;
    bool cleanAfterSave = false;
    int designerVisits = 0;

    whileModal([&](QWidget* modal) {
        if (auto* list = qobject_cast<TForm_Print_Reports_Dlg*>(modal)) {
            seen << QStringLiteral("Druckreports");
            list->ListView_Reports->setCurrentItem(list->ListView_Reports->topLevelItem(0));
            later(list->BitBtn_ReportDesigner);
            return true;
        }
        if (auto* save = qobject_cast<TForm_Save_Reports_Dlg*>(modal)) {
            seen << QStringLiteral("Report speichern");
            QTest::keyClicks(save->Edit_Reportname, QStringLiteral("Kundenliste"));
            QTest::keyClicks(save->Edit_Beschreibung, QStringLiteral("Alle Kunden des Standorts"));
            QTest::mouseClick(save->BitBtn_Save_Report, Qt::LeftButton);
            return true;
        }
        auto* designer = qobject_cast<TFORM_ReportDesigner*>(modal);
        if (!designer)
            return false;
        seen << designer->windowTitle();
        if (++designerVisits == 1) {
            const TReportTemplate& t = designer->Document->Template();
            if (t.Pages.size() == 1 && t.Pages[0]->Bands.size() == 4)
                for (const auto& o : t.Pages[0]->Bands[1]->Objects)
                    if (o->Type == TReportObjectType::Memo)
                        headerTitles << o->Text;
            later(designer->Button_Save);
            return true;
        }
        // Back from saving.
        cleanAfterSave = !designer->IsModified();
        QTest::mouseClick(designer->Button_Preview, Qt::LeftButton);
        QWidget* undo = designer->ToolBar_Edit->widgetForAction(designer->Action_Undo);
        while (designer->Action_Undo->isEnabled())
            QTest::mouseClick(undo, Qt::LeftButton);
        emptyAfterUndo = designer->Document->Template().ToXml();
        dialogs.Answer(mrNo, "Sollen die Änderungen gespeichert werden?");
        QTest::mouseClick(designer->Button_Close, Qt::LeftButton);
        return false;
    });
    EXPECT_EQ(seen, (QStringList{"Druckreports", "Reportdesigner - Neuer Report[*]", "Report speichern",
                                 "Reportdesigner - Kundenliste[*]"}));
    EXPECT_EQ(headerTitles, (QStringList{"Anrede", "Kunde", "PLZ", "Ort", "Strasse"}));
    EXPECT_TRUE(cleanAfterSave);
    EXPECT_EQ(emptyAfterUndo, empty.ToXml());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_reports WHERE Reportname = 'Kundenliste' AND "
                                   "FrameClassname = 'TFRAME_Kundenuebersicht' AND Standort_ID = 1")),
              1);

    ASSERT_EQ(previews.size(), 1u);
    QFile reference(TestDataDir(QStringLiteral("customers")) + QStringLiteral("/kundenliste.qvp"));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    EXPECT_EQ(previews[0], QString::fromUtf8(reference.readAll()));

    // The stored template is listed and prints the same list.
    whileModal([&](QWidget* modal) {
        auto* list = qobject_cast<TForm_Print_Reports_Dlg*>(modal);
        if (!list)
            return false;
        EXPECT_EQ(list->ListView_Reports->topLevelItemCount(), 2);
        list->ListView_Reports->setCurrentItem(list->ListView_Reports->topLevelItem(1));
        QTest::mouseClick(list->BitBtn_Preview, Qt::LeftButton);
        return false;
    });
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1], previews[0]);
}

} // namespace
