/*
 * Builds a month calendar from child widgets (31 reusable day cells, two arrows, a today link and
 * a month or year chooser created on demand) over a pixmap with frame, title and week numbers. The
 * shown year and month are kept apart from the calendar date, so paging can leave the date alone.
 * A change of month, date or colours updates the members, then runs dayLayout, then
 * drawBackground; that order matters because the layout produces the title and week numbers that
 * are painted. Derived classes decide which cell is marked and what a click does, so their
 * constructors run the first layout.
 */
#include "components/calendar/ostradevmonthcalendar.h"

#include "components/calendar/ostradevschedulerholidays.h"
#include "components/painting.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

QFont calendarFont(int points = 8, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Entries are addressed by position, and TOstraDevDBMonthCalendarColors treats entry 13 specially,
// so the order has to stay.
constexpr std::array<TColor, 14> kDefaultColors{
    RGB(249, 249, 249), RGB(47, 74, 117),  RGB(100, 114, 130), RGB(96, 155, 221), RGB(249, 249, 249),
    RGB(136, 149, 164), RGB(126, 58, 45),  RGB(47, 74, 117),   RGB(85, 130, 185), RGB(56, 89, 139),
    RGB(249, 249, 249), RGB(85, 130, 185), RGB(56, 89, 139),   RGB(204, 236, 242)};

QString dayHint(TDateTime date, const QString& holiday)
{
    QString hint = FormatDateTime(QStringLiteral("dddd, dd. mmmm yyyy"), date);
    if (!holiday.isEmpty())
        hint += QLatin1Char('\n') + holiday;
    return hint;
}

} // namespace

// --- helpers -----------------------------------------------------------------------------

TDateTime DayTextToDate(const QString& text)
{
    // Reads yyyymmdd and ignores whatever follows the eighth character. "20240229" gives 29
    // February 2024; "20230229" fails in TryEncodeDate and gives 0, as does any text that is too
    // short or not numeric.
    if (text.size() < 8)
        return 0;
    bool okY = false, okM = false, okD = false;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(4, 2).toInt(&okM);
    const int d = text.mid(6, 2).toInt(&okD);
    TDateTime value = 0;
    if (!okY || !okM || !okD || !TryEncodeDate(y, m, d, value))
        return 0;
    return value;
}

QString DateToDayText(TDateTime date)
{
    return FormatDateTime(QStringLiteral("yyyymmdd"), date);
}

// Gives one week number per row of the day grid: the week of the 1st, then one more after each
// Sunday that is followed by another day of the month. September 2024 starts on a Sunday, so it
// yields 35, 36, 37, 38, 39, 40, which is six rows.
std::vector<int> MonthWeekNumbers(int year, int month)
{
    std::vector<int> weeks;
    const TDateTime first = EncodeDate(year, month, 1);
    const int days = DaysInAMonth(year, month);
    weeks.push_back(WeekOfTheYear(first));
    // Stops before the last day: a month ending on a Sunday, such as June 2024, has no further
    // row, and its list ends with week 26.
    for (int d = 1; d < days; ++d) {
        const TDateTime date = first + d - 1;
        if (DayOfTheWeek(date) == 7)
            weeks.push_back(WeekOfTheYear(date + 1));
    }
    return weeks;
}

// --- colour set --------------------------------------------------------------------------

TOstraDevMonthCalendarColors::TOstraDevMonthCalendarColors()
{
    m_colors = kDefaultColors;
}

void TOstraDevMonthCalendarColors::set(int index, TColor value)
{
    m_colors[size_t(index)] = value;
    changed();
}

// Replaces the whole set with a single notification, so the calendar lays out and redraws once
// instead of once per colour.
void TOstraDevMonthCalendarColors::setAll(const std::array<TColor, 14>& colors)
{
    m_colors = colors;
    changed();
}

void TOstraDevMonthCalendarColors::changed()
{
    // The sender is passed as nullptr, so a handler must not dereference it.
    if (OnChangeColors)
        OnChangeColors(nullptr);
}

void TOstraDevMonthCalendarColors::SetDefaultColors()
{
    setAll(kDefaultColors);
}

void TOstraDevMonthCalendarColors::Assign(const TOstraDevMonthCalendarColors& source)
{
    setAll(source.m_colors);
}

TOstraDevDBMonthCalendarColors::TOstraDevDBMonthCalendarColors()
{
    m_colors[13] = clBlack;
}

void TOstraDevDBMonthCalendarColors::SetDefaultColors()
{
    std::array<TColor, 14> colors = kDefaultColors;
    // Entry 13 survives the reset with its current value, be it the black from the constructor or
    // a colour set later; the other thirteen return to the defaults.
    colors[13] = m_colors[13];
    setAll(colors);
}

// --- arrow button ------------------------------------------------------------------------

TCalendarButton::TCalendarButton(QWidget* parent) : THoverButton(parent)
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Einen Monat zurück"));
}

void TCalendarButton::SetButtonColor(TColor value)
{
    if (value != m_buttonColor) {
        m_buttonColor = value;
        update();
    }
}

void TCalendarButton::SetButtonSelColor(TColor value)
{
    if (value != m_buttonSelColor) {
        m_buttonSelColor = value;
        update();
    }
}

