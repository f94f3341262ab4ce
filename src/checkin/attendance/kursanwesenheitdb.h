#pragma once

#include "checkin/courses/kursserie.h"
#include "platform/datetime.h"

#include <QList>
#include <QString>

#include <optional>

class TConnection;
class TDataSet;

// What the course attendance reads and writes, apart from its window.

// The data module's connection; raises when there is none.
TConnection& AnwesenheitVerbindung();
// The server's date and time, the workstation's when the server cannot be asked.
TDateTime AnwesenheitJetzt();

// The interval of a location with its course's validity and cancelled dates; none when unknown.
std::optional<TKursIntervall> LadeKursIntervall(TConnection& Connection, int StandortID,
                                                const QString& Serien_ID);
// Whether the day is a course date of the interval: a rhythm counted in weeks, within validity
// and not cancelled.
bool KursTerminFindetStatt(TConnection& Connection, int StandortID, const QString& Serien_ID, TDateTime Tag);

// Service values of a visit as the attendance sets them.
inline constexpr int LeistungAnwesend = 2;
inline constexpr int LeistungKrank = 1;
inline constexpr int LeistungEntschuldigt = 128;
inline constexpr int LeistungUnentschuldigt = 129;
// A participant row without visit, and a visit to be deleted on saving.
inline constexpr int LeistungOhneBesuch = 256;
inline constexpr int LeistungLoeschen = 512;

// The participants of one course date: Standort_ID, Kunden_ID, RKV_ID, Serien_ID, Verlauf_ID,
// Kunde, Leistung, Bemerkung, Phys, VIDs, AnzTN, VM, VOGueltigBis, istAR, noCIO, BM.
// Linked: the visits linked to the date; otherwise the assignments valid on the day (each
// without visit).
QString KursanwesenheitSQL(int StandortID, const QString& Serien_ID, TDateTime Beginn, bool Linked);

// Defines the fields of the participant list (data fields, the loaded values LeistungOrg and
// BemerkungOrg, the calculated AW and VRE) and fills it: the linked visits, then the planned
// participants who still may come (not listed already, Rehasport with units left, contracts,
// Funktionstraining not ended), sorted by name. Planned participants only when the day is an
// occurrence of the interval.
void LadeKursanwesenheit(TConnection& Connection, TDataSet& List, int StandortID, const QString& Serien_ID,
                         TDateTime Beginn);

// The attendance letter of a row: "--", "?", "K", "E", "U" or "A".
QString AnwesenheitsKuerzel(int Leistung, const QString& VIDs);

// One participant row as it stands when saving.
struct TAnwesenheitZeile
{
    QString RKV_ID;
    QString Kunde;
    QString Verlauf_ID; // the linked visit as loaded; empty for a planned participant
    int Leistung = LeistungOhneBesuch;
    QString Bemerkung;
    int LeistungOrg = LeistungOhneBesuch;
    QString BemerkungOrg;

    // Whether saving has anything to write for the row.
    bool Geaendert() const;
};

// The refusal of an attendance save that another workstation kept from the interval's row or from
// a participant's visits.
QString KursanwesenheitGesperrtText();

// Writes the changed rows of a course date in one transaction, with the interval's row locked
// so that workstations saving the same interval take turns. Each planned participant's linked
// visit is looked up again inside the lock: one that exists meanwhile is updated, an unlinked
// attended visit of the day is linked, otherwise a visit is inserted at the course start. A row
// whose visit is gone or a statement that fails rolls everything back and raises. Returns the
// number of rows written.
int SpeichereKursanwesenheit(TConnection& Connection, int StandortID, const QString& Serien_ID,
                             TDateTime Beginn, const QList<TAnwesenheitZeile>& Zeilen, bool WithSignatures);

// The billing guard's text of a row, empty when the row may be changed.
QString AbrechnungsSperreText(int noCIO, int istAR);
