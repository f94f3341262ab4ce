#include "core/startup/searchindexcheck.h"

#include "core/data/lockconflict.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

#include <QSet>

#include <algorithm>

namespace {

// Rows read and compared at a time: their texts and positions stay far below a temporary table's
// memory.
constexpr int RowsPerRange = 500;
// Pieces read at a time when looking for those no text holds.
constexpr int PiecesPerRange = 5000;
// Rows written in one transaction at most: their locks are held for milliseconds, on a loaded server
// for a fraction of a second (with a hundred rows a desk's save beside it waited over 3 s at load 30).
constexpr int RowsPerTransaction = 25;

// One search index: the rows whose texts it holds pieces of, and its pieces.
struct TIndex
{
    QString Rows;   // the table of the rows, keyed by Id and StandortID
    QString Pieces; // their pieces, keyed by Teil, StandortID and Id
    QString Id;
    // The texts in the order the insert trigger takes them.
    QStringList Texts;
    // A column of the row a piece carries as it is (the contact entry's owner).
    QStringList Carried;
    QString Removing; // the German names of the two parts of the work
    QString Adding;
};

const TIndex& customers()
{
    static const TIndex index{QStringLiteral("tab_kunden"),
                              QStringLiteral("tab_kunden_suchteile"),
                              QStringLiteral("Kunden_ID"),
                              {QStringLiteral("Name_1"), QStringLiteral("Name_2"), QStringLiteral("Namenszusatz"),
                               QStringLiteral("Strasse"), QStringLiteral("Kunden_ID")},
                              {},
                              QStringLiteral("Suchindex der Kunden wird bereinigt"),
                              QStringLiteral("Suchindex der Kunden wird ergänzt")};
    return index;
}

const TIndex& contacts()
{
    static const TIndex index{QStringLiteral("tab_kontakte"),
                              QStringLiteral("tab_kontakte_suchteile"),
                              QStringLiteral("Kontakt_ID"),
                              {QStringLiteral("Kontakt")},
                              {QStringLiteral("KAM_ID")},
                              QStringLiteral("Suchindex der Kontakte wird bereinigt"),
                              QStringLiteral("Suchindex der Kontakte wird ergänzt")};
    return index;
}

// Every statement is put together in one arg() of all its parts: a value read from a row may hold
// what looks like a place for an argument ("%1").

// Keys in order of an index whose columns are Columns: those after Values (Op ">"), or up to and
// with them (Op "<"). Written as the range optimizer reads a key range.
QString keyRange(TConnection& c, const QString& Prefix, const QStringList& Columns, const QVariantList& Values,
                 const char* Op, int From = 0)
{
    const QString column = Prefix + Columns.at(From);
    const QString value = c.Literal(Values.at(From));
    if (From + 1 == Columns.size())
        return QStringLiteral("%1 %2%3 %4")
            .arg(column, QLatin1String(Op), QLatin1String(*Op == '<' ? "=" : ""), value);
    return QStringLiteral("(%1 %2 %3 OR (%1 = %3 AND (%4)))")
        .arg(column, QLatin1String(Op), value, keyRange(c, Prefix, Columns, Values, Op, From + 1));
}

// Rows named by their keys (Id, StandortID), as an OR of them.
QString keysOf(TConnection& c, const TIndex& x, const QString& Prefix, const QList<QVariantList>& Keys)
{
    QStringList terms;
    for (const QVariantList& k : Keys)
        terms << QStringLiteral("(%1%2 = %3 AND %1StandortID = %4)")
                     .arg(Prefix, x.Id, c.Literal(k.at(0)), c.Literal(k.at(1)));
    return terms.join(QStringLiteral(" OR "));
}

// Each text of the rows Where selects, one row each: Id, StandortID, its place n among the texts,
// the text t and the columns a piece carries.
QString textsOf(const TIndex& x, const QString& Where)
{
    QStringList parts;
    for (int n = 0; n < x.Texts.size(); ++n) {
        QString carried;
        for (const QString& column : x.Carried)
            carried += QStringLiteral(", ") + column;
        parts << QStringLiteral("SELECT %1, StandortID, %2 AS n, %3 AS t%4 FROM %5 WHERE %6")
                     .arg(x.Id)
                     .arg(n + 1)
                     .arg(x.Texts.at(n), carried, x.Rows, Where);
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

// The longest of a row's texts in characters, as a column of a read of its table.
QString longestText(const TIndex& x)
{
    QStringList lengths;
    for (const QString& text : x.Texts)
        lengths << QStringLiteral("IFNULL(CHAR_LENGTH(%1), 0)").arg(text);
    return lengths.size() == 1 ? lengths.first()
                               : QStringLiteral("GREATEST(%1)").arg(lengths.join(QStringLiteral(", ")));
}

// Whether a piece s belongs to its row k as the triggers derive it: the row is there, the piece's
// bytes stand in one of its texts, and it carries what the row holds.
QString pieceHeld(const TIndex& x, const QString& s, const QString& k)
{
    QStringList texts;
    for (const QString& text : x.Texts)
        texts << k + text;
    QString held = QStringLiteral("LOCATE(CAST(%1Teil AS BINARY), CAST(CONCAT_WS(CHAR(0), %2) AS BINARY)) > 0")
                       .arg(s, texts.join(QStringLiteral(", ")));
    for (const QString& column : x.Carried)
        held += QStringLiteral(" AND CAST(%1%3 AS BINARY) <=> CAST(%2%3 AS BINARY)").arg(k, s, column);
    return held;
}

// Work in a transaction of its own, again after a deadlock with another workstation's save, which
// undid it. A lock waited for in vain goes to the upgrade, which refuses the step.
template <typename Work> void inATransaction(TConnection& c, Work&& work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            TTransaction transaction(c);
            work();
            transaction.Commit();
            return;
        } catch (const EDatabaseError& e) {
            if (e.NativeError() != 1213 || attempt >= MaxLockConflictAttempts)
                throw;
        }
        LockConflictPause(attempt);
    }
}

// Locks the rows Keys names, in the order of their key as the triggers' writes lock one: a save of
// one of them at another workstation waits until the range is written, and one of the range waits
// for the save. The server weighs a list of keys against each index that holds a part of them, for
// a range the size of this one longer than it takes to read the rows: the key's index is named.
void lockRows(TConnection& c, const TIndex& x, const QList<QVariantList>& Keys)
{
    c.Select(QStringLiteral("SELECT 1 FROM %1 FORCE INDEX (PRIMARY) WHERE %2 ORDER BY %3, StandortID FOR UPDATE")
                 .arg(x.Rows, keysOf(c, x, QString(), Keys), x.Id));
}

void tell(const TStepProgress& Progress, const QString& Part, qint64 Done, qint64 Total)
{
    Progress.Tell(Part, std::min(Done, Total), Total);
    if (Progress.Stop())
        throw TSchemaUpgradeStopped{};
}

// Removes the pieces Pieces (Teil, StandortID, Id) where they are still stale, in one transaction,
// their rows locked first.
void removePieces(TConnection& c, const TIndex& x, const QList<QVariantList>& Pieces)
{
    QList<QVariantList> rows;
    QSet<QString> seen;
    QStringList pieces;
    for (const QVariantList& piece : Pieces) {
        const QString row = piece.at(2).toString() + QLatin1Char('\x01') + piece.at(1).toString();
        if (!seen.contains(row)) {
            seen << row;
            rows << QVariantList{piece.at(2), piece.at(1)};
        }
        pieces << QStringLiteral("(Teil = %1 AND StandortID = %2 AND %3 = %4)")
                      .arg(c.Literal(piece.at(0)), c.Literal(piece.at(1)), x.Id, c.Literal(piece.at(2)));
    }
    inATransaction(c, [&] {
        lockRows(c, x, rows);
        c.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE (%2) AND NOT EXISTS (SELECT 1 FROM %3 k WHERE k.%4 = %1.%4 AND "
                                 "k.StandortID = %1.StandortID AND %5)")
                      .arg(x.Pieces, pieces.join(QStringLiteral(" OR ")), x.Rows, x.Id,
                           pieceHeld(x, x.Pieces + QLatin1Char('.'), QStringLiteral("k."))));
    });
}

