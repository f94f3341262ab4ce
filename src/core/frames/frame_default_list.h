#pragma once

#include "core/frames/frame_default.h"
#include "core/frames/ostradevdynframesql.h"

#include <QPointer>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class TADOQuery;
class TDataSet;
class TFORM_FILTEROPTIONS_DEFAULT_LIST;
class TOstraDevDbGrid;

// The older list base: a search bar with a menu of searchable fields, the archive switch and
// the filter popup above the grid; navigation and the record-count label below. Modules add
// their field definitions to FSelectFields, build their statement with its SetSQL and open
// their query with OpenQuerySQL.
class TFRAME_DEFAULT_LIST : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_DEFAULT_LIST(QWidget* parent = nullptr);
    ~TFRAME_DEFAULT_LIST() override;

    QStringList FSQL;

    QFrame* Panel_Toolbar = nullptr;
    QLabel* Label_Suchen = nullptr;
    QToolButton* SpeedButton_Search = nullptr;
    QLineEdit* Edit_Suchen = nullptr;
    QToolBar* ToolBar_SearchFields = nullptr;
    QToolButton* ToolButton_SearchField = nullptr;
    QToolButton* ToolButton_Filter = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Masterdata = nullptr;
    QToolBar* ToolBar_Bottom = nullptr;
    QToolButton* ToolButton_Edit_SelectedRecord = nullptr;
    QLabel* Label_Abfragemenge = nullptr;
    QMenu* PopupMenu_SearchFields = nullptr;
    QAction* Item_SearchFields_All = nullptr;

    QAction* Action_SetArchivSuche = nullptr;
    QAction* Action_MasterData_First = nullptr;
    QAction* Action_MasterData_Prior = nullptr;
    QAction* Action_MasterData_Next = nullptr;
    QAction* Action_MasterData_Last = nullptr;
    QAction* Action_Open_Edit_SelectedRecord = nullptr;

    void InitFrameExecute() override;
    virtual void Action_Open_Edit_SelectedRecordExecute() {}
    virtual void Action_SetArchivSucheExecute() {}
    virtual void Action_MasterData_FirstExecute() {}
    virtual void Action_MasterData_PriorExecute() {}
    virtual void Action_MasterData_NextExecute() {}
    virtual void Action_MasterData_LastExecute() {}
    // Enter in the search edit and the search button; modules run their search.
    virtual void Edit_SuchenKeyPress() {}
    virtual void SpeedButton_SearchClick() { Edit_SuchenKeyPress(); }

    void OstraDevDbGrid_MasterdataGridSortChange();
    // Adds a check item per field of the open list query, once.
    void PopupMenu_SearchFieldsPopup();
    void Item_SearchFields_AllClick(QAction* Sender);
    // Opens the filter popup below the filter button.
    virtual void PopupMenu_FilterDummyPopup();
    TFORM_FILTEROPTIONS_DEFAULT_LIST* FilterOptions() const { return FORM_FILTEROPTIONS; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Writes "Fehler!", "Keine Datensätze verfügbar!" or the count into Label_Abfragemenge.
    bool RefreshAbfragemenge(TDataSet* Query);

    bool FSearchOnWork = false;
    TOstraDevDynFrameSQL* FSelectFields = nullptr;
    TOstraDevDynFrameSQL* FSearchFields = nullptr;
    TFORM_FILTEROPTIONS_DEFAULT_LIST* FORM_FILTEROPTIONS = nullptr; // owned by the frame
};

// Clears FSearchOnWork when a search ends, also by an exception.
class TSearchOnWorkGuard
{
public:
    explicit TSearchOnWorkGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TSearchOnWorkGuard() { m_flag = false; }
    TSearchOnWorkGuard(const TSearchOnWorkGuard&) = delete;
    TSearchOnWorkGuard& operator=(const TSearchOnWorkGuard&) = delete;

private:
    bool& m_flag;
};
