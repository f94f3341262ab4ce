#pragma once

#include "components/hoverbutton.h"
#include "platform/colors.h"
#include "platform/controlbase.h"
#include "platform/datetime.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

enum TOstraDevMonthCalendarMode
{
    mcmStandard,
    mcmMultiSelect
};

enum TOstraDevMonthCalendarButtonMode
{
    bmCalBack,
    bmCalNext
};

// After a day click: the sender and the clicked date as "dd.mm.yyyy".
using TOstraDevMCOnItemClick = std::function<void(QObject* Sender, const QString& ADateStr)>;

// The colours of a month calendar. Every setter fires OnChangeColors, also for an unchanged value.
class TOstraDevMonthCalendarColors
{
public:
    TOstraDevMonthCalendarColors();
    virtual ~TOstraDevMonthCalendarColors() = default;

#define QV_CALENDAR_COLOR(Name, Index)                                                                       \
    TColor Name() const                                                                                      \
    {                                                                                                        \
        return m_colors[Index];                                                                              \
    }                                                                                                        \
    void Set##Name(TColor value)                                                                             \
    {                                                                                                        \
        set(Index, value);                                                                                   \
    }
    QV_CALENDAR_COLOR(BackColor, 0)
    QV_CALENDAR_COLOR(TextColor, 1)
    QV_CALENDAR_COLOR(FrameColor, 2)
    QV_CALENDAR_COLOR(DateBackColor, 3)
    QV_CALENDAR_COLOR(DateTextColor, 4)
    QV_CALENDAR_COLOR(WeekTextColor, 5)
    QV_CALENDAR_COLOR(SundayColor, 6)
    QV_CALENDAR_COLOR(NowFrameColor, 7)
    QV_CALENDAR_COLOR(ButtonColor, 8)
    QV_CALENDAR_COLOR(ButtonSelColor, 9)
    QV_CALENDAR_COLOR(LinkBackColor, 10)
    QV_CALENDAR_COLOR(LinkColor, 11)
    QV_CALENDAR_COLOR(LinkSelColor, 12)
    QV_CALENDAR_COLOR(QuickNowColor, 13)
#undef QV_CALENDAR_COLOR

    // All fourteen defaults, one notification.
    virtual void SetDefaultColors();
    // Copies every colour, one notification.
    void Assign(const TOstraDevMonthCalendarColors& source);

    TNotifyEvent OnChangeColors;

protected:
    void set(int index, TColor value);
    void setAll(const std::array<TColor, 14>& colors);
    void changed();

    std::array<TColor, 14> m_colors{};
};

// The data-aware calendar's colour set: its defaults leave the quick-chooser colour black.
class TOstraDevDBMonthCalendarColors : public TOstraDevMonthCalendarColors
{
public:
    TOstraDevDBMonthCalendarColors();
    void SetDefaultColors() override;
};

// The left or right arrow of the title bar.
class TCalendarButton : public THoverButton
{
public:
    explicit TCalendarButton(QWidget* parent = nullptr);

    TColor ButtonColor() const { return m_buttonColor; }
    void SetButtonColor(TColor value);
    TColor ButtonSelColor() const { return m_buttonSelColor; }
    void SetButtonSelColor(TColor value);
    TOstraDevMonthCalendarButtonMode ButtonMode() const { return m_buttonMode; }
    void SetButtonMode(TOstraDevMonthCalendarButtonMode value);
    // The colour the arrow is painted in now.
    TColor CurrentColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor m_buttonColor = RGB(85, 130, 185);
    TColor m_buttonSelColor = RGB(56, 89, 139);
    TOstraDevMonthCalendarButtonMode m_buttonMode = bmCalBack;
};