void TCalendarButton::SetButtonMode(TOstraDevMonthCalendarButtonMode value)
{
    // An unchanged mode returns before the tooltip is set, which is why the constructor sets the
    // tooltip for the initial mode itself.
    if (value == m_buttonMode)
        return;
    m_buttonMode = value;
    setToolTip(value == bmCalBack ? QStringLiteral("Einen Monat zurück") : QStringLiteral("Einen Monat vor"));
    update();
}

TColor TCalendarButton::CurrentColor() const
{
    // The highlight applies only while the pointer is over the button and it is not held down, so
    // pressing shows as a change back to the plain colour.
    return Hovered() && !Pressed() ? m_buttonSelColor : m_buttonColor;
}

void TCalendarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_buttonMode == bmCalBack)
        FillTriangle(p, {12, 4}, {4, 8}, {12, 12}, CurrentColor());
    else
        FillTriangle(p, {4, 4}, {4, 12}, {12, 8}, CurrentColor());
}

// --- today link --------------------------------------------------------------------------

TCalendarTodayLink::TCalendarTodayLink(QWidget* parent) : QWidget(parent)
{
    resize(100, 14);
    setCursor(Qt::PointingHandCursor);
    m_caption = QStringLiteral("Heute: ") + FormatDateTime(QStringLiteral("dd. mmmm yyyy"), Date());
    setToolTip(QStringLiteral("Zum aktuellen Datum wechseln"));
}

void TCalendarTodayLink::SetCaption(const QString& value)
{
    m_caption = value;
    update();
}

void TCalendarTodayLink::SetLinkBackColor(TColor value)
{
    m_linkBackColor = value;
    update();
}

void TCalendarTodayLink::SetLinkColor(TColor value)
{
    m_linkColor = value;
    update();
}

void TCalendarTodayLink::SetLinkSelColor(TColor value)
{
    m_linkSelColor = value;
    update();
}

void TCalendarTodayLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_linkBackColor));
    QFont font = calendarFont();
    font.setUnderline(m_hover);
    p.setFont(font);
    DrawText(p, QRect(0, 0, width(), height()), m_caption, tfCenter | tfSingleLine,
             m_hover ? m_linkSelColor : m_linkColor);
}

void TCalendarTodayLink::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void TCalendarTodayLink::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void TCalendarTodayLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt delivers the release to the widget that was pressed even when the pointer has left it.
    // Testing the position lets the user cancel a click by dragging off the link.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

// --- day cell ----------------------------------------------------------------------------

TCalendarItem::TCalendarItem(QWidget* parent) : QWidget(parent)
{
    resize(18, 16);
    setCursor(Qt::PointingHandCursor);
    setFont(calendarFont());
}

void TCalendarItem::SetCaption(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed != m_caption) {
        m_caption = trimmed;
        update();
    }
}

// Schedules a repaint only for a real change. The layout runs through these setters for all the
// cells, including those whose state stays the same.
void TCalendarItem::setFlag(bool& flag, bool value)
{
    if (flag != value) {
        flag = value;
        update();
    }
}

void TCalendarItem::SetSelected(bool value)
{
    setFlag(m_selected, value);
}
void TCalendarItem::SetSunday(bool value)
{
    setFlag(m_sunday, value);
}
void TCalendarItem::SetIsToday(bool value)
{
    setFlag(m_isToday, value);
}
void TCalendarItem::SetIsCalDate(bool value)
{
    setFlag(m_isCalDate, value);
}
void TCalendarItem::SetMultiDate(bool value)
{
    setFlag(m_multiDate, value);
}

void TCalendarItem::SetColors(TColor back, TColor text, TColor dateBack, TColor dateText, TColor sunday,
                              TColor nowFrame)
{
    if (back == m_backColor && text == m_textColor && dateBack == m_dateBackColor &&
        dateText == m_dateTextColor && sunday == m_sundayColor && nowFrame == m_nowFrameColor)
        return;
    m_backColor = back;
    m_textColor = text;
    m_dateBackColor = dateBack;
    m_dateTextColor = dateText;
    m_sundayColor = sunday;
    m_nowFrameColor = nowFrame;
    update();
}

// The calendar date and a multi-selected day share one look. Both take precedence over the
// ordinary background, and CurrentTextColor follows the same order.
TColor TCalendarItem::CurrentBackColor() const
{
    return m_isCalDate || m_multiDate ? m_dateBackColor : m_backColor;
}

TColor TCalendarItem::CurrentTextColor() const
{
    // Tested before the Sunday flag: a marked holiday or Sunday is written in the date text
    // colour, since the Sunday colour is meant for the plain background.
    if (m_isCalDate || m_multiDate)
        return m_dateTextColor;
    return m_sunday ? m_sundayColor : m_textColor;
}

bool TCalendarItem::CurrentBold() const
{
    return m_hover || m_isCalDate || m_multiDate;
}

void TCalendarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(CurrentBackColor()));
    if (m_isToday) {
        p.setPen(ToQColor(m_nowFrameColor));
        // With a one-pixel pen drawRect covers one pixel more than the given size, so this frame
        // spans x 0 to 17 and just fits the 18-pixel cell. The dotted selection frame below spans
        // x 1 to 16 and y 2 to 14, inside it, and both stay visible together.
        p.drawRect(0, 1, 17, 14);
    }
    QFont font = calendarFont(8, CurrentBold());
    p.setFont(font);
    DrawText(p, QRect(0, 0, width() - 2, height()), m_caption, tfRight | tfVCenter | tfSingleLine,
             CurrentTextColor());
    if (m_selected) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawRect(1, 2, 15, 12);
    }
}

void TCalendarItem::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void TCalendarItem::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void TCalendarItem::mouseReleaseEvent(QMouseEvent* event)
{
    update();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}

// --- quick chooser -----------------------------------------------------------------------

TOstraCalendarQuickChange::TOstraCalendarQuickChange(QWidget* parent) : QWidget(parent)
{
    resize(170, 166);
    // Qt may skip erasing the widget because paintEvent fills the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 12; ++i) {
        auto* label = new QLabel(this);
        label->setAutoFillBackground(true);
        label->setFont(calendarFont());
        // The 1-based number is how eventFilter finds out which label an event belongs to.
        label->setProperty("Tag", i + 1);
        // Three columns 55 pixels apart and four rows 25 apart: i = 4, the fifth label, lands at
        // (67, 37). The home position is remembered because hovering shifts the label and leaving
        // has to restore it exactly.
        m_homes[size_t(i)] = QPoint(12 + 55 * (i % 3), 12 + 25 * (i / 3));
        label->move(m_homes[size_t(i)]);
        label->setAttribute(Qt::WA_Hover);
        label->installEventFilter(this);
        m_labels[size_t(i)] = label;
    }
    SetExDate(Now());
    showTexts();
}

void TOstraCalendarQuickChange::SetMode(int value)
{
    // Mode 1 offers months and mode 2 years; other values leave the current mode in place.
    if (value != 1 && value != 2)
        return;
    m_mode = value;
    showTexts();
}

void TOstraCalendarQuickChange::SetBackColor(TColor value)
{
    m_backColor = value;
    showTexts();
    update();
}

void TOstraCalendarQuickChange::SetTextColor(TColor value)
{
    m_textColor = value;
    showTexts();
}

void TOstraCalendarQuickChange::SetQuickNowColor(TColor value)
{
    m_quickNowColor = value;
    showTexts();
}

// Prepares both text lists at once, so SetMode can switch between them without the date. The month
// names are taken from the first days of an arbitrary year, as only the month part is formatted.
void TOstraCalendarQuickChange::SetExDate(TDateTime value)
{
    m_exDate = value;
    m_monthTexts.clear();
    m_yearTexts.clear();
    const int year = YearOf(value);
    for (int i = 1; i <= 12; ++i) {
        m_monthTexts << FormatDateTime(QStringLiteral("mmm"), EncodeDate(2000, i, 1));
        // Covers six years back to five years ahead: for 2024 the list runs from 2018 (i = 1) to
        // 2029 (i = 12). The year itself falls on i = 7, the fixed position that showTexts
        // highlights in year mode.
        m_yearTexts << QString::number(year + i - 7);
    }
    showTexts();
}

void TOstraCalendarQuickChange::showTexts()
{
    // Without texts there is nothing to index; the colour and mode setters may come here before
    // SetExDate has filled the lists.
    if (m_monthTexts.isEmpty())
        return;
    const int current = m_mode == 1 ? MonthOf(m_exDate) : 7;
    for (int i = 0; i < 12; ++i) {
        QLabel* label = m_labels[size_t(i)];
        label->setText(m_mode == 1 ? m_monthTexts[i] : m_yearTexts[i]);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, ToQColor(i + 1 == current ? m_quickNowColor : m_backColor));
        pal.setColor(QPalette::WindowText, ToQColor(m_textColor));
        label->setPalette(pal);
        label->adjustSize();
    }
}

// Returns a month number or a full year, depending on the mode. 0 stands for no choice, which
// quickChanged takes as closing without moving the calendar.
int TOstraCalendarQuickChange::GetChangeValue() const
{
    if (ChangeIndex < 1 || ChangeIndex > 12)
        return 0;
    if (m_mode == 1)
        return ChangeIndex;
    return m_yearTexts.value(ChangeIndex - 1).toInt();
}

void TOstraCalendarQuickChange::choose(int index)
{
    // Stored before the notification because the handler reads the choice back through
    // GetChangeValue.
    ChangeIndex = index;
    if (OnChange)
        OnChange(this);
}

bool TOstraCalendarQuickChange::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return false;
    const int index = label->property("Tag").toInt();
    switch (event->type()) {
    case QEvent::Enter: {
        // Moves relative to the home position, not the current one, so repeated enter events do
        // not make the label drift. The shift to the left makes up for part of the extra width of
        // the larger bold text.
        label->move(m_homes[size_t(index - 1)] - QPoint(3, 0));
        label->setFont(calendarFont(9, true));
        label->adjustSize();
        break;
    }
    case QEvent::Leave:
        label->move(m_homes[size_t(index - 1)]);
        label->setFont(calendarFont());
        label->adjustSize();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            choose(index);
            // Consumed here: passed on, the release could reach the chooser's own
            // mouseReleaseEvent, which would report index 0 and so cancel the choice.
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void TOstraCalendarQuickChange::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_backColor));
}

