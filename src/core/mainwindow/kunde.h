#pragma once

#include "components/infopanelmsg.h"
#include "platform/datetime.h"

#include <QString>

#include <memory>

// A checked-in customer as the info panel shows it: the check-in collects the customer's notices
// and hands the whole record to ShowInfoPanelMessage_Kunde.
class TKunde
{
public:
    QString KundeName;
    QString strKunden_ID;
    QString strStandort_ID;
    // 0 when the customer has no check-in time.
    TDateTime checkInZeit = 0;
    // Handed over to the info panel's message.
    std::unique_ptr<TMsgList> InfopanelMsgs = std::make_unique<TMsgList>();
};
