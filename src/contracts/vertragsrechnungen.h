#pragma once

#include "contracts/vertragskosten.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TConnection;
class TDataSet;
class TMemTable;

// Contract invoices: the rows of the invoicing list ("Verträge abrechnen"), the due invoices
// computed for a billing date, the list's filter and selection rules, the texts it shows and
// the writes of tab_vertraege_rechnungen.

// Invoice status: 1 exists only in the list; 5 asks to cancel (delete) a stored invoice.
inline constexpr int rsFaellig = 1;
inline constexpr int rsGefordert = 2;
inline constexpr int rsGemahnt = 3;
inline constexpr int rsBezahlt = 4;
inline constexpr int rsStorniert = 5;

// Payment kinds.
inline constexpr int zaBarzahlung = 1;
inline constexpr int zaLastschrift = 2;
inline constexpr int zaPerRechnung = 3;
inline constexpr int zaKartenzahlung = 4;

// The selection mark FSEL of a list row.
inline constexpr int selWaehlbar = 0;
inline constexpr int selGewaehlt = 1;
inline constexpr int selGesperrt = 2;

// "Fällig", "Gefordert", "Gemahnt", "Bezahlt", else "---".
QString RechnungsStatusText(int Status);
// "BZ", "LS", "RE", "KK", else "--".
QString ZahlungWieText(int ZahlungsArt);
// "Barzahlung", "Lastschrift", "per Rechnung", "Kartenzahlung", else empty.
QString ZahlungsArtText(int ZahlungsArt);
// The name of an interval code's period (its units digit): "einmalig" ... "4 wöchentlich".
QString ZahlungsIntervallName(int Code);

// One row of the invoicing list.
struct TRechnungsZeile
{
    int FSEL = selGesperrt;
    QString Vertrag_ID;
    int Standort_ID = 0;
    TDateTime IntervallEnde = NullDate;
    int ZahlungsIntervall = 0;
    double ZahlungsBetrag = 0;
    int ZahlungsArt = 0;
    int Status = 0;
    TDateTime StatusDatum = NullDate;
    TDateTime RechnungsDatum = NullDate;
    QString BKID_Kunde;
    QString BKID_Dienstleister;
    TDateTime IntervallBeginn = NullDate;
    TDateTime EndOfLastIntervall = NullDate;
    QString Kunden_ID;
    QString Dienstleister_ID;
    QString ModellName;
    QString AnzeigeTagesliste;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
    int LastschriftErteilt = 0;
    TDateTime LastschriftVon = NullDate;
    TDateTime LastschriftBis = NullDate;
    int Abrechnung_Am = 0;
    QString Kunde;
    QString VertragNr; // the contract's number as its page shows it (its key)
    QString BLZDL, KTODL, KIHDL;
    QString BLZKD, KTOKD, KIHKD;
};

// The data fields of a list row in the order of the statements; the dataset also carries the
// calculated StatusText and ZahlungWie.
const QStringList& RechnungsZeileFelder();
// The current row of a list dataset.
TRechnungsZeile RechnungsZeile(const TDataSet& DataSet);
// Appends a row to an open list dataset (its controls as the caller left them).
void AppendRechnungsZeile(TDataSet& DataSet, const TRechnungsZeile& Zeile);
// Defines the list's fields on an empty table and opens it.
void CreateRechnungsListe(TMemTable& Table);

// --- loading ---

// What the list is loaded for: the provider, its accounts and the ticked account boxes, the
// user's locations and the billing date.
struct TRechnungsQuelle
{
    QString Dienstleister_ID;
    QString Konto[3];
    bool KontoGewaehlt[3] = {false, false, false};
    bool AndereKonten = false;
    // Administrators and supervisors see every location.
    bool AlleStandorte = false;
    QStringList Standorte;
    TDateTime Abrechnungsdatum = NullDate;
};

// The stored invoices of the provider's contracts.
QString RechnungenSQL(const TRechnungsQuelle& Quelle);
// One row per contract of the provider not billed up to the billing date.
QString FaelligeVertraegeSQL(const TRechnungsQuelle& Quelle);
// The cost items of the due contracts that count up to the billing date; PaketFilter is the
// condition on Standort_ID and Vertrag_ID of the contracts.
QString RechnungsKostenSQL(TDateTime Abrechnungsdatum, const QString& PaketFilter);

// A contract as the due invoice is computed from it.
struct TFaelligerVertrag
{
    QString Vertrag_ID;
    int Standort_ID = 0;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
    TDateTime EndOfLastIntervall = NullDate;
    TDateTime LastschriftVon = NullDate;
    TDateTime LastschriftBis = NullDate;
    int ZahlungsIntervall = 0;
    int ZahlungsArt = 0;
    bool LastschriftErteilt = false;
    QString BK_ID;
    QString BK_ID_Dienstleister;
};

// The period not billed yet: from the day after the last invoice (at the earliest the contract's
// start) to the end of the period that holds the billing date (for contract years and two- and
// four-week cycles the first cycle end on or after it). False when the contract ended before.
bool FaelligerZeitraum(const TFaelligerVertrag& Vertrag, TDateTime Abrechnungsdatum, TDateTime& Beginn,
                       TDateTime& Ende);
// How a due invoice is paid and whether it can be chosen for a direct debit: without provider
// account in cash; a debit without customer account, without mandate or outside the mandate's
// validity by invoice; a debit that can be made is the only choosable row.
void FaelligeZahlungsArt(const TFaelligerVertrag& Vertrag, TDateTime Abrechnungsdatum, int& ZahlungsArt,
                         int& FSEL);