// "Heute: ..." at the bottom of a calendar.
class TCalendarTodayLink : public QWidget
{
public:
    explicit TCalendarTodayLink(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    TColor LinkBackColor() const { return m_linkBackColor; }
    void SetLinkBackColor(TColor value);
    TColor LinkColor() const { return m_linkColor; }
    void SetLinkColor(TColor value);
    TColor LinkSelColor() const { return m_linkSelColor; }
    void SetLinkSelColor(TColor value);

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_caption;
    TColor m_linkBackColor = RGB(249, 249, 249);
    TColor m_linkColor = RGB(85, 130, 185);
    TColor m_linkSelColor = RGB(56, 89, 139);
    bool m_hover = false;
};

// One day cell; Tag() is its day number.
class TCalendarItem : public QWidget
{
public:
    explicit TCalendarItem(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    bool Sunday() const { return m_sunday; }
    void SetSunday(bool value);
    bool IsToday() const { return m_isToday; }
    void SetIsToday(bool value);
    bool IsCalDate() const { return m_isCalDate; }
    void SetIsCalDate(bool value);
    bool MultiDate() const { return m_multiDate; }
    void SetMultiDate(bool value);
    void SetColors(TColor back, TColor text, TColor dateBack, TColor dateText, TColor sunday,
                   TColor nowFrame);
    int Tag = 0;

    // What the cell paints now: background, text colour and weight.
    TColor CurrentBackColor() const;
    TColor CurrentTextColor() const;
    bool CurrentBold() const;

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setFlag(bool& flag, bool value);
    QString m_caption;
    bool m_selected = false, m_sunday = false, m_isToday = false, m_isCalDate = false, m_multiDate = false;
    bool m_hover = false;
    TColor m_backColor = RGB(249, 249, 249), m_textColor = RGB(47, 74, 117),
           m_dateBackColor = RGB(96, 155, 221), m_dateTextColor = RGB(249, 249, 249),
           m_sundayColor = RGB(126, 58, 45), m_nowFrameColor = RGB(47, 74, 117);
};

// The month or year chooser laid over the day cells.
class TOstraCalendarQuickChange : public QWidget
{
public:
    explicit TOstraCalendarQuickChange(QWidget* parent = nullptr);

    int Mode() const { return m_mode; }
    void SetMode(int value); // 1 months, 2 years; other values are ignored
    TColor BackColor() const { return m_backColor; }
    void SetBackColor(TColor value);
    TColor TextColor() const { return m_textColor; }
    void SetTextColor(TColor value);
    TColor QuickNowColor() const { return m_quickNowColor; }
    void SetQuickNowColor(TColor value);
    TDateTime ExDate() const { return m_exDate; }
    void SetExDate(TDateTime value);
    int ChangeIndex = 0;
    // The chosen month (mode 1) or year (mode 2); 0 when nothing was chosen.
    int GetChangeValue() const;
    // Label 1..12.
    QLabel* Label(int index) const { return m_labels[index - 1]; }

    TNotifyEvent OnChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showTexts();
    void choose(int index);
    int m_mode = 1;
    TColor m_backColor = RGB(249, 249, 249);
    TColor m_textColor = RGB(47, 74, 117);
    TColor m_quickNowColor = RGB(204, 236, 242);
    TDateTime m_exDate = 0;
    std::array<QLabel*, 12> m_labels{};
    QStringList m_monthTexts, m_yearTexts;
    std::array<QPoint, 12> m_homes{};
};

// What the month calendar and the data-aware month calendar share: title bar, weekday header,
// week column, day cells, arrows, quick chooser and today link.
class TOstraDevCustomMonthCalendar : public QWidget
{
public:
    explicit TOstraDevCustomMonthCalendar(QWidget* parent,
                                          std::unique_ptr<TOstraDevMonthCalendarColors> colors);
    ~TOstraDevCustomMonthCalendar() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    int ItemIndex() const { return m_itemIndex; }
    virtual void SetItemIndex(int value) = 0;
    int Month() const { return m_month; }
    void SetMonth(int value);
    int Year() const { return m_year; }
    void SetYear(int value);
    TDateTime CalDate() const { return m_calDate; }
    void SetCalDate(TDateTime value);
    bool Frame() const { return m_frame; }
    void SetFrame(bool value);
    bool ShowKW() const { return m_showKW; }
    void SetShowKW(bool value);
    bool ShowTodayLink() const { return m_showTodayLink; }
    void SetShowTodayLink(bool value);
    int Region() const { return m_region; }
    void SetRegion(int value);
    TOstraDevMonthCalendarColors* CalendarColors() const { return m_colorSet.get(); }
    void SetDefaultColors();

    // True when the value's day lies in the shown month.
    bool IsDateInMonth(TDateTime ADate) const;

    // Child controls, for hosts and tests.
    TCalendarItem* Item(int day) const { return m_items[day - 1]; }
    TCalendarButton* BackButton() const { return m_backButton; }
    TCalendarButton* NextButton() const { return m_nextButton; }
    TCalendarTodayLink* TodayLink() const { return m_todayLink; }
    // The open quick chooser, or null; its mode 0 closed, 1 months, 2 years.
    TOstraCalendarQuickChange* QuickChange() const { return m_quick; }
    int QuickMode() const { return m_quickMode; }
    // The numbers of the week column, one per row.
    const std::vector<int>& WeekNumbers() const { return m_weekNumbers; }
    const QPixmap& Background() const { return m_background; }

