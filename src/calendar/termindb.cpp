/*
 * Reads and writes the appointments of the staff calendars, single ones and series. It builds the
 * SQL of the appointment list, works out the rights to an appointment and sets its locks. Changes
 * arrive as a plan of steps: Apply reserves the new ids and runs the steps in order within one
 * transaction, with runStep choosing the write for each. The id of the appointment last written
 * passes from step to step, so a step that adds series data must follow the one that writes its
 * appointment.
 */
#include "calendar/termindb.h"

#include "calendar/terminserie.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

namespace {

const QString TabTermine = QStringLiteral("tab_termine");
const QString TabSerien = QStringLiteral("tab_termine_serien");

// Statements here are put together as text, so ids and free texts have to pass through this
// quoting before they are joined in.
QString q(const QString& s)
{
    return sqlfSingleQuoted(s, true);
}

QString day(TDateTime d)
{
    return sqlfDate(true, d);
}

// A null date becomes the SQL word NULL, without quotes, so the column is emptied instead of
// receiving a date.
QString remember(TDateTime v)
{
    return IsNullDate(v) ? QStringLiteral("NULL") : sqlfDateTime(true, v);
}

QString num(qint64 n)
{
    return QString::number(n);
}

// A step that did not write what it had to.
class EStepFailed : public Exception
{
public:
    // Thrown in Apply to turn a step's false into an exception, which leaves the transaction's
    // block before its commit.
    EStepFailed() : Exception(QStringLiteral("Der Termin konnte nicht geschrieben werden.")) {}
};

// An empty list gives an empty text, and IN () is no valid MySQL, so the caller has to rule that
// case out first.
QString kalenderIn(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << q(id);
    return quoted.join(QLatin1Char(','));
}

} // namespace

const TOstraBenutzerClass& KalenderBenutzer()
{
    // The empty user lives as long as the program, so the returned reference stays valid when
    // nobody is logged in.
    static const TOstraBenutzerClass none;
    const TOstraBenutzerClass* u = LoggedInUser();
    return u ? *u : none;
}

