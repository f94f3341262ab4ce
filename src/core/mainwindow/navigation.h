#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TFORM_HF;

// Who gets a navigation node registered.
enum TNavNodeRegistration
{
    nrAlways,
    // The change right "Abrechnungsmanagment" or one of the service user names.
    nrAbrechnung,
    nrAdministrators,
    // Registered for everyone; administrators always see it, other groups only when their rights
    // show it (hidden by default).
    nrAdministratorsByDefault
};

// A rights-controlled entry of the navigation trees.
struct TNavNodeDef
{
    QString Code; // component name of the node object, the key of the stored rights
    QString Caption;
    QString Folder; // caption of the folder node
    QString Action; // component name of the window's action
    TNavNodeRegistration Registered = nrAlways;
};

// The controlling overview's node (folder "Controlling").
inline constexpr const char* ControllingNodeCode = "COU";

// The window's own node codes in registration order.
const QList<TNavNodeDef>& NavigationNodes();
// The folders: top level of the navigation tree, of the administration tree, and below "Verwaltung".
const QStringList& NavigationFolders();
const QStringList& AdministrationFolders();
const QStringList& VerwaltungFolders();

// Operations of a module's frame class that the window's loading methods call after showing a
// frame of that class. Empty members do nothing.
struct TFrameClassHooks
{
    // Load_KundeUndLeistung(Kunden_ID, Leistung_ID): true when the customer was loaded.
    std::function<bool(QWidget* Frame, const QString& Kunden_ID, const QString& Leistung_ID)> LoadWithService;
    // Load_Kundendaten, Load_Arztdaten, LoadUser and the staff record's selection: loads the
    // record of the id ("0": a new one).
    std::function<void(QWidget* Frame, const QString& ID)> LoadRecord;
    // OpenKategorieKatalog(AK_ID, title, filter).
    std::function<void(QWidget* Frame, const QString& ID, const QString& Title, const QString& Filter)>
        OpenKategorieKatalog;
    // What an action does once its frame is in front (open a query, search, scroll); Created
    // tells whether this call made the frame.
    std::function<void(QWidget* Frame, bool Created)> AfterShow;
};

void RegisterFrameClassHooks(const QString& ClassName, const TFrameClassHooks& Hooks);
void UnRegisterFrameClassHooks(const QString& ClassName);
// The hooks of a class, or an empty set.
const TFrameClassHooks& FrameClassHooks(const QString& ClassName);

// A modal dialog of a module, known by its class name ("TForm_DLG_Dokument_Add"): creates it
// with the arguments, shows it and frees it; returns the modal result.
using TModuleDialog = std::function<int(TFORM_HF& Window, const QStringList& Args)>;
void RegisterModuleDialog(const QString& ClassName, TModuleDialog Dialog);
void UnRegisterModuleDialog(const QString& ClassName);
bool IsModuleDialogRegistered(const QString& ClassName);
// Runs the dialog; mrNone (0) when none is registered.
int RunModuleDialog(const QString& ClassName, TFORM_HF& Window, const QStringList& Args);

// The customer remarks dialog of a check-in notice; filled by the customer module.
inline constexpr const char* KundenBemerkungenDialog = "TForm_Kunde_Bemerkungen";

// The address "Quorvel Onlinehilfe" opens.
inline constexpr const char* OnlineHelpAddress = "https://www.ostradevelop.example/quorvel/hilfe/";
