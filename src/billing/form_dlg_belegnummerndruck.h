#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>
#include <QString>

class QPushButton;
class TOstraDevDbGrid;
class TReport;

// Prints the receipt numbers of ticked cases of a billing run, one page per case, onto the
// paper prescriptions or the participation lists.
class TFORM_DLG_BELEGNUMMERNDRUCK : public QDialog
{
public:
    explicit TFORM_DLG_BELEGNUMMERNDRUCK(QWidget* parent = nullptr);
    ~TFORM_DLG_BELEGNUMMERNDRUCK() override;

    // Appends one ticked case.
    void AddDataRow(const QString& ABelegnummer, const QString& AKunde, const QString& AVOArt,
                    TDateTime AAusstellungsdatum);
    // "A" ticks every case, "N" unticks every case, "S" turns every tick round; the current case
    // stays current.
    void SetSelection(const QString& Mode);
    // Prints the ticked cases without a preview; "VO" or "TN".
    void PrintBelegnummern(const QString& PrintMode);
    int ShowModal() { return exec(); }

    TClientDataSet ClientDataSet_Belegnummerndruck;
    TDataSource DataSource_Belegnummerndruck;
    TOstraDevDbGrid* OstraDevDbGrid_Belegnummern = nullptr;
    QPushButton* Button_AlleAuswaehlen = nullptr;
    QPushButton* Button_AuswahlEntfernen = nullptr;
    QPushButton* Button_AuswahlUmkehren = nullptr;
    QPushButton* Button_Verordnung = nullptr;
    QPushButton* Button_Teilnahmeliste = nullptr;
    QPushButton* Button_Beenden = nullptr;
    TReport* frxReport_Belegnummern = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createDataSet();
    void toggleCurrent();
};
