// The instructor's confirmation from the billing worklist, walked on a display with a window
// manager (support/wmdisplay.h): the on-screen pad comes up above the signature dialog and takes
// the instructor's stroke through X. The titles of the worklist's dialogs on the smallest screen.
#include "billing/billingmodules.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/verordnungsabrechnungen.h"
#include "billingfixture.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/reports/form_print_reports_dlg.h"
#include "devices/signature/screenpad.h"
#include "devices/signature/signatureworkflow.h"
#include "mainwindowfixture.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "support/padondisplay.h"
#include "support/scripteddialogs.h"
#include "support/testworkstation.h"
#include "support/whenmodal.h"
#include "support/wmdisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

class WorklistSignatureOnDisplay : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        ASSERT_TRUE(x.Connected()) << "runs on a display with a window manager only";
        RegisterBillingModules();
        devices = &workstation.emplace().Devices();
        dm.ADOConnection.Open(Params());
        LoadSeed();
        exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                            "('SIG_IK123456789', 'Reha-Zentrum Beispiel', 1)"));
        exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                            "VALUES ('MA00000001','Eva','Übel',1)"));
        AddProvided(QStringLiteral("RR00000001"), {"2024-02-05"});
        window = OpenMainWindowAsAdministrator(QStringLiteral("Zentrale"));
        ASSERT_NE(window, nullptr);
        window->resize(1016, 768);
        ASSERT_TRUE(ShowActiveOnDisplay(x, window.get(), OnDisplayWaitMs));
    }
    void TearDown() override
    {
        window.reset();
        workstation.reset();
    }

    TScreenSignaturePad* pad()
    {
        return dynamic_cast<TScreenSignaturePad*>(devices->Signature(*window).SignaturePad());
    }

    TXDisplay x;
    std::optional<TTestWorkstation> workstation;
    TDeviceModule* devices = nullptr;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};

} // namespace

TEST_F(WorklistSignatureOnDisplay, DISABLED_Instructor)
{
    const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
        QStringLiteral("Abrechnung von Verordnungen"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty());
    NavNodeAction(items.first())->trigger();
    auto* list = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Verordnungsabrechnungen")));
    ASSERT_TRUE(list);
    list->ComboBoxIK->setCurrentIndex(1);
    list->ComboBoxIKCloseUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Button_UEL->isVisible(); }, OnDisplayWaitMs));

    QString signatur;
    WhenModal<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB>([&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dialog) {
        [&] {
            dialog.DBLookupComboBox_MA_Kursleiter->setCurrentIndex(0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return x.StackingIndex(&dialog) >= 0; }, OnDisplayWaitMs));
            // The dialog just came up: the click waits until the manager has placed it on top.
            ASSERT_TRUE(x.ClickOnTop(dialog.Button_Start, dialog.Button_Start->rect().center(), OnDisplayWaitMs))
                << "the dialog's start button is not on top";
            ASSERT_TRUE(PadAboveOnDisplay(
                x, [&] { return pad(); }, &dialog, OnDisplayWaitMs));
            ASSERT_TRUE(SignOnDisplay(x, *pad(), true, OnDisplayWaitMs));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !window->DSData.NewSignatur_ID.isEmpty(); }, OnDisplayWaitMs))
                << "the pad's Ok stored nothing";
            signatur = window->DSData.NewSignatur_ID;
        }();
        if (!signatur.isEmpty()) {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, "Die Unterschrift wurde 1 Abrechnungsfall zugeordnet.");
            dialog.ButtonUebernehmenClick();
        }
        dialog.done(mrAbort);
    });
    x.Click(list->Button_UEL, list->Button_UEL->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signatur.isEmpty(); }, 3 * OnDisplayWaitMs))
        << "no signature taken";
    TSignatureData ink;
    ASSERT_TRUE(TSignatureData::FromText(
        Conn()
            .SelectValue(QStringLiteral("SELECT DS FROM tab_rezepte_ar_dsig WHERE Signatur_ID=%1")
                             .arg(Conn().Literal(signatur)))
            .toString(),
        ink));
    EXPECT_EQ(ink.Strokes.size(), 1);
    EXPECT_EQ(ink.Signer, QStringLiteral("Eva Übel"));
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT Signatur_ID_UEL FROM tab_rezepte_ar WHERE "
                                              "Rezept_ID='RR00000001'"))
                  .toString(),
              signatur);
}

