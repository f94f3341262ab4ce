/*
 * Locks the rows of prescriptions and contracts in one fixed order, so that transactions using it
 * cannot block each other in a circle. Callers pass keys of table, id and location; these are
 * sorted, freed of duplicates and read with FOR UPDATE in bounded statements, followed on request
 * by their billing and visit rows. A table shared by all threads remembers what each connection's
 * transaction already holds and refuses a lock out of order. A second path probes which keys
 * others hold without waiting, and the remaining functions find keys and word the messages.
 */
#include "core/data/rezeptlocks.h"

#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/exceptions.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

// The position in the list is the first sort criterion of the lock order: tab_rezepte is 0,
// tab_vertraege is 2. Moving an entry changes the order for every caller at once, so programs with
// different lists must not run side by side. An unknown table is a programming error and throws.
int tableRank(const QString& Table)
{
    static const QStringList order{QStringLiteral("tab_rezepte"), QStringLiteral("tab_rezepte_pt"),
                                   QStringLiteral("tab_vertraege")};
    const qsizetype rank = order.indexOf(Table.toLower());
    if (rank < 0)
        throw std::logic_error("LockVerordnungen: not a table of prescriptions or contracts");
    return int(rank);
}

// The id as the server's case-blind collation compares it.
QString idKey(const QString& RezeptID)
{
    // " vg00000012" and "VG00000012" become the same key, so they are sorted, compared and looked
    // up as one prescription.
    return RezeptID.trimmed().toUpper();
}

// Equality is derived from the order itself, so that sorting and removing duplicates cannot
// disagree about which keys are the same.
bool sameVerordnung(const TVerordnungsSchluessel& A, const TVerordnungsSchluessel& B)
{
    return !VerordnungVor(A, B) && !VerordnungVor(B, A);
}

// What each session's open transaction has locked, sorted. Sessions belong to one thread, the
// table is shared by all.
struct THeld
{
    // Tells which transaction Keys belongs to. If the connection's current id differs, the keys
    // are left over from an earlier transaction and count for nothing.
    quint64 Transaction = 0;
    QList<TVerordnungsSchluessel> Keys;
};
// Guards the hash below. It is held only for the bookkeeping and not during a SELECT, which may
// wait long for another workstation's lock.
QMutex heldMutex;
QHash<const TConnection*, THeld> heldByConnection;

// Keeps the statements short enough for the server's range optimizer, which locks the rows of
// each statement in key order.
constexpr qsizetype KeysPerStatement = 200;

// "(a=x AND b=y) OR ..." over keys, for a range read in key order.
QString keyCondition(const QList<TVerordnungsSchluessel>& Keys, const char* IdColumn,
                     const char* LocationColumn)
{
    // Gives, for example, (Rezept_ID='VG00000012' AND StandortID=3) OR (...). The first arg call
    // fills %1 to %3 in one go, the second puts the location into %4. The column names are
    // parameters because the tables name them differently. An empty key list would leave WHERE
    // without a condition, so callers pass at least one key.
    QStringList parts;
    parts.reserve(Keys.size());
    for (const TVerordnungsSchluessel& k : Keys)
        parts << QStringLiteral("(%1=%2 AND %3=%4)")
                     .arg(QLatin1String(IdColumn), sqlfSingleQuoted(k.RezeptID, true),
                          QLatin1String(LocationColumn))
                     .arg(k.StandortID);
    return parts.join(QStringLiteral(" OR "));
}

QString foundKey(const QString& RezeptID, int StandortID)
{
    // Used for requested keys and for rows read back, so a different spelling in the database
    // still matches: both give VG00000012|3. The table is not part of it, as billing and visit
    // rows do not name one.
    return idKey(RezeptID) + QLatin1Char('|') + QString::number(StandortID);
}

} // namespace

bool VerordnungVor(const TVerordnungsSchluessel& A, const TVerordnungsSchluessel& B)
{
    // Compares table rank, then id, then location; FR00000009 in tab_rezepte comes before
    // ER00000001 in tab_rezepte_pt because the table decides first. Id and location follow the
    // ORDER BY of the locking SELECT, and the two must be changed together.
    const int ta = tableRank(A.Table);
    const int tb = tableRank(B.Table);
    if (ta != tb)
        return ta < tb;
    const int byId = idKey(A.RezeptID).compare(idKey(B.RezeptID));
    if (byId != 0)
        return byId < 0;
    return A.StandortID < B.StandortID;
}

