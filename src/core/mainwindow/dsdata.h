#pragma once

#include "platform/datetime.h"

#include <QString>

// The signature still to be taken: a visit's participation signature (set by check-in and the
// visit history) or an instructor's or provider's billing signature.
struct OstraDevDSData
{
    QString Rezept_ID;
    qint32 Standort_ID = 0;
    QString Leistung;
    TDateTime Leistungszeitpunkt = 0;
    qint32 VRE = -1;
    QString Kunde;
    QString UELVorname;
    QString UELNachname;
    QString Leistungserbringer;
    QString MitarbeiterLEB_Vorname;
    QString MitarbeiterLEB_Nachname;
    QString NewSignatur_ID;
    bool isCardCheckIn = false;

    // A visit's participation signature is waiting.
    bool PendingVisit() const { return !Rezept_ID.isEmpty() && Standort_ID != 0 && Leistungszeitpunkt != 0; }
    // Whether Other waits for the same visit (each check-in leaves its own visit time).
    bool SameVisit(const OstraDevDSData& Other) const
    {
        return Rezept_ID == Other.Rezept_ID && Standort_ID == Other.Standort_ID &&
               Leistungszeitpunkt == Other.Leistungszeitpunkt;
    }
};
