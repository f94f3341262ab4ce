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