// Pieces no text of their row holds, or of a row that is gone or has another owner: read range by
// range in the order of their key, and removed where they still are.
void removeStalePieces(TConnection& c, const TIndex& x, const TStepProgress& Progress)
{
    const QStringList key{QStringLiteral("Teil"), QStringLiteral("StandortID"), x.Id};
    const QString order = key.join(QStringLiteral(", "));
    const qint64 total = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(x.Pieces)).toLongLong();
    qint64 done = 0;
    tell(Progress, x.Removing, done, total);
    QVariantList after;
    for (;;) {
        const QString from = after.isEmpty() ? QStringLiteral("TRUE") : keyRange(c, QString(), key, after, ">");
        const TSqlRows last = c.Select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1 LIMIT 1 OFFSET %4")
                                           .arg(order, x.Pieces, from, QString::number(PiecesPerRange - 1)));
        QString range = after.isEmpty() ? QStringLiteral("TRUE") : keyRange(c, QStringLiteral("s."), key, after, ">");
        if (!last.Rows.isEmpty())
            range += QStringLiteral(" AND ") + keyRange(c, QStringLiteral("s."), key, last.Rows.first(), "<");
        const TSqlRows stale =
            c.Select(QStringLiteral("SELECT s.Teil, s.StandortID, s.%1 FROM %2 s LEFT JOIN %3 k ON k.%1 = s.%1 AND "
                                    "k.StandortID = s.StandortID WHERE %4 AND NOT (k.%1 IS NOT NULL AND %5)")
                         .arg(x.Id, x.Pieces, x.Rows, range, pieceHeld(x, QStringLiteral("s."), QStringLiteral("k."))));
        for (qsizetype i = 0; i < stale.Rows.size(); i += RowsPerTransaction)
            removePieces(c, x, stale.Rows.mid(i, RowsPerTransaction));
        if (last.Rows.isEmpty())
            break;
        done += PiecesPerRange;
        tell(Progress, x.Removing, done, total);
        after = last.Rows.first();
    }
    tell(Progress, x.Removing, total, total);
}