// Joins two selects: stored appointments dated within the view, and occurrences computed from the
// series. Times are stored as minutes of the day and become clock times by adding them to the
// date, so 570 gives 09:30. Without calendar ids the result is an empty text, which the caller
// must not run as a query.
QString TerminListeSQL(const QStringList& kalenderIDs, TDateTime first, TDateTime last)
{
    if (kalenderIDs.isEmpty())
        return QString();
    const QString in = kalenderIn(kalenderIDs);
    QStringList sql;
    sql << QStringLiteral("SELECT * FROM (");
    // The stored appointments; series masters are shown through their occurrences.
    sql << QStringLiteral("SELECT") << QStringLiteral("kt.Termin_ID") << QStringLiteral(",Kalender_ID")
        << QStringLiteral(",kt.Bezeichnung") << QStringLiteral(",kt.Beschreibung")
        << QStringLiteral(",kt.Ort") << QStringLiteral(",Source_ID") << QStringLiteral(",Datum")
        << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Start,Datum) AS TIME) Zeit_Start")
        << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Ende,Datum) AS TIME) Zeit_Ende")
        << QStringLiteral(",NextRemember") << QStringLiteral(",IFNULL(ts.Serien_ID,ex.Serien_ID) Serien_ID")
        << QStringLiteral(",ex.Serien_ID SerienEx_ID") << QStringLiteral(",SerieIntervall")
        << QStringLiteral(",SeriePos") << QStringLiteral(",SerieTermin_ID") << QStringLiteral(",GueltigAb")
        << QStringLiteral(",GueltigBis") << QStringLiteral(",mk.Titel") << QStringLiteral(",mk.Farbe")
        << QStringLiteral(",Mitarbeiter_ID")
        << QStringLiteral(",") + NameSQL({QStringLiteral("tm.Name_2"), QStringLiteral("tm.Name_1")}) +
               QStringLiteral(" Mitarbeiter")
        << QStringLiteral("FROM tab_kalender_termine kt")
        << QStringLiteral("LEFT JOIN tab_termine tt USING (Termin_ID)")
        << QStringLiteral("LEFT JOIN tab_termine_serienex AS ex USING(Termin_ID)")
        << QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender mk USING (Kalender_ID)")
        << QStringLiteral("LEFT JOIN tab_mitarbeiter tm USING (Mitarbeiter_ID)")
        << QStringLiteral("LEFT JOIN tab_termine_serien ts USING(Termin_ID)")
        << QStringLiteral("WHERE (Kalender_ID IN (") + in + QStringLiteral("))")
        << QStringLiteral("AND Datum BETWEEN ") + sqlfDayRange(true, first, last)
        << QStringLiteral("AND ts.Termin_ID IS NULL");
    // UNION ALL pairs the columns by position and takes their names from the first select. A
    // column added to one select needs its partner at the same place in the other.
    sql << QStringLiteral("UNION ALL");
    // The occurrences of the series, computed over a table of the view's days.
    const QString pos = QStringLiteral(
        "CASE SerieIntervall WHEN 1 THEN DATEDIFF(AK.D,GueltigAb) WHEN 2 THEN DATEDIFF(AK.D,GueltigAb)div 7 "
        "WHEN 3 THEN DATEDIFF(AK.D,GueltigAb)div 14 WHEN 4 THEN DATEDIFF(AK.D,GueltigAb)div 28 "
        "WHEN 5 THEN 12*(YEAR(AK.D)-YEAR(GueltigAb))+(MONTH(AK.D)-MONTH(GueltigAb)) ELSE 0 END");
    // SeriePos numbers an occurrence by its distance from GueltigAb. With interval 2, a day 14
    // days after the start gets 14 div 7 = 2. With interval 5 the months are counted: from 31
    // January, 31 March gets 2, although February had no occurrence. Entries in
    // tab_termine_serienex refer to this number, so changing the formula would detach them from
    // their occurrences.
    sql << QStringLiteral("SELECT") << QStringLiteral("tt.Termin_ID") << QStringLiteral(",Kalender_ID")
        << QStringLiteral(",kt.Bezeichnung") << QStringLiteral(",kt.Beschreibung")
        << QStringLiteral(",kt.Ort") << QStringLiteral(",\"ST\" Source_ID")
        << QStringLiteral(",CAST(AK.D AS DATE) Datum")
        << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Start,tt.Datum) AS TIME) Zeit_Start")
        << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Ende,tt.Datum) AS TIME) Zeit_Ende")
        << QStringLiteral(",NULL NextRemember") << QStringLiteral(",Serien_ID")
        << QStringLiteral(",NULL SerienEx_ID") << QStringLiteral(",SerieIntervall")
        << QStringLiteral(",") + pos + QStringLiteral(" SeriePos")
        << QStringLiteral(",Termin_ID SerieTermin_ID") << QStringLiteral(",GueltigAb")
        << QStringLiteral(",GueltigBis") << QStringLiteral(",mk.Titel") << QStringLiteral(",mk.Farbe")
        << QStringLiteral(",Mitarbeiter_ID")
        << QStringLiteral(",") + NameSQL({QStringLiteral("tm.Name_2"), QStringLiteral("tm.Name_1")}) +
               QStringLiteral(" Mitarbeiter")
        << QStringLiteral("FROM tab_termine tt")
        << QStringLiteral("INNER JOIN tab_termine_serien ts USING(Termin_ID)")
        << QStringLiteral("INNER JOIN (");
    // Each day of the view becomes one row of the joined table; only the first select has to name
    // the column D.
    const QList<TDateTime> days = TageDerAnsicht(first, last);
    for (qsizetype i = 0; i < days.size(); ++i)
        sql << (i == 0 ? QStringLiteral("SELECT ") + day(days[i]) + QStringLiteral(" D")
                       : QStringLiteral("UNION SELECT ") + day(days[i]));
    // The join keeps the days on which the series falls due: interval 2 accepts a difference of 14
    // days, since 14%7=0, but not 15. Interval 5 compares the day of the month, so a series begun
    // on the 31st skips shorter months. Positions entered in tab_termine_serienex for this master
    // are left out, because they were replaced or removed. That test stands in HAVING since
    // SeriePos is a computed column, which WHERE cannot use.
    sql << QStringLiteral(") AK") << QStringLiteral("ON(") << QStringLiteral("CASE SerieIntervall")
        << QStringLiteral("WHEN 1 THEN 1") << QStringLiteral("WHEN 2 THEN DATEDIFF(AK.D,GueltigAb)%7=0")
        << QStringLiteral("WHEN 3 THEN DATEDIFF(AK.D,GueltigAb)%14=0")
        << QStringLiteral("WHEN 4 THEN DATEDIFF(AK.D,GueltigAb)%28=0")
        << QStringLiteral("WHEN 5 THEN DAYOFMONTH(AK.D)=DAYOFMONTH(GueltigAb)") << QStringLiteral("ELSE 0")
        << QStringLiteral("END") << QStringLiteral(")")
        << QStringLiteral("INNER JOIN tab_kalender_termine kt USING(Termin_ID)")
        << QStringLiteral("INNER JOIN tab_mitarbeiter_kalender mk USING (Kalender_ID)")
        << QStringLiteral("INNER JOIN tab_mitarbeiter tm USING (Mitarbeiter_ID)") << QStringLiteral("WHERE 1")
        << QStringLiteral("AND (Kalender_ID IN (") + in + QStringLiteral("))")
        << QStringLiteral("AND (AK.D>=GueltigAb) AND (AK.D<=ts.GueltigBis OR ts.GueltigBis IS NULL)")
        << QStringLiteral("HAVING SeriePos NOT IN (SELECT SeriePos FROM tab_termine_serienex tx WHERE "
                          "tx.SerieTermin_ID=ts.Termin_ID)");
    sql << QStringLiteral(") Temp");
    return SqlLinesText(sql);
}

