#pragma once

#include "calendar/terminplan.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

#include <optional>

class TConnection;
class TOstraBenutzerClass;
class TOstraHelperClass;

// The logged-in user, or a user without rights and employee when nobody is logged in.
const TOstraBenutzerClass& KalenderBenutzer();

// The appointment statement of the staff calendar's view: the stored appointments of the
// calendars from `first` to `last` and the computed occurrences of their series, one row each;
// empty without a calendar.
QString TerminListeSQL(const QStringList& kalenderIDs, TDateTime first, TDateTime last);

// The last day of a series: NaN when any of its segments is open-ended.
TDateTime SerienEnde(TConnection& Connection, const QString& Serien_ID);
// The calendar of an appointment, empty when it has none.
QString TerminKalenderID(TConnection& Connection, const QString& Termin_ID);

// The rights of the calendar modes: 0 read, 1 edit, 2 create, 3 delete.
enum TTerminRechtModus
{
    trmLesen = 0,
    trmBearbeiten = 1,
    trmErstellen = 2,
    trmLoeschen = 3
};

// What decides a user's right on an appointment: its calendar's owner and the user's grant on
// that calendar.
struct TTerminRechtDaten
{
    bool Gefunden = false;             // the appointment has its details
    QString Mitarbeiter_ID;            // the calendar's owner
    std::optional<int> Berechtigungen; // the user's grant row on the calendar
};
// Administrators hold every right; nobody has one on an appointment without id or details. The
// owner of the calendar holds every right; a user without a grant row too; otherwise the grant's
// bit of the mode decides.
bool TerminRecht(bool istAdmin, const QString& eigeneMitarbeiterID, const QString& Termin_ID,
                 const TTerminRechtDaten& daten, int Modus);

// The refusal of an appointment's write that another workstation kept from its rows.
QString TerminGesperrtText();

// The appointment tables of the staff calendar on one session: the single writes a change is made
// of, and Apply, which runs a whole plan in one transaction. Ids come from the helper object and
// are reserved before the transaction starts; appointment locks are kept at the location of the
// rows of all locations, since appointments belong to every location.
class TTerminDb
{
public:
    TTerminDb(TConnection& connection, TOstraHelperClass& helper, int benutzerID);

    struct TResult
    {
        bool Ok = false;
        QString WrittenID; // the id the last save wrote
        TTerminSchritt FailedStep = TTerminSchritt::InsertTermin;
        QString Error;
    };
    // Runs the steps in their order; any step that fails (a database error, an insert that did
    // not write exactly one row) rolls the whole plan back. The user waits for it at the screen:
    // rows another workstation holds refuse it within seconds (ELockRefused with
    // TerminGesperrtText), with nothing written.
    TResult Apply(const TTerminPlan& plan);

    // Reads.
    QString FindSerienExTermin(const QString& Serien_ID, int SeriePos, const QString& SerieTermin_ID);
    bool TerminExists(const QString& Table, const QString& Termin_ID);
    TTerminRechtDaten RechtDaten(const QString& Termin_ID, const QString& eigeneMitarbeiterID);

    // Locks of appointments being edited, deleted or moved ("tab_termine").
    bool LockTermin(const QString& Termin_ID);
    void UnlockTermin(const QString& Termin_ID);
    // 1 free, 2 held by this user, 3 held by another (who is named).
    int CheckLock(const QString& Termin_ID);

private:
    bool insertTermin(const QString& id, const TTerminWerte& w);
    bool updateTermin(const QString& id, const TTerminWerte& w);
    bool moveTermin(const QString& id, const TTerminWerte& w);
    bool deleteTermin(const QString& id);
    bool saveTerminSerie(const QString& id, const TTerminStep& s, const QString& newSerienID);
    bool insertSerienSegment(const QString& Serien_ID, const QString& id, const TTerminStep& s);
    bool addSerienEx(const QString& id, const QString& Serien_ID, int SeriePos,
                     const QString& SerieTermin_ID);
    void cutTerminSerie(const QString& Serien_ID, TDateTime Datum);
    void deleteTerminSerie(const QString& Serien_ID);
    bool removeSerienTermin(const TTerminStep& s);
    bool runStep(const TTerminStep& s, QString& written, QStringList& termIDs, QStringList& serienIDs);
    qint64 exec(const QStringList& lines);

    TConnection& m_conn;
    TOstraHelperClass& m_helper;
    int m_benutzerID;
};