// Writes the missing pieces Pieces (Id, StandortID, Teil, in the order the insert trigger takes
// them) in one transaction, their rows locked first. A piece goes in only where a text of its row
// holds it now: a row another workstation changed or deleted meanwhile got its pieces from the
// triggers.
// The rows are read through their key, the listed pieces first: the read of an INSERT ... SELECT
// locks every row it passes until the commit, and the server may otherwise pass them all.
void addPieces(TConnection& c, const TIndex& x, const QList<QVariantList>& Pieces)
{
    QList<QVariantList> rows;
    QStringList values;
    for (const QVariantList& piece : Pieces) {
        if (rows.isEmpty() || rows.constLast() != piece.mid(0, 2))
            rows << piece.mid(0, 2);
        values << QStringLiteral("(%1, %2, %3, %4)")
                      .arg(c.Literal(piece.at(0)), c.Literal(piece.at(1)), c.Literal(piece.at(2)),
                           QString::number(values.size()));
    }
    QString carried, fromRow;
    for (const QString& column : x.Carried) {
        carried += QStringLiteral(", ") + column;
        fromRow += QStringLiteral(", k.") + column;
    }
    QStringList texts;
    for (const QString& text : x.Texts)
        texts << QStringLiteral("k.") + text;
    inATransaction(c, [&] {
        lockRows(c, x, rows);
        c.ExecSQL(QStringLiteral("INSERT IGNORE INTO %1 (Teil, StandortID, %2%3) WITH v (Id, StandortID, Teil, o) AS "
                                 "(VALUES %4) SELECT STRAIGHT_JOIN v.Teil, k.StandortID, k.%2%5 FROM v JOIN %6 k FORCE INDEX "
                                 "(PRIMARY) ON k.%2 = v.Id AND "
                                 "k.StandortID = v.StandortID WHERE LOCATE(CAST(v.Teil AS BINARY), "
                                 "CAST(CONCAT_WS(CHAR(0), %7) AS BINARY)) > 0 ORDER BY v.o")
                      .arg(x.Pieces, x.Id, carried, values.join(QStringLiteral(", ")), fromRow, x.Rows,
                           texts.join(QStringLiteral(", "))));
    });
}