// The order of the tests decides: administrators pass before the data is looked at, then an
// unknown appointment is refused, then the calendar's owner passes. Only after that does the
// stored permission value count.
bool TerminRecht(bool istAdmin, const QString& eigeneMitarbeiterID, const QString& Termin_ID,
                 const TTerminRechtDaten& daten, int Modus)
{
    if (istAdmin)
        return true;
    if (Termin_ID.trimmed().isEmpty() || !daten.Gefunden)
        return false;
    // A calendar without a staff member gives an empty Mitarbeiter_ID. The test for an empty own
    // id keeps a user without a staff id from matching it as the owner.
    if (!eigeneMitarbeiterID.isEmpty() && daten.Mitarbeiter_ID == eigeneMitarbeiterID)
        return true;
    // No permission entry for this user is not the same as an entry of 0: without one the mode is
    // allowed, while 0 has no bit set and refuses each mode.
    if (!daten.Berechtigungen)
        return true;
    // Keeps the shift below within the known modes; shifting by a negative count would be
    // undefined.
    if (Modus < trmLesen || Modus > trmLoeschen)
        return false;
    // Each mode has its own bit. A value of 5 is binary 101, so modes 0 and 2 are allowed and
    // modes 1 and 3 are refused.
    return (*daten.Berechtigungen >> Modus) & 1;
}

TTerminDb::TTerminDb(TConnection& connection, TOstraHelperClass& helper, int benutzerID)
    : m_conn(connection), m_helper(helper), m_benutzerID(benutzerID)
{
}

// Returns the number of affected rows; writes that must hit exactly one row compare it with 1.
qint64 TTerminDb::exec(const QStringList& lines)
{
    return m_conn.ExecSQL(SqlLinesText(lines));
}

// --- reads ---

QString TTerminDb::FindSerienExTermin(const QString& Serien_ID, int SeriePos, const QString& SerieTermin_ID)
{
    if (Serien_ID.isEmpty())
        return QString();
    // An occurrence is identified by series, position and master together. Positions are counted
    // from the GueltigAb of each segment, so the same number can occur in several segments of one
    // series.
    const QVariant v = m_conn.SelectValue(SqlLinesText(
        {QStringLiteral("SELECT Termin_ID FROM tab_termine_serienex"),
         QStringLiteral("WHERE Serien_ID=") + q(Serien_ID), QStringLiteral("AND SeriePos=") + num(SeriePos),
         QStringLiteral("AND SerieTermin_ID=") + q(SerieTermin_ID)}));
    return v.isValid() ? v.toString() : QString();
}

bool TTerminDb::TerminExists(const QString& Table, const QString& Termin_ID)
{
    if (Termin_ID.isEmpty())
        return false;
    static const QStringList tables{QStringLiteral("tab_termine"), QStringLiteral("tab_kalender_termine"),
                                    QStringLiteral("tab_termine_serien"),
                                    QStringLiteral("tab_termine_serienex")};
    // The table name goes into the statement unquoted, so only the names of this fixed list are
    // let through; any other name counts as not found.
    if (!tables.contains(Table))
        return false;
    const QVariant v =
        m_conn.SelectValue(QStringLiteral("SELECT Termin_ID FROM ") + Table +
                           QStringLiteral(" WHERE Termin_ID=") + q(Termin_ID) + QStringLiteral(" LIMIT 1"));
    return v.isValid() && !v.toString().isEmpty();
}

TDateTime SerienEnde(TConnection& Connection, const QString& Serien_ID)
{
    if (Serien_ID.isEmpty())
        return NullDate;
    // A series can consist of several segments. MAX skips NULL, so the open segments are counted
    // separately: with one segment ending on 31 March and one without an end, MAX alone would
    // report 31 March.
    const TSqlRows rows = Connection.Select(SqlLinesText(
        {QStringLiteral("SELECT MAX(GueltigBis) GueltigBis, SUM(GueltigBis IS NULL) Offen"),
         QStringLiteral("FROM tab_termine_serien"), QStringLiteral("WHERE Serien_ID=") + q(Serien_ID)}));
    if (rows.Rows.isEmpty())
        return NullDate;
    const QVariantList row = rows.Rows.first();
    // One open segment is enough to make the whole series endless, which is reported as NullDate,
    // the same as for an unknown series.
    if (row.value(1).toLongLong() > 0)
        return NullDate;
    return VariantToDateTime(row.value(0));
}

