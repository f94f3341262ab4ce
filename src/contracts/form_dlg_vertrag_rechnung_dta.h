#pragma once

#include "platform/dialogs.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The creditor account, the target file and the progress of a direct-debit export. Shown
// modally, so the main window stays disabled while it is open; it cannot be closed while the
// export runs.
class TFORM_DLG_VERTRAG_RECHNUNG_DTA : public QDialog
{
public:
    explicit TFORM_DLG_VERTRAG_RECHNUNG_DTA(QWidget* parent = nullptr);

    // Sets the SEPA caption and the file chooser's ending.
    void SetSepa(bool Sepa);
    void SetKonto(const QString& Inhaber, const QString& Kontonummer, const QString& BLZ,
                  const QString& GlaeubigerID, const QString& IBAN);
    QString FileName() const;
    void SetFileName(const QString& FileName);
    TModalResult ShowModal() { return exec(); }

    // Runs when "Erstellung starten" is pressed; it returns the progress caption to show.
    std::function<QString()> OnStart;
    void ButtonExportClick();
    void ButtonDateiClick();
    void Fortschritt(int Position);

    // Set when the dialog was closed without starting.
    bool IsCanceled = false;

    QGroupBox* GroupBox_Datei = nullptr;
    QLabel* Label_Datei = nullptr;
    QToolButton* Button_Datei = nullptr;
    QLabel* Label_Kontoinhaber = nullptr;
    QLabel* Label_Kontonummer = nullptr;
    QLabel* Label_BLZ = nullptr;
    QLabel* Label_GlaeubigerID = nullptr;
    QLabel* Label_IBAN = nullptr;
    QGroupBox* GroupBox_Fortschritt = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* Button_Export = nullptr;
    QPushButton* Button_Close = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_sepa = false;
    bool m_started = false;
};
