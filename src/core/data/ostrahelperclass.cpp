/*
 * Makes record ids, marks records as being edited, and offers server time, dialog, combo box and
 * date text helpers on one data module's connection. Ids and record locks share the table
 * systab_sperrtabelle: making an id writes a reservation row there, locking a record writes the
 * same sort of row, and deleting the lock removes both. A row is paired with a server named lock
 * held by its writer's session, which tells a live row from one left over by an ended session. The
 * named lock is therefore taken before the row is written and normally given back after the row is
 * gone.
 */
#include "core/data/ostrahelperclass.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

TOstraHelperClass* OstraHelper = nullptr;

namespace {

// A text of the lock table, written as the lock statements write text.
QString q1(const QString& s)
{
    return sqlfSingleQuoted(s, true);
}

// Escapes nothing, so it is fit only for checked text: OstraMakeNewID has matched the prefix to a
// known kind and passed the table name through checkIdentifier before nextNumber quotes them here.
QString dq(const QString& s)
{
    return QStringLiteral("\"") + s + QStringLiteral("\"");
}

// Table and column names come from code; anything else is refused before it reaches SQL.
void checkIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!re.match(name).hasMatch())
        throw Exception(QStringLiteral("Ungültiger Tabellenname: ") + name);
}

// The server named lock that keeps a lock row alive while its writer's session lives. Named locks
// are shared by all databases of a server, so the database is part of the name.
QString lockName(const QString& database, const QString& table, const QString& id, int standortID)
{
    // Lower case makes two spellings of one table name give the same lock. The hash keeps the name
    // at 40 characters (8 of prefix, 32 of hex) however long the key is, and its hex digits need
    // no escaping in the SQL text.
    const QString key = (database + QLatin1Char('|') + table + QLatin1Char('|') + id + QLatin1Char('|') +
                         QString::number(standortID))
                            .toLower();
    return QStringLiteral("qv_lock_") +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The key of a lock row without its user: it finds the row whoever wrote it. Callers that must
// touch only one user's row add Benutzer_ID themselves.
QString keyCondition(const QString& table, const QString& id, int standortID)
{
    return QStringLiteral("ID_in_Tabellen=") + q1(id) + QStringLiteral(" AND Tabellennamen=") + q1(table) +
           QStringLiteral(" AND StandortID=") + QString::number(standortID);
}

// One id prefix with the column that holds its ids and the column that separates the locations.
// Both names go into SQL unquoted, so they must be plain column names.
struct KindRow
{
    const char* prefix;
    const char* idColumn;
    const char* locationColumn; // nullptr: numbered over all locations
};

// Searched from the top by prefix alone, so a prefix may stand here only once. TM is absent
// because its column depends on the table; LookupIdKind handles it before the search. Note the two
// spellings StandortID and Standort_ID, which differ by table.
const KindRow kKinds[] = {
    {"KN", "Kunden_ID", "StandortID"},
    {"LN", "Lieferanten_ID", "StandortID"},
    {"KO", "Kontakt_ID", "StandortID"},
    {"RR", "Rezept_ID", "StandortID"},
    {"FR", "Rezept_ID", "StandortID"},
    {"PR", "Rezept_ID", "StandortID"},
    {"ER", "Rezept_ID", "StandortID"},
    {"VG", "Rezept_ID", "StandortID"},
    {"BV", "Verlauf_ID", "StandortID"},
    {"AP", "Ansprechpartner_ID", "StandortID"},
    {"AD", "Adress_ID", "StandortID"},
    {"KL", "Kurs_ID", "Standort_ID"},
    {"RE", "Auftrag_ID", "Standort_ID"},
    {"KB", "Kassenbuch_ID", "Standort_ID"},
    {"AZ", "AZN_ID", "Standort_ID"},
    {"AW", "AW_ID", "Standort_ID"},
    {"BK", "BK_ID", "Standort_ID"},
    {"KS", "Session_ID", "Standort_ID"},
    {"DM", "Dokument_ID", "Standort_ID"},
    {"ZI", "Info_ID", "Standort_ID"},
    {"ST", "Serien_ID", nullptr},
    {"MA", "Mitarbeiter_ID", nullptr},
    {"RP", "Report_ID", nullptr},
    {"KA", "Kalender_ID", nullptr},
    {"BE", "Bereich_ID", nullptr},
    {"LE", "Leistungs_ID", nullptr},
    {"GE", "Geraete_ID", nullptr},
    {"PJ", "Projekt_ID", nullptr},
    {"HM", "HML_ID", nullptr},
    {"VM", "VM_ID", nullptr},
    {"RM", "RM_ID", nullptr},
    {"KV", "KVK_ID", nullptr},
    {"AK", "AK_ID", nullptr},
    {"BS", "Betriebsstaette_ID", nullptr},
    {"MD", "Arzt_ID", nullptr},
    {"ET", "Etk_ID", nullptr},
    {"KT", "Kat_ID", nullptr},
    {"UL", "Signatur_ID", nullptr},
    {"LB", "Signatur_ID", nullptr},
};

// The dialogs' answer as the numbers the callers compare with: 1 yes, 2 no, 3 cancel, 0 for
// everything else.
int questionResult(TModalResult r)
{
    switch (r) {
    case mrYes:
        return 1;
    case mrNo:
        return 2;
    case mrCancel:
        return 3;
    default:
        return 0;
    }
}

// Textvorgabe 0 takes the caller's texts and 1 the standard question about saving changes. Any
// other number gives placeholder texts, and the caller's own are dropped in both of the latter
// cases.
void questionTexts(int Textvorgabe, const QString& Text, const QString& Titel, QString& text, QString& title)
{
    if (Textvorgabe == 0) {
        text = Text;
        title = Titel;
    } else if (Textvorgabe == 1) {
        text = QStringLiteral("Es wurden Daten geändert. Wollen Sie die Daten speichern?");
        title = QStringLiteral("Änderung speichern?");
    } else {
        text = QStringLiteral("Kein Text vorhanden.");
        title = QStringLiteral("Kein Titel vorhanden");
    }
}

// Only builds the exception; the caller throws it.
EConvertError dateError(const QString& text)
{
    return EConvertError(QStringLiteral("'") + text + QStringLiteral("' ist kein gültiges Datum."));
}

} // namespace

