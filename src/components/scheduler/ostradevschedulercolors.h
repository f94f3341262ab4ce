/*
 * Defines the scheduler's colour set as a plain struct and wraps the current set in a class that
 * reports changes. Readers go through Colors() or the arrow operator, which give read-only access,
 * so writes have to pass through Set or Assign and thus reach OnChangeColors.
 */
#pragma once

#include "platform/colors.h"
#include "platform/controlbase.h"

// The colours of the scheduler's bars, grid and appointment boxes, in this order.
struct TSchedulerColorSet
{
    TColor TitleBackColor1, TitleBackColor2, TitleFocusBackColor1, TitleFocusBackColor2, TitleLineColor,
        TitleFontColor;
    TColor DaysBackColor1, DaysBackColor2, DaysBackColor3, DaysBackColor4;
    TColor DaysTodayBackColor1, DaysTodayBackColor2, DaysTodayBackColor3, DaysTodayBackColor4;
    TColor DaysSundayBackColor1, DaysSundayBackColor2, DaysSundayBackColor3, DaysSundayBackColor4;
    TColor DaysLineColor, DaysFontColor;
    TColor TimelineBackColor1, TimelineBackColor2, TimelineLineColor, TimelineFontColor;
    TColor PageBackColor, PageOffTimeColor, PageHoursLineColor, PageQuartLineColor;
    TColor ScrollBoxBackColor, SchedulerBackColor;
    TColor TerminLastColor, TerminNowColor, TerminNextColor;

    // Compares field by field, so a newly added colour takes part without further code.
    bool operator==(const TSchedulerColorSet&) const = default;
};

enum TSchedulerColorScheme
{
    // The values count from 0 and index the table of built-in sets.
    scsDefault,
    scsTuerkis,
    scsRustikal,
    scsSilver
};

// The built-in sets.
const TSchedulerColorSet& SchedulerColorScheme(TSchedulerColorScheme scheme);

// The scheduler's colour set. Every change, and every scheme loaded, fires OnChangeColors.
class TOstraDevSchedulerColors
{
public:
    // Fills m_set directly instead of through Assign, as no handler can be attached during
    // construction.
    TOstraDevSchedulerColors() { m_set = SchedulerColorScheme(scsDefault); }

    // The reference is to the live set, so it shows later changes; copy it to keep a snapshot.
    const TSchedulerColorSet& Colors() const { return m_set; }
    const TSchedulerColorSet* operator->() const { return &m_set; }
    // colors.Set(&TSchedulerColorSet::PageBackColor, clWhite)
    void Set(TColor TSchedulerColorSet::*color, TColor value);
    void Assign(const TSchedulerColorSet& set);

    void SetDefaultColors() { Assign(SchedulerColorScheme(scsDefault)); }
    void SetTuerkisColors() { Assign(SchedulerColorScheme(scsTuerkis)); }
    void SetRustikalColors() { Assign(SchedulerColorScheme(scsRustikal)); }
    void SetSilverColors() { Assign(SchedulerColorScheme(scsSilver)); }

    TNotifyEvent OnChangeColors; // the sender is null

private:
    TSchedulerColorSet m_set;
};
