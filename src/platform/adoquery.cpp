/*
 * Runs SQL text on a MySQL connection and writes edited rows back to the table they came from.
 * Opening a query maps the result's metadata to columns and origins; the rows are then either kept
 * whole in the client's result or fetched one at a time from a stream registered with the
 * connection. Posts and deletes go through WriteRow, at once or, in the batch lock type, when
 * UpdateBatch runs. WriteRow builds its statements from the origins recorded at opening, so SQL
 * text, origins and records must belong together; a change of the SQL lines therefore closes the
 * query.
 */
#include "platform/adoquery.h"

#include "platform/rawresult.h"

#include <QRegularExpression>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TSQLStrings

void TSQLStrings::Add(const QString& line)
{
    m_lines << line;
    changed();
}

void TSQLStrings::Clear()
{
    m_lines.clear();
    changed();
}

void TSQLStrings::Delete(int i)
{
    m_lines.removeAt(i);
    changed();
}

// The last line gets its CR LF too, so the lines "a" and "b" give "a\r\nb\r\n". SetText drops the
// empty piece behind that last break, and the round trip keeps two lines.
QString TSQLStrings::Text() const
{
    QString out;
    for (const QString& l : m_lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

void TSQLStrings::SetText(const QString& text)
{
    // CR LF stands first in the alternation, so the pair counts as one break; with \r tried first
    // it would produce an extra empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // One empty piece at the end is dropped: empty text gives no lines at all, while "a\n\n" still
    // keeps "a" and one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_lines = lines;
    changed();
}

void TSQLStrings::Assign(const QStringList& lines)
{
    m_lines = lines;
    changed();
}

// ---------------------------------------------------------------------------------------------

namespace {

TFieldType mapType(const MYSQL_FIELD& f)
{
    // 63 is MySQL's number for the binary character set. It separates BLOB from TEXT and BINARY
    // from CHAR, which share their type codes.
    const bool binary = f.charsetnr == 63;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
        return ftSmallint;
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
        // Just the 24 and 32 bit integers become ftAutoInc; a BIGINT counter is reported as
        // ftLargeint. WriteRow doesn't depend on this, as it reads the AutoIncrement flag of the
        // column's origin.
        return (f.flags & AUTO_INCREMENT_FLAG) ? ftAutoInc : ftInteger;
    case MYSQL_TYPE_LONGLONG:
        return ftLargeint;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ftBCD;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ftFloat;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ftDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ftDateTime;
    case MYSQL_TYPE_TIME:
        return ftTime;
    case MYSQL_TYPE_BIT:
        // BIT(1) is a yes/no value; wider bit fields are kept as a number.
        return f.length == 1 ? ftBoolean : ftLargeint;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? ftBlob : ftMemo;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        return binary ? ftBlob : ftString;
    default:
        return ftString;
    }
}

// Size in characters, given for ftString and 0 for other types. A VARCHAR(50) arrives with length
// 200, and 200 / 4 gives 50.
int fieldSize(const MYSQL_FIELD& f, TFieldType type)
{
    if (type != ftString)
        return 0;
    // The session's text columns arrive as utf8mb4: the length counts bytes of 4 per character.
    return int(f.length / 4);
}

// Decides whether a column goes into an UPDATE. Null equals just null, so a change from null to an
// empty string counts as a change and is written.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == b.typeId())
        return a == b;
    // The types can differ although the value is the same, for instance an int 5 against a 64 bit
    // 5, which compare as equivalent.
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Equivalent)
        return true;
    if (o != QPartialOrdering::Unordered)
        return false;
    // Values without an order between them, such as the text "5" and the number 5, are compared by
    // their text and count as equal here.
    return a.toString() == b.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TADOQuery

TADOQuery::TADOQuery(TConnection* connection) : m_connection(connection)
{
    // Each call that changes the lines ends in SQLChanged, so adding to the SQL of an open query
    // closes it at the first line.
    SQL.OnChange = [this] { SQLChanged(); };
}

TADOQuery::~TADOQuery()
{
    // The connection holds a plain pointer to its active stream, so the query has to sign off
    // before it is gone.
    endStream();
}

void TADOQuery::SetConnection(TConnection* connection)
{
    if (connection == m_connection)
        return;
    // Close has to come before the switch: endStream signs off at m_connection, which must still
    // be the connection that knows this stream.
    Close();
    m_connection = connection;
}

void TADOQuery::SQLChanged()
{
    Close();
}

void TADOQuery::checkConnection() const
{
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("Keine Verbindung zur Datenbank"));
}

