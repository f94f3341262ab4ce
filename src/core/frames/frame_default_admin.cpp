/*
 * Builds the common page of an administration frame and turns away users without administrator
 * rights. The owner is not yet known in the constructor, so the check waits for AfterConstruction.
 * It is a free function taking any TFRAME_DEFAULT, which lets frames with another base use it too.
 * A dynamic property marks the frames, and CloseAdministrationFrames later finds them by that mark
 * instead of by class.
 */
#include "core/frames/frame_default_admin.h"

#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/mainwindowiface.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* const AdminFrameProperty = "qvAdministrationFrame";
}

TFRAME_DEFAULT_ADMIN_OstraDevCtrl::TFRAME_DEFAULT_ADMIN_OstraDevCtrl(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    setProperty(AdminFrameProperty, true);
    // Sets both panel pointers by reference, so it has to come before the tool bar, which takes
    // the page as parent, and before SetFrameTitle, which writes the page's caption.
    auto* pageLayout = CreateDefaultPanelControl(OstraDevPanelControl_Default, OstraDevPCPanel_Default, true);
    m_pageLayout = new QVBoxLayout;
    // Added ahead of the tool bar so that whatever derived frames put into PageLayout() later
    // still appears above the buttons; the stretch of 1 gives it the spare height.
    pageLayout->addLayout(m_pageLayout, 1);
    ToolBar_Buttons = new QToolBar(OstraDevPCPanel_Default);
    ToolBar_Buttons->setObjectName(QStringLiteral("ToolBar_Buttons"));
    ToolBar_Buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pageLayout->addWidget(ToolBar_Buttons);
    FrameLayout()->addWidget(OstraDevPanelControl_Default, 1);
}

void CheckAdministrationFrame(TFRAME_DEFAULT& Frame, const QString& ClassName,
                              const std::function<void()>& Forbidden)
{
    // Needed for frames that do not derive from the class above, whose constructor sets the same
    // mark.
    Frame.setProperty(AdminFrameProperty, true);
    if (!dynamic_cast<TOstraDevFrameManager*>(Frame.Owner())) {
        MessageDlg(QStringLiteral("Fehlerhafte Initialisierung des Frames\n\r") + ClassName +
                       QStringLiteral("\n\rOwner muss der OstraDevFrameManager sein!"),
                   mtError, mbOK);
        Abort();
    }
    const TOstraBenutzerClass* user = LoggedInUser();
    // Having nobody logged in counts as not being an administrator.
    if (!MainWindow() || !user || !user->IstAdmin()) {
        Forbidden();
        Abort();
    }
}

void TFRAME_DEFAULT_ADMIN_OstraDevCtrl::AfterConstruction()
{
    // Runs before the base's work, so a refused frame never gets its rights object. ClassName() is
    // virtual here and yields the derived class's name, as construction is complete.
    CheckAdministrationFrame(*this, ClassName(), [this] { MsgForbidden(); });
    TFRAME_DEFAULT::AfterConstruction();
}

void TFRAME_DEFAULT_ADMIN_OstraDevCtrl::MsgForbidden()
{
    MessageDlg(QStringLiteral("Sie verfügen nicht über die erforderlichen Rechte\n\r"
                              "um diesen Bereich einsehen zu können!"),
               mtError, mbOK);
}

void TFRAME_DEFAULT_ADMIN_OstraDevCtrl::SetFrameTitle(const QString& Title)
{
    TFRAME_DEFAULT::SetFrameTitle(Title);
    OstraDevPCPanel_Default->SetCaption(Title);
}

bool IsAdministrationFrame(const QWidget* Frame)
{
    return Frame && Frame->property(AdminFrameProperty).toBool();
}

void CloseAdministrationFrames(TOstraDevFrameManager* Manager)
{
    const TOstraBenutzerClass* user = LoggedInUser();
    if (!Manager || (user && user->IstAdmin()))
        return;
    for (QWidget* frame : Manager->FLoadedFrames())
        if (IsAdministrationFrame(frame))
            Manager->CloseFrame(frame);
}

QToolButton* TFRAME_DEFAULT_ADMIN_OstraDevCtrl::AddToolBarButton(const char* Name, const QString& Text)
{
    auto* button = new QToolButton(ToolBar_Buttons);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Text);
    ToolBar_Buttons->addWidget(button);
    return button;
}
