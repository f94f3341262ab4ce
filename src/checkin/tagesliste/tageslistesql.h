#pragma once

#include "platform/datetime.h"

#include <QString>
#include <QStringList>

// Statements of the day list and its windows, built from the program's literal helpers.

struct TTageslisteQuery
{
    int Standort_ID = 0;
    TDateTime Tag = 0;
    // The signature column: -1 for a prescription visit without signature, else its own id.
    bool MitSignatur = false;
    // Quoted ids of the visits already listed (incremental load); empty for a complete load.
    QString ExcludeVIDs;
    bool DienstleisterFilter = false;
    int Dienstleister = 0;
};

// One row per customer and check-out time: begin, end, room, locker, service tokens, the visits
// as a list of quoted ids (never cut: every save, delete and check-out works on it), the
// signature marker ("-1" as soon as one prescription visit of the row lacks a signature, else the
// id of a signed visit) and the end of validity of the (bound) prescription.
QString TageslisteSQL(const TTageslisteQuery& Q);

// The visit ids of a list of single-quoted ids; ids that are not of the stored form are dropped.
QStringList ParseVIDs(const QString& VIDs);

// What the update of an existing day-list row writes: only what the user changed, so that what
// another workstation wrote meanwhile (a check-out, a locker) stays.
enum TTageslisteSpalten
{
    tsRaumUndSchrank = 1,
    tsEnde = 2,
    tsAlle = 3
};

// The row save: one INSERT with a tuple per visit and the update of a row that exists. An empty
// Ende (NaN) is written as NULL. Empty without visits.
QString TageslisteUpsertSQL(const QStringList& VerlaufIDs, int Standort_ID, const QString& Umkleide_ID,
                            const QString& Schrank_ID, TDateTime Ende, int Spalten = tsAlle);

// The lockers of a room held on the day by present customers (no end): one per row. With Schrank_ID
// only that locker; with Kunden_ID the customer's own visits do not count.
QString BelegteSchraenkeSQL(int Standort_ID, TDateTime Tag, const QString& Umkleide_ID,
                            const QString& Schrank_ID = QString(), const QString& Kunden_ID = QString());

// The course restriction of the provider filter from the location's "KursZuDienstleister" value
// ("provider=number+number,..."): empty for no restriction (filter off or nothing stored), the
// provider's course numbers joined by ",", or "0" (no course) for a provider without a valid entry.
QString KursRestriktion(bool FilterAktiv, const QString& KursZuDienstleister, int Dienstleister);

// The course dates of the day with assigned, attended and one-day participant counts.
QString KurstermineSQL(int Standort_ID, TDateTime Tag, const QString& Restriktion);

// Participants of the day's courses who were here today and may join a later course.
QString FolgekursSQL(int Standort_ID, TDateTime Tag, int MinuteDesTages);

// The counted visits of the customers (quoted ids) at a location, newest first.
QString BesuchshistorieSQL(int Standort_ID, const QStringList& Kunden);

// The refusal of a day list row's save (room, locker, check-out) or deletion that another
// workstation held off.
QString TageslisteGesperrtText();
