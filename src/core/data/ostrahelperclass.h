#pragma once

#include "platform/datetime.h"
#include "platform/sysutils.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class TConnection;
class TDM;
class TOstraBenutzerClass;

// The pseudo-location of rows that belong to all locations.
inline constexpr int GlobalStandortID = 60000;
// Lock-table location of id reservations of kinds numbered over all locations.
inline constexpr int SharedReservationStandortID = 0;

// Results of OstraCheckSperrtabellenEintrag.
enum TSperrStatus
{
    ssFrei = 1,
    ssEigeneSperre = 2,
    ssFremdeSperre = 3
};

// How a record id prefix is numbered.
struct TIdKind
{
    QString IdColumn;
    QString LocationColumn; // empty for kinds numbered over all locations
    bool PerLocation = true;
};

// The one helper object of the program: the server's time, new record ids and the record locks
// of systab_sperrtabelle, plus a few small dialog and workstation helpers.
//
// A lock row stays valid while the database session that wrote it is alive: the writer holds a
// server named lock for the row's key, which the server frees when the session ends. A row
// whose named lock is free was left by a workstation that is gone and is removed when the
// record is checked or locked again.
class TOstraHelperClass : public QObject
{
    Q_OBJECT

public:
    // dm: the data module whose session is used; nullptr: the program's DM.
    explicit TOstraHelperClass(QObject* owner = nullptr, TDM* dm = nullptr);
    ~TOstraHelperClass() override;

    TDM* DataModule() const;
    // The active location; the main window installs its source. Without one, location 1.
    std::function<int()> ActiveStandortSource;
    int ActiveStandortID() const;
    // The logged-in user; nullptr: the program's user object.
    void SetBenutzer(TOstraBenutzerClass* user) { m_user = user; }
    TOstraBenutzerClass* Benutzer() const;

    // Time. Raises when the server's time cannot be read, so that no caller ever gets day 0.
    TDateTime OstraDateTimeNow(bool ForceRefresh = false);
    TDateTime OstraDateToday();

    // Ids and locks.
    static bool LookupIdKind(const QString& Tabelle, const QString& Praefix, TIdKind& kind);
    // The next free id, reserved for BenutzerID. Never returns an id whose reservation failed:
    // it moves on to the next number a bounded number of times and then raises.
    QString OstraMakeNewID(const QString& Tabelle, const QString& Praefix, int BenutzerID,
                           bool GlobalID = false);
    // The same in the numbering of a location of the caller's choice, for a record of another
    // location than the active one (ignored with GlobalID and for kinds numbered over all
    // locations). The reservation is then released with that location.
    QString OstraMakeNewID(const QString& Tabelle, const QString& Praefix, int BenutzerID, bool GlobalID,
                           int StandortID);
    int OstraCheckSperrtabellenEintrag(const QString& Tabelle, const QString& TabellenID, bool WithMessages);
    bool OstraInsertSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                         bool WithMessages);
    // Releases the user's lock at the active location and the user's reservation of the id.
    bool OstraDeleteSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                         bool WithMessages);
    // The same at a location of the caller's choice: rows of all locations (60000) are locked
    // where they live, so that two locations cannot edit one of them at once.
    int OstraCheckSperrtabellenEintrag(const QString& Tabelle, const QString& TabellenID, int StandortID,
                                       bool WithMessages);
    bool OstraInsertSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                         int StandortID, bool WithMessages);
    bool OstraDeleteSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                         int StandortID, bool WithMessages);

    // Workstation and session.
    QString OstraGetIPAddresses();
    bool OstraGetActiveDBSessions(QStringList* ActiveSessionIDs);
    int OstraSQLSessionID();

    // Dialog helpers.
    int OstraChange3QuestionDialog(int Textvorgabe, const QString& Text, const QString& Titel);
    int OstraChange2QuestionDialog(int Textvorgabe, const QString& Text, const QString& Titel);
    void OstraOnlyNumInput(QObject* Sender, QChar& Key);
    void OstraSetComboBoxDroppedwith(QComboBox* aCombobox);

    // Date texts with the helper's own format settings, which the format overloads change.
    QString OstraDateToStr(TDateTime Datum);
    QString OstraDateToStr(TDateTime Datum, const QString& Format);
    QString OstraDatetimeToStr(TDateTime DatumZeit);
    QString OstraDatetimeToStr(TDateTime DatumZeit, const QString& FormatDatum, const QString& FormatZeit);
    QString OstraDayName(TDateTime Datum);
    TDateTime OstraStrToDate(const QString& StrDatum);

    TFormatSettings FormatSettings;

private:
    TConnection& conn() const;
    // The session's database, part of the named locks' names.
    QString database();
    // Removes the rows of a key whose writing session has ended.
    void purgeStaleLock(const QString& Tabelle, const QString& TabelleID, int StandortID);
    void purgeStaleLockOnce(const QString& Tabelle, const QString& TabelleID, int StandortID);
    // Writes a lock row for the key and takes its named lock; false when another session holds
    // the key or the row exists.
    bool writeLockRow(const QString& Tabelle, const QString& TabelleID, int BenutzerID, int StandortID);
    // Whether a row with the id exists in its table (at the scope for location kinds).
    bool idInUse(const QString& Tabelle, const TIdKind& kind, const QString& id, int scope);
    // Deletes the user's row of the key and frees its named lock.
    void dropLockRow(const QString& Tabelle, const QString& TabelleID, int BenutzerID, int StandortID);
    // dropLockRow for a step that raised: retried on lock conflicts, never raising.
    void discardLockRow(const QString& Tabelle, const QString& TabelleID, int BenutzerID, int StandortID);
    void releaseNamedLock(const QString& Tabelle, const QString& TabelleID, int StandortID);
    qint64 nextNumber(const QString& Tabelle, const QString& Praefix, const TIdKind& kind, int scope);

    TDM* m_dm = nullptr;
    TOstraBenutzerClass* m_user = nullptr;
    QString m_ipAddresses; // FIPAdress
    QString m_database;
};

// The program's helper object (the first one created).
extern TOstraHelperClass* OstraHelper;

// The active location of the program's helper object; 1 before it exists.
int ActiveStandortOr1();
