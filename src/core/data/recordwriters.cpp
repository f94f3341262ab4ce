/*
 * Builds the SQL that inserts, changes and deletes visits and deletes contracts, runs it, and
 * turns affected row counts into true or false. The overloads without a connection fetch the data
 * module's and pass on to the ones that take it, where the work is done. A new visit gets its id
 * from one SQL expression, under a lock that orders the inserts of a location. Deleting a contract
 * reuses the visit deletion inside its own transaction. Two further checks tell a form whether a
 * prescription or contract may be opened and whether an edited visit may be saved.
 */
#include "core/data/recordwriters.h"

#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/transaction.h"

#include <QRegularExpression>

namespace {

// Throws when the data module does not exist, so an overload without a connection ends in a
// readable error and not in a null pointer access.
TConnection& dmConnection()
{
    if (!DM)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return DM->ADOConnection;
}

// Kinds 1 and 3 take a list the caller has quoted; anything else than quoted literals separated
// by commas would become part of the statement.
bool isQuotedKeyList(const QString& list)
{
    // Each literal may hold a doubled quote or a backslash escape, but no bare quote of its own
    // kind, so it cannot end early. 'BV00000001','BV00000002' matches; BV00000001 without quotes,
    // a trailing comma and an empty text do not.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:'(?:[^'\\\\]|''|\\\\.)*'|\"(?:[^\"\\\\]|\"\"|\\\\.)*\")"
                       "(?:\\s*,\\s*(?:'(?:[^'\\\\]|''|\\\\.)*'|\"(?:[^\"\\\\]|\"\"|\\\\.)*\"))*\\s*$"));
    return re.match(list).hasMatch();
}

// Deletes the rows of one contract table; false when the database refused.
bool DeleteContractRows(TConnection& c, const QString& Table, const QString& LocationColumn,
                        const QString& KeyColumn, const QString& VertragID, int StandortID)
{
    // Table and column names go into the statement as they are, so they must be constants from the
    // code; VertragID is quoted. WHERE 1 lets both conditions start with AND. The location belongs
    // to the key: the same id at another location stays untouched.
    QStringList sql;
    sql << QStringLiteral("DELETE FROM ") + Table + QStringLiteral(" WHERE 1") << QStringLiteral("AND ")
        << LocationColumn << QStringLiteral("=") + QString::number(StandortID) << QStringLiteral("AND ")
        << KeyColumn << QStringLiteral("=") + sqlfSingleQuoted(VertragID, true);
    try {
        // The row count is dropped on purpose: a contract without rows in this table is no
        // failure, only a database error is.
        ExecSQLAffected(c, SqlLinesText(sql));
        return true;
    } catch (const EDatabaseError& e) {
        // Another workstation's lock is the write's to wait for or refuse, no failed deletion.
        if (IsLockConflict(e))
            throw;
        return false;
    }
}

} // namespace

int ExecSQLAffected(TConnection& Connection, const QString& SQL)
{
    TADOCommand cmd(&Connection);
    cmd.CommandText = SQL;
    return cmd.Execute();
}

int ExecSQLAffected(const QString& SQL)
{
    return ExecSQLAffected(dmConnection(), SQL);
}

QString NextVisitIdSQL(int StandortID)
{
    // Both sources are reduced to the number in the last 8 characters, and an empty one counts as
    // 0. With BV00000041 as the highest visit and BV00000057 reserved, GREATEST gives 57 and the
    // result is BV00000058; with neither, it is BV00000001. Because the ids are zero-padded to one
    // width, their text order is also their number order, which lets ORDER BY with LIMIT 1 find
    // the highest.
    const QString n = QString::number(StandortID);
    // Ids that the contract page's visit history has reserved in the lock table are skipped.
    const QString reserved =
        QStringLiteral("(SELECT MAX(CAST(RIGHT(ID_in_Tabellen,8) AS SIGNED)) FROM systab_sperrtabelle"
                       " WHERE StandortID=") +
        n + QStringLiteral(" AND Tabellennamen='tab_besuchsverlauf' AND LEFT(ID_in_Tabellen,2)='BV')");
    // The highest id of the location, read backwards along the key: a large visit table is not
    // scanned (nor locked) as a whole.
    const QString highest =
        QStringLiteral(
            "(SELECT CAST(RIGHT(Verlauf_ID,8) AS SIGNED) FROM tab_besuchsverlauf WHERE StandortID=") +
        n + QStringLiteral(" ORDER BY Verlauf_ID DESC LIMIT 1)");
    return QStringLiteral("CONCAT(\"BV\",LPAD(GREATEST(IFNULL(") + highest + QStringLiteral(",0),IFNULL(") +
           reserved + QStringLiteral(",0))+1,8,\"0\"))");
}

