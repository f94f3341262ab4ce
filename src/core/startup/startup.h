#pragma once

#include <QString>

// The program's entry sequence: single-instance guard, the main window created hidden and
// disabled, the modal login, the message loop only after a successful login, and the guard
// released at the very end.

struct TStartupOptions
{
    QString GuardName = QStringLiteral("QUORVEL");
    // Empty: the user's runtime folder.
    QString GuardFolder;
};

// Runs the program on the application object that exists already; returns the exit code.
// The main window comes from the registered factory (RegisterMainWindowFactory).
int RunProgram(const TStartupOptions& Options = TStartupOptions());

// The application's flag that lets the message loop show the main window; the login sets it.
void SetShowMainForm(bool Show);
bool ShowMainForm();
