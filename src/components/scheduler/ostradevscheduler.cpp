/*
 * Shows appointments as movable boxes on a time grid, with time running down the page in the
 * calendar and across it in the planner. m_view holds date, view, type and scale; buildGrid turns
 * it into a grid, and applyGrid writes the resulting hour step and column width back to m_view and
 * draws the grid into the page's pixmap. Boxes are then laid out from m_view, so the grid has to
 * be built before them. Each layout copies the boxes into TLaneBox values, lets free functions
 * compute on these and writes the result back with applyBounds. Callers that rebuild keep the
 * scroll position as a time.
 */
#include "components/scheduler/ostradevscheduler.h"

#include "components/calendar/ostradevschedulerholidays.h"
#include "components/painting.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

QFont arial(int points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// "00" to "23" for hours, "00" to "45" for minutes.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A one-line label with its top-left corner at (x, y).
void drawLabel(QPainter& p, int x, int y, const QFont& font, const QString& text, TColor color)
{
    p.setFont(font);
    DrawText(p, QRect(x, y, TextWidth(font, text) + 1, TextHeight(font) + 1), text, tfLeft | tfSingleLine,
             color);
}

} // namespace

// The surface inside the scroll area and the parent of the appointment boxes. It only copies the
// finished Picture, so scrolling or uncovering it never redraws the grid.
class TOstraDevSchedulerPage : public QWidget
{
public:
    explicit TOstraDevSchedulerPage(TOstraDevScheduler* owner, QWidget* parent)
        : QWidget(parent), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, move events would arrive only while a button is held, and
        // mouseMoveEvent could not take away a hint once the pointer is on the bare page.
        setMouseTracking(true);
    }
    // Drawn by applyGrid at the page's own size and replaced as a whole with each new grid.
    QPixmap Picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, Picture);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        m_owner->PageDoubleClick(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent*) override { m_owner->m_hint->ShowTerminHint(false); }
    void mousePressEvent(QMouseEvent*) override
    {
        // Keys are handled by the event filter on the scroll box, so a click on the page must
        // bring the focus there.
        if (!m_owner->m_box->hasFocus())
            m_owner->m_box->setFocus(Qt::MouseFocusReason);
    }

private:
    TOstraDevScheduler* m_owner;
};

namespace {

// The strip with the day headings. The owner supplies the drawing through a callback and receives
// the mouse presses in the strip's own coordinates.
class DaysBarWidget : public QWidget
{
public:
    DaysBarWidget(TOstraDevScheduler* owner, std::function<void(QPainter&)> paint)
        : QWidget(owner), m_owner(owner), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_owner->DaysBarMouseDown(event->position().toPoint(), event->button());
    }

private:
    TOstraDevScheduler* m_owner;
    std::function<void(QPainter&)> m_paint;
};

// Reads the title text and the focus of the scroll box at paint time and stores neither. A change
// of either therefore needs an update of this bar, which eventFilter and rebuildDaysBar request.
class TitleBar : public QWidget
{
public:
    explicit TitleBar(TOstraDevScheduler* owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const TSchedulerColorSet& c = m_owner->SchedulerColors().Colors();
        const bool focused = m_owner->ScrollBox()->hasFocus();
        GradientFill(p, QRect(0, 0, width(), 20), focused ? c.TitleFocusBackColor1 : c.TitleBackColor1,
                     focused ? c.TitleFocusBackColor2 : c.TitleBackColor2, true);
        QFont font;
        font.setPointSize(10);
        font.setBold(true);
        p.setFont(font);
        const QString text = m_owner->TitleText();
        // Centred by hand: in a bar 600 wide a text of 100 starts at 250. A text wider than the
        // bar starts left of zero and is cut at both ends.
        DrawText(p, QRect(width() / 2 - TextWidth(font, text) / 2, 2, TextWidth(font, text) + 1, 18), text,
                 tfLeft | tfSingleLine, c.TitleFontColor);
    }

private:
    TOstraDevScheduler* m_owner;
};

} // namespace

TSchedulerStashPanel::TSchedulerStashPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The chevron points in paintEvent are fixed coordinates for this size of 20 by 20; another
    // size would leave them off centre.
    resize(20, 20);
}

void TSchedulerStashPanel::SetStashMode(TOstraDevSchedulerStashMode value)
{
    m_mode = value;
    update();
}

void TSchedulerStashPanel::SetStashType(TOstraDevSchedulerType value)
{
    m_type = value;
    update();
}

void TSchedulerStashPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    GradientFill(p, rect(), TColor(0x00A5DFFD), TColor(0x005DC5FD), true);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ToQColor(TColor(0x00085EA5)), 2));
    // Draws one open angle through three points. Each case below draws two of them, 5 pixels
    // apart, along the direction in which time scrolls.
    auto chevron = [&](QPoint a, QPoint b, QPoint c) {
        const QPoint points[] = {a, b, c};
        p.drawPolyline(points, 3);
    };
    const bool up = m_mode == stmUp;
    if (m_type == stCalendar && up) {
        chevron({5, 10}, {10, 5}, {15, 10});
        chevron({5, 15}, {10, 10}, {15, 15});
    } else if (m_type == stCalendar) {
        chevron({5, 5}, {10, 10}, {15, 5});
        chevron({5, 10}, {10, 15}, {15, 10});
    } else if (up) {
        chevron({10, 5}, {5, 10}, {10, 15});
        chevron({15, 5}, {10, 10}, {15, 15});
    } else {
        chevron({5, 5}, {10, 10}, {5, 15});
        chevron({10, 5}, {15, 10}, {10, 15});
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ToQColor(TColor(0x001171C0)));
    p.setBrush(Qt::NoBrush);
    // The offset of 0.5 with the size less 1 keeps the frame inside the widget: at a width of 20
    // it runs from 0.5 to 19.5.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 1, 1);
}

void TSchedulerStashPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the panel and released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

