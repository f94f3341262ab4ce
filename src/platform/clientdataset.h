#pragma once

#include "platform/dataset.h"

#include <QStringList>

#include <functional>

enum TUpdateKind
{
    ukModify,
    ukInsert,
    ukDelete
};

// An in-memory dataset whose fields come from FieldDefs (or persistent fields).
class TMemTable : public TDataSet
{
public:
    // Opens the dataset empty with the defined fields.
    void CreateDataSet();
    // Removes all rows (and pending changes); the dataset stays open.
    void EmptyDataSet();

protected:
    void InternalOpen() override;
};

// Hands the rows of a source dataset to client datasets and resolves their changes: first
// through BeforeUpdateRecord, then (unless it set Applied) into the source, written to the
// database by a query's own statements or, with ResolveToDataSet, posted on the source.
class TDataSetProvider
{
public:
    QString Name;
    TDataSet* DataSet = nullptr;
    bool ResolveToDataSet = false;

    std::function<void(TDataSetProvider& sender, TDataSet& sourceDS, TDataSet& deltaDS, TUpdateKind kind,
                       bool& applied)>
        BeforeUpdateRecord;
};

// A dataset filled from a provider that logs its changes and applies them row by row.
class TClientDataSet : public TMemTable
{
public:
    TDataSetProvider* Provider() const { return m_provider; }
    // Ties the dataset to the provider that writes its changes.
    void SetProvider(TDataSetProvider* provider) { m_provider = provider; }

    // Posts and deletes are kept as changes while true.
    bool LogChanges = true;
    int ChangeCount() const;
    // Applies every logged change through the provider; returns the number of rows that failed,
    // which stay in the change log. Stops after more than maxErrors failures (-1: never). A lock
    // conflict with another session (deadlock, lock wait timeout) is raised at once instead: the
    // rows not yet written stay in the log for the caller to try again or refuse.
    int ApplyUpdates(int maxErrors);
    // Messages of the rows that failed in the last ApplyUpdates.
    const QStringList& ApplyErrors() const { return m_applyErrors; }
    // Hands every logged change of Kind to Write, as ApplyUpdates hands it to the provider, and
    // keeps the log: a caller that writes the changes in a transaction of its own merges the log
    // once that has committed, and still has every change when it failed.
    void ForEachChange(TUpdateKind Kind, const std::function<void(TDataSet& Delta)>& Write);
    // The same for every logged change, in the order ApplyUpdates takes them.
    void ForEachChange(const std::function<void(TDataSet& Delta, TUpdateKind Kind)>& Write);
    void CancelUpdates();
    void MergeChangeLog();
    // Reads the provider's rows again; pending changes must be applied first.
    void Refresh() override;

    std::function<void(TDataSet&)> BeforeApplyUpdates, AfterApplyUpdates;

protected:
    void InternalOpen() override;
    bool CachesUpdates() const override { return LogChanges; }

private:
    void resolve(TDataSet& source, const TDataSet& delta, TUpdateKind kind);

    TDataSetProvider* m_provider = nullptr;
    QStringList m_keyFields;
    QStringList m_applyErrors;
};