int TADOQuery::ExecSQL()
{
    checkConnection();
    // The count is stored after the statement has returned; if it throws, RowsAffected still gives
    // the previous count.
    m_rowsAffected = int(m_connection->ExecSQL(CommandText()));
    return m_rowsAffected;
}

void TADOQuery::InternalOpen()
{
    checkConnection();
    const QString sql = CommandText();
    // Both settings are needed for streaming. With either one different the whole result is read
    // before Open returns.
    const bool streaming = CursorLocation == clUseServer && CursorType == ctOpenForwardOnly;
    MYSQL_RES* res = m_connection->QueryResult(sql, streaming);
    // A statement that yields no result set, such as an UPDATE, belongs in ExecSQL and is refused
    // here.
    if (!res)
        throw EDatabaseError(QStringLiteral("Die Abfrage liefert keine Datenmenge"), 0, sql);
    auto raw = std::make_unique<TRawResult>();
    raw->Result = res;
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    raw->Fields.assign(fields, fields + n);

    std::vector<TFieldDef> columns;
    columns.reserve(n);
    m_origins.clear();
    m_origins.reserve(n);
    m_baseColumn = -1;
    // The key check belongs to one result; a new opening can bring other columns, so it has to run
    // again.
    m_keyChecked = false;
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD& f = fields[i];
        const TFieldType type = mapType(f);
        columns.push_back({QString::fromUtf8(f.name, int(f.name_length)), type, fieldSize(f, type), false});
        TColumnOrigin o;
        o.Database = QString::fromUtf8(f.db, int(f.db_length));
        o.Table = QString::fromUtf8(f.org_table, int(f.org_table_length));
        o.Column = QString::fromUtf8(f.org_name, int(f.org_name_length));
        o.PrimaryKey = (f.flags & PRI_KEY_FLAG) != 0;
        o.AutoIncrement = (f.flags & AUTO_INCREMENT_FLAG) != 0;
        // The first column with a real table and column behind it decides which table is written.
        // In SELECT COUNT(*), t.x the count has no origin, so column 1 sets the base table. In a
        // join the column order therefore picks the target.
        if (m_baseColumn < 0 && !o.Table.isEmpty() && !o.Column.isEmpty())
            m_baseColumn = int(i);
        m_origins.push_back(o);
    }
    SetColumns(columns);

    if (streaming) {
        // From here FetchMore reads the rows one by one, and DetachFromConnection is the way for
        // the connection to take the session back.
        m_stream = std::move(raw);
        m_connection->SetActiveStream(this);
        return;
    }
    const quint64 rows = mysql_num_rows(res);
    // Sized once for all rows, because the records keep pointers into this array and a later
    // resize could move it. With 4 columns, the third row's lengths start at index 8.
    raw->Lengths.resize(size_t(rows) * n);
    quint32* lengths = raw->Lengths.data();
    TRecordStore& records = Records();
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // MySQL's length array describes the current row alone, so the lengths are copied before
        // the next fetch.
        const unsigned long* l = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            lengths[i] = quint32(l[i]);
        TRecord& r = records.emplace_back();
        // The record points at the row inside the MySQL result instead of copying it; the values
        // are valid as long as that result lives.
        r.raw = row;
        r.lengths = lengths;
        lengths += n;
    }
    // The data set takes over the result together with the lengths, since the records point into
    // both.
    SetRawResult(std::shared_ptr<TRawResult>(raw.release()));
}

void TADOQuery::InternalClose()
{
    endStream();
    m_drained.clear();
    m_drainError.reset();
}

void TADOQuery::endStream()
{
    // Another query may have become the active stream in the meantime; its registration must stay.
    if (m_connection && m_connection->ActiveStream() == this)
        m_connection->SetActiveStream(nullptr);
    m_stream.reset();
}

