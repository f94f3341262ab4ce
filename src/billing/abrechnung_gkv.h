#pragma once

#include "billing/billingrun.h"
#include "platform/dialogs.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The statutory billing run: the user picks the method and the export folder and starts it;
// the run itself is TAbrechnungslauf. A run is started once; the form then only closes.
class TForm_Abrechnung_GKV : public QDialog
{
public:
    explicit TForm_Abrechnung_GKV(QWidget* parent = nullptr);
    ~TForm_Abrechnung_GKV() override;

    // Set by the opener before ShowModal.
    void SetCaption(const QString& Value);
    void SetCaptionHint(const QString& Value);
    QString CaptionHint() const { return m_captionHint; }
    void SetDbConnection(TConnection* Connection);
    TAbrechnungslauf& Lauf() { return *m_lauf; }
    int LoopState() const { return m_loopState; }
    TModalResult ShowModal() { return exec(); }

    void FormShow();
    void ComboBoxFormatCloseUp();
    void ButtonExportFolderClick();
    void ButtonStartClick();
    void ButtonCancelCloseClick();
    void ShowProgress(int Value);

    bool IsCanceled = false;

    QGroupBox* GroupBoxFormat = nullptr;
    QComboBox* ComboBoxFormat = nullptr;
    QGroupBox* GroupBoxExportFolder = nullptr;
    QLabel* LabelExportFolder = nullptr;
    QToolButton* ButtonFolder = nullptr;
    QGroupBox* GroupBoxProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QGroupBox* GroupBoxHints = nullptr;
    QPlainTextEdit* MemoHints = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonExit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int r) override;

private:
    void updateTitle();
    void stepProgress();

    QString m_caption;
    QString m_captionHint;
    TConnection* m_connection = nullptr;
    std::unique_ptr<TAbrechnungslauf> m_lauf;
    int m_loopState = -1;
    bool m_shown = false;
};