namespace {

// The keys in the one order rows are locked in, each once.
QList<TVerordnungsSchluessel> inOrder(QList<TVerordnungsSchluessel> Keys)
{
    // unique only drops neighbours, so the sort has to come first. The parameter is a copy, which
    // leaves the caller's list as it was.
    std::sort(Keys.begin(), Keys.end(), VerordnungVor);
    Keys.erase(std::unique(Keys.begin(), Keys.end(), sameVerordnung), Keys.end());
    return Keys;
}

} // namespace

QList<TGesperrteVerordnung> LockVerordnungen(TConnection& Connection,
                                             const QList<TVerordnungsSchluessel>& Verordnungen,
                                             TRezeptSperre Sperre)
{
    // The row locks last until the transaction ends. Without one they would be gone as soon as the
    // statement had finished, and the caller would write unprotected.
    if (!Connection.InTransaction())
        throw Exception(QStringLiteral("Die Verordnung wird nur in einer Transaktion gesperrt."));
    const QList<TVerordnungsSchluessel> keys = inOrder(Verordnungen);
    if (keys.isEmpty())
        return {};

    // Locked after one already held, or held already: the transaction's order stands.
    QList<TVerordnungsSchluessel> added;
    {
        const QMutexLocker locker(&heldMutex);
        THeld& held = heldByConnection[&Connection];
        // The first call in a new transaction replaces what an earlier one left under this
        // connection, so nothing has to be cleared at commit or rollback.
        if (held.Transaction != Connection.TransactionId())
            held = THeld{Connection.TransactionId(), {}};
        for (const TVerordnungsSchluessel& k : keys)
            if (!std::binary_search(held.Keys.cbegin(), held.Keys.cend(), k, VerordnungVor))
                added << k;
        // Both lists are sorted, so comparing the first new key with the last held one is enough.
        // With ER00000005 held, ER00000007 may follow and ER00000005 may be asked for again, but
        // ER00000003 throws. This happens before any SELECT, so the refused call has locked
        // nothing.
        if (!added.isEmpty() && !held.Keys.isEmpty() && VerordnungVor(added.first(), held.Keys.last()))
            throw std::logic_error(
                "LockVerordnungen: a prescription locked out of order within one transaction");
    }

    QList<TGesperrteVerordnung> found;
    QHash<QString, qsizetype> index;
    // Cuts the sorted keys into pieces of one table each and at most KeysPerStatement keys: 450
    // keys of one table make statements of 200, 200 and 50.
    for (qsizetype from = 0; from < keys.size();) {
        // One table, a bounded number of rows, in the order of the table's key.
        qsizetype to = from + 1;
        while (to < keys.size() && to - from < KeysPerStatement &&
               keys[to].Table.compare(keys[from].Table, Qt::CaseInsensitive) == 0)
            ++to;
        const QList<TVerordnungsSchluessel> part = keys.mid(from, to - from);
        // Reads all requested keys, also those held already, since the result has to describe each
        // of them; locking a row again within the same transaction does not wait. Keys without a
        // row are simply absent from the result.
        const TSqlRows rows = Connection.Select(
            QStringLiteral("SELECT Rezept_ID, StandortID, istFertig FROM ") +
            TConnection::QuoteName(keys[from].Table.toLower()) +
            QStringLiteral(" FORCE INDEX (PRIMARY) WHERE ") + keyCondition(part, "Rezept_ID", "StandortID") +
            QStringLiteral(" ORDER BY Rezept_ID, StandortID FOR UPDATE"));
        for (const QVariantList& row : rows.Rows) {
            TGesperrteVerordnung v;
            v.Table = keys[from].Table.toLower();
            v.RezeptID = row.value(0).toString();
            v.StandortID = row.value(1).toInt();
            v.Fertig = row.value(2).toInt() == 1;
            // Remembers the position in found, so that billing rows can be added to the right
            // entry below.
            index.insert(foundKey(v.RezeptID, v.StandortID), found.size());
            found << v;
        }
        from = to;
    }
    {
        const QMutexLocker locker(&heldMutex);
        // Looked up again, because the mutex was released in between and an insert by another
        // thread may have moved the hash's entries.
        THeld& held = heldByConnection[&Connection];
        // Appending keeps the list sorted, as the check above made sure that the new keys follow
        // the held ones. It happens after the SELECTs, so keys are not noted as held if one of
        // them threw.
        held.Keys << added;
    }
    // With nothing found there is nothing whose billing or visits could be locked.
    if (Sperre == TRezeptSperre::Rezept || found.isEmpty())
        return found;

    // The rows that belong to them, now that every prescription of the set is held.
    QList<TVerordnungsSchluessel> locked;
    // Built from the rows found, not from the request, so missing prescriptions drop out; the
    // order is still the lock order.
    for (const TGesperrteVerordnung& v : std::as_const(found))
        locked << TVerordnungsSchluessel{v.Table, v.RezeptID, v.StandortID};
    for (qsizetype from = 0; from < locked.size(); from += KeysPerStatement) {
        const QList<TVerordnungsSchluessel> part = locked.mid(from, KeysPerStatement);
        // The statement locks the billing rows of every Stufe, although only TA and EA count for
        // the date evaluated below.
        const TSqlRows billing = Connection.Select(
            QStringLiteral("SELECT Rezept_ID, Standort_ID, Stufe, AR_Bis FROM tab_rezepte_ar "
                           "FORCE INDEX (PRIMARY) WHERE ") +
            keyCondition(part, "Rezept_ID", "Standort_ID") + QStringLiteral(" FOR UPDATE"));
        for (const QVariantList& row : billing.Rows) {
            const QString stufe = row.value(2).toString();
            if (stufe.compare(QLatin1String("TA"), Qt::CaseInsensitive) != 0 &&
                stufe.compare(QLatin1String("EA"), Qt::CaseInsensitive) != 0)
                continue;
            const auto at = index.constFind(foundKey(row.value(0).toString(), row.value(1).toInt()));
            const TDateTime bis = VariantToDateTime(row.value(3));
            if (at == index.cend() || IsNullDate(bis))
                continue;
            // Keeps the latest day: rows up to the 5th and up to the 12th of a month give the
            // 12th, in whichever order they come. The null test has to come first, since a
            // comparison with a null date would not be true. DateOf drops the time of day.
            TDateTime& upTo = found[*at].AbgerechnetBis;
            if (IsNullDate(upTo) || DateOf(bis) > upTo)
                upTo = DateOf(bis);
        }
    }
    if (Sperre == TRezeptSperre::Abrechnung)
        return found;

    // The rows themselves are not needed; the SELECT is there for its locks. Prescriptions come
    // before billing, and billing before visits, an order other writers of these rows have to
    // share.
    for (qsizetype from = 0; from < locked.size(); from += KeysPerStatement)
        Connection.Select(
            QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf FORCE INDEX (LeistungDatum) "
                           "WHERE ") +
            keyCondition(locked.mid(from, KeysPerStatement), "RKV_ID", "StandortID") +
            QStringLiteral(" FOR UPDATE"));
    return found;
}