TOstraHelperClass::TOstraHelperClass(QObject* owner, TDM* dm) : QObject(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("OstraHelperClass"));
    // The first helper stays the global one: a second one created while it lives leaves the
    // pointer alone, and the destructor clears it only for the helper it points to.
    if (!OstraHelper)
        OstraHelper = this;
}

TOstraHelperClass::~TOstraHelperClass()
{
    if (OstraHelper == this)
        OstraHelper = nullptr;
}

TDM* TOstraHelperClass::DataModule() const
{
    // The helper's own data module goes before the global one. With neither, the exception stops
    // every database call here, since conn() gets its connection through this method.
    TDM* dm = m_dm ? m_dm : DM;
    if (!dm)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return dm;
}

TConnection& TOstraHelperClass::conn() const
{
    return DataModule()->ADOConnection;
}

QString TOstraHelperClass::database()
{
    // Kept after the first call because ConnectionDatabase may have to ask the server, and the
    // name is needed for each lock name. The helper must therefore stay with one database once it
    // has made a lock name.
    if (m_database.isEmpty())
        m_database = ConnectionDatabase(conn());
    return m_database;
}

int TOstraHelperClass::ActiveStandortID() const
{
    return ActiveStandortSource ? ActiveStandortSource() : 1;
}

TOstraBenutzerClass* TOstraHelperClass::Benutzer() const
{
    // May be null while nobody is logged in; callers have to test it.
    return m_user ? m_user : LoggedInUser();
}

// ---------------------------------------------------------------------------------------------
// Time

TDateTime TOstraHelperClass::OstraDateTimeNow(bool ForceRefresh)
{
    // The cached server time is carried forward by the local tick counter while the module's timer
    // runs. With 30500 ms passed, 30 whole seconds are added as 30/86400 of a day; from 51 seconds
    // on, or with ForceRefresh, the server is asked.
    TDM* dm = DataModule();
    if (!ForceRefresh && dm->Timer_AutoSelect->isActive() && dm->CacheTimestamp() != 0) {
        // The difference is cut to 32 bits unsigned, so the elapsed time stays right when a 32-bit
        // tick counter wraps between the two readings.
        const quint32 seconds = quint32(dm->GetTickCount() - dm->CacheTickCount()) / 1000u;
        if (seconds <= 50)
            return dm->CacheTimestamp() + double(seconds) / 86400.0;
    }
    const TDateTime now = dm->GetServerTime();
    if (now == 0)
        throw Exception(QStringLiteral("Die Uhrzeit des Datenbankservers konnte nicht gelesen werden."));
    return now;
}

TDateTime TOstraHelperClass::OstraDateToday()
{
    return DateOf(OstraDateTimeNow(false));
}

// ---------------------------------------------------------------------------------------------
// Ids

bool TOstraHelperClass::LookupIdKind(const QString& Tabelle, const QString& Praefix, TIdKind& kind)
{
    // TM is used by two tables with different numbering: tab_termine counts over all locations,
    // tab_kurs_serien at each location. With any other table the prefix is unknown. The remaining
    // prefixes are matched without looking at Tabelle.
    if (Praefix == QLatin1String("TM")) {
        if (Tabelle.compare(QLatin1String("tab_termine"), Qt::CaseInsensitive) == 0) {
            kind = {QStringLiteral("Termin_ID"), QString(), false};
            return true;
        }
        if (Tabelle.compare(QLatin1String("tab_kurs_serien"), Qt::CaseInsensitive) == 0) {
            kind = {QStringLiteral("Serien_ID"), QStringLiteral("Standort_ID"), true};
            return true;
        }
        return false;
    }
    for (const KindRow& row : kKinds) {
        if (Praefix == QLatin1String(row.prefix)) {
            kind.IdColumn = QString::fromLatin1(row.idColumn);
            kind.LocationColumn = row.locationColumn ? QString::fromLatin1(row.locationColumn) : QString();
            kind.PerLocation = row.locationColumn != nullptr;
            return true;
        }
    }
    return false;
}