void TOstraCalendarQuickChange::mouseReleaseEvent(QMouseEvent* event)
{
    // A click beside the labels counts as no choice and makes the owner close the chooser.
    if (event->button() == Qt::LeftButton)
        choose(0);
}

// --- the shared calendar -----------------------------------------------------------------

TOstraDevCustomMonthCalendar::TOstraDevCustomMonthCalendar(
    QWidget* parent, std::unique_ptr<TOstraDevMonthCalendarColors> colors)
    : QWidget(parent), m_colorSet(std::move(colors))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // A widget that is not shown yet gets its resize event later, so resizeEvent does not run
    // before the button and link it positions have been created.
    resize(170, 166);

    const TDateTime today = Date();
    m_calDate = today;
    m_year = YearOf(today);
    m_month = MonthOf(today);
    m_itemIndex = DayOf(today);

    m_backButton = new TCalendarButton(this);
    m_backButton->move(2, 2);
    m_backButton->OnClick = [this](QObject*) { Navigate(false); };
    m_nextButton = new TCalendarButton(this);
    m_nextButton->SetButtonMode(bmCalNext);
    m_nextButton->move(width() - 18, 2);
    m_nextButton->OnClick = [this](QObject*) { Navigate(true); };
    // The cells are created once for the longest month and reused for every month; the layout
    // shows, moves and hides them. Tag holds the day of the month and stays fixed.
    for (int i = 0; i < 31; ++i) {
        auto* item = new TCalendarItem(this);
        item->Tag = i + 1;
        item->hide();
        // The cast relies on TCalendarItem passing itself as the sender of OnClick.
        item->OnClick = [this](QObject* sender) { dayClicked(static_cast<TCalendarItem*>(sender)); };
        m_items[size_t(i)] = item;
    }
    m_todayLink = new TCalendarTodayLink(this);
    m_todayLink->setGeometry(4, height() - 18, width() - 8, 14);
    m_todayLink->OnClick = [this](QObject*) { todayLinkClicked(); };
    m_linkDate = today;
    m_todayTimer = new QTimer(this);
    // The date is polled, so the link's caption follows midnight within about five seconds.
    m_todayTimer->setInterval(5000);
    connect(m_todayTimer, &QTimer::timeout, this, [this] { TodayTimer_Timer(); });
    m_todayTimer->start();

    m_colorSet->OnChangeColors = [this](QObject*) { applyColors(); };
    // Only copies the colours. applyColors would also run the day layout, whose virtual calls
    // cannot reach the derived class during this constructor.
    copyColorSet();
    // The day layout asks the concrete calendar: its constructor runs it.
}

TOstraDevCustomMonthCalendar::~TOstraDevCustomMonthCalendar()
{
    // The handler captures this, and the colour set is destroyed only after this body; a late
    // notification would otherwise reach a calendar in destruction.
    m_colorSet->OnChangeColors = nullptr;
}

// Takes the colours of the colour set; a fixed quick-change colour stays.
void TOstraDevCustomMonthCalendar::copyColorSet()
{
    const auto& c = *m_colorSet;
    m_backColor = c.BackColor();
    m_textColor = c.TextColor();
    m_frameColor = c.FrameColor();
    m_dateBackColor = c.DateBackColor();
    m_dateTextColor = c.DateTextColor();
    m_weekTextColor = c.WeekTextColor();
    m_sundayColor = c.SundayColor();
    m_nowFrameColor = c.NowFrameColor();
    m_buttonColor = c.ButtonColor();
    m_buttonSelColor = c.ButtonSelColor();
    m_linkBackColor = c.LinkBackColor();
    m_linkColor = c.LinkColor();
    m_linkSelColor = c.LinkSelColor();
    // clNone means that no fixed colour was given.
    if (m_quickNowFixed == clNone)
        m_quickNowColor = c.QuickNowColor();
}

// The copy comes first because dayLayout hands these members to the cells and drawBackground
// paints with them. An open chooser is closed by the layout and takes the new colours the next
// time it is opened.
void TOstraDevCustomMonthCalendar::applyColors()
{
    copyColorSet();
    dayLayout();
    for (TCalendarButton* b : {m_backButton, m_nextButton}) {
        b->SetButtonColor(m_buttonColor);
        b->SetButtonSelColor(m_buttonSelColor);
    }
    m_todayLink->SetLinkBackColor(m_linkBackColor);
    m_todayLink->SetLinkColor(m_linkColor);
    m_todayLink->SetLinkSelColor(m_linkSelColor);
    drawBackground();
}

void TOstraDevCustomMonthCalendar::SetDefaultColors()
{
    m_colorSet->SetDefaultColors();
}

void TOstraDevCustomMonthCalendar::SetCaption(const QString& value)
{
    m_caption = value;
    drawBackground();
}

// Changes only the shown month; the calendar date and the item index keep their values, and
// OnChange is not fired. The value has to be 1 to 12, since the layout encodes a date from it.
void TOstraDevCustomMonthCalendar::SetMonth(int value)
{
    if (value == m_month)
        return;
    closeQuickChange();
    m_month = value;
    dayLayout();
    drawBackground();
}

