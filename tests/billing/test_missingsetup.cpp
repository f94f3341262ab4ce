// A new centre's billing before its setup is complete: every billing screen that meets a missing
// setting (provider IK, course leader, tariff area) says which one, opened as the user opens it.
#include "billing/abrechnung_gkv.h"
#include "billing/casexml.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/test_arstufen_fixture.h"
#include "billing/verordnungsabrechnungen.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "billing/vorabpruefung.h"
#include "billingscreens.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "mainwindowfixture.h"
#include "platform/dbradiogroup.h"
#include "platform/report/signaturerenderer.h"
#include "prescriptions/rezeptfixture.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString RR = QStringLiteral("RR00000001");

// The prescription page's "Abrechnung" with a prescription that has no IK.
class MissingSetupCheckTest : public BillingTest
{
protected:
    void TearDown() override
    {
        delete page.data();
        RezeptAbrechnungServices() = {};
        BillingTest::TearDown();
    }

    // The findings the page's check shows, after which the user cancels.
    QStringList checkFromThePage()
    {
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
        EXPECT_NE(record, nullptr);
        delete page.data();
        page = new TestRezeptPage(record, 1);
        page->setParent(nullptr);
        page->resize(900, 650);
        page->show();
        EXPECT_TRUE(page->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), 1, RR));
        QStringList shown;
        WhenModal<TForm_Errors>([&](TForm_Errors& errors) {
            TGridControl* grid = errors.GridCollection()->GetGrid(0);
            const auto [l, r] = grid->ColumnEdges(2);
            QFont font(QStringLiteral("Tahoma"));
            font.setPointSize(8);
            for (int row = 0; grid->GetCell(2, row); ++row) {
                const QString text = grid->GetCell(2, row)->Text;
                shown << text;
                // Drawn on one line in the cell: it must not be cut.
                EXPECT_LE(QFontMetrics(font).horizontalAdvance(text), r - l - 8) << text.toStdString();
            }
            QTest::mouseClick(errors.ButtonAbbrechen(), Qt::LeftButton);
        });
        page->TabSet_Rezept_Default->setCurrentIndex(2);
        QTest::mouseClick(page->ButtonGroup_Verwaltung->Button(0), Qt::LeftButton);
        settle();
        return shown;
    }

    QPointer<TestRezeptPage> page;
};

// A centre whose insurer has no billing IK and that has no provider IK: the page's check names
// both, each reason whole in its cell.
TEST_F(MissingSetupCheckTest, ThePageNamesTheMissingIKs)
{
    addRezept(RR);
    addVisit(RR, QStringLiteral("2025-01-07 10:00:00"));
    exec("DELETE FROM tab_iknummern");
    exec("UPDATE tab_rezepte SET IK_lfd = 0");
    exec("UPDATE tab_krankenkassen_daten SET KassenNrAR = NULL");
    EXPECT_EQ(
        checkFromThePage(),
        (QStringList{
            QStringLiteral("Der Kostenträger wurde nicht gefunden: Kasse 1234567 ohne "
                           "Abrechnungs-IK (KassenNrAR)"),
            QStringLiteral("Die IK-Nummer fehlt: keine IK der Verordnungsart am Standort (tab_iknummern)")}));
    EXPECT_TRUE(arRows(RR).isEmpty());
}