// Gives one more than the larger of two maxima: the highest number in the table itself and the
// highest one reserved in the lock table. With KN00000041 stored and KN00000042 reserved the
// result is 43. An empty side counts as 0, so the first id gets number 1. The table's maximum is
// not filtered by prefix, so kinds sharing a table continue each other's numbers; the reservations
// are filtered.
qint64 TOstraHelperClass::nextNumber(const QString& Tabelle, const QString& Praefix, const TIdKind& kind,
                                     int scope)
{
    const QString s = QString::number(scope);
    QStringList sql;
    sql << QStringLiteral("SELECT") << QStringLiteral("GREATEST(") << QStringLiteral("COALESCE(");
    // For BV the greatest id is found as text and only its digits are converted, which spares a
    // conversion for each row. This equals the numeric maximum only while the ids compared share
    // one prefix and are padded to eight digits. The other kinds compare the numbers themselves.
    if (Praefix == QLatin1String("BV"))
        sql << QStringLiteral("(SELECT CAST(RIGHT(MAX(") + kind.IdColumn + QStringLiteral("),8) AS SIGNED)");
    else
        sql << QStringLiteral("(SELECT MAX(CAST(RIGHT(") + kind.IdColumn + QStringLiteral(",8) AS SIGNED))");
    sql << QStringLiteral("FROM ") + Tabelle << QStringLiteral("WHERE 1");
    if (kind.PerLocation)
        sql << QStringLiteral("AND ") + kind.LocationColumn + QStringLiteral("=") + s;
    sql << QStringLiteral(")") << QStringLiteral(",0)") << QStringLiteral(",") << QStringLiteral("COALESCE(")
        << QStringLiteral("(SELECT MAX(CAST(RIGHT(ID_in_Tabellen,8) AS SIGNED))")
        << QStringLiteral("FROM systab_sperrtabelle") << QStringLiteral("WHERE 1");
    if (kind.PerLocation)
        sql << QStringLiteral("AND StandortID=") + s;
    sql << QStringLiteral("AND Tabellennamen=") + dq(Tabelle)
        << QStringLiteral("AND LEFT(ID_in_Tabellen,2)=") + dq(Praefix) + QStringLiteral(")")
        << QStringLiteral(",0)") << QStringLiteral(") + 1 NextNr");
    const QVariant v = conn().SelectValue(SqlLinesText(sql));
    return v.isValid() && !v.isNull() ? v.toLongLong() : 1;
}

QString TOstraHelperClass::OstraMakeNewID(const QString& Tabelle, const QString& Praefix, int BenutzerID,
                                          bool GlobalID)
{
    return OstraMakeNewID(Tabelle, Praefix, BenutzerID, GlobalID, ActiveStandortID());
}