TOstraDevScheduler::TOstraDevScheduler(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    m_view.SchedulerDate = Date();
    m_view.View = smCompleteWeek;
    m_view.Type = stCalendar;
    m_view.TimeHourStep = 80;
    m_view.ColMarginWidth = 3;
    m_colors.OnChangeColors = [this](QObject*) { colorsChanged(true); };
    m_title = new TitleBar(this);
    m_daysBar = new DaysBarWidget(this, [this](QPainter& p) { paintDaysBar(p); });
    m_box = new QScrollArea(this);
    m_box->setFrameShape(QFrame::NoFrame);
    m_box->setWidgetResizable(false);
    m_page = new TOstraDevSchedulerPage(this, nullptr);
    m_box->setWidget(m_page);
    // At 80 pixels an hour one step is 20 pixels, a quarter of an hour.
    m_box->verticalScrollBar()->setSingleStep(m_view.TimeHourStep / 4);
    // Scrolling changes which boxes lie outside the visible part, so the indicators have to be
    // counted again.
    connect(m_box->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { StashInfoTermineCheck(); });
    connect(m_box->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { StashInfoTermineCheck(); });
    m_box->setFocusPolicy(Qt::StrongFocus);
    // Key and focus events are handled on the scroll area, wheel events on the viewport as well,
    // so both need the filter.
    m_box->installEventFilter(this);
    m_box->viewport()->installEventFilter(this);
    // No rebuild yet: building the grid may scroll, and scrolling reaches the indicator panels
    // that are created further down.
    colorsChanged(false);
    m_info = new TSchedulerInfoPanel(this);
    m_info->move(100, 100);
    m_info->hide();
    m_hint = new TOstraDevSchedulerHint(this);
    m_up = new TSchedulerStashPanel(this);
    m_up->SetStashMode(stmUp);
    m_up->hide();
    m_down = new TSchedulerStashPanel(this);
    m_down->SetStashMode(stmDown);
    m_down->hide();
    for (TSchedulerStashPanel* panel : {m_up, m_down})
        panel->OnClick = [this](QObject* sender) {
            const auto* panel = static_cast<TSchedulerStashPanel*>(sender);
            if (IsNullDate(panel->StashTime))
                return;
            ScrollToTime(panel->StashTime);
            // Scrolling triggers this check only if the scroll value really changes, so it is
            // called explicitly for the case that the target was already reached.
            StashInfoTermineCheck();
        };

    m_schedulerMenu = new QMenu(this);
    QAction* add = m_schedulerMenu->addAction(QStringLiteral("Neuer Termin..."));
    connect(add, &QAction::triggered, this, [this, add] {
        if (OnPopupMenuTerminAdd)
            OnPopupMenuTerminAdd(add);
    });
    m_schedulerMenu->addSeparator();
    m_schedulerMenu->addAction(QStringLiteral("Kalender"), this, [this] { SetSchedulerType(stCalendar); });
    m_schedulerMenu->addAction(QStringLiteral("Planer"), this, [this] { SetSchedulerType(stPlaner); });
    m_schedulerMenu->addSeparator();
    m_schedulerMenu->addAction(QStringLiteral("Tagesansicht"), this, [this] { SetViewMode(smDay); });
    m_schedulerMenu->addAction(QStringLiteral("Arbeitswoche"), this, [this] { SetViewMode(smWorkWeek); });
    m_schedulerMenu->addAction(QStringLiteral("Ganze Woche"), this, [this] { SetViewMode(smCompleteWeek); });
    m_schedulerMenu->addAction(QStringLiteral("Monatsansicht"), this, [this] { SetViewMode(smMonth); });
    m_page->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_page, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Asked when the menu is requested, so SetShowPopupMenu needs no rewiring. The menu of the
        // appointment boxes does not depend on it.
        if (m_showPopupMenu)
            m_schedulerMenu->popup(m_page->mapToGlobal(pos));
    });

    // One menu serves all boxes; m_popupItem tells its actions which box is meant and is set by
    // TerminPopupMenuFor before the menu opens.
    m_terminMenu = new QMenu(this);
    QAction* addFromBox = m_terminMenu->addAction(QStringLiteral("Neuer Termin..."));
    connect(addFromBox, &QAction::triggered, this, [this, addFromBox] {
        if (OnPopupMenuTerminAdd)
            OnPopupMenuTerminAdd(addFromBox);
    });
    m_terminMenu->addAction(QStringLiteral("Termin bearbeiten..."), this, [this] {
        // Locked appointments are refused here for editing, while for deleting ExTerminDelete
        // makes that check itself.
        if (m_popupItem && !m_popupItem->Locked() && OnPopupMenuTerminEdit)
            OnPopupMenuTerminEdit(m_popupItem);
    });
    m_terminMenu->addSeparator();
    m_terminMenu->addAction(QStringLiteral("Termin löschen"), this, [this] {
        if (m_popupItem)
            ExTerminDelete(m_popupItem);
    });
    // Comes last, when all the children that resizeEvent lays out exist.
    resize(600, 500);
}

TOstraDevScheduler::~TOstraDevScheduler()
{
    // A deleted child leaves its parent's child list, so the page will not delete these boxes a
    // second time. Boxes already handed to deleteLater are no longer in the list and go with the
    // page.
    for (TOstraDevSchedulerItem* item : m_termine)
        delete item;
    m_termine.clear();
}

QWidget* TOstraDevScheduler::Page() const
{
    return m_page;
}

bool TOstraDevScheduler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box && watched != m_box->viewport())
        return QWidget::eventFilter(watched, event);
    // TitleBar picks its gradient by this focus and has no notice of the change itself.
    if (watched == m_box && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_title->update();
    // The wheel reaches whatever lies under the mouse, so entering only moves the focus.
    if (watched == m_box && event->type() == QEvent::Enter && AutoFocused && m_box->isEnabled() &&
        m_box->isVisible() && !m_box->hasFocus())
        m_box->setFocus(Qt::MouseFocusReason);
    QScrollBar* v = m_box->verticalScrollBar();
    QScrollBar* h = m_box->horizontalScrollBar();
    // The bar along the time axis, recognised by the policies that CreateCalendar and CreatePlaner
    // set: each switches the bar across the time axis off.
    QScrollBar* main = m_box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? h : v;
    if (event->type() == QEvent::KeyPress && watched == m_box) {
        const int step = ScrollStep();
        // Home and End go to the ends of the time axis. Returning true keeps the scroll area from
        // handling the same key again.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
            v->setValue(std::max(0, v->value() - m_box->height()));
            return true;
        case Qt::Key_PageDown:
            v->setValue(std::min(v->maximum(), v->value() + m_box->height()));
            return true;
        case Qt::Key_Home:
            main->setValue(0);
            return true;
        case Qt::Key_End:
            main->setValue(main->maximum());
            return true;
        case Qt::Key_Left:
            h->setValue(h->value() - step);
            return true;
        case Qt::Key_Right:
            h->setValue(h->value() + step);
            return true;
        case Qt::Key_Up:
            v->setValue(v->value() - step);
            return true;
        case Qt::Key_Down:
            v->setValue(v->value() + step);
            return true;
        default:
            break; // Tab and the rest keep their usual handling
        }
    }
    if (event->type() == QEvent::Wheel) {
        // Only the sign counts, so each wheel event moves by one ScrollStep however large its
        // delta is. In the planner the vertical wheel therefore scrolls sideways through the
        // hours.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int step = ScrollStep();
        // At value 30 with a step of 80 the position stops at 0.
        if (delta > 0)
            main->setValue(main->value() > step ? main->value() - step : 0);
        else if (delta < 0)
            main->setValue(main->value() + step);
        // Consumed even for a delta of 0, so the scroll area never adds its own wheel movement.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TOstraDevScheduler::layoutChildren()
{
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // whole window is not yet shown, and the space would be missing.
    const int titleHeight = m_title->isHidden() ? 0 : 20;
    const int bar = m_daysBar->isHidden() ? 0 : 50;
    m_title->setGeometry(0, 0, width(), 20);
    // With both bars shown and a size of 600 by 500, the calendar's box lies at (0, 70) with 600
    // by 430. The planner turns the days bar to the left side, so its box lies at (50, 20) with
    // 550 by 480.
    if (m_view.Type == stCalendar) {
        m_daysBar->setGeometry(0, titleHeight, width(), 50);
        m_box->setGeometry(0, titleHeight + bar, width(), std::max(0, height() - titleHeight - bar));
    } else {
        m_daysBar->setGeometry(0, titleHeight, 50, std::max(0, height() - titleHeight));
        m_box->setGeometry(bar, titleHeight, std::max(0, width() - bar), std::max(0, height() - titleHeight));
    }
}

void TOstraDevScheduler::resizeEvent(QResizeEvent*)
{
    // The grid is computed from the size of the scroll box, so the children must be laid out
    // first.
    layoutChildren();
    RepaintScheduler(true);
}

void TOstraDevScheduler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_colors->SchedulerBackColor));
}