// The two findings say whether the setup or the prescription lacks what they miss.
TEST_F(MissingSetupCheckTest, TheFindingsSayWhy)
{
    addRezept(RR);
    addVisit(RR, QStringLiteral("2025-01-07 10:00:00"));
    const struct
    {
        const char* name;
        std::vector<const char*> sql;
        QString finding; // empty: both pass
    } cases[] = {
        {"everything in place", {}, QString()},
        {"no IK of the kind at the location",
         {"UPDATE tab_iknummern SET RezeptArtID = 2", "UPDATE tab_rezepte SET IK_lfd = 0"},
         QStringLiteral("Die IK-Nummer fehlt: keine IK der Verordnungsart am Standort (tab_iknummern)")},
        {"an IK exists but none is chosen",
         {"UPDATE tab_rezepte SET IK_lfd = 0"},
         QStringLiteral("Die IK-Nummer fehlt: auf der Verordnung keine IK gewählt")},
        {"the chosen IK has eight digits",
         {"UPDATE tab_iknummern SET IK_Nummer = '51234567'"},
         QStringLiteral("Die IK-Nummer fehlt: „51234567“ ist keine gültige IK")},
        {"the card's insurer is not in the directory",
         {"UPDATE tab_kundendaten_kvk SET KK_Nummer = '9999999'"},
         QStringLiteral("Der Kostenträger wurde nicht gefunden: Kasse 9999999 fehlt im Kassenverzeichnis")},
        {"the card names no insurer",
         {"UPDATE tab_kundendaten_kvk SET KK_Nummer = NULL"},
         QStringLiteral(
             "Der Kostenträger wurde nicht gefunden: keine Kassennummer in den Versichertendaten")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM tab_iknummern");
        exec("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer) VALUES (1, 1, 1, "
             "'512345678')");
        exec("UPDATE tab_rezepte SET IK_lfd = 1");
        exec("UPDATE tab_kundendaten_kvk SET KK_Nummer = '1234567'");
        for (const char* sql : c.sql)
            exec(sql);
        auto checker = this->checker(RR);
        TArInfo info;
        ASSERT_TRUE(checker->GetArInfo(info));
        ASSERT_TRUE(checker->LoadVOStatus());
        EXPECT_EQ(checker->CheckVoStatus(), c.finding.isEmpty());
        std::unique_ptr<TCheckArErrors> list = checker->TakeErrorList();
        QStringList found;
        if (list)
            for (const auto& category : dynamic_cast<TForm_Errors&>(*list).ErrorCategoryList())
                for (const auto& e : category->ErrorList)
                    found << e->GetCaption();
        EXPECT_EQ(found, c.finding.isEmpty() ? QStringList() : QStringList{c.finding});
    }
}

// The billing screens on the seed, reached from the navigation as a user reaches them.
class MissingSetupScreens : public BillingScreensTest
{
protected:
    // The worklist as a double click on its node shows it.
    TFRAME_Verordnungsabrechnungen_Liste* openWorklist()
    {
        return dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(openNode(
            QStringLiteral("Abrechnung von Verordnungen"), QStringLiteral("FRAME_Verordnungsabrechnungen")));
    }

    // The worklist with the Rehasport prescriptions of the fixture's IK chosen.
    TFRAME_Verordnungsabrechnungen_Liste* worklistWithIK()
    {
        TFRAME_Verordnungsabrechnungen_Liste* worklist = openWorklist();
        if (!worklist)
            return nullptr;
        pick(worklist->ComboBoxRA, 1);
        pick(worklist->ComboBoxIK, 1);
        return worklist;
    }
};

class MissingSetupSeedOnly : public MissingSetupScreens
{
protected:
    MissingSetupSeedOnly() { m_fixtureData = false; }
};

// Without any IK the worklist says why nothing can be billed; with one it says nothing.
TEST_F(MissingSetupSeedOnly, WorklistNamesTheMissingIK)
{
    TFRAME_Verordnungsabrechnungen_Liste* worklist = openWorklist();
    ASSERT_NE(worklist, nullptr);
    EXPECT_EQ(worklist->ComboBoxIK->count(), 1);
    EXPECT_TRUE(worklist->Label_Hinweis->isVisible());
    EXPECT_EQ(worklist->Label_Hinweis->text(),
              QStringLiteral(
                  "Es ist keine IK des Leistungserbringers eingetragen, daher kann nichts bereitgestellt "
                  "oder abgerechnet werden. Die IKs werden in der Tabelle tab_iknummern eingetragen "
                  "(siehe docs/first-setup.md)."));

    // An inactive IK does not bill either; an active one ends the hint at the next refresh (F5).
    exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, istAktiv) "
                        "VALUES (1, 1, 1, '512345678', 0)"));
    window->Action_Refresh_View->trigger();
    EXPECT_TRUE(worklist->Label_Hinweis->isVisible());
    exec(QStringLiteral("UPDATE tab_iknummern SET istAktiv = 1"));
    window->Action_Refresh_View->trigger();
    EXPECT_FALSE(worklist->Label_Hinweis->isVisible());
}

