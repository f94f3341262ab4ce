/*
 * Registers the classes of three sibling units and then adds one navigation entry per table row,
 * all in the same folder. To add a node, extend the table; its action name has to be one the
 * window already owns, because no Execute is set here.
 */
#include "prescriptions/heilmittelkatalog_module.h"

#include "core/mainwindow/moduleregistry.h"
#include "prescriptions/heilmittelkatalog_kategorie.h"
#include "prescriptions/heilmittelkatalog_leistung.h"
#include "prescriptions/heilmittelkatalog_preise.h"

void RegisterHeilmittelkatalogModule()
{
    RegisterHeilmittelkatalogLeistungen();
    RegisterHeilmittelkatalogKategorien();
    RegisterHeilmittelkatalogPreise();
    // The window has these actions; the entries only add their nodes (no Execute: the
    // window's own action runs).
    const struct
    {
        const char* action;
        const char* code;
        const char* caption;
    } nodes[] = {{"Action_Show_FRAME_HMK_Leistungsuebersicht", "HLU", "HMK - Leistungsübersicht"},
                 {"Action_Show_Frame_HMK_KKLeistungen_Uebersicht", "HKK", "HMK - Kataloge der Krankenkassen"},
                 {"Action_Show_Form_HMK_New", "HLN", "HMK - Neue Leistung erfassen"}};
    for (const auto& n : nodes) {
        TModuleEntry entry;
        entry.ActionName = QString::fromLatin1(n.action);
        // The captions contain "Ü" or plain ASCII, so they are read as UTF-8; fromLatin1 would
        // split the umlaut into two characters.
        entry.Caption = QString::fromUtf8(n.caption);
        entry.NodeCode = QString::fromLatin1(n.code);
        entry.Folder = QStringLiteral("Heilmittelkatalog (HMK)");
        RegisterModuleEntry(entry);
    }
}
