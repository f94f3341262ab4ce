#pragma once

// The check before saving a Rehasport or Funktionstraining prescription of the older form, over
// the record's values: blocking findings stop the save, the others are hints.

#include "platform/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace reha {

struct TAltPruefWerte
{
    int Kind = 1;
    // The server's day.
    TDateTime Heute = NullDate;
    int Sonderfaelle = 0;
    int Sportart = 0;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
    TDateTime GeplanteErstteilnahme = NullDate;
    // The planned start as stored, before this edit.
    TDateTime GeplanteErstteilnahmeGespeichert = NullDate;
    TDateTime Erstteilnahme = NullDate;
    int EmpfAnzProWoche = 0;
    int UebungseinheitenEmpfohlen = 0;
    int EinheitenUndLaufzeit = 0;
    int DurchfuehrungProWoche = 0;
    QString BegruendungDurchfuehrungProWoche;
    QString SonstigerEmpfohlenerRehasport;
    bool istLaengstensBis = false;
    TDateTime AbgebrochenAm = NullDate;
    // The day of the last attended visit; NullDate when there is none or it could not be read.
    TDateTime LetzterBesuch = NullDate;
};

struct TAltPruefung
{
    // The numbers of the findings, ascending.
    QList<int> Befunde;
    // The lines of the blocking findings and of the hints, each in the order they are shown.
    QStringList Fehler;
    QStringList Hinweise;
    // The finding whose control gets the focus; -1 for none.
    int Fokus = -1;
    // False when a blocking finding stops the save.
    bool Speichern() const { return Fehler.isEmpty(); }
    // The message shown: the blocking lines, or else the hints; empty when there is neither.
    QString Meldung() const;
};

TAltPruefung PruefeAltesFormular(const TAltPruefWerte& Werte);

} // namespace reha
