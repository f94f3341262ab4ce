#pragma once

#include "core/startup/dbconnections.h"
#include "core/startup/schemaupgrade.h"
#include "platform/dialogs.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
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
    // Where an upgrade of the database is, shown above the status bar while it runs: the step, the
    // part of it and how far it is, and what „Abbrechen“ does meanwhile or why it cannot.
    QWidget* Panel_Upgrade = nullptr;
    QLabel* Label_UpgradeStep = nullptr;
    QLabel* Label_UpgradePart = nullptr;
    QProgressBar* ProgressBar_Upgrade = nullptr;
    QLabel* Label_UpgradeStop = nullptr;

    // Waits after status texts; tests switch them off.
    bool StatusWaits = true;
    // The steps the login's upgrade goes through; tests give their own.
    QList<TSchemaStep> UpgradeSteps = SchemaSteps();
    // True while the upgrade runs off the window's thread; the window then takes only „Abbrechen“.
    bool IsUpgrading() const { return m_upgrading; }
    // Escape and the window's close button while the upgrade runs ask it to stop, as „Abbrechen“.
    void reject() override;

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
    // Lets the status line grow downwards, and the window with it, until its text shows whole; the
    // upgrade's panel, while shown, above it with the room its texts take.
    void fitStatusText();
    void setStatusText(const QString& Text);
    // The login's upgrade, with the window taking only „Abbrechen“ meanwhile.
    bool bringDatabaseUpToDate();
    void showUpgradeState(const TSchemaUpgradeState& State);
    void abortClick();
    // Moves the focus on from the control like Tab does; the login button's turn starts the login.
    void focusNextFrom(QWidget* From);

    bool m_shown = false;
    bool m_upgrading = false;
    // Read on the upgrade's thread.
    std::atomic<bool> m_stopUpgrade{false};
};

// The login dialog while it exists, otherwise null.
extern TFORM_LOGIN* FORM_LOGIN;
