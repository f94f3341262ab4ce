/*
 * Draws a thin click bar inside a panel and shrinks or restores that panel, which is its parent
 * widget. Place keeps the bar's thickness and edge position; it runs after changes of alignment,
 * thickness, parent or size, and an event filter on the parent reports the parent's resizing.
 * Click and paintEvent both tell open from snapped by comparing the parent's current size with
 * m_snapSize + m_edgeSize, so no flag for it is stored. Click remembers the old size, and under a
 * layout the old limits too, for the click that restores them.
 */
#include "components/panels/ostradevsnapline.h"

#include "components/painting.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>

void TOstraDevSnapLineColors::Reset()
{
    m_start = RGB(239, 241, 243);
    m_end = RGB(190, 197, 205);
    m_hoverStart = RGB(222, 226, 231);
    m_hoverEnd = RGB(142, 152, 166);
    m_arrow = RGB(90, 90, 90);
    m_arrowHover = RGB(0, 0, 0);
    m_point = RGB(90, 90, 90);
    m_pointShadow = RGB(253, 253, 253);
}

void TOstraDevSnapLineColors::SetDefaultColors()
{
    // The fields are written directly, so OnChangeColors fires once for the whole set instead of
    // once per colour.
    Reset();
    if (OnChangeColors)
        OnChangeColors();
}

TOstraDevSnapLine::TOstraDevSnapLine(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
    // rect, which its gradient does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_snapColors.OnChangeColors = [this] { update(); };
    resize(7, 100);
    WatchParent();
    Place();
}

void TOstraDevSnapLine::Loaded()
{
    // The constructor sets no tooltip and the hint setters only store their text, so the hint of
    // the open state appears from here on.
    setToolTip(m_unSnappedHint);
    WatchParent();
    Place();
}

void TOstraDevSnapLine::SetAlignSnap(TAlign value)
{
    // Any other alignment becomes alLeft, the case that the default branches of Place and
    // paintEvent handle.
    if (value != alTop && value != alBottom && value != alLeft && value != alRight)
        value = alLeft;
    m_alignSnap = value;
    Place();
    update();
}

void TOstraDevSnapLine::SetSnapSize(int value)
{
    if (value == m_snapSize)
        return;
    // The bar gets no thinner than 6: a value of 3 is stored as 6.
    m_snapSize = std::max(value, 6);
    Place();
}

void TOstraDevSnapLine::SetPointSize(int value)
{
    // Sizes below 1 would draw nothing; they fall back to the default.
    m_pointSize = value < 1 ? 3 : value;
    update();
}

void TOstraDevSnapLine::SetShowArrows(bool value)
{
    m_showArrows = value;
    update();
}

void TOstraDevSnapLine::WatchParent()
{
    QWidget* parent = parentWidget();
    if (parent == m_watched)
        return;
    // Without this the former parent's events would keep passing through eventFilter after a move
    // to another parent.
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parent;
    if (parent)
        parent->installEventFilter(this);
}

void TOstraDevSnapLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        WatchParent();
        Place();
    }
}

bool TOstraDevSnapLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        Place();
    // The base result is passed on, so the parent still handles its own resize event.
    return QWidget::eventFilter(watched, event);
}

// The bar keeps its thickness and, unless a layout places it, sits along its parent's edge.
void TOstraDevSnapLine::Place()
{
    if (m_placing)
        return;
    // The size calls below can trigger resizeEvent, which calls Place again. The flag stops that
    // recursion, and the guard resets it on every way out.
    const QScopedValueRollback<bool> guard(m_placing, true);
    QWidget* parent = parentWidget();
    // indexOf gives -1 for a widget the layout does not hold, so a bar that merely lies in a
    // parent with a layout is still placed here.
    const bool byLayout = parent && parent->layout() && parent->layout()->indexOf(this) >= 0;
    if (Horizontal()) {
        setFixedHeight(m_snapSize);
        // The long direction must drop the fixed limit of an earlier orientation, or a bar moved
        // from the left to the top edge would stay 7 wide.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setFixedWidth(m_snapSize);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (!parent || byLayout)
        return;
    const int pw = parent->width(), ph = parent->height();
    switch (m_alignSnap) {
    case alTop:
        setGeometry(0, 0, pw, m_snapSize);
        break;
    case alBottom:
        // A parent height of 200 and a thickness of 7 put the bar at y = 193.
        setGeometry(0, ph - m_snapSize, pw, m_snapSize);
        break;
    case alRight:
        setGeometry(pw - m_snapSize, 0, m_snapSize, ph);
        break;
    default:
        setGeometry(0, 0, m_snapSize, ph);
        break;
    }
}

void TOstraDevSnapLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
    update();
}

