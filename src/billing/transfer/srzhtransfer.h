#pragma once

#include "platform/datetime.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TConnection;

// One visit of a prescription as the database centre receives it.
struct TSRZHTermin
{
    TDateTime Behandlungsdatum = 0;
    double Einzelpreis = 0;
    // The visit is signed digitally.
    bool eTNB = false;
};

// The rows of one prescription at the database centre, with the values the run computed.
struct TSRZHFall
{
    QString Belegnummer;
    QString BelegnummerDruck;
    QString Name;
    QString Vorname;
    QString PLZ;
    QString Ort;
    QString Strasse;
    TDateTime Geburtsdatum = NullDate;
    QString VersNr;
    // Written only when later than 01.01.1900.
    TDateTime Verschreibungsdatum = NullDate;
    TDateTime Genehmigungsdatum = NullDate;
    // Written only when not blank.
    QString Genehmigungskennzeichen;
    QString BSNR;
    QString LANR;
    QString KassenIK;
    QString Abrechnungscode;
    QString Status;
    int Verordnungsart = 1;
    QString Bundesland;
    int Abrechnungsart = 1;
    QString Positionsnummer;
    QList<TSRZHTermin> Termine;
    // The participation confirmation; empty when no visit is signed.
    QByteArray Dokument;
};

// "61" for a Rehasport prescription (id "RR..."), else "62".
QString SRZHAbrechnungscode(const QString& RezeptID);
// The centre's text of a Rehasport position; empty for other positions.
QString SRZHBezeichnung(const QString& Positionsnummer);
// 2 when no visit is signed, 1 when every one is, 3 when some are.
int SRZHEinlieferungsart(const QList<TSRZHTermin>& Termine);

// Appends the run's transfer record and gives its id, as the insert assigned it.
QString InsertSRZHTransfernummer(TConnection& Centre, const QString& IK, const QString& Benutzer);
// Writes the prescription, its position, its visits and its confirmation inside the open
// transaction of the centre session, all or none: true when every visit was written; otherwise
// the prescription's rows are undone and it stays with the run to bill later. A database error
// undoes them as well and is raised.
bool TransferSRZHFall(TConnection& Centre, const QString& Transfernummer, const TSRZHFall& Fall);
