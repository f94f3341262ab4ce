#pragma once

#include "core/frames/frame_default_admin.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TDataSet;
class TOstraDevDbGrid;

// An administration list (users, for one): the search line, grid, filter panel, navigation and
// record-count caption of the newer list base inside an administration frame.
class TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl : public TFRAME_DEFAULT_ADMIN_OstraDevCtrl
{
public:
    explicit TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl(QWidget* parent = nullptr);

    QString ClassName() const override { return QStringLiteral("TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl"); }

    QLineEdit* Edit_Suchen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Masterdata = nullptr;
    QFrame* Panel_Filter = nullptr;
    QCheckBox* CheckBox_Filter_Enabled = nullptr;
    QLabel* StaticText_Anzahl_DS = nullptr;
    QAction* Action_MasterData_Search = nullptr;

    // Move the grid's dataset when it holds rows.
    void Action_MasterData_FirstExecute();
    void Action_MasterData_PriorExecute();
    void Action_MasterData_NextExecute();
    void Action_MasterData_LastExecute();
    // Modules search here; the base only names what is missing.
    virtual void Action_MasterData_SearchExecute();
    bool RefreshAbfragemenge(TDataSet* FDataSet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataSet* gridDataSet() const;
};
