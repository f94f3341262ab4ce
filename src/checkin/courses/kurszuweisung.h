#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

class TConnection;

// The course assignments of one prescription or contract, apart from the dialog's windows.

// What the conflict check needs of a listed assignment of the customer.
struct TKurszuordnungListe
{
    QString RKV_ID;
    QString Serien_ID;
    TDateTime GueltigAb = NullDate;
    TDateTime EffektivesEnde = NullDate; // the earliest of prescription, interval, assignment and course end
};

// The line of every conflict message.
QString KurszuweisungKonfliktText();
// The hint added when only the database finds the conflict (the row is not listed).
QString KurszuweisungVergangenheitHinweis();

// The lines of the error box when assigning RKV_ID to the interval on Datum conflicts; empty when
// it does not. First the customer's listed assignments of the interval (whatever prescription or
// contract): one whose effective end lies on or after the day, or one without end that started on
// or before it. Only when none of them does, the stored assignments of RKV_ID to the interval,
// which may be hidden from the list, with the hint about the past assignments.
QStringList KurszuweisungKonflikte(TConnection& Connection, const QList<TKurszuordnungListe>& Liste,
                                   int StandortID, const QString& RKV_ID, const QString& Serien_ID,
                                   TDateTime Datum);

// One change of the dialog's edit copy. A new row has no AltAb; a changed row is found by the
// start it was loaded with.
struct TKurszuweisungAenderung
{
    int StandortID = 0;
    QString RKV_ID;
    QString Serien_ID;
    TDateTime AltAb = NullDate;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate; // the assignment's own end; NullDate = open
    bool IsNeu() const { return IsNullDate(AltAb); }
};

// Writes one new or changed assignment in a transaction with the interval's row locked, so that
// workstations saving the same interval take turns. Refused (false, nothing written) when its
// period overlaps another assignment of the same prescription or contract to the interval, also
// one another workstation stored meanwhile, or when it ends before it begins. Database errors
// roll back and raise.
bool SpeichereKurszuweisung(TConnection& Connection, const TKurszuweisungAenderung& Aenderung);
// Deletes the assignment found by location, prescription or contract, interval and start.
void LoescheKurszuweisung(TConnection& Connection, int StandortID, const QString& RKV_ID,
                          const QString& Serien_ID, TDateTime GueltigAb);
