/*
 * Bundles three master-data registrations into one call, two delegated and one made here.
 */
#include "customers/masterdata/masterdatamodules.h"

#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "customers/masterdata/form_dlg_orteverwaltung.h"
#include "customers/masterdata/frame_etiketten.h"
#include "customers/masterdata/frame_kkliste.h"

void RegisterMasterdataModules()
{
    RegisterKKListeModule();
    RegisterEtikettenModule();
    // The opener ignores its string arguments and hands over only the main window.
    RegisterModuleDialog(
        QStringLiteral("TForm_DLG_Orteverwaltung"),
        [](TFORM_HF& window, const QStringList&) { return RunOrteverwaltungDialog(&window); });
}
