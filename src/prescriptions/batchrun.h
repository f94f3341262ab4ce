#pragma once

#include "core/startup/dailyrun.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// The Funktionstraining prescriptions selected by one batch run, each under the name made of
// its key and location ("FR00000012001").
class TRez_List
{
public:
    // One selected prescription.
    struct TRez
    {
        QString ID;
        int StID = 0;
        TDateTime dtAb = NullDate;
        // The earlier of the end of validity and the day the prescription was broken off.
        TDateTime dtBis = NullDate;
        int Anzahl = 0;
        int DPW = 0;    // units per week
        int cWeek = 0;  // attended visits in the week of the run's day
        int cTotal = 0; // attended visits in all
    };

    TRez_List() = default;
    TRez_List(const TRez_List&) = delete;
    TRez_List& operator=(const TRez_List&) = delete;

    // Adds a prescription after checking key and location (raising on either); its index.
    int AddNewRez(const QString& ARezID, int AStID, TDateTime AVon, TDateTime ABis, int AiVar, int ADPW,
                  int AcWeek, int ACnt);
    // 10 characters, a prescription or contract prefix and a number from 1 to 99999999.
    static bool isValidKey(const QString& AKey, bool doException);
    static bool isValidKey(const QString& AKey, int AStID, bool doException);
    static bool isValidStID(int AStID, bool doException);
    static QString MakeRezComponentname(const QString& AKey, int AStID);

    // The entry at a list position; raises beyond the end and for an emptied slot.
    TRez& RezbyId(int AIdx) const;
    int Count() const { return int(m_entries.size()); }
    QString Name(int AIdx) const { return m_entries.at(size_t(AIdx)).first; }
    void Delete(int AIdx);
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::pair<QString, std::unique_ptr<TRez>>> m_entries;
};

// Recomputes the unit count (Anzahl) of Funktionstraining prescriptions given as a weekly
// frequency over a duration: the units attended plus those that can still be attended before
// the approval ends, at most 312. Runs once a day at login over all locations and after each
// change of one prescription's visits.
class TBatchrunQuorvel : public TBatchrunQuorvelBase
{
public:
    // All locations.
    explicit TBatchrunQuorvel(TDateTime AToday);
    // One location.
    TBatchrunQuorvel(TDateTime AToday, int AStandort_ID);
    // One prescription of a location; only the key's length is checked.
    TBatchrunQuorvel(TDateTime AToday, int AStandort_ID, const QString& ARezept_ID);
    // A list of prescriptions of a location; an empty list selects nothing.
    TBatchrunQuorvel(TDateTime AToday, int AStandort_ID, const QStringList* ARezept_ID_List);

    // Selects and writes the changed counts; false when the selection could not be read.
    // Database errors pass to the caller; counts already written stay written.
    bool FunktionstrainingVRE() override;
    // The units still open on the one selected prescription; 0 when the selection does not
    // yield exactly one.
    int CheckFunktionstrainingTnPast(TDateTime ATnDate);
    bool CheckParameter() const;
    bool LoadRezList();
    int CalcAnzahl(const TRez_List::TRez& Rez) const;
    void UpdateRezAnzahl();
    // The key as a quoted SQL literal; raises unless it has 10 characters.
    static QString RezKeyToSQL(const QString& Key);

    TDateTime FToday = NullDate;
    int FStID = 0;
    bool FGlobStID = true;
    QString FFilter_IDs;
    TRez_List FRezList;
};

// Refreshes the unit count of one Funktionstraining prescription for today's server date
// (after its visits or its record changed); a failed run is told on developer workstations.
void Update_FktVerlauf(const QString& Rezept_ID, int Standort_ID);