void TOstraDevScheduler::colorsChanged(bool rebuild)
{
    QPalette pal = m_box->palette();
    // The area around a page smaller than the viewport shows this colour; the viewport paints it
    // through its own background fill.
    pal.setColor(QPalette::Window, ToQColor(m_colors->ScrollBoxBackColor));
    m_box->setPalette(pal);
    m_box->viewport()->setPalette(pal);
    m_box->viewport()->setAutoFillBackground(true);
    m_title->update();
    update();
    // Colours move no box, so the grid is redrawn without a new layout of the appointments.
    if (rebuild)
        RepaintScheduler(false);
}

// The position along the time axis, which is the vertical bar in the calendar and the horizontal
// one in the planner. All conversions between scroll position and time go through this and
// setScrollPos.
int TOstraDevScheduler::scrollPos() const
{
    return m_view.Type == stCalendar ? m_box->verticalScrollBar()->value()
                                     : m_box->horizontalScrollBar()->value();
}

void TOstraDevScheduler::setScrollPos(int pos)
{
    (m_view.Type == stCalendar ? m_box->verticalScrollBar() : m_box->horizontalScrollBar())->setValue(pos);
}

void TOstraDevScheduler::ScrollToTime(TDateTime ATime)
{
    // The scroll bar limits the value to its range, so a late time ends at the last position that
    // still fills the view.
    setScrollPos(ScrollPosOfTime(m_view.TimeHourStep, ATime));
}

void TOstraDevScheduler::ScrollToHour(int AHour)
{
    setScrollPos(ScrollPosOfHour(m_view.TimeHourStep, AHour));
}

TDateTime TOstraDevScheduler::TimeFromScroll() const
{
    // The result depends on the current hour step and, through scrollPos, on the type.
    // SetSchedulerType therefore reads it before it switches the type.
    return TimeOfScrollPos(m_view.TimeHourStep, scrollPos());
}

int TOstraDevScheduler::HourFromScroll() const
{
    return HourOfScrollPos(m_view.TimeHourStep, scrollPos());
}

void TOstraDevScheduler::buildGrid()
{
    if (m_view.Type == stCalendar)
        CreateCalendar();
    else
        CreatePlaner();
}

void TOstraDevScheduler::CreateCalendar()
{
    // The time line alone takes 40 pixels. Below that the previous grid, picture and column width
    // stay in force.
    if (width() < 40)
        return;
    // The vertical bar is always on, so the width left for the days does not depend on the page
    // height. eventFilter also reads these policies to find the bar of the time axis.
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The size hint gives the bar's width even before it has been laid out.
    applyGrid(CalendarGridOf(m_box->width(), m_box->verticalScrollBar()->sizeHint().width(), m_view.View,
                             m_view.SchedulerDate, m_view.TimeHourStep));
}

void TOstraDevScheduler::CreatePlaner()
{
    // The counterpart of the limit in CreateCalendar: here the days are stacked, so the height has
    // to hold the time line.
    if (height() < 40)
        return;
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No date is passed, unlike in the calendar: the planner has no month view, whose number of
    // days would depend on it, because the setters turn it into the full week.
    applyGrid(PlanerGridOf(m_box->height(), m_box->horizontalScrollBar()->sizeHint().height(), m_view.View,
                           m_view.TimeHourStep));
}

void TOstraDevScheduler::applyGrid(const TSchedulerGrid& grid)
{
    m_grid = grid;
    // The grid's values replace those in m_view because painting, scroll conversion and box layout
    // all read them from there. They must be stored before PaintTimeGrid runs.
    m_view.TimeHourStep = grid.TimeHourStep;
    m_view.DaysColWidth = grid.DaysColWidth;
    m_page->resize(grid.PageWidth, grid.PageHeight);
    // A pixmap of size zero is null and cannot be painted on, hence at least 1 by 1.
    QPixmap pic(std::max(1, grid.PageWidth), std::max(1, grid.PageHeight));
    QPainter p(&pic);
    PaintTimeGrid(p);
    // The painter must be finished before the pixmap is copied to the page.
    p.end();
    m_page->Picture = pic;
    m_page->update();
    rebuildDaysBar();
}

void TOstraDevScheduler::PaintTimeGrid(QPainter& p) const
{
    if (m_view.Type == stCalendar)
        paintCalendarGrid(p);
    else
        paintPlanerGrid(p);
}

void TOstraDevScheduler::paintCalendarGrid(QPainter& p) const
{
    const TSchedulerColorSet& c = m_colors.Colors();
    // q is the height of a quarter of an hour in whole pixels. A page height of 1920 gives 20, so
    // 08:00 lies at 20 * 4 * 8 = 640.
    const int W = m_grid.PageWidth, H = m_grid.PageHeight, q = H / 96;
    GradientFill(p, QRect(0, 0, 40, H), c.TimelineBackColor1, c.TimelineBackColor2, false);
    p.fillRect(RectLTRB(40, 0, W, H), ToQColor(c.PageBackColor));
    // Off hours are filled before any line is drawn, or they would cover the grid. With q = 20 and
    // a start at 8 the band ends at y = 640.
    if (m_workHourStart > 0)
        p.fillRect(RectLTRB(40, 0, W, q * 4 * m_workHourStart), ToQColor(c.PageOffTimeColor));
    if (m_workHourEnd < 24)
        p.fillRect(RectLTRB(40, 4 * m_workHourEnd * q, W, H), ToQColor(c.PageOffTimeColor));
    // Only the full week has columns six and seven. With W = 740 a day is 100 wide and the shading
    // starts at 100 * 5 + 40 = 540.
    if (m_fillWeekend && m_view.View == smCompleteWeek)
        p.fillRect(RectLTRB((W - 40) / 7 * 5 + 40, 0, W, H), ToQColor(c.PageOffTimeColor));
    const QFont hourFont = arial(12, true), quarterFont = arial(8);
    // Hours stand left of the time line's middle, their quarters right-aligned at its edge.
    auto hourLabel = [&](int hour, int y) {
        const QString text = twoDigits(hour);
        drawLabel(p, 24 - TextWidth(hourFont, text), y + 2, hourFont, text, c.TimelineFontColor);
    };
    auto quarterLabel = [&](int minutes, int y) {
        const QString text = twoDigits(minutes);
        drawLabel(p, 38 - TextWidth(quarterFont, text), y + 1, quarterFont, text, c.TimelineFontColor);
    };
    // Midnight is labelled on its own because the loop starts with the first quarter after it.
    hourLabel(0, 0);
    if (m_showQuarter)
        quarterLabel(0, 0);
    // Runs up to 96 for the line that closes the day, which gets no label. For j = 33 the
    // remainder is 1, so the line at 08:15 is labelled 15.
    for (int j = 1; j <= 96; ++j) {
        const int y = q * j;
        const bool hour = j % 4 == 0;
        if (!hour && m_showQuarter)
            quarterLabel((j % 4) * 15, y);
        if (hour && j < 96) {
            hourLabel(j / 4, y);
            if (m_showQuarter)
                quarterLabel(0, y);
        }
        p.setPen(ToQColor(c.TimelineLineColor));
        // Hour marks reach from x = 10 to the edge of the time line, quarter marks only from 30.
        p.drawLine(hour ? 10 : 30, y, 40, y);
        p.setPen(ToQColor(hour ? c.PageHoursLineColor : c.PageQuartLineColor));
        p.drawLine(40, y, W, y);
    }
    p.setPen(ToQColor(c.PageHoursLineColor));
    p.drawLine(40, 0, 40, H);
    // A single day fills the whole page, so only its right border is needed, one pixel inside the
    // page.
    if (m_view.View == smDay) {
        p.drawLine(W - 1, 0, W - 1, H);
        return;
    }
    // A column width of 0 would divide by zero and yields no separators instead.
    const int days = m_view.DaysColWidth > 0 ? (W - 40) / m_view.DaysColWidth : 0;
    for (int i = 1; i <= days; ++i)
        p.drawLine(m_view.DaysColWidth * i + 40, 0, m_view.DaysColWidth * i + 40, H);
}