TGesperrteVerordnung LockVerordnung(TConnection& Connection, const QString& Table, const QString& RezeptID,
                                    int StandortID, TRezeptSperre Sperre)
{
    const QList<TGesperrteVerordnung> found =
        LockVerordnungen(Connection, {TVerordnungsSchluessel{Table, RezeptID, StandortID}}, Sperre);
    // If the row does not exist, a default entry with an empty RezeptID comes back and no error,
    // so a caller that needs the row must check.
    return found.isEmpty() ? TGesperrteVerordnung() : found.first();
}

QList<TVerordnungsSchluessel> GehalteneVerordnungen(TConnection& Connection,
                                                    const QList<TVerordnungsSchluessel>& Verordnungen,
                                                    TRezeptSperre Sperre)
{
    // The probes below take locks themselves. Outside a transaction these end with their
    // statement; inside one they would stay until its end, so the answer there is an empty list.
    if (Connection.InTransaction())
        return {};
    const QList<TVerordnungsSchluessel> keys = inOrder(Verordnungen);
    // The keys of the rows a statement reads, as a multiset: what the locking read passed over is
    // what the plain read has beyond it.
    const auto rowKeys = [&Connection](const QString& Sql) {
        // Counts rows per key, because one prescription can have many billing or visit rows.
        QHash<QString, int> out;
        for (const QVariantList& row : Connection.Select(Sql).Rows)
            ++out[foundKey(row.value(0).toString(), row.value(1).toInt())];
        return out;
    };
    const auto passedOver = [&](const QString& Sql) {
        const QHash<QString, int> all = rowKeys(Sql);
        // SKIP LOCKED leaves out rows locked elsewhere and does not wait. If the plain read sees 5
        // visits of a prescription and this one 4, someone holds the fifth and the key counts as
        // held. A key missing here has the count 0.
        const QHash<QString, int> frei = rowKeys(Sql + QStringLiteral(" FOR UPDATE SKIP LOCKED"));
        QSet<QString> held;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (frei.value(it.key()) < it.value())
                held.insert(it.key());
        return held;
    };
    QSet<QString> held;
    for (qsizetype from = 0; from < keys.size();) {
        qsizetype to = from + 1;
        while (to < keys.size() && to - from < KeysPerStatement &&
               keys[to].Table.compare(keys[from].Table, Qt::CaseInsensitive) == 0)
            ++to;
        // Whole keys of a unique index: only the rows themselves are read.
        held |= passedOver(QStringLiteral("SELECT Rezept_ID, StandortID FROM ") +
                           TConnection::QuoteName(keys[from].Table.toLower()) +
                           QStringLiteral(" FORCE INDEX (PRIMARY) WHERE ") +
                           keyCondition(keys.mid(from, to - from), "Rezept_ID", "StandortID"));
        from = to;
    }
    // The rows that belong to them, one prescription a statement: a read of one key prefix locks no
    // row of the next prescription, which would be taken for held.
    if (Sperre != TRezeptSperre::Rezept)
        for (const TVerordnungsSchluessel& k : keys) {
            // A key already known to be held needs no further probe. Billing rows are tried first,
            // visits only if those were free and the level asks for them.
            const QString key = foundKey(k.RezeptID, k.StandortID);
            if (held.contains(key))
                continue;
            const QList<TVerordnungsSchluessel> one{k};
            held |= passedOver(QStringLiteral("SELECT Rezept_ID, Standort_ID FROM tab_rezepte_ar FORCE INDEX "
                                              "(PRIMARY) WHERE ") +
                               keyCondition(one, "Rezept_ID", "Standort_ID"));
            if (!held.contains(key) && Sperre == TRezeptSperre::Besuche)
                held |=
                    passedOver(QStringLiteral("SELECT RKV_ID, StandortID FROM tab_besuchsverlauf FORCE INDEX "
                                              "(LeistungDatum) WHERE ") +
                               keyCondition(one, "RKV_ID", "StandortID"));
        }
    QList<TVerordnungsSchluessel> out;
    // Goes through the sorted keys and not the set, so the result has the lock order and the
    // caller's spelling, without duplicates.
    for (const TVerordnungsSchluessel& k : std::as_const(keys))
        if (held.contains(foundKey(k.RezeptID, k.StandortID)))
            out << k;
    return out;
}

