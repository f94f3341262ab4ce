#pragma once

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/filterexpr.h"

#include <QFlags>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class TDataSource;
struct TRawResult;

enum TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields
};

enum TFieldType
{
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftAutoInc,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,
    ftWideMemo,
    ftBlob,
    ftVariant
};

enum TFieldKind
{
    fkData,
    fkCalculated,
    fkLookup,
    fkInternalCalc
};

enum TUpdateStatus
{
    usUnmodified,
    usModified,
    usInserted,
    usDeleted
};

enum TLocateOption
{
    loCaseInsensitive = 0x1,
    loPartialKey = 0x2
};
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// Identifies a record for GotoBookmark while the dataset stays open; 0 is no bookmark.
using TBookmark = qint64;

// The notifications a dataset sends to its data sources and their links.
enum TDataEvent
{
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode
};

// OldValue and NewValue tell "unassigned" (an invalid QVariant) from NULL (a valid variant
// holding nullptr, whose isNull() is true). Value/AsVariant give NULL as an invalid QVariant.
QVariant NullVariant();
inline bool VarIsAssigned(const QVariant& v)
{
    return v.isValid();
}

inline bool IsIntegerFieldType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftAutoInc;
}
inline bool IsFloatFieldType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD;
}
inline bool IsStringFieldType(TFieldType t)
{
    return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo;
}

struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
};

class TFieldDefs
{
public:
    void Add(const QString& name, TFieldType type, int size = 0, bool required = false)
    {
        m_defs.push_back({name, type, size, required});
    }
    void Clear() { m_defs.clear(); }
    int Count() const { return int(m_defs.size()); }
    const TFieldDef& operator[](int i) const { return m_defs[size_t(i)]; }
    int IndexOf(const QString& name) const;

private:
    std::vector<TFieldDef> m_defs;
};

class TField
{
public:
    TField(TDataSet* dataSet, QString name, TFieldType type, int size, TFieldKind kind);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    TFieldKind FieldKind() const { return m_kind; }
    int Size() const { return m_size; }
    // Position in the dataset's field list.
    int Index() const { return m_index; }
    // 1-based column of a data field in the dataset's rows; 0 when unbound or calculated.
    int FieldNo() const { return m_kind == fkData ? m_slot + 1 : 0; }
    bool IsCalculated() const { return m_kind != fkData; }

    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void SetDisplayLabel(const QString& s) { m_displayLabel = s; }
    // Pattern of DisplayText: for dates and times Qt's pattern letters ("dd.MM.yyyy"), for
    // numbers FormatFloat's ("#,##0.00 EUR"). Text() and editing keep the plain value.
    QString DisplayFormat;
    bool Visible = true;
    bool ReadOnly = false;
    bool Required = false;
    int DisplayWidth = 0;

    // Lookup fields: this dataset's KeyFields are matched against LookupKeyFields of
    // LookupDataSet, and LookupResultField of the found row is the value.
    QString KeyFields;
    TDataSet* LookupDataSet = nullptr;
    QString LookupKeyFields;
    QString LookupResultField;

