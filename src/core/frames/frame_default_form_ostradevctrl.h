#pragma once

#include "core/frames/frame_default.h"

class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TOstraDevPanelControl;
class TOstraDevPCPanel;

// The base of record frames: a panel-control page with a bottom tool bar for new, save, cancel
// and delete, and the flag of unsaved changes that blocks printing.
class TFRAME_DEFAULT_FORM_OstraDevCtrl : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_DEFAULT_FORM_OstraDevCtrl(QWidget* parent = nullptr);

    // Refuses printing while the record has unsaved changes.
    bool CanPrint() override;
    void SetFrameTitle(const QString& Title) override;

    TOstraDevPanelControl* OstraDevPanelControl_Default = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Default = nullptr;
    QToolBar* ToolBar_Buttons = nullptr;
    QToolButton* ToolButton_New = nullptr;
    QToolButton* ToolButton_Save = nullptr;
    QToolButton* ToolButton_Cancel = nullptr;
    QToolButton* ToolButton_Delete = nullptr;
    QMenu* PopupMenu_ToolButton_Neu = nullptr;
    QMenu* PopupMenu_Frame_Context = nullptr;

protected:
    QVBoxLayout* PageLayout() const { return m_pageLayout; }
    bool FDataChanged = false;

private:
    QVBoxLayout* m_pageLayout = nullptr;
};
