#pragma once

#include "core/startup/dbconnections.h"
#include "platform/dialogs.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

// The modal login: lists the stored connections, connects to the chosen one, offers its
// locations, checks the user, runs the daily run, loads the lookup data and opens the location
// in the main window. It closes with OK only when all of that succeeded.
class TFORM_LOGIN : public QDialog
{
    Q_OBJECT

public:
    explicit TFORM_LOGIN(QWidget* parent = nullptr);
    ~TFORM_LOGIN() override;

    TModalResult ShowModal();

    bool IsOnLogin = false;
    // Location id and short name, in the order of ComboBox_Standort.
    QList<QPair<QString, QString>> FStandorte;
    TDBConnectionDataArray FConnDatArray;
    TDBConnectionData* FConnDatSelection = nullptr;

    QComboBox* ComboBox_Mandant = nullptr;
    QComboBox* ComboBox_Standort = nullptr;
    QLineEdit* Edit_Benutzername = nullptr;
    QLineEdit* Edit_Passwort = nullptr;
    QPushButton* BitBtn_Login = nullptr;
    QPushButton* BitBtn_Abort = nullptr;
    QPushButton* BitBtn_Connections = nullptr;
    QLabel* Label_Version = nullptr;
    QLabel* Label_Link = nullptr;
    // The picture behind the dialog: the program's banner across the top.
    QLabel* Image_Login = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel_Caption = nullptr;
    QLabel* StatusPanel_Text = nullptr;
    QTimer* Timer_ConnectDB = nullptr;

    // Waits after status texts; tests switch them off.
    bool StatusWaits = true;

    void FormCreate();
    void FormShow();
    void Timer_ConnectDBTimer();
    // Reads the store into the connection combo and applies the selection.
    void ReadConnections();
    void ComboBox_MandantChange();
    void BitBtn_ConnectionsClick();
    void BitBtn_LoginClick();
    // The daily run's progress in the status bar.
    void ProgressReport(int Count, int Done);

    // The reader of the store, also used by the connections dialog.
    void ParseQuorvelRegistryKey(TDBConnectionDataArray& DBConData);
    // The connections dialog resets the location choice after saving.
    void ResetStandortChoice();

    QString StatusText() const;
    void ShowStatusText(const QString& Text, int Milliseconds);

    // The developer file that pre-fills user and password (section DEBUG, keys USER and PASSWD).
    static QString DevelopLoginFileName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void doLogin();
    void setLoginControlsEnabled(bool Enabled);
    void closeDataModuleConnection();
    // Lets the status line grow downwards, and the window with it, until its text shows whole.
    void fitStatusText();
    // Moves the focus on from the control like Tab does; the login button's turn starts the login.
    void focusNextFrom(QWidget* From);

    bool m_shown = false;
};

// The login dialog while it exists, otherwise null.
extern TFORM_LOGIN* FORM_LOGIN;
