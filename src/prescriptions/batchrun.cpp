/*
 * Recalculates the number of sessions stored with prescriptions whose key starts with "FR". A
 * batch object is built for one day and a scope: all locations, one location, or given keys at one
 * location. LoadRezList reads the matching rows with their visit counts into the list, then
 * UpdateRezAnzahl works out each number through CalcAnzahl, writes those that differ and empties
 * the list. CheckFunktionstrainingTnPast uses the same loading step but returns a number of
 * sessions and writes nothing.
 */
#include "prescriptions/batchrun.h"

#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <cmath>

namespace {

// Ceiling for the result of CalcAnzahl, with visits already made counted in.
constexpr int MaxAnzahl = 312;

// Doubles the quote inside the text before wrapping it, so a'b becomes 'a''b'.
QString quotedDoubling(const QString& text, QChar quote)
{
    return quote + QString(text).replace(quote, QString(2, quote)) + quote;
}

// Drops the time of day, so that differences and comparisons count calendar days.
int wholeDays(TDateTime value)
{
    return int(std::floor(value));
}

} // namespace

// --- list ---

int TRez_List::AddNewRez(const QString& ARezID, int AStID, TDateTime AVon, TDateTime ABis, int AiVar,
                         int ADPW, int AcWeek, int ACnt)
{
    // Throws before anything is allocated, so a refused row leaves the list as it was.
    isValidKey(ARezID, AStID, true);
    auto rez = std::make_unique<TRez>();
    rez->ID = ARezID;
    rez->StID = AStID;
    rez->dtAb = AVon;
    rez->dtBis = ABis;
    rez->Anzahl = AiVar;
    rez->DPW = ADPW;
    rez->cWeek = AcWeek;
    rez->cTotal = ACnt;
    m_entries.emplace_back(MakeRezComponentname(ARezID, AStID), std::move(rez));
    return Count() - 1;
}

// A key has ten characters: a known prefix and a remainder that reads as a number above zero.
// "FR00000012" passes with 12, "FR00000000" fails.
bool TRez_List::isValidKey(const QString& AKey, bool doException)
{
    static const QStringList prefixes = {QStringLiteral("VG"), QStringLiteral("ER"), QStringLiteral("FR"),
                                         QStringLiteral("PR"), QStringLiteral("RR")};
    bool valid = AKey.size() == 10 && prefixes.contains(AKey.left(2));
    if (valid) {
        bool ok = false;
        const int number = AKey.mid(2).toInt(&ok);
        valid = ok && number > 0 && number < 100000000;
    }
    if (!valid && doException)
        throw Exception(QStringLiteral("<inv Key ") + quotedDoubling(AKey, QLatin1Char('\'')) +
                        QLatin1Char('>'));
    return valid;
}

// The location is tested first, so when both are bad the exception names the location.
bool TRez_List::isValidKey(const QString& AKey, int AStID, bool doException)
{
    return isValidStID(AStID, doException) && isValidKey(AKey, doException);
}

// The upper bound keeps the location within the three digits that MakeRezComponentname pads to.
bool TRez_List::isValidStID(int AStID, bool doException)
{
    const bool valid = AStID >= 0 && AStID <= 999;
    if (!valid && doException)
        throw Exception(QStringLiteral("<inv StID %1 (isValidStID) >").arg(AStID));
    return valid;
}

// Joins key and padded location, so "FR00000012" at location 7 gives "FR00000012007".
QString TRez_List::MakeRezComponentname(const QString& AKey, int AStID)
{
    if (!isValidKey(AKey, AStID, true))
        return QStringLiteral("XXNoIDNoID");
    return AKey + QStringLiteral("%1").arg(AStID, 3, 10, QLatin1Char('0'));
}

// The list keeps ownership; the reference ends when its entry is deleted or the list is cleared.
TRez_List::TRez& TRez_List::RezbyId(int AIdx) const
{
    if (AIdx < 0 || AIdx >= Count())
        throw Exception(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIdx));
    TRez* rez = m_entries[size_t(AIdx)].second.get();
    if (!rez)
        throw Exception(QStringLiteral("<inv TRez (RezByID)>"));
    return *rez;
}

// An index outside the list is ignored. Entries behind the deleted one move down by one.
void TRez_List::Delete(int AIdx)
{
    if (AIdx >= 0 && AIdx < Count())
        m_entries.erase(m_entries.begin() + AIdx);
}

// --- batch run ---

TBatchrunQuorvel::TBatchrunQuorvel(TDateTime AToday) : FToday(AToday), FStID(0), FGlobStID(true)
{
    CheckParameter();
}

TBatchrunQuorvel::TBatchrunQuorvel(TDateTime AToday, int AStandort_ID)
    : FToday(AToday), FStID(AStandort_ID), FGlobStID(false)
{
    CheckParameter();
}