// A prescription provided with today's date is billed from tomorrow on: the worklist says so
// instead of leaving it out without a word.
TEST_F(MissingSetupScreens, WorklistSaysWhyAProvisionOfTodayIsNotListedYet)
{
    AddProvided(RR, {QStringLiteral("2024-03-05")}, QDate::currentDate().toString(Qt::ISODate));
    TFRAME_Verordnungsabrechnungen_Liste* worklist = openWorklist();
    ASSERT_NE(worklist, nullptr);
    EXPECT_TRUE(worklist->ADOQuery_RezepteAR->IsEmpty());
    EXPECT_TRUE(worklist->Label_Hinweis->isVisible());
    EXPECT_EQ(
        worklist->Label_Hinweis->text(),
        QStringLiteral("Eine bereitgestellte Verordnung ist nach dem %1 datiert und erscheint erst, wenn ihr "
                       "Tag vorüber ist: es werden nur ganze Tage abgerechnet.")
            .arg(QDate::currentDate().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"))));
}

// The instructor's confirmation lists the course leaders; with none it says how an employee
// becomes one, and the start button says the same instead of asking for a choice.
TEST_F(MissingSetupScreens, InstructorSignatureNamesTheCourseLeaderFlag)
{
    // Signatures are switched on at the location (read by the program's own check when the
    // button is pressed); only the course leader is missing.
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456789', 'Hauptstraße 1, 50667 Köln', 1)"));
    AddProvided(RR, {QStringLiteral("2024-03-05")});
    TFRAME_Verordnungsabrechnungen_Liste* worklist = worklistWithIK();
    ASSERT_NE(worklist, nullptr);
    ASSERT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), 1);

    const QString keinKursleiter = QStringLiteral(
        "Kein Mitarbeiter ist als Kursleiter gekennzeichnet. Kennzeichnen Sie den Übungsleiter "
        "unter „Mitarbeiter“ → „Übersicht Mitarbeiter“ mit „ist ein Kursleiter“.");
    const auto open = [&](QPushButton* button,
                          const std::function<void(TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB&)>& body) {
        bool shown = false;
        WhenModal<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB>([&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dlg) {
            shown = true;
            body(dlg);
            QTest::mouseClick(dlg.Button_Close, Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(shown);
    };
    open(worklist->Button_UEL, [&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dlg) {
        EXPECT_EQ(dlg.DBLookupComboBox_MA_Kursleiter->count(), 0);
        EXPECT_TRUE(dlg.Label_KeinePerson->isVisible());
        EXPECT_EQ(dlg.Label_KeinePerson->text(), keinKursleiter);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, keinKursleiter);
        QTest::mouseClick(dlg.Button_Start, Qt::LeftButton);
        dialogs.VerifyAllUsed();
    });
    // The seed's administrator holds the billing right, so the provider's list is filled.
    open(worklist->Button_LEB, [&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dlg) {
        EXPECT_EQ(dlg.DBLookupComboBox_MA_Kursleiter->count(), 1);
        EXPECT_FALSE(dlg.Label_KeinePerson->isVisible());
    });

    exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                        "VALUES ('MA00000001', 'Erika', 'Muster', 1)"));
    exec(QStringLiteral("UPDATE systab_benutzer SET Aenderrechte = 1"));
    open(worklist->Button_UEL, [&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dlg) {
        EXPECT_EQ(dlg.DBLookupComboBox_MA_Kursleiter->itemText(0), QStringLiteral("Muster, Erika"));
        EXPECT_FALSE(dlg.Label_KeinePerson->isVisible());
    });
    open(worklist->Button_LEB, [&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dlg) {
        EXPECT_EQ(dlg.DBLookupComboBox_MA_Kursleiter->count(), 0);
        EXPECT_TRUE(dlg.Label_KeinePerson->isVisible());
        EXPECT_TRUE(dlg.Label_KeinePerson->text().contains(QStringLiteral("„Abrechnungsmanagment“")));
    });
}

