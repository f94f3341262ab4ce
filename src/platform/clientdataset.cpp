/*
 * Keeps rows in memory, filled from field definitions or copied from a provider's source dataset,
 * and carries logged changes back row by row. A row's status and original values are its entry in
 * the change log. ApplyUpdates wraps each changed row in a one-row delta dataset, offers it to the
 * provider's handler and, unless that took it, has resolve() write it. InternalOpen collects the
 * key fields by which resolve() finds rows again, so the dataset has to be opened through the
 * provider before changes can be applied.
 */
#include "platform/clientdataset.h"

#include "platform/adoquery.h"

namespace {

// One logged change as the update handler sees it: OldValue is the value as read, NewValue
// the changed value, unassigned where the row did not change it.
class TDeltaDataSet : public TDataSet
{
public:
    // The arrays are borrowed: they must stay alive while the delta is in use, and either may be
    // null. Open() runs in the constructor body, where virtual calls already reach this class's
    // InternalOpen.
    TDeltaDataSet(const std::vector<TFieldDef>& columns, const QVariant* values, const QVariant* original,
                  TUpdateStatus status)
        : m_columnDefs(columns), m_values(values), m_original(original), m_status(status)
    {
        m_deltaSemantics = true;
        Open();
    }

protected:
    void InternalOpen() override
    {
        SetColumns(m_columnDefs);
        const size_t n = m_columnDefs.size();
        TRecord& r = AddRecord();
        r.values.reset(new QVariant[n]);
        // Without current values the row shows its original ones; with neither, every column is an
        // empty QVariant.
        for (size_t c = 0; c < n; ++c)
            r.values[c] = m_values ? m_values[c] : (m_original ? m_original[c] : QVariant());
        if (m_original) {
            r.original.reset(new QVariant[n]);
            for (size_t c = 0; c < n; ++c)
                r.original[c] = m_original[c];
        }
        r.status = m_status;
    }

private:
    std::vector<TFieldDef> m_columnDefs;
    // One value per column, owned by the client dataset's record; null where the record has none.
    const QVariant* m_values;
    const QVariant* m_original;
    TUpdateStatus m_status;
};

// Pairs DisableControls with EnableControls on every way out of a scope, exceptions included.
struct ControlsOff
{
    explicit ControlsOff(TDataSet& d) : ds(d) { ds.DisableControls(); }
    ~ControlsOff() { ds.EnableControls(); }
    TDataSet& ds;
};

// The write a changed row's status asks for.
TUpdateKind updateKindOf(TUpdateStatus status)
{
    // Anything but an insert or delete counts as a modification, so callers skip unmodified rows
    // first.
    return status == usInserted ? ukInsert : status == usDeleted ? ukDelete : ukModify;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void TMemTable::CreateDataSet()
{
    Close();
    Open();
}

void TMemTable::EmptyDataSet()
{
    if (!Active())
        return;
    Cancel();
    // Rows are dropped directly instead of being deleted one by one, so no deletions are logged.
    Records().clear();
    AfterDataLoaded();
}

void TMemTable::InternalOpen()
{
    std::vector<TFieldDef> columns;
    for (int i = 0; i < FieldDefs().Count(); ++i)
        columns.push_back(FieldDefs()[i]);
    // Field definitions win; persistent fields are used only when there are none.
    if (columns.empty())
        columns = PersistentDataFields();
    if (columns.empty())
        throw EDatabaseError(QStringLiteral("Datenprovider oder Datenpaket fehlt"));
    SetColumns(columns);
}

// ---------------------------------------------------------------------------------------------

void TClientDataSet::InternalOpen()
{
    // Without a provider the dataset is a plain memory table and starts from its field
    // definitions.
    if (!m_provider) {
        TMemTable::InternalOpen();
        return;
    }
    if (!m_provider->DataSet)
        throw EDatabaseError(QStringLiteral("Der Provider hat keine Datenmenge"));
    TDataSet& source = *m_provider->DataSet;
    // A source that was closed is opened just for the copy and closed again below; one already
    // open stays open.
    const bool wasActive = source.Active();
    if (!wasActive)
        source.Open();
    std::vector<TFieldDef> columns;
    std::vector<const TField*> fields;
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField& f = source.Fields(i);
        columns.push_back({f.FieldName(), f.DataType(), f.Size(), f.Required});
        fields.push_back(&f);
    }
    // Rows are found again in the source by its primary key, or by all data fields.
    m_keyFields.clear();
    // FieldNo counts from 1 while the origins count from 0: field number 3 looks at origins[2].
    // Calculated fields and fields without a column are passed over.
    if (auto* query = dynamic_cast<TADOQuery*>(&source)) {
        const auto& origins = query->ColumnOrigins();
        for (const TField* f : fields)
            if (f->FieldKind() == fkData && f->FieldNo() > 0 && origins[size_t(f->FieldNo() - 1)].PrimaryKey)
                m_keyFields << f->FieldName();
    }
    // Reached for a source that is no query, and for a query whose fields include no primary key
    // column. Blobs and memos are left out of the comparison.
    if (m_keyFields.isEmpty())
        for (const TField* f : fields)
            if (f->FieldKind() == fkData && f->DataType() != ftBlob && f->DataType() != ftMemo &&
                f->DataType() != ftWideMemo)
                m_keyFields << f->FieldName();
    SetColumns(columns);
    const int rows = source.RecordCount();
    const size_t n = columns.size();
    // Values are read by row number and field, in the order of columns, so position c means the
    // same field in both lists.
    for (int row = 0; row < rows; ++row) {
        TRecord& r = AddRecord();
        r.values.reset(new QVariant[n]);
        for (size_t c = 0; c < n; ++c)
            r.values[c] = source.RowValue(row, *fields[c]);
    }
    if (!wasActive)
        source.Close();
}

int TClientDataSet::ChangeCount() const
{
    int n = 0;
    // Records() is not const, hence the cast; the loop only reads.
    for (const TRecord& r : const_cast<TClientDataSet*>(this)->Records())
        if (r.status != usUnmodified)
            ++n;
    return n;
}

// Writes one change, taking the delta's single row as input. A query gets old and new values
// handed to its own write statement; any other source, or one with ResolveToDataSet, is positioned
// on the row and edited like a user would. Throws when the row cannot be written, which
// ApplyUpdates counts as a failure.
void TClientDataSet::resolve(TDataSet& source, const TDataSet& delta, TUpdateKind kind)
{
    // InternalOpen leaves a source it opened itself closed again, so such a source has to be
    // opened before changes are resolved into it.
    if (!source.Active())
        throw EDatabaseError(QStringLiteral("Die Quelldatenmenge des Providers ist geschlossen"));
    auto* query = dynamic_cast<TADOQuery*>(&source);
    if (query && !m_provider->ResolveToDataSet) {
        // Written by the query's own statements, in the query's column order.
        const int n = int(query->ColumnOrigins().size());
        // Indexed by the query's columns, not the delta's fields; columns the delta does not name
        // stay empty and unassigned.
        std::vector<QVariant> oldValues(static_cast<size_t>(n)), newValues(static_cast<size_t>(n));
        std::vector<bool> assigned(static_cast<size_t>(n), false);
        for (int i = 0; i < delta.FieldCount(); ++i) {
            const TField& d = delta.Fields(i);
            const TField* s = source.FindField(d.FieldName());
            if (!s || s->FieldNo() <= 0)
                continue;
            const size_t c = size_t(s->FieldNo() - 1);
            const QVariant oldV = d.OldValue(), newV = d.NewValue();
            oldValues[c] = oldV.isNull() ? QVariant() : oldV;
            // Unassigned and null differ here. With old value 5, an unassigned new value writes 5
            // again, while an assigned null writes an empty QVariant.
            newValues[c] = VarIsAssigned(newV) ? (newV.isNull() ? QVariant() : newV) : oldValues[c];
            assigned[c] = VarIsAssigned(newV);
        }
        const TUpdateStatus status = kind == ukInsert   ? usInserted
                                     : kind == ukDelete ? usDeleted
                                                        : usModified;
        // Only an insert passes the flags telling which columns were given a value; the other
        // kinds pass null.
        query->WriteRow(status, oldValues.data(), newValues, kind == ukInsert ? &assigned : nullptr);
        return;
    }
    // Locating and editing move the source's cursor, so its controls are held off until the scope
    // ends.
    ControlsOff off(source);
    if (kind != ukInsert) {
        QVariantList keys;
        for (const QString& k : m_keyFields) {
            // The source still holds the row as it was read, so the search uses old values; a
            // changed key would not be found by its new one.
            const QVariant v = delta.FieldByName(k).OldValue();
            keys << (v.isNull() ? QVariant() : v);
        }
        if (!source.Locate(m_keyFields.join(QLatin1Char(';')), QVariant(keys)))
            throw EDatabaseError(QStringLiteral("Der Datensatz wurde in der Quelldatenmenge nicht gefunden"));
    }
    if (kind == ukDelete) {
        source.Delete();
        return;
    }
    kind == ukInsert ? source.Append() : source.Edit();
    // A failed assignment or post must not leave the source in edit or insert state, or the next
    // row would start from there. The error goes on to ApplyUpdates.
    try {
        for (int i = 0; i < delta.FieldCount(); ++i) {
            const TField& d = delta.Fields(i);
            TField* s = source.FindField(d.FieldName());
            const QVariant v = d.NewValue();
            // Only values the change assigned are set; the rest keep what the source row holds.
            if (s && s->FieldKind() == fkData && VarIsAssigned(v))
                s->SetValue(v.isNull() ? QVariant() : v);
        }
        source.Post();
    } catch (...) {
        source.Cancel();
        throw;
    }
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
    CheckBrowseMode();
    m_applyErrors.clear();
    if (!m_provider || !m_provider->DataSet)
        throw EDatabaseError(QStringLiteral("Datenprovider fehlt"));
    if (BeforeApplyUpdates)
        BeforeApplyUpdates(*this);
    TDataSet& source = *m_provider->DataSet;
    int errors = 0;
    // Rows are taken in record order. No record is removed inside the loop, so the index keeps its
    // meaning.
    for (size_t i = 0; i < Records().size(); ++i) {
        TRecord& r = Records()[i];
        if (r.status == usUnmodified)
            continue;
        Materialize(r);
        const TUpdateKind kind = updateKindOf(r.status);
        try {
            TDeltaDataSet delta(Columns(), r.values.get(), r.original.get(), r.status);
            // A handler that sets applied has written the row itself, and resolve() is skipped.
            bool applied = false;
            if (m_provider->BeforeUpdateRecord)
                m_provider->BeforeUpdateRecord(*m_provider, source, delta, kind, applied);
            if (!applied)
                resolve(source, delta, kind);
            // A written deletion gives up its values but keeps its place in the records until the
            // loop is over.
            if (r.status == usDeleted)
                r.values.reset();
            // Reached only after a successful write. An exception above skips it, and the row
            // keeps its status and original values for another attempt.
            r.status = usUnmodified;
            r.original.reset();
        } catch (const EDatabaseError& e) {
            // Another workstation's lock is no fault of the row: the apply ends, the rows not
            // written stay in the log, and the caller waits for it or refuses it as a whole.
            if (TConnection::IsLockConflictError(e.NativeError())) {
                // Rows before this one may be written already, so the dataset is brought up to
                // date before the error leaves.
                AfterDataLoaded();
                throw;
            }
            ++errors;
            m_applyErrors << e.Message();
            // With maxErrors 0 the first failure stops the run (1 > 0), with 2 the third does, and
            // a negative value lets it go through all rows.
            if (maxErrors >= 0 && errors > maxErrors)
                break;
        } catch (const Exception& e) {
            // Other errors, such as one thrown by the handler, are counted the same way but are
            // not checked for a lock conflict.
            ++errors;
            m_applyErrors << e.Message();
            if (maxErrors >= 0 && errors > maxErrors)
                break;
        }
    }
    AfterDataLoaded();
    if (AfterApplyUpdates)
        AfterApplyUpdates(*this);
    return errors;
}

void TClientDataSet::ForEachChange(TUpdateKind Kind, const std::function<void(TDataSet& Delta)>& Write)
{
    // Deltas of other kinds are built as well and then passed over.
    ForEachChange([&](TDataSet& Delta, TUpdateKind kind) {
        if (kind == Kind)
            Write(Delta);
    });
}

void TClientDataSet::ForEachChange(const std::function<void(TDataSet& Delta, TUpdateKind Kind)>& Write)
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
    CheckBrowseMode();
    for (size_t i = 0; i < Records().size(); ++i) {
        TRecord& r = Records()[i];
        if (r.status == usUnmodified)
            continue;
        Materialize(r);
        const TUpdateKind kind = updateKindOf(r.status);
        TDeltaDataSet delta(Columns(), r.values.get(), r.original.get(), r.status);
        // The delta lives for this one call, so Write must not keep a reference to it. Status and
        // original values are left alone, which keeps the log.
        Write(delta, kind);
    }
}

void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    // An edit in progress is dropped first, so that reverting works on stored rows only.
    Cancel();
    RevertChanges();
    AfterDataLoaded();
}

void TClientDataSet::MergeChangeLog()
{
    if (!Active())
        return;
    MergeChanges();
}

void TClientDataSet::Refresh()
{
    if (!Active())
        return;
    CheckBrowseMode();
    // Reading the rows again would replace the changed ones and lose their changes.
    if (ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Änderungen müssen vor dem Aktualisieren übernommen werden"));
    if (BeforeRefresh)
        BeforeRefresh(*this);
    const int recNo = RecNo();
    Reload();
    // RecNo counts from 1 and rows from 0: record 5 returns to row 4. The place is kept by number,
    // so another record may stand there if the source's rows have changed.
    SetCurrentRow(recNo - 1);
    if (AfterRefresh)
        AfterRefresh(*this);
}
