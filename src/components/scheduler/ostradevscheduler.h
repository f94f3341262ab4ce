#pragma once

#include "components/scheduler/ostradevschedulercalc.h"
#include "components/scheduler/ostradevschedulercolors.h"
#include "components/scheduler/ostradevschedulerhint.h"
#include "components/scheduler/ostradevscheduleritem.h"
#include "components/scheduler/ostradevschedulermessages.h"
#include "platform/controlbase.h"

#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TOstraDevSchedulerPage;

enum TOstraDevSchedulerStashMode
{
    stmNone,
    stmUp,
    stmDown
};

// The small arrow that tells about appointments before or after the visible hours.
class TSchedulerStashPanel : public QWidget
{
public:
    explicit TSchedulerStashPanel(QWidget* parent = nullptr);
    TOstraDevSchedulerStashMode StashMode() const { return m_mode; }
    void SetStashMode(TOstraDevSchedulerStashMode value);
    TOstraDevSchedulerType StashType() const { return m_type; }
    void SetStashType(TOstraDevSchedulerType value);
    TDateTime StashTime = NullDate; // NaN: no target
    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TOstraDevSchedulerStashMode m_mode = stmNone;
    TOstraDevSchedulerType m_type = stCalendar;
};

// The appointment planner: a title, a days bar and a scrolled page with the time grid on which
// the appointment boxes lie. Boxes live in page coordinates; the scroll area moves the page.
class TOstraDevScheduler : public QWidget
{
public:
    explicit TOstraDevScheduler(QWidget* parent = nullptr);
    ~TOstraDevScheduler() override;

    TDateTime SchedulerDate() const { return m_view.SchedulerDate; }
    // Always rebuilds, also for the same date.
    void SetSchedulerDate(TDateTime value);
    TOstraDevSchedulerType SchedulerType() const { return m_view.Type; }
    void SetSchedulerType(TOstraDevSchedulerType value);
    TOstraDevSchedulerViewMode ViewMode() const { return m_view.View; }
    void SetViewMode(TOstraDevSchedulerViewMode value);
    int TimeHourStep() const { return m_view.TimeHourStep; }
    void SetTimeHourStep(int value);
    int WorkHourStart() const { return m_workHourStart; }
    void SetWorkHourStart(int value);
    int WorkHourEnd() const { return m_workHourEnd; }
    void SetWorkHourEnd(int value);
    int ColMarginWidth() const { return m_view.ColMarginWidth; }
    void SetColMarginWidth(int value) { m_view.ColMarginWidth = value; }
    bool AutoArrangeTermine() const { return m_autoArrange; }
    void SetAutoArrangeTermine(bool value);
    bool UpdateChangeVM = true;
    bool DaysBarClick = true;
    // Both repaint the grid.
    bool FillWeekend() const { return m_fillWeekend; }
    void SetFillWeekend(bool value);
    bool ShowQuarter() const { return m_showQuarter; }
    void SetShowQuarter(bool value);
    bool SpecialDays = true;
    int Region = 0;
    // The arrows for boxes outside the visible hours; switched off they hide at once.
    bool ShowStashInfo() const { return m_showStashInfo; }
    void SetShowStashInfo(bool value);
    bool HintVisible = false; // the hover hint may be shown
    // Kept for the host; the hint has a display time of its own.
    int HintPeriod = 0;
    // The scroll box takes the focus when the mouse enters it.
    bool AutoFocused = true;
    TOstraDevSchedulerHintDesign HintDesign() const { return m_hint->HintDesign(); }
    void SetHintDesign(TOstraDevSchedulerHintDesign value) { m_hint->SetHintDesign(value); }
    bool ShowTitle() const { return !m_title->isHidden(); }
    void SetShowTitle(bool value);
    bool ShowDaysBar() const { return !m_daysBar->isHidden(); }
    void SetShowDaysBar(bool value);