// Returns an id that is already reserved: its lock row is written and its named lock stays with
// the session until OstraDeleteSperrtabellenEintrag or the end of the session. GlobalID moves both
// the numbering and the reservation of a per-location kind to GlobalStandortID. Unknown kinds,
// used-up numbers and failed attempts raise, so the result is not empty.
QString TOstraHelperClass::OstraMakeNewID(const QString& Tabelle, const QString& Praefix, int BenutzerID,
                                          bool GlobalID, int StandortID)
{
    TIdKind kind;
    if (!LookupIdKind(Tabelle, Praefix, kind))
        throw Exception(QStringLiteral("Unbekannte ID-Art \"") + Praefix +
                        QStringLiteral("\" für die Tabelle ") + Tabelle + QStringLiteral("."));
    checkIdentifier(Tabelle);

    // Reservations are written where the numbering looks for them, so that the unique key of
    // the lock table keeps two workstations from reserving one id: at the location (or 60000 for
    // ids of all locations' rows), and at location 0 for kinds numbered over all locations.
    const int scope = GlobalID ? GlobalStandortID : StandortID;
    const int reservationStandort = kind.PerLocation ? scope : SharedReservationStandortID;

    // Workstations making ids of one sequence take turns; computing and reserving a number then
    // meets no other workstation of the program. Without the turn (not had in time), losers of a
    // number pause at random before computing again, so that they do not all take the same next one.
    const TSequenceLock sequence(conn(), database(), Tabelle,
                                 kind.PerLocation ? scope : TSequenceLock::AllLocationsScope);

    // Two separate counters: attempt counts numbers that turned out to be taken, conflicts counts
    // lock conflicts, which use up no number. The larger limit lets a run of taken numbers pass
    // before giving up.
    constexpr int maxAttempts = 20;
    qint64 last = 0;
    int conflicts = 0;
    for (int attempt = 0; attempt < maxAttempts;) {
        qint64 n = 0;
        // Declared outside the try so that the handlers know whether a reservation exists and for
        // which number.
        bool written = false;
        try {
            n = nextNumber(Tabelle, Praefix, kind, scope);
            // Forces progress when the query gives the same number again, for example because a
            // transaction's snapshot does not show the row that took it. If 42 was taken and 42 is
            // computed once more, 43 is tried.
            if (n <= last)
                n = last + 1;
            // The id has room for eight digits. A ninth would be cut off by the RIGHT(...,8) in
            // nextNumber, and the numbering would start to repeat.
            if (n > 99999999)
                throw Exception(QStringLiteral("Für die Tabelle ") + Tabelle +
                                QStringLiteral(" ist keine neue \"") + Praefix +
                                QStringLiteral("\"-Nummer mehr frei."));
            const QString id = Praefix + QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
            written = writeLockRow(Tabelle, id, BenutzerID, reservationStandort);
            if (written) {
                // A writer that makes its ids without reserving them (the visit insert) may have
                // taken the number between computing and reserving it.
                if (!idInUse(Tabelle, kind, id, scope))
                    return id;
                // The number is already used by a stored record, so the reservation is given up.
                // The flag is cleared only after the drop has succeeded; if the drop raises, the
                // handlers below still discard the row.
                dropLockRow(Tabelle, id, BenutzerID, reservationStandort);
                written = false;
            }
        } catch (const EDatabaseError& e) {
            // A raised call leaves no reservation behind.
            if (written)
                discardLockRow(Tabelle, Praefix + QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')),
                               BenutzerID, reservationStandort);
            // The conflict is counted before the test. A caller's transaction that the conflict
            // has ended cannot be continued here, so the error then goes out at once. Otherwise
            // the next pass computes the number afresh, with last unchanged.
            if (!TryAgainAfterLockConflict(conn(), e, ++conflicts))
                throw;
            LockConflictPause(conflicts);
            continue;
        } catch (...) {
            if (written)
                discardLockRow(Tabelle, Praefix + QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')),
                               BenutzerID, reservationStandort);
            throw;
        }
        last = n;
        ++attempt;
        if (!sequence.Held())
            LockConflictPause(attempt);
    }
    throw Exception(
        QStringLiteral("Für die Tabelle ") + Tabelle +
        QStringLiteral(" konnte keine neue ID reserviert werden. Bitte versuchen Sie es erneut."));
}

// ---------------------------------------------------------------------------------------------
// Locks

void TOstraHelperClass::purgeStaleLock(const QString& Tabelle, const QString& TabelleID, int StandortID)
{
    // Repeating the whole step is harmless: it releases its named lock when the delete fails and
    // probes the state again from the start.
    RetryOnLockConflict(conn(), [&] { purgeStaleLockOnce(Tabelle, TabelleID, StandortID); });
}

// Deletes a lock row whose writer's session has ended. The server frees a named lock with its
// session, so a row without a holder of its named lock is left over. Runs before each check, which
// would otherwise report such a row as a lock.
void TOstraHelperClass::purgeStaleLockOnce(const QString& Tabelle, const QString& TabelleID, int StandortID)
{
    const QString name = lockName(database(), Tabelle, TabelleID, StandortID);
    // Holder and row count come in one round trip. The holder is NULL while the named lock is
    // free.
    const TSqlRows probe =
        conn().Select(QStringLiteral("SELECT IS_USED_LOCK('") + name +
                      QStringLiteral("') h, (SELECT COUNT(*) FROM systab_sperrtabelle WHERE ") +
                      keyCondition(Tabelle, TabelleID, StandortID) + QStringLiteral(") c"));
    if (probe.Rows.isEmpty())
        return;
    const QVariant holder = probe.Rows.first().value(0);
    const qint64 rows = probe.Rows.first().value(1).toLongLong();
    // A holder, this session included, means the row is alive. Because the session's own lock ends
    // the method here, the releases below give back only what the GET_LOCK below took.
    if ((holder.isValid() && !holder.isNull()) || rows == 0)
        return;
    // Taking the named lock makes sure no session is writing the key at this moment.
    if (conn().SelectValue(QStringLiteral("SELECT GET_LOCK('") + name + QStringLiteral("',0)")).toInt() != 1)
        return;
    try {
        conn().ExecSQL(QStringLiteral("DELETE FROM systab_sperrtabelle WHERE ") +
                       keyCondition(Tabelle, TabelleID, StandortID));
    } catch (...) {
        conn().SelectValue(QStringLiteral("SELECT RELEASE_LOCK('") + name + QStringLiteral("')"));
        throw;
    }
    conn().SelectValue(QStringLiteral("SELECT RELEASE_LOCK('") + name + QStringLiteral("')"));
}

