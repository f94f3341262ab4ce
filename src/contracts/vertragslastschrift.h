#pragma once

#include "contracts/vertragsrechnungen.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TConnection;
class TOstraDevDTAWriter;
class TOstraDevSepaDatensatz;

// Direct-debit files of contract invoices: the rows selected in the invoicing list become SEPA
// files (first and recurring debits apart) or one DTAUS file, and are stored as paid by debit.
// Files and rows appear together or not at all.

// The creditor side of an export: the provider account ticked in the list, read at location 1,
// and its creditor id.
struct TLastschriftKonto
{
    QString Dienstleister_ID;
    QString BK_ID;
    QString BLZ;
    QString Kontonummer;
    QString Inhaber;
    QString GlaeubigerID;
    QString IBAN() const;
};

// The creditor id stored for a provider account ("GID_" + provider + "_" + account).
QString GlaeubigerIdSQL(const QString& Dienstleister_ID, const QString& BK_ID);
// False when the account does not exist at location 1.
bool LeseLastschriftKonto(TConnection& Connection, const QString& Dienstleister_ID, const QString& BK_ID,
                          TLastschriftKonto& Konto);

// The file name proposed for an export: Folder + "/" + yyyymmddhhnnss + "_" + bank code + "_" +
// account + Extension.
QString LastschriftDateiVorschlag(const QString& Folder, TDateTime Zeit, const TLastschriftKonto& Konto,
                                  const QString& Extension);
// FileName with Art ("_ELAS" or "_FLAS") before its ".xml" ending, or with Art + ".xml" added.
QString SepaDateiName(const QString& FileName, const QString& Art);
// The collection date: the billing date, at the earliest four days after the server's today.
TDateTime SepaEinzugsdatum(TDateTime Abrechnungsdatum, TDateTime Heute);
// The day a stored debit was collected: a debit stored as paid was collected on the day it was
// booked as paid (RechnungsDatum, else its status date). NaN for a debit still open (also one
// reminded again after it had been paid) and for every other payment kind.
TDateTime LastschriftEingezogenAm(const TRechnungsZeile& Zeile);
// The purpose text of a row: "VERTRAG " + number + ", KOSTEN VON dd.mm.yy BIS dd.mm.yy".
QString LastschriftVerwendung(const TRechnungsZeile& Zeile);
// The mandate reference of a row's debit: the customer id and the location as three digits.
QString SepaMandatsreferenz(const TRechnungsZeile& Zeile);
// Fills one SEPA transaction from a list row.
void FillSepaDatensatz(TOstraDevSepaDatensatz& Datensatz, const TRechnungsZeile& Zeile);
// The day the debtor signed the mandate: LastschriftVon, or the contract's start when that is
// later or LastschriftVon is empty; NaN when the row has neither.
TDateTime SepaMandatsDatum(const TRechnungsZeile& Zeile);
// Why a row cannot go into a SEPA file (its debtor's IBAN, holder or mandate date cannot be
// written, or it has no amount); empty when it can.
QString SepaHindernis(const TRechnungsZeile& Zeile);

struct TLastschriftErgebnis
{
    // The files written, and the messages of the rows left out (they stay as they were).
    QStringList Dateien;
    QStringList Ausgelassen;
    int Gespeichert = 0;
};

// What the user is told after an export that did not fail: the rows left out, and when no file
// was written, that none was and why. Empty when there is nothing to tell.
QString LastschriftHinweis(const TLastschriftErgebnis& Ergebnis);
// The export dialog's progress caption after an export that did not fail.
QString LastschriftFortschrittText(const TLastschriftErgebnis& Ergebnis);

// Progress gets the number of selected rows handled.
using TLastschriftFortschritt = std::function<void(int)>;

// Writes the selected rows (FSEL 1, in list order) into the "_ELAS" file (a customer's first
// debit at the location) and the "_FLAS" file (the others) and stores each as paid by debit, in
// one transaction. Any failure throws with a German message: then nothing is stored and no file
// is left. SepaFileCount numbers the documents; it grows only by an export that succeeded. It is
// an interactive write: contracts another workstation holds refuse it within seconds
// (ELockRefused with VertragGesperrtText).
TLastschriftErgebnis ExportSepa(TConnection& Connection, const QList<TRechnungsZeile>& Zeilen,
                                const TLastschriftKonto& Konto, TDateTime Abrechnungsdatum,
                                const QString& FileName, int& SepaFileCount,
                                const TLastschriftFortschritt& Fortschritt = {});
// The same as one DTAUS file written by Writer; a record the writer refuses is left out.
TLastschriftErgebnis ExportDta(TConnection& Connection, const QList<TRechnungsZeile>& Zeilen,
                               const TLastschriftKonto& Konto, TDateTime Abrechnungsdatum,
                               const QString& FileName, TOstraDevDTAWriter& Writer,
                               const TLastschriftFortschritt& Fortschritt = {});
