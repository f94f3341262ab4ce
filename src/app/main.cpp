/*
 * Starts the program: it sets up process, application and identity, registers the modules, a
 * factory for the main window and the device services, then hands control to RunProgram, whose
 * result is the exit code. The window is not created here, only the recipe for it.
 */
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/mainwindowiface.h"
#include "core/mainwindow/workplaceservices.h"
#include "devices/signature/signatureworkflow.h"
#include "core/startup/startup.h"
#include "core/updater/ostradevupdater.h"
#include "platform/application.h"
#include "platform/applicationfont.h"
#include "registration.h"

#ifdef QV_SCREENSHOT_DRIVER
#include "screenshot.h"
#endif

int main(int argc, char** argv)
{
    // Comes before the application object is created, the order RunFrameBenchmarks keeps too.
    SettleProcess();
    TApplication app(argc, argv);
    SetApplicationFont();
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("OstraDevelop"));
    QApplication::setApplicationVersion(QStringLiteral(QV_PROGRAM_VERSION));
    app.SetTitle(QStringLiteral("Quorvel"));

    RegisterProgramModules();
    RegisterMainWindowFactory([] {
        auto window = std::make_unique<TFORM_HF>();
        // The program updater of the main window fills its start hook.
        PlaceProgramUpdater(window.get(), window->StartUpdater);
        return window;
    });
    // Devices: the card readers and the signature workflow of the main window.
    SetDeviceServices(std::make_unique<TDeviceModule>());
#ifdef QV_SCREENSHOT_DRIVER
    // Needs the application, which owns the driver's timer, and must precede RunProgram.
    InstallScreenshotDriver();
    const int exitCode = RunProgram();
    return ScreenshotSaved() ? exitCode : 1;
#else
    return RunProgram();
#endif
}
