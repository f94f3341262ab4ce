#pragma once

#include <QDialog>
#include <QIcon>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TFORM_HF;
class TOstraDevSignature;

// Tells the front desk whether the location has a signature certificate and whether the pad
// answers, with the note on using electronic signatures.
class TForm_DLG_InfoDigitaleSignatur : public QDialog
{
public:
    explicit TForm_DLG_InfoDigitaleSignatur(QWidget* AOwner = nullptr);

    // Reloads the certificate of the window's location and, when there is one, tries the pad
    // of the window's signature component (which ends disconnected).
    void GetDSigStatus(TFORM_HF& Window, TOstraDevSignature* Signature);
    // The value of a status row ("Zertifikat", "Signaturpad"); -1 for a row not there.
    int StatusValue(const QString& Wert) const;
    // The status images: 0 not ready, 1 ready.
    static QIcon StatusImage(int Value);

    QGroupBox* GroupBox_DS_Infotext = nullptr;
    QPlainTextEdit* Memo_DS_Infotext = nullptr;
    QGroupBox* GroupBox_DS_Status = nullptr;
    QTableWidget* DBGrid_DSigStatus = nullptr;
    QPushButton* Button_OK = nullptr;

private:
    void appendRow(const QString& Wert, int Value);
    void setValue(int row, int Value);
};

// The dialog as the main window's action "Informationen zur digitalen Signatur" runs it.
int ShowFormInfoDigitaleSignatur(TFORM_HF& Window, TOstraDevSignature* Signature);