    int DaysColWidth() const { return m_view.DaysColWidth; }
    TDateTime FirstDateOfView() const { return SchedulerFirstDateOfView(m_view.View, m_view.SchedulerDate); }
    TDateTime LastDateOfView() const { return SchedulerLastDateOfView(m_view.View, m_view.SchedulerDate); }
    QString TitleText() const { return m_titleText; }
    QString KWString() const { return m_kwString; }
    bool IsLoadedTermine() const { return m_loading; }
    const std::vector<TOstraDevSchedulerItem*>& Termine() const { return m_termine; }
    QScrollArea* ScrollBox() const { return m_box; }
    QWidget* Page() const;
    QWidget* DaysBar() const { return m_daysBar; }

    void RepaintScheduler(bool AUpdateTermine);
    // Switch painting off and on again; calls nest, the last EndUpdate repaints everything.
    // HideUpMode keeps the control on screen as it was (painting is off) instead of hiding it.
    void BeginUpdate(bool HideUpMode);
    void EndUpdate();
    bool Updating() const { return m_updateDepth > 0; }
    // An outside object whose "Caption" property mirrors the title text.
    QObject* DisplayControl() const { return m_displayControl; }
    void SetDisplayControl(QObject* value);
    void CreateCalendar();
    void CreatePlaner();
    // Paints the time grid of the current layout as last built, the page's picture.
    void PaintTimeGrid(QPainter& p) const;
    void ScrollToTime(TDateTime ATime);
    void ScrollToHour(int AHour);
    TDateTime TimeFromScroll() const;
    int HourFromScroll() const;
    void ReadTerminData(TOstraDevTerminData& ATerminData) const { m_termin.AssignTo(&ATerminData); }
    void SetTerminData(const TOstraDevTerminData& TerminData) { TerminData.AssignTo(&m_termin); }

    TOstraDevSchedulerItem* AddTerminData(std::unique_ptr<TOstraDevTerminData> ATerminData, bool LiveUpdate);
    void SetTerminToPos(TOstraDevSchedulerItem* ATermin);
    void ArrangeTermin(TOstraDevSchedulerItem* ATermin, bool OnlyClips);
    void UpdateTermine();
    void ClearTermine();
    void DeleteTermin(TOstraDevSchedulerItem* ATermin);
    void ExTerminDelete(TOstraDevSchedulerItem* ATermin);
    TOstraDevSchedulerItem* GetItemIndexTermin(const QString& ATerminID, int ASeriePos) const;
    // Focuses the first box of that appointment that can take the focus; false when none.
    bool SelectTerminItem(const QString& ATerminID, int ASeriePos);
    QString GetSelectedTerminID() const;
    // Marks the boxes of that appointment as selected and unmarks every other one.
    void SetItemIndexTerminID(const QString& ATerminID, int ASeriePos);
    QString GetItemIndexTerminID() const;

    // The page's menu (when ShowPopupMenu) and the menu of the boxes, prepared for one box.
    bool ShowPopupMenu() const { return m_showPopupMenu; }
    void SetShowPopupMenu(bool value);
    QMenu* SchedulerPopupMenu() const { return m_schedulerMenu; }
    QMenu* TerminPopupMenuFor(TOstraDevSchedulerItem* item);
    // Up and down indicators: counts of boxes out of view and the up indicator's target.
    TStashInfo StashInfoTermineCheck();
    const TStashInfo& StashInfo() const { return m_stash; }
    TSchedulerStashPanel* UpIndicator() const { return m_up; }
    TSchedulerStashPanel* DownIndicator() const { return m_down; }
    // The error messages 100 to 104: a beep and an error box; other numbers show nothing.
    void SetSchedulerMessage(int MessageID);
    TOstraDevSchedulerMessages& SchedulerMessages() { return m_messages; }

    // The mouse on the page and the days bar, in their coordinates.
    void PageDoubleClick(QPoint pagePos);
    void DaysBarMouseDown(QPoint pos, Qt::MouseButton button);

