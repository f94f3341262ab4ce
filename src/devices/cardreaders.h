#pragma once

#include "core/mainwindow/workplaceservices.h"

#include <QString>

class TFORM_HF;

// The main window's card readers: start from the workstation's "CTAPI" settings, the status-bar
// indicators, the card events handed to check-in, and the polling watchdog. Installed as the
// window's device services at start-up.
class TCardReaderServices : public TDeviceServices
{
public:
    // Message 0x40D: closes both readers and starts them again from the settings.
    void StartCardReaders(TFORM_HF& Window) override;
    void CheckPollingTimer(TFORM_HF& Window) override;

    // Always true; a reader that does not start stays off with its indicator.
    bool CardReaderStart(TFORM_HF& Window);

    void OstraDevCTAPIReader_KundenKarteCardInsert(TFORM_HF& Window);
    void OstraDevCTAPIReader_KundenKarteCardRemove(TFORM_HF& Window);
    void OstraDevCTAPIReader_KVKCardInsert(TFORM_HF& Window);
    void OstraDevCTAPIReader_KVKCardRemove(TFORM_HF& Window);
    void OstraDevCTAPIReader_KVKPollException(TFORM_HF& Window, const QString& Message);

protected:
    // The signature workflow's part of the card events (ResetDSData comes from the device
    // services); nothing without it.
    // After the read (with the location's setting loaded, or when the read left a new pending
    // visit): shows the participation confirmation when check-in left a pending one.
    virtual void StartPendingCardSignature(TFORM_HF& Window) { Q_UNUSED(Window); }
    // The customer card was pulled: the pad's confirmation ends.
    virtual void DSignatureCardRemove(TFORM_HF& Window) { Q_UNUSED(Window); }

private:
    void connectReaders(TFORM_HF& Window);
};

// Panel 0 of the status bar during start-up; waits pause milliseconds after showing it.
void ShowStartStatus(TFORM_HF& Window, const QString& Text, int Pause);
// "KVK" sets panel 2, "KUNDEN" panel 1 ("... - Aktiv" or "... - Aus").
void ShowReaderState(TFORM_HF& Window, const QString& ReaderName, bool Active);
