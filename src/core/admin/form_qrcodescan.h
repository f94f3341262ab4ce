#pragma once

#include "core/admin/ostraqrcode.h"
#include "platform/dialogs.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TConnection;

// "QR-Code für die Quorvel APP": after the user's own password is confirmed, shows the code the
// mobile app reads the database connection from.
class TForm_QRCodeScan : public QDialog
{
    Q_OBJECT

public:
    // connection: nullptr for the data module's.
    explicit TForm_QRCodeScan(QWidget* parent = nullptr, TConnection* connection = nullptr);

    QPlainTextEdit* Memo_Info = nullptr;
    QFrame* Panel_QR_Code = nullptr;
    QGroupBox* GroupBox_Anmeldedaten = nullptr;
    QLineEdit* Edit_Benutzername = nullptr;
    QLineEdit* Edit_Passwort = nullptr;
    QPushButton* Button_Generieren = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QString FUsername;

    // The code on the panel; null before the first successful click.
    OstraQRCode* QRCode() const { return m_code; }

    // Whether the typed password is the user's and the account is not locked; a password in an
    // older stored form is stored again as its MD5. Database errors propagate.
    bool CheckUserPassword();
    void Button_GenerierenClick();
    TModalResult ShowModal();

private:
    TConnection& connection() const;

    TConnection* m_connection = nullptr;
    QPointer<OstraQRCode> m_code;
};

// Shows the dialog over the window; the main window's action runs it.
int RunQRCodeScanDialog(QWidget* Parent);
