#pragma once

#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/startup/startup.h"

#include <QString>

#include <memory>

// The main window at location 1 with the seed's administrator logged in and the navigation
// filled, as the billing screens are reached by a user; null when the location cannot be loaded.
inline std::unique_ptr<TFORM_HF> OpenMainWindowAsAdministrator(const QString& Standort)
{
    auto window = std::make_unique<TFORM_HF>();
    window->OnTerminate = [] {};
    window->LoginDialogExists = [] { return false; };
    SetShowMainForm(false);
    if (!window->LoadStandort(1, Standort))
        return nullptr;
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    user.i_BenutzerID = 1;
    user.str_Benutzername = QStringLiteral("admin");
    user.i_BenutzergruppenID = 1;
    user.b_istAdmin = true;
    window->FillTreeViews();
    return window;
}
