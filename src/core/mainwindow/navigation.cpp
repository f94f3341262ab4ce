/*
 * Holds the fixed tables of the navigation tree and two registries, one for the hooks of frame
 * classes and one for module dialogs. The tables are built on first use and are constant
 * afterwards; nodes and folders are tied together only by the folder caption. Both registries are
 * keyed by class name without regard to case, and a lookup that finds nothing yields an empty
 * result, not an error.
 */
#include "core/mainwindow/navigation.h"

#include <QHash>

namespace {

// Every access to the two registries has to go through this, or names that differ only in case
// would become separate entries.
QString key(const QString& name)
{
    return name.toLower();
}

// A static inside the function exists from the first call on, so registering does not depend on
// the order in which source files are initialised.
QHash<QString, TFrameClassHooks>& hooks()
{
    static QHash<QString, TFrameClassHooks> table;
    return table;
}

QHash<QString, TModuleDialog>& dialogs()
{
    static QHash<QString, TModuleDialog> table;
    return table;
}

// Captions and folders contain umlauts and are read as UTF-8, so this source has to stay in that
// encoding; codes and action names are plain ASCII.
TNavNodeDef node(const char* code, const char* caption, const char* folder, const char* action,
                 TNavNodeRegistration registered = nrAlways)
{
    return {QString::fromLatin1(code), QString::fromUtf8(caption), QString::fromUtf8(folder),
            QString::fromLatin1(action), registered};
}

} // namespace

// Each folder text here also appears in exactly one of the three folder lists below, spelled the
// same. Renaming a folder means changing both places.
const QList<TNavNodeDef>& NavigationNodes()
{
    static const QList<TNavNodeDef> nodes{
        node("KDU", "Kundenübersicht", "Kunden", "Action_Load_Kundenuebersicht"),
        node("KDN", "Neuen Kunden erfassen", "Kunden", "Action_New_Kunde"),
        node("KDL", "Leistungsübersicht", "Kunden", "Action_Show_FRAME_Leistungsuebersicht"),
        node("AEU", "Ärzteübersicht", "Ärzte", "Action_ShowPhysicianList"),
        node("AEN", "Neuen Arzt erfassen", "Ärzte", "Action_New_Arzt"),
        node("KAU", "Übersicht Krankenkassen", "Krankenkassen", "Action_ShowInsuranceOverview"),
        node("KUN", "Kursplanung", "Kursverwaltung", "Action_ShowKursplan"),
        node("KUA", "Kursanwesenheit", "Kursverwaltung", "Action_Show_Frame_KursAnwesenheit"),
        node("KUS", "Kursstatistik", "Kursverwaltung", "Action_Show_Frame_Kursstatistik"),
        node("DKU", "Übersicht Dokumente", "Dokumente", "Action_Show_Frame_Dokumentenuebersicht"),
        node("HRK", "HMK - Reha / Funktion", "Heilmittelkatalog (HMK)", "Action_Show_Frame_HMK_Reha_Fkt",
             nrAbrechnung),
        node("VOU", "Übersicht Verordnungen", "Verordnungen", "Action_Show_FRAME_VERORDNUNGEN"),
        node("ABA", "Automatische Bereitstellung von Verordnungen", "Verordnungen",
             "Action_LoadFrame_AutoBreitstellungAR"),
        node("VOA", "Abrechnung von Verordnungen", "Verordnungen",
             "Action_Load_Frame_AbrechnungVerordnungen"),
        node("BAR", "Bisherige Abrechnungen", "Verordnungen",
             "Action_Load_Frame_VerordnungenRechnungsnummern"),
        node("VOS", "Statistik Verordnungen", "Verordnungen", "Action_Show_Frame_RezeptStatistik"),
        node("MAU", "Übersicht Mitarbeiter", "Mitarbeiter", "Action_Show_FRAME_Mitarbeiteruebersicht"),
        node("MAN", "Neuen Mitarbeiter erfassen", "Mitarbeiter", "Action_New_Mitarbeiter"),
        node("VTU", "Übersicht Verträge", "Verträge", "Action_Show_FRAME_Vertraege"),
        node("REU", "Rechnungen", "Verträge", "Action_Load_Vertraege_Rechnungen"),
        node("VMU", "Vertragsmodelle", "Verträge", "Action_Load_Vertragsmodelle"),
        node("ABU", "Benutzerübersicht", "Benutzer", "Action_Show_FRAME_UserList", nrAdministrators),
        node("ABN", "Neuen Benutzer erfassen", "Benutzer", "Action_New_User", nrAdministrators),
        node("ASU", "Übersicht Standorte", "Standorte", "Action_Show_FRAME_Standorteliste", nrAdministrators),
        node("AET", "Übersicht Etiketten", "Etiketten", "Action_Show_Frame_Etiketten", nrAdministrators),
        node(ControllingNodeCode, "Übersicht Controlling", "Controlling", "Action_ShowFrameControlling",
             nrAdministratorsByDefault),
    };
    return nodes;
}