TTerminRechtDaten TTerminDb::RechtDaten(const QString& Termin_ID, const QString& eigeneMitarbeiterID)
{
    TTerminRechtDaten d;
    // The permission is fetched by a subselect, so an appointment whose calendar has no entry for
    // this user still returns its row, with NULL in that column.
    const TSqlRows rows = m_conn.Select(SqlLinesText(
        {QStringLiteral("SELECT mk.Mitarbeiter_ID,"),
         QStringLiteral("(SELECT kb.Berechtigungen FROM tab_mitarbeiter_kalender_berechtigungen kb"),
         QStringLiteral(" WHERE kb.Kalender_ID=kt.Kalender_ID AND kb.Berechtigter_Mitarbeiter=") +
             q(eigeneMitarbeiterID) + QStringLiteral(") Berechtigungen"),
         QStringLiteral("FROM tab_kalender_termine kt"),
         QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender mk USING(Kalender_ID)"),
         QStringLiteral("WHERE kt.Termin_ID=") + q(Termin_ID)}));
    if (rows.Rows.isEmpty())
        return d;
    const QVariantList row = rows.Rows.first();
    d.Gefunden = true;
    d.Mitarbeiter_ID = row.value(0).toString();
    // Berechtigungen stays unset on NULL. Converting NULL to a number would give 0, which
    // TerminRecht reads as a refusal.
    if (row.value(1).isValid() && !row.value(1).isNull())
        d.Berechtigungen = row.value(1).toInt();
    return d;
}

QString TerminKalenderID(TConnection& Connection, const QString& Termin_ID)
{
    if (Termin_ID.isEmpty())
        return QString();
    const QVariant v = Connection.SelectValue(
        QStringLiteral("SELECT Kalender_ID FROM tab_kalender_termine WHERE Termin_ID=") + q(Termin_ID));
    return v.isValid() ? v.toString() : QString();
}

// --- locks ---

bool TTerminDb::LockTermin(const QString& Termin_ID)
{
    if (Termin_ID.trimmed().isEmpty())
        return false;
    // The lock is an entry under the table name and the appointment id, with user and location.
    // UnlockTermin has to pass the same four values to remove it.
    return m_helper.OstraInsertSperrtabellenEintrag(TabTermine, Termin_ID, m_benutzerID, GlobalStandortID,
                                                    true);
}

void TTerminDb::UnlockTermin(const QString& Termin_ID)
{
    if (Termin_ID.trimmed().isEmpty())
        return;
    m_helper.OstraDeleteSperrtabellenEintrag(TabTermine, Termin_ID, m_benutzerID, GlobalStandortID, false);
}

int TTerminDb::CheckLock(const QString& Termin_ID)
{
    return m_helper.OstraCheckSperrtabellenEintrag(TabTermine, Termin_ID, GlobalStandortID, true);
}

// --- writes ---

bool TTerminDb::insertTermin(const QString& id, const TTerminWerte& w)
{
    // An empty id means that no reserved id was left for this step.
    if (id.isEmpty())
        return false;
    // An appointment is two rows with the same Termin_ID: date and times here, calendar and texts
    // in tab_kalender_termine. If the second insert fails, the first is undone only because the
    // caller gives up the transaction.
    if (exec({QStringLiteral("INSERT INTO tab_termine "),
              QStringLiteral("(Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende,Prioritaet,NextRemember)"),
              QStringLiteral("VALUES(") + q(id) + QLatin1Char(',') + q(w.Source_ID) + QLatin1Char(',') +
                  day(w.Datum) + QLatin1Char(',') + num(w.Zeit_Start) + QLatin1Char(',') + num(w.Zeit_Ende) +
                  QStringLiteral(",0,") + remember(w.NextRemember) + QLatin1Char(')')}) != 1)
        return false;
    return exec({QStringLiteral("INSERT INTO tab_kalender_termine"),
                 QStringLiteral("(Termin_ID,Kalender_ID,Bezeichnung,Beschreibung,Ort)"),
                 QStringLiteral("VALUES(") + q(id) + QLatin1Char(',') + q(w.Kalender_ID) + QLatin1Char(',') +
                     q(w.Bezeichnung) + QLatin1Char(',') + q(w.Beschreibung) + QLatin1Char(',') + q(w.Ort) +
                     QLatin1Char(')')}) == 1;
}