QList<TVerordnungsSchluessel> VerordnungenWo(TConnection& Connection, const QString& Table,
                                             const QString& Condition, int StandortID)
{
    // Called for its check alone: it throws for a foreign table before the name gets into the
    // statement.
    tableRank(Table);
    QList<TVerordnungsSchluessel> keys;
    // Condition is SQL text, so the caller has to quote the values in it. The brackets keep an OR
    // inside it from reaching past the location. Nothing is locked here, and the rows come in no
    // set order; LockVerordnungen sorts them itself.
    const TSqlRows rows =
        Connection.Select(QStringLiteral("SELECT Rezept_ID FROM ") + TConnection::QuoteName(Table.toLower()) +
                          QStringLiteral(" WHERE (") + Condition + QStringLiteral(") AND StandortID = ") +
                          QString::number(StandortID));
    for (const QVariantList& row : rows.Rows)
        keys << TVerordnungsSchluessel{Table.toLower(), row.value(0).toString(), StandortID};
    return keys;
}

QString VerordnungGesperrtText(bool Mehrere)
{
    return GesperrtText(Mehrere ? QStringLiteral("Eine der Verordnungen wird")
                                : QStringLiteral("Die Verordnung wird"));
}

QString VerordnungBezeichnung(TConnection& Connection, const QString& Rezept_ID, int StID)
{
    try {
        // The name on the insurance card goes before that in the customer record. NULLIF turns
        // empty parts into NULL and CONCAT_WS skips these, so a missing first name leaves no stray
        // comma, and a fully empty name lets COALESCE move on to the next source.
        const TSqlRows rows = Connection.Select(
            QStringLiteral(
                "SELECT COALESCE(NULLIF(CONCAT_WS(\", \",NULLIF(kv.Familienname,\"\"),"
                "NULLIF(kv.Vorname,\"\")),\"\"),NULLIF(CONCAT_WS(\", \",NULLIF(k.Name_2,\"\"),"
                "NULLIF(k.Name_1,\"\")),\"\")), r.Ausstellungsdatum FROM tab_rezepte r "
                "LEFT JOIN tab_kundendaten_kvk kv ON kv.KVK_ID=r.KVK_ID AND kv.StandortID=r.StandortID "
                "LEFT JOIN tab_kunden k ON k.Kunden_ID=r.Kunden_ID AND k.StandortID=r.StandortID "
                "WHERE r.Rezept_ID=%1 AND r.StandortID=%2")
                .arg(sqlfString(Rezept_ID, true))
                .arg(StID));
        if (!rows.Rows.isEmpty()) {
            const QString name = rows.Rows.first().value(0).toString();
            const TDateTime ausgestellt = VariantToDateTime(rows.Rows.first().value(1));
            QString text = name.isEmpty() ? QString() : QStringLiteral("von ") + name;
            // Name and date are each optional: with both the text reads "von ... vom ...", with
            // one it has just that part. With neither, or without a row, the function falls
            // through to the id.
            if (!IsNullDate(ausgestellt) && ausgestellt != 0)
                text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("vom ") +
                        DateToStr(ausgestellt);
            if (!text.isEmpty())
                return text;
        }
    } catch (const Exception&) {
        // A lost session: the prescription's own key is all there is.
    }
    return Rezept_ID;
}

