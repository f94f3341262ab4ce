#pragma once

#include <QString>

// A screen of a higher module that takes the pad's button messages ("Ok", "Cancel") while it
// exists, after the main window has handled them. It registers itself when it is made and
// unregisters when it goes; one at a time.
class TPadMessageReceiver
{
public:
    virtual ~TPadMessageReceiver() = default;
    // May end the main window's further handling with a silent abort.
    virtual void DoMessageFromPad(const QString& ID) = 0;
};

void SetPadMessageReceiver(TPadMessageReceiver* Receiver);
// Unregisters Receiver when it is the registered one.
void ClearPadMessageReceiver(TPadMessageReceiver* Receiver);
TPadMessageReceiver* PadMessageReceiver();