void TOstraDevScheduler::paintPlanerGrid(QPainter& p) const
{
    const TSchedulerColorSet& c = m_colors.Colors();
    // The same construction as in paintCalendarGrid with the axes swapped: q is a quarter's width,
    // the time line is the upper 40 pixels and each day is a row.
    const int W = m_grid.PageWidth, H = m_grid.PageHeight, q = W / 96;
    GradientFill(p, QRect(0, 0, W, 40), c.TimelineBackColor1, c.TimelineBackColor2, true);
    p.fillRect(RectLTRB(0, 40, W, H), ToQColor(c.PageBackColor));
    if (m_workHourStart > 0)
        p.fillRect(RectLTRB(0, 40, 4 * m_workHourStart * q, H), ToQColor(c.PageOffTimeColor));
    if (m_workHourEnd < 24)
        p.fillRect(RectLTRB(q * 4 * m_workHourEnd, 40, W, H), ToQColor(c.PageOffTimeColor));
    // Saturday and Sunday are the two lowest rows: with H = 740 the shading starts at y = 540.
    if (m_fillWeekend && m_view.View == smCompleteWeek)
        p.fillRect(RectLTRB(0, (H - 40) / 7 * 5 + 40, W, H), ToQColor(c.PageOffTimeColor));
    const QFont hourFont = arial(12, true), quarterFont = arial(8);
    // Hours stand at the top of the time line, their quarters on its lower edge.
    const int quarterTop = 39 - TextHeight(quarterFont);
    auto hourLabel = [&](int hour, int x) {
        drawLabel(p, x + 4, 6, hourFont, twoDigits(hour), c.TimelineFontColor);
    };
    auto quarterLabel = [&](int minutes, int x) {
        drawLabel(p, x + 2, quarterTop, quarterFont, twoDigits(minutes), c.TimelineFontColor);
    };
    hourLabel(0, 0);
    if (m_showQuarter)
        quarterLabel(0, 0);
    for (int j = 1; j <= 96; ++j) {
        const int x = q * j;
        const bool hour = j % 4 == 0;
        if (!hour && m_showQuarter)
            quarterLabel((j % 4) * 15, x);
        if (hour && j < 96) {
            hourLabel(j / 4, x);
            if (m_showQuarter)
                quarterLabel(0, x);
        }
        p.setPen(ToQColor(c.TimelineLineColor));
        p.drawLine(x, hour ? 10 : 30, x, 40);
        p.setPen(ToQColor(hour ? c.PageHoursLineColor : c.PageQuartLineColor));
        p.drawLine(x, 40, x, H);
    }
    p.setPen(ToQColor(c.PageHoursLineColor));
    p.drawLine(0, 40, W, 40);
    const int days = m_view.DaysColWidth > 0 ? (H - 40) / m_view.DaysColWidth : 0;
    for (int i = 1; i <= days; ++i)
        p.drawLine(0, m_view.DaysColWidth * i + 40, W, m_view.DaysColWidth * i + 40);
}

void TOstraDevScheduler::rebuildDaysBar()
{
    // The week titles start at this Monday whichever day of the week is selected; adding 4 gives
    // the Friday.
    const TDateTime monday = StartOfTheWeek(m_view.SchedulerDate);
    const QString f = QStringLiteral("dddd, dd. mmmm yyyy");
    switch (m_view.View) {
    case smDay:
        m_titleText = QStringLiteral("Tagesansicht");
        break;
    case smWorkWeek:
        m_titleText = FormatDateTime(f, monday) + QStringLiteral(" bis ") + FormatDateTime(f, monday + 4);
        break;
    case smCompleteWeek:
        m_titleText =
            FormatDateTime(f, monday) + QStringLiteral(" bis ") + FormatDateTime(f, EndOfTheWeek(monday));
        break;
    case smMonth:
        m_titleText = FormatDateTime(QStringLiteral("mmmm yyyy"), m_view.SchedulerDate);
        break;
    }
    m_kwString = m_view.View == smMonth
                     ? QString()
                     : QString::number(WeekOfTheYear(m_view.SchedulerDate)) + QStringLiteral(". KW");
    m_title->update();
    m_daysBar->update();
    // Checked first because setProperty would otherwise attach a new dynamic property to an object
    // that has no Caption.
    if (m_displayControl && m_displayControl->metaObject()->indexOfProperty("Caption") >= 0)
        m_displayControl->setProperty("Caption", m_titleText);
}

