#pragma once

#include "platform/datetime.h"

#include <QString>

class TConnection;

// A visit of the day assigned to a course date: the prescription or contract RKV_ID joins the
// interval for the period Ab to Bis (NullDate = open).
struct TBesuchKurszuordnung
{
    int StandortID = 0;
    QString RKV_ID;
    QString Verlauf_ID;
    QString Serien_ID;
    TDateTime KursBeginn = 0; // the course date's start
    TDateTime Ab = NullDate;
    TDateTime Bis = NullDate;
};

// Writes the assignment in one transaction, with the target interval's row locked: with T the
// server's current day, the prescription's assignments to other intervals that take place on T
// lose the day T (deleted, ended on T-1, or split into T-1 and a tail from T+1); its assignments
// to the target interval lose the whole new period, so the participant never counts twice; then
// the new assignment is inserted and, when the period starts on T or earlier, the visit is linked
// to the course date and moved to its start. Any failure rolls everything back and raises.
void OrdneBesuchKursZu(TConnection& Connection, const TBesuchKurszuordnung& Zuordnung);