// Appends one record and returns true, or returns false at the end. Rows set aside by
// DetachFromConnection come first, then the error that cut them off, then the live stream; this
// order keeps the server's row order.
bool TADOQuery::FetchMore()
{
    const int n = ColumnCount();
    if (!m_drained.empty()) {
        TRecord& r = AddRecord();
        r.values = std::move(m_drained.front());
        m_drained.pop_front();
        return true;
    }
    if (m_drainError) {
        // Copied and cleared before the throw, so the error is raised once and a further call
        // reports the end.
        const EDatabaseError err = *m_drainError;
        m_drainError.reset();
        throw err;
    }
    if (!m_stream)
        return false;
    MYSQL_ROW row = mysql_fetch_row(m_stream->Result);
    if (!row) {
        // A null row means either the end of the result or a broken session; the error number
        // tells them apart.
        const bool failed =
            m_connection && m_connection->Handle() && mysql_errno(m_connection->Handle()) != 0;
        endStream();
        if (failed)
            m_connection->RaiseError(CommandText());
        return false;
    }
    const unsigned long* lengths = mysql_fetch_lengths(m_stream->Result);
    std::unique_ptr<QVariant[]> values(new QVariant[size_t(n)]);
    // Converted at once, because the row's memory is good just until the next fetch. The record is
    // added after all columns are converted, so a failing conversion leaves no half-filled record.
    for (int i = 0; i < n; ++i)
        values[i] = TConnection::ConvertValue(m_stream->Fields[size_t(i)], row[i], lengths[i]);
    AddRecord().values = std::move(values);
    return true;
}

void TADOQuery::DetachFromConnection()
{
    // Another statement needs the session: the rest of the rows wait in memory.
    if (!m_stream)
        return;
    // MySQL accepts no new statement while an unbuffered result still has rows to read, so the
    // loop runs to the end. All remaining rows are in memory afterwards.
    const int n = ColumnCount();
    while (MYSQL_ROW row = mysql_fetch_row(m_stream->Result)) {
        const unsigned long* lengths = mysql_fetch_lengths(m_stream->Result);
        std::unique_ptr<QVariant[]> values(new QVariant[size_t(n)]);
        for (int i = 0; i < n; ++i)
            values[i] = TConnection::ConvertValue(m_stream->Fields[size_t(i)], row[i], lengths[i]);
        m_drained.push_back(std::move(values));
    }
    MYSQL* h = m_connection ? m_connection->Handle() : nullptr;
    // Kept instead of thrown, as the caller here is about to run a different statement; FetchMore
    // raises it to the reader of this query.
    if (h && mysql_errno(h) != 0)
        m_drainError = std::make_unique<EDatabaseError>(QString::fromUtf8(mysql_error(h)),
                                                        int(mysql_errno(h)), CommandText());
    m_stream.reset();
}

QString TADOQuery::UpdateTable() const
{
    return m_baseColumn >= 0 ? m_origins[size_t(m_baseColumn)].Table : QString();
}

QString TADOQuery::tableName() const
{
    // WriteRow calls this before it indexes m_origins with m_baseColumn, so a result without a
    // table column ends here and not at index -1.
    if (m_baseColumn < 0)
        throw EDatabaseError(
            QStringLiteral("Die Abfrage enthält keine Tabelle, in die der Datensatz geschrieben werden kann"),
            0, CommandText());
    const TColumnOrigin& o = m_origins[size_t(m_baseColumn)];
    if (o.Database.isEmpty())
        return TConnection::QuoteName(o.Table);
    // The database name is included so that a table outside the session's current database is
    // still the one written.
    return TConnection::QuoteName(o.Database) + QLatin1Char('.') + TConnection::QuoteName(o.Table);
}

// Builds the WHERE from the values before the edit, so a row whose key was changed is still found
// under its stored key. Key columns of other joined tables are left out. With key columns A=3 and
// B=7 the result is `A`=3 AND `B`=7.
QString TADOQuery::keyCondition(const QVariant* oldValues) const
{
    const TColumnOrigin& base = m_origins[size_t(m_baseColumn)];
    QStringList parts;
    for (size_t c = 0; c < m_origins.size(); ++c) {
        const TColumnOrigin& o = m_origins[c];
        if (!o.PrimaryKey || o.Table != base.Table || o.Database != base.Database)
            continue;
        const QVariant& v = oldValues[c];
        // In SQL a comparison with = NULL matches no row, hence IS NULL.
        parts << (v.isNull()
                      ? TConnection::QuoteName(o.Column) + QStringLiteral(" IS NULL")
                      : TConnection::QuoteName(o.Column) + QLatin1Char('=') + m_connection->Literal(v));
    }
    if (parts.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Abfrage enthält keinen Primärschlüssel der Tabelle %1; "
                                            "der Datensatz kann nicht geschrieben werden")
                                 .arg(base.Table),
                             0, CommandText());
    return parts.join(QStringLiteral(" AND "));
}

