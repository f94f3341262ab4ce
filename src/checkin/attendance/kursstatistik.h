#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QMap>
#include <QString>

class TConnection;
class TClientDataSet;

// The attendance of one course interval's participants in a period, as a table of customers and
// course dates.
struct TKursstatistikZeile
{
    int Standort_ID = 0;
    QString Kunden_ID;
    QString Kunde;
    QMap<TDateTime, QString> Zellen; // course start -> "A", "S", "K", "E", "-" or empty
    int ATN = 0;
};

struct TKursstatistik
{
    QList<TDateTime> Termine;          // every course date with a cell, by date
    QList<TKursstatistikZeile> Zeilen; // by name
};

// Visits booked for the interval in the period (dated by their day and the interval's start) and
// the planned dates of its assignments by the interval's occurrence rule. "A" an assigned
// participant who came (assigned through the visit's prescription or contract, or a contract
// bound to that prescription), "S" one who came without assignment, "K" ill, "E" excused, "-" an
// assigned participant with another or no visit. Visits of other than Rehasport,
// Funktionstraining and contract records are left out.
TKursstatistik BerechneKursstatistik(TConnection& Connection, int StandortID, const QString& Serien_ID,
                                     TDateTime Von, TDateTime Bis);

// The summary of one date column: "-" when nobody came, else present/listed " TN".
QString KursstatistikSumme(const QStringList& Zellen);

// Rebuilds the pivot: SRC, Standort_ID, Kunden_ID, Kunde, ATN and one column per date (named
// "dd.mm.yyyy hh:nn", titled "dd.mm hh:nn"), the summary row first.
void FuelleKursstatistik(TClientDataSet& Pivot, const TKursstatistik& Statistik);
// The field name of a date column.
QString KursstatistikSpalte(TDateTime Termin);
