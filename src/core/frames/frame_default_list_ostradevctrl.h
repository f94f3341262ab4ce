#pragma once

#include "core/frames/frame_default.h"
#include "core/frames/ostradevdynframesql.h"

#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class TADOQuery;
class TDataSet;
class TOstraDevDbGrid;
class TOstraDevPanelControl;
class TOstraDevPCPanel;

// The newer list base: the list on a page of a panel control, a search line above the grid, a
// filter panel beside it, navigation and the record-count caption below.
class TFRAME_DEFAULT_LIST_OstraDevCtrl : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_DEFAULT_LIST_OstraDevCtrl(QWidget* parent = nullptr);

    QStringList FSQL;

    TOstraDevPanelControl* OstraDevPanelControl_Default = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Default = nullptr;
    QFrame* Panel_Suchen_Buttons = nullptr;
    QLabel* Label_Suchen_nach = nullptr;
    QLineEdit* Edit_Suchen = nullptr;
    QToolButton* SpeedButton_Suchen = nullptr;
    QToolButton* SpeedButton_Suchen_InFeldern = nullptr;
    QToolButton* SpeedButton_Feldliste = nullptr;
    QSplitter* Splitter_Filterpanel = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Masterdata = nullptr;
    QFrame* Panel_Filter = nullptr;
    QCheckBox* CheckBox_Filter_Enabled = nullptr;
    QToolBar* ToolBar_Buttons = nullptr;
    QLabel* StaticText_Anzahl_DS = nullptr;
    QAction* Action_Search = nullptr;

    void SetFrameTitle(const QString& Title) override;
    virtual void Action_SearchExecute() {}
    virtual void Action_MasterData_FirstExecute() {}
    virtual void Action_MasterData_PriorExecute() {}
    virtual void Action_MasterData_NextExecute() {}
    virtual void Action_MasterData_LastExecute() {}
    void OstraDevDbGrid_MasterdataGridSortChange();

protected:
    // Where modules put controls above the grid (the controlling period, for one).
    QVBoxLayout* ListLayout() const { return m_listLayout; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The record-count caption, quoted with blanks; Omitted rows do not count.
    bool RefreshAbfragemenge(TDataSet* DataSet, int Omitted);

    bool FSearchOnWork = false;
    TOstraDevDynFrameSQL* FSelectFields = nullptr;
    TOstraDevDynFrameSQL* FSearchFields = nullptr;

private:
    QVBoxLayout* m_listLayout = nullptr;
};