bool TTerminDb::updateTermin(const QString& id, const TTerminWerte& w)
{
    // The row counts are not looked at, so only an exception makes this step fail, unlike
    // moveTermin, which demands one row.
    exec({QStringLiteral("UPDATE tab_termine"),
          QStringLiteral("SET SOURCE_ID=") + q(w.Source_ID) + QStringLiteral(",Datum=") + day(w.Datum) +
              QStringLiteral(",Zeit_Start=") + num(w.Zeit_Start) + QStringLiteral(",Zeit_Ende=") +
              num(w.Zeit_Ende) + QStringLiteral(",Prioritaet=0") + QStringLiteral(",NextRemember=") +
              remember(w.NextRemember),
          QStringLiteral("WHERE Termin_ID=") + q(id)});
    exec({QStringLiteral("UPDATE tab_kalender_termine"),
          QStringLiteral("SET Kalender_ID=") + q(w.Kalender_ID) + QStringLiteral(",Bezeichnung=") +
              q(w.Bezeichnung) + QStringLiteral(",Beschreibung=") + q(w.Beschreibung) +
              QStringLiteral(",Ort=") + q(w.Ort),
          QStringLiteral("WHERE Termin_ID=") + q(id)});
    return true;
}

bool TTerminDb::moveTermin(const QString& id, const TTerminWerte& w)
{
    // Only date, times, source and reminder change; calendar and texts live in the other table and
    // stay as they are, so those fields of the values may be empty.
    return exec({QStringLiteral("UPDATE tab_termine"),
                 QStringLiteral("SET Source_ID=") + q(w.Source_ID) + QStringLiteral(",Datum=") +
                     day(w.Datum) + QStringLiteral(",Zeit_Start=") + num(w.Zeit_Start) +
                     QStringLiteral(",Zeit_Ende=") + num(w.Zeit_Ende) + QStringLiteral(",NextRemember=") +
                     remember(w.NextRemember),
                 QStringLiteral("WHERE Termin_ID=") + q(id)}) == 1;
}

bool TTerminDb::deleteTermin(const QString& id)
{
    if (id.trimmed().isEmpty())
        return false;
    // The left join also deletes an appointment that has no calendar row. Series tables are not
    // touched, so callers handle those entries themselves. Deleting an id that no longer exists
    // counts as success.
    exec({QStringLiteral("DELETE tt, kt"), QStringLiteral("FROM tab_termine tt"),
          QStringLiteral("LEFT JOIN tab_kalender_termine kt ON(tt.Termin_ID=kt.Termin_ID)"),
          QStringLiteral("WHERE tt.Termin_ID=") + q(id)});
    return true;
}

bool TTerminDb::saveTerminSerie(const QString& id, const TTerminStep& s, const QString& newSerienID)
{
    if (id.isEmpty())
        return false;
    const QString bis = IsNullDate(s.GueltigBis) ? QStringLiteral("NULL") : day(s.GueltigBis);
    // An appointment that is already a series master keeps its Serien_ID and only changes its
    // validity and interval. Otherwise it becomes the master of a new series, under the id passed
    // in.
    if (TerminExists(TabSerien, id))
        return exec({QStringLiteral("UPDATE tab_termine_serien"),
                     QStringLiteral("SET GueltigAb=") + day(s.GueltigAb) + QStringLiteral(",GueltigBis=") +
                         bis + QStringLiteral(",SerieIntervall=") + num(s.SerieIntervall),
                     QStringLiteral("WHERE Termin_ID=") + q(id)}) == 1;
    return insertSerienSegment(newSerienID, id, s);
}

bool TTerminDb::insertSerienSegment(const QString& Serien_ID, const QString& id, const TTerminStep& s)
{
    // An interval of 0 means no series: the list query would never find an occurrence for such a
    // row.
    if (Serien_ID.isEmpty() || id.isEmpty() || s.SerieIntervall == 0)
        return false;
    const QString bis = IsNullDate(s.GueltigBis) ? QStringLiteral("NULL") : day(s.GueltigBis);
    return exec({QStringLiteral("INSERT INTO tab_termine_serien"),
                 QStringLiteral("(Serien_ID,Termin_ID,GueltigAb,GueltigBis,SerieIntervall)"),
                 QStringLiteral("VALUES(") + q(Serien_ID) + QLatin1Char(',') + q(id) + QLatin1Char(',') +
                     day(s.GueltigAb) + QLatin1Char(',') + bis + QLatin1Char(',') + num(s.SerieIntervall) +
                     QLatin1Char(')')}) == 1;
}

bool TTerminDb::addSerienEx(const QString& id, const QString& Serien_ID, int SeriePos,
                            const QString& SerieTermin_ID)
{
    if (id.isEmpty() || Serien_ID.isEmpty() || SerieTermin_ID.isEmpty())
        return false;
    const QString where = QStringLiteral("WHERE Termin_ID=") + q(id) + QStringLiteral(" AND Serien_ID=") +
                          q(Serien_ID) + QStringLiteral(" AND SeriePos=") + num(SeriePos) +
                          QStringLiteral(" AND SerieTermin_ID=") + q(SerieTermin_ID);
    // When an existing replacement was updated, its entry is already there. Reporting success
    // without an insert lets the same plan serve new and existing replacements and avoids a
    // duplicate entry.
    if (m_conn.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_termine_serienex ") + where)
            .toLongLong() > 0)
        return true;
    return exec({QStringLiteral("INSERT INTO tab_termine_serienex"),
                 QStringLiteral("(Termin_ID,Serien_ID,SeriePos,SerieTermin_ID)"),
                 QStringLiteral("VALUES(") + q(id) + QLatin1Char(',') + q(Serien_ID) + QLatin1Char(',') +
                     num(SeriePos) + QLatin1Char(',') + q(SerieTermin_ID) + QLatin1Char(')')}) == 1;
}

