#pragma once

#include "components/scheduler/ostradevschedulerdata.h"
#include "platform/colors.h"
#include "platform/controlbase.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <memory>

enum TOstraDevTerminState
{
    tsNew,
    tsEdit,
    tsDelete,
    tsNone
};

enum TOstraDevTerminColorMode
{
    tcDefault,
    tcCustom
};

enum TOstraDevTerminOrientation
{
    roVertical,
    roHorizontal
};

// One appointment box. It only reports what the user did: OnBeforeDrag, OnDragging for every
// move step, OnAfterDrag when it stands elsewhere; OnBeforeResize, OnResized, OnAfterResize.
class TOstraDevSchedulerItem : public QWidget
{
public:
    explicit TOstraDevSchedulerItem(QWidget* parent = nullptr);
    ~TOstraDevSchedulerItem() override;

    bool ItemEnabled() const { return m_enabled; }
    void SetItemEnabled(bool value) { m_enabled = value; }
    bool IsItemIndex() const { return m_isItemIndex; }
    void SetIsItemIndex(bool value);
    bool Locked() const { return m_locked; }
    void SetLocked(bool value);
    TOstraDevTerminData& TerminData() { return *m_data; }
    const TOstraDevTerminData& TerminData() const { return *m_data; }
    // Takes the record over; null is ignored.
    void SetTerminData(std::unique_ptr<TOstraDevTerminData> data);
    TOstraDevTerminState State = tsNone;
    TOstraDevTerminColorMode ColorMode() const { return m_colorMode; }
    void SetColorMode(TOstraDevTerminColorMode value);
    TColor TerminLastColor = TColor(0x00D1D1D1);
    TColor TerminNowColor = TColor(0x0087CA6A);
    TColor TerminNextColor = TColor(0x00DEAE7E);
    TColor CustomColor() const { return m_customColor; }
    void SetCustomColor(TColor value);
    bool GradientMode = true;
    bool DragEnabled = true;
    bool ResizeEnabled() const { return m_resizeEnabled; }
    void SetResizeEnabled(bool value);
    TOstraDevTerminOrientation ResizeOrientation() const { return m_orientation; }
    void SetResizeOrientation(TOstraDevTerminOrientation value);
    int TabLevel = 0;
    bool IsBrokenSerieTermin = false;

    static int GetItemMinHeight() { return 19; }
    void RefreshTermin();
    // The base colour for the record and the workstation's clock.
    TColor BaseColor() const;
    // The caption's colour: white where it reads on the box, else as dark as it needs to be (the
    // grey of a past appointment, the light colours a user may choose).
    TColor CaptionColor() const;
    static constexpr double CaptionContrast = 4.5;
    // Where the grip sits (bottom or right edge, 4 pixels).
    QRect GripRect() const;
    bool Dragging() const { return m_dragging; }
    // Where the mouse was released last, on screen.
    QPoint ReleaseGlobalPos() const { return m_releaseGlobal; }

    TNotifyEvent OnDragging, OnBeforeDrag, OnAfterDrag, OnResized, OnBeforeResize, OnAfterResize, OnDelete,
        OnExMouseDown, OnSelected, OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;
    // Where the mouse entered the box last, on screen.
    QPoint EnterGlobalPos() const { return m_enterGlobal; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawBackground();
    void takeFocus();
    void doubleClick();

    std::unique_ptr<TOstraDevTerminData> m_data;
    bool m_enabled = true;
    bool m_isItemIndex = false;
    bool m_locked = false;
    TOstraDevTerminColorMode m_colorMode = tcDefault;
    TColor m_customColor = TColor(0x00CECDAB);
    bool m_resizeEnabled = true;
    TOstraDevTerminOrientation m_orientation = roVertical;
    bool m_hover = false, m_focused = false, m_pressed = false, m_dblClick = false;
    bool m_dragging = false, m_resizing = false;
    QPoint m_dragCursor, m_dragStartPos, m_dragLastCursor;
    int m_gripStart = 0, m_gripPos = 0;
    QPoint m_resizeCursor;
    QPoint m_releaseGlobal;
    QPoint m_enterGlobal;
    QPixmap m_background;
};