void TOstraDevCustomMonthCalendar::SetYear(int value)
{
    if (value == m_year)
        return;
    closeQuickChange();
    m_year = value;
    dayLayout();
    drawBackground();
}

// Sets the date without its time of day and brings year, month and item index in line with it, so
// the shown month follows the date. OnChange is left to the caller: SetCalDate fires it at once,
// while the field-bound calendar first writes the field.
void TOstraDevCustomMonthCalendar::setCalDateSilently(TDateTime value)
{
    closeQuickChange();
    m_calDate = DateOf(value);
    m_year = YearOf(m_calDate);
    m_month = MonthOf(m_calDate);
    m_itemIndex = DayOf(m_calDate);
    dayLayout();
    drawBackground();
}

void TOstraDevCustomMonthCalendar::SetCalDate(TDateTime value)
{
    setCalDateSilently(value);
    fireChange();
}

void TOstraDevCustomMonthCalendar::fireChange()
{
    if (OnChange)
        OnChange(this);
}

void TOstraDevCustomMonthCalendar::SetFrame(bool value)
{
    if (value == m_frame)
        return;
    m_frame = value;
    dayLayout();
    drawBackground();
}

void TOstraDevCustomMonthCalendar::SetShowKW(bool value)
{
    if (value == m_showKW)
        return;
    m_showKW = value;
    // These two widths are the ones drawBackground uses for frame and title, so they have to be
    // changed together.
    resize(value ? 170 : 162, height());
    dayLayout();
    drawBackground();
}

void TOstraDevCustomMonthCalendar::SetShowTodayLink(bool value)
{
    if (value == m_showTodayLink)
        return;
    m_showTodayLink = value;
    // The 18 pixels of difference are the strip at the bottom in which resizeEvent places the
    // link.
    resize(width(), value ? 166 : 148);
    drawBackground();
    m_todayLink->setVisible(value);
}

void TOstraDevCustomMonthCalendar::SetRegion(int value)
{
    // A region above 17 is ignored and the previous one stays in force.
    if (value == m_region || value > 17)
        return;
    m_region = value;
    dayLayout();
    drawBackground();
}

bool TOstraDevCustomMonthCalendar::IsDateInMonth(TDateTime ADate) const
{
    if (IsNullDate(ADate))
        return false;
    // Whole days: a moment later on the month's last day still belongs to the month.
    const TDateTime day = DateOf(ADate);
    const TDateTime first = EncodeDate(m_year, m_month, 1);
    const TDateTime last = EncodeDate(m_year, m_month, DaysInAMonth(m_year, m_month));
    return day >= first && day <= last;
}

// Lays the reused cells out for the shown month and computes the caption and week numbers, so a
// drawBackground has to follow for the title to match. It closes the chooser first, which would
// otherwise cover a month it was not opened for.
void TOstraDevCustomMonthCalendar::dayLayout()
{
    closeQuickChange();
    m_caption = FormatDateTime(QStringLiteral("mmmm yyyy"), EncodeDate(m_year, m_month, 1));
    const int rowStart = m_showKW ? 24 : 4;
    const int sundayX = m_showKW ? 124 : 104;
    const TDateTime first = EncodeDate(m_year, m_month, 1);
    const int weekday = DayOfTheWeek(first);
    // Column of the 1st, with weekday 1 for Monday and 7 for Sunday. August 2024 starts on a
    // Thursday (4), which gives x = 84 with week numbers and 64 without.
    int x = m_showKW ? 20 * weekday + 4 : 20 * weekday - 16;
    int y = 38;
    const int days = DaysInAMonth(m_year, m_month);
    const TDateTime today = Date();
    for (int i = 1; i <= 31; ++i) {
        TCalendarItem* item = m_items[size_t(i - 1)];
        // Every state of the previous month is cleared before the length check, so cells beyond
        // the end of a short month stay hidden and keep no old marks.
        item->SetSunday(false);
        item->SetIsToday(false);
        item->SetIsCalDate(false);
        item->SetMultiDate(false);
        item->SetSelected(false);
        item->hide();
        if (i > days)
            continue;
        const TDateTime date = first + i - 1;
        const QString holiday = GetHolidayName(m_region, date);
        // Holidays get the Sunday colour; real Sundays are added below, where the column is known.
        item->SetSunday(!holiday.isEmpty());
        item->SetCaption(QString::number(i));
        item->move(x, y);
        item->SetColors(m_backColor, m_textColor, m_dateBackColor, m_dateTextColor, m_sundayColor,
                        m_nowFrameColor);
        item->SetIsToday(date == today);
        item->SetIsCalDate(isCalDateCell(date));
        item->setToolTip(dayHint(date, holiday));
        item->show();
        // sundayX is the x of the Saturday column, so only a cell to the right of it is a Sunday.
        // With week numbers, Saturday is at 124 and Sunday at 144; the next day then starts at 24,
        // one row of 18 pixels lower.
        if (x > sundayX) {
            item->SetSunday(true);
            x = rowStart;
            y += 18;
        } else {
            x += 20;
        }
    }
    m_weekNumbers = MonthWeekNumbers(m_year, m_month);
    // Comes last because multi-select mode marks its days on the finished cells; done earlier, the
    // reset in the loop would wipe the marks.
    afterDayLayout();
}

