#pragma once

#include "platform/datetime.h"
#include "platform/report/pagemodel.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include <vector>

class TADOQuery;
class TConnection;

// What the confirmations of one run lack of the provider (the name of the IK row, the address of
// the SIG_IK value), told as the run goes: each note once per run, not once a page. The run keeps
// one for all its confirmations.
class TLeistungserbringerHinweise
{
public:
    explicit TLeistungserbringerHinweise(std::function<void(const QString&)> Zeigen);
    // Shows Text unless this run showed it before.
    void Melden(const QString& Text);
    QStringList Gezeigt() const { return m_gezeigt; }

private:
    std::function<void(const QString&)> m_zeigen;
    QStringList m_gezeigt;
};

// The notes for the IK's provider at a location whose confirmations print no name or no address:
// which setting holds it.
QString OhneLeistungserbringerNameText(const QString& IK, const QString& Standort);
QString OhneLeistungserbringerAnschriftText(const QString& IK, const QString& Standort);

// How the participation confirmation of a run is made.
struct TTeilnahmebestaetigungOptionen
{
    // Told what the confirmation prints empty of the provider; none: nothing is told.
    TLeistungserbringerHinweise* Hinweise = nullptr;
    // Where the PDF goes, with a trailing separator; created by the caller.
    QString Ordner;
    // The customer's signature on each visit; the instructor's and provider's stay 400 x 100.
    QSize KundenSignatur = QSize(400, 100);
    // Funktionstraining positions relabel the Rehasport form.
    bool FunktionstrainingBeschriften = true;
};

// Builds the participation confirmation of one prescription of the run of IK from its case data
// and the signed rows (DSExist = 1) of Teilnahmen (CreateARTeilnahmenQuery, with signatures),
// and writes it as Ordner + "OSD_" + receipt number + ".PDF". Returns the file's path, empty when
// no visit is signed. A signature that cannot be rendered raises the German message naming the
// customer and the visit, and no file is written.
QString WriteTeilnahmebestaetigung(TConnection& Connection, const QString& IK, const QString& Rezept_ID,
                                   int StID, TADOQuery& Teilnahmen,
                                   const TTeilnahmebestaetigungOptionen& Optionen);

// What a confirmation shows, read from the database with every signature already drawn.
struct TTeilnahmebestaetigungInhalt
{
    // The printed receipt number (MakeBelegnummer of the run's IK).
    QString Belegnummer;
    // The case data row as (field, value); empty when the case data found no row.
    QList<QPair<QString, QVariant>> Grunddaten;
    // The texts of the form's memos by object name.
    QMap<QString, QString> Texte;
    QString RehaPosNr;
    // The Rehasport form worded for Funktionstraining (positions 704505 and 704506).
    bool Funktionstraining = false;
    struct TTeilnahme
    {
        TDateTime Datum = NullDate;
        QImage Unterschrift;
    };
    // The signed visits, in the order of the attendance query.
    std::vector<TTeilnahme> Teilnahmen;
    // Instructor and provider; null when the billing row has no such signature.
    QImage UnterschriftUEL;
    QImage UnterschriftLEB;
    // Number of additional texts for the insurer (their text is Texte["Memo_Zusatzinfo"]).
    int Zusatzinfos = 0;
};

// Reads the confirmation of one prescription and draws its signatures (all of them before
// anything is written). False when no visit of Teilnahmen is signed. Raises the German message
// when a signature cannot be drawn.
bool LeseTeilnahmebestaetigung(TConnection& Connection, const QString& IK, const QString& Rezept_ID, int StID,
                               TADOQuery& Teilnahmen, const TTeilnahmebestaetigungOptionen& Optionen,
                               TTeilnahmebestaetigungInhalt& Inhalt);
// Lays the confirmation out on the form shipped with the program.
TPreparedReport SetzeTeilnahmebestaetigung(const TTeilnahmebestaetigungInhalt& Inhalt);

// The insurer's name for its IK ("10" + insurer number); empty when the IK is not a number or
// the insurer is unknown.
QString GetKassenName(TConnection& Connection, const QString& KassenIK);
// The provider's display name of the IK row the prescription bills under, and the address of
// the global value "SIG_IK" + IK (the location's own, else the one for all locations).
void GetLEBDaten(TConnection& Connection, const QString& IK, QString& Name, QString& Anschrift, int StID,
                 const QString& Rezept_ID);
// The stored text of an instructor's or provider's signature, and when it was captured.
QString GetSignaturDS(TConnection& Connection, const QString& Signatur_ID, TDateTime* Erfasst = nullptr);
// The certified course offers the prescription's visits of its open billing window attended:
// "zertAngNr - zertAngebot" followed by "\n\r" per offer, by offer number.
QString GetZertAngebote(TConnection& Connection, int StID, const QString& Rezept_ID);
