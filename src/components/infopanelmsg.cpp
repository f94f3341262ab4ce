/*
 * Ranks the lines of a panel entry by status and gives each status its colour.
 */
#include "components/infopanelmsg.h"

TColor TMsgProperties::GetColor() const
{
    switch (MsgStatus) {
    case msNotify:
        return clGreen;
    case msWarning:
    case msError:
        return clRed;
    case msNone:
    case msStandard:
        break;
    }
    return clBlack;
}

bool TInfoPanelMsg::SortMsgsByPriority()
{
    if (!MsgList)
        return false;
    // The comparison reads both objects, so each line needs one. Standard, error, none then sorts
    // to error, standard, none.
    for (int i = 0; i < MsgList->Count(); ++i) {
        if (!MsgList->Objects(i))
            MsgList->SetObject(i, std::make_unique<TMsgProperties>(msNone));
    }
    MsgList->StableSort(
        [](const TMsgProperties* a, const TMsgProperties* b) { return a->MsgStatus > b->MsgStatus; });
    return true;
}
