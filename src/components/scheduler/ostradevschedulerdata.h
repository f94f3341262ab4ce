#pragma once

#include "platform/datetime.h"

#include <QString>

// One appointment as the scheduler and its hosts exchange it.
class TOstraDevTerminData
{
public:
    virtual ~TOstraDevTerminData() = default;

    QString Termin_ID;
    // "ST" an occurrence of a series, "KT" a course date, "KA" proposed by a double click.
    QString Source_ID;
    QString Serien_ID;
    qint32 SeriePos = 0;
    QString SerieTermin_ID;
    TDateTime Termin_Datum = 0;        // the day, no time part
    TDateTime Termin_Beginn = 0;       // time of day
    TDateTime Termin_Ende = 0;         // time of day
    TDateTime NextRemember = NullDate; // NaN: no reminder
    QString DisplayText;
    QString Description;

    // Copies every field; false for no target.
    bool AssignTo(TOstraDevTerminData* target) const;
};