    QVariant Value() const;
    QVariant AsVariant() const { return Value(); }
    void SetValue(const QVariant& v);
    void SetAsVariant(const QVariant& v) { SetValue(v); }
    QString AsString() const;
    void SetAsString(const QString& s);
    int AsInteger() const;
    void SetAsInteger(int v) { SetValue(QVariant(qlonglong(v))); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 v) { SetValue(QVariant(qlonglong(v))); }
    double AsFloat() const;
    void SetAsFloat(double v) { SetValue(QVariant(v)); }
    // Day count since 1899-12-30, the fraction being the time of day; 0 for NULL.
    TDateTime AsDateTime() const;
    // NaN clears the field.
    void SetAsDateTime(TDateTime v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    // The value before the current edit or the pending cached change; unassigned in insert state.
    QVariant OldValue() const;
    // The value being edited; in an update handler's delta, unassigned when unchanged.
    QVariant NewValue() const;

    // The text a grid shows.
    QString DisplayText() const;
    // The text an edit shows and takes: OnGetText's text, or AsString; SetText goes through
    // OnSetText when assigned, else SetAsString.
    QString Text() const;
    void SetText(const QString& text);

    // Text handlers. OnGetText receives the field's own text (the display text when
    // displayText is true, else AsString) and may replace it; while a grid paints another row,
    // the handler's field reads see that row. OnSetText stores a typed text itself.
    std::function<void(TField&, QString& text, bool displayText)> OnGetText;
    std::function<void(TField&, const QString& text)> OnSetText;

    std::function<void(TField&)> OnChange;
    std::function<void(TField&)> OnValidate;

    // Turns a value into this field's storage type (qlonglong, double, QString, QDate, ...).
    QVariant Coerce(const QVariant& v) const;
    // Text of a stored value as AsString gives it.
    QString TextOf(const QVariant& v) const;

private:
    friend class TDataSet;
    TDataSet* m_dataSet;
    QString m_name;
    TFieldType m_type;
    int m_size;
    TFieldKind m_kind;
    QString m_displayLabel;
    int m_index = -1;
    // Slot in the record's data values (data fields) or calculated values (other kinds).
    int m_slot = -1;
    bool m_persistent = false;
    // How a value still in the server's text form reads; set when the dataset binds its fields
    // to a stored result, rkNone otherwise.
    enum TRawKind : quint8
    {
        rkNone,
        rkInteger,
        rkDecimal,
        rkDate,
        rkDateTime,
        rkTime,
        rkText,
        rkOther
    };
    TRawKind m_rawKind = rkNone;
    // The text AsString made last of a server value. While no caller holds a copy of it, the
    // next read writes into the same buffer instead of allocating.
    mutable QString m_text;
    QString formattedText(const QVariant& v) const;
    // The server's text of the value field reads see, when it is still unconverted; data is
    // null for NULL. False leaves the read to Value().
    inline bool rawCell(const char*& data, quint32& length) const;
    QString rawText(const char* data, quint32 length) const;
};

// A dataset: rows in memory, a current record, states, events, filter and sort. Rows that came
// from the server keep the raw result and are converted on access, so opening costs little.
class TDataSet
{
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    QString Name;

    // Open/Close and state.
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }

    // Fields.
    int FieldCount() const { return int(m_fields.size()); }
    TField& Fields(int i) const { return *m_fields[size_t(i)]; }
    TField& FieldByName(const QString& name) const;
    TField* FindField(const QString& name) const;
    QStringList FieldNames() const;
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    // Persistent fields, defined before opening. When only calculated and lookup fields are
    // defined, the data fields still come from the data.
    TField& AddField(const QString& name, TFieldType type, int size = 0);
    TField& AddCalcField(const QString& name, TFieldType type, int size = 0);
    TField& AddLookupField(const QString& name, TFieldType type, int size, const QString& keyFields,
                           TDataSet* lookupDataSet, const QString& lookupKeyFields,
                           const QString& lookupResultField);
    void ClearFields();

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const;
    // 1-based position of the current record; 0 without one. Setting it scrolls.
    int RecNo() const;
    void SetRecNo(int recNo);
    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void GotoBookmark(TBookmark bookmark);
    void SetBookmark(TBookmark bookmark) { GotoBookmark(bookmark); }
    bool BookmarkValid(TBookmark bookmark) const;
    void FreeBookmark(TBookmark) {}

    // Keys are ";"-separated field names; values a single value or a QVariantList.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    void CheckBrowseMode();
    // Lets the data links write their pending edits into the record.
    void UpdateRecord();
    TUpdateStatus UpdateStatus() const;
    // False refuses Edit, Insert, Append and Delete.
    virtual bool CanModify() const { return true; }

    // Filter and sort on the client.
    QString Filter() const { return m_filterText; }
    void SetFilter(const QString& text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);
    // "A;B" (ascending) or "A ASC, B DESC"; both spellings set the same order.
    QString IndexFieldNames() const { return m_sortText; }
    void SetIndexFieldNames(const QString& text);
    QString Sort() const { return m_sortText; }
    void SetSort(const QString& text) { SetIndexFieldNames(text); }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Re-reads the data (virtual per kind of dataset); Refresh keeps the position.
    virtual void Refresh();
    // Recomputes calculated fields and tells the controls.
    void Resync();

    // Values of an arbitrary visible row without scrolling (for grids).
    QVariant RowValue(int row, const TField& field) const;
    QString RowDisplayText(int row, const TField& field) const;