void TTerminDb::cutTerminSerie(const QString& Serien_ID, TDateTime Datum)
{
    if (Serien_ID.isEmpty())
        return;
    const QString s = q(Serien_ID), d = day(Datum);
    // Deletes what lies on or after the cut date: replacements by their own date, and masters
    // whose segment begins then, along with their calendar rows and exceptions. This must come
    // before the update of GueltigBis below, which would set the end of these later segments
    // before the cut, so that this condition would miss them and leave their appointments behind.
    exec({QStringLiteral("DELETE tt, kt, ts, ex"), QStringLiteral("FROM tab_termine tt"),
          QStringLiteral("LEFT JOIN tab_kalender_termine kt ON(tt.Termin_ID=kt.Termin_ID)"),
          QStringLiteral("LEFT JOIN tab_termine_serien ts ON(tt.Termin_ID=ts.Termin_ID)"),
          QStringLiteral("LEFT JOIN tab_termine_serienex ex ON(tt.Termin_ID=ex.Termin_ID OR "
                         "ts.Termin_ID=ex.SerieTermin_ID)"),
          QStringLiteral("WHERE (ex.Serien_ID=") + s + QStringLiteral(" AND tt.Datum>=") + d +
              QLatin1Char(')'),
          QStringLiteral("OR (ts.Serien_ID=") + s + QStringLiteral(" AND ts.GueltigAb>=") + d +
              QStringLiteral(" AND (ts.GueltigBis>=") + d + QStringLiteral(" OR ts.GueltigBis IS NULL))")});
    // Catches segment rows beginning on or after the cut that the first statement passes over,
    // such as those whose end lies before the cut date.
    exec({QStringLiteral("DELETE FROM tab_termine_serien"),
          QStringLiteral("WHERE Serien_ID=") + s + QStringLiteral(" AND GueltigAB>=") + d});
    // Segments that began earlier and still run are shortened to the day before the cut. Cut on 10
    // March, an open segment from 1 March ends on 9 March, while one from 15 March is already
    // gone.
    exec({QStringLiteral("UPDATE tab_termine_serien"), QStringLiteral("SET GueltigBis=") + day(Datum - 1),
          QStringLiteral("WHERE Serien_ID=") + s + QStringLiteral(" AND (GueltigBis>=") + d +
              QStringLiteral(" OR GueltigBis IS NULL)")});
}

void TTerminDb::deleteTerminSerie(const QString& Serien_ID)
{
    if (Serien_ID.isEmpty())
        return;
    const QString s = q(Serien_ID);
    // Masters are found through ts and replacements through ex. Joining the exceptions by
    // Serien_ID also reaches the entries of removed occurrences, for which removeSerienTermin
    // stores no appointment.
    exec({QStringLiteral("DELETE tt, kt, ts, ex"), QStringLiteral("FROM tab_termine tt"),
          QStringLiteral("LEFT JOIN tab_kalender_termine kt ON(tt.Termin_ID=kt.Termin_ID)"),
          QStringLiteral("LEFT JOIN tab_termine_serien ts ON(tt.Termin_ID=ts.Termin_ID)"),
          QStringLiteral(
              "LEFT JOIN tab_termine_serienex ex ON(tt.Termin_ID=ex.Termin_ID OR ts.Serien_ID=ex.Serien_ID)"),
          QStringLiteral("WHERE ts.Serien_ID=") + s + QStringLiteral(" OR ex.Serien_ID=") + s});
}

