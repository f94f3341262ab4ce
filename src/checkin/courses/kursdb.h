#pragma once

#include "checkin/courses/kursserie.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TConnection;

// What the course screens read and write, apart from their windows.

// The day of a date read from the database; NullDate for NULL or no date.
TDateTime KursTag(const QVariant& value);

// A course date with what the screens show of it.
struct TKursTerminZeile
{
    int Standort_ID = 0;
    QString Kurs_ID;
    QString Serien_ID;
    int SerieIntervall = kiWoechentlich;
    int SeriePos = 0;
    QString Bezeichnung; // the interval's, else the course's
    QString Beschreibung;
    int MaxTeilnehmer = 0;
    QString Kursleiter_ID;
    int Kursort_ID = 0;
    TDateTime Beginn = 0;
    TDateTime Ende = 0;
    int AnzTN = 0; // assignments valid on the day
};

// The intervals of a location's courses (of one course unless Kurs_ID is empty) with their
// course's validity and their cancelled occurrences.
QList<TKursIntervall> LadeKursIntervalle(TConnection& Connection, int StandortID, const QString& Kurs_ID);
// The course dates from Von to Bis (whole days) by the occurrence rule, daily intervals only
// with MitTaeglich, with their participant counts; sorted by start.
QList<TKursTerminZeile> LadeKursTermine(TConnection& Connection, int StandortID, const QString& Kurs_ID,
                                        TDateTime Von, TDateTime Bis, bool MitTaeglich);

// Customer categories of the participant assignment: the prescription kinds 1, 2, 3 and 5 and
// the contracts (4). One rule says which records are open, so that a category's count, its
// customers and each customer's services always agree.
inline constexpr int KategorieVertrag = 4;
// The open records of a category at a location: StandortID, Rezept_ID, Kunden_ID, RezeptArtID,
// Anzahl (approved units), AnzTN (counted visits), Vertragsmodell.
QString OffeneLeistungenSQL(int Kategorie, int StandortID);
// RezeptArtID, Leistung (the category's name) and Anzahl (its active customers with an open
// record), for the categories that have any; sorted by name.
QString KundenKategorienSQL(int StandortID);
// The active customers with an open record of the category: StandortID, Kunden_ID, Kunde,
// RezeptArtID; sorted by name.
QString KategorieKundenSQL(int Kategorie, int StandortID);
// The open records of the category of one customer, with VRE (approved minus counted units,
// prescriptions only).
QString KundeLeistungenSQL(int Kategorie, int StandortID, const QString& Kunden_ID);

// The participants of an interval on a day for the assignment dialog: the assignments of the
// interval valid on that day (interval valid too), with customer, remaining units and contacts.
QString KursTeilnehmerSQL(int StandortID, const QString& Serien_ID, TDateTime Datum);
// The same for the planner's participant list, with the open remarks and VRE_ET (remaining
// units and first counted visit, joined by "|").
QString PlanerTeilnehmerSQL(int StandortID, const QString& Serien_ID, TDateTime Datum);

// Participant changes of one course date, written together.
struct TKursTeilnehmerNeu
{
    QString RKV_ID;
    QString Kunden_ID;
    QString Kunde; // for the message when the customer is assigned meanwhile
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
};
struct TKursTeilnehmerGeaendert
{
    QString RKV_ID;
    TDateTime AltAb = NullDate; // the start the row was loaded with: it finds the row
    bool AbGeaendert = false;
    TDateTime GueltigAb = NullDate;
    bool BisGeaendert = false;
    TDateTime GueltigBis = NullDate;
};
struct TKursTeilnehmerEntfernt
{
    QString RKV_ID;
    TDateTime GueltigAb = NullDate;
};
struct TKursTeilnehmerAenderungen
{
    int StandortID = 0;
    QString Serien_ID;
    QList<TKursTeilnehmerEntfernt> Entfernt;
    QList<TKursTeilnehmerNeu> Neu;
    QList<TKursTeilnehmerGeaendert> Geaendert;
    bool IsEmpty() const { return Entfernt.isEmpty() && Neu.isEmpty() && Geaendert.isEmpty(); }
};

// The refusal of a save that another workstation kept from a course interval's rows (its
// participants, assignments, dates).
QString KursGesperrtText();

// Writes the changes in one transaction with the interval's row locked, so that workstations
// saving the same interval take turns. A new participant whose customer is assigned to the
// interval on that day meanwhile (through any prescription or contract) stops the save: nothing
// is written, false, and Doppelte names those customers. Database errors roll back and raise.
bool SpeichereKursTeilnehmer(TConnection& Connection, const TKursTeilnehmerAenderungen& Aenderungen,
                             QStringList& Doppelte);
// Whether the customer holds an assignment of the interval valid on the day.
bool KundeIstZugewiesen(TConnection& Connection, int StandortID, const QString& Serien_ID,
                        const QString& Kunden_ID, TDateTime Datum);