void TOstraDevScheduler::paintDaysBar(QPainter& p)
{
    const TSchedulerColorSet& c = m_colors.Colors();
    const bool calendar = m_view.Type == stCalendar;
    const int W = m_daysBar->width(), H = m_daysBar->height();
    // The strip does not scroll with the page. It uses the page's column width and the same offset
    // of 40, so its headings line up with the day columns or rows.
    const int DCW = m_view.DaysColWidth;
    p.setPen(QPen(ToQColor(c.DaysLineColor), 1));
    if (calendar) {
        GradientFill(p, RectLTRB(0, 0, W, 20), c.DaysBackColor1, c.DaysBackColor2, true);
        GradientFill(p, RectLTRB(0, 20, W, 50), c.DaysBackColor3, c.DaysBackColor4, true);
        p.drawLine(40, 0, 40, H);
        // Marks the end of the page, since the bar itself also reaches across the width of the
        // scroll bar.
        p.drawLine(m_grid.PageWidth - 1, 0, m_grid.PageWidth - 1, H);
        p.drawLine(0, 49, W, 49);
    } else {
        GradientFill(p, RectLTRB(0, 0, 20, H), c.DaysBackColor1, c.DaysBackColor2, false);
        GradientFill(p, RectLTRB(20, 0, 50, H), c.DaysBackColor3, c.DaysBackColor4, true);
        p.drawLine(0, 40, W, 40);
        p.drawLine(0, m_grid.PageHeight - 1, W, m_grid.PageHeight - 1);
        p.drawLine(49, 0, 49, H);
    }
    if (m_view.View != smMonth) {
        const QFont bold = arial(11, true), normal = arial(11);
        const QString week = QString::number(WeekOfTheYear(m_view.SchedulerDate)) + QLatin1Char('.');
        p.setFont(bold);
        // Centred in the corner field of 40 pixels above or beside the time line: a text 16 wide
        // starts at 12.
        DrawText(p, QRect(20 - TextWidth(bold, week) / 2, 2, TextWidth(bold, week) + 1, 20), week,
                 tfLeft | tfSingleLine, c.DaysFontColor);
        p.setFont(normal);
        DrawText(p, QRect(20 - TextWidth(normal, QStringLiteral("KW")) / 2, 22, 40, 20), QStringLiteral("KW"),
                 tfLeft | tfSingleLine, c.DaysFontColor);
    }
    // Without a column width there are no day fields to place; background and week number are
    // already drawn.
    if (DCW < 1)
        return;
    const TDateTime first = DateOf(FirstDateOfView());
    // Both ends count, so the first to the 31st gives 30 + 1 = 31 days. DateOf removes the time,
    // which could otherwise change the truncated difference.
    const int days = m_view.View == smDay ? 1 : static_cast<int>(DateOf(LastDateOfView()) - first) + 1;
    const TDateTime today = Date();
    const QFont dateFont = arial(9, true), small = arial(8);
    // Draws `text` at (x, y); in the planner rotated to read upwards, starting at y.
    auto draw = [&](int x, int y, const QFont& font, const QString& text) {
        p.setFont(font);
        if (calendar) {
            DrawText(p, QRect(x, y, TextWidth(font, text) + 1, TextHeight(font) + 1), text,
                     tfLeft | tfSingleLine, c.DaysFontColor);
            return;
        }
        p.save();
        // After the rotation by -90 degrees the text runs up the screen from the point (x, y), so
        // callers in the planner pass its lower end as y.
        p.translate(x, y);
        p.rotate(-90);
        DrawText(p, QRect(0, 0, TextWidth(font, text) + 1, TextHeight(font) + 1), text, tfLeft | tfSingleLine,
                 c.DaysFontColor);
        p.restore();
    };
    // Only the two week views use prepared headings, fitted to the column less 8 pixels. Day and
    // month view build their texts in the loop and never read this list.
    const QStringList headers = m_view.View == smDay || m_view.View == smMonth
                                    ? QStringList()
                                    : WeekDayHeaders(first, days, DCW - 8, [&](const QString& text) {
                                          return TextWidth(dateFont, text);
                                      });
    for (int d = 0; d < days; ++d) {
        const TDateTime day = first + d;
        const QString holiday = GetHolidayName(Region, day);
        const QString special = SpecialDays ? GetSpecialDayName(day) : QString();
        // With a column width of 100 day 0 runs from 41 to 140 and day 1 from 141 to 240, each
        // beginning just after a separator.
        const int lo = m_view.View == smDay ? 41 : 41 + DCW * d;
        const int hi =
            m_view.View == smDay ? (calendar ? m_grid.PageWidth : m_grid.PageHeight) - 1 : 40 + DCW * (d + 1);
        // Points at the first of four colours read as fill[0] to fill[3], so the four of a set
        // must stay next to each other in TSchedulerColorSet. Null leaves the normal background.
        const TColor* fill = nullptr;
        // Today comes first: a Sunday or holiday that is also today gets the colours of today.
        if (SameDate(day, today))
            fill = &c.DaysTodayBackColor1;
        else if (DayOfTheWeek(day) == 7 || !holiday.isEmpty())
            fill = &c.DaysSundayBackColor1;
        if (fill && calendar) {
            GradientFill(p, RectLTRB(lo, 0, hi, 20), fill[0], fill[1], true);
            // Stops at H - 1 so that the line along the lower edge of the bar stays visible.
            GradientFill(p, RectLTRB(lo, 20, hi, H - 1), fill[2], fill[3], true);
        } else if (fill) {
            GradientFill(p, RectLTRB(0, lo, 20, hi), fill[0], fill[1], false);
            GradientFill(p, RectLTRB(20, lo, 49, hi), fill[2], fill[3], true);
        }
        if (m_view.View == smMonth) {
            draw(DCW * d + 44, 2, dateFont, FormatDateTime(QStringLiteral("dd"), day));
            // The weekday is cut to two letters because month columns are narrow.
            draw(DCW * d + 44, 20, small, FormatDateTime(QStringLiteral("ddd"), day).left(2));
            continue;
        }
        if (m_view.View == smDay) {
            const int extent = calendar ? W : H;
            const QString date = FormatDateTime(QStringLiteral("dddd, dd. mmmm yyyy"), day);
            const QString h = FitTextToWidth(small, extent, holiday),
                          sp = FitTextToWidth(small, extent, special);
            if (calendar) {
                draw(W / 2 - TextWidth(dateFont, date) / 2, 2, dateFont, date);
                if (!h.isEmpty())
                    draw(W / 2 - TextWidth(small, h) / 2, 20, small, h);
                // The second text line belongs to the holiday. A special day takes it only when
                // there is no holiday, otherwise it moves down to 33.
                if (!sp.isEmpty())
                    draw(W / 2 - TextWidth(small, sp) / 2, h.isEmpty() ? 20 : 33, small, sp);
            } else {
                // The text is read upwards, so centring puts its start below the middle: H = 400
                // and a text of 100 start at y = 250.
                draw(2, H / 2 + TextWidth(dateFont, date) / 2, dateFont, date);
                if (!h.isEmpty())
                    draw(20, H / 2 + TextWidth(small, h) / 2, small, h);
                if (!sp.isEmpty())
                    draw(h.isEmpty() ? 20 : 33, H / 2 + TextWidth(small, sp) / 2, small, sp);
            }
            continue;
        }
        const QString& date = headers.at(d);
        const QString h = FitTextToWidth(small, DCW, holiday), sp = FitTextToWidth(small, DCW, special);
        if (calendar) {
            draw(DCW * d + 44, 2, dateFont, date);
            if (!h.isEmpty())
                draw(DCW * d + 44, 20, small, h);
            if (!sp.isEmpty())
                draw(DCW * d + 44, h.isEmpty() ? 20 : 33, small, sp);
        } else {
            // Four pixels above the lower end of the row: with rows of 100 day 0 ends at 140 and
            // its text starts at 136, running up.
            const int y = DCW * (d + 1) + 36;
            draw(2, y, dateFont, date);
            if (!h.isEmpty())
                draw(20, y, small, h);
            if (!sp.isEmpty())
                draw(h.isEmpty() ? 20 : 33, y, small, sp);
        }
    }
    // The separators come after the day fills so that no fill covers them. The pen is set again
    // because text has been drawn with this painter in between.
    if (m_view.View != smDay) {
        p.setPen(QPen(ToQColor(c.DaysLineColor), 1));
        for (int i = 1; i <= days; ++i) {
            const int at = DCW * i + 40;
            if (calendar)
                p.drawLine(at, 0, at, H);
            else
                p.drawLine(0, at, W, at);
        }
    }
}

void TOstraDevScheduler::RepaintScheduler(bool AUpdateTermine)
{
    // Read before the rebuild, because resizing the page can change the scroll range and with it
    // the scroll value.
    const TDateTime time = TimeFromScroll();
    buildGrid();
    ScrollToTime(time);
    // Callers pass true when the size or scale may have changed, since only then do the boxes need
    // new positions.
    if (AUpdateTermine)
        UpdateTermine();
}

void TOstraDevScheduler::SetSchedulerDate(TDateTime value)
{
    // There is no test for an equal date, so setting the same date again rebuilds the grid and
    // lays out all boxes.
    m_view.SchedulerDate = value;
    BeginUpdate(true);
    const TDateTime time = TimeFromScroll();
    try {
        buildGrid();
    } catch (const std::exception&) {
        // On failure the new date stays set, but the scroll position is restored, updates are
        // switched on again and the boxes keep their places.
        ScrollToTime(time);
        EndUpdate();
        SetSchedulerMessage(103);
        return;
    }
    ScrollToTime(time);
    // Has to come before UpdateTermine, whose loading panel paints itself at once and could not do
    // so while updates are off.
    EndUpdate();
    UpdateTermine();
}

void TOstraDevScheduler::SetViewMode(TOstraDevSchedulerViewMode value)
{
    if (value == m_view.View)
        return;
    m_view.View = value;
    // The conversion uses type and hour step but not the view, so reading the time after the view
    // has changed gives the same result.
    const TDateTime time = TimeFromScroll();
    BeginUpdate(true);
    // The planner has no month view. Asking for it there gives the full week, and OnChangeViewMode
    // still fires.
    if (m_view.Type == stPlaner && m_view.View == smMonth)
        m_view.View = smCompleteWeek;
    buildGrid();
    EndUpdate();
    ScrollToTime(time);
    UpdateTermine();
    if (OnChangeViewMode)
        OnChangeViewMode(this);
}

