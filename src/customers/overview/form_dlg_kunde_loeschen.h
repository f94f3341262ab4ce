#pragma once

#include "core/data/rezeptlocks.h"
#include "platform/dialogs.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;
class TConnection;

// Erasing one customer of one location under the data-protection rules: the four checks
// before, and the deletion itself. The deletion runs as one transaction: it is done
// completely or not at all.
class TKundeLoeschen
{
public:
    TKundeLoeschen(TConnection& Connection, int StandortID, const QString& Kunden_ID);

    // Progress texts and log lines of the checks and the steps.
    std::function<void(const QString&)> OnStatus;
    std::function<void(const QString&)> OnProtokoll;

    // 1: every counted visit of an unfinished prescription is billed.
    bool PruefeTeilnahmen();
    // 2: no unfinished contract.
    bool PruefeVertraege();
    // 3 and 4: two years (730 days) have passed since the last billing of each prescription
    // and since the last invoice of each contract.
    bool PruefeFristVerordnungen();
    bool PruefeFristVertraege();

    // The twelve steps; any error rolls all of them back and is raised. False, with nothing
    // changed, when the checks no longer hold at the time of the deletion (the retention period
    // is not asked with IgnoreRetention).
    bool Loeschen(bool IgnoreRetention = false);

    // The pseudonym's number (0 to 9999); random unless replaced.
    std::function<int()> PseudonymSource;

private:
    void status(const QString& text);
    void protokoll(const QString& text);
    QStringList idList(const QString& sql);
    bool tableExists(const QString& table);
    // The tables of the customer's prescriptions and contracts, in the order they are locked.
    QStringList verordnungsTabellen();
    QList<TVerordnungsSchluessel> verordnungen(const QStringList& tables);
    bool checksHoldLocked(const QStringList& tables, const QList<TVerordnungsSchluessel>& keys,
                          bool ignoreRetention);

    TConnection& m_conn;
    int m_sid;
    QString m_kundenID;
};

// The refusal of a deletion that another workstation's locks kept off.
QString KundeGesperrtText();

// The deletion dialog: the customer's data, the four checks (they start a second after the
// dialog is shown), the log, and the deletion after a question and a typed security code.
class TForm_DLG_Kunde_Loeschen : public QDialog
{
public:
    TForm_DLG_Kunde_Loeschen(QWidget* AOwner, int ASID, const QString& AKunden_ID,
                             TConnection* Connection = nullptr);

    int FSID = 0;
    QString FKunden_ID;
    QString FVorname;  // the customer's Name_2 (surname)
    QString FNachname; // the customer's Name_1 (first name)
    bool CheckTNAR = false;
    bool CheckVTAV = false;
    bool CheckABVO = false;
    bool CheckABVT = false;

    QLineEdit* DBEdit_Name_2 = nullptr;
    QLineEdit* DBEdit_Name_1 = nullptr;
    QLineEdit* DBEdit_Geburtsdatum = nullptr;
    QLineEdit* DBEdit_Anschrift = nullptr;
    QTreeWidget* OstraDevDbGrid1 = nullptr;
    QStatusBar* StatusBar_CheckStatus = nullptr;
    QPlainTextEdit* Memo_Protokoll = nullptr;
    QCheckBox* CheckBox_IgnoreABF = nullptr;
    QPushButton* Button_Loeschen = nullptr;
    QPushButton* Button_Abort = nullptr;
    QTimer* Timer = nullptr;

    void LoadStammdaten();
    void DoChecks();
    void DeleteKunde();
    void AddProtokoll(const QString& Text);
    void SetStatusText(const QString& Text);
    void SetCheckStatus(int ID, bool Passed);
    // Whether the check row of that id shows passed.
    bool CheckStatus(int ID) const;
    void EnableDeleteControls(bool On);

    // The security code (0 to 9998); random unless replaced.
    static std::function<int()>& CodeSource();
    // The pause after each progress text and log line, so every step is seen (250 ms).
    static int& ProgressPauseMs();

    // Escape and "Abbrechen" close with the abort result.
    void reject() override { done(mrAbort); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitCheckList();
    TConnection& m_conn;
    bool m_shown = false;
};
