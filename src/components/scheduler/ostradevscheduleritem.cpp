/*
 * Implements the appointment box: it paints itself from its data and turns mouse and keyboard
 * input into events for its owner. The look is rendered into a pixmap by drawBackground; state
 * changes go through RefreshTermin, and paintEvent merely copies the pixmap. A mouse press starts
 * either a resize or a drag, moves adjust the geometry live, and the release decides between a
 * finished resize, a finished drag and a click. The box does not write new times into its data;
 * the owner learns of changes through the callbacks.
 */
#include "components/scheduler/ostradevscheduleritem.h"

#include "components/calendar/ostradevschedulerholidays.h"
#include "components/painting.h"
#include "platform/screenfit.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont itemFont(bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// The 10 x 10 icons of the title band, drawn in code.
void drawLockIcon(QPainter& p, int x, int y)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(x + 2.5, y + 0.5, 5, 6), 0, 180 * 16);
    p.fillRect(QRect(x + 1, y + 4, 8, 6), QColor(200, 160, 40));
    p.setPen(QColor(60, 60, 60));
    p.drawRect(QRect(x + 1, y + 4, 7, 5));
    p.restore();
}

// Arc angles are in sixteenths of a degree: starting at 30 and spanning 300 leaves a gap of 60
// degrees. A broken occurrence gets a red stroke across the icon.
void drawSeriesIcon(QPainter& p, int x, int y, bool broken)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 120), 1.4));
    p.drawArc(QRectF(x + 1, y + 1, 8, 8), 30 * 16, 300 * 16);
    p.drawLine(QPointF(x + 8.5, y + 1), QPointF(x + 8.5, y + 4));
    if (broken) {
        p.setPen(QPen(QColor(200, 30, 30), 1.4));
        p.drawLine(QPointF(x, y), QPointF(x + 10, y + 10));
    }
    p.restore();
}

} // namespace

// The box starts with an empty appointment and SetTerminData refuses null, so m_data can be
// dereferenced without a check.
TOstraDevSchedulerItem::TOstraDevSchedulerItem(QWidget* parent)
    : QWidget(parent), m_data(std::make_unique<TOstraDevTerminData>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    resize(76, 76);
}

TOstraDevSchedulerItem::~TOstraDevSchedulerItem() = default;

// Takes ownership and destroys the previous appointment, so pointers to the old data become
// invalid. Null leaves the box unchanged.
void TOstraDevSchedulerItem::SetTerminData(std::unique_ptr<TOstraDevTerminData> data)
{
    if (!data)
        return;
    m_data = std::move(data);
    RefreshTermin();
}

void TOstraDevSchedulerItem::SetIsItemIndex(bool value)
{
    if (value == m_isItemIndex)
        return;
    m_isItemIndex = value;
    RefreshTermin();
}

void TOstraDevSchedulerItem::SetLocked(bool value)
{
    if (value == m_locked)
        return;
    m_locked = value;
    RefreshTermin();
}

void TOstraDevSchedulerItem::SetColorMode(TOstraDevTerminColorMode value)
{
    if (value == m_colorMode)
        return;
    m_colorMode = value;
    RefreshTermin();
}

void TOstraDevSchedulerItem::SetCustomColor(TColor value)
{
    if (value == m_customColor)
        return;
    m_customColor = value;
    RefreshTermin();
}

void TOstraDevSchedulerItem::SetResizeEnabled(bool value)
{
    m_resizeEnabled = value;
    update();
}

void TOstraDevSchedulerItem::SetResizeOrientation(TOstraDevTerminOrientation value)
{
    if (value == m_orientation)
        return;
    m_orientation = value;
    update();
}

// The strip is the last 4 pixels along the resize direction: rows 72 to 75 for a height of 76. A
// locked or non-resizable box returns an empty rectangle, which contains no point, so a press
// there never starts a resize.
QRect TOstraDevSchedulerItem::GripRect() const
{
    if (!m_resizeEnabled || m_locked)
        return {};
    return m_orientation == roVertical ? QRect(0, height() - 4, width(), 4)
                                       : QRect(width() - 4, 0, 4, height());
}

// A custom colour wins over the time-based ones. Otherwise the day decides first, and the times
// matter only for today: with 10:00 to 11:00, 09:59 gives TerminNextColor, 10:00 through 11:00
// TerminNowColor, and later TerminLastColor.
TColor TOstraDevSchedulerItem::BaseColor() const
{
    if (m_colorMode == tcCustom)
        return m_customColor;
    const TDateTime now = Now();
    const TDateTime today = DateOf(now);
    const TDateTime day = DateOf(m_data->Termin_Datum);
    if (day < today)
        return TerminLastColor;
    if (day > today)
        return TerminNextColor;
    const TDateTime time = TimeOf(now);
    // Half a millisecond as a fraction of a day, so rounding in the floating-point times does not
    // flip the result exactly at the beginning or end.
    const double eps = 0.5 / 86400000.0;
    if (time > TimeOf(m_data->Termin_Ende) + eps)
        return TerminLastColor;
    if (time + eps >= TimeOf(m_data->Termin_Beginn))
        return TerminNowColor;
    return TerminNextColor;
}

