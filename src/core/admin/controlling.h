#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"

#include <memory>

class QComboBox;
class TOstraDevDateTimeEdit;

// Three fixed business queries over a period, shown in the list grid, exported as CSV and
// printed through the frame's reports.
class TFRAME_CONTROLLING : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_CONTROLLING(QWidget* parent = nullptr);
    ~TFRAME_CONTROLLING() override;

    void FillCbxAbfragen();
    void ComboBox_AbfrageChange();
    void Action_SearchExecute() override;
    // The selected kind: 0 none, 1 income, 2 debtor data, 3 revenue.
    int SelectedKind() const;
    void SetControllingColumn(const QString& FieldName, int Width, const QString& DisplayFormat,
                              int Alignment);

    QLabel* Label_Abfrage = nullptr;
    QComboBox* ComboBox_Abfrage = nullptr;
    QFrame* Panel_Zeitraum = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Von = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Bis = nullptr;
    std::unique_ptr<TADOQuery> ADOQuery_Controlling;
    TDataSource DataSource_Controlling;

private:
    void updateTitleAndPeriod();
    void fillIBAN();
};

void RegisterControllingModule();
