#pragma once

// The remedy catalogue: base services with their provider groups, billing categories with the
// insurers assigned to them, and the prices per category and five-digit position number. The
// statements and the writes live here; the screens in heilmittelkatalog_*.h call them.

#include "platform/datetime.h"

class TField;

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TConnection;

// Provider groups 1 to 9 (bit k of Leistungserbringer).
inline constexpr int HMKGruppenAnzahl = 9;
// The group filter's entries: index 0 shows every group, index k the group k.
const QStringList& HMKGruppenFilter();
// The caption of the dialog's check box of group k (1 to 9).
QString HMKGruppeCheckBoxCaption(int k);

// The sum of 2^k over the groups k (1 to 9) that are set.
int HMKLeistungserbringerMaske(const bool (&Gruppen)[HMKGruppenAnzahl]);

// The base-catalogue list: one row per service and group, the group digit in front of the four
// stored digits; Gruppe 0 lists every group. A search text matches the shown number or the name.
QString HMK_LeistungenSuchSQL(int Gruppe, const QString& Suchbegriff);

// A name as the lists show it: every CR LF pair becomes a blank.
QString HMKEinzeilig(const QString& Text);

// One base service as the dialog writes it.
struct THMKLeistung
{
    QString HML_ID; // empty for a new service
    QString Positionsnummer;
    QString Leistungsbezeichnung;
    int Leistungserbringer = 0;
};

// Why a base service cannot be saved; empty when it can. The number must be four digits and
// no other service may have it; at least one group must be set.
QString HMKLeistungFehler(TConnection& Connection, const THMKLeistung& Leistung);

// --- billing categories ---

// The category list: active ones only unless ShowArchived, narrowed by a name search.
QString HMK_KategorienSuchSQL(const QString& Suchbegriff, bool ShowArchived);
// The insurers assigned to a category with their names.
QString HMK_KategorieKassenSQL(const QString& AK_ID);

struct THMKKategorie
{
    QString Bezeichnung;
    TDateTime GueltigAb = NullDate;
    QString TK;
    bool HasParent = false;
    QString Parent_AK_ID;
};

// The error message of a new category's data, or empty: first the missing or invalid items,
// then (only when those passed) the predecessor.
QString HMKKategorieFehler(TConnection& Connection, const THMKKategorie& Kategorie);
// Inserts the category under AK_ID.
void InsertHMKKategorie(TConnection& Connection, const QString& AK_ID, const THMKKategorie& Kategorie);
// Copies the insurer assignments of the predecessor to the new category; the number copied.
int CopyHMKKassenZuordnungen(TConnection& Connection, const QString& Parent_AK_ID, const QString& AK_ID);

// Writes the assignment changes of one category in one transaction: the removed insurers
// first, then the added ones.
void WriteHMKKassenZuordnungen(TConnection& Connection, const QString& AK_ID, const QSet<QString>& Neu,
                               const QSet<QString>& Entfernt);

// Shortens Text from its end until it plus "..." fits Width (measured by Fits); unchanged when
// it fits as it is.
QString HMKKuerzen(const QString& Text, const std::function<bool(const QString&)>& Fits);

// --- prices ---

// The price list of a category: its priced positions and, at price 0, every base position of
// the chosen group (0: every group) that has no price yet. A search text wins over the letter.
QString HMK_KategorieKatalogSQL(const QString& AK_ID, int Gruppe, const QString& Suchbegriff,
                                const QString& Buchstabe);

// Removes the price of a position from a category.
void DeleteHMKPreis(TConnection& Connection, const QString& AK_ID, int Positionsnummer);
// The refusal of a remedy catalogue's save that another workstation held off.
QString HeilmittelkatalogGesperrtText();

// --- position numbers of a prescription ---

enum THMPosPruefung
{
    hpLeeren,       // "" or "0": the position becomes empty
    hpNachschlagen, // five characters, or a text that is no number: the category's catalogue must hold it
    hpUebernehmen   // a number of any other length is kept without a check
};
THMPosPruefung HMPosPruefung(const QString& Text);

// True when the category's price list holds the typed position exactly once. Only a five-digit
// number is looked up; any other text is a position the catalogue does not hold.
bool HMPosExists(TConnection& Connection, const QString& AK_ID, const QString& Text);

// Shows a catalogue price as ",0.00 EUR"; an empty value stays empty.
void ShowHMKPreis(TField& Field);