// A run to a centre that needs the tariff area stops before it connects, names the location
// and where the value is kept, and bills nothing.
TEST_F(MissingSetupScreens, RunToAnSftpCentreNamesTheMissingTariffArea)
{
    AddProvided(RR, {QStringLiteral("2024-03-05")});
    TFRAME_Verordnungsabrechnungen_Liste* worklist = worklistWithIK();
    ASSERT_NE(worklist, nullptr);
    ASSERT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), 1);
    bool run = false;
    WhenModal<TForm_DLG_VO_Abrechnungsdetails>([&](TForm_DLG_VO_Abrechnungsdetails& details) {
        WhenModal<TForm_Abrechnung_GKV>([&](TForm_Abrechnung_GKV& form) {
            run = true;
            pick(form.ComboBoxFormat, form.ComboBoxFormat->findText(AbrMethodeARNI));
            ScriptedDialogs dialogs;
            dialogs.Answer(
                mrOk, mtError,
                QRegularExpression(QStringLiteral(
                    "^Ergänzen Sie den Tarifbereich für:\n\r\n\rStandort 1\n\r\n\rDer Tarifbereich "
                    "eines Standorts ist der Wert „TARIFBEREICH“ des Standorts in der Tabelle "
                    "systab_global_values \\(siehe docs/first-setup.md\\).$")));
            QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
            dialogs.VerifyAllUsed();
            QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
        });
        details.accept();
    });
    QTest::mouseClick(worklist->ToolBar_Buttons->widgetForAction(worklist->Action_Abrechnungslauf),
                      Qt::LeftButton);
    EXPECT_TRUE(run);
    EXPECT_EQ(Rows(RR), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
}