bool InsertVisit(TConnection& Connection, const QString& RezeptID, int StandortID, int Leistung,
                 const QString& Bemerkung, const QString& SerienID, TDateTime Datum)
{
    // The empty extras mean that the server computes the id from the first attempt on and nothing
    // runs after the insert.
    TVisitInsertExtras extras;
    return InsertVisit(Connection, RezeptID, StandortID, Leistung, Bemerkung, SerienID, Datum, extras);
}

bool InsertVisit(TConnection& Connection, const QString& RezeptID, int StandortID, int Leistung,
                 const QString& Bemerkung, const QString& SerienID, TDateTime Datum,
                 TVisitInsertExtras& Extras)
{
    // Cleared before anything can throw, so a struct used twice does not report the Then of an
    // earlier call.
    Extras.ThenRan = false;
    const QString n = QString::number(StandortID);
    const QString l = QString::number(Leistung);
    // Starts with a comma because it follows the id in both forms of the statement, the VALUES
    // list as well as the SELECT. The order must match the column list in the INSERT text.
    const QString values = QStringLiteral(",") + n + QStringLiteral(",") + sqlfString(RezeptID, true) +
                           QStringLiteral(",") + sqlfDateTime(true, Datum) + QStringLiteral(",") + l +
                           QStringLiteral(",") + sqlfStringOrNull(Bemerkung);
    const QString into = QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum,Leistung,Bemerkung) ");
    // The id the caller read under the turn goes in as it is; after a clash, and without one, the
    // server computes the next one.
    auto insert = [&](bool first) {
        return first && !Extras.FirstId.isEmpty()
                   ? into + QStringLiteral("VALUES (") + sqlfString(Extras.FirstId, true) + values +
                         QStringLiteral(")")
                   : into + QStringLiteral("SELECT ") + NextVisitIdSQL(StandortID) + values;
    };

    // Visit inserts and the visit ids reserved at the location take turns (see TSequenceLock); the
    // statement then meets no other one making a number of this location.
    const TSequenceLock sequence(Connection, ConnectionDatabase(Connection),
                                 QStringLiteral("tab_besuchsverlauf"), StandortID);
    TADOCommand cmd(&Connection);
    // Outside a transaction the insert commits at its own end, before the compound statement
    // goes on to Then; a failing insert ends the compound statement before it.
    const bool withThen = !Extras.Then.isEmpty() && !Connection.InTransaction() && SerienID.size() != 10;
    int inserted = 0;
    for (int attempt = 1;; ++attempt) {
        try {
            if (withThen) {
                // ROW_COUNT() speaks of the statement just before it, so it is saved in n before
                // Then can change it; the closing SELECT hands n back as the result. Then is put
                // in without a closing semicolon, as one is added here.
                inserted = Connection
                               .SelectValue(QStringLiteral("BEGIN NOT ATOMIC DECLARE n INT; ") +
                                            insert(attempt == 1) + QStringLiteral("; SET n=ROW_COUNT(); ") +
                                            Extras.Then + QStringLiteral("; SELECT n; END"))
                               .toInt();
                // Set as soon as the compound statement has come back, before the row count is
                // looked at: a caller can get false from this function and still find that Then
                // has run.
                Extras.ThenRan = true;
            } else {
                cmd.CommandText = insert(attempt == 1);
                inserted = cmd.Execute();
            }
            break;
        } catch (const EDatabaseError& e) {
            // Duplicate key: another workstation took the same id; only the statement failed. A
            // lock conflict is tried again within the bound of an interactive write.
            if (e.NativeError() == 1062 ? attempt >= MaxLockConflictAttempts
                                        : !TryAgainAfterLockConflict(Connection, e, attempt))
                throw;
        }
        // Reached only after an error worth another attempt, as success leaves the loop. The next
        // pass has attempt 2 or higher, so it drops FirstId and has the server compute a fresh id.
        LockConflictPause(attempt);
    }
    if (inserted != 1)
        return false;
    // No series id of full length: the visit row is all there is to write.
    if (SerienID.size() != 10)
        return true;

    // The server may have made the id, so it is not known here; the visit is found again by
    // prescription, date, location and service. If several visits agree in all of these, the
    // highest id is taken, which is the latest one. An existing details row keeps its series.
    cmd.CommandText =
        QStringLiteral("INSERT INTO tab_besuchsverlauf_details (Verlauf_ID,Standort_ID,Serien_ID) "
                       "SELECT Verlauf_ID,") +
        n + QStringLiteral(",") + sqlfString(SerienID, true) +
        QStringLiteral(" FROM tab_besuchsverlauf WHERE 1") + QStringLiteral(" AND RKV_ID=") +
        sqlfString(RezeptID, true) + QStringLiteral(" AND Datum=") + sqlfDateTime(true, Datum) +
        QStringLiteral(" AND StandortID=") + n + QStringLiteral(" AND Leistung=") + l +
        QStringLiteral(" ORDER BY Verlauf_ID DESC LIMIT 1") +
        QStringLiteral(" ON DUPLICATE KEY UPDATE Serien_ID=Serien_ID");
    // Only this second statement is repeated after a lock conflict, so a retry cannot write the
    // visit twice.
    const int details = RetryOnLockConflict(Connection, [&] { return cmd.Execute(); });
    // The server counts 1 for an inserted row and 2 for one updated by the duplicate key clause. A
    // false at this point does not take back the visit row; that is up to the transaction of the
    // caller, if there is one.
    return details == 1 || details == 2;
}

