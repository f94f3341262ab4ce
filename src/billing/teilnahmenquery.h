#pragma once

#include "platform/adoquery.h"
#include "platform/datetime.h"

#include <QString>

#include <memory>

class TConnection;

// What the attendance queries add up over their rows.
struct TTeilnahmenSumme
{
    int Anzahl = 0;
    // Euros, the sum of Betrag.
    double Summe = 0;
    // The first row's TB when it reads as an integer, else empty.
    QString Tarifbereich;
    // The sum of DSExist while the location signs visits digitally, else 0.
    int Signiert = 0;
};

// The counted visits of the prescription's ready billing row (stage "bereitTA"/"bereitEA") in
// its billing window, ordered by Datum, priced with the catalogue row valid on the visit's day:
// Datum, TRS, Betrag, TB and, while the location signs digitally, Signatur_ID_UEL,
// Signatur_ID_LEB, DS, DSImage, DSImageUEL, DSImageLEB, DSExist. The query is open.
// The run always reads the signatures; besides, each row has Verlauf_ID, Datum_DS (the visit's
// signature time), DS_UEL, Datum_DS_UEL, DS_LEB and Datum_DS_LEB (the instructor's and the
// provider's signature of the billing row and their capture times).
std::unique_ptr<TADOQuery> CreateARTeilnahmenQuery(TConnection& Connection, const QString& Rezept_ID,
                                                   int StID, TTeilnahmenSumme& Summe);

// The visits of one billed row (stage "TA"/"EA", its AR_Bis and run time AR_Datum) after the
// prescription's previous billed period: Datum, Betrag, TB, Stufe, Storno, AR_Bis, LARDatum.
// Anzahl and Summe are set; the query is open.
std::unique_ptr<TADOQuery> CreateAbgerechneteTeilnahmenQuery(TConnection& Connection,
                                                             const QString& Rezept_ID, int StID,
                                                             TDateTime AR_Bis, TDateTime AR_Datum,
                                                             TTeilnahmenSumme& Summe);
