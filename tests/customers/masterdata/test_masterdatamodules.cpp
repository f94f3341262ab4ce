/*
 * Checks what the masterdata modules offer to the main program: one registration call makes two
 * frame classes and the places dialog reachable by name, and the dialog's runner returns a result
 * that reflects a stored place. The second test has to queue its clicks before it starts the
 * dialog, because the runner comes back only after the dialog has been left.
 */
#include "components/classregistry.h"
#include "core/mainwindow/navigation.h"
#include "customers/masterdata/form_dlg_orteverwaltung.h"
#include "customers/masterdata/masterdatamodules.h"
#include "masterdatafixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using ModulesTest = MasterdataTest;

// The entries of the navigation need the classes and the dialog by name.
TEST_F(ModulesTest, TheDirectoryTagsAndPlacesAreKnownByName)
{
    RegisterMasterdataModules();
    EXPECT_TRUE(IsClassRegistered(QStringLiteral("TFRAME_KKListe")));
    EXPECT_TRUE(IsClassRegistered(QStringLiteral("TFRAME_Etiketten")));
    EXPECT_TRUE(IsModuleDialogRegistered(QStringLiteral("TForm_DLG_Orteverwaltung")));
    EXPECT_TRUE(bool(FrameClassHooks(QStringLiteral("TFRAME_KKListe")).AfterShow));
    EXPECT_TRUE(bool(FrameClassHooks(QStringLiteral("TFRAME_Etiketten")).AfterShow));
}

// The caller reloads the shared places only when the dialog wrote one, however it was left.
TEST_F(ModulesTest, ThePlacesDialogTellsWhetherAPlaceWasWritten)
{
    const auto run = [](const std::function<void(TForm_DLG_Orteverwaltung&)>& user) {
        // The zero timer fires once an event loop runs, here the dialog's own modal loop, so the
        // dialog is already the active modal widget when the clicks arrive.
        QTimer::singleShot(0, [user] {
            auto* dialog = dynamic_cast<TForm_DLG_Orteverwaltung*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            user(*dialog);
        });
        return RunOrteverwaltungDialog(nullptr);
    };
    EXPECT_EQ(run([](TForm_DLG_Orteverwaltung& d) { QTest::mouseClick(d.Button_Close, Qt::LeftButton); }),
              mrCancel);
    // Leaving through Button_Cancel after a save still gives mrOk, so the result follows the write
    // and not the button.
    EXPECT_EQ(run([](TForm_DLG_Orteverwaltung& d) {
                  typeText(d.DBEdit_Ort, QStringLiteral("Berlin-Mitte"));
                  QTest::mouseClick(d.Button_Save, Qt::LeftButton);
                  QTest::mouseClick(d.Button_Cancel, Qt::LeftButton);
              }),
              mrOk);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_orte WHERE Ort = 'Berlin-Mitte'")), 1);
}

} // namespace
