#pragma once

#include "contracts/vertragskosten.h"
#include "platform/colors.h"
#include "platform/datetime.h"

#include <QString>

#include <functional>

class TDataSet;
struct TGespeicherteLaufzeit;
struct TVertragsverlauf;

// The rules of the contract page, without a window: what the page shows and allows for the
// values of its contract row and cost items. Dates are whole days; NaN or day 0 is no date.

// --- contract row ---

// The status line over the term: text and colour for istFertig, the start, whether a renewal
// period is set and the end of a pause.
struct TVertragStatusAnzeige
{
    QString Text;
    TColor Color = clWindowText;
};
TVertragStatusAnzeige VertragStatusAnzeige(int istFertig, TDateTime GueltigAb, bool MitVerlaengerung,
                                           TDateTime PauseEnde);

// Which controls of the contract row may be used: the provider only while nothing is billed, the
// start only while the contract is active (or not yet activated) and either has no start or
// nothing is billed, the end only while a start is set and the contract is active.
struct TVertragControlStates
{
    bool Anbieter = false;
    bool Beginn = false;
    bool Ende = false;
};
TVertragControlStates VertragControlStates(int istFertig, TDateTime GueltigAb, TDateTime AbgerechnetBis);

// The refusal of a start after the end; empty when the start may stand.
QString VertragsbeginnAblehnung(TDateTime Beginn, TDateTime Ende);

// What a changed end leads to. A refusal (end before the start or before the last billed period)
// only takes the end back. Otherwise the notices (end in the past, notice period cut short) are
// put to the user through Hinweis, which answers true for OK; Cancel takes the end back. The
// contract then ends when the end that stays lies before today.
// An end before the start (the contract row's, after a renewal written as a term of its own the
// renewal's first day) goes by the rule of the contract's end (VertragsendeTag) over the runtime
// that Laufzeit reads, when given: when an earlier row holds it or it lies in the break after one,
// the end is taken, as the day the rule gives (an end in a break is the earlier row's end), the
// start becomes that row's, and the renewals not begun by then are taken back by the save; the user
// is told so with the notices. It is refused as before when the contract begins only after it, and
// with the invoices when a renewal to be taken back is invoiced.
struct TVertragsendeFolge
{
    QString Ablehnung;
    bool Zurueck = false;
    bool Beenden = false;
    // Set when the end went by the runtime's rows: the end and start the page takes, and the
    // renewals (runtime rows) its save takes back.
    TDateTime Ende = NullDate;
    TDateTime Beginn = NullDate;
    QList<int> LaufzeitZurueck;
};
TVertragsendeFolge
VertragsendeFolge(TDateTime Neu, TDateTime Vorher, TDateTime Beginn, TDateTime AbgerechnetBis,
                  TDateTime Heute, const QString& Kuendigungsfrist,
                  const std::function<bool(const QString& Hinweis)>& Hinweis,
                  const std::function<bool(TGespeicherteLaufzeit&, TVertragsverlauf&)>& Laufzeit = {});

// The caption of the contract's tab: the model's short name (a model without one gives the
// contract's model name, or else its id, so a tab is never blank), and " vom " with the start
// when there is one.
QString VertragTabTitel(const QString& ModellKurz, const QString& Modellname, const QString& Vertrag_ID,
                        TDateTime GueltigAb);

// --- binding to a prescription ---

inline const QString AuswahlKey = QStringLiteral("Auswahl");

// Whether a binding names a prescription (neither empty nor the pick row).
bool HatVerordnung(const QString& Verordnung_ID);
// " Sofort" is the end rule 1; the binding-day list shows the rules 2 to 32, anything else as 0.
bool BindungSofort(int EndetMitVO);
int BindungTagSchluessel(int EndetMitVO);
// The text of a binding-day key: " ---" for 0, else the day it names (key - 1) as " %2.2d.".
QString BindungTagText(int Schluessel);
// The unchecked values of " Sofort": every end rule but 1.
QString BindungSofortUnchecked();

