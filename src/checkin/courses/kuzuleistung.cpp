/*
 * Puts a visit's prescription or contract into a course interval and clears the assignments that
 * would collide with it. OrdneBesuchKursZu locks the interval, reads the server's day and the
 * assignments held, and lets TZuordnungSchreiber cut days out of them before it inserts the new
 * period. The visit itself is changed last. The writer opens no transaction of its own; its
 * statements belong to the one OrdneBesuchKursZu holds.
 */
#include "checkin/courses/kuzuleistung.h"

#include "checkin/courses/kursdb.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

#include <QHash>

namespace {

QString q(const QString& text)
{
    return sqlfString(text, true);
}

// Writes an assignment's changes; its key is RKV_ID, Serien_ID, location and start.
class TZuordnungSchreiber
{
public:
    TZuordnungSchreiber(TConnection& Connection, const TBesuchKurszuordnung& Z) : m_conn(Connection), m_z(Z)
    {
    }

    void Loesche(const QString& Serien_ID, TDateTime Ab)
    {
        m_conn.ExecSQL(QStringLiteral("DELETE FROM tab_kurse_zuordnungen") + key(Serien_ID, Ab));
    }
    void Beende(const QString& Serien_ID, TDateTime Ab, TDateTime Bis)
    {
        m_conn.ExecSQL(QStringLiteral("UPDATE tab_kurse_zuordnungen SET GueltigBis = ") +
                       sqlfDate(true, Bis) + key(Serien_ID, Ab));
    }
    void Neu(const QString& Serien_ID, TDateTime Ab, TDateTime Bis)
    {
        m_conn.ExecSQL(QStringLiteral("INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, GueltigAb, "
                                      "GueltigBis, Serien_ID) VALUES (") +
                       q(m_z.RKV_ID) + QStringLiteral(", ") + QString::number(m_z.StandortID) +
                       QStringLiteral(", ") + sqlfDate(true, Ab) + QStringLiteral(", ") +
                       sqlfDate(true, Bis) + QStringLiteral(", ") + q(Serien_ID) + QStringLiteral(")"));
    }
    // Takes the days From to To (To NullDate: open) out of the assignment Ab to Bis.
    void SchneideAus(const QString& Serien_ID, TDateTime Ab, TDateTime Bis, TDateTime From, TDateTime To)
    {
        // An assignment that shares no day with the cut stays as it is: with a cut from day 10,
        // one ending on day 9 is left alone, while one ending on day 10 is shortened.
        const bool endsBefore = !IsNullDate(Bis) && Bis < From;
        const bool startsAfter = !IsNullDate(To) && Ab > To;
        if (endsBefore || startsAfter)
            return;
        // The tail after the cut keeps the old end.
        const bool tail = !IsNullDate(To) && (IsNullDate(Bis) || Bis > To);
        // Cutting day 10 out of days 1 to 30 ends the row on day 9 and adds a second one from 11
        // to 30. If the row starts on day 10 nothing remains before the cut, so it is deleted and
        // only the tail is added.
        if (Ab < From)
            Beende(Serien_ID, Ab, From - 1);
        else
            Loesche(Serien_ID, Ab);
        if (tail)
            Neu(Serien_ID, To + 1, Bis);
    }

private:
    // The start belongs to the key because a cut can leave two rows of the same interval, one on
    // each side.
    QString key(const QString& Serien_ID, TDateTime Ab) const
    {
        return QStringLiteral(" WHERE Standort_ID = ") + QString::number(m_z.StandortID) +
               QStringLiteral(" AND RKV_ID = ") + q(m_z.RKV_ID) + QStringLiteral(" AND Serien_ID = ") +
               q(Serien_ID) + QStringLiteral(" AND GueltigAb = ") + sqlfDate(true, Ab);
    }

    TConnection& m_conn;
    // Held by reference, so the assignment passed in has to outlive the writer.
    const TBesuchKurszuordnung& m_z;
};

} // namespace

