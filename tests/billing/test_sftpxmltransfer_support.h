#pragma once

// What the tests of the SFTP centres' transfer share: messages answered by script with a look
// at the world when they come up, and the centre's login typed as a user does.

#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Lets a test act or look at the moment a message comes up, then answers it by script.
class HookedDialogs : public ScriptedDialogs
{
public:
    TModalResult Message(const TMessageRequest& request) override
    {
        if (OnMessage)
            OnMessage(request);
        return ScriptedDialogs::Message(request);
    }
    std::function<void(const TMessageRequest&)> OnMessage;
};

// Types the access data into the next AS-Bremen login dialog, optionally changing the box for
// the scanned prescriptions, and presses the login button.
inline void LoginAtASBremen(const QString& name, const QString& password, std::optional<bool> transferVO = {})
{
    using TLoginDialog = TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN;
    WhenModal<TLoginDialog>([=](TLoginDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Anmeldedaten für die AS-Bremen"));
        if (transferVO && dialog.CheckBox_TransferVO->isChecked() != *transferVO)
            QTest::mouseClick(dialog.CheckBox_TransferVO, Qt::LeftButton, {},
                              QPoint(4, dialog.CheckBox_TransferVO->height() / 2));
        dialog.Edit_Benutzername->setFocus();
        QTest::keyClicks(dialog.focusWidget(), name);
        dialog.Edit_Passwort->setFocus();
        QTest::keyClicks(dialog.focusWidget(), password);
        QTest::mouseClick(dialog.Button_Anmelden, Qt::LeftButton);
    });
}
