#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TOstraDevUpdater;
class TStatusBar;
struct TOstraDevApplicationFile;

// The small always-on-top window that shows a run's progress. Only "&Abbrechen" ends a run;
// closing the window is refused.
class TOstraDevUpdaterForm : public QDialog
{
    Q_OBJECT

public:
    explicit TOstraDevUpdaterForm(QWidget* parent = nullptr);

    TOstraDevUpdater* Updater = nullptr;

    QProgressBar* ProgressBar_Updater = nullptr;
    QGroupBox* GroupBox_Programminformation = nullptr;
    QLabel* Label_Local_Appname = nullptr;
    QLabel* Label_Local_AppVersion = nullptr;
    QLabel* Label_Local_AppDatum = nullptr;
    QGroupBox* GroupBox_Updateinformation = nullptr;
    QLabel* Label_DWL_AppName = nullptr;
    QLabel* Label_DWL_AppVersion = nullptr;
    QLabel* Label_DWL_FileDate = nullptr;
    QLabel* Label_DWL_FileSize = nullptr;
    QLabel* Label_DWL_Rest = nullptr;
    QLabel* Label_DWL_Geladen = nullptr;
    QPushButton* BitBtn_Abort = nullptr;
    TStatusBar* StatusBar_UpdateInfo = nullptr;

    // One progress state (0 to 11) with its value; state 0 with files fills both groups.
    void SetProgress(int state, qint64 value, const TOstraDevApplicationFile* local = nullptr,
                     const TOstraDevApplicationFile* online = nullptr);
    QString StatusText() const;
    qint64 FileSize() const { return m_fileSize; }

    void BitBtn_AbortClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    qint64 m_fileSize = 0;
};

// A byte count as the window shows it: kilobytes without decimals, thousands grouped.
QString UpdaterSizeText(qint64 bytes);