// "Verwaltung" is the one caption here that no node names as its folder. The order differs from
// that of the nodes: "Dokumente" stands before "Ärzte".
const QStringList& NavigationFolders()
{
    static const QStringList folders{QStringLiteral("Kunden"),        QStringLiteral("Kursverwaltung"),
                                     QStringLiteral("Dokumente"),     QStringLiteral("Ärzte"),
                                     QStringLiteral("Krankenkassen"), QStringLiteral("Verwaltung"),
                                     QStringLiteral("Controlling")};
    return folders;
}

// These are exactly the folders of the nodes marked nrAdministrators. "Controlling", marked
// nrAdministratorsByDefault, is in NavigationFolders instead.
const QStringList& AdministrationFolders()
{
    static const QStringList folders{QStringLiteral("Benutzer"), QStringLiteral("Standorte"),
                                     QStringLiteral("Etiketten")};
    return folders;
}

const QStringList& VerwaltungFolders()
{
    static const QStringList folders{QStringLiteral("Mitarbeiter"), QStringLiteral("Heilmittelkatalog (HMK)"),
                                     QStringLiteral("Verordnungen"), QStringLiteral("Verträge")};
    return folders;
}

void RegisterFrameClassHooks(const QString& ClassName, const TFrameClassHooks& Hooks)
{
    // Registering a class name again replaces its earlier hooks.
    hooks().insert(key(ClassName), Hooks);
}

void UnRegisterFrameClassHooks(const QString& ClassName)
{
    hooks().remove(key(ClassName));
}

// An unknown class gets a shared empty object, so callers need no null check. For a known one the
// reference points into the table and should not be kept, since a later registration or removal
// can invalidate it.
const TFrameClassHooks& FrameClassHooks(const QString& ClassName)
{
    static const TFrameClassHooks none;
    const auto it = hooks().constFind(key(ClassName));
    return it == hooks().constEnd() ? none : it.value();
}

void RegisterModuleDialog(const QString& ClassName, TModuleDialog Dialog)
{
    dialogs().insert(key(ClassName), std::move(Dialog));
}

void UnRegisterModuleDialog(const QString& ClassName)
{
    dialogs().remove(key(ClassName));
}

bool IsModuleDialogRegistered(const QString& ClassName)
{
    const auto it = dialogs().constFind(key(ClassName));
    // An entry holding an empty function counts as not registered, in line with RunModuleDialog,
    // which would not call it either.
    return it != dialogs().constEnd() && it.value();
}

int RunModuleDialog(const QString& ClassName, TFORM_HF& Window, const QStringList& Args)
{
    // A copy: the dialog may register or unregister dialogs while it runs.
    const TModuleDialog dialog = dialogs().value(key(ClassName));
    // 0 is returned when there is no dialog, but a dialog may return 0 as well;
    // IsModuleDialogRegistered tells the two apart.
    return dialog ? dialog(Window, Args) : 0;
}