// The texts of a prescription in the binding list: its kind, and with the kind its validity and
// the units left.
QString VerordnungArtText(int RezeptArtID, bool Auswahl);
QString VerordnungInfoText(const QString& ArtText, TDateTime GueltigAb, TDateTime GueltigBis,
                           const QString& VRE);

// --- cost items ---

// The columns the page derives from Kosten_Intervall: the period kind 10 to 18, and the flags
// "in advance" (1 or 0) and "in whole periods" (2 or 0), -1 for a once-only item.
int KostenIntervallArt(int Kosten_Intervall);
int KostenImVoraus(int Kosten_Intervall);
int KostenImGanzen(int Kosten_Intervall);
// The period kinds 11 to 18 take the flags; once-only and invalid kinds do not.
bool KostenFlagsMoeglich(int IntervallArt);
// The flags after the period kind changed: -1 where they do not apply, else kept as set.
void KostenFlagsNachArt(int IntervallArt, int& ImVoraus, int& ImGanzen);

// The item's columns the grid shows.
enum TKostenSpalte
{
    ksGrund,
    ksBezeichnung,
    ksBetrag,
    ksVon,
    ksBis,
    ksIntervall,
    ksImVoraus,
    ksImGanzen
};
// Whether a column of an item may be edited in place: never the flags; an item that starts in
// the billed time only its end, and only while that end is open or not before the billed end.
bool KostenSpalteEditierbar(TKostenSpalte Spalte, TDateTime Von, TDateTime Bis, TDateTime AbgerechnetBis);
// Whether the flags of an item may be switched: nothing billed, or it starts after the billed time.
bool KostenFlagsUmschaltbar(TDateTime Von, TDateTime AbgerechnetBis);
// Whether an item may be deleted: the same condition.
bool KostenLoeschbar(TDateTime Von, TDateTime AbgerechnetBis);
// An item that says nothing, with no cost reason (0, "sonstige Kosten"), no description and no
// amount, whatever its dates and interval. Neither a contract nor a model stores one, and a new
// contract takes none over from its model; KostenPostenLeerText is the refusal.
bool KostenPostenLeer(int Grund, const QString& Bezeichnung, double Betrag);
QString KostenPostenLeerText();
// Whether posting the current row of a cost dataset (Kosten_Grund, Kosten_Bezeichnung,
// Kosten_Betrag) would store a blank item: a new one left blank or a stored one emptied. An item
// stored blank before keeps its place when only its other columns change, so that it can be ended.
bool KostenPostenWirdLeer(const TDataSet& DataSet);

// The checks before an item is stored. Fehler is empty when it may be stored; then Intervall is
// the code to store and the flags are those it stands for. On a refusal the dates named are taken
// back to their stored values.
struct TKostenPruefung
{
    QString Fehler;
    bool VonZurueck = false;
    bool BisZurueck = false;
    int Intervall = 10;
    int ImVoraus = -1;
    int ImGanzen = -1;
};
TKostenPruefung PruefeKostenPosten(double Betrag, TDateTime Von, TDateTime VonAlt, TDateTime Bis,
                                   TDateTime AbgerechnetBis, int IntervallArt, int ImVoraus, int ImGanzen);

// --- the open amount ---

// The period the open amount is computed for, or the message shown instead. Meldung is set (and
// the period not) for a contract without start or payment interval; Von is the start of the
// unbilled time or later, Bis the end of the payment period around the reference day.
struct TOffeneForderungZeitraum
{
    bool Berechnen = false;
    QString Meldung;
    TDateTime Von = NullDate;
    TDateTime Bis = NullDate;
};
TOffeneForderungZeitraum OffeneForderungZeitraum(TDateTime Heute, TDateTime GueltigAb,
                                                 TDateTime AbgerechnetBis, int ZahlungsIntervall);

// The texts the open-amount box shows for a computed period and sum.
struct TOffeneForderungText
{
    QString Ab;
    QString Bis;
    QString Betrag;
};
TOffeneForderungText OffeneForderungText(TDateTime Von, TDateTime Bis, const TKostenBetrag& Summe);