void TADOQuery::checkKeyComplete()
{
    // A key column missing from the result would let UPDATE and DELETE hit other rows too.
    if (m_keyChecked)
        return;
    // With the key (A, B) and just A in the result, WHERE A=3 would match the rows of every B. The
    // server is therefore asked for the full key, once per opening; a refused result is checked
    // again at the next write.
    const TColumnOrigin& base = m_origins[size_t(m_baseColumn)];
    const TSqlRows keys =
        m_connection->Select(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name = 'PRIMARY'").arg(tableName()));
    const int nameColumn = int(keys.Columns.indexOf(QStringLiteral("Column_name")));
    for (const QVariantList& row : keys.Rows) {
        const QString column = row.value(nameColumn).toString();
        // MySQL column names ignore case, so the comparison does too.
        const bool present = std::any_of(m_origins.begin(), m_origins.end(), [&](const TColumnOrigin& o) {
            return o.PrimaryKey && o.Table == base.Table && o.Database == base.Database &&
                   o.Column.compare(column, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            throw EDatabaseError(
                QStringLiteral("Die Abfrage enthält den Primärschlüssel der Tabelle %1 nicht "
                               "vollständig; der Datensatz kann nicht geschrieben werden")
                    .arg(base.Table),
                0, CommandText());
    }
    m_keyChecked = true;
}

void TADOQuery::WriteRow(TUpdateStatus kind, const QVariant* oldValues, std::vector<QVariant>& values,
                         const std::vector<bool>* assigned)
{
    checkConnection();
    const QString table = tableName();
    const TColumnOrigin& base = m_origins[size_t(m_baseColumn)];
    // Columns of other joined tables and computed columns are skipped silently: a changed value
    // there is not written and raises no error.
    auto writable = [&](size_t c) {
        const TColumnOrigin& o = m_origins[c];
        return o.Table == base.Table && o.Database == base.Database && !o.Column.isEmpty();
    };
    switch (kind) {
    case usModified: {
        QStringList sets;
        for (size_t c = 0; c < m_origins.size(); ++c)
            if (writable(c) && !sameValue(oldValues[c], values[c]))
                sets << TConnection::QuoteName(m_origins[c].Column) + QLatin1Char('=') +
                            m_connection->Literal(values[c]);
        // Nothing differs from the old values, so no statement is sent and the post succeeds.
        if (sets.isEmpty())
            return;
        const QString where = keyCondition(oldValues);
        checkKeyComplete();
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QLatin1Char(',')), where);
        // Zero affected rows is taken as the row being gone; the error keeps the caller from
        // marking the change as written.
        if (m_connection->ExecSQL(sql) == 0)
            throw EDatabaseError(QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen "
                                                "geändert oder gelöscht."),
                                 0, sql);
        break;
    }
    case usInserted: {
        QStringList cols, vals;
        for (size_t c = 0; c < m_origins.size(); ++c) {
            // A direct post passes the assigned flags, so a column set to null on purpose is
            // inserted as NULL. UpdateBatch passes none; null columns are then left out and the
            // table's default applies.
            const bool set = assigned ? bool((*assigned)[c]) : !values[c].isNull();
            if (writable(c) && set) {
                cols << TConnection::QuoteName(m_origins[c].Column);
                vals << m_connection->Literal(values[c]);
            }
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table, cols.join(QLatin1Char(',')), vals.join(QLatin1Char(',')));
        m_connection->ExecSQL(sql);
        // The generated key goes back to the caller through values; without it a later UPDATE or
        // DELETE of the new row would have no key to look for.
        for (size_t c = 0; c < m_origins.size(); ++c)
            if (writable(c) && m_origins[c].AutoIncrement && values[c].isNull())
                values[c] = QVariant(qlonglong(m_connection->LastInsertId()));
        break;
    }
    case usDeleted: {
        const QString where = keyCondition(oldValues);
        checkKeyComplete();
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 LIMIT 1").arg(table, where);
        if (m_connection->ExecSQL(sql) == 0)
            throw EDatabaseError(QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen "
                                                "geändert oder gelöscht."),
                                 0, sql);
        break;
    }
    case usUnmodified:
        break;
    }
}

