/*
 * Builds the shell of a record frame: a page whose upper part is left free for a derived frame's
 * controls, with a tool bar beneath it. Derived frames fill PageLayout() and react to the tool
 * buttons, which get no click handler here. FDataChanged is the state shared with them: CanPrint
 * reads it, so the code that edits, saves or discards a record has to keep it current.
 */
#include "core/frames/frame_default_form_ostradevctrl.h"

#include "components/panels/ostradevpanelcontrol.h"
#include "platform/dialogs.h"

#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFRAME_DEFAULT_FORM_OstraDevCtrl::TFRAME_DEFAULT_FORM_OstraDevCtrl(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    // Has to run before the rest, because it supplies the page layout and the panel that becomes
    // the parent of the tool bar.
    auto* page = CreateDefaultPanelControl(OstraDevPanelControl_Default, OstraDevPCPanel_Default, false);
    m_pageLayout = new QVBoxLayout;
    // Stretch 1 here and none for the tool bar keep the bar at its own height on the bottom edge.
    page->addLayout(m_pageLayout, 1);

    PopupMenu_ToolButton_Neu = new QMenu(this);
    PopupMenu_ToolButton_Neu->setObjectName(QStringLiteral("PopupMenu_ToolButton_Neu"));
    PopupMenu_Frame_Context = new QMenu(this);
    PopupMenu_Frame_Context->setObjectName(QStringLiteral("PopupMenu_Frame_Context"));
    ToolBar_Buttons = new QToolBar(OstraDevPCPanel_Default);
    ToolBar_Buttons->setObjectName(QStringLiteral("ToolBar_Buttons"));
    ToolBar_Buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto button = [this](const char* name, const QString& hint) {
        auto* b = new QToolButton(ToolBar_Buttons);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(hint);
        b->setToolTip(hint);
        ToolBar_Buttons->addWidget(b);
        return b;
    };
    ToolButton_New = button("ToolButton_New", QStringLiteral("Neu"));
    ToolButton_New->setMenu(PopupMenu_ToolButton_Neu);
    // Splits the button: its main part emits clicked, its arrow opens the menu.
    ToolButton_New->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar_Buttons->addSeparator();
    ToolButton_Save = button("ToolButton_Save", QStringLiteral("Speichern"));
    ToolButton_Cancel = button("ToolButton_Cancel", QStringLiteral("Cancel (Änderungen verwerfen)"));
    // The helper set the long text as caption and tooltip; this shortens the caption, and the
    // tooltip keeps the explanation.
    ToolButton_Cancel->setText(QStringLiteral("Verwerfen"));
    ToolBar_Buttons->addSeparator();
    ToolButton_Delete = button("ToolButton_Delete", QStringLiteral("Löschen"));
    page->addWidget(ToolBar_Buttons);
    FrameLayout()->addWidget(OstraDevPanelControl_Default, 1);
}

bool TFRAME_DEFAULT_FORM_OstraDevCtrl::CanPrint()
{
    // The base is asked first, so the user is not told to save when the frame could not print
    // anyway.
    if (!TFRAME_DEFAULT::CanPrint())
        return false;
    if (FDataChanged) {
        MessageDlg(QStringLiteral("Daten müssen vor dem Drucken gespeichert werden"), mtInformation, mbOK);
        return false;
    }
    return true;
}

void TFRAME_DEFAULT_FORM_OstraDevCtrl::SetFrameTitle(const QString& Title)
{
    TFRAME_DEFAULT::SetFrameTitle(Title);
    OstraDevPCPanel_Default->SetCaption(Title);
}