bool TTerminDb::removeSerienTermin(const TTerminStep& s)
{
    if (s.Serien_ID.isEmpty())
        return false;
    // The marker takes the place of an appointment id in the exception entry: the position stays
    // occupied although no appointment belongs to it.
    const QString marker = SerienTerminMarker(s.Termin_ID);
    // Without an entry under this id the occurrence is a computed one. Nothing is deleted then;
    // the new entry alone makes the list query leave the position out.
    if (!TerminExists(QStringLiteral("tab_termine_serienex"), s.Termin_ID))
        return exec({QStringLiteral("INSERT INTO tab_termine_serienex"),
                     QStringLiteral("(Termin_ID,Serien_ID,SeriePos,SerieTermin_ID)"),
                     QStringLiteral("VALUES(") + q(marker) + QLatin1Char(',') + q(s.Serien_ID) +
                         QLatin1Char(',') + num(s.SeriePos) + QLatin1Char(',') + q(s.SerieTermin_ID) +
                         QLatin1Char(')')}) == 1;
    // Here the occurrence has a replacement. deleteTermin leaves tab_termine_serienex alone, so
    // the entry can still be found by the old id below.
    if (!deleteTermin(s.Termin_ID))
        return false;
    // The entry is kept and only given the marker. Deleting it would free the position, and the
    // list would show the computed occurrence again.
    return exec({QStringLiteral("UPDATE tab_termine_serienex"), QStringLiteral("SET Termin_ID=") + q(marker),
                 QStringLiteral("WHERE Termin_ID=") + q(s.Termin_ID)}) == 1;
}

bool TTerminDb::runStep(const TTerminStep& s, QString& written, QStringList& termIDs, QStringList& serienIDs)
{
    // Hands out the reserved ids from the front, each once. An empty text is returned when they
    // are used up, and insertTermin refuses it.
    const auto newTermin = [&] { return termIDs.isEmpty() ? QString() : termIDs.takeFirst(); };
    switch (s.Kind) {
    case TTerminSchritt::InsertTermin: {
        const QString id = newTermin();
        if (!insertTermin(id, s.Werte))
            return false;
        written = id;
        return true;
    }
    case TTerminSchritt::UpdateTermin:
        written = s.Termin_ID;
        return updateTermin(s.Termin_ID, s.Werte);
    case TTerminSchritt::PostErsatztermin: {
        // An occurrence that already has a replacement is updated in place, so it never gets a
        // second one. The link to the series is not written here; a new replacement needs an
        // AddSerienEx step after this one, which takes the id from written.
        const QString existing = FindSerienExTermin(s.Serien_ID, s.SeriePos, s.SerieTermin_ID);
        if (!existing.isEmpty()) {
            written = existing;
            return updateTermin(existing, s.Werte);
        }
        const QString id = newTermin();
        if (!insertTermin(id, s.Werte))
            return false;
        written = id;
        return true;
    }
    case TTerminSchritt::SaveTerminSerie:
        // Works on the appointment written by an earlier step. A reserved series id is taken even
        // if the row exists and is only updated; it then stays unused.
        return saveTerminSerie(written, s, serienIDs.isEmpty() ? QString() : serienIDs.takeFirst());
    case TTerminSchritt::InsertSerienSegment:
        // Ties the appointment just written to an existing series as a further segment, so the
        // Serien_ID comes from the step and not from the reserved ids.
        return insertSerienSegment(s.Serien_ID, written, s);
    case TTerminSchritt::AddSerienEx:
        return addSerienEx(written, s.Serien_ID, s.SeriePos, s.SerieTermin_ID);
    case TTerminSchritt::CutTerminSerie:
        cutTerminSerie(s.Serien_ID, s.Datum);
        // The cut itself reports nothing, so a missing series id, for which it does nothing, is
        // turned into a failed step here.
        return !s.Serien_ID.isEmpty();
    case TTerminSchritt::DeleteTerminSerie:
        deleteTerminSerie(s.Serien_ID);
        return !s.Serien_ID.isEmpty();
    case TTerminSchritt::DeleteTermin:
        return deleteTermin(s.Termin_ID);
    case TTerminSchritt::RemoveSerienTermin:
        return removeSerienTermin(s);
    case TTerminSchritt::MoveTermin:
        written = s.Termin_ID;
        return moveTermin(s.Termin_ID, s.Werte);
    case TTerminSchritt::MoveSerienTermin: {
        // The series itself never changes: the occurrence gets (or moves) its replacement.
        const QString existing = FindSerienExTermin(s.Serien_ID, s.SeriePos, s.SerieTermin_ID);
        if (!existing.isEmpty()) {
            written = existing;
            return moveTermin(existing, s.Werte);
        }
        // A new replacement takes calendar and texts from the appointment the box shows.
        const TSqlRows details = m_conn.Select(SqlLinesText(
            {QStringLiteral("SELECT Kalender_ID,Bezeichnung,Beschreibung,Ort FROM tab_kalender_termine"),
             QStringLiteral("WHERE Termin_ID=") + q(s.Termin_ID)}));
        // Without the source row there would be no calendar for the replacement, so the step fails
        // before an id is used.
        if (details.Rows.isEmpty())
            return false;
        // Date, times, source and reminder come from the move; the four fields below are filled
        // from the appointment shown.
        TTerminWerte w = s.Werte;
        const QVariantList row = details.Rows.first();
        w.Kalender_ID = row.value(0).toString();
        w.Bezeichnung = row.value(1).toString();
        w.Beschreibung = row.value(2).toString();
        w.Ort = row.value(3).toString();
        const QString id = newTermin();
        if (!insertTermin(id, w))
            return false;
        written = id;
        // Unlike PostErsatztermin, this step writes the exception itself. Without it the list
        // would show both the moved replacement and the computed occurrence.
        return addSerienEx(id, s.Serien_ID, s.SeriePos, s.SerieTermin_ID);
    }
    }
    return false;
}

