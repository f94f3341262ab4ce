#pragma once

#include "core/frames/frame_default.h"

class QToolBar;
class QToolButton;
class QVBoxLayout;
class TOstraDevPanelControl;
class TOstraDevPCPanel;

// Only administrators may open these frames, and only inside a frame manager: the check runs
// when the frame manager has made itself the owner (AfterConstruction), and a refusal shows its
// message and aborts silently, so the manager drops the frame.
class TFRAME_DEFAULT_ADMIN_OstraDevCtrl : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_DEFAULT_ADMIN_OstraDevCtrl(QWidget* parent = nullptr);

    void AfterConstruction() override;
    virtual void MsgForbidden();
    // The class name the initialisation error names.
    virtual QString ClassName() const { return QStringLiteral("TFRAME_DEFAULT_ADMIN_OstraDevCtrl"); }
    void SetFrameTitle(const QString& Title) override;

    TOstraDevPanelControl* OstraDevPanelControl_Default = nullptr;
    TOstraDevPCPanel* OstraDevPCPanel_Default = nullptr;
    QToolBar* ToolBar_Buttons = nullptr;

protected:
    // The page's layout, above the tool bar.
    QVBoxLayout* PageLayout() const { return m_pageLayout; }
    // Adds a button with a text to the tool bar.
    QToolButton* AddToolBarButton(const char* Name, const QString& Text);

private:
    QVBoxLayout* m_pageLayout = nullptr;
};

// The checks of an administration frame. Wrong owner: "Fehlerhafte Initialisierung des
// Frames" naming the class; no main window or no administrator: Forbidden(). Both abort.
void CheckAdministrationFrame(TFRAME_DEFAULT& Frame, const QString& ClassName,
                              const std::function<void()>& Forbidden);
// True when a frame is an administration frame (closed when a non-administrator logs in).
bool IsAdministrationFrame(const QWidget* Frame);
// Closes every administration frame of the manager unless the logged-in user is an administrator.
void CloseAdministrationFrames(TOstraDevFrameManager* Manager);