struct TFaelligeRechnung
{
    TDateTime IntervallBeginn = NullDate;
    TDateTime IntervallEnde = NullDate;
    double ZahlungsBetrag = 0;
    int ZahlungsArt = 0;
    int FSEL = selGesperrt;
};
// The due invoice of a contract for its cost items; false when there is none (ended, or nothing
// to pay for the period).
bool FaelligeRechnung(const TFaelligerVertrag& Vertrag, const QList<TKostenPosten>& Kosten,
                      TDateTime Abrechnungsdatum, TFaelligeRechnung& Rechnung);

// The list rows: the stored invoices, then with Faellig the due ones. Progress gets the number
// of contracts done and their count while the due invoices are computed.
QList<TRechnungsZeile> LadeRechnungen(TConnection& Connection, const TRechnungsQuelle& Quelle, bool Faellig,
                                      const std::function<void(int, int)>& Progress = {});

// --- filter, export state, selection ---

// The boxes and fields above the list.
struct TRechnungsAnzeige
{
    bool Faellig = false;
    bool Gefordert = false;
    bool Gemahnt = false;
    bool Bezahlt = false;
    bool Barzahlung = false;
    bool Lastschrift = false;
    bool PerRechnung = false;
    bool Kartenzahlung = false;
    bool Konto[3] = {false, false, false};
    bool AndereKonten = false;
    // Index in the payment-day list: 0 for none, n for "up to day n".
    int Zahltag = 0;
    // Days of the billing date's month.
    int MonatsTage = 31;
    QString Suche;
};

// The list's client-side filter.
QString RechnungsFilter(const TRechnungsAnzeige& Anzeige);
// Direct debits can be exported only from a list of due, demanded or reminded debits of exactly
// one of the provider's accounts.
bool ExportMoeglich(const TRechnungsAnzeige& Anzeige, bool ListeLeer);

// Selection over the visible rows of a list dataset; the current row is kept and the number of
// selected rows returned. On: due rows that can be chosen are selected, demanded and reminded
// rows become choosable; off: the reverse, so that they cannot be chosen.
int SetExportSelection(TDataSet& DataSet, bool On);
// Turns choosable into selected and back on every visible row.
int InvertExportSelection(TDataSet& DataSet);
// On the current row; Delta gets +1, -1 or 0.
bool ToggleExportSelection(TDataSet& DataSet, int& Delta);
// The sum of ZahlungsBetrag over the visible rows.
double SummeBetraege(const TDataSet& DataSet);

// --- texts of a row ---

QString GetVertragText(const TRechnungsZeile& Zeile);
QString GetDienstleisterText(const TRechnungsZeile& Zeile, const QString& DienstleisterName);
QString GetKundeText(const TRechnungsZeile& Zeile);
QString GetAbrechnungText(const TRechnungsZeile& Zeile);

// --- printing ---

// A listed row prints as an invoice once it is stored (demanded, reminded or paid); a due row
// has no invoice yet.
bool RechnungDruckbar(int Status);
// Why a print of the list would be an empty page, empty when it would not: Rechnungen says whether
// the template prints the invoices, Liste whether it prints the list's rows; Angezeigt counts the
// listed rows, Druckbar the listed invoices that print.
QString LeererDruckText(bool Rechnungen, bool Liste, int Angezeigt, int Druckbar);
// What a print of the invoices leaves out of the listed rows, and why: one line a due row (the
// customer, the contract number, the period and the amount); empty when every listed row prints.
QString NichtGedrucktText(const QList<TRechnungsZeile>& Angezeigt);

// --- status changes ---

struct TZahlungsArtAngebot
{
    QString Text;
    int ZahlungsArt = 0;
};
// The payment kinds the status dialog offers for a row, in their order.
QList<TZahlungsArtAngebot> AngeboteneZahlungsArten(const TRechnungsZeile& Zeile, TDateTime Abrechnungsdatum);
// Only a contract's latest stored invoice can be cancelled: the chain of periods stays whole.
bool StornierenMoeglich(const TRechnungsZeile& Zeile);

// A write of one row: Status 2 to 4 stores a due row or changes a stored one, 5 deletes it.
struct TRechnungsAenderung
{
    TRechnungsZeile Zeile;
    int Status = 0;
    int ZahlungsArt = 0;
};

// The statements of the three writes, on one row.
QString InsertRechnungSQL(const TRechnungsZeile& Zeile, int Status, int ZahlungsArt,
                          TDateTime Abrechnungsdatum);
QString UpdateRechnungSQL(const TRechnungsZeile& Zeile, int Status, int ZahlungsArt,
                          TDateTime Abrechnungsdatum);
// Deletes the row only while it is still stored as the list showed it and no later invoice of
// its contract exists.
QString DeleteRechnungSQL(const TRechnungsZeile& Zeile);

// A row another workstation stored, changed or cancelled after the list was loaded.
class EAbrechnungGeaendert : public Exception
{
public:
    using Exception::Exception;
};

// One write inside the caller's transaction; EAbrechnungGeaendert when the row is no longer
// as the list showed it.
void SchreibeRechnung(TConnection& Connection, const TRechnungsAenderung& Aenderung,
                      TDateTime Abrechnungsdatum);
// Writes the changes in one transaction (or the caller's). A row that another workstation
// stored, changed or cancelled meanwhile stops the whole write with a German message naming the
// contract; nothing is then written.
void SpeichereRechnungen(TConnection& Connection, const QList<TRechnungsAenderung>& Aenderungen,
                         TDateTime Abrechnungsdatum);
