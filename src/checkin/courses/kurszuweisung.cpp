/*
 * Checks, stores and deletes the course assignments of a prescription or contract.
 * KurszuweisungKonflikte answers for a single day, first from the rows already listed and then
 * from the database, and takes no lock. SpeichereKurszuweisung therefore does not rely on that
 * answer: it compares whole periods again under the interval's row lock before it writes. Several
 * periods may exist for the same prescription and interval, so a single row is identified by its
 * start as well.
 */
#include "checkin/courses/kurszuweisung.h"

#include "checkin/courses/kursdb.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

namespace {

QString q(const QString& text)
{
    return sqlfString(text, true);
}

// Matches every period of the prescription in the interval. A statement meant for one row has to
// append its GueltigAb, or it would change or delete the other periods too.
QString keySQL(int StandortID, const QString& RKV_ID, const QString& Serien_ID)
{
    return QStringLiteral(" WHERE Standort_ID = ") + QString::number(StandortID) +
           QStringLiteral(" AND RKV_ID = ") + q(RKV_ID) + QStringLiteral(" AND Serien_ID = ") + q(Serien_ID);
}

// Periods of whole days; an empty end is open.
bool overlaps(TDateTime ab1, TDateTime bis1, TDateTime ab2, TDateTime bis2)
{
    // Both ends count as inside: a period ending on day 10 overlaps one starting on day 10, but
    // not one starting on day 11. An open end is never before anything.
    const bool firstBeforeSecond = !IsNullDate(bis1) && bis1 < ab2;
    const bool secondBeforeFirst = !IsNullDate(bis2) && bis2 < ab1;
    return !firstBeforeSecond && !secondBeforeFirst;
}

} // namespace

QString KurszuweisungKonfliktText()
{
    return QStringLiteral("Der Kunde ist bereits diesem Kurs\n\rim ausgewählten Zeitraum zugewiesen...");
}

QString KurszuweisungVergangenheitHinweis()
{
    return QStringLiteral("Um die Zuweisung(en) zu sehen, aktiviern Sie\n\r\"auch Zuordnungen aus der "
                          "Vergangenheit anzeigen\"");
}

QStringList KurszuweisungKonflikte(TConnection& Connection, const QList<TKurszuordnungListe>& Liste,
                                   int StandortID, const QString& RKV_ID, const QString& Serien_ID,
                                   TDateTime Datum)
{
    const TDateTime day = DateOf(Datum);
    for (const TKurszuordnungListe& z : Liste) {
        if (z.Serien_ID != Serien_ID)
            continue;
        // A listed assignment with an end conflicts even if it starts after the day: one from day
        // 20 to 30 blocks day 10, because 30 >= 10. Without an end, its start decides.
        const bool conflict = IsNullDate(z.EffektivesEnde)
                                  ? (!IsNullDate(z.GueltigAb) && day >= DateOf(z.GueltigAb))
                                  : DateOf(z.EffektivesEnde) >= day;
        if (conflict)
            return {KurszuweisungKonfliktText()};
    }
    // This looks at the assignment's own GueltigBis, not at the effective end used above. An open
    // assignment from day 1 whose course ended on day 5 passes the list check for day 10, yet is
    // found here.
    const QString d = sqlfDate(true, day);
    const qint64 stored =
        Connection
            .SelectValue(QStringLiteral("SELECT COUNT(*) ANZ FROM tab_kurse_zuordnungen") +
                         keySQL(StandortID, RKV_ID, Serien_ID) + QStringLiteral(" AND ((GueltigAb <= ") + d +
                         QStringLiteral(" AND GueltigBis IS NULL) OR GueltigBis >= ") + d +
                         QStringLiteral(")"))
            .toLongLong();
    if (stored > 0)
        return {KurszuweisungKonfliktText(), KurszuweisungVergangenheitHinweis()};
    return {};
}

bool SpeichereKurszuweisung(TConnection& Connection, const TKurszuweisungAenderung& Aenderung)
{
    const TDateTime ab = DateOf(Aenderung.GueltigAb);
    const TDateTime bis = IsNullDate(Aenderung.GueltigBis) ? NullDate : DateOf(Aenderung.GueltigBis);
    // Equal dates are allowed and make an assignment of one day.
    if (IsNullDate(Aenderung.GueltigAb) || (!IsNullDate(bis) && bis < ab))
        return false;
    const QString key = keySQL(Aenderung.StandortID, Aenderung.RKV_ID, Aenderung.Serien_ID);
    TTransaction transaction(Connection);
    // Workstations saving this interval wait here; the overlap test below then sees what the
    // one before has written.
    Connection.Select(QStringLiteral("SELECT Serien_ID FROM tab_kurs_serien WHERE Standort_ID = ") +
                      QString::number(Aenderung.StandortID) + QStringLiteral(" AND Serien_ID = ") +
                      q(Aenderung.Serien_ID) + QStringLiteral(" FOR UPDATE"));
    const TSqlRows others =
        Connection.Select(QStringLiteral("SELECT GueltigAb, GueltigBis FROM tab_kurse_zuordnungen") + key +
                          QStringLiteral(" FOR UPDATE"));
    for (const QVariantList& row : others.Rows) {
        const TDateTime otherAb = KursTag(row.at(0));
        // Without this skip a changed row would overlap its own stored period and could hardly
        // ever be saved.
        if (!Aenderung.IsNeu() && otherAb == DateOf(Aenderung.AltAb))
            continue; // the row being changed
        if (overlaps(ab, bis, otherAb, KursTag(row.at(1))))
            return false;
    }
    // The UPDATE searches with AltAb because the start itself may change: moving a row from day 5
    // to day 8 sets GueltigAb to 8 where it is still 5.
    if (Aenderung.IsNeu()) {
        Connection.ExecSQL(
            QStringLiteral("INSERT INTO tab_kurse_zuordnungen (Standort_ID, RKV_ID, Serien_ID, "
                           "GueltigAb, GueltigBis) VALUES (") +
            QString::number(Aenderung.StandortID) + QStringLiteral(", ") + q(Aenderung.RKV_ID) +
            QStringLiteral(", ") + q(Aenderung.Serien_ID) + QStringLiteral(", ") + sqlfDate(true, ab) +
            QStringLiteral(", ") + sqlfDate(true, bis) + QStringLiteral(")"));
    } else {
        // A row deleted meanwhile by another workstation is not brought back.
        Connection.ExecSQL(QStringLiteral("UPDATE tab_kurse_zuordnungen SET GueltigAb = ") +
                           sqlfDate(true, ab) + QStringLiteral(", GueltigBis = ") + sqlfDate(true, bis) +
                           key + QStringLiteral(" AND GueltigAb = ") + sqlfDate(true, Aenderung.AltAb));
    }
    transaction.Commit();
    return true;
}

void LoescheKurszuweisung(TConnection& Connection, int StandortID, const QString& RKV_ID,
                          const QString& Serien_ID, TDateTime GueltigAb)
{
    // The start picks one period; the prescription's other periods in this interval stay.
    Connection.ExecSQL(QStringLiteral("DELETE FROM tab_kurse_zuordnungen") +
                       keySQL(StandortID, RKV_ID, Serien_ID) + QStringLiteral(" AND GueltigAb = ") +
                       sqlfDate(true, GueltigAb));
}
