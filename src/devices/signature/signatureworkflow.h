#pragma once

#include "devices/cardreaders.h"
#include "devices/signature/ostradevsignature.h"

#include <QDialog>
#include <QIcon>
#include <QSet>

class QTimer;

#include <functional>
#include <memory>

// The main window's device services: the card readers and the signature workflow (the
// certificate, the pending signature, the pad and storing the participation signature).
class TDeviceModule : public TCardReaderServices
{
public:
    TDeviceModule();
    ~TDeviceModule() override;

    bool GetDSigZertifikat(TFORM_HF& Window, const QString& AAddress) override;
    // Asks CheckSignatureCapture and shows what is missing (once per location for a check-in).
    bool SignatureCaptureCanStart(TFORM_HF& Window, TSignatureNotice Notice) override;
    void ResetDSData(TFORM_HF& Window) override;
    void SetDSData(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID, const QString& AKunde,
                   TDateTime ALeistungszeitpunkt, qint32 AVRE) override;
    bool DSignatureInitRehaFkt(TFORM_HF& Window) override;
    void EditDSigByTeilnahme(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                             TDateTime ALeistungszeitpunkt, const QString& KundeName) override;
    void ShowSignatureCaptureDialog(TFORM_HF& Window) override;
    void ShowSignatureFromBV(const QString& ABV_ID, qint32 AStandort_ID, const QString& AKunde) override;
    // Runs the modal viewer; tests replace it to look at it while it is open.
    std::function<int(QDialog& Dialog)> ShowViewerDialog = [](QDialog& d) { return d.exec(); };
    // Runs the modal capture dialog; tests replace it to act while it is open.
    std::function<int(QDialog& Dialog)> ShowCaptureDialog = [](QDialog& d) { return d.exec(); };

    bool DSignatureInit(TFORM_HF& Window, TOstraDevSigPadGUI Screen);
    // Presses "Ok" on the pad from the program (card pulled, capture finished).
    void DSignatureCardRemove(TFORM_HF& Window) override;
    // Stores a participation signature for the pending visit; false when nothing was stored.
    bool SaveDSigKundeOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj);
    // Stores an instructor's ("UL") or provider's ("LB") billing signature under a new id, kept in
    // DSData.NewSignatur_ID; false when nothing was stored.
    bool SaveDSigUebungsleiterOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj);
    bool SaveDSigMitarbeiterLEBOnTable(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj);
    // Refreshes every open day list (frames of class TFRAME_TAGESLISTE) of the active location.
    void RefreshTageslisteAfterDSSignature(TFORM_HF& Window, bool fAbort);

    // The window's signature component (created on first use, owned by the window).
    TOstraDevSignature& Signature(TFORM_HF& Window);

    // The signature icon of the action "Informationen zur digitalen Signatur": image 11 at rest,
    // 11 and 12 in turn every 500 ms (Timer_DSignature) while the pad shows a screen.
    static constexpr int SignatureImageRest = 11;
    static constexpr int SignatureImageActive = 12;
    QTimer* Timer_DSignature(TFORM_HF& Window);
    void Timer_DSignatureTimer(TFORM_HF& Window);
    // Stops the blinking: the timer off, the icon at rest.
    void ResetDSTimer(TFORM_HF& Window);
    static int SignatureImageIndex(TFORM_HF& Window);
    static QIcon SignatureImage(int ImageIndex);

protected:
    void StartPendingCardSignature(TFORM_HF& Window) override;

private:
    bool saveBillingSignature(TFORM_HF& Window, const TOstraDevSignatureObject* ASigObj,
                              const QString& Praefix);
    void padEvent(TFORM_HF& Window, ISignaturePad* AWizCtl, const QString& ID,
                  TOstraDevSigPadType ASigPadType);
    void prepareSignatureAction(TFORM_HF& Window);
    void setSignatureImage(TFORM_HF& Window, int ImageIndex);
    void getSignatureData(TFORM_HF& Window, QString& AFirstname, QString& ALastname, QString& ALeistung,
                          TDateTime& ATime, int& AVRE, TDateTime& AVOGueltigBis, bool& AisCardCheckIn);

    QPointer<TOstraDevSignature> m_signature;
    // Locations at which a check-in was already told that the signature setting is missing.
    QSet<int> m_toldMissing;
};

// The refusal of a signature's save that another workstation held off.
QString SignaturGesperrtText();