// Paints everything but the child widgets into a pixmap that paintEvent merely copies. A change to
// caption, colours, frame, focus or week numbers therefore becomes visible only after a call of
// this method; update() alone would show the old picture.
void TOstraDevCustomMonthCalendar::drawBackground()
{
    const int w = m_showKW ? 170 : 162;
    // At least one pixel high, because a painter cannot work on an empty pixmap.
    m_background = QPixmap(std::max(w, width()), std::max(1, height()));
    QPainter p(&m_background);
    p.fillRect(m_background.rect(), ToQColor(m_backColor));
    if (m_frame) {
        p.setPen(ToQColor(m_frameColor));
        p.drawRect(0, 0, w - 1, height() - 1);
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawRect(2, 2, w - 5, height() - 5);
    }
    const TDateTime today = Date();
    const bool current = YearOf(today) == m_year && MonthOf(today) == m_month;
    // The title bar is bluish when the shown month contains today and greenish for other months.
    if (current) {
        GradientFill(p, RectLTRB(2, 2, w - 2, 6), RGB(220, 235, 251), RGB(191, 217, 236), true);
        GradientFill(p, RectLTRB(2, 6, w - 2, 18), RGB(175, 208, 230), RGB(206, 228, 250), true);
    } else {
        GradientFill(p, RectLTRB(2, 2, w - 2, 6), RGB(213, 239, 213), RGB(175, 225, 176), true);
        GradientFill(p, RectLTRB(2, 6, w - 2, 18), RGB(158, 218, 158), RGB(179, 226, 179), true);
    }
    const QFont font = calendarFont();
    p.setFont(font);
    const int th = TextHeight(font);
    DrawText(p, QRect(0, 9 - th / 2, w, th), m_caption, tfCenter | tfSingleLine, clBlack);

    const int o = m_showKW ? 20 : 0;
    const char* names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    for (int i = 0; i < 7; ++i)
        DrawText(p, QRect(o + 8 + 20 * i, 20, 30, th), QString::fromLatin1(names[i]), tfLeft | tfSingleLine,
                 i == 6 ? m_sundayColor : clBlack);
    p.setPen(ToQColor(m_weekTextColor));
    p.drawLine(4, 36, w - 5, 36);
    if (m_showKW) {
        DrawText(p, QRect(6, 20, 30, th), QStringLiteral("Kw"), tfLeft | tfSingleLine, m_weekTextColor);
        // Starts two pixels below the first cell row at 38 and uses the same step of 18 as
        // dayLayout; a different row height there would shift the numbers against their weeks.
        int y = 40;
        for (int week : m_weekNumbers) {
            DrawText(p, RectLTRB(0, y, 18, y + th), QString::number(week), tfRight | tfSingleLine,
                     m_weekTextColor);
            y += 18;
        }
    }
    p.end();
    update();
}

void TOstraDevCustomMonthCalendar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

void TOstraDevCustomMonthCalendar::resizeEvent(QResizeEvent*)
{
    m_nextButton->move(width() - 18, 2);
    m_todayLink->setGeometry(4, height() - 18, width() - 8, 14);
    drawBackground();
}