    // Events, named as the program's handlers know them.
    std::function<void(TDataSet&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    std::function<void(TDataSet&)> BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    std::function<void(TDataSet&)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    std::function<void(TDataSet&)> BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    std::function<void(TDataSet&)> BeforeRefresh, AfterRefresh;
    std::function<void(TDataSet&)> OnNewRecord, OnCalcFields;
    std::function<void(TDataSet&, bool& accept)> OnFilterRecord;

    // Data sources register themselves here.
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);
    void DataEvent(TDataEvent event, TField* field = nullptr);

protected:
    struct TRecord
    {
        const char* const* raw = nullptr;
        const quint32* lengths = nullptr;
        std::unique_ptr<QVariant[]> values;
        // Values as read from the source while a cached change is pending.
        std::unique_ptr<QVariant[]> original;
        mutable std::unique_ptr<QVariant[]> calc;
        mutable quint32 calcGeneration = 0;
        TUpdateStatus status : 8 = usUnmodified;
        bool removed = false;
    };

    // The records in blocks of a fixed power of two: a record keeps its address while rows are
    // added, and finding one costs a shift and a mask (field reads look it up for every value).
    class TRecordStore
    {
    public:
        TRecord& emplace_back()
        {
            if ((m_size & kMask) == 0)
                m_blocks.push_back(std::make_unique<TRecord[]>(kBlock));
            const size_t i = m_size++;
            return m_blocks[i >> kShift][i & kMask];
        }
        TRecord& back() { return (*this)[m_size - 1]; }
        TRecord& operator[](size_t i) { return m_blocks[i >> kShift][i & kMask]; }
        const TRecord& operator[](size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        void clear()
        {
            m_blocks.clear();
            m_size = 0;
        }

        template <typename Store, typename Record> class TIterator
        {
        public:
            TIterator(Store* store, size_t i) : m_store(store), m_i(i) {}
            Record& operator*() const { return (*m_store)[m_i]; }
            TIterator& operator++()
            {
                ++m_i;
                return *this;
            }
            bool operator!=(const TIterator& o) const { return m_i != o.m_i; }

        private:
            Store* m_store;
            size_t m_i;
        };
        TIterator<TRecordStore, TRecord> begin() { return {this, 0}; }
        TIterator<TRecordStore, TRecord> end() { return {this, m_size}; }
        TIterator<const TRecordStore, const TRecord> begin() const { return {this, 0}; }
        TIterator<const TRecordStore, const TRecord> end() const { return {this, m_size}; }

    private:
        static constexpr size_t kShift = 6;
        static constexpr size_t kBlock = size_t(1) << kShift;
        static constexpr size_t kMask = kBlock - 1;
        std::vector<std::unique_ptr<TRecord[]>> m_blocks;
        size_t m_size = 0;
    };

    // What a subclass does to bring rows: define columns and add records.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() {}
    // Called before a posted record is stored; may change the new values (generated keys).
    // assigned flags the columns that were set in the edit.
    virtual void InternalPost(bool inserting, const QVariant* oldValues, std::vector<QVariant>& newValues,
                              const std::vector<bool>& assigned);
    virtual void InternalDelete(const QVariant* oldValues);
    // True: posts and deletes are kept as pending changes with their original values.
    virtual bool CachesUpdates() const { return false; }
    // Forward-only readers fetch more rows; returns false at the end.
    virtual bool FetchMore() { return false; }
    void FetchAll();