QString TerminGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Termin wird"));
}

// Runs a whole plan or none of it. Failures of a step or of making an id come back in the result,
// with the step and its message, while lock conflicts leave as exceptions. An empty plan succeeds
// with an empty WrittenID.
TTerminDb::TResult TTerminDb::Apply(const TTerminPlan& plan)
{
    TResult result;
    // Counts the ids the plan can need at most. The two steps for replacements may find an
    // existing one and leave their id unused. A plan of CutTerminSerie, InsertTermin and
    // SaveTerminSerie reserves one id of each kind.
    int termine = 0, serien = 0;
    for (const TTerminStep& s : plan) {
        if (s.Kind == TTerminSchritt::InsertTermin || s.Kind == TTerminSchritt::PostErsatztermin ||
            s.Kind == TTerminSchritt::MoveSerienTermin)
            ++termine;
        if (s.Kind == TTerminSchritt::SaveTerminSerie)
            ++serien;
    }
    QStringList termIDs, serienIDs;
    // Ids are reserved before the transaction, so other workstations see the reservations, and
    // given back afterwards, written or not.
    struct Release
    {
        TTerminDb& db;
        const QStringList& t;
        const QStringList& s;
        ~Release()
        {
            for (const QString& id : t)
                release(TabTermine, id);
            for (const QString& id : s)
                release(TabSerien, id);
        }
        void release(const QString& table, const QString& id)
        {
            // This runs from a destructor, where an escaping exception would end the program; each
            // id is tried on its own, so one failure does not stop the others.
            try {
                db.m_helper.OstraDeleteSperrtabellenEintrag(table, id, db.m_benutzerID, false);
            } catch (...) {
            }
        }
    };
    QStringList reservedT, reservedS;
    // Holds references, so it sees the ids added later. It is declared after both lists and
    // therefore destroyed before them, on each way out of the function, exceptions included.
    const Release release{*this, reservedT, reservedS};
    QString written;
    // Set before any step runs, so that a failure while the ids are made can name a step too.
    TTerminSchritt current = plan.isEmpty() ? TTerminSchritt::InsertTermin : plan.first().Kind;
    // The user waits for it at the screen: the ids are made within the write's bound as well, so
    // the wait for their turn counts against the write's time.
    const bool ok = RefuseLockConflict(m_conn, TerminGesperrtText(), [&] {
        try {
            for (int i = 0; i < termine; ++i)
                reservedT << m_helper.OstraMakeNewID(TabTermine, QStringLiteral("TM"), m_benutzerID, true);
            for (int i = 0; i < serien; ++i)
                reservedS << m_helper.OstraMakeNewID(TabSerien, QStringLiteral("ST"), m_benutzerID, true);
        } catch (const EDatabaseError& e) {
            // A lock conflict has to reach RefuseLockConflict around this block; turned into a
            // result here, it would look like an ordinary database error.
            if (IsLockConflict(e))
                throw;
            result.FailedStep = current;
            result.Error = e.Message();
            return false;
        } catch (const Exception& e) {
            result.FailedStep = current;
            result.Error = e.Message();
            return false;
        }
        try {
            // Each try starts from the reserved ids again.
            RetryInteractiveWrite(m_conn, TerminGesperrtText(), [&] {
                // runStep takes ids out of these copies, so a repeated try would otherwise find
                // them used up. The reserved lists stay complete for the release at the end.
                termIDs = reservedT;
                serienIDs = reservedS;
                written.clear();
                TTransaction transaction(m_conn);
                for (const TTerminStep& s : plan) {
                    current = s.Kind;
                    // The exception skips the commit, so the steps already run in this try are not
                    // committed either.
                    if (!runStep(s, written, termIDs, serienIDs))
                        throw EStepFailed();
                }
                transaction.Commit();
            });
        } catch (const ELockRefused&) {
            // A refused lock passes on to the caller. This handler has to stand before the general
            // one, which would otherwise turn the refusal into a failed result.
            throw;
        } catch (const Exception& e) {
            // current still names the step that was running when the exception came.
            result.FailedStep = current;
            result.Error = e.Message();
            return false;
        }
        return true;
    });
    if (!ok)
        return result;
    result.Ok = true;
    // The id of the last appointment inserted, updated or moved; it stays empty for a plan that
    // only cuts or deletes.
    result.WrittenID = written;
    return result;
}
