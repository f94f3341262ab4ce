#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QString>

class TConnection;

// The insured person's fields of a prescription provided for an outside billing system, checked
// and cut to the lengths the outside system takes.
struct TVersichertenDaten
{
    QString VersKasse;
    QString VersNr;
    QString VersStatus;
    QString Nachname;
    QString Vorname;
    QString Strasse;
    QString PLZ;
    QString Ort;
    TDateTime GebDatum = NullDate;
};

// The card row's values as stored (Geburtsdatum as "DDMMYYYY").
struct TKVKDaten
{
    QString KK_Nummer;
    QString VersichertenNr;
    QString Versichertenstatus;
    QString Statusergaenzung;
    QString Familienname;
    QString Vorname;
    QString Strasse;
    QString PLZ;
    QString Ortsname;
    QString Geburtsdatum;
};

// Raises the program's exception with the first rule the card's data break ("Ungültige
// Kassennummer", "Nachname fehlt", ...).
TVersichertenDaten GetVersichertenDaten(const TKVKDaten& Karte);

// The client id of the outside billing: the first ten characters of the stored value, which
// must be "QV" and eight digits; empty when it is not.
QString MandantIdOf(const QString& StoredValue);
// Every run of blanks and control characters made one blank, at most 255 characters.
QString NormalizeKatalogText(const QString& Text);

// A position of the Rehasport and Funktionstraining catalogue as it stood on one day.
struct TKatalogZeile
{
    // Euros.
    double Preis = 0;
    // NormalizeKatalogText of the catalogue's text.
    QString Bezeichnung;
    // The tariff key when it has five characters, else empty.
    QString TarifKennzeichen;
};

// The row in force on the day: the latest GueltigAb not after it. Each visit is priced by the row
// of its own day, so a price change inside a prescription's period reaches the visits after it.
// Raises "Fehler bei Auslesen des Abrechnungskatalogs" when the position has no row by then.
TKatalogZeile KatalogZeileAm(TConnection& Connection, int RehaKatNr, const QString& RehaPosNr, TDateTime Tag);

struct TArsVerordnung
{
    QString Mandant_ID;
    QString Rezept_ID;
    int Standort_ID = 0;
    TDateTime Bereitstellung_Datum = NullDate;
    QString Abrechnung_IK;
    QString Abrechnung_BN;
    TDateTime VerordnetAm = NullDate;
    TDateTime GenehmigtAm = NullDate;
    TVersichertenDaten Versicherter;
    QString ArztNr;
    QString ArztBSNR;
    QString TarifKennzeichen;
};

struct TArsLeistung
{
    TDateTime Datum = NullDate;
    QString PosNr;
    QString Bezeichnung;
    double EinzelPreis = 0;
};

// Writes the prescription's row and one row per visit (numbered from 1) into the local tables
// of the outside billing; a row the server did not take raises "Fehler bei Erstellen der
// Exportdaten". The caller's transaction keeps them together with the prescription's billing.
void WriteBereitstellungExtern(TConnection& Connection, const TArsVerordnung& Verordnung,
                               const QList<TArsLeistung>& Leistungen);
