#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

class QCheckBox;
class QComboBox;
class TOstraDevDbDateTimePicker;

enum TAbfrageType
{
    atNone,
    atKATNimZeitraum
};

// The attendance of one course interval's participants in a period: one row per participant,
// one column per course date, and the attendance per date in the first row. It only reads.
class TFRAME_Kursstatistik : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Kursstatistik(QWidget* parent = nullptr);
    ~TFRAME_Kursstatistik() override;

    void AfterConstruction() override;
    void ExtRefreshExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    void RunStatistik();
    void LoadKursintervalle();
    QString ChosenSerie() const;
    void Export();

    QComboBox* ComboBox_AbfrageType = nullptr;
    TOstraDevDbDateTimePicker* DateTimePicker_Von = nullptr;
    TOstraDevDbDateTimePicker* DateTimePicker_Bis = nullptr;
    QComboBox* DBLookupComboBox_Kursintervalle = nullptr;
    QCheckBox* CheckBox_NurAktuelle = nullptr;
    TClientDataSet ClientDataSet_Kursstatistik_KATNimZeitraum;
    TDataSource DataSource_Kursstatistik;
    TAbfrageType CurAbfrageType = atNone;
    bool isOnLoad = false;

private:
    void buildColumns();
    bool m_destroying = false;
};

void RegisterKursstatistik();