TColor TOstraDevSchedulerItem::CaptionColor() const
{
    const TColor c = BaseColor();
    // The caption lies on the band's gradient; its light end is the one that has to read.
    return ReadableTextColor(clWhite, GradientMode ? ColorAdjustLuma(c, 10, true) : c, CaptionContrast);
}

// The colour depends on the clock but is fixed in the pixmap, so an idle box changes from next to
// now or last only when this is called again.
void TOstraDevSchedulerItem::RefreshTermin()
{
    drawBackground();
    update();
}

void TOstraDevSchedulerItem::drawBackground()
{
    // At least one pixel each way, because a painter cannot open on an empty pixmap.
    const int w = std::max(1, width()), h = std::max(1, height());
    m_background = QPixmap(w, h);
    const TColor c = BaseColor();
    const TColor l1 = ColorAdjustLuma(c, -80, true);
    const TColor l2 = ColorAdjustLuma(c, -120, true);
    QPainter p(&m_background);
    p.fillRect(m_background.rect(), ToQColor(c));
    const QFont bold = itemFont(true);
    const int th = TextHeight(bold);
    const int band = th + 6;
    if (GradientMode)
        GradientFill(p, QRect(0, 0, w, band), ColorAdjustLuma(c, 10, true), ColorAdjustLuma(c, -30, true),
                     true);
    // The right edge left for the caption, moved 14 pixels left per icon. In a 76 pixel box the
    // series icon is drawn at 62 and the lock at 48; with both, the caption runs from 4 to 44.
    int limit = w;
    if (m_data->Source_ID == QLatin1String("ST")) {
        limit = w - 10 - 4;
        drawSeriesIcon(p, limit, 4, IsBrokenSerieTermin);
    }
    if (m_locked) {
        limit = limit - 10 - 4;
        drawLockIcon(p, limit, 4);
    }
    p.setPen(ToQColor(m_hover ? l2 : l1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 1, 1);
    // A caption longer than the box ends in "…" and shows whole on a hover.
    QString caption;
    // Below 9 no pixel remains between the 4 pixel margins. The caption then stays empty and the
    // tooltip carries the text.
    if (limit >= 9) {
        p.setFont(bold);
        caption = ElidedShownText(bold, m_data->DisplayText, limit - 8);
        DrawText(p, RectLTRB(4, 2, limit - 4, th + 4), caption, tfLeft | tfSingleLine, CaptionColor());
    }
    setToolTip(caption == m_data->DisplayText ? QString() : m_data->DisplayText);
    const QFont normal = itemFont(false);
    p.setFont(normal);
    DrawText(p, RectLTRB(4, th + 8, w - 4, h - 4), m_data->Description, tfLeft | tfWordBreak, l2);
    // The marker appears for the focused box and for the selected one that has lost focus.
    if (m_enabled && ((m_focused && focusPolicy() != Qt::NoFocus) || m_isItemIndex)) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(w - 1, 1, w - 1, h - 1);
        p.drawLine(1, h - 1, w - 1, h - 1);
    }
}