// Takes the key's named lock, then inserts the row, and on success keeps both. The order matters:
// a row visible before its named lock is held would look left over to purgeStaleLockOnce on
// another workstation. False means somebody else has the key; other database errors are raised
// after the named lock taken here is released, so the call can be repeated.
bool TOstraHelperClass::writeLockRow(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                     int StandortID)
{
    const QString name = lockName(database(), Tabelle, TabelleID, StandortID);
    // Asked first so that a lock the session already holds is not taken a second time and is not
    // given away when the insert fails. IFNULL turns a free lock into 0, so the comparison gives 0
    // instead of NULL.
    const bool held = conn()
                          .SelectValue(QStringLiteral("SELECT IFNULL(IS_USED_LOCK('") + name +
                                       QStringLiteral("'),0)=CONNECTION_ID()"))
                          .toInt() == 1;
    // The wait of 0 seconds makes a key in use elsewhere fail at once instead of blocking the
    // user.
    if (!held &&
        conn().SelectValue(QStringLiteral("SELECT GET_LOCK('") + name + QStringLiteral("',0)")).toInt() != 1)
        return false;

    QStringList sql;
    sql << QStringLiteral("INSERT INTO systab_sperrtabelle ")
        << QStringLiteral("(Benutzer_ID, IP_Adresse, Tabellennamen, ID_in_Tabellen, StandortID)")
        << QStringLiteral("VALUES (") + QString::number(BenutzerID) + QStringLiteral(", ") +
               q1(OstraGetIPAddresses()) + QStringLiteral(",")
        << q1(Tabelle) + QStringLiteral(", ") + q1(TabelleID) + QStringLiteral(",")
        << QString::number(StandortID) + QStringLiteral(")");
    qint64 affected = 0;
    try {
        affected = conn().ExecSQL(SqlLinesText(sql));
    } catch (const EDatabaseError& e) {
        if (!held)
            releaseNamedLock(Tabelle, TabelleID, StandortID);
        if (e.NativeError() == 1062) // the key exists: held by someone else
            return false;
        throw;
    }
    if (affected != 1) {
        if (!held)
            releaseNamedLock(Tabelle, TabelleID, StandortID);
        return false;
    }
    return true;
}

// Looks in the table itself for a record with the id. For per-location kinds only the location in
// scope counts, since two locations may have the same id.
bool TOstraHelperClass::idInUse(const QString& Tabelle, const TIdKind& kind, const QString& id, int scope)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + Tabelle + QStringLiteral(" WHERE ") +
                  kind.IdColumn + QStringLiteral("=") + q1(id);
    if (kind.PerLocation)
        sql += QStringLiteral(" AND ") + kind.LocationColumn + QStringLiteral("=") + QString::number(scope);
    return conn().SelectValue(sql).toLongLong() > 0;
}

// The row goes first and the named lock after it, so that the row is not seen without its lock in
// between. If the delete raises, the named lock stays held and the caller has to deal with it.
// Only a row of BenutzerID is removed.
void TOstraHelperClass::dropLockRow(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                    int StandortID)
{
    conn().ExecSQL(QStringLiteral("DELETE FROM systab_sperrtabelle WHERE ") +
                   keyCondition(Tabelle, TabelleID, StandortID) + QStringLiteral(" AND Benutzer_ID=") +
                   QString::number(BenutzerID));
    releaseNamedLock(Tabelle, TabelleID, StandortID);
}

// Cleans up inside the handlers of OstraMakeNewID: errors of the drop are swallowed so that the
// original error stays the one reported. Only a retryable lock conflict is tried again; after any
// other error, or the last try, at least the named lock is released.
void TOstraHelperClass::discardLockRow(const QString& Tabelle, const QString& TabelleID, int BenutzerID,
                                       int StandortID)
{
    for (int attempt = 1; attempt <= LockConflictAttempts(conn()); ++attempt) {
        try {
            dropLockRow(Tabelle, TabelleID, BenutzerID, StandortID);
            return;
        } catch (const EDatabaseError& e) {
            if (!IsRetryableLockConflict(conn(), e))
                break;
        } catch (...) {
            break;
        }
        LockConflictPause(attempt);
    }
    try {
        releaseNamedLock(Tabelle, TabelleID, StandortID);
    } catch (...) {
        // A row left with its lock released counts as left over and goes at the next check.
    }
}

// The name is built from the same four parts as in writeLockRow; a different location or id would
// name another lock. The result is ignored, as RELEASE_LOCK reports a lock not held by its value
// and not by an error.
void TOstraHelperClass::releaseNamedLock(const QString& Tabelle, const QString& TabelleID, int StandortID)
{
    conn().SelectValue(QStringLiteral("SELECT RELEASE_LOCK('") +
                       lockName(database(), Tabelle, TabelleID, StandortID) + QStringLiteral("')"));
}

int TOstraHelperClass::OstraCheckSperrtabellenEintrag(const QString& Tabelle, const QString& TabellenID,
                                                      bool WithMessages)
{
    return OstraCheckSperrtabellenEintrag(Tabelle, TabellenID, ActiveStandortID(), WithMessages);
}

