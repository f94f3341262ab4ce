/*
 * Turns interval codes and dates into periods and prices cost items by the day. A cost sum clips
 * each item to the range, the contract term and the item's own validity, then walks that span
 * period by period and adds an exact share for each one. The walk uses the plain form of the code,
 * while the tens digit decides how a period cut by the range counts. Contract years come from the
 * cycle counted from the contract start. Shares stay unrounded until the caller asks the finished
 * sum for its cents.
 */
#include "contracts/vertragskosten.h"

#include "core/data/datasethelpers.h"
#include "core/data/functions_global.h"
#include "platform/dataset.h"

#include <cmath>
#include <numeric>

namespace {

// Floor division, so that the remainder lies in [0, Divisor).
void divide(qint64 Dividend, qint64 Divisor, qint64& Quotient, qint64& Remainder)
{
    // C++ division truncates toward zero, so -7 / 3 gives -2 remainder -1; the correction makes it
    // -3 remainder 2.
    Quotient = Dividend / Divisor;
    Remainder = Dividend % Divisor;
    if (Remainder < 0) {
        Remainder += Divisor;
        --Quotient;
    }
}

bool isEmptyDate(TDateTime d)
{
    return IsNullDate(d) || d == 0;
}

TDateTime day(TDateTime d)
{
    // Both forms of a missing date become NullDate, so later code can test with IsNullDate alone.
    return isEmptyDate(d) ? NullDate : DateOf(d);
}

int kindOf(int Code)
{
    return Code % 10;
}

int modeOf(int Code)
{
    return Code / 10;
}

bool isValidCode(int Code)
{
    // The lower bound also keeps out negative codes. 48 passes, 19 and 50 do not.
    return Code >= 10 && modeOf(Code) <= 4 && kindOf(Code) <= 8;
}

// Cuts D to the whole day; false when D is empty or Code names no period (D is then the answer).
bool namesPeriod(int Code, TDateTime& D)
{
    if (isEmptyDate(D))
        return false;
    D = DateOf(D);
    return isValidCode(Code) && kindOf(Code) != 0;
}

bool inAdvance(int Code)
{
    return modeOf(Code) == 2 || modeOf(Code) == 4;
}

// First day of the block of Months months (3 quarter, 6 half-year, 12 year) that holds D.
TDateTime blockStart(TDateTime D, int Months)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(D, y, m, d);
    // Integer division drops the months past the block's start: August with Months 3 gives 7 / 3 *
    // 3 + 1 = 7, so 1 July.
    return EncodeDate(y, (m - 1) / Months * Months + 1, 1);
}

TDateTime blockEnd(TDateTime D, int Months)
{
    return IncDay(IncMonth(blockStart(D, Months), Months), -1);
}

TDateTime monday(TDateTime D)
{
    return DateOf(StartOfTheWeek(D));
}

TDateTime sunday(TDateTime D)
{
    return DateOf(EndOfTheWeek(D));
}

// Indexed by the period kind. Only kinds 2 to 5 may read it, since blockStart divides by the
// value.
const int blockMonths[] = {0, 0, 1, 3, 6, 12};

} // namespace

// --- exact amounts ---

TKostenBetrag TKostenBetrag::Anteil(qint64 Cents, qint64 Count, qint64 Per)
{
    Q_ASSERT(Per > 0);
    TKostenBetrag result;
    divide(Cents * Count, Per, result.m_cents, result.m_numerator);
    result.m_denominator = Per;
    // Lowest terms give equal amounts equal fields, which the member-wise operator== relies on.
    // 1000 cents for 10 of 31 days become 322 + 18/31.
    const qint64 g = std::gcd(result.m_numerator, result.m_denominator);
    if (g > 1) {
        result.m_numerator /= g;
        result.m_denominator /= g;
    }
    if (result.m_numerator == 0)
        result.m_denominator = 1;
    return result;
}

TKostenBetrag& TKostenBetrag::operator+=(const TKostenBetrag& Other)
{
    // The period lengths (1, 7, 14, 28 to 31, 90 to 92, 181 to 184, 365, 366 days) have a common
    // multiple below 10^15, so the fraction never leaves the range of 64 bits.
    const qint64 common = std::lcm(m_denominator, Other.m_denominator);
    // For 1/2 + 2/3 the common denominator is 6 and the numerator 3 + 4 = 7, which carries one
    // whole cent and leaves 1/6.
    const qint64 numerator =
        m_numerator * (common / m_denominator) + Other.m_numerator * (common / Other.m_denominator);
    qint64 carry = 0;
    qint64 rest = 0;
    divide(numerator, common, carry, rest);
    m_cents += Other.m_cents + carry;
    const qint64 g = std::gcd(rest, common);
    m_numerator = rest / g;
    m_denominator = rest == 0 ? 1 : common / g;
    return *this;
}

