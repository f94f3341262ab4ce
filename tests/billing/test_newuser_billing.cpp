// A new user's first way through the billing screens: the main window on the seed, every billing
// node opened from the navigation by a double click, and every button a user can reach pressed
// with the mouse, first with nothing to bill and then with one provided prescription. Each
// command has to do its work or tell the user in German why not.
#include "billing/abrechnung_gkv.h"
#include "billing/autobereitstellung.h"
#include "billing/billingmodules.h"
#include "billing/form_dlg_belegnummerndruck.h"
#include "billing/form_dlg_qrcodeprint.h"
#include "billing/verordnungenrechnungsnummern.h"
#include "billing/verordnungsabrechnungen.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "billingscreens.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "mainwindowfixture.h"
#include "platform/registry.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class NewUserBillingTest : public BillingScreensTest
{
protected:
    NewUserBillingTest() { m_fixtureData = false; }

    static void click(QToolBar* Bar, QAction* Action)
    {
        QWidget* button = Bar->widgetForAction(Action);
        ASSERT_NE(button, nullptr) << Action->text().toStdString();
        ASSERT_TRUE(button->isVisible()) << Action->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The item clicked in the pop-up menu that a right click on Over opens.
    static void menuClick(QWidget* Over, QMenu* Menu, QAction* Item)
    {
        emit Over->customContextMenuRequested(QPoint(10, 10));
        QApplication::processEvents();
        ASSERT_TRUE(Menu->isVisible());
        ASSERT_TRUE(Item->isEnabled()) << Item->text().toStdString();
        QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Item).center());
        QApplication::processEvents();
    }

    // A prescription with two signed visits long ago, not provided yet.
    static void addSignedPrescription()
    {
        exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, istAktiv) "
                            "VALUES ('KN00000001',1,'Jürgen','Müller',1)"));
        exec(QStringLiteral(
            "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, BSNR, KVK_ID, "
            "IK_lfd, Anzahl, Ausstellungsdatum, GueltigAb, GueltigBis, GKZ, RehaKatNr, RehaPosNr) VALUES "
            "('RR00000001',1,'KN00000001',1,'MD00000001','123456700','KV00000001',1,50,"
            "CURDATE() - INTERVAL 300 DAY, CURDATE() - INTERVAL 290 DAY, CURDATE() + INTERVAL 200 DAY,"
            "'GKZ-4711',1,'604503')"));
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000001',1,'RR00000001',CURDATE() - INTERVAL 20 DAY,2),"
                           "('BV00000002',1,'RR00000001',CURDATE() - INTERVAL 10 DAY,2)"));
        SignVisits(QStringLiteral("RR00000001"));
    }
};

class NewUserBillingDataTest : public NewUserBillingTest
{
protected:
    NewUserBillingDataTest() { m_fixtureData = true; }
};

QString value(const QString& Sql)
{
    return DbTest::Conn().SelectValue(Sql).toString();
}

} // namespace

TEST_F(NewUserBillingTest, OnAnEmptyDatabaseEveryBillingCommandAnswers)
{
    // The worklist: nothing to bill, so the run cannot start and the rest says why.
    auto* worklist = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(openNode(
        QStringLiteral("Abrechnung von Verordnungen"), QStringLiteral("FRAME_Verordnungsabrechnungen")));
    ASSERT_NE(worklist, nullptr);
    ASSERT_TRUE(worklist->ADOQuery_RezepteAR->Active());
    EXPECT_EQ(worklist->ComboBoxIK->count(), 1);
    EXPECT_FALSE(worklist->Action_Abrechnungslauf->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Keine Abrechnungsdaten vorhanden!");
        click(worklist->ToolBar_Buttons, worklist->Action_Info_Rechnungslauf);
        dialogs.Answer(mrOk, "Keine Abrechnungsfälle vorhanden");
        QTest::mouseClick(worklist->Button_UEL, Qt::LeftButton);
        dialogs.Answer(mrOk, "Keine Abrechnungsfälle vorhanden");
        QTest::mouseClick(worklist->Button_LEB, Qt::LeftButton);
    }
    // With no row, the row commands of the pop-up menu are off.
    for (QAction* a :
         {worklist->Action_Load_Kunde, worklist->Action_Bemerkungen, worklist->Action_UndoArCode})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // The runs list: no run yet.
    auto* runs = dynamic_cast<TFRAME_VerordnungenRechnungsnummern_Liste*>(openNode(
        QStringLiteral("Bisherige Abrechnungen"), QStringLiteral("FRAME_VerordnungenRechnungsnummern")));
    ASSERT_NE(runs, nullptr);
    ASSERT_TRUE(runs->ADOQuery_Liste->Active());
    EXPECT_TRUE(runs->ADOQuery_Liste->IsEmpty());
    // Nothing to save and no run to export again: their buttons are off.
    for (QAction* a :
         {runs->Action_ListItemSave, runs->Action_ReExportDMRZ, runs->Action_CheckExternLoopReplies})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // The automatic provision: nothing to provide.
    auto* provision = dynamic_cast<TAutoBereitstellungAR*>(
        openNode(QStringLiteral("Automatische Bereitstellung von Verordnungen"),
                 QStringLiteral("FRAME_AutoBereistellungAR")));
    ASSERT_NE(provision, nullptr);
    ASSERT_TRUE(provision->ADOQuery_Bereitstellung->Active());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Keine Verordnungen zur Bereitstellung vorhanden.");
        QTest::mouseClick(provision->ToolButton_Bereitstellung, Qt::LeftButton);
    }
}