void TOstraDevSchedulerItem::paintEvent(QPaintEvent*)
{
    // Covers a paint that arrives before a pixmap of the current size has been rendered.
    if (m_background.size() != size())
        drawBackground();
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

void TOstraDevSchedulerItem::resizeEvent(QResizeEvent*)
{
    RefreshTermin();
}

void TOstraDevSchedulerItem::takeFocus()
{
    if (!m_focused && m_enabled && focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::MouseFocusReason);
}

void TOstraDevSchedulerItem::mousePressEvent(QMouseEvent* event)
{
    // Fires ahead of the checks, so the owner hears of presses with the right button and on
    // disabled or locked boxes too.
    if (OnExMouseDown)
        OnExMouseDown(this);
    takeFocus();
    if (event->button() == Qt::RightButton || !m_enabled || m_dblClick)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    // The grip is tested before dragging, so a press on the strip resizes and does not move the
    // box.
    if (GripRect().contains(pos)) {
        if (OnBeforeResize)
            OnBeforeResize(this);
        raise();
        m_resizeCursor = global;
        // m_gripPos follows the edge from move to move while m_gripStart stays fixed, which lets
        // the release tell whether anything changed.
        m_gripPos = m_orientation == roVertical ? height() : width();
        m_gripStart = m_gripPos;
        m_resizing = true;
        return;
    }
    raise();
    m_pressed = true;
    if (!DragEnabled || m_locked)
        return;
    if (OnBeforeDrag)
        OnBeforeDrag(this);
    m_dragStartPos = this->pos();
    // Screen coordinates are used because the box moves under the cursor, which would shift local
    // ones.
    m_dragCursor = global;
    m_dragLastCursor = global;
    m_dragging = true;
}

void TOstraDevSchedulerItem::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_resizing && m_resizeEnabled && !m_locked) {
        // n is where the edge would be for the current cursor, and only its step since the last
        // move is added to the size. From 76, 10 pixels down gives n = 86 and a height of 86.
        // Working in steps keeps a size that OnResized has adjusted.
        const int n = m_gripStart + (m_orientation == roVertical ? global.y() - m_resizeCursor.y()
                                                                 : global.x() - m_resizeCursor.x());
        const int p = m_gripPos;
        int size = (m_orientation == roVertical ? height() : width()) + n - p;
        // Growing is capped at 1000 and shrinking stops at 5; the minimum height from
        // GetItemMinHeight applies only on release.
        size = n > p ? std::min(size, 1000) : std::max(size, 5);
        if (m_orientation == roVertical)
            resize(width(), size);
        else
            resize(size, height());
        if (n != p) {
            if (OnResized)
                OnResized(this);
            m_gripPos = n;
        }
        return;
    }
    if (m_dragging && DragEnabled && !m_locked) {
        if (global == m_dragLastCursor)
            return;
        m_dragLastCursor = global;
        // The offset is taken from the start of the drag, so clamping does not accumulate: from x
        // = 20, 50 pixels left gives -30 and is held at 0, and moving back 40 puts it at 10.
        QPoint target = m_dragStartPos + (global - m_dragCursor);
        target.setX(std::max(0, target.x()));
        target.setY(std::max(0, target.y()));
        move(target);
        if (OnDragging)
            OnDragging(this);
    }
}

void TOstraDevSchedulerItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    m_releaseGlobal = event->globalPosition().toPoint();
    if (m_resizing) {
        m_resizing = false;
        if (m_orientation == roVertical && height() < GetItemMinHeight())
            resize(width(), GetItemMinHeight());
        // An edge dragged back to its starting point reports no resize.
        if (m_gripPos != m_gripStart && OnAfterResize)
            OnAfterResize(this);
        return;
    }
    m_pressed = false;
    // Saved before the reset because the release that ends a double click must not also fire
    // OnClick.
    const bool wasDblClick = m_dblClick;
    m_dblClick = false;
    if (m_dragging) {
        m_dragging = false;
        move(std::max(0, x()), std::max(0, y()));
        // Both the cursor and the box must have moved. A press without movement, or one held in
        // place by the clamp, falls through and can still be a click.
        const bool moved = event->globalPosition().toPoint() != m_dragCursor && pos() != m_dragStartPos;
        if (moved) {
            if (OnAfterDrag)
                OnAfterDrag(this);
            RefreshTermin();
            return;
        }
    }
    if (!wasDblClick && m_enabled && !m_locked && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

void TOstraDevSchedulerItem::doubleClick()
{
    // Set before the handler runs, and also when the box is locked, so the release that follows is
    // not taken for a click.
    m_dblClick = true;
    if (m_enabled && !m_locked && OnDblClick)
        OnDblClick(this);
}

void TOstraDevSchedulerItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        doubleClick();
}

void TOstraDevSchedulerItem::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_locked) {
        doubleClick();
        // No mouse release follows a key press, so the flag is cleared here; left set, it would
        // block the next mouse press.
        m_dblClick = false;
    } else if (event->key() == Qt::Key_Delete && OnDelete && !m_locked) {
        OnDelete(this);
        return; // the box may be gone
    }
    QWidget::keyPressEvent(event);
}

void TOstraDevSchedulerItem::focusInEvent(QFocusEvent* event)
{
    if (m_enabled) {
        m_focused = true;
        // Written directly instead of through SetIsItemIndex, so one refresh draws both the focus
        // and the selection before OnSelected runs.
        m_isItemIndex = true;
        RefreshTermin();
        if (OnSelected)
            OnSelected(this);
    }
    QWidget::focusInEvent(event);
}

void TOstraDevSchedulerItem::focusOutEvent(QFocusEvent* event)
{
    m_focused = false;
    // Stays marked until the scheduler selects another appointment.
    m_isItemIndex = true;
    RefreshTermin();
    QWidget::focusOutEvent(event);
}

void TOstraDevSchedulerItem::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    m_enterGlobal = event->globalPosition().toPoint();
    // The redraw picks the darker hover border before the owner is told, and leaveEvent restores
    // the normal one in the same order.
    RefreshTermin();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TOstraDevSchedulerItem::leaveEvent(QEvent*)
{
    m_hover = false;
    RefreshTermin();
    if (OnMouseLeave)
        OnMouseLeave(this);
}
