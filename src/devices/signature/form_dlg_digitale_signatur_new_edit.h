#pragma once

#include "platform/dialogs.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QPushButton;
class TDeviceModule;
class TFORM_HF;
class TOstraDevSigCtl;
class TOstraDevSignature;

// Accompanies a participation signature while the participant signs on the pad.
class TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT : public QDialog
{
public:
    TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT(TFORM_HF& Window, TDeviceModule& Devices, QWidget* AOwner = nullptr);
    ~TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT() override;

    // The dialog while it is shown; the pad's button events reach it through this.
    static TFORM_DLG_DIGITALE_SIGNATUR_NEW_EDIT* Instance;

    void getDSignatureObject();
    void DoMessageFromPad(const QString& AID);
    void Button_CloseClick();
    void Button_Erfassung_BeendenClick();

    QGroupBox* GroupBox_Information = nullptr;
    QLabel* Label_fuer = nullptr;
    QLabel* Label_am_2 = nullptr;
    QWidget* Panel_Signatur = nullptr;
    QLabel* Label_Signaturerfassung = nullptr;
    QGroupBox* GroupBox_Kunde_Leistung = nullptr;
    QLabel* Label_Kunde = nullptr;
    QLabel* Label_Signaturgrund = nullptr;
    QLabel* Label_am_1 = nullptr;
    QPushButton* Button_Erfassung_wiederholen = nullptr;
    QPushButton* Button_Erfassung_Beenden = nullptr;
    QPushButton* Button_Close = nullptr;

protected:
    // The pad's window comes up above the dialog, once the dialog is on the screen, and takes the
    // participant's strokes while the dialog runs modally.
    void showEvent(QShowEvent* event) override;

private:
    void finishCapture();

    TFORM_HF& m_window;
    TDeviceModule& m_devices;
    TOstraDevSignature* FSignature = nullptr;
    QPointer<TOstraDevSigCtl> FSigCtl;
    TModalResult m_result = mrNone;
};
