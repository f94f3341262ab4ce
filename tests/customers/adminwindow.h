#pragma once

// The program's main window at location 1 ("Zentrale") with the administrator logged in, never
// shown: the customer screens open their frames in its frame manager.

#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/startup/startup.h"

#include <gtest/gtest.h>

#include <memory>

inline std::unique_ptr<TFORM_HF> OpenAdminMainWindow()
{
    auto window = std::make_unique<TFORM_HF>();
    window->OnTerminate = [] {};
    window->LoginDialogExists = [] { return false; };
    SetShowMainForm(false);
    EXPECT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    user.i_BenutzerID = 1;
    user.str_Benutzername = QStringLiteral("admin");
    user.i_BenutzergruppenID = 1;
    user.b_istAdmin = true;
    return window;
}
