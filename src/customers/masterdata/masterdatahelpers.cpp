/*
 * Picks the helper object and the user for master-data screens, preferring the screen's own helper
 * over the program-wide one.
 */
#include "customers/masterdata/masterdatahelpers.h"

#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "platform/exceptions.h"

TOstraHelperClass& MasterdataHelper(TOstraHelperClass* Own)
{
    if (Own)
        return *Own;
    if (!OstraHelper)
        throw Exception(QStringLiteral("Die Datenbankverbindung ist nicht bereit."));
    return *OstraHelper;
}

const TOstraBenutzerClass* MasterdataUser(TOstraHelperClass* Own)
{
    // Without either helper the user comes from LoggedInUser().
    if (TOstraHelperClass* helper = Own ? Own : OstraHelper)
        return helper->Benutzer();
    return LoggedInUser();
}