bool InsertVisit(const QString& RezeptID, int StandortID, int Leistung, const QString& Bemerkung,
                 const QString& SerienID, TDateTime Datum)
{
    return InsertVisit(dmConnection(), RezeptID, StandortID, Leistung, Bemerkung, SerienID, Datum);
}

bool UpdateVisit(TConnection& Connection, const QString& VerlaufID, int StandortID, int Leistung,
                 TDateTime Datum, const QString& Bemerkung)
{
    QString sql = QStringLiteral("UPDATE tab_besuchsverlauf SET Leistung=") + QString::number(Leistung) +
                  QStringLiteral(",Bemerkung=") + sqlfStringOrNull(Bemerkung);
    // Leaving the column out of the SET list is what keeps the stored date; service and remark are
    // written each time.
    if (!IsNullDate(Datum))
        sql += QStringLiteral(",Datum=") + sqlfDateTime(true, Datum);
    sql += QStringLiteral(" WHERE Verlauf_ID=") + sqlfString(VerlaufID, true) +
           QStringLiteral(" AND StandortID=") + QString::number(StandortID);
    // The WHERE names visit and location, so 1 is the expected count. Any other count, such as 0
    // for an unknown id, gives false, while database errors are thrown.
    return ExecSQLAffected(Connection, sql) == 1;
}

bool UpdateVisit(const QString& VerlaufID, int StandortID, int Leistung, TDateTime Datum,
                 const QString& Bemerkung)
{
    return UpdateVisit(dmConnection(), VerlaufID, StandortID, Leistung, Datum, Bemerkung);
}