QString VerordnungenSatz(const QStringList& Bezeichnungen, const QString& Singular, const QString& Plural)
{
    if (Bezeichnungen.size() == 1)
        return QStringLiteral("Die Verordnung ") + Bezeichnungen.first() + QLatin1Char(' ') + Singular;
    // Names at most three. Five entries give "a, b, c und 2 weitere"; with three, takeLast moves
    // the last one behind the "und", which gives "a, b und c". The list must not be empty, which
    // BenannteVerordnungenGesperrtText makes sure of before calling.
    constexpr qsizetype named = 3;
    QStringList parts = Bezeichnungen.mid(0, named);
    const qsizetype more = Bezeichnungen.size() - parts.size();
    const QString last = more > 0 ? QStringLiteral("%1 weitere").arg(more) : parts.takeLast();
    return QStringLiteral("Die Verordnungen ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" und ") +
           last + QLatin1Char(' ') + Plural;
}

QString BenannteVerordnungenGesperrtText(const QStringList& Bezeichnungen)
{
    return Bezeichnungen.isEmpty() ? VerordnungGesperrtText(true)
                                   : GesperrtText(VerordnungenSatz(Bezeichnungen, QStringLiteral("wird"),
                                                                   QStringLiteral("werden")));
}

QString VertragGesperrtText(bool Mehrere)
{
    return GesperrtText(Mehrere ? QStringLiteral("Einer der Verträge wird")
                                : QStringLiteral("Der Vertrag wird"));
}

QString RezeptTabelle(const QString& RezeptID)
{
    // Only ids of exactly 10 characters are looked at, and the two letters are compared with case:
    // VG00000012 belongs to tab_vertraege, vg00000012 to no table. The empty result means unknown,
    // and callers must test for it before building SQL with it.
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
