/*
 * Keeps one non-owning pointer to the receiver registered last; clearing ignores a receiver that
 * another has already replaced.
 */
#include "devices/signature/padreceiver.h"

namespace {

TPadMessageReceiver* receiver = nullptr;

} // namespace

void SetPadMessageReceiver(TPadMessageReceiver* Receiver)
{
    receiver = Receiver;
}

void ClearPadMessageReceiver(TPadMessageReceiver* Receiver)
{
    if (receiver == Receiver)
        receiver = nullptr;
}

TPadMessageReceiver* PadMessageReceiver()
{
    return receiver;
}