void OrdneBesuchKursZu(TConnection& Connection, const TBesuchKurszuordnung& Zuordnung)
{
    const QString location = QString::number(Zuordnung.StandortID);
    const TDateTime ab = DateOf(Zuordnung.Ab);
    const TDateTime bis = IsNullDate(Zuordnung.Bis) ? NullDate : DateOf(Zuordnung.Bis);
    TTransaction transaction(Connection);
    // Run for its row lock, not its result. SpeichereKurszuweisung locks the same row, so the two
    // take turns on one interval.
    Connection.Select(QStringLiteral("SELECT Serien_ID FROM tab_kurs_serien WHERE Standort_ID = ") +
                      location + QStringLiteral(" AND Serien_ID = ") + q(Zuordnung.Serien_ID) +
                      QStringLiteral(" FOR UPDATE"));
    const TDateTime today = KursTag(Connection.SelectValue(QStringLiteral("SELECT CURDATE()")));

    QHash<QString, TKursIntervall> intervals;
    // The empty course ID loads the intervals of all courses at the location, since the
    // prescription may hold assignments in any of them.
    for (const TKursIntervall& i : LadeKursIntervalle(Connection, Zuordnung.StandortID, QString()))
        intervals.insert(i.Serien_ID, i);

    TZuordnungSchreiber writer(Connection, Zuordnung);
    // The rows are fetched before the loop writes, so a tail inserted by a cut is not visited
    // again.
    const TSqlRows held = Connection.Select(
        QStringLiteral(
            "SELECT Serien_ID, GueltigAb, GueltigBis FROM tab_kurse_zuordnungen WHERE Standort_ID = ") +
        location + QStringLiteral(" AND RKV_ID = ") + q(Zuordnung.RKV_ID) +
        QStringLiteral(" ORDER BY Serien_ID, GueltigAb FOR UPDATE"));
    for (const QVariantList& row : held.Rows) {
        const QString serie = row.at(0).toString();
        const TDateTime heldAb = KursTag(row.at(1));
        const TDateTime heldBis = KursTag(row.at(2));
        // In the target interval the whole new period is cut out before the insert below. With an
        // open assignment from day 1 and a new period of day 10 only, days 1 to 9 and an open tail
        // from day 11 remain beside the new row.
        if (serie == Zuordnung.Serien_ID) {
            writer.SchneideAus(serie, heldAb, heldBis, ab, bis);
            continue;
        }
        const auto interval = intervals.constFind(serie);
        // Daily intervals keep their assignment, as do those that are not loaded or do not take
        // place today.
        if (interval == intervals.constEnd() || interval->SerieIntervall == kiTaeglich ||
            !KursFindetStatt(*interval, today))
            continue;
        // Only today is removed. The tail starting tomorrow does not shift the course days,
        // because the rhythm counts from the interval's start and not from the assignment's.
        writer.SchneideAus(serie, heldAb, heldBis, today, today);
    }
    writer.Neu(Zuordnung.Serien_ID, ab, bis);
    // For a period starting later, or without a visit ID, only the assignments are written.
    if (ab <= today && !Zuordnung.Verlauf_ID.isEmpty()) {
        // A visit that already has a matching detail row gets the new interval in place of the old
        // one instead of failing on the duplicate key.
        Connection.ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf_details (Verlauf_ID, Standort_ID, "
                                          "Serien_ID) VALUES (") +
                           q(Zuordnung.Verlauf_ID) + QStringLiteral(", ") + location + QStringLiteral(", ") +
                           q(Zuordnung.Serien_ID) + QStringLiteral(") ON DUPLICATE KEY UPDATE Serien_ID = ") +
                           q(Zuordnung.Serien_ID));
        Connection.ExecSQL(QStringLiteral("UPDATE tab_besuchsverlauf SET Datum = ") +
                           sqlfDateTime(true, Zuordnung.KursBeginn) + QStringLiteral(" WHERE Verlauf_ID = ") +
                           q(Zuordnung.Verlauf_ID) + QStringLiteral(" AND StandortID = ") + location);
    }
    transaction.Commit();
}
