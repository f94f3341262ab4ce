/*
 * Enters the calendar frame and three forms in the class registry with one call.
 */
#include "calendar/calendarmodules.h"

#include "calendar/form_dlg_termin.h"
#include "calendar/form_kalender_edit.h"
#include "calendar/frame_kalender_ma.h"
#include "components/classregistry.h"

void RegisterCalendarModules()
{
    RegisterKalenderFrame();
    // The compiler does not check the string against the template argument, so keep both alike.
    RegisterClass<TFORM_DLG_Termin>(QStringLiteral("TFORM_DLG_Termin"));
    RegisterClass<TFORM_KALENDER_EDIT>(QStringLiteral("TFORM_KALENDER_EDIT"));
    RegisterClass<TFORM_KALENDER_OPEN>(QStringLiteral("TFORM_KALENDER_OPEN"));
}