bool UpdateVisitWithSerie(TConnection& Connection, const QString& VerlaufID, int StandortID, int Leistung,
                          const QString& SerienID, TDateTime Datum, const QString& Bemerkung)
{
    // The series row comes first, and the visit is changed only if that row went in. It is a plain
    // INSERT, so an already existing key raises a database error. No transaction is opened here: a
    // caller that needs both writes or neither has to hold one.
    const QString sql =
        QStringLiteral("INSERT INTO tab_besuchsverlauf_details (Verlauf_ID,Standort_ID,Serien_ID) VALUES(") +
        sqlfString(VerlaufID, true) + QStringLiteral(",") + QString::number(StandortID) +
        QStringLiteral(",") + sqlfString(SerienID, true) + QStringLiteral(")");
    if (ExecSQLAffected(Connection, sql) != 1)
        return false;
    return UpdateVisit(Connection, VerlaufID, StandortID, Leistung, Datum, Bemerkung);
}

bool UpdateVisitWithSerie(const QString& VerlaufID, int StandortID, int Leistung, const QString& SerienID,
                          TDateTime Datum, const QString& Bemerkung)
{
    return UpdateVisitWithSerie(dmConnection(), VerlaufID, StandortID, Leistung, SerienID, Datum, Bemerkung);
}

bool DeleteVisits(TConnection& Connection, const QString& Key, int StandortID, int KeyKind,
                  bool WithSignatures)
{
    // An empty key is refused before any SQL is built, so it cannot be compared with visits that
    // have an empty id.
    if (Key.isEmpty())
        return false;
    QStringList sql;
    // A DELETE over several tables: the names before FROM are those that lose rows. The joins are
    // LEFT JOINs, so a visit without details, day list entry or signature is deleted as well.
    sql << QStringLiteral("DELETE") << QStringLiteral("tab_besuchsverlauf")
        << QStringLiteral(",tab_tagesliste") << QStringLiteral(",tab_besuchsverlauf_details");
    // The same flag decides here and at the join below. Both must stay in step, since a table
    // named for deletion has to appear in the FROM part.
    if (WithSignatures)
        sql << QStringLiteral(",tab_besuchsverlauf_dsig");
    sql << QStringLiteral("FROM tab_besuchsverlauf") << QStringLiteral("LEFT JOIN tab_besuchsverlauf_details")
        << QStringLiteral("ON(tab_besuchsverlauf_details.Verlauf_ID=tab_besuchsverlauf.Verlauf_ID AND "
                          "tab_besuchsverlauf_details.Standort_ID=tab_besuchsverlauf.StandortID)");
    if (WithSignatures)
        sql << QStringLiteral("LEFT JOIN tab_besuchsverlauf_dsig")
            << QStringLiteral("ON(tab_besuchsverlauf_dsig.Verlauf_ID=tab_besuchsverlauf.Verlauf_ID AND "
                              "tab_besuchsverlauf_dsig.Standort_ID=tab_besuchsverlauf.StandortID)");
    sql << QStringLiteral("LEFT JOIN tab_tagesliste")
        << QStringLiteral("ON(tab_besuchsverlauf.Verlauf_ID = tab_tagesliste.Verlauf_ID AND "
                          "tab_besuchsverlauf.StandortID = tab_tagesliste.Standort_ID)")
        << QStringLiteral("WHERE")
        << QStringLiteral("tab_besuchsverlauf.StandortID = ") + QString::number(StandortID)
        << QStringLiteral("AND");
    // The kind picks the column here and the comparison just below. Kind 2 with VG00000012
    // compares RKV_ID = with the quoted key; kind 1 with 'BV00000001','BV00000002' gives
    // Verlauf_ID IN('BV00000001','BV00000002').
    sql << ((KeyKind == 0 || KeyKind == 1) ? QStringLiteral("tab_besuchsverlauf.Verlauf_ID")
                                           : QStringLiteral("tab_besuchsverlauf.RKV_ID"));
    // Kinds 1 and 3 take a list the caller has already quoted.
    sql << ((KeyKind == 0 || KeyKind == 2) ? QStringLiteral("=") + sqlfString(Key, true)
                                           : QStringLiteral("IN(") + Key + QStringLiteral(")"));
    try {
        // Checked inside the try, so the refusal carries the same Del_BV_Error prefix as a
        // database error. It stands before the query runs, so a bad list deletes nothing.
        if ((KeyKind == 1 || KeyKind == 3) && !isQuotedKeyList(Key))
            throw Exception(QStringLiteral("Ungültige Schlüsselliste: ") + Key);
        TADOQuery q(&Connection);
        q.SQL.Assign(sql);
        q.ExecSQL();
    } catch (const EDatabaseError& e) {
        // Another workstation's lock is the write's to wait for or refuse as a whole.
        if (IsLockConflict(e))
            throw;
        throw Exception(QStringLiteral("Del_BV_Error:\r\n") + e.Message());
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Del_BV_Error:\r\n") + e.Message());
    }
    // Tells that the statement ran, not that a visit was found: a key without visits also gives
    // true. DeleteContract relies on this for contracts that have none.
    return true;
}

