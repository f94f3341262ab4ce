#pragma once

#include "billing/transfer/bereitstellungextern.h"

#include <QString>

class TAbrechnungslauf;
class TConnection;

// The catalogue row of the position in force on the day (KatalogZeileAm); none: "Fehler bei
// Auslesen des Abrechnungskatalogs".
inline TKatalogZeile LocateKatalog(TConnection& Connection, int RehaKatNr, const QString& RehaPosNr,
                                   TDateTime Tag)
{
    return KatalogZeileAm(Connection, RehaKatNr, RehaPosNr, Tag);
}

// The next prescription of the run into the tables of the outside billing, with its counted
// visits of the billing window, and billed with the IK's receipt number. Every fault raises its
// message ("Verordnungsdaten nicht gefunden", "Institutionskennzeichen fehlerhaft", ...).
void BereitstellungExternFall(TAbrechnungslauf& Lauf, const QString& MandantId);

// The method of the run: every prescription of it, all in the run's transaction; the first
// fault leaves nothing provided and nothing billed.
void RunBereitstellungExtern(TAbrechnungslauf& Lauf);

// Registers the provision as the run's method of its item.
void RegisterBereitstellungExternMethode();
