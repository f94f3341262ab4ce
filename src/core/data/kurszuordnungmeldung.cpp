/*
 * Turns the ids of prescriptions and contracts into the customers they belong to and signals those
 * customers to the open windows. The ids are quoted and freed of duplicates, then looked up in
 * three tables at one location by a single query. What it finds goes out through the one shared
 * sender object; with no usable id or no customer, nothing is sent.
 */
#include "core/data/kurszuordnungmeldung.h"

#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/exceptions.h"

TKurszuordnungMeldung& TKurszuordnungMeldung::Instance()
{
    static TKurszuordnungMeldung meldung;
    return meldung;
}

void MeldeKurszuordnungen(TConnection& Connection, int StandortID, const QStringList& RKV_IDs)
{
    QStringList keys;
    for (const QString& id : RKV_IDs)
        if (!id.isEmpty() && !keys.contains(sqlfString(id, true)))
            keys << sqlfString(id, true);
    if (keys.isEmpty())
        return;
    const QString where = QStringLiteral(" WHERE StandortID = ") + QString::number(StandortID) +
                          QStringLiteral(" AND Rezept_ID IN (") + keys.join(QLatin1Char(',')) +
                          QLatin1Char(')');
    TSqlRows rows;
    try {
        // UNION without ALL drops equal rows, so a customer found in two of the tables is named
        // once in the signal.
        rows = Connection.Select(QStringLiteral("SELECT Kunden_ID FROM tab_rezepte") + where +
                                 QStringLiteral(" UNION SELECT Kunden_ID FROM tab_rezepte_pt") + where +
                                 QStringLiteral(" UNION SELECT Kunden_ID FROM tab_vertraege") + where);
    } catch (const Exception&) {
        return; // the assignments are stored; the records show them on their next refresh
    }
    QStringList kunden;
    for (const QVariantList& row : rows.Rows)
        if (!row.isEmpty() && !row.first().toString().isEmpty())
            kunden << row.first().toString();
    if (!kunden.isEmpty())
        emit TKurszuordnungMeldung::Instance().Geaendert(StandortID, kunden);
}
