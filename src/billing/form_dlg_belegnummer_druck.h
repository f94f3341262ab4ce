#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class TReport;
struct TReportObject;

// Where the receipt number goes on the form it is printed on: "VO" the prescription, "TN" the
// participation confirmation.
void PositionMemoBelegnummer(TReportObject& Memo, const QString& PrintMode);
// A report of ours from the program's resources (":/reports/<Name>"), owned by Owner.
TReport* LoadBelegnummerReport(QObject* Owner, const QString& Name);

// Prints the receipt number of one Rehasport or Funktionstraining prescription onto its paper
// prescription or participation confirmation.
class TFORM_DLG_BELEGNUMMER_DRUCK : public QDialog
{
public:
    explicit TFORM_DLG_BELEGNUMMER_DRUCK(QWidget* parent = nullptr);

    // Computes and shows the receipt number; the caller then shows the dialog.
    void ShowBelegnummer(const QString& ARezept_ID, int AStandort_ID);
    // Prints the shown number without a preview; "VO" or "TN".
    void PrintBelegnummer(const QString& PrintMode);
    int ShowModal() { return exec(); }

    QString Belegnummer() const { return FBelegnummer; }
    QString IK() const { return FIK; }

    QLabel* Label_Belegnummer = nullptr;
    QPushButton* BitBtn_Verordnung = nullptr;
    QPushButton* BitBtn_Teilnahmebestaetigung = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;
    TReport* frxReport_Belegnummer = nullptr;

private:
    QString FBelegnummer;
    QString FIK;
};

// Creates the dialog for the prescription, shows it modally and frees it.
void ShowBelegnummerDruckDialog(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID);