    TNotifyEvent OnDataFromDblClick, DaysBarClickChange, OnChangeViewMode, OnChangeSchedulerType;
    std::function<void(TOstraDevSchedulerItem*)> OnTerminDblClick, OnTerminBeforeDrag, OnTerminAfterDrag,
        OnTerminBeforeResize, OnTerminAfterResize, OnSelectTerminID;
    std::function<bool(TOstraDevSchedulerItem*)> OnBeforeDeleteTermin;
    std::function<void(const QString&)> OnAfterDeleteTermin;
    TNotifyEvent OnPopupMenuTerminAdd; // the sender is the menu entry
    std::function<void(TOstraDevSchedulerItem*)> OnPopupMenuTerminEdit;

    TOstraDevSchedulerHint* Hint() const { return m_hint; }
    TSchedulerInfoPanel* InfoPanel() const { return m_info; }
    // Fills the hint for the box and shows it near `globalPos` (when HintVisible).
    void ShowTerminHint(TOstraDevSchedulerItem* item, QPoint globalPos);

    // The colours; a change repaints the bars and the grid at once.
    TOstraDevSchedulerColors& SchedulerColors() { return m_colors; }
    void SetDefaultColors() { m_colors.SetDefaultColors(); }
    void SetTuerkisColors() { m_colors.SetTuerkisColors(); }
    void SetRustikalColors() { m_colors.SetRustikalColors(); }
    void SetSilverColors() { m_colors.SetSilverColors(); }

    // The scroll box's step for arrows and the wheel: a quarter of an hour.
    int ScrollStep() const { return std::max(1, m_view.TimeHourStep / 4); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TOstraDevSchedulerPage;
    void buildGrid();
    // Takes the grid's sizes, paints the page and rebuilds the days bar.
    void applyGrid(const TSchedulerGrid& grid);
    void paintCalendarGrid(QPainter& p) const;
    void paintPlanerGrid(QPainter& p) const;
    void rebuildDaysBar();
    void layoutChildren();
    int scrollPos() const;
    void setScrollPos(int pos);
    void placeBox(TOstraDevSchedulerItem* item);
    void applyBounds(TOstraDevSchedulerItem* item, const TLaneBox& box);
    TLaneBox laneBoxOf(TOstraDevSchedulerItem* item) const;
    void boxDropped(TOstraDevSchedulerItem* item);
    void boxResized(TOstraDevSchedulerItem* item);
    void paintDaysBar(QPainter& p);
    void colorsChanged(bool rebuild);

    TOstraDevSchedulerColors m_colors;
    TOstraDevSchedulerMessages m_messages;
    TSchedulerView m_view;
    int m_workHourStart = 6;
    int m_workHourEnd = 18;
    bool m_autoArrange = true;
    bool m_fillWeekend = true;
    bool m_showQuarter = true;
    bool m_showStashInfo = true;
    bool m_loading = false;
    QWidget* m_title = nullptr;
    QWidget* m_daysBar = nullptr;
    QScrollArea* m_box = nullptr;
    TOstraDevSchedulerPage* m_page = nullptr;
    std::vector<TOstraDevSchedulerItem*> m_termine;
    TOstraDevTerminData m_termin;
    TStashInfo m_stash;
    QString m_titleText;
    QString m_kwString;
    TSchedulerGrid m_grid;
    QString m_itemIndexID;
    bool m_showPopupMenu = true;
    QMenu* m_schedulerMenu = nullptr;
    QMenu* m_terminMenu = nullptr;
    QPointer<TOstraDevSchedulerItem> m_popupItem;
    int m_updateDepth = 0;
    QPointer<QObject> m_displayControl;
    TOstraDevSchedulerHint* m_hint = nullptr;
    TSchedulerInfoPanel* m_info = nullptr;
    TSchedulerStashPanel* m_up = nullptr;
    TSchedulerStashPanel* m_down = nullptr;
    void placeIndicator(TSchedulerStashPanel* panel, int count);
};