void TOstraDevCustomMonthCalendar::takeFocus()
{
    // Does nothing for a disabled calendar or one whose focus policy is NoFocus, so such a
    // calendar can be clicked without taking the focus from another control.
    if (focusPolicy() != Qt::NoFocus && isEnabled() && !hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void TOstraDevCustomMonthCalendar::Navigate(bool forward)
{
    takeFocus();
    // While the chooser is open the arrows and page keys step through its modes instead of the
    // months: forward goes from months to years and then closes it, backward from years to months
    // and then closes it.
    if (m_quickMode != 0) {
        if (forward)
            m_quickMode = m_quickMode == 1 ? 2 : 0;
        else
            m_quickMode = m_quickMode == 2 ? 1 : 0;
        if (m_quickMode == 0)
            closeQuickChange();
        else if (m_quick)
            m_quick->SetMode(m_quickMode);
        return;
    }
    int month = m_month + (forward ? 1 : -1);
    int year = m_year;
    // Carries into the neighbouring year: forward from December 2024 gives January 2025, back from
    // January 2024 gives December 2023.
    if (month > 12) {
        month = 1;
        ++year;
    } else if (month < 1) {
        month = 12;
        --year;
    }
    moveToMonth(year, month);
}

void TOstraDevCustomMonthCalendar::moveToMonth(int year, int month)
{
    if (navigationMovesCalDate()) {
        // The day is cut to the length of the target month: from 31 March the calendar date moves
        // to 30 April. Going on to May gives 30 May, since the original day is not remembered.
        const int day = std::min(DayOf(m_calDate), DaysInAMonth(year, month));
        SetCalDate(EncodeDate(year, month, day));
    } else {
        m_year = year;
        m_month = month;
        dayLayout();
        drawBackground();
    }
    // Called in both cases and after the layout, so a listener sees the new month already in
    // place.
    shownMonthMoved();
}

void TOstraDevCustomMonthCalendar::closeQuickChange()
{
    m_quickMode = 0;
    if (m_quick) {
        m_quick->OnChange = nullptr;
        m_quick->hide();
        // The chooser may be closing from within its own click handler, so it is deleted only once
        // control is back in the event loop. Clearing m_quick at once lets a new chooser be
        // created before then.
        m_quick->deleteLater();
        m_quick = nullptr;
    }
}

// Successive clicks on the title go from closed to months, to years and back to closed. The
// chooser object is created for the first step and reused for the second.
void TOstraDevCustomMonthCalendar::cycleQuickMode()
{
    const int mode = (m_quickMode + 1) % 3;
    if (mode == 0) {
        closeQuickChange();
        return;
    }
    if (!m_quick) {
        m_quick = new TOstraCalendarQuickChange(this);
        m_quick->SetBackColor(m_backColor);
        m_quick->SetTextColor(m_textColor);
        m_quick->SetQuickNowColor(m_quickNowFixed == clNone ? m_quickNowColor : m_quickNowFixed);
        m_quick->OnChange = [this](QObject*) { quickChanged(); };
    }
    const int h = m_showTodayLink ? height() - 18 : height();
    // Starts below the title, which stays clickable for the next step, and ends above the today
    // link. At the default height of 166 with the link, h is 148 and the chooser 126 pixels high.
    m_quick->setGeometry(2, 20, width() - 4, h - 22);
    m_quick->SetMode(mode);
    m_quick->SetExDate(EncodeDate(m_year, m_month, 1));
    m_quick->show();
    m_quick->raise();
    m_quickMode = mode;
}

void TOstraDevCustomMonthCalendar::quickChanged()
{
    // Value and mode are read before closing, because closeQuickChange resets the mode and drops
    // the chooser.
    const int value = m_quick ? m_quick->GetChangeValue() : 0;
    const int mode = m_quickMode;
    closeQuickChange();
    if (value > 0) {
        // Only the chosen part changes: picking 2021 while March 2024 is shown leads to March
        // 2021.
        const int year = mode == 2 ? value : m_year;
        const int month = mode == 1 ? value : m_month;
        moveToMonth(year, month);
    }
}

void TOstraDevCustomMonthCalendar::TodayTimer_Timer()
{
    // While the link is hidden m_linkDate is left as it is, so the first tick after it is shown
    // again notices a changed day and rewrites the caption.
    if (!m_showTodayLink)
        return;
    const TDateTime today = Date();
    if (today != m_linkDate) {
        m_linkDate = today;
        writeTodayCaption();
    }
}

void TOstraDevCustomMonthCalendar::writeTodayCaption()
{
    m_todayLink->SetCaption(QStringLiteral("Heute: ") +
                            FormatDateTime(QStringLiteral("dd. mmmm yyyy"), Date()));
}

void TOstraDevCustomMonthCalendar::mousePressEvent(QMouseEvent*)
{
    takeFocus();
}

void TOstraDevCustomMonthCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Only the title strip between the two arrows opens or switches the chooser; 18 pixels on
    // either side are left to the buttons.
    if (event->button() == Qt::LeftButton && pos.x() >= 18 && pos.x() <= width() - 18 && pos.y() >= 0 &&
        pos.y() <= 18)
        cycleQuickMode();
}

void TOstraDevCustomMonthCalendar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        closeQuickChange();
        break;
    case Qt::Key_PageUp:
        Navigate(false);
        break;
    case Qt::Key_PageDown:
        Navigate(true);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Handled keys end here. Escape is consumed even when no chooser is open, so it does not reach
    // a surrounding dialog, which would close on it.
    event->accept();
}

// The dotted focus frame is part of the pixmap, so gaining or losing the focus needs a redraw.
void TOstraDevCustomMonthCalendar::focusInEvent(QFocusEvent*)
{
    drawBackground();
}

void TOstraDevCustomMonthCalendar::focusOutEvent(QFocusEvent*)
{
    drawBackground();
}

// --- the month calendar ------------------------------------------------------------------

TOstraDevMonthCalendar::TOstraDevMonthCalendar(QWidget* parent)
    : TOstraDevCustomMonthCalendar(parent, std::make_unique<TOstraDevMonthCalendarColors>())
{
    dayLayout();
    drawBackground();
}

bool TOstraDevMonthCalendar::isCalDateCell(TDateTime date) const
{
    // Marks a day only in standard mode and only with an item index of 0 or more; setting the
    // index to -1 removes the mark while the calendar date keeps its value.
    return m_mode == mcmStandard && date == CalDate() && ItemIndex() >= 0;
}

void TOstraDevMonthCalendar::afterDayLayout()
{
    if (m_mode == mcmMultiSelect)
        MultiSelectRefresh();
}

