/*
 * Operates the settings dialog from within its own modal loop, once cancelling and once saving.
 * Both rounds press the same check box, so the button alone decides whether QuestAppOnClose()
 * changes.
 */
#include "core/settings/form_dlg_einstellungen.h"
#include "core/settings/frame_einstellungen_allgemein.h"
#include "core/startup/registrysettings.h"
#include "navfixture.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using SettingsWindowTest = NavTest;

// The round menu's "&Einstellungen" shows the dialog; what it saved takes effect at once,
// since the workplace is set up again afterwards.
TEST_F(SettingsWindowTest, RoundMenuEntryShowsTheDialogAndSetsTheWorkplaceUpAgain)
{
    ScriptedDialogs dialogs;
    QAction* entry = nullptr;
    for (QAction* action : window->QVMenu->actions())
        if (action->text() == QStringLiteral("&Einstellungen"))
            entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, window->WindowAction(QStringLiteral("Action_ShowFormSettings")));
    EXPECT_FALSE(window->QuestAppOnClose());

    int results = 0;
    for (bool save : {false, true}) {
        // Queued before trigger(), which returns once the dialog is closed. The captures by
        // reference hold because the lambda runs within the same round.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TFORM_DLG_Einstellungen*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            QCheckBox* box = dialog->Frame_Allgemein->CheckBox_Fragen_Programmende;
            box->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), box);
            // The key goes to whatever has the focus, hence the check before it; space toggles the
            // box.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            ++results;
            QTest::mouseClick(save ? dialog->BitBtn_Schliessen : dialog->BitBtn_Abbrechen, Qt::LeftButton);
        });
        entry->trigger();
        EXPECT_EQ(window->QuestAppOnClose(), save);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // A failed ASSERT leaves just the lambda, so this count proves that both rounds reached the
    // button.
    EXPECT_EQ(results, 2);
    // The saved true is kept as the text "-1".
    EXPECT_EQ(ReadRegString(QString(), QStringLiteral("QuestCloseApp")), QStringLiteral("-1"));
}

} // namespace
