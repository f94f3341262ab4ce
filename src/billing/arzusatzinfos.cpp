#include "billing/arzusatzinfos.h"

#include "core/data/sqlhelpers.h"
#include "platform/connection.h"

#include <QStringList>

void GetARZusatzinfos(TConnection& Connection, const QString& Rezept_ID, const QString& Kunden_ID, int StID,
                      QString& Text, int& Anzahl)
{
    Text.clear();
    Anzahl = 0;
    // A prescription's own text prints only within its period; customer and global texts from
    // their first day on, since they speak of every prescription active in their period. Days are
    // the server's.
    QStringList sql{QStringLiteral("SELECT Zusatzinfo FROM tab_rezepte_ar_zusatzinfos"),
                    QStringLiteral("WHERE Standort_ID = ") + QString::number(StID),
                    QStringLiteral("AND DATE(GueltigAb) <= CURDATE()"),
                    QStringLiteral("AND ((RK_ID = ") + sqlfString(Rezept_ID, true),
                    QStringLiteral("  AND (GueltigBis IS NULL OR DATE(GueltigBis) >= CURDATE()))")};
    if (!Kunden_ID.trimmed().isEmpty())
        sql << QStringLiteral(" OR RK_ID = ") + sqlfString(Kunden_ID, true);
    sql << QStringLiteral(" OR (IFNULL(RK_ID,'') = '' AND GlobaleInfo = 1))")
        << QStringLiteral("ORDER BY GueltigAb, Info_ID");
    const TSqlRows rows = Connection.Select(SqlLinesText(sql));
    for (const QVariantList& row : rows.Rows) {
        Text += row.value(0).toString().trimmed() + QStringLiteral("\n\r");
        ++Anzahl;
    }
}
