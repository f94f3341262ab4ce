/*
 * Runs the program from start to exit code and holds the process-wide state that goes with it: the
 * window factory, the current main window and the flags of the run. RunProgram needs the factory
 * registered beforehand, otherwise it ends with 1. The login decides through its result and
 * SetShowMainForm whether the message loop is entered, and RequestTermination can end the run in
 * either phase.
 */
#include "core/startup/startup.h"

#include "core/mainwindow/mainwindowiface.h"
#include "core/startup/form_login.h"
#include "core/startup/qttranslations.h"
#include "core/startup/singleinstance.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

namespace {

TMainWindowFactory g_factory;
// Not owned: RunProgram's local unique_ptr owns the window, and this pointer is cleared before the
// window is destroyed.
IMainWindow* g_mainWindow = nullptr;
bool g_showMainForm = false;
bool g_terminationRequested = false;
bool g_inMessageLoop = false;

void bringToFront(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

void RegisterMainWindowFactory(TMainWindowFactory Factory)
{
    g_factory = std::move(Factory);
}

const TMainWindowFactory& MainWindowFactory()
{
    return g_factory;
}

IMainWindow* MainWindow()
{
    return g_mainWindow;
}

void SetMainWindow(IMainWindow* Window)
{
    g_mainWindow = Window;
}

bool IsLoginRunning()
{
    return FORM_LOGIN != nullptr;
}

void RequestTermination()
{
    // Set first, since it outlasts the login: RunProgram reads it after the dialog has closed and
    // then skips the message loop.
    g_terminationRequested = true;
    if (FORM_LOGIN && FORM_LOGIN->isVisible())
        FORM_LOGIN->reject();
    // Outside the message loop an exit would only make every later event loop return at once.
    if (g_inMessageLoop)
        QCoreApplication::exit(0);
}

bool TerminationRequested()
{
    return g_terminationRequested;
}

void SetShowMainForm(bool Show)
{
    g_showMainForm = Show;
}

bool ShowMainForm()
{
    return g_showMainForm;
}

int RunProgram(const TStartupOptions& Options)
{
    // Both flags outlive a run, so a value left from an earlier one would decide this one.
    g_terminationRequested = false;
    g_showMainForm = false;
    // For the whole run, the login included; without the catalogue Qt's texts stay English.
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations();

    TSingleInstanceGuard guard(Options.GuardName, Options.GuardFolder);
    switch (guard.Acquire()) {
    case TSingleInstanceGuard::TResult::SecondInstance:
        return 0;
    case TSingleInstanceGuard::TResult::Failed:
        // Without the guard a second start cannot be told apart; the program still runs.
        MessageDlg(QStringLiteral(
                       "Die Sperre gegen einen zweiten Programmstart konnte nicht angelegt werden:\r\n\r\n") +
                       guard.ErrorText(),
                   mtWarning, mbOK);
        break;
    case TSingleInstanceGuard::TResult::First:
        break;
    }
    guard.OnRestoreRequest = [](TSingleInstanceGuard*) {
        if (FORM_LOGIN)
            bringToFront(FORM_LOGIN);
        else if (g_mainWindow)
            g_mainWindow->RestoreFromSecondInstance();
    };

    std::unique_ptr<IMainWindow> mainWindow = g_factory ? g_factory() : nullptr;
    if (!mainWindow) {
        guard.Release();
        return 1;
    }
    SetMainWindow(mainWindow.get());
    mainWindow->Widget()->setEnabled(false);

    auto* login = new TFORM_LOGIN(nullptr);
    FORM_LOGIN = login;
    login->Timer_ConnectDB->start();
    const TModalResult result = login->ShowModal();
    if (result != mrOk)
        RequestTermination();
    FORM_LOGIN = nullptr;
    delete login;

    int exitCode = 0;
    // An accepted login is not enough: the flag must have been set too, otherwise the run ends
    // with 0 without showing the window.
    if (!g_terminationRequested && g_showMainForm) {
        mainWindow->ShowAfterLogin();
        g_inMessageLoop = true;
        exitCode = QApplication::exec();
        g_inMessageLoop = false;
    }
    // Cleared while the window still exists, so MainWindow() gives no dangling pointer during its
    // destruction; the guard is released after that.
    SetMainWindow(nullptr);
    mainWindow.reset();
    guard.Release();
    return exitCode;
}
