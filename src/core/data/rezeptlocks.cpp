#include "core/data/rezeptlocks.h"

#include "core/data/sqlhelpers.h"
#include "platform/exceptions.h"

#include <QHash>
#include <QStringList>

QList<TGesperrteVerordnung> LockVerordnungen(TConnection& Connection, const QString& Table,
                                             const QString& Condition, int StandortID, TRezeptSperre Sperre)
{
    if (!Connection.InTransaction())
        throw Exception(QStringLiteral("Die Verordnung wird nur in einer Transaktion gesperrt."));
    const QString standort = QString::number(StandortID);
    QList<TGesperrteVerordnung> found;
    QHash<QString, qsizetype> index;
    QStringList keys;
    const TSqlRows rows =
        Connection.Select(QStringLiteral("SELECT Rezept_ID, istFertig FROM ") +
                          TConnection::QuoteName(Table) + QStringLiteral(" WHERE (") + Condition +
                          QStringLiteral(") AND StandortID = ") + standort + QStringLiteral(" FOR UPDATE"));
    for (const QVariantList& row : rows.Rows) {
        TGesperrteVerordnung v;
        v.RezeptID = row.value(0).toString();
        v.Fertig = row.value(1).toInt() == 1;
        index.insert(v.RezeptID, found.size());
        keys << sqlfSingleQuoted(v.RezeptID, true);
        found << v;
    }
    if (Sperre == TRezeptSperre::Rezept || keys.isEmpty())
        return found;
    const QString in = keys.join(QLatin1Char(','));

    const TSqlRows billing = Connection.Select(
        QStringLiteral("SELECT Rezept_ID, Stufe, AR_Bis FROM tab_rezepte_ar WHERE Rezept_ID IN (") + in +
        QStringLiteral(") AND Standort_ID = ") + standort + QStringLiteral(" FOR UPDATE"));
    for (const QVariantList& row : billing.Rows) {
        const QString stufe = row.value(1).toString();
        if (stufe.compare(QLatin1String("TA"), Qt::CaseInsensitive) != 0 &&
            stufe.compare(QLatin1String("EA"), Qt::CaseInsensitive) != 0)
            continue;
        const auto at = index.constFind(row.value(0).toString());
        const TDateTime bis = VariantToDateTime(row.value(2));
        if (at == index.cend() || IsNullDate(bis))
            continue;
        TDateTime& upTo = found[*at].AbgerechnetBis;
        if (IsNullDate(upTo) || DateOf(bis) > upTo)
            upTo = DateOf(bis);
    }
    if (Sperre == TRezeptSperre::Abrechnung)
        return found;

    Connection.Select(QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf WHERE RKV_ID IN (") + in +
                      QStringLiteral(") AND StandortID = ") + standort + QStringLiteral(" FOR UPDATE"));
    return found;
}

TGesperrteVerordnung LockVerordnung(TConnection& Connection, const QString& Table, const QString& RezeptID,
                                    int StandortID, TRezeptSperre Sperre)
{
    const QList<TGesperrteVerordnung> found =
        LockVerordnungen(Connection, Table, QStringLiteral("Rezept_ID = ") + sqlfSingleQuoted(RezeptID, true),
                         StandortID, Sperre);
    return found.isEmpty() ? TGesperrteVerordnung() : found.first();
}

QString RezeptTabelle(const QString& RezeptID)
{
    if (RezeptID.size() != 10)
        return {};
    const QString kind = RezeptID.left(2);
    if (kind == QLatin1String("ER") || kind == QLatin1String("PR"))
        return QStringLiteral("tab_rezepte_pt");
    if (kind == QLatin1String("FR") || kind == QLatin1String("RR"))
        return QStringLiteral("tab_rezepte");
    if (kind == QLatin1String("VG"))
        return QStringLiteral("tab_vertraege");
    return {};
}