void TADOQuery::InternalPost(bool inserting, const QVariant* oldValues, std::vector<QVariant>& newValues,
                             const std::vector<bool>& assigned)
{
    if (LockType == ltReadOnly)
        throw EDatabaseError(QStringLiteral("Die Datenmenge ist schreibgeschützt"));
    // In the batch lock type the change stays with the record until UpdateBatch writes it.
    if (CachesUpdates())
        return;
    WriteRow(inserting ? usInserted : usModified, oldValues, newValues, &assigned);
}

void TADOQuery::InternalDelete(const QVariant* oldValues)
{
    if (LockType == ltReadOnly)
        throw EDatabaseError(QStringLiteral("Die Datenmenge ist schreibgeschützt"));
    if (CachesUpdates())
        return;
    std::vector<QVariant> none;
    WriteRow(usDeleted, oldValues, none, nullptr);
}

void TADOQuery::UpdateBatch(TAffectRecords affect)
{
    if (!Active())
        return;
    CheckBrowseMode();
    const TBookmark current = GetBookmark();
    // Row by row: a row that fails stays pending with its change, the rows written before it
    // are marked written, and the controls see both.
    try {
        for (size_t i = 0; i < Records().size(); ++i) {
            TRecord& r = Records()[i];
            if (r.status == usUnmodified)
                continue;
            // Bookmarks count from 1 and i from 0: the record at index 4 has bookmark 5. Apart
            // from arCurrent, each value of affect writes all pending rows.
            if (affect == arCurrent && TBookmark(i) + 1 != current)
                continue;
            Materialize(r);
            std::vector<QVariant> values(r.values.get(), r.values.get() + ColumnCount());
            // A record without a saved original is written with its present values as the old
            // ones; for a deleted row they supply the key.
            WriteRow(r.status, r.original ? r.original.get() : r.values.get(), values, nullptr);
            // Takes over the key that WriteRow may have filled in.
            if (r.status == usInserted)
                for (int c = 0; c < ColumnCount(); ++c)
                    r.values[c] = values[size_t(c)];
            // The record keeps its place in the list and loses just its values, so the indexes of
            // the rows after it don't shift during the loop.
            if (r.status == usDeleted)
                r.values.reset();
            r.status = usUnmodified;
            r.original.reset();
        }
    } catch (...) {
        AfterDataLoaded();
        throw;
    }
    AfterDataLoaded();
}

// The argument is ignored: arCurrent does not limit the revert to one row.
void TADOQuery::CancelBatch(TAffectRecords)
{
    if (!Active())
        return;
    Cancel();
    RevertChanges();
    AfterDataLoaded();
}

void TADOQuery::Requery()
{
    if (Active())
        CheckBrowseMode();
    Close();
    Open();
}

void TADOQuery::Refresh()
{
    if (!Active())
        return;
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(*this);
    // The position follows the current row's key when the result has one.
    QStringList keyFields;
    QVariantList keyValues;
    // Reads the key before Reload replaces the rows. Key columns of all tables in the result count
    // here, so in a join the combination identifies the row.
    for (size_t c = 0; c < m_origins.size(); ++c)
        if (m_origins[c].PrimaryKey)
            if (TField* f = FindField(Columns()[c].Name)) {
                keyFields << f->FieldName();
                keyValues << f->Value();
            }
    const int recNo = RecNo();
    Reload();
    int row = keyFields.isEmpty() ? -1 : FindRow(keyFields.join(QLatin1Char(';')), keyValues);
    // Without a key, or when the row is no longer in the result, the old position is used: record
    // number 5 becomes row index 4.
    if (row < 0)
        row = recNo - 1;
    SetCurrentRow(row);
    if (AfterRefresh)
        AfterRefresh(*this);
}

// ---------------------------------------------------------------------------------------------

int TADOCommand::Execute()
{
    // Whitespace alone counts as empty. The trimmed copy serves just this test; the text is sent
    // as it stands.
    if (CommandText.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Der Befehl enthält keine SQL-Anweisung"));
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("Keine Verbindung zur Datenbank"));
    m_rowsAffected = int(m_connection->ExecSQL(CommandText));
    return m_rowsAffected;
}
