/*
 * Copies an appointment into an object the caller owns, field by field, so a field added to the
 * class must also be added to this list or it keeps the target's old value.
 */
#include "components/scheduler/ostradevschedulerdata.h"

bool TOstraDevTerminData::AssignTo(TOstraDevTerminData* target) const
{
    if (!target)
        return false;
    target->Termin_ID = Termin_ID;
    target->Source_ID = Source_ID;
    target->Serien_ID = Serien_ID;
    target->SeriePos = SeriePos;
    target->SerieTermin_ID = SerieTermin_ID;
    target->Termin_Datum = Termin_Datum;
    target->Termin_Beginn = Termin_Beginn;
    target->Termin_Ende = Termin_Ende;
    target->NextRemember = NextRemember;
    target->DisplayText = DisplayText;
    target->Description = Description;
    return true;
}
