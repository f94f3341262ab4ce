#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDialog>

class QChart;
class QChartView;
class QLineSeries;
class QPushButton;
class TDBEdit;
class TOstraDevDbGrid;

// Blood-sugar measurements of the participants of one course date who attended, one row per
// visit, with the chart of the current participant's last measured course dates.
class TFORM_DLG_DIABETIKERKURS : public QDialog
{
public:
    explicit TFORM_DLG_DIABETIKERKURS(QWidget* parent = nullptr);
    ~TFORM_DLG_DIABETIKERKURS() override;

    // Loads the participants of the date; false when their list could not be read.
    bool LoadDiabetesgruppe(TDateTime AKursdatum, int AStandort_ID, const QString& ASerien_ID,
                            const QString& AKursbezeichnung);
    int ShowModal();
    // Writes every listed participant's measurements when anything was changed; true when it wrote.
    bool Uebernehmen();
    // Shows the current participant's measurements of his last ten measured course dates.
    void UpdateChart();

    // Whole years between the birth date and Heute.
    static int Alter(TDateTime Geburtsdatum, TDateTime Heute);

    TClientDataSet ClientDataSet_Diabetes;
    TDataSource DataSource_Diabetes;
    TOstraDevDbGrid* OstraDevDbGrid_Teilnehmer = nullptr;
    TDBEdit* DBEdit_BZ_1 = nullptr;
    TDBEdit* DBEdit_BZ_2 = nullptr;
    TDBEdit* DBEdit_BZ_3 = nullptr;
    TDBEdit* DBEdit_KM_1 = nullptr;
    TDBEdit* DBEdit_ZS_1 = nullptr;
    TDBEdit* DBEdit_ZS_2 = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QChartView* ChartView_Messwerte = nullptr;
    QChart* Chart_Messwerte = nullptr;
    QLineSeries* Series_BZ[3] = {nullptr, nullptr, nullptr};
    // The course dates of the chart's categories, oldest first.
    QStringList ChartTage;

private:
    int m_standort = 0;
    bool m_destroying = false;
};
