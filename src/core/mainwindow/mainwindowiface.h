#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

// What the start-up and the login need of the main window. The window is created before the
// login, hidden and disabled; its constructor must not need a user, a data module or a location.
// The constructor installs the program's user object (SetLoggedInUser) and helper object
// (TOstraHelperClass), which the login check and the daily run use.
class IMainWindow
{
public:
    virtual ~IMainWindow() = default;

    // The window itself. The login enables it once the user is in.
    virtual QWidget* Widget() = 0;

    // The logged-in user's id; accepted only when Sender is the login dialog's button BitBtn_Login.
    virtual void SetUserID(QObject* Sender, int UserID) = 0;
    // The action "Dialog Rechteverwaltung laden" is enabled and visible only for administrators.
    virtual void SetRightsAdministrationAllowed(bool Allowed) = 0;
    // Opens the login location through the locations component and makes it the active one
    // (LoadAStandort(id, name, true)); false when no location came back.
    virtual bool LoadStandort(int StandortID, const QString& Standortname) = 0;
    // GetDSigZertifikat for the active location; the result is kept in DSigZertifikatLoaded.
    virtual bool LoadDSigZertifikat() = 0;

    // Shows the window after a successful login (maximized); its first show runs the window's
    // own start-up sequence.
    virtual void ShowAfterLogin() = 0;
    // A second start of the program asked for the window: un-minimise, raise and activate it.
    virtual void RestoreFromSecondInstance() = 0;
};

using TMainWindowFactory = std::function<std::unique_ptr<IMainWindow>()>;

// The program registers how its main window is built before the start-up runs.
void RegisterMainWindowFactory(TMainWindowFactory Factory);
const TMainWindowFactory& MainWindowFactory();

// The main window of the running program (FORM_HF), null before it is created and after it is freed.
IMainWindow* MainWindow();
void SetMainWindow(IMainWindow* Window);

// True while the login dialog exists (FORM_LOGIN): ending the program then asks nothing.
bool IsLoginRunning();
// Ends the program once control is back in an event loop; a running login dialog closes
// without success.
void RequestTermination();
bool TerminationRequested();
