/*
 * Enters eight screen classes of the core in the class registry, each under a string that repeats
 * the spelling of its type. Code that creates one of them by name depends on this having run
 * first, and a further core screen needs a line of its own here.
 */
#include "core/startup/coreclasses.h"

#include "components/classregistry.h"
#include "core/data/form_dlg_reconnectdb.h"
#include "core/mainwindow/form_dlg_loadstandort.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/form_progress.h"
#include "core/mainwindow/form_userswitch.h"
#include "core/mainwindow/startpage.h"
#include "core/startup/form_dbeinstellungen.h"
#include "core/startup/form_login.h"

void RegisterCoreClasses()
{
    RegisterClass<TFORM_HF>(QStringLiteral("TFORM_HF"));
    RegisterClass<TFORM_LOGIN>(QStringLiteral("TFORM_LOGIN"));
    RegisterClass<TFORM_DBEINSTELLUNGEN>(QStringLiteral("TFORM_DBEINSTELLUNGEN"));
    RegisterClass<TFORM_USERSWITCH>(QStringLiteral("TFORM_USERSWITCH"));
    RegisterClass<TForm_DLG_LoadStandort>(QStringLiteral("TForm_DLG_LoadStandort"));
    RegisterClass<TFORM_Progress>(QStringLiteral("TFORM_Progress"));
    RegisterClass<TFORM_DLG_ReConnectDB>(QStringLiteral("TFORM_DLG_ReConnectDB"));
    RegisterClass<TFRAME_QuorvelNews>(QStringLiteral("TFRAME_QuorvelNews"));
}