// Tells whether the record is free, locked by the current user or locked by another. Whose lock it
// is depends on Benutzer(), with id 0 when there is no user, and not on the session. A foreign
// lock wins when rows of both sorts exist.
int TOstraHelperClass::OstraCheckSperrtabellenEintrag(const QString& Tabelle, const QString& TabellenID,
                                                      int StandortID, bool WithMessages)
{
    const int standort = StandortID;
    const TOstraBenutzerClass* user = Benutzer();
    const QString userID = QString::number(user ? user->BenutzerID() : 0);
    purgeStaleLock(Tabelle, TabellenID, standort);

    const QString first =
        QStringLiteral("SELECT COUNT(*) AS c FROM systab_sperrtabelle WHERE ID_in_Tabellen=") +
        q1(TabellenID) + QStringLiteral(" AND Tabellennamen=") + q1(Tabelle) +
        QStringLiteral(" AND StandortID=") + QString::number(standort);
    QStringList sql;
    // The counts are read by position: row 0 holds the locks of others, row 1 the own ones. UNION
    // ALL is needed for this, since a plain UNION would merge two equal counts, such as 0 and 0,
    // into one row.
    sql << first << QStringLiteral("AND systab_sperrtabelle.Benutzer_ID<>") + userID
        << QStringLiteral("UNION ALL") << first
        << QStringLiteral("AND systab_sperrtabelle.Benutzer_ID=") + userID;
    const TSqlRows counts = conn().Select(SqlLinesText(sql));
    const qint64 others = counts.Rows.value(0).value(0).toLongLong();
    const qint64 own = counts.Rows.value(1).value(0).toLongLong();

    if (others > 0) {
        if (WithMessages) {
            QStringList who;
            // The LEFT JOIN keeps the lock row when its user has no entry in systab_benutzer; the
            // message then appears with an empty name. Only the first locking user is named.
            who << QStringLiteral("SELECT Vorname, Nachname") << QStringLiteral("FROM systab_sperrtabelle")
                << QStringLiteral("LEFT JOIN systab_benutzer ON "
                                  "(systab_sperrtabelle.Benutzer_ID=systab_benutzer.Benutzer_ID)")
                << QStringLiteral("WHERE ID_in_Tabellen=") + q1(TabellenID)
                << QStringLiteral("AND Tabellennamen=") + q1(Tabelle)
                << QStringLiteral("AND systab_sperrtabelle.Benutzer_ID<>") + userID
                << QStringLiteral("AND StandortID=") + QString::number(standort);
            const TSqlRows names = conn().Select(SqlLinesText(who));
            const QVariantList row = names.Rows.value(0);
            ShowMessage(QStringLiteral("Der Benutzer ") + row.value(0).toString() + QStringLiteral(" ") +
                        row.value(1).toString() + QStringLiteral(" bearbeitet derzeit den Datensatz."));
        }
        return ssFremdeSperre;
    }
    return own > 0 ? ssEigeneSperre : ssFrei;
}

bool TOstraHelperClass::OstraInsertSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID,
                                                        int BenutzerID, bool WithMessages)
{
    return OstraInsertSperrtabellenEintrag(Tabelle, TabelleID, BenutzerID, ActiveStandortID(), WithMessages);
}

// True when the record is locked for the current user afterwards, whether the row is new or was
// there already; an existing own row is not written twice. BenutzerID goes only into a new row,
// while the check before it judges ownership by Benutzer().
bool TOstraHelperClass::OstraInsertSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID,
                                                        int BenutzerID, int StandortID, bool WithMessages)
{
    const int state = OstraCheckSperrtabellenEintrag(Tabelle, TabelleID, StandortID, WithMessages);
    if (state == ssEigeneSperre)
        return true;
    if (state == ssFremdeSperre)
        return false;
    if (RetryOnLockConflict(conn(), [&] { return writeLockRow(Tabelle, TabelleID, BenutzerID, StandortID); }))
        return true;
    // Another workstation took the record in the meantime: name it when it shows up.
    if (OstraCheckSperrtabellenEintrag(Tabelle, TabelleID, StandortID, WithMessages) != ssFremdeSperre &&
        WithMessages)
        ShowMessage(QStringLiteral("Fehler beim Anlegen eines Sperrtabellen-Eintrages."));
    return false;
}

bool TOstraHelperClass::OstraDeleteSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID,
                                                        int BenutzerID, bool WithMessages)
{
    return OstraDeleteSperrtabellenEintrag(Tabelle, TabelleID, BenutzerID, ActiveStandortID(), WithMessages);
}