bool DeleteVisits(const QString& Key, int StandortID, int KeyKind, bool WithSignatures)
{
    return DeleteVisits(dmConnection(), Key, StandortID, KeyKind, WithSignatures);
}

bool DeleteContract(TConnection& Connection, const QString& VertragID, int StandortID, bool HasRight)
{
    // The empty function object converts to false, so the check inside the transaction is skipped.
    return DeleteContract(Connection, VertragID, StandortID, HasRight, {});
}

bool DeleteContract(TConnection& Connection, const QString& VertragID, int StandortID, bool HasRight,
                    const std::function<bool(TConnection&)>& CheckInTransaction)
{
    // Both questions are asked before the transaction starts, so no row stays locked while a
    // dialog waits for the user. A refusal of either returns false without a further message from
    // here.
    if (!ConfirmDelete(2, HasRight))
        return false;
    if (!ConfirmByCode(QStringLiteral("Vertrag löschen"), QString()))
        return false;

    // All or nothing: a contract without its costs or visits but with its row would be worse
    // than one left untouched. The contract's row is locked first, as by every writer of its
    // rows; another workstation holding it refuses the deletion within seconds.
    bool deleted = false;
    bool failed = false;
    InteractiveSave(Connection, VertragGesperrtText(), [&] {
        // Reset inside the block, so that the flags describe its latest run if it is run more than
        // once.
        deleted = false;
        failed = false;
        TTransaction transaction(Connection);
        // Locks the contract's own row and no billing or visit rows; see LockVerordnungen for what
        // the higher levels add. The lock needs the open transaction and lasts until commit or
        // rollback.
        LockVerordnung(Connection, QStringLiteral("tab_vertraege"), VertragID, StandortID,
                       TRezeptSperre::Rezept);
        // Leaves both flags false, so the function returns false and the error message below does
        // not appear.
        if (CheckInTransaction && !CheckInTransaction(Connection)) {
            transaction.Rollback();
            return;
        }
        const QString vg = VertragID;
        // The contract's row goes last, after everything that refers to it, and the && chain stops
        // at the first refusal. DeleteVisits reports database errors by throwing, so these, like
        // lock conflicts, leave the block as exceptions and do not set failed. An empty VertragID
        // makes it return false, which ends in the rollback.
        bool ok =
            DeleteContractRows(Connection, QStringLiteral("tab_vertraege_kosten"),
                               QStringLiteral("Standort_ID"), QStringLiteral("Vertrag_ID"), vg, StandortID) &&
            DeleteContractRows(Connection, QStringLiteral("tab_vertraege_laufzeit"),
                               QStringLiteral("Standort_ID"), QStringLiteral("Vertrag_ID"), vg, StandortID) &&
            DeleteContractRows(Connection, QStringLiteral("tab_vertrag_leistungen"),
                               QStringLiteral("Standort_ID"), QStringLiteral("Rezept_ID"), vg, StandortID) &&
            DeleteContractRows(Connection, QStringLiteral("tab_vertraege_rechnungen"),
                               QStringLiteral("Standort_ID"), QStringLiteral("Vertrag_ID"), vg, StandortID) &&
            DeleteContractRows(Connection, QStringLiteral("tab_kurse_zuordnungen"),
                               QStringLiteral("Standort_ID"), QStringLiteral("RKV_ID"), vg, StandortID) &&
            DeleteVisits(Connection, vg, StandortID, 2, false) &&
            DeleteContractRows(Connection, QStringLiteral("tab_vertraege"), QStringLiteral("StandortID"),
                               QStringLiteral("Rezept_ID"), vg, StandortID);
        if (ok) {
            try {
                // A refused commit counts like a failed deletion and takes the same way through
                // rollback and message.
                transaction.Commit();
            } catch (const EDatabaseError&) {
                ok = false;
            }
        }
        if (!ok) {
            transaction.Rollback();
            failed = true;
            return;
        }
        deleted = true;
    });
    // Told once the write is over: not under its wait cursor and its shortened lock wait.
    if (failed)
        MessageDlg(QStringLiteral("Fehler beim Löschen des Vertrages!"), mtError, mbOK);
    return deleted;
}

