#include "checkin/courses/kurszuordnungen.h"

#include "checkin/courses/kursdb.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

void BeendeKurszuordnungen(TConnection& Connection, const QString& RKV_ID, int StandortID)
{
    if (RKV_ID.length() != 10)
        return;
    const QString location = QString::number(StandortID);
    const QString id = sqlfString(RKV_ID, true);
    TTransaction transaction(Connection);
    const TSqlRows assignments = Connection.Select(
        QStringLiteral("SELECT Serien_ID, GueltigAb, GueltigBis, CURDATE() h FROM tab_kurse_zuordnungen "
                       "WHERE Standort_ID = ") +
        location + QStringLiteral(" AND RKV_ID = ") + id + QStringLiteral(" FOR UPDATE"));
    if (assignments.Rows.isEmpty()) {
        // Inside a caller's transaction a scope left without commit would doom it.
        transaction.Commit();
        return;
    }
    const TDateTime today = KursTag(assignments.Rows.first().at(3));
    // The last visit whatever its service: read once, only when a running assignment needs it.
    bool lastVisitRead = false;
    TDateTime lastVisit = NullDate;

    for (const QVariantList& row : assignments.Rows) {
        const QString key = QStringLiteral(" WHERE Standort_ID = ") + location +
                            QStringLiteral(" AND RKV_ID = ") + id + QStringLiteral(" AND Serien_ID = ") +
                            sqlfString(row.at(0).toString(), true) + QStringLiteral(" AND GueltigAb = ") +
                            sqlfDate(true, KursTag(row.at(1)));
        const TDateTime ab = KursTag(row.at(1));
        const TDateTime bis = KursTag(row.at(2));
        if (!IsNullDate(bis) && bis < today)
            continue; // ended before today: history stays
        if (ab < today) {
            if (!lastVisitRead) {
                lastVisit = KursTag(Connection.SelectValue(
                    QStringLiteral(
                        "SELECT CAST(MAX(Datum) AS DATE) FROM tab_besuchsverlauf WHERE RKV_ID = ") +
                    id + QStringLiteral(" AND StandortID = ") + location));
                lastVisitRead = true;
            }
            // Ending it on a last visit before its start would leave a period that ends before it
            // begins; such an assignment never served and goes like one without visits.
            if (!IsNullDate(lastVisit) && lastVisit >= ab) {
                if (IsNullDate(bis) || bis != lastVisit)
                    Connection.ExecSQL(QStringLiteral("UPDATE tab_kurse_zuordnungen SET GueltigBis = ") +
                                       sqlfDate(true, lastVisit) + key);
                continue;
            }
        }
        Connection.ExecSQL(QStringLiteral("DELETE FROM tab_kurse_zuordnungen") + key);
    }
    transaction.Commit();
}