    // Column layout: data columns by name and type.
    void SetColumns(const std::vector<TFieldDef>& columns);
    int ColumnCount() const { return int(m_columns.size()); }
    const std::vector<TFieldDef>& Columns() const { return m_columns; }
    void SetRawResult(std::shared_ptr<TRawResult> raw);
    TRawResult* RawResult() const { return m_raw.get(); }
    TRecord& AddRecord();
    // Value of column c of a stored record.
    QVariant StoredValue(const TRecord& r, int column) const;
    void Materialize(TRecord& r) const;
    void RebuildView(bool keepPosition);
    TRecordStore& Records() { return m_records; }
    TRecord* CurrentRecord() const;
    void ClearRecords();
    // Clears the pending-change marks of all records (after they were written).
    void MergeChanges();
    // Undo all pending changes.
    void RevertChanges();
    void AfterDataLoaded();
    // Reads the data again without closing (fields stay); the position goes to the first row.
    void Reload();
    // Row (0-based, in the visible order) of the first match, or -1.
    int FindRow(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    // Moves to a row without scroll events (after a reload).
    void SetCurrentRow(int row);
    // The step after a post that fires AfterPost.
    virtual void DoAfterPost() { fire(AfterPost); }
    std::vector<TFieldDef> PersistentDataFields() const;

private:
    friend class TField;
    // The record field reads see, when it still holds the server's text; else null.
    const TRecord* rawRecord() const
    {
        if (m_ctxData)
            return nullptr;
        const TRecord* r = m_ctxRecord;
        if (!r) {
            if (m_state == dsEdit || m_state == dsInsert || m_row < 0 || size_t(m_row) >= m_view.size())
                return nullptr;
            r = &m_records[size_t(m_view[size_t(m_row)])];
        }
        return r->values || !r->raw ? nullptr : r;
    }
    QVariant fieldValue(const TField& f) const;
    QVariant oldFieldValue(const TField& f) const;
    QVariant newFieldValue(const TField& f) const;
    void setFieldValue(TField& f, const QVariant& v);
    QVariant recordFieldValue(const TRecord& r, const TField& f) const;
    void ensureCalc(const TRecord& r) const;
    void computeCalc(const TRecord* r, QVariant* dataValues, QVariant* calcValues) const;
    void bindFields();
    void checkActive() const;
    void checkBrowse() const;
    void checkCanModify() const;
    bool recordPasses(const TRecord& r) const;
    void resolveFilterFields() const;
    void sortView();
    int findRecordInView(int recordIndex) const;
    void startEdit(bool inserting);
    void doScrollTo(int row);
    void fire(const std::function<void(TDataSet&)>& h)
    {
        if (h)
            h(*this);
    }
    void setState(TDataSetState s);
    std::vector<int> locateKeys(const QString& keyFields) const;
    int findRow(const std::vector<int>& fields, const QVariantList& values, TLocateOptions options);

    TDataSetState m_state = dsInactive;
    bool m_modified = false;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, TField*> m_fieldIndex;
    TFieldDefs m_fieldDefs;
    std::vector<TFieldDef> m_columns;
    int m_calcCount = 0;
    std::shared_ptr<TRawResult> m_raw;
    TRecordStore m_records;
    std::vector<int> m_view;
    int m_row = -1;
    bool m_bof = true;
    bool m_eof = true;
    // Edit buffer.
    std::vector<QVariant> m_buffer;
    std::vector<QVariant> m_bufferCalc;
    std::vector<bool> m_assigned;
    int m_insertRow = -1;
    bool m_appending = false;
    // A record other than the current one that field access reads (calculation, filter):
    // a stored record, or the data and calculated values of an edit buffer.
    mutable const TRecord* m_ctxRecord = nullptr;
    mutable QVariant* m_ctxData = nullptr;
    mutable QVariant* m_ctxCalc = nullptr;
    // Points field access at another record for one scope and restores the previous one.
    class TRecordContext
    {
    public:
        TRecordContext(const TDataSet& ds, const TRecord* record, QVariant* data, QVariant* calc);
        ~TRecordContext();
        TRecordContext(const TRecordContext&) = delete;
        TRecordContext& operator=(const TRecordContext&) = delete;

    private:
        const TDataSet& m_ds;
        const TRecord* m_record;
        QVariant* m_data;
        QVariant* m_calc;
    };

public:
    // Points field access at a visible row (0-based) for one scope, as a grid does while it
    // paints that row. The current record reads as itself; -1 is the current record or the
    // record being inserted.
    class TRowScope
    {
    public:
        TRowScope(const TDataSet& ds, int row);
        TRowScope(const TRowScope&) = delete;
        TRowScope& operator=(const TRowScope&) = delete;

    private:
        std::optional<TRecordContext> m_context;
    };

private:
    mutable bool m_inCalc = false;
    quint32 m_calcGeneration = 1;
    QString m_filterText;
    std::shared_ptr<const TFilterExpression> m_filter;
    mutable std::vector<const TField*> m_filterFields;
    bool m_filtered = false;
    bool m_pendingChange = false;

protected:
    // Delta rows of an update handler: NewValue is unassigned for unchanged fields.
    bool m_deltaSemantics = false;

private:
    TFilterOptions m_filterOptions;
    QString m_sortText;
    int m_disableCount = 0;
    std::vector<TDataSource*> m_sources;
};

bool TField::rawCell(const char*& data, quint32& length) const
{
    if (m_rawKind == rkNone)
        return false;
    const TDataSet::TRecord* r = m_dataSet->rawRecord();
    if (!r)
        return false;
    data = r->raw[m_slot];
    length = r->lengths[m_slot];
    return true;
}