void TOstraDevScheduler::SetSchedulerType(TOstraDevSchedulerType value)
{
    if (value == m_view.Type)
        return;
    // The position must be read on the old time axis; after the switch, scrollPos would ask the
    // other scroll bar.
    const TDateTime time = TimeFromScroll();
    m_view.Type = value;
    bool turned = false;
    BeginUpdate(true);
    if (value == stPlaner && m_view.View == smMonth) {
        m_view.View = smCompleteWeek;
        turned = true;
    }
    // The days bar moves between top and left side, which changes the size of the box that
    // buildGrid measures.
    layoutChildren();
    buildGrid();
    EndUpdate();
    ScrollToTime(time);
    UpdateTermine();
    // The forced change from month to full week is reported like any other change of view, ahead
    // of the change of type.
    if (turned && OnChangeViewMode)
        OnChangeViewMode(this);
    if (OnChangeSchedulerType)
        OnChangeSchedulerType(this);
}

void TOstraDevScheduler::SetTimeHourStep(int value)
{
    if (value == m_view.TimeHourStep)
        return;
    m_view.TimeHourStep = value;
    RepaintScheduler(true);
    // Taken from m_view after the rebuild because the grid may have settled on another value. The
    // lower limit matters for tiny steps: 3 / 4 is 0.
    m_box->verticalScrollBar()->setSingleStep(std::max(1, m_view.TimeHourStep / 4));
}

void TOstraDevScheduler::SetWorkHourStart(int value)
{
    // A value outside 0 to 23, or not before the end, is ignored without notice. To move 8 to 12
    // on to 14 to 18 the end must be set first, since a start of 14 is refused while the end is
    // 12.
    if (value >= 0 && value < 24 && value < m_workHourEnd)
        m_workHourStart = value;
}

void TOstraDevScheduler::SetWorkHourEnd(int value)
{
    // The end may be 24, which leaves no off hours after work. To move the working hours to an
    // earlier time, set the start before the end. The shading follows with the next grid.
    if (value >= 1 && value <= 24 && value > m_workHourStart)
        m_workHourEnd = value;
}

void TOstraDevScheduler::SetFillWeekend(bool value)
{
    m_fillWeekend = value;
    // Weekend shading exists only in the picture, so the boxes keep their places.
    RepaintScheduler(false);
}

void TOstraDevScheduler::SetShowQuarter(bool value)
{
    m_showQuarter = value;
    RepaintScheduler(false);
}

void TOstraDevScheduler::SetShowStashInfo(bool value)
{
    m_showStashInfo = value;
    // The check also hides the indicators when they are switched off.
    StashInfoTermineCheck();
}

void TOstraDevScheduler::SetAutoArrangeTermine(bool value)
{
    if (value == m_autoArrange)
        return;
    m_autoArrange = value;
    UpdateTermine();
}

// --- appointments ---

TLaneBox TOstraDevScheduler::laneBoxOf(TOstraDevSchedulerItem* item) const
{
    TLaneBox b;
    // Points into the item's own data, so a TLaneBox may only be used while that item and its data
    // live.
    b.Termin = &item->TerminData();
    b.Bounds = item->geometry();
    b.TabLevel = item->TabLevel;
    // Asks relative to the page, so a placed box counts as visible even before the window is
    // shown.
    b.Visible = item->isVisibleTo(m_page);
    return b;
}

void TOstraDevScheduler::applyBounds(TOstraDevSchedulerItem* item, const TLaneBox& box)
{
    // The reverse of laneBoxOf. A box that is not visible keeps its old geometry and is only
    // hidden.
    item->TabLevel = box.TabLevel;
    if (box.Visible) {
        item->setGeometry(box.Bounds);
        item->SetResizeOrientation(m_view.Type == stCalendar ? roVertical : roHorizontal);
        item->show();
    } else {
        item->hide();
    }
}

TOstraDevSchedulerItem* TOstraDevScheduler::AddTerminData(std::unique_ptr<TOstraDevTerminData> ATerminData,
                                                          bool LiveUpdate)
{
    if (!ATerminData)
        return nullptr;
    auto* item = new TOstraDevSchedulerItem(m_page);
    item->TerminLastColor = m_colors->TerminLastColor;
    item->TerminNowColor = m_colors->TerminNowColor;
    item->TerminNextColor = m_colors->TerminNextColor;
    // A new box counts as invisible until a layout places it. With LiveUpdate false it stays
    // hidden, so many appointments can be added first and then placed by one UpdateTermine.
    item->hide();
    item->OnClick = [item](QObject*) { item->raise(); };
    item->OnMouseEnter = [this, item](QObject*) { ShowTerminHint(item, item->EnterGlobalPos()); };
    item->OnMouseLeave = [this](QObject*) { m_hint->ShowTerminHint(false); };
    item->OnExMouseDown = [this](QObject*) { m_hint->ShowTerminHint(false); };
    item->OnDblClick = [this, item](QObject*) {
        item->raise();
        if (OnTerminDblClick)
            OnTerminDblClick(item);
    };
    item->OnSelected = [this, item](QObject*) {
        // Without a handler a selected box is not marked either. With one, the mark is set first,
        // so the handler already finds this box as the item index.
        if (!OnSelectTerminID)
            return;
        SetItemIndexTerminID(item->TerminData().Termin_ID, item->TerminData().SeriePos);
        OnSelectTerminID(item);
    };
    item->OnBeforeDrag = [this, item](QObject*) {
        if (OnTerminBeforeDrag)
            OnTerminBeforeDrag(item);
    };
    item->OnAfterDrag = [this, item](QObject*) { boxDropped(item); };
    item->OnBeforeResize = [this, item](QObject*) {
        if (OnTerminBeforeResize)
            OnTerminBeforeResize(item);
    };
    item->OnAfterResize = [this, item](QObject*) { boxResized(item); };
    item->OnDelete = [this, item](QObject*) { ExTerminDelete(item); };
    item->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(item, &QWidget::customContextMenuRequested, this,
            [this, item](const QPoint& pos) { TerminPopupMenuFor(item)->popup(item->mapToGlobal(pos)); });
    item->SetTerminData(std::move(ATerminData));
    item->State = tsNew;
    // Must precede placeBox, because ArrangeTermin searches this list and does nothing for a box
    // it does not find.
    m_termine.push_back(item);
    if (LiveUpdate)
        placeBox(item);
    return item;
}

void TOstraDevScheduler::placeBox(TOstraDevSchedulerItem* item)
{
    // Automatic arrangement weighs the box against all others, while the plain way places it by
    // its own data alone.
    if (m_autoArrange)
        ArrangeTermin(item, false);
    else
        SetTerminToPos(item);
}

void TOstraDevScheduler::SetTerminToPos(TOstraDevSchedulerItem* ATermin)
{
    if (!ATermin)
        return;
    TLaneBox b = laneBoxOf(ATermin);
    ::SetTerminToPos(b, m_view);
    applyBounds(ATermin, b);
}