// Removes the user's lock row at the location and the reservation left from making the id. A row
// that is already gone counts as success, so deleting twice does no harm. A std::exception on the
// way is turned into false, with a message if wanted.
bool TOstraHelperClass::OstraDeleteSperrtabellenEintrag(const QString& Tabelle, const QString& TabelleID,
                                                        int BenutzerID, int StandortID, bool WithMessages)
{
    try {
        auto deleteOnce = [&](int standort) {
            QStringList sql;
            sql << QStringLiteral("DELETE FROM systab_sperrtabelle ")
                << QStringLiteral("WHERE ID_in_Tabellen=") + q1(TabelleID)
                << QStringLiteral("AND Tabellennamen=") + q1(Tabelle)
                << QStringLiteral("AND Benutzer_ID=") + QString::number(BenutzerID)
                << QStringLiteral("AND StandortID=") + QString::number(standort);
            // Without a match this gives 0, which the test for at most 1 below accepts. A repeated
            // run after a conflict may therefore find the row already deleted.
            const qint64 n = conn().ExecSQL(SqlLinesText(sql));
            // The session keeps the key alive while a row of it is left (the lock of the user
            // logged in before a user switch).
            if (conn()
                    .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE ") +
                                 keyCondition(Tabelle, TabelleID, standort))
                    .toLongLong() == 0)
                releaseNamedLock(Tabelle, TabelleID, standort);
            return n;
        };
        // Each location gets its own retries, so a conflict at the reservation does not run the
        // first delete again.
        auto deleteAt = [&](int standort) {
            return RetryOnLockConflict(conn(), [&] { return deleteOnce(standort); });
        };
        const int standort = StandortID;
        bool ok = deleteAt(standort) <= 1;
        // The reservation OstraMakeNewID wrote for the id, where it is not the lock itself.
        TIdKind kind;
        // The kind is read from the id's first two characters. KN00000042 is per location, so its
        // reservation may lie at GlobalStandortID; an MA id has it at SharedReservationStandortID.
        // A reservation made at the location itself has the lock's own key and went with the first
        // delete. Ids of unknown kinds have no second place to clear.
        if (LookupIdKind(Tabelle, TabelleID.left(2), kind)) {
            const int reservation = kind.PerLocation ? GlobalStandortID : SharedReservationStandortID;
            if (reservation != standort)
                ok = deleteAt(reservation) <= 1 && ok;
        }
        if (ok)
            return true;
    } catch (const std::exception&) {
    }
    if (WithMessages)
        ShowMessage(QStringLiteral("Fehler beim Löschen eines Sperrtabellen-Eintrages."));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Workstation and session

QString TOstraHelperClass::OstraGetIPAddresses()
{
    // Gives the IPv4 addresses of the workstation, each ended by a line break, for the lock row.
    // Loopback addresses are used only when there is no other. The text is kept, so a later change
    // of network does not show; only an empty result is looked up again.
    if (!m_ipAddresses.isEmpty())
        return m_ipAddresses;
    QString text;
    QString loopback;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : addresses) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (a.isLoopback())
            loopback += a.toString() + QStringLiteral("\r\n");
        else
            text += a.toString() + QStringLiteral("\r\n");
    }
    m_ipAddresses = text.isEmpty() ? loopback : text;
    return m_ipAddresses;
}

// Fills the list with the ids of the server's connections; an account without the PROCESS
// privilege sees only its own. The old contents are cleared first, so on false the list is empty
// unless the pointer was null.
bool TOstraHelperClass::OstraGetActiveDBSessions(QStringList* ActiveSessionIDs)
{
    if (!ActiveSessionIDs)
        return false;
    ActiveSessionIDs->clear();
    const TSqlRows rows = conn().Select(QStringLiteral("SHOW PROCESSLIST"));
    // The column is found by name, so its place in the server's answer does not matter.
    const qsizetype col = rows.Columns.indexOf(QStringLiteral("Id"));
    if (col < 0)
        return false;
    for (const QVariantList& row : rows.Rows)
        ActiveSessionIDs->append(row.value(col).toString());
    return true;
}

// The number under which this connection appears in the list of OstraGetActiveDBSessions.
int TOstraHelperClass::OstraSQLSessionID()
{
    return conn().SelectValue(QStringLiteral("SELECT CONNECTION_ID() CID")).toInt();
}

// ---------------------------------------------------------------------------------------------
// Dialog helpers

int TOstraHelperClass::OstraChange3QuestionDialog(int Textvorgabe, const QString& Text, const QString& Titel)
{
    TMessageRequest r;
    r.Type = mtConfirmation;
    questionTexts(Textvorgabe, Text, Titel, r.Text, r.Caption);
    r.Buttons = mbYesNoCancel;
    return questionResult(Dialogs().Message(r));
}

int TOstraHelperClass::OstraChange2QuestionDialog(int Textvorgabe, const QString& Text, const QString& Titel)
{
    TMessageRequest r;
    r.Type = mtConfirmation;
    questionTexts(Textvorgabe, Text, Titel, r.Text, r.Caption);
    r.Buttons = mbYesNo;
    const int result = questionResult(Dialogs().Message(r));
    // There is no cancel button here, so a cancel answer counts as no answer: callers see only 1,
    // 2 or 0.
    return result == 3 ? 0 : result;
}

