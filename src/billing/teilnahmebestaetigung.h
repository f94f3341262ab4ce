#pragma once

#include <QSize>
#include <QString>

class TADOQuery;
class TConnection;

// How the participation confirmation of a run is made.
struct TTeilnahmebestaetigungOptionen
{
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