void TOstraDevMonthCalendar::SetItemIndex(int value)
{
    setItemIndexValue(value);
    if (value < 0) {
        // Repeats the layout so that isCalDateCell sees the negative index and the mark
        // disappears; the date is unchanged, and OnChange is not fired.
        dayLayout();
        return;
    }
    // An index beyond the month's end means its last day: 31 in February 2023 becomes the 28th. In
    // standard mode setCalDateSilently then lowers the item index to that day as well.
    const int day = std::min(value, DaysInAMonth(Year(), Month()));
    const TDateTime date = EncodeDate(Year(), Month(), day);
    if (m_mode == mcmStandard) {
        setCalDateSilently(date);
    } else {
        // Only the date is taken: the shown month and the cells stay as they are.
        setCalDateValue(date);
    }
    fireChange();
}

void TOstraDevMonthCalendar::SetShowNaviButtons(bool value)
{
    m_showNaviButtons = value;
    BackButton()->setVisible(value);
    NextButton()->setVisible(value);
}

void TOstraDevMonthCalendar::SetCalendarMode(TOstraDevMonthCalendarMode value)
{
    if (value == m_mode)
        return;
    m_mode = value;
    dayLayout();
    setItemIndexValue(-1);
    // The second layout is needed because the mark depends on the item index, which has just been
    // dropped. After a change of mode no day is marked until a date or an index is set.
    dayLayout();
}

void TOstraDevMonthCalendar::dayClicked(TCalendarItem* item)
{
    takeFocus();
    // Computed before the selection changes, since an OnChange handler may move the shown month,
    // and OnItemClick has to report the day that was clicked.
    const TDateTime date = EncodeDate(Year(), Month(), item->Tag);
    // With a list the click toggles the day: it is added to or removed from the list and only this
    // cell is updated, without a layout or OnChange. Without a list, multi-select mode falls back
    // to setting the date.
    if (m_mode == mcmMultiSelect && m_list) {
        setItemIndexValue(-1);
        const QString text = DateToDayText(date);
        const int at = int(m_list->indexOf(text));
        if (at < 0) {
            m_list->append(text);
            if (MultiSelectSort)
                m_list->sort();
            item->SetMultiDate(true);
        } else {
            m_list->removeAt(at);
            item->SetMultiDate(false);
        }
    } else {
        SetItemIndex(item->Tag);
    }
    if (OnItemClick)
        OnItemClick(this, DateToStr(date));
}

void TOstraDevMonthCalendar::todayLinkClicked()
{
    takeFocus();
    // Moves the shown month along with the date and fires OnChange, before OnTodayClicked. The
    // entries of a multi-select list are not touched.
    SetCalDate(Date());
    if (OnTodayClicked)
        OnTodayClicked(this);
}

void TOstraDevMonthCalendar::shownMonthMoved()
{
    if (OnMonthChange)
        OnMonthChange(this);
}

// Returns true when the day is in the list afterwards, even if it was there before; false means no
// list or a null date. The time of day is dropped by the text form, so two moments of one day make
// one entry.
bool TOstraDevMonthCalendar::MultiSelectAdd(TDateTime ASelectDate)
{
    closeQuickChange();
    if (!m_list || IsNullDate(ASelectDate))
        return false;
    const QString text = DateToDayText(ASelectDate);
    if (!m_list->contains(text)) {
        m_list->append(text);
        if (MultiSelectSort)
            m_list->sort();
    }
    // Days of other months need no refresh now; their marks are set by the layout when that month
    // is shown.
    if (IsDateInMonth(ASelectDate))
        MultiSelectRefresh();
    return true;
}

// Accepts dates in the form TryStrToDate reads, not the list's own yyyymmdd form. Strings that
// cannot be read are skipped without notice, and the result is true whenever a list exists, even
// if nothing was added.
bool TOstraDevMonthCalendar::MultiSelectAddStrings(const QStringList& ASelectStrings)
{
    closeQuickChange();
    if (!m_list)
        return false;
    bool added = false;
    for (const QString& s : ASelectStrings) {
        TDateTime date = 0;
        if (!TryStrToDate(s, date))
            continue;
        const QString text = DateToDayText(date);
        if (!m_list->contains(text)) {
            m_list->append(text);
            added = true;
        }
    }
    // Sorting and refreshing wait until all strings are in, and are left out if each one was a
    // duplicate or unreadable.
    if (added) {
        if (MultiSelectSort)
            m_list->sort();
        MultiSelectRefresh();
    }
    return true;
}

void TOstraDevMonthCalendar::MultiSelectClear()
{
    closeQuickChange();
    if (!m_list)
        return;
    m_list->clear();
    MultiSelectRefresh();
}

void TOstraDevMonthCalendar::MultiSelectRefresh()
{
    if (!m_list)
        return;
    const int days = DaysInAMonth(Year(), Month());
    // Sets the mark both ways, so days that are no longer in the list lose it without a new
    // layout.
    for (int day = 1; day <= days; ++day)
        Item(day)->SetMultiDate(m_list->contains(DateToDayText(EncodeDate(Year(), Month(), day))));
}

TDateTime TOstraDevMonthCalendar::GetMultiSelectDate(int MultiSelectIndex) const
{
    // An index outside the list gives 0, and so does an entry that DayTextToDate cannot read; the
    // caller cannot tell the two apart.
    if (!m_list || MultiSelectIndex < 0 || MultiSelectIndex >= m_list->size())
        return 0;
    return DayTextToDate(m_list->at(MultiSelectIndex));
}