// A fresh centre has checked a customer in on two days, with the doctor, the card and the insurer
// entered on their screens, but neither a provider IK nor switched-on signatures, which no screen
// sets: the automatic provision says why its list is empty and where both are set up, above the
// list and when the provision is asked for.
TEST_F(NewUserBillingTest, TheEmptyProvisionListSaysWhatTheSetupLacks)
{
    exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, istAktiv) "
                        "VALUES ('KN00000001',1,'Jürgen','Müller',1)"));
    exec(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR) VALUES "
                        "('1234567','Kasse Süd','1234567')"));
    exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                        "('MD00000001','Dr. Weiß','987654321')"));
    exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                        "VersichertenNr, Familienname, Vorname) VALUES "
                        "('KV00000001',1,'KN00000001','1234567','A123456789','Müller','Jürgen')"));
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, BSNR, KVK_ID, "
        "IK_lfd, Anzahl, Ausstellungsdatum, GueltigAb, GueltigBis, GKZ, RehaKatNr, RehaPosNr) VALUES "
        "('RR00000001',1,'KN00000001',1,'MD00000001','123456700','KV00000001',0,50,"
        "CURDATE() - INTERVAL 300 DAY, CURDATE() - INTERVAL 290 DAY, CURDATE() + INTERVAL 200 DAY,"
        "'GKZ-4711',1,'604503')"));
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                        "VALUES ('BV00000001',1,'RR00000001',CURDATE() - INTERVAL 20 DAY,2),"
                        "('BV00000002',1,'RR00000001',CURDATE() - INTERVAL 10 DAY,2)"));

    auto* provision = dynamic_cast<TAutoBereitstellungAR*>(
        openNode(QStringLiteral("Automatische Bereitstellung von Verordnungen"),
                 QStringLiteral("FRAME_AutoBereistellungAR")));
    ASSERT_NE(provision, nullptr);
    ASSERT_TRUE(provision->ADOQuery_Bereitstellung->IsEmpty());
    const QString why = QStringLiteral(
        "Eine Verordnung mit neuen Teilnahmen ist nicht aufgeführt:\n"
        "- 1 Verordnung ohne IK-Nummer: auf der Verordnung die IK wählen; die IKs des Leistungserbringers "
        "stehen in der Tabelle tab_iknummern (siehe docs/first-setup.md).");
    QLabel* label = provision->Label_Hinweis;
    EXPECT_EQ(label->text(), why);
    // Shown above the list and drawn whole.
    EXPECT_TRUE(label->isVisible());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, QStringLiteral("Keine Verordnungen zur Bereitstellung vorhanden.\n\n") + why);
        QTest::mouseClick(provision->ToolButton_Bereitstellung, Qt::LeftButton);
        dialogs.VerifyAllUsed();
    }

    // With the IK chosen the note names what is missing next; with the visits signed the
    // prescription is listed and the note goes.
    exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, istAktiv) "
                        "VALUES (1, 1, 1, '123456780', 1)"));
    exec(QStringLiteral("UPDATE tab_rezepte SET IK_lfd = 1"));
    QTest::mouseClick(provision->SpeedButton_Suchen, Qt::LeftButton);
    EXPECT_EQ(label->text(),
              QStringLiteral("Eine Verordnung mit neuen Teilnahmen ist nicht aufgeführt:\n"
                             "- 1 Verordnung mit Besuchen ohne digitale Unterschrift: die digitalen "
                             "Unterschriften sind am Standort „Standort 1“ nicht eingeschaltet (ein Eintrag "
                             "„SIG_IK<IK-Nummer>“ in der Tabelle systab_global_values, siehe "
                             "docs/first-setup.md)."));
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456780', 'Musterstraße 1', 1)"));
    SignVisits(QStringLiteral("RR00000001"));
    QTest::mouseClick(provision->SpeedButton_Suchen, Qt::LeftButton);
    EXPECT_EQ(provision->ADOQuery_Bereitstellung->RecordCount(), 1);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(NewUserBillingDataTest, OneSignedPrescriptionFromProvisionToTheBillingForm)
{
    addSignedPrescription();

    // The automatic provision lists it; provided with nothing ticked says so, then ticked.
    auto* provision = dynamic_cast<TAutoBereitstellungAR*>(
        openNode(QStringLiteral("Automatische Bereitstellung von Verordnungen"),
                 QStringLiteral("FRAME_AutoBereistellungAR")));
    ASSERT_NE(provision, nullptr);
    TADOQuery& listed = *provision->ADOQuery_Bereitstellung;
    ASSERT_EQ(listed.RecordCount(), 1);
    TOstraDevDbGrid& grid = *provision->OstraDevDbGrid_Masterdata;
    const QRect tick = grid.CellRect(grid.GridColOfColumn(0), grid.FixedRows());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, tick.center());
    ASSERT_EQ(listed.FieldByName(QStringLiteral("SEL")).AsInteger(), 0);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Keine Verordnung ausgewählt.");
        QTest::mouseClick(provision->ToolButton_Bereitstellung, Qt::LeftButton);
    }
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, tick.center());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Ausgewählte Verordnungen zur Abrechnung bereitstellen?");
        dialogs.Answer(mrOk, "1 Verordung wurde bereitgestellt");
        QTest::mouseClick(provision->ToolButton_Bereitstellung, Qt::LeftButton);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar")), QStringLiteral("bereitTA"));

    // The worklist: kind and IK chosen with the keys; a correction mode that leaves no row makes
    // the run button say so.
    auto* worklist = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(openNode(
        QStringLiteral("Abrechnung von Verordnungen"), QStringLiteral("FRAME_Verordnungsabrechnungen")));
    ASSERT_NE(worklist, nullptr);
    pick(worklist->ComboBoxRA, 1);
    pick(worklist->ComboBoxIK, 1);
    ASSERT_EQ(worklist->ComboBoxIK->currentIndex(), 1);
    ASSERT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), 1);
    for (QAction* a :
         {worklist->Action_Load_Kunde, worklist->Action_Bemerkungen, worklist->Action_UndoArCode})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    pick(worklist->ComboBoxARKorr, 1);
    ASSERT_TRUE(worklist->ADOQuery_RezepteAR->IsEmpty());
    ASSERT_TRUE(worklist->Action_Abrechnungslauf->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Es wurden keine Verordnungen zum Abrechnen gewählt.");
        click(worklist->ToolBar_Buttons, worklist->Action_Abrechnungslauf);
    }
    pick(worklist->ComboBoxARKorr, 0);
    ASSERT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), 1);

    // The run: the details confirmed, the billing form offers every method.
    QStringList methods;
    bool details = false;
    WhenModal<TForm_DLG_VO_Abrechnungsdetails>([&](TForm_DLG_VO_Abrechnungsdetails& dlg) {
        details = true;
        WhenModal<TForm_Abrechnung_GKV>([&](TForm_Abrechnung_GKV& form) {
            for (int i = 0; i < form.ComboBoxFormat->count(); ++i)
                methods << form.ComboBoxFormat->itemText(i);
            EXPECT_FALSE(form.ButtonStart->isEnabled());
            // The invoice print needs no folder and no billing centre.
            pick(form.ComboBoxFormat, form.ComboBoxFormat->findText(AbrMethodeRechnungsdruck));
            EXPECT_TRUE(form.ButtonStart->isEnabled());
            {
                ScriptedDialogs dialogs;
                dialogs.Answer(mrNo, "Wollen Sie zum Rechnungsdruck wechseln?");
                QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
            }
            EXPECT_EQ(form.ButtonExit->text(), QStringLiteral("&Schließen"));
            QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
        });
        dlg.accept();
    });
    click(worklist->ToolBar_Buttons, worklist->Action_Abrechnungslauf);
    EXPECT_TRUE(details);
    EXPECT_EQ(methods.size(), 10);
    EXPECT_EQ(value(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar")), QStringLiteral("TA"));

    // The runs list shows the run; its QR slips and receipt numbers open from the case menu.
    auto* runs = dynamic_cast<TFRAME_VerordnungenRechnungsnummern_Liste*>(openNode(
        QStringLiteral("Bisherige Abrechnungen"), QStringLiteral("FRAME_VerordnungenRechnungsnummern")));
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->ADOQuery_Liste->RecordCount(), 1);
    ASSERT_TRUE(runs->HasListItems());
    bool qr = false;
    WhenModal<TForm_DLG_QRCodePrint>([&](TForm_DLG_QRCodePrint& dlg) {
        qr = true;
        dlg.reject();
    });
    menuClick(runs->OstraDevDbGrid_ListItem, runs->PopupMenu_ListItem, runs->Action_QRCodePrint);
    EXPECT_TRUE(qr);
    bool receipts = false;
    WhenModal<TFORM_DLG_BELEGNUMMERNDRUCK>([&](TFORM_DLG_BELEGNUMMERNDRUCK& dlg) {
        receipts = true;
        EXPECT_EQ(dlg.ClientDataSet_Belegnummerndruck.RecordCount(), 1);
        dlg.reject();
    });
    menuClick(runs->OstraDevDbGrid_ListItem, runs->PopupMenu_ListItem, runs->Action_Belegnummerndruck);
    EXPECT_TRUE(receipts);
}
