// The day list's signature column on a fresh installation: what is missing is said, and once
// the location's setting is there the click takes the signature and stores it.
#include "checkin/tagesliste/frame_tagesliste.h"
#include "checkin/tageslistehook.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "devices/fakepad.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/signaturesetup.h"
#include "devices/signature/signatureworkflow.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "support/testworkstation.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs the real main window with a simulated workstation and signature pad against the test
// database. One customer has one visit at the pinned time, and the location's signature setting is
// left out on purpose, so a test can begin in the unconfigured state.
class DayListSignature : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The workstation is created before the window and kept in an optional, so that TearDown
        // can end it at a chosen moment. module points into it and is valid just until the reset
        // there.
        module = &workstation.emplace().Devices();
        dm.ADOConnection.Open(Params());
        LoadSeed();
        // SET timestamp pins NOW() for this one database session. It is therefore sent through
        // dm's connection, and its value equals the visit's time below, which makes the visit one
        // of today's.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-12-03 17:40:00')"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2) VALUES "
                                      "('KN00004711',1,'Anna','Größer')"));
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb, "
            "GueltigBis) VALUES ('RR00000001',1,'KN00004711',1,50,'2026-01-01','2027-03-31')"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000001',1,'RR00000001','2026-12-03 17:40:00',2)"));
        // Fills the global day list hooks. It has to come before the window is used, because the
        // shortcut below opens the day list through the registered services.
        RegisterTagesliste();
        window = std::make_unique<TFORM_HF>();
        window->show();
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        // Sets the flag from what the database holds now. No setting row exists yet, so it starts
        // out false, which the test asserts first.
        window->DSigZertifikatLoaded = window->GetDSigZertifikat(QString());
        window->activateWindow();
        // Ctrl+T opens the day list as a user would. The window is activated beforehand so that it
        // can take the key.
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        // dynamic_cast gives null both when no such frame was opened and when it has another type;
        // the ASSERT below catches either before list is used.
        list = dynamic_cast<TFRAME_TAGESLISTE*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_TAGESLISTE")));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 1);
    }
    void TearDown() override
    {
        // The window goes first, since it and its frames use the hooks and devices. After that the
        // global hooks get their old values back, so that later tests do not inherit this
        // registration, and the workstation ends last.
        window.reset();
        TageslisteServices() = savedHooks;
        workstation.reset();
    }

    // A real click on the first row's "DS" cell.
    void clickSignatureCell()
    {
        // Finds the column by field name and clicks the first row below the headings. The messages
        // and the signature dialog run inside this call, so answers must be scripted beforehand.
        TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Tagesliste;
        int column = -1;
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == QLatin1String("DS_Display"))
                column = i;
        ASSERT_GE(column, 0);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows()).center());
    }
    QString signedVisits()
    {
        // GROUP_CONCAT over no rows is NULL, which becomes an empty string here. One signed visit
        // gives its bare ID, and several would be joined with commas.
        return Conn()
            .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(Verlauf_ID) FROM tab_besuchsverlauf_dsig"))
            .toString();
    }

    // Copied when the fixture is constructed, which is before SetUp() registers the day list, so
    // it holds the state to go back to.
    const TTageslisteServices savedHooks = TageslisteServices();
    std::optional<TTestWorkstation> workstation;
    TDeviceModule* module = nullptr;
    TDM dm;
    FakePadInstaller pads;
    std::unique_ptr<TFORM_HF> window;
    // Not owned: the frame belongs to the window and is gone after window.reset().
    TFRAME_TAGESLISTE* list = nullptr;
};

} // namespace

// One window goes through both states without being restarted: two clicks without the setting
// bring two warnings, and the next click after the row is inserted signs the visit.
TEST_F(DayListSignature, AFreshInstallationSaysWhatIsMissingAndSignsOnceTheSettingIsThere)
{
    ASSERT_FALSE(window->DSigZertifikatLoaded);
    int captures = 0;
    // Replaces the modal signature dialog with a scripted signer: one stroke on the fake pad, then
    // finish, then close. The returned result is the dialog's own, so the caller sees what a real
    // user's closing would yield.
    module->ShowCaptureDialog = [&](QDialog& d) {
        ++captures;
        // The cast is unchecked, so this hook suits a test in which the signature dialog is the
        // one dialog the module shows.
        auto& dialog = static_cast<TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT&>(d);
        pads.script.current->AddStroke({{100, 300}, {180, 330}});
        QTest::mouseClick(dialog.Button_Erfassung_Beenden, Qt::LeftButton);
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        return dialog.result();
    };
    {
        // The script ends with this block; the signing click further down is made without scripted
        // answers.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, SignatureSettingMissingText(1));
        clickSignatureCell();
        // Each click of the user is answered.
        dialogs.Answer(mrOk, mtWarning, SignatureSettingMissingText(1));
        clickSignatureCell();
    }
    // The missing setting is noticed before any device work: no dialog was opened and the pad was
    // sent no screen.
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(pads.script.screens.isEmpty());

    // The row documented for the first setup, for location 1.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                       "('SIG_IK123456789', 'Reha-Zentrum Beispiel\\nHauptstraße 1\\n01067 Dresden', 1)"));
    clickSignatureCell();
    // Counts the whole test, so exactly one capture also proves that the two refused clicks were
    // not made up for later.
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(signedVisits(), QStringLiteral("BV00000001"));
    // The flag was false at the start and turns true through the click itself, without loading the
    // location again.
    EXPECT_TRUE(window->DSigZertifikatLoaded);
    // The list shows the row signed.
    EXPECT_EQ(list->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("DS")).AsString(),
              QStringLiteral("BV00000001"));
}