qint64 TKostenBetrag::Cents() const
{
    return RoundToCents(m_cents, m_numerator, m_denominator);
}

// --- periods ---

TDateTime GetIntervallEnde(int Code, TDateTime D)
{
    if (!namesPeriod(Code, D))
        return D;
    const bool next = inAdvance(Code);
    switch (const int k = kindOf(Code)) {
    case 1:
        return IncDay(sunday(D), next ? 7 : 0);
    case 2:
    case 3:
    case 4:
    case 5: {
        const int months = blockMonths[k];
        return blockEnd(next ? IncMonth(blockStart(D, months), months) : D, months);
    }
    case 6:
        return IncDay(Jahrestag(D, next ? 2 : 1), -1);
    case 7:
        // D lies in the first of the two weeks: Wednesday 10 January 2024 plus 7 days is the 17th,
        // whose Sunday is the 21st. GetIntervallBeginn leads from that Sunday back to Monday the
        // 8th.
        return IncDay(sunday(IncDay(D, 7)), next ? 14 : 0);
    case 8:
        return IncDay(sunday(IncDay(D, 21)), next ? 28 : 0);
    default:
        return D;
    }
}

TDateTime GetIntervallBeginn(int Code, TDateTime D)
{
    if (!namesPeriod(Code, D))
        return D;
    const bool next = inAdvance(Code);
    switch (const int k = kindOf(Code)) {
    case 1:
        return IncDay(monday(D), next ? 7 : 0);
    case 2:
    case 3:
    case 4:
    case 5: {
        const int months = blockMonths[k];
        const TDateTime start = blockStart(D, months);
        return next ? IncMonth(start, months) : start;
    }
    case 6:
        // The day is added before the step back: 28 February 2025 gives 1 March 2024, while
        // stepping back first would land on 29 February.
        return next ? IncDay(D, 1) : IncMonth(IncDay(D, 1), -12);
    case 7:
        return IncDay(monday(IncDay(D, -7)), next ? 14 : 0);
    case 8:
        return IncDay(monday(IncDay(D, -21)), next ? 28 : 0);
    default:
        return D;
    }
}

TDateTime Jahrestag(TDateTime Start, int N)
{
    if (isEmptyDate(Start))
        return NullDate;
    int y = 0, m = 0, d = 0;
    DecodeDate(Start, y, m, d);
    if (m == 2 && d == 29 && !IsLeapYear(y + N))
        return EncodeDate(y + N, 3, 1);
    return EncodeDate(y + N, m, d);
}

TVertragsZyklus VertragsZyklus(int Code, TDateTime Anfang, TDateTime Stichtag)
{
    TVertragsZyklus z;
    if (isEmptyDate(Anfang) || isEmptyDate(Stichtag))
        return z;
    const TDateTime a = DateOf(Anfang);
    const TDateTime s = DateOf(Stichtag);
    // Only the units digit counts, so in-advance and whole-period codes give the same cycle as the
    // plain one.
    const int k = kindOf(std::abs(Code));
    if (k == 6) {
        const auto ende = [a](int n) { return IncDay(Jahrestag(a, n + 1), -1); };
        // The estimate is moved until year n is the first to end on or after s. From 15 March
        // 2022, the day 10 March 2024 starts at n = 1, whose end, 14 March 2024, already fits; for
        // 20 March 2024 n rises to 2.
        int n = YearOf(s) - YearOf(a) - 1;
        while (ende(n) < s)
            ++n;
        while (ende(n - 1) >= s)
            --n;
        z.Beginn = Jahrestag(a, n);
        z.Ende = ende(n);
    } else if (k == 7 || k == 8) {
        const int length = k == 7 ? 14 : 28;
        const TDateTime first = GetIntervallEnde(10 + k, a);
        const int behind = int(s - first);
        // The smallest count of periods that brings the first end on or after the day.
        const int n = behind <= 0 ? -(-behind / length) : (behind + length - 1) / length;
        // With length 14, a day 15 days after the first end gives n = 28 / 14 = 2; one 15 days
        // before it gives -1.
        z.Ende = IncDay(first, n * length);
        z.Beginn = IncDay(z.Ende, 1 - length);
    }
    return z;
}

// --- shares and sums ---