    // The arrows and Page Up / Page Down.
    void Navigate(bool forward);
    // The today timer's step: a new day rewrites the link.
    void TodayTimer_Timer();

    TNotifyEvent OnChange;

protected:
    // Whether the cell of this date shows the selected date.
    virtual bool isCalDateCell(TDateTime date) const = 0;
    virtual void afterDayLayout() {}
    virtual void dayClicked(TCalendarItem* item) = 0;
    virtual void todayLinkClicked() = 0;
    // After the shown month moved by navigation or the quick chooser.
    virtual void shownMonthMoved() {}
    // Whether navigation moves CalDate along (else it only moves the shown month).
    virtual bool navigationMovesCalDate() const { return true; }
    void copyColorSet();
    virtual void applyColors();

    void dayLayout();
    void drawBackground();
    void takeFocus();
    void fireChange();
    void setItemIndexValue(int value) { m_itemIndex = value; }
    void setCalDateSilently(TDateTime value);
    void setCalDateValue(TDateTime value) { m_calDate = DateOf(value); }
    void closeQuickChange();
    void setQuickNowColorFixed(TColor color) { m_quickNowFixed = color; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    TColor m_backColor, m_textColor, m_frameColor, m_dateBackColor, m_dateTextColor, m_weekTextColor,
        m_sundayColor, m_nowFrameColor, m_buttonColor, m_buttonSelColor, m_linkBackColor, m_linkColor,
        m_linkSelColor, m_quickNowColor;

private:
    void cycleQuickMode();
    void quickChanged();
    void moveToMonth(int year, int month);
    void writeTodayCaption();

    QString m_caption = QStringLiteral("Monat");
    int m_itemIndex = -1;
    int m_month = 1;
    int m_year = 2000;
    TDateTime m_calDate = 0;
    bool m_frame = true;
    bool m_showKW = true;
    bool m_showTodayLink = true;
    int m_region = 0;
    std::unique_ptr<TOstraDevMonthCalendarColors> m_colorSet;
    std::array<TCalendarItem*, 31> m_items{};
    TCalendarButton* m_backButton = nullptr;
    TCalendarButton* m_nextButton = nullptr;
    TCalendarTodayLink* m_todayLink = nullptr;
    QTimer* m_todayTimer = nullptr;
    QPointer<TOstraCalendarQuickChange> m_quick;
    int m_quickMode = 0;
    TDateTime m_linkDate = 0;
    QPixmap m_background;
    std::vector<int> m_weekNumbers;
    TColor m_quickNowFixed = clNone;
};

// The month calendar: one selected date, or days toggled in the owner's list of "yyyymmdd" texts.
class TOstraDevMonthCalendar : public TOstraDevCustomMonthCalendar
{
public:
    explicit TOstraDevMonthCalendar(QWidget* parent = nullptr);

    void SetItemIndex(int value) override;
    bool ShowNaviButtons() const { return m_showNaviButtons; }
    void SetShowNaviButtons(bool value);
    TOstraDevMonthCalendarMode CalendarMode() const { return m_mode; }
    void SetCalendarMode(TOstraDevMonthCalendarMode value);
    // The owner's list; the calendar never frees it.
    QStringList* MultiSelectList() const { return m_list; }
    void SetMultiSelectList(QStringList* list) { m_list = list; }
    bool MultiSelectSort = true;

    bool MultiSelectAdd(TDateTime ASelectDate);
    bool MultiSelectAddStrings(const QStringList& ASelectStrings);
    void MultiSelectClear();
    void MultiSelectRefresh();
    // The date of a list entry; 0 without a list, for an index outside it or an entry that is no date.
    TDateTime GetMultiSelectDate(int MultiSelectIndex) const;

    TNotifyEvent OnMonthChange;
    TNotifyEvent OnTodayClicked;
    TOstraDevMCOnItemClick OnItemClick;

protected:
    bool isCalDateCell(TDateTime date) const override;
    void afterDayLayout() override;
    void dayClicked(TCalendarItem* item) override;
    void todayLinkClicked() override;
    void shownMonthMoved() override;
    bool navigationMovesCalDate() const override { return m_mode == mcmStandard; }

private:
    bool m_showNaviButtons = true;
    TOstraDevMonthCalendarMode m_mode = mcmStandard;
    QStringList* m_list = nullptr;
};

// A "yyyymmdd" entry as a date; 0 for a text that is no date.
TDateTime DayTextToDate(const QString& text);
QString DateToDayText(TDateTime date);
// The week column of a month: the ISO week of the 1st, then of each following row's Monday.
std::vector<int> MonthWeekNumbers(int year, int month);