TEST(WorklistSignature, TheInstructorSignsOnThePadAboveTheSignatureDialog)
{
    RunOnWmDisplay(QStringLiteral("WorklistSignatureOnDisplay.DISABLED_Instructor"));
}

// The window manager cuts a title its title bar has no room for. Printed and signed from the
// worklist at the smallest screen, each dialog's title is drawn as wide as in a window with room to
// spare.
TEST_F(WorklistSignatureOnDisplay, DISABLED_DialogTitles)
{
    constexpr int Blur = 2;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    const auto resetName = qScopeGuard([] { QGuiApplication::setApplicationDisplayName(QString()); });
    const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
        QStringLiteral("Abrechnung von Verordnungen"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty());
    NavNodeAction(items.first())->trigger();
    auto* list = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Verordnungsabrechnungen")));
    ASSERT_TRUE(list);
    list->ComboBoxIK->setCurrentIndex(1);
    list->ComboBoxIKCloseUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Button_UEL->isVisible(); }, OnDisplayWaitMs));

    // The width of the whole title, drawn in a window with room to spare. A window of its own that
    // comes up without being activated is stacked by the manager below the active dialog's whole
    // group, main window included, and its bar would be read through them. So it is a dialog of
    // the dialog, which the manager keeps above it, placed where the dialog leaves the screen free.
    const auto whole = [&](QDialog& Owner) {
        QWidget wide(&Owner, Qt::Dialog);
        wide.setAttribute(Qt::WA_ShowWithoutActivating);
        wide.setWindowTitle(Owner.windowTitle());
        const QRect frame = Owner.frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int top = frame.top() >= 100 ? 30 : std::max(30, frame.bottom() + 40);
        wide.setGeometry(20, std::min(top, screen.height() - 70), 980, 60);
        wide.show();
        int width = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (width = x.TitleTextWidth(&wide)) > 0; }, OnDisplayWaitMs))
            << "no title drawn";
        return width;
    };
    // The title as drawn in the dialog's own bar, compared with the whole one, then the dialog closed.
    const auto titleOf = [&](QDialog& dialog) {
        const QString title = dialog.windowTitle();
        int drawn = 0;
        if (!QTest::qWaitFor([&] { return x.TitleTextWidth(&dialog) > 0; }, OnDisplayWaitMs))
            ADD_FAILURE() << "no title drawn: " << title.toStdString();
        const int expected = whole(dialog);
        dialog.activateWindow();
        if (!QTest::qWaitFor([&] { return std::abs((drawn = x.TitleTextWidth(&dialog)) - expected) <= Blur; },
                             OnDisplayWaitMs))
            drawn = x.TitleTextWidth(&dialog);
        EXPECT_NEAR(drawn, expected, Blur) << "the title is cut: " << title.toStdString();
        dialog.reject();
    };
    WhenModal<TForm_Print_Reports_Dlg>([&](TForm_Print_Reports_Dlg& dialog) { titleOf(dialog); });
    window->WindowAction(QStringLiteral("Action_Print_Preview"))->trigger();
    for (QPushButton* button : {list->Button_UEL, list->Button_LEB}) {
        SCOPED_TRACE(button->text().toStdString());
        bool shown = false;
        WhenModal<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB>([&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dialog) {
            shown = true;
            titleOf(dialog);
        });
        // The dialog closed before may still be on the screen above the button.
        ASSERT_TRUE(x.ClickOnTop(button, button->rect().center(), OnDisplayWaitMs))
            << "the button stays covered";
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, OnDisplayWaitMs)) << "no signature dialog";
    }
}

TEST(WorklistDialogs, ShowTheirWholeTitlesOnTheSmallestScreen)
{
    RunOnWmDisplay(QStringLiteral("WorklistSignatureOnDisplay.DISABLED_DialogTitles"), QSize(1024, 768));
}