void TOstraDevSnapLine::Click()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // A bar along the top or bottom edge folds the parent's height, so the folding direction is
    // vertical when the bar itself is horizontal.
    const bool vertical = Horizontal();
    const int p = vertical ? parent->height() : parent->width();
    // A parent placed by a layout keeps the size only as a fixed one.
    const bool inLayout = parent->parentWidget() && parent->parentWidget()->layout() &&
                          parent->parentWidget()->layout()->indexOf(parent) >= 0;
    auto setParentSize = [&](int size, bool snapping) {
        if (vertical) {
            if (inLayout && snapping) {
                m_parentMinimum = parent->minimumHeight();
                m_parentMaximum = parent->maximumHeight();
                parent->setFixedHeight(size);
            } else if (inLayout) {
                parent->setMinimumHeight(m_parentMinimum);
                parent->setMaximumHeight(m_parentMaximum);
            }
            parent->resize(parent->width(), size);
        } else {
            if (inLayout && snapping) {
                m_parentMinimum = parent->minimumWidth();
                m_parentMaximum = parent->maximumWidth();
                parent->setFixedWidth(size);
            } else if (inLayout) {
                parent->setMinimumWidth(m_parentMinimum);
                parent->setMaximumWidth(m_parentMaximum);
            }
            parent->resize(size, parent->height());
        }
    };
    // With a parent size of 200, a bar of 7 and no edge, 7 < 200 holds: 200 is stored and the
    // parent shrinks to 7. The next click finds 7 < 7 false and restores 200. If the parent was
    // never snapped, the initial m_parentSize is used.
    if (m_snapSize + m_edgeSize < p) {
        m_parentSize = p;
        setParentSize(m_snapSize + m_edgeSize, true);
        setToolTip(m_snappedHint);
    } else {
        setParentSize(m_parentSize, false);
        setToolTip(m_unSnappedHint);
    }
    update();
    if (OnChange)
        OnChange(this);
}

void TOstraDevSnapLine::mouseReleaseEvent(QMouseEvent* event)
{
    // A click handler may free this control: nothing of it is touched afterwards.
    const QPointer<QWidget> self(this);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
    if (self)
        QWidget::mouseReleaseEvent(event);
}

void TOstraDevSnapLine::enterEvent(QEnterEvent* event)
{
    m_enter = true;
    update();
    QWidget::enterEvent(event);
}

void TOstraDevSnapLine::leaveEvent(QEvent* event)
{
    m_enter = false;
    update();
    QWidget::leaveEvent(event);
}

void TOstraDevSnapLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool hover = m_enter && m_hoverEffect;
    const TOstraDevSnapLineColors& c = m_snapColors;
    GradientFill(p, rect(), hover ? c.HoverStartColor() : c.StartColor(),
                 hover ? c.HoverEndColor() : c.EndColor(), Horizontal());
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int w = width(), h = height();
    const bool horizontal = Horizontal();

    if (m_showArrows) {
        const TColor arrow = hover ? c.ArrowHoverColor() : c.ArrowColor();
        const int pSize = horizontal ? parent->height() : parent->width();
        // The same test as in Click, so the arrows also follow a parent that something else has
        // resized.
        const bool open = m_snapSize + m_edgeSize < pSize;
        enum Dir
        {
            Left,
            Right,
            Up,
            Down
        } dir;
        switch (m_alignSnap) {
        case alTop:
            dir = open ? Down : Up;
            break;
        case alBottom:
            dir = open ? Up : Down;
            break;
        case alRight:
            dir = open ? Left : Right;
            break;
        default:
            dir = open ? Right : Left;
            break;
        }
        auto draw = [&](int x, int y) {
            switch (dir) {
            case Left:
                FillTriangle(p, {x, y + 4}, {x + 4, y}, {x + 4, y + 8}, arrow);
                break;
            case Right:
                FillTriangle(p, {x, y}, {x + 4, y + 4}, {x, y + 8}, arrow);
                break;
            case Up:
                FillTriangle(p, {x, y + 4}, {x + 4, y}, {x + 8, y + 4}, arrow);
                break;
            case Down:
                FillTriangle(p, {x, y}, {x + 4, y + 4}, {x + 8, y}, arrow);
                break;
            }
        };
        if (horizontal) {
            // Along the bar an arrow is 8 long, so the offsets -22 and 14 cover -22 to -14 and 14
            // to 22, symmetric about the middle.
            draw(w / 2 - 22, h / 2 - 2);
            draw(w / 2 + 14, h / 2 - 2);
        } else {
            draw(w / 2 - 2, h / 2 - 22);
            draw(w / 2 - 2, h / 2 + 14);
        }
    }

    const int s = m_pointSize;
    for (int i = 0; i < 3; ++i) {
        // With a point size of 3 the offsets are -7, 0 and 7, which leaves a gap of 4 between
        // points.
        const int offset = -s - 4 + i * (s + 4);
        const int x = horizontal ? w / 2 + offset : w / 2;
        const int y = horizontal ? h / 2 : h / 2 + offset;
        p.fillRect(QRect(x, y, s, s), ToQColor(c.PointShadowColor()));
        // Drawn second and one pixel up and left, the point leaves only the right and lower rim of
        // its shadow showing.
        p.fillRect(QRect(x - 1, y - 1, s, s), ToQColor(c.PointColor()));
    }
}
