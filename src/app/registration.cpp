/*
 * Brings the program's modules together in one call and then gives the report layer two hooks, so
 * that it gets signature drawing and the export folder handed in from above. The renderer is
 * passed as a plain function. The folder provider is a lambda that reads LastExportFolder whenever
 * it is called, so a folder chosen later is used too; handing over its value would fix the folder
 * at start-up.
 */
#include "registration.h"

#include "billing/billingmodules.h"
#include "calendar/calendarmodules.h"
#include "checkin/checkinmodules.h"
#include "contracts/contractmodules.h"
#include "core/admin/adminmodules.h"
#include "core/data/exportfolder.h"
#include "core/settings/form_dlg_einstellungen.h"
#include "core/startup/coreclasses.h"
#include "customers/documents/frame_dokumentenuebersicht.h"
#include "customers/masterdata/masterdatamodules.h"
#include "customers/overview/overviewmodules.h"
#include "customers/record/kundenstammdaten.h"
#include "devices/devicemodules.h"
#include "platform/report/reportpreview.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"
#include "prescriptions/prescriptionmodules.h"

void RegisterProgramModules()
{
    RegisterCoreClasses();
    RegisterAdminModules();
    RegisterSettingsModule();
    RegisterDeviceModules();
    RegisterCustomerRecordModules();
    RegisterCustomerOverviewModules();
    RegisterCustomerDocumentModules();
    RegisterPrescriptionModules();
    RegisterMasterdataModules();
    RegisterCalendarModules();
    RegisterContractModules();
    RegisterCheckinModules();
    RegisterBillingModules();
    // Reports draw a stored signature from its text form.
    SetSignatureRenderer(&RenderSignatureText);
    // Reports are exported where the other export files go.
    SetReportExportFolderProvider([] { return LastExportFolder; });
}
