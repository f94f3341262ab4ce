#pragma once

#include "platform/dialogs.h"

#include <QDialog>

class OstraDevReport;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Report speichern": name, description and location of a template, saved to the database or
// as a template file.
class TForm_Save_Reports_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Save_Reports_Dlg(QWidget* parent = nullptr);
    ~TForm_Save_Reports_Dlg() override;

    OstraDevReport* FSaveReport = nullptr;

    QLineEdit* Edit_Reportname = nullptr;
    QLineEdit* Edit_Beschreibung = nullptr;
    QCheckBox* CheckBox_AnAllenStandorten = nullptr;
    QCheckBox* CheckBox_GlobalesTemplate = nullptr;
    QPushButton* BitBtn_Save_Report = nullptr;
    QPushButton* BitBtn_SaveAs = nullptr;
    QPushButton* BitBtn_Abort = nullptr;

    TModalResult ShowModal();
    void FormShow();
    void BitBtn_Save_ReportClick();
    void BitBtn_SaveAsClick();
    // Writes the holder's template into systab_reports / systab_reports_data; true when written.
    bool SaveReportToDatabase();

private:
    void TakeHolderName(OstraDevReport& Holder);
    // The template's data row of id; false when more than one is stored.
    bool writeReportData(const QString& id, const QString& locationText, const QString& xml);
};

// The refusal of a print template's save that another workstation held off.
QString ReportGesperrtText();