void TOstraDevScheduler::ArrangeTermin(TOstraDevSchedulerItem* ATermin, bool OnlyClips)
{
    const auto it = std::find(m_termine.begin(), m_termine.end(), ATermin);
    if (it == m_termine.end())
        return;
    // The copies stand in the same order as m_termine, so one index serves both lists.
    std::vector<TLaneBox> boxes;
    boxes.reserve(m_termine.size());
    for (TOstraDevSchedulerItem* item : m_termine)
        boxes.push_back(laneBoxOf(item));
    ::ArrangeTermin(boxes, size_t(it - m_termine.begin()), m_view, OnlyClips);
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].Visible || m_termine[i] == ATermin)
            applyBounds(m_termine[i], boxes[i]);
}

void TOstraDevScheduler::UpdateTermine()
{
    // UpdateChangeVM lets a caller suspend the layout, and below 60 pixels either way there is
    // nothing sensible to lay out.
    if (!UpdateChangeVM || width() < 60 || height() < 60)
        return;
    // Holds back hints while boxes move under the pointer; ShowTerminHint returns at once when it
    // is set.
    m_loading = true;
    if (!m_termine.empty()) {
        m_info->SetCaption(QStringLiteral("Termine werden geladen..."));
        m_info->move(width() / 2 - m_info->width() / 2, height() / 2 - m_info->height() / 2);
        m_info->show();
        m_info->raise();
        // The layout below runs without returning to the event loop, so a mere update would not
        // show the panel until it is hidden again.
        m_info->repaint();
    }
    BeginUpdate(true);
    std::vector<TLaneBox> boxes;
    boxes.reserve(m_termine.size());
    for (TOstraDevSchedulerItem* item : m_termine)
        boxes.push_back(laneBoxOf(item));
    try {
        // If this throws, no bounds have been applied yet and the boxes keep their places.
        // EndUpdate and the lines after it run in both cases, so the control does not stay frozen.
        ArrangeAllTermine(boxes, m_view, m_autoArrange);
        for (size_t i = 0; i < boxes.size(); ++i)
            applyBounds(m_termine[i], boxes[i]);
    } catch (const std::exception&) {
        SetSchedulerMessage(101);
    }
    EndUpdate();
    m_info->hide();
    m_loading = false;
    StashInfoTermineCheck();
}

void TOstraDevScheduler::ShowTerminHint(TOstraDevSchedulerItem* item, QPoint globalPos)
{
    if (m_loading || !item)
        return;
    item->raise();
    if (m_hint->isVisible())
        m_hint->ShowTerminHint(false);
    m_hint->SetHintText(SchedulerHintLines(item->TerminData()));
    m_hint->SetHintTitle(SchedulerHintTitle(item->TerminData()));
    const QPoint cursor = mapFromGlobal(globalPos);
    const int v = m_box->verticalScrollBar()->isVisible() ? m_box->verticalScrollBar()->width() : 0;
    const int h = m_box->horizontalScrollBar()->isVisible() ? m_box->horizontalScrollBar()->height() : 0;
    // The hint goes right of the pointer and above it, then is pushed back inside. At a width of
    // 600, a hint of 200 and a scroll bar of 16, a pointer at 450 gives 452 + 217 > 600, so x
    // becomes 383.
    int x = std::max(0, cursor.x() + 2);
    if (x + m_hint->width() + v + 1 > width())
        x = width() - m_hint->width() - v - 1;
    int y = std::max(0, cursor.y() - m_hint->height());
    if (y + m_hint->height() + h + 1 > height())
        y = height() - m_hint->height() - h - 1;
    m_hint->move(x, y);
    m_hint->Allowed = HintVisible;
    m_hint->ShowTerminHint(true);
}

void TOstraDevScheduler::SetShowTitle(bool value)
{
    m_title->setVisible(value);
    layoutChildren();
    // Showing or hiding the bar changes the height of the scroll box, so grid and boxes are both
    // computed again.
    RepaintScheduler(true);
}

void TOstraDevScheduler::SetShowDaysBar(bool value)
{
    m_daysBar->setVisible(value);
    layoutChildren();
    RepaintScheduler(true);
}

void TOstraDevScheduler::BeginUpdate(bool /*HideUpMode*/)
{
    // Calls may nest: only the outermost pair switches painting off and on, so a method can use it
    // without knowing whether its caller already did.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TOstraDevScheduler::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the depth never falls below zero.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    setUpdatesEnabled(true);
    update();
}

void TOstraDevScheduler::SetDisplayControl(QObject* value)
{
    m_displayControl = value;
    // The control gets the current title at once; later titles reach it through rebuildDaysBar.
    if (value && value->metaObject()->indexOfProperty("Caption") >= 0)
        value->setProperty("Caption", m_titleText);
}

void TOstraDevScheduler::ClearTermine()
{
    for (TOstraDevSchedulerItem* item : m_termine) {
        // The boxes disappear now but are destroyed only in the event loop, so a handler of one of
        // them may call this.
        item->hide();
        item->deleteLater();
    }
    m_termine.clear();
    m_page->update();
}

void TOstraDevScheduler::DeleteTermin(TOstraDevSchedulerItem* ATermin)
{
    const auto it = std::find(m_termine.begin(), m_termine.end(), ATermin);
    if (it == m_termine.end())
        return;
    // Taken out of the list first, so no later layout or search meets a box that waits for its
    // deletion.
    m_termine.erase(it);
    // The box may be deleting itself from its own key handler.
    ATermin->hide();
    ATermin->deleteLater();
}

void TOstraDevScheduler::ExTerminDelete(TOstraDevSchedulerItem* ATermin)
{
    // The list is searched by address before Locked is called, so a box that is no longer listed
    // is never asked anything.
    if (!ATermin || std::find(m_termine.begin(), m_termine.end(), ATermin) == m_termine.end() ||
        ATermin->Locked())
        return;
    // Copied, because the handler after the deletion needs the key when the box is already gone
    // from the list.
    const QString key = ATermin->TerminData().Termin_ID;
    // Returning false keeps the appointment; without a handler it is deleted.
    if (OnBeforeDeleteTermin && !OnBeforeDeleteTermin(ATermin))
        return;
    try {
        // Has to run while the box is still in the list, since ArrangeTermin returns at once for
        // an unknown box.
        if (m_autoArrange)
            ArrangeTermin(ATermin, true);
        DeleteTermin(ATermin);
        if (OnAfterDeleteTermin)
            OnAfterDeleteTermin(key);
    } catch (const std::exception&) {
        SetSchedulerMessage(102);
    }
}

TOstraDevSchedulerItem* TOstraDevScheduler::GetItemIndexTermin(const QString& ATerminID, int ASeriePos) const
{
    for (TOstraDevSchedulerItem* item : m_termine)
        if (item->TerminData().Termin_ID == ATerminID && item->TerminData().SeriePos == ASeriePos)
            return item;
    return nullptr;
}