// Lets digits and backspace (character 8) through and replaces any other key by the null
// character, signs and decimal separators included. Senders other than a QLineEdit keep their key.
void TOstraHelperClass::OstraOnlyNumInput(QObject* Sender, QChar& Key)
{
    if (!qobject_cast<QLineEdit*>(Sender))
        return;
    if (Key == QChar(8) || (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')))
        return;
    Key = QChar(0);
}

// Widens only the drop-down list, not the box. A widest text of 180 pixels with a scroll bar of 17
// gives 207 with the margin of 10; a box wider than that sets the width instead. Measured from the
// present items, so it has to run again after they change.
void TOstraHelperClass::OstraSetComboBoxDroppedwith(QComboBox* aCombobox)
{
    if (!aCombobox)
        return;
    const QFontMetrics fm(aCombobox->font());
    int widest = 0;
    for (int i = 0; i < aCombobox->count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(aCombobox->itemText(i)));
    const int width =
        qMax(widest + aCombobox->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10, aCombobox->width());
    aCombobox->view()->setMinimumWidth(width);
}

// ---------------------------------------------------------------------------------------------
// Date texts

QString TOstraHelperClass::OstraDateToStr(TDateTime Datum)
{
    return FormatDateTime(QStringLiteral("ddddd"), Datum, FormatSettings);
}

// The format is stored in the helper's FormatSettings and stays there for later calls without a
// format.
QString TOstraHelperClass::OstraDateToStr(TDateTime Datum, const QString& Format)
{
    FormatSettings.ShortDateFormat = Format;
    return OstraDateToStr(Datum);
}

QString TOstraHelperClass::OstraDatetimeToStr(TDateTime DatumZeit)
{
    return FormatDateTime(QStringLiteral("c"), DatumZeit, FormatSettings);
}

// Both formats stay in FormatSettings after the call, as in OstraDateToStr with a format.
QString TOstraHelperClass::OstraDatetimeToStr(TDateTime DatumZeit, const QString& FormatDatum,
                                              const QString& FormatZeit)
{
    FormatSettings.ShortDateFormat = FormatDatum;
    FormatSettings.ShortTimeFormat = FormatZeit;
    return OstraDatetimeToStr(DatumZeit);
}

QString TOstraHelperClass::OstraDayName(TDateTime Datum)
{
    return FormatDateTime(QStringLiteral("dddd"), Datum, FormatSettings);
}

// Chooses the reading by the characters in the text: a dot means day first, a dash or slash year
// first, and eight characters without any of these day, month and year in one run. The dot is
// tested first, so it decides in a mixed text. Other texts, the empty one included, give 1 January
// 1900 instead of an error. All branches but the eight-character one also leave their format in
// FormatSettings for later output.
TDateTime TOstraHelperClass::OstraStrToDate(const QString& StrDatum)
{
    const QString text = StrDatum.trimmed();
    auto setFormat = [this](const QString& format, QChar separator) {
        FormatSettings.ShortDateFormat = format;
        FormatSettings.DateSeparator = separator;
    };
    if (text.contains(QLatin1Char('.'))) {
        setFormat(QStringLiteral("dd.mm.yyyy"), QLatin1Char('.'));
        return StrToDateTime(text, FormatSettings);
    }
    if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('/'))) {
        const bool dash = text.contains(QLatin1Char('-'));
        setFormat(dash ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy/mm/dd"),
                  dash ? QLatin1Char('-') : QLatin1Char('/'));
        // Captures year, month, day and an optional time of one to three parts. The time is
        // accepted only with dashes: "2024-01-05 10:30" passes, "2024/01/05 10:30" is refused
        // below.
        static const QRegularExpression re(
            QStringLiteral("^(\\d{1,4})[-/](\\d{1,2})[-/](\\d{1,2})(?:\\s+(\\d{1,2}(?::\\d{1,2}){0,2}))?$"));
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch() || (!dash && !m.captured(4).isEmpty()))
            throw dateError(text);
        TDateTime date = 0;
        // The pattern checks only the number of digits; impossible dates such as 2023-02-30 are
        // caught here.
        if (!TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), date))
            throw dateError(text);
        if (m.captured(4).isEmpty())
            return date;
        // A date is a number of days and a time a fraction of one, so adding joins them: 12:00
        // adds 0.5.
        return date + StrToTime(m.captured(4));
    }
    if (text.size() == 8) {
        bool okD = false, okM = false, okY = false;
        // "05012024" gives day 5, month 1 and year 2024. Eight characters that are not three
        // numbers raise an error and do not reach the 1900 fallback.
        const int d = text.mid(0, 2).toInt(&okD), m = text.mid(2, 2).toInt(&okM),
                  y = text.mid(4, 4).toInt(&okY);
        TDateTime date = 0;
        if (!okD || !okM || !okY || !TryEncodeDate(y, m, d, date))
            throw dateError(text);
        return date;
    }
    setFormat(QStringLiteral("dd.mm.yyyy"), QLatin1Char('.'));
    return EncodeDate(1900, 1, 1);
}

// For code that may run before a helper exists; location 1 is also what the helper answers without
// an ActiveStandortSource.
int ActiveStandortOr1()
{
    return OstraHelper ? OstraHelper->ActiveStandortID() : 1;
}