TBatchrunQuorvel::TBatchrunQuorvel(TDateTime AToday, int AStandort_ID, const QString& ARezept_ID)
    : FToday(AToday), FStID(AStandort_ID), FGlobStID(false)
{
    // The filter holds operator and value together, because LoadRezList puts it straight after the
    // column name.
    FFilter_IDs = QStringLiteral("=") + RezKeyToSQL(ARezept_ID);
}

TBatchrunQuorvel::TBatchrunQuorvel(TDateTime AToday, int AStandort_ID, const QStringList* ARezept_ID_List)
    : FToday(AToday), FStID(AStandort_ID), FGlobStID(false)
{
    FFilter_IDs = QStringLiteral("=XXNoIDNoID");
    if (!ARezept_ID_List)
        throw Exception(QStringLiteral("<inv Param-StrList (Batchrun)>"));
    if (!ARezept_ID_List->isEmpty()) {
        QStringList keys;
        for (const QString& key : *ARezept_ID_List)
            keys << RezKeyToSQL(key);
        FFilter_IDs = QStringLiteral("IN(") + keys.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    CheckParameter();
}

// Returns true or throws; it has no false result. NaN is tested first, so YearOf is not asked
// about a value that is no date.
bool TBatchrunQuorvel::CheckParameter() const
{
    if (std::isnan(FToday) || YearOf(FToday) < 2011)
        throw Exception(QStringLiteral("<inv Date Today (Batchrun)>"));
    if (FStID < 0 || FStID > 999)
        throw Exception(QStringLiteral("<inv Parameter Batchrun (StID=%1)>").arg(FStID));
    return true;
}

// Checks the length but not the prefix; keys of other kinds drop out through the LIKE condition in
// LoadRezList.
QString TBatchrunQuorvel::RezKeyToSQL(const QString& Key)
{
    if (Key.size() != 10)
        throw Exception(QStringLiteral("<inv Key ") + quotedDoubling(Key, QLatin1Char('"')) +
                        QStringLiteral(" (Batchrun)>"));
    return sqlfString(Key, true);
}

// Appends to the list without clearing it. False means the query did not open; a result without
// rows is still true.
bool TBatchrunQuorvel::LoadRezList()
{
    if (!DM)
        throw Exception(QStringLiteral("Keine Datenbankverbindung"));
    std::unique_ptr<TADOQuery> q = DM->CreateStatusQuery();
    // The validity ends at the earlier of GueltigBis and AbgebrochenAm; IFNULL is needed because
    // LEAST yields NULL as soon as one argument is NULL. Both counts take visits with bit 2 set in
    // Leistung, c over all dates and cWeek within the week of FToday.
    QStringList sql = {
        QStringLiteral("SELECT"),
        QStringLiteral("r.Rezept_ID,r.StandortID"),
        QStringLiteral(",r.GueltigAb"),
        QStringLiteral(",CAST(LEAST(r.GueltigBis,IFNULL(AbgebrochenAm,r.GueltigBis)) AS DATE) GueltigBis"),
        QStringLiteral(",r.Anzahl"),
        QStringLiteral(",r.DurchfuehrungProWoche"),
        QStringLiteral(",(SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE r.Rezept_ID=v.RKV_ID AND "
                       "r.StandortID=v.StandortID AND Leistung&2) c"),
        QStringLiteral(",(SELECT COUNT(*) FROM tab_besuchsverlauf v"),
        QStringLiteral("WHERE r.Rezept_ID=v.RKV_ID AND r.StandortID=v.StandortID AND Leistung&2"),
        QStringLiteral("AND Datum BETWEEN ") +
            sqlfDayRange(true, StartOfTheWeek(FToday), EndOfTheWeek(FToday)),
        QStringLiteral(") cWeek"),
        QStringLiteral("FROM tab_rezepte r"),
        QStringLiteral("WHERE r.Rezept_ID LIKE \"FR%\"")};
    if (!FGlobStID)
        sql << QStringLiteral("AND r.StandortID=") + QString::number(FStID);
    if (!FFilter_IDs.isEmpty())
        sql << QStringLiteral("AND Rezept_ID ") + FFilter_IDs;
    // CalcAnzahl relies on these conditions: it needs an end date and a weekly rate above zero.
    sql << QStringLiteral("AND r.EinheitenUndLaufzeit > 0")
        << QStringLiteral("AND r.DurchfuehrungProWoche > 0") << QStringLiteral("AND r.GueltigAb IS NOT NULL")
        << QStringLiteral("AND r.GueltigBis IS NOT NULL");
    q->SQL = sql;
    q->Open();
    if (!q->Active())
        return false;
    const TField& id = q->FieldByName(QStringLiteral("Rezept_ID"));
    const TField& st = q->FieldByName(QStringLiteral("StandortID"));
    const TField& ab = q->FieldByName(QStringLiteral("GueltigAb"));
    const TField& bis = q->FieldByName(QStringLiteral("GueltigBis"));
    const TField& anzahl = q->FieldByName(QStringLiteral("Anzahl"));
    const TField& dpw = q->FieldByName(QStringLiteral("DurchfuehrungProWoche"));
    const TField& week = q->FieldByName(QStringLiteral("cWeek"));
    const TField& total = q->FieldByName(QStringLiteral("c"));
    // AddNewRez throws on a malformed key or location, so one such row ends the whole load.
    for (; !q->Eof(); q->Next())
        FRezList.AddNewRez(id.AsString(), st.AsInteger(), ab.AsDateTime(), bis.AsDateTime(),
                           anzahl.AsInteger(), dpw.AsInteger(), week.AsInteger(), total.AsInteger());
    q->Close();
    return true;
}

// Visits made plus those still possible until the end date. After that date nothing is open and
// the visits made remain.
int TBatchrunQuorvel::CalcAnzahl(const TRez_List::TRez& Rez) const
{
    const int d = wholeDays(Rez.dtBis) - wholeDays(FToday);
    int open = 0;
    if (d == 0) {
        open = std::min(Rez.DPW, 2);
    } else if (d > 0) {
        // Full weeks get an extra for the day left over: 14 days at 2 per week give 4 + 2 = 6.
        // Other spans round up to whole weeks: 10 days at 3 per week give 2 * 3 = 6.
        if (d % 7 == 0) {
            open = d / 7 * Rez.DPW;
            if (Rez.DPW == 1)
                open += 1;
            else if (Rez.DPW == 2 || Rez.DPW == 3)
                open += 2;
        } else {
            open = (d + 6) / 7 * Rez.DPW;
        }
        // In the last days this week's visits use up the weekly rate: 5 days at 3 per week with 1
        // visit leave 2.
        if (d < 7)
            open -= Rez.cWeek;
    }
    // More visits this week than the rate allows would make open negative, hence the floor at
    // zero.
    return std::min(Rez.cTotal + std::max(open, 0), MaxAnzahl);
}

void TBatchrunQuorvel::UpdateRezAnzahl()
{
    // Runs backwards because each pass deletes its own entry, which leaves the lower indexes
    // unchanged.
    for (int i = FRezList.Count() - 1; i >= 0; --i) {
        const TRez_List::TRez& rez = FRezList.RezbyId(i);
        const int anzahl = CalcAnzahl(rez);
        if (anzahl != rez.Anzahl) {
            TADOCommand command(DMConnection());
            command.CommandText = QStringLiteral("UPDATE tab_rezepte SET Anzahl=") + QString::number(anzahl) +
                                  QStringLiteral(" WHERE") + QStringLiteral(" Rezept_ID=") +
                                  sqlfString(rez.ID, true) + QStringLiteral(" AND StandortID=") +
                                  QString::number(rez.StID);
            command.Execute();
        }
        // Ends the life of rez, so the update above has to come first.
        FRezList.Delete(i);
        ProcessPendingMessages();
    }
}

bool TBatchrunQuorvel::FunktionstrainingVRE()
{
    if (!LoadRezList())
        return false;
    UpdateRezAnzahl();
    return true;
}

int TBatchrunQuorvel::CheckFunktionstrainingTnPast(TDateTime ATnDate)
{
    // The day of the visit does not bound the count: what is open is reckoned over the whole
    // approval.
    Q_UNUSED(ATnDate);
    // Loading appends, so without this a second call would find two entries and return 0.
    FRezList.Clear();
    if (!LoadRezList() || FRezList.Count() != 1)
        return 0;
    const TRez_List::TRez& rez = FRezList.RezbyId(0);
    // An approval that starts after today is reckoned by CalcAnzahl. Otherwise whole weeks of the
    // approval count: 180 days at 2 per week with 10 visits give 25 * 2 - 10 = 40.
    if (wholeDays(rez.dtAb) > wholeDays(FToday))
        return CalcAnzahl(rez);
    const int weeks = int(std::floor(std::abs(rez.dtBis - rez.dtAb) / 7));
    return std::max(weeks * rez.DPW - rez.cTotal, 0);
}

// Refreshes one prescription and does nothing without OstraHelper. A failed load is reported by
// message, while exceptions, such as for a key of the wrong length, reach the caller.
void Update_FktVerlauf(const QString& Rezept_ID, int Standort_ID)
{
    if (!OstraHelper)
        return;
    TBatchrunQuorvel batch(OstraHelper->OstraDateToday(), Standort_ID, Rezept_ID);
    if (!batch.FunktionstrainingVRE())
        DevMessage(QStringLiteral("Fehler beim Aktualisieren der Fkt-VO (Verlauf)!"));
}
