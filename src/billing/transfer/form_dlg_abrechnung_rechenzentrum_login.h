#pragma once

#include "billing/transfer/rechenzentrum.h"
#include "platform/dialogs.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TConnection;
class TStatusBar;

// The access data a billing centre issued, typed before a run's data go there. For the database
// centre the dialog opens the centre's connection itself; for the SFTP centres it only collects
// name, password and whether the scanned prescriptions go along.
class TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN(QWidget* parent = nullptr);

    TAbrechnungszentrum Abrechnungszentrum = arUnknow;
    // The session to open for the database centre; the run's second connection.
    TConnection* AbrechnungszentrumConnection = nullptr;

    // Caption, labels and contact lines of the centre; the box for scanned prescriptions only
    // for the SFTP centres.
    void BrandRZData(TAbrechnungszentrum RZ);
    TModalResult ShowModal();
    // Button_Anmelden: closes with OK once the access data are typed and, for the database
    // centre, its connection is open. A refused connection raises "Fehler beim
    // Verbindungsaufbau" with the server's message on the next line; the dialog stays open.
    void Login();
    bool ConnectSRZH();
    void ShowStatus(const QString& Text, int Milliseconds);

    QLabel* Label_Benutzername = nullptr;
    QLineEdit* Edit_Benutzername = nullptr;
    QLabel* Label_Passwort = nullptr;
    QLineEdit* Edit_Passwort = nullptr;
    QLabel* StaticText_Hinweis = nullptr;
    QGroupBox* GroupBox_Kontakt = nullptr;
    QLabel* Label_RZ_Tel = nullptr;
    QLabel* Label_RZ_Webseite = nullptr;
    QLabel* Label_RZ_EMail = nullptr;
    QCheckBox* CheckBox_TransferVO = nullptr;
    QPushButton* Button_Anmelden = nullptr;
    QPushButton* Button_Abort = nullptr;
    TStatusBar* StatusBar1 = nullptr;
};