// Rows that lack a piece of their texts: read range by range in the order of their key, each text's
// positions from a join with a sequence, and given every missing piece.
void addMissingPieces(TConnection& c, const TIndex& x, const TStepProgress& Progress)
{
    const QStringList key{x.Id, QStringLiteral("StandortID")};
    const qint64 total = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(x.Rows)).toLongLong();
    qint64 done = 0;
    tell(Progress, x.Adding, done, total);
    QVariantList after;
    for (;;) {
        const QString from = after.isEmpty() ? QStringLiteral("TRUE") : keyRange(c, QString(), key, after, ">");
        const TSqlRows rows = c.Select(QStringLiteral("SELECT %1, StandortID, %2 FROM %3 WHERE %4 ORDER BY %1, "
                                                      "StandortID LIMIT %5")
                                           .arg(x.Id, longestText(x), x.Rows, from, QString::number(RowsPerRange)));
        if (rows.Rows.isEmpty())
            break;
        int longest = 0;
        for (const QVariantList& row : rows.Rows)
            longest = std::max(longest, row.at(2).toInt());
        if (longest >= 3) {
            const QString range = from + QStringLiteral(" AND ") + keyRange(c, QString(), key, rows.Rows.last(), "<");
            // Each position whose piece is missing, in the order the insert trigger takes them.
            const TSqlRows missing =
                c.Select(QStringLiteral("SELECT t.%1, t.StandortID, SUBSTRING(t.t, q.seq, 3) FROM (%2) t JOIN "
                                        "seq_1_to_%3 q ON q.seq <= CHAR_LENGTH(t.t) - 2 LEFT JOIN %4 s ON s.Teil = "
                                        "SUBSTRING(t.t, q.seq, 3) AND s.StandortID = t.StandortID AND s.%1 = t.%1 "
                                        "WHERE s.Teil IS NULL ORDER BY t.%1, t.StandortID, t.n, q.seq")
                             .arg(x.Id, textsOf(x, range), QString::number(longest - 2), x.Pieces));
            // Written RowsPerTransaction rows at a time, each row's pieces together.
            qsizetype begin = 0, rowsIn = 0;
            for (qsizetype i = 0; i <= missing.Rows.size(); ++i) {
                const bool rowBegins = i == missing.Rows.size() || i == 0 ||
                                       missing.Rows.at(i).mid(0, 2) != missing.Rows.at(i - 1).mid(0, 2);
                if (rowBegins && (rowsIn == RowsPerTransaction || i == missing.Rows.size())) {
                    if (i > begin)
                        addPieces(c, x, missing.Rows.mid(begin, i - begin));
                    begin = i;
                    rowsIn = 0;
                }
                if (rowBegins)
                    ++rowsIn;
            }
        }
        done += rows.Rows.size();
        tell(Progress, x.Adding, done, total);
        if (rows.Rows.size() < RowsPerRange)
            break;
        after = rows.Rows.last().mid(0, 2);
    }
}

} // namespace

QStringList RederiveSearchPieces(TConnection& Connection, const TStepProgress& Progress)
{
    for (const TIndex* x : {&customers(), &contacts()}) {
        // Stale pieces first: a contact entry's piece that names another owner goes, and comes again
        // with the right one as a missing piece.
        removeStalePieces(Connection, *x, Progress);
        addMissingPieces(Connection, *x, Progress);
    }
    return {};
}
