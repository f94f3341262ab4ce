#pragma once

#include "devices/signature/ostradevsignature.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

// Shows a stored signature: of a visit, or an instructor's or provider's billing signature.
// The caller shows it only when a loader returned true.
class TFORM_DLG_DIGITALE_SIGNATUR_VIEWER : public QDialog
{
public:
    explicit TFORM_DLG_DIGITALE_SIGNATUR_VIEWER(QWidget* AOwner = nullptr);

    bool LoadSignatureFromBV(const QString& ABV_ID, int AStandort_ID, const QString& AKunde);
    bool LoadSignatureLEBbyAR(const QString& ASigID);
    bool LoadSignatureUELbyAR(const QString& ASigID);

    QGroupBox* GroupBox_Information = nullptr;
    QLabel* Label_fuer = nullptr;
    QLabel* Label_am = nullptr;
    QLabel* Label_Zeitpunkt_Erstellung = nullptr;
    QWidget* Panel_Signatur = nullptr;
    QPushButton* Button_OK = nullptr;
    // The signature shown (none before a loader found a row).
    TOstraDevSigCtl* SigCtl = nullptr;
    // Shown instead of the signature when it was stored in another format.
    QLabel* Label_Hinweis = nullptr;

private:
    bool loadRow(const QString& sql, const QString& kunde);
};
