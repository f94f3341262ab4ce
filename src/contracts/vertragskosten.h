#pragma once

#include "platform/datetime.h"

#include <QList>

class QWidget;
class TDataSet;

// The calendar arithmetic of contract costs: the period a day belongs to for a two-digit interval
// code (units digit the period kind, tens digit 1 plain, 2 in advance, 3 in whole periods, 4 in
// advance and in whole periods) and the part of a contract's cost items that falls into a range.
// Weeks run from Monday to Sunday; all dates are whole days, NaN (or day 0) for none.

// An amount of cents kept exactly: whole cents and a fraction of a cent. The share of a cost item
// for some days of a period is such a fraction; only the sum is rounded, once.
class TKostenBetrag
{
public:
    TKostenBetrag() = default;
    // Cents × Count / Per (Per above 0).
    static TKostenBetrag Anteil(qint64 Cents, qint64 Count, qint64 Per);

    TKostenBetrag& operator+=(const TKostenBetrag& Other);
    friend TKostenBetrag operator+(TKostenBetrag A, const TKostenBetrag& B) { return A += B; }
    bool operator==(const TKostenBetrag& Other) const = default;

    bool IsZero() const { return m_cents == 0 && m_numerator == 0; }
    // Rounded to whole cents, an exact half to the even cent.
    qint64 Cents() const;
    double Euro() const { return double(Cents()) / 100.0; }

private:
    // m_cents + m_numerator / m_denominator, with 0 <= m_numerator < m_denominator in lowest terms.
    qint64 m_cents = 0;
    qint64 m_numerator = 0;
    qint64 m_denominator = 1;
};

// The first and the last day of the period of Code that holds D. For the contract year and the
// two- and four-week periods (kinds 6, 7, 8) D counts as the period's first day for the end and
// as its last day for the beginning, so the periods are anchored at the day given to the end.
// A contract year ends the day before its anniversary (Jahrestag). The beginning of a contract
// year ending on 28 February cannot tell a start on 29 February from one on 1 March and gives
// 1 March; the contract's own years come from VertragsZyklus. Any other code gives D.
TDateTime GetIntervallBeginn(int Code, TDateTime D);
TDateTime GetIntervallEnde(int Code, TDateTime D);

// The N-th anniversary of Start (N may be negative): the same day N years later; 29 February
// falls on 1 March in a common year, so the contract year before it ends on 28 February.
TDateTime Jahrestag(TDateTime Start, int N);

// One period of a contract's own cycle: the contract year (kind 6) and the two- and four-week
// periods (kinds 7, 8), counted from the contract's start: the N-th contract year runs from
// anniversary N to the day before anniversary N + 1, never stepped from an earlier end.
struct TVertragsZyklus
{
    TDateTime Beginn = NullDate;
    TDateTime Ende = NullDate;
};
// The first period of Code's kind (6, 7 or 8) counted from Anfang whose end is on or after
// Stichtag; both days NaN for other kinds or a missing day. The invoicing, the open amount and the
// interval-cost dialog all take a contract's periods from here.
TVertragsZyklus VertragsZyklus(int Code, TDateTime Anfang, TDateTime Stichtag);

// The amount of one cost item (Betrag per period of Code, valid KostenVon to KostenBis) that falls
// into Von to Bis within the contract term VertragAb to VertragBis. Zero for amounts not above 0,
// invalid codes, a contract without start and an open range end. A contract-year item is priced
// by the contract years counted from VertragAb: each day at the rate of the year it lies in.
TKostenBetrag CalcKostenAnteil(int Code, double Betrag, TDateTime KostenVon, TDateTime KostenBis,
                               TDateTime Von, TDateTime Bis, TDateTime VertragAb, TDateTime VertragBis);

// One cost item as the sum reads it.
struct TKostenPosten
{
    int Intervall = 10;
    double Betrag = 0;
    TDateTime Von = NullDate;
    TDateTime Bis = NullDate;
};

// The sum over the items; afterwards Von is raised to VertragAb and Bis lowered to VertragBis.
TKostenBetrag CalcKostenSumme(const QList<TKostenPosten>& Posten, TDateTime& Von, TDateTime& Bis,
                              TDateTime VertragAb, TDateTime VertragBis);
// The same over the rows of a cost dataset (Kosten_Intervall, Kosten_Betrag, Kosten_Von,
// Kosten_Bis); its current row stays. A row that cannot be read ends the sum with what was summed
// so far, Von and Bis then unclipped.
TKostenBetrag CalcKostenSumme(const TDataSet* DataSet, TDateTime& Von, TDateTime& Bis, TDateTime VertragAb,
                              TDateTime VertragBis);

// The dialog "Laufende Kosten pro Bezugszeitraum" over a contract's cost dataset.
void ShowIntervallKosten(TDataSet* DataSet, TDateTime VertragAb, QWidget* Parent = nullptr);
