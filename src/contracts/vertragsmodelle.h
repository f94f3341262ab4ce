#pragma once

#include <QList>
#include <QString>

class TClientDataSet;
class TConnection;
class TDataSet;

// The rules of contract models (tab_vertragsmodelle with its services tab_vm_dienstleistungen
// and cost items tab_vertragsmodelle_kosten) that the model editor and list apply, and their
// writers.

// --- cost interval code ---

// The stored code of a cost item: the period key (10 + period, as in the period list) plus 10
// when IV ("Kosten im Voraus") is 1 and 20 when IG ("Kosten in ganzen Intervallen") is 2. A
// one-off item (period key 10) is always 10.
int VMKostenIntervallCode(int Periode, int IV, int IG);
// The editor's view of a stored code: period key 10 + units digit, IV 1 or 0, IG 2 or 0.
void VMKostenIntervallSplit(int Code, int& Periode, int& IV, int& IG);

// --- services ---

inline constexpr int MaxVMLeistungen = 6;

enum TVMLeistungHinzu
{
    vlAnfuegen, // appended with DPZ 1, "Woche", every day
    vlErsetzen, // the current service is replaced (after the user agreed)
    vlNichts,
    vlPiep
};

// What "<" does with the catalogue service Gewaehlt (0: none) for a model whose services are
// Zugewiesen: Ersetzen is the Ctrl key, HatAktuelle whether an assigned service is current.
TVMLeistungHinzu VMLeistungHinzufuegen(const QList<int>& Zugewiesen, int Gewaehlt, bool Ersetzen,
                                       bool HatAktuelle);

// The weekday mask after box Bit was ticked (An) or unticked: bit 0 "gültig nur:" makes it 255
// or 0, bits 1 (Sunday) to 7 (Saturday) change only their own bit.
int VMWochentage(int Maske, int Bit, bool An);

// "Flatrate" in any letter case.
bool IstFlatrate(const QString& DPZ_Art);
// The count of uses that goes with a period kind: 0 for a flat rate; otherwise DPZ, a 0 made 1.
int VMDPZFuerArt(const QString& DPZ_Art, int DPZ);

// --- setup ---

// What a fresh installation still lacks before a contract model can be made: a hint naming the
// tables of the operator's rows when no provider is entered yet, empty otherwise.
QString VertragsEinrichtungHinweis(TConnection& Connection);

// --- deleting ---

// The contracts that still use a model: every contract not ended (paused ones too), and at how
// many locations.
struct TVMVerwendung
{
    int Vertraege = 0;
    int Standorte = 0;
};
TVMVerwendung VertragsmodellVerwendung(TConnection& Connection, const QString& VM_ID);
// The refusal to delete a model in use; empty when no contract uses it.
QString VertragsmodellLoeschSperre(const TVMVerwendung& Verwendung);
// Deletes the model with its services and cost items in one statement.
void DeleteVertragsmodellRows(TConnection& Connection, const QString& VM_ID);

// --- saving ---

// The editor's model in one transaction: the current row of Modell (an inserted row with the
// VM_ID it holds, a changed one by its changed columns), then the logged deletes, changes and
// inserts of its services and costs (a new cost item takes the model's highest running number
// plus one). A clash with another writer runs the whole write again; any other error leaves the
// database as it was and reaches the caller. The datasets keep their changes either way.
void WriteVertragsmodell(TConnection& Connection, TDataSet& Modell, TClientDataSet& Leistungen,
                         TClientDataSet& Kosten);
// The refusal of a model's save that another workstation kept from the model's rows.
QString VertragsmodellGesperrtText();