TKostenBetrag CalcKostenAnteil(int Code, double Betrag, TDateTime KostenVon, TDateTime KostenBis,
                               TDateTime Von, TDateTime Bis, TDateTime VertragAb, TDateTime VertragBis)
{
    TKostenBetrag sum;
    const qint64 cents = std::isfinite(Betrag) ? RoundToCents(Betrag) : 0;
    TDateTime va = day(VertragAb), vb = day(VertragBis);
    TDateTime kv = day(KostenVon), kb = day(KostenBis);
    TDateTime von = day(Von), bis = day(Bis);
    if (cents <= 0 || !isValidCode(Code) || IsNullDate(va) || IsNullDate(bis))
        return sum;
    const int k = kindOf(Code);
    const int m = modeOf(Code);

    if (IsNullDate(von) || von < va)
        von = va;
    if (!IsNullDate(vb) && bis > vb)
        bis = vb;
    if (IsNullDate(kv) || kv < va)
        kv = va;
    if (!IsNullDate(vb) && !IsNullDate(kb) && kb > vb)
        kb = vb;
    // Kind 0 is charged once: the span shrinks to the item's first day, which is its own period,
    // and the full amount counts if the clipped range holds that day.
    if (k == 0)
        kb = kv;
    if (von < kv)
        von = kv;
    if (!IsNullDate(kb) && bis > kb)
        bis = kb;

    const int plain = 10 + k;
    for (TDateTime v = von; v <= bis;) {
        TDateTime pe = NullDate, pb = NullDate;
        if (k == 6) {
            // Every day is priced by the contract year it lies in, wherever the range begins.
            const TVertragsZyklus year = VertragsZyklus(plain, va, v);
            pb = year.Beginn;
            pe = year.Ende;
        } else {
            pe = GetIntervallEnde(plain, v);
            pb = GetIntervallBeginn(plain, pe);
        }
        const qint64 days = qint64(pe - pb) + 1;
        // Modes 1 and 2 pay by the day: in a 31-day month with von on the 11th and bis on the
        // 20th, 31 - 10 - 11 leaves 10 billable days.
        qint64 billable = days;
        if (von > pb) {
            if (m <= 2)
                billable = days - qint64(von - pb);
            else if (m == 4 && kv < von)
                billable = 0;
        }
        if (bis < pe) {
            if (m <= 2)
                billable -= qint64(pe - bis);
            else if (m == 3 && !IsNullDate(kb) && kb > bis)
                billable = 0;
        }
        if (billable > 0)
            sum += TKostenBetrag::Anteil(cents, billable, days);
        v = IncDay(pe, 1);
    }
    return sum;
}

namespace {

// An empty Von takes the contract start, but an empty Bis stays empty even when the contract has
// an end.
void clipToTerm(TDateTime& Von, TDateTime& Bis, TDateTime VertragAb, TDateTime VertragBis)
{
    const TDateTime va = day(VertragAb), vb = day(VertragBis);
    if (!IsNullDate(va) && (isEmptyDate(Von) || va > DateOf(Von)))
        Von = va;
    if (!IsNullDate(vb) && !isEmptyDate(Bis) && vb < DateOf(Bis))
        Bis = vb;
}

} // namespace

TKostenBetrag CalcKostenSumme(const QList<TKostenPosten>& Posten, TDateTime& Von, TDateTime& Bis,
                              TDateTime VertragAb, TDateTime VertragBis)
{
    TKostenBetrag sum;
    for (const TKostenPosten& p : Posten)
        sum += CalcKostenAnteil(p.Intervall, p.Betrag, p.Von, p.Bis, Von, Bis, VertragAb, VertragBis);
    // Clipping waits until the loop is done; CalcKostenAnteil limits its own copies of the range
    // to the term.
    clipToTerm(Von, Bis, VertragAb, VertragBis);
    return sum;
}

TKostenBetrag CalcKostenSumme(const TDataSet* DataSet, TDateTime& Von, TDateTime& Bis, TDateTime VertragAb,
                              TDateTime VertragBis)
{
    TKostenBetrag sum;
    try {
        if (!DataSet || !DataSet->Active())
            return sum;
        const TField& intervall = DataSet->FieldByName(QStringLiteral("Kosten_Intervall"));
        const TField& betrag = DataSet->FieldByName(QStringLiteral("Kosten_Betrag"));
        const TField& von = DataSet->FieldByName(QStringLiteral("Kosten_Von"));
        const TField& bis = DataSet->FieldByName(QStringLiteral("Kosten_Bis"));
        // Rows are read in place, so the current row, its edits and the controls stay as they are.
        const int rows = DataSet->RecordCount();
        for (int row = 0; row < rows; ++row) {
            const QVariant b = DataSet->RowValue(row, betrag);
            // A null interval reads as code 0, which isValidCode refuses, so such a row adds
            // nothing.
            sum += CalcKostenAnteil(
                DataSet->RowValue(row, intervall).toInt(), b.isNull() ? 0.0 : b.toDouble(),
                VariantToDateTime(DataSet->RowValue(row, von)),
                VariantToDateTime(DataSet->RowValue(row, bis)), Von, Bis, VertragAb, VertragBis);
        }
    } catch (const std::exception&) {
        return sum;
    }
    clipToTerm(Von, Bis, VertragAb, VertragBis);
    return sum;
}