bool DeleteContract(const QString& VertragID, int StandortID, bool HasRight)
{
    return DeleteContract(dmConnection(), VertragID, StandortID, HasRight);
}

namespace {

bool isRezeptOpen(TConnection* Connection, const QString& RezeptID, int StandortID, bool ShowMessage)
{
    bool open = false;
    // The table follows from the id's length and first two letters. An id that fits none leaves
    // open at false and no query is run.
    const QString table = RezeptTabelle(RezeptID);
    if (!table.isEmpty()) {
        // The data module's connection is fetched only once a query is certain, so an unrecognized
        // id gives false even without a database connection.
        if (!Connection)
            Connection = &dmConnection();
        TADOQuery q(Connection);
        q.CursorLocation = clUseServer;
        q.CursorType = ctOpenForwardOnly;
        // Counts unfinished rows with this id and location, so a finished one and a missing one
        // both give 0 and the same message.
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) c FROM ") + table +
                  QStringLiteral(" WHERE istFertig=0 AND Rezept_ID=") + sqlfString(RezeptID, true) +
                  QStringLiteral(" AND StandortID=") + QString::number(StandortID));
        q.Open();
        open = q.FieldByName(QStringLiteral("c")).AsInteger() > 0;
    }
    if (!open && ShowMessage)
        MessageDlg(QStringLiteral("Diese Leistung ist nicht mehr aktiv und kann nicht geöffnet werden!"),
                   mtInformation, mbOK);
    return open;
}

} // namespace

bool IsRezeptOpen(TConnection& Connection, const QString& RezeptID, int StandortID, bool ShowMessage)
{
    return isRezeptOpen(&Connection, RezeptID, StandortID, ShowMessage);
}

bool IsRezeptOpen(const QString& RezeptID, int StandortID, bool ShowMessage)
{
    return isRezeptOpen(nullptr, RezeptID, StandortID, ShowMessage);
}

bool CheckVisitLeistung(TDataSet* VisitDataSet, bool ShowMessage)
{
    // Starts as a refusal: no dataset, a closed one or one without the field Leistung all end in
    // false and, if wanted, in the message.
    bool ok = false;
    if (VisitDataSet && VisitDataSet->Active()) {
        if (TField* field = VisitDataSet->FindField(QStringLiteral("Leistung"))) {
            const int value = field->AsInteger();
            if (VisitDataSet->State() == dsInsert) {
                // A new visit has no earlier value to fall back on, so it needs a service other
                // than 0.
                ok = value != 0;
            } else {
                // For an existing visit the stored value counts too. Changing 5 to 0 is refused, 5
                // to 7 is accepted, and 0 left at 0 is accepted, so an old visit without a service
                // can still be edited. If the old value is missing or null, the visit is refused
                // whatever the new one is.
                const QVariant old = field->OldValue();
                if (!old.isValid() || old.isNull())
                    ok = false;
                else
                    ok = !(value == 0 && old.toInt() != 0);
            }
        }
    }
    if (!ok && ShowMessage)
        MessageDlg(
            QStringLiteral("Im Verlauf wurde keine Leistung ausgewählt, der Besuch ist somit ungültig!"),
            mtInformation, mbOK);
    return ok;
}