// Confirmations of an IK whose provider has no name (AnzeigeRE) and no address (SIG_IK) print both
// empty: the run says so once, however many confirmations it makes, and names the settings;
// with both set up it says nothing.
TEST_F(MissingSetupScreens, ConfirmationsWithoutTheProvidersNameAndAddressAreToldOncePerRun)
{
    QTemporaryDir base;
    SetXmlBasisOrdner(base.path());
    const TSignatureRenderer renderer = SetSignatureRenderer(&RenderSignatureText);
    const auto restore = qScopeGuard([&renderer] { SetSignatureRenderer(renderer); });
    // The run's memo once the ADH run has been started from the run form.
    const auto runAdh = [&](const QStringList& Ids) {
        for (const QString& id : Ids) {
            AddProvided(id, {QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12")});
            SignVisits(id);
        }
        // The worklist, shown again for the second run: F5 reads it anew before the IK is chosen.
        TFRAME_Verordnungsabrechnungen_Liste* worklist = openWorklist();
        QString memo;
        if (!worklist)
            return memo;
        window->Action_Refresh_View->trigger();
        pick(worklist->ComboBoxRA, 1);
        EXPECT_EQ(worklist->ComboBoxIK->count(), 2);
        if (worklist->ComboBoxIK->count() != 2)
            return memo;
        pick(worklist->ComboBoxIK, 1);
        EXPECT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), Ids.size());
        WhenModal<TForm_DLG_VO_Abrechnungsdetails>([&](TForm_DLG_VO_Abrechnungsdetails& details) {
            WhenModal<TForm_Abrechnung_GKV>([&](TForm_Abrechnung_GKV& form) {
                pick(form.ComboBoxFormat, form.ComboBoxFormat->findText(AbrMethodeADH));
                QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
                memo = form.MemoHints->toPlainText();
                QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
            });
            details.accept();
        });
        QTest::mouseClick(worklist->ToolBar_Buttons->widgetForAction(worklist->Action_Abrechnungslauf),
                          Qt::LeftButton);
        return memo;
    };

    const QString memo = runAdh({QStringLiteral("RR00000001"), QStringLiteral("RR00000002")});
    EXPECT_EQ(Rows(QStringLiteral("RR00000002")).value(0).left(3), QStringLiteral("TA|"));
    const QString name = QStringLiteral(
        "Achtung: Die Teilnahmebestätigungen der IK 123456789 am Standort „Standort 1“ nennen keinen Namen "
        "des "
        "Leistungserbringers. Er steht in der Spalte AnzeigeRE der IK in der Tabelle tab_iknummern (siehe "
        "docs/first-setup.md).");
    const QString anschrift = QStringLiteral(
        "Achtung: Die Teilnahmebestätigungen der IK 123456789 am Standort „Standort 1“ nennen keine "
        "Anschrift "
        "des Leistungserbringers. Sie ist der Wert „SIG_IK123456789“ in der Tabelle systab_global_values, "
        "mit "
        "der Standort_ID des Standorts oder mit 0 für alle Standorte (siehe docs/first-setup.md).");
    EXPECT_EQ(memo.count(name), 1) << memo.toStdString();
    EXPECT_EQ(memo.count(anschrift), 1) << memo.toStdString();

    exec(QStringLiteral("UPDATE tab_iknummern SET AnzeigeRE = 'Reha Nord'"));
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('SIG_IK123456789', 'Nordweg 1\\n12345 Musterstadt', 0)"));
    const QString second = runAdh({QStringLiteral("RR00000003")});
    EXPECT_TRUE(second.contains(QStringLiteral("Teilnahmebestätigungen liegen im Ordner")))
        << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("Achtung"))) << second.toStdString();
}

// An IK provided for external billing needs the operator's client id: without it the run says
// which value is missing, where it is kept, that the program reads it at start, and bills nothing.
TEST_F(MissingSetupScreens, ExternalProvisionNamesTheMissingClientId)
{
    exec(QStringLiteral("UPDATE tab_iknummern SET IK_Modus = 1"));
    AddProvided(RR, {QStringLiteral("2024-03-05")});
    TFRAME_Verordnungsabrechnungen_Liste* worklist = worklistWithIK();
    ASSERT_NE(worklist, nullptr);
    ASSERT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), 1);
    bool run = false;
    WhenModal<TForm_DLG_VO_Abrechnungsdetails>([&](TForm_DLG_VO_Abrechnungsdetails& details) {
        WhenModal<TForm_Abrechnung_GKV>([&](TForm_Abrechnung_GKV& form) {
            run = true;
            ASSERT_EQ(form.ComboBoxFormat->currentText(), AbrMethodeExtern);
            ScriptedDialogs dialogs;
            dialogs.Answer(
                mrOk, mtError,
                QStringLiteral(
                    "Ungültige Mandant_ID\n\r\n\rEs ist keine Mandant_ID eingetragen. Die Mandant_ID "
                    "ist der globale Wert „Mandant_ID“ in der Tabelle systab_global_values "
                    "(Standort_ID 0): „QV“ und acht Ziffern, siehe docs/first-setup.md. Das Programm "
                    "liest ihn beim Start: nach dem Eintragen bitte neu starten."));
            QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
            dialogs.VerifyAllUsed();
            QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
        });
        details.accept();
    });
    QTest::mouseClick(worklist->ToolBar_Buttons->widgetForAction(worklist->Action_Abrechnungslauf),
                      Qt::LeftButton);
    EXPECT_TRUE(run);
    EXPECT_EQ(Rows(RR), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_ars_verordnungen")).toInt(), 0);
}

} // namespace
