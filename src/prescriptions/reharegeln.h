#pragma once

// The rules of Rehasport (kind 1) and Funktionstraining (kind 2) prescriptions that both forms
// share: the recommendation and approval codes with the unit counts and periods they stand for,
// the Funktionstraining count from weeks, the first-participation entry and the bit-set lists.

#include "platform/datetime.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace reha {

inline constexpr int KindRehasport = 1;
inline constexpr int KindFunktionstraining = 2;

// Field limits of the record: recommended units (`AnzEmpfohlen`) and approved Funktionstraining
// months (`AnzGenMon_Fkt`).
inline constexpr int MaxAnzEmpfohlen = 120;
inline constexpr int MaxAnzGenMonFkt = 24;

// The recommendation code that takes the typed number of `AnzEmpfohlen`.
inline constexpr int EmpfehlungFreieAnzahl = 10;
// The approval code of a free number (Rehasport: typed `Anzahl`; Funktionstraining: months).
inline constexpr int GenehmigungFrei = 5;

// `Anzahl` written by a recommendation code (`UebungseinheitenEmpfohlen`); code 10 takes
// AnzEmpfohlen, unknown codes give 0.
int AnzahlAusEmpfehlung(int Code, int AnzEmpfohlen);

// What a recommendation does to `Anzahl` on a prescription whose approval code is
// EinheitenUndLaufzeit: the recommended count while no approval is set; nothing once the
// insurer's approval fixed the count.
std::optional<int> AnzahlNachEmpfehlung(int Code, int AnzEmpfohlen, int EinheitenUndLaufzeit);

// `Anzahl` fixed by an approval code (`EinheitenUndLaufzeit`) of the kind; nothing for codes that
// leave it unchanged. Funktionstraining counts need the approved weekly sessions (nothing
// without them; the column stores none as 0).
std::optional<int> AnzahlAusGenehmigung(int Kind, int Code, std::optional<int> DurchfuehrungProWoche);

// The form versions of `tab_rezepte.FormVersion`: the form used before July 2011 and the one since.
inline constexpr int FormularAlt = 1;
inline constexpr int Formular2011 = 2;

// The months of an approval code of the form that fill `GueltigBis`; 0 for codes without.
int GenehmigungMonate(int Kind, int Code, int FormVersion = Formular2011);

// The end of an approval issued on Ausstellungsdatum: that many calendar months later, the day
// moved back to the month's last day where it does not exist. NullDate for codes without months
// or without an issue date.
TDateTime GueltigBisAusGenehmigung(int Kind, int Code, TDateTime Ausstellungsdatum,
                                   int FormVersion = Formular2011);

// The Funktionstraining count the check before saving writes: 52 or 104 weeks for codes 1 and
// 2, the whole weeks from GueltigAb to GueltigBis for code 5, times the weekly sessions; 0 when
// it cannot be reckoned (other codes, missing dates or sessions).
int FktAnzahlAusWochen(int Code, int DurchfuehrungProWoche, TDateTime GueltigAb, TDateTime GueltigBis);

// The first participation is the month and year of the printed form: shown and typed in the
// format "MM|yy" by the entry rule of every date field, stored as the first day of that month.
QString ErstteilnahmeFormat();
TDateTime ErstteilnahmeMonat(TDateTime Datum);
// The two-digit year window of the entry rule (TDateEntry::SetTwoDigitYearWindow), in the year of
// the workstation's clock, that reads the form's years as printed: from 70 on in the 1900s, below
// in the 2000s.
int ErstteilnahmeJahresfenster();

// The boxes and lists of the bit sets, bit n for entry n.
QStringList RehaSportartCheckBoxen();
QStringList FktSportartCheckBoxen();
QStringList FktSonderfaelleCheckBoxen();
// The Rehasport special cases by `lfdNr`; bits 0 to 16 mean the same diseases on both forms.
QStringList RehaSonderfaelle();

// The mask with bit n for each n (entries outside 0..31 are ignored), and back.
int BitsToMask(const QList<int>& Bits);
QList<int> MaskToBits(int Mask);

} // namespace reha
