/*
 * Works out session counts, validity periods and end dates from the numeric codes of
 * recommendations and approvals, using fixed rules per code. It also supplies fixed text lists and
 * packs bit numbers into an int and back. The functions share no state, so they need no order of
 * calls; two of them build on a neighbour for the actual lookup. An unmatched code yields 0,
 * NullDate or an empty optional, depending on the function.
 */
#include "prescriptions/reharegeln.h"

#include <cmath>

namespace reha {

// The free code passes AnzEmpfohlen through unchecked, even when it is negative; for the other
// codes that argument has no effect.
int AnzahlAusEmpfehlung(int Code, int AnzEmpfohlen)
{
    switch (Code) {
    case 1:
    case 4: // the heart-sport first prescription counts as the guide value of 50
    case 6:
        return 50;
    case 2:
    case 3:
    case 5:
        return 120;
    case 7:
        return 28;
    case 8:
    case 9:
        return 45;
    case EmpfehlungFreieAnzahl:
        return AnzEmpfohlen;
    default:
        return 0;
    }
}

// An empty optional differs from 0 here: it comes back only when EinheitenUndLaufzeit is positive,
// while an unknown code still gives 0.
std::optional<int> AnzahlNachEmpfehlung(int Code, int AnzEmpfohlen, int EinheitenUndLaufzeit)
{
    if (EinheitenUndLaufzeit > 0)
        return std::nullopt;
    return AnzahlAusEmpfehlung(Code, AnzEmpfohlen);
}

// Approval codes have their own table: code 3 gives 90 here but 120 as a recommendation, so the
// two must not be merged.
std::optional<int> AnzahlAusGenehmigung(int Kind, int Code, std::optional<int> DurchfuehrungProWoche)
{
    if (Kind == KindRehasport) {
        switch (Code) {
        case 1:
            return 50;
        case 2:
        case 4:
            return 120;
        case 3:
            return 90;
        case 6:
            return 45;
        default:
            return std::nullopt;
        }
    }
    // The weekly rate is tested for presence before it is read. Two sessions a week give 104 for
    // code 1 and 208 for code 2.
    if (Kind == KindFunktionstraining && DurchfuehrungProWoche && *DurchfuehrungProWoche > 0) {
        if (Code == 1)
            return 52 * *DurchfuehrungProWoche;
        if (Code == 2)
            return 104 * *DurchfuehrungProWoche;
    }
    return std::nullopt;
}

int GenehmigungMonate(int Kind, int Code, int FormVersion)
{
    // This branch must come before the general Rehasport one, which accepts every form version.
    // The two differ for code 3 (30 against 24 months), code 4 (36 against 24) and code 6 (0
    // against 12).
    if (Kind == KindRehasport && FormVersion == FormularAlt) {
        switch (Code) {
        case 1:
            return 18;
        case 2:
        case 4:
            return 36;
        case 3:
            return 30;
        default:
            return 0;
        }
    }
    if (Kind == KindRehasport) {
        switch (Code) {
        case 1:
            return 18;
        case 2:
            return 36;
        case 3:
        case 4:
            return 24;
        case 6:
            return 12;
        default:
            return 0;
        }
    }
    if (Kind == KindFunktionstraining)
        return Code == 1 ? 12 : Code == 2 ? 24 : 0;
    return 0;
}

TDateTime GueltigBisAusGenehmigung(int Kind, int Code, TDateTime Ausstellungsdatum, int FormVersion)
{
    const int months = GenehmigungMonate(Kind, Code, FormVersion);
    // Zero months means no rule applies; without this exit the end date would equal the issue
    // date.
    if (months == 0 || IsNullDate(Ausstellungsdatum))
        return NullDate;
    return IncMonth(DateOf(Ausstellungsdatum), months);
}

int FktAnzahlAusWochen(int Code, int DurchfuehrungProWoche, TDateTime GueltigAb, TDateTime GueltigBis)
{
    if (DurchfuehrungProWoche <= 0 || IsNullDate(GueltigAb) || IsNullDate(GueltigBis))
        return 0;
    // Codes 1 and 2 use fixed weeks, though both dates must still be set. The free code counts
    // whole weeks between the dates: 1 to 31 January is 30 days, so 4 weeks, and 8 sessions at two
    // a week. A span under seven days or a reversed one ends as 0.
    int weeks = 0;
    if (Code == 1)
        weeks = 52;
    else if (Code == 2)
        weeks = 104;
    else if (Code == GenehmigungFrei)
        weeks = int(std::floor(DateOf(GueltigBis) - DateOf(GueltigAb))) / 7;
    return weeks > 0 ? weeks * DurchfuehrungProWoche : 0;
}

QString ErstteilnahmeFormat()
{
    return QStringLiteral("MM|yy");
}

// Reduces a date to the first of its month, so 17 March becomes 1 March; a null date stays null.
TDateTime ErstteilnahmeMonat(TDateTime Datum)
{
    return IsNullDate(Datum) ? NullDate : StartOfTheMonth(DateOf(Datum));
}

int ErstteilnahmeJahresfenster()
{
    // The window runs from the current year minus the window: 1970 on.
    return YearOf(Now()) - 1970;
}

QStringList RehaSportartCheckBoxen()
{
    return {QStringLiteral("DBCheckBox_Reha_Sportart_Gymnastik"),
            QStringLiteral("DBCheckBox_Reha_Sportart_Schwimmen"),
            QStringLiteral("DBCheckBox_Reha_Sportart_Ausdauer"),
            QStringLiteral("DBCheckBox_Reha_Sportart_Bewegungsspiele"),
            QStringLiteral("DBCheckBox_Reha_Sportart_Sonstige"),
            QStringLiteral("DBCheckBox_Reha_Sportart_Frauen")};
}

QStringList FktSportartCheckBoxen()
{
    return {QStringLiteral("DBCheckBox_Fkt_Sportart_Trocken"),
            QStringLiteral("DBCheckBox_Fkt_Sportart_Wasser")};
}

QStringList FktSonderfaelleCheckBoxen()
{
    return {QStringLiteral("DBCheckBox_Fkt_Fibromyalgie"),  QStringLiteral("DBCheckBox_Fkt_Kollagenosen"),
            QStringLiteral("DBCheckBox_Fkt_Bechterew"),     QStringLiteral("DBCheckBox_Fkt_Osteoporose"),
            QStringLiteral("DBCheckBox_Fkt_Polyarthrosen"), QStringLiteral("DBCheckBox_Fkt_Psoriasis"),
            QStringLiteral("DBCheckBox_Fkt_Rheumatoide")};
}

// The entry on Querschnittlähmung is one string split over two literals; a comma between them
// would break the list entry.
QStringList RehaSonderfaelle()
{
    return {QStringLiteral("Asthma bronchiale"),
            QStringLiteral("Blindheit, in den letzen 12 Monaten vor Antragsstellung erworben"),
            QStringLiteral("Chronischer-obstruktiver Lungenkrankheit (COPD)"),
            QStringLiteral("Doppelamputation"),
            QStringLiteral("Epilepsie therapieresistent"),
            QStringLiteral("Glasknochen"),
            QStringLiteral("Infantiler Zerebralparese"),
            QStringLiteral("Marfan-Syndrom"),
            QStringLiteral("Morbus Bechterew"),
            QStringLiteral("Morbus Parkinson"),
            QStringLiteral("Mukoviszidose"),
            QStringLiteral("Multipler Sklerose"),
            QStringLiteral("Muskeldystrophie"),
            QStringLiteral("Niereninsuffizienz, terminal"),
            QStringLiteral("Organische Hirnschädigung"),
            QStringLiteral("Polyneuropathie"),
            QStringLiteral("Querschnittlähmung, schwere Lähmung (Paraparese, Paraplegie, Tetraparese, "
                           "Tetraplegie)"),
            QStringLiteral("Dementielles Syndrom, leicht bis mittelgradig"),
            QStringLiteral("Diabetes mellitus mit Folgeerkrankungen"),
            QStringLiteral("Intelligenzminderung mittelgradig")};
}

// Numbers outside 0 to 31 are skipped and duplicates have no further effect. Bits 0 and 3 give 9;
// bit 31 makes the result negative.
int BitsToMask(const QList<int>& Bits)
{
    quint32 mask = 0;
    for (int bit : Bits)
        if (bit >= 0 && bit < 32)
            mask |= 1u << bit;
    return qint32(mask);
}

// The unsigned cast lets bit 31 of a negative mask be read like the others. Bits come back in
// ascending order, so a round trip through BitsToMask sorts them and drops duplicates.
QList<int> MaskToBits(int Mask)
{
    QList<int> bits;
    for (int bit = 0; bit < 32; ++bit)
        if (quint32(Mask) & (1u << bit))
            bits << bit;
    return bits;
}

} // namespace reha