bool TOstraDevScheduler::SelectTerminItem(const QString& ATerminID, int ASeriePos)
{
    for (TOstraDevSchedulerItem* item : m_termine)
        if (item->TerminData().Termin_ID == ATerminID && item->TerminData().SeriePos == ASeriePos &&
            item->ItemEnabled() && item->isVisibleTo(m_page) && item->focusPolicy() != Qt::NoFocus) {
            item->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

QString TOstraDevScheduler::GetSelectedTerminID() const
{
    for (TOstraDevSchedulerItem* item : m_termine)
        if (item->hasFocus())
            return item->TerminData().Termin_ID;
    return {};
}

void TOstraDevScheduler::SetItemIndexTerminID(const QString& ATerminID, int ASeriePos)
{
    for (TOstraDevSchedulerItem* item : m_termine) {
        // At most one key is marked: a matching box is marked and scrolled into view, and all
        // others lose their mark. An unknown key thus removes the old mark.
        if (item->TerminData().Termin_ID == ATerminID && item->TerminData().SeriePos == ASeriePos) {
            item->SetIsItemIndex(true);
            m_itemIndexID = ATerminID;
            m_box->ensureWidgetVisible(item);
        } else if (item->IsItemIndex()) {
            item->SetIsItemIndex(false);
        }
    }
}

QString TOstraDevScheduler::GetItemIndexTerminID() const
{
    for (TOstraDevSchedulerItem* item : m_termine)
        if (item->IsItemIndex())
            return item->TerminData().Termin_ID;
    return {};
}

void TOstraDevScheduler::SetShowPopupMenu(bool value)
{
    m_showPopupMenu = value;
}

QMenu* TOstraDevScheduler::TerminPopupMenuFor(TOstraDevSchedulerItem* item)
{
    // Must be called right before the menu opens, because its actions work on the box remembered
    // here.
    m_popupItem = item;
    return m_terminMenu;
}

void TOstraDevScheduler::boxDropped(TOstraDevSchedulerItem* item)
{
    // The box reports where the mouse was released in screen coordinates, while DropTermin works
    // in page coordinates.
    const QPoint cursor = m_page->mapFromGlobal(item->ReleaseGlobalPos());
    const TDropResult r = DropTermin(item->TerminData(), m_view, item->geometry(), cursor, m_page->size());
    if (!r.Accepted) {
        // The appointment's data is unchanged, so placing it again returns the box to where it
        // came from.
        placeBox(item);
        return;
    }
    if (r.Changed) {
        // Runs while the item still holds its old day and times; after the assignments below its
        // former place would be lost.
        if (m_autoArrange)
            ArrangeTermin(item, true);
        TOstraDevTerminData& t = item->TerminData();
        t.Termin_Datum = r.Day;
        t.Termin_Beginn = r.Start;
        t.Termin_Ende = r.End;
        t.NextRemember = r.NextRemember;
        item->RefreshTermin();
    }
    // Needed even if nothing changed, because the drag left the box at the pointer and not at its
    // place in the grid.
    placeBox(item);
    item->State = tsEdit;
    if (OnTerminAfterDrag)
        OnTerminAfterDrag(item);
}

void TOstraDevScheduler::boxResized(TOstraDevSchedulerItem* item)
{
    const QRect g = item->geometry();
    // Top plus height is the pixel just after the box, unlike QRect::bottom, which is one less. At
    // 80 pixels an hour, 640 + 40 gives 680, which is half past eight.
    const int endPos = m_view.Type == stCalendar ? g.top() + g.height() : g.left() + g.width();
    const std::optional<TDateTime> end = ResizeTerminEnd(item->TerminData(), m_view.TimeHourStep, endPos);
    // Without a valid end the data stays as it was and no handler is called.
    if (!end)
        return;
    item->TerminData().Termin_Ende = *end;
    item->RefreshTermin();
    placeBox(item);
    item->State = tsEdit;
    if (OnTerminAfterResize)
        OnTerminAfterResize(item);
}

TStashInfo TOstraDevScheduler::StashInfoTermineCheck()
{
    // Cleared first, so a switched-off display or an empty list reports nothing outside the view.
    m_stash = {};
    if (m_showStashInfo && !m_termine.empty()) {
        std::vector<TLaneBox> boxes;
        boxes.reserve(m_termine.size());
        const int scroll = scrollPos();
        for (TOstraDevSchedulerItem* item : m_termine) {
            TLaneBox b = laneBoxOf(item);
            // Turns page coordinates into viewport coordinates: a box at 640 with the page
            // scrolled by 600 lies at 40. Only the copy moves, not the box itself.
            b.Bounds.translate(m_view.Type == stCalendar ? QPoint(0, -scroll) : QPoint(-scroll, 0));
            boxes.push_back(b);
        }
        // The viewport excludes the scroll bars, so a box hidden behind one does not count as
        // seen.
        const QSize viewport = m_box->viewport()->size();
        m_stash =
            StashInfoOf(boxes, m_view.Type, m_view.Type == stCalendar ? viewport.height() : viewport.width());
    }
    if (!m_showStashInfo) {
        m_up->hide();
        m_down->hide();
        return m_stash;
    }
    m_up->StashTime = m_stash.UpTarget;
    placeIndicator(m_up, m_stash.Above);
    placeIndicator(m_down, m_stash.Below);
    return m_stash;
}

void TOstraDevScheduler::placeIndicator(TSchedulerStashPanel* panel, int count)
{
    panel->setToolTip(StashCountText(count));
    if (count <= 0) {
        panel->hide();
        return;
    }
    panel->SetStashType(m_view.Type);
    const int titleHeight = m_title->isVisibleTo(this) ? 20 : 0;
    const bool daysBar = m_daysBar->isVisibleTo(this);
    QPoint at;
    // At 600 by 500 with both bars shown and panels of 20, the calendar puts them at (5, 75) and
    // (5, 475), the planner at (55, 25) and (575, 25).
    if (m_view.Type == stCalendar)
        at = QPoint(5, panel == m_up ? titleHeight + (daysBar ? 50 : 0) + 5 : height() - panel->height() - 5);
    else
        at = QPoint(panel == m_up ? (daysBar ? 50 : 0) + 5 : width() - panel->width() - 5, titleHeight + 5);
    if (panel->pos() != at)
        panel->move(at);
    panel->show();
    // Boxes and grid lie in the scroll box, a sibling of the panel, so the panel must be on top of
    // it.
    panel->raise();
}

void TOstraDevScheduler::SetSchedulerMessage(int MessageID)
{
    // In this file 101 reports a failed layout of the boxes, 102 a failed deletion and 103 a
    // failed grid for a new date.
    m_messages.SetMessageID(MessageID);
}

void TOstraDevScheduler::PageDoubleClick(QPoint pagePos)
{
    const std::optional<TProposal> proposal = ProposeTermin(m_view, pagePos);
    if (!proposal)
        return;
    // Written directly instead of through SetSchedulerDate, so the double click causes no rebuild.
    // In the day view the date stays untouched.
    if (m_view.View != smDay)
        m_view.SchedulerDate = proposal->Day;
    // Stored before the handler runs, which can then read the proposed appointment from the
    // scheduler.
    SetTerminData(proposal->Termin);
    if (OnDataFromDblClick)
        OnDataFromDblClick(this);
}

void TOstraDevScheduler::DaysBarMouseDown(QPoint pos, Qt::MouseButton button)
{
    if (!DaysBarClick)
        return;
    const bool calendar = m_view.Type == stCalendar;
    // Days follow one another along x in the calendar and along y in the planner. The page's
    // extent is passed because the headings end where the page ends.
    const TDaysBarResult r = DaysBarNavigation(m_view, calendar ? pos.x() : pos.y(),
                                               calendar ? m_page->width() : m_page->height(), button);
    if (!r.Handled)
        return;
    if (r.DateChanged) {
        // The view is set directly so that SetSchedulerDate rebuilds once for the new view and
        // date together. As this bypasses SetViewMode, OnChangeViewMode is called below.
        m_view.View = r.View;
        SetSchedulerDate(r.Date);
        if (DaysBarClickChange)
            DaysBarClickChange(this);
    }
    if (OnChangeViewMode)
        OnChangeViewMode(this);
    if (!m_box->hasFocus())
        m_box->setFocus(Qt::MouseFocusReason);
}
