/*
 * Presents a dataset as a read-only Qt table. A data link turns dataset notifications into model
 * signals: activation, layout and content changes rebuild the column list and row count in
 * reset(), a scroll only reports the new current row, and a record change refreshes one row. Cell
 * values are not stored here; data() fetches them from the dataset by row number and field name.
 */
#include "platform/datasetmodel.h"

class TDataSetModel::Link : public TDataLink
{
public:
    explicit Link(TDataSetModel& model) : m_model(model) {}

protected:
    void ActiveChanged() override { m_model.reset(); }
    void DataSetChanged() override { m_model.reset(); }
    void LayoutChanged() override { m_model.reset(); }
    // The base version falls through to DataSetChanged, which here would reset the whole model on
    // each cursor move.
    void DataSetScrolled(int) override { emit m_model.CurrentRowChanged(m_model.CurrentRow()); }
    void RecordChanged(TField*) override { m_model.recordChanged(); }

private:
    TDataSetModel& m_model;
};

TDataSetModel::TDataSetModel(TDataSource* source, QObject* parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(*this))
{
    m_link->SetDataSource(source);
    reset();
}

// Defined here because unique_ptr needs the complete Link type to delete it.
TDataSetModel::~TDataSetModel() = default;

TDataSource* TDataSetModel::DataSource() const
{
    return m_link->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    reset();
}

void TDataSetModel::SetColumns(const QStringList& fieldNames)
{
    m_requested = fieldNames;
    reset();
}

QString TDataSetModel::ColumnField(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : QString();
}

// RecNo counts from 1, so record 3 is row 2, and a RecNo of 0 gives -1. During an insert, or when
// the number lies past the cached row count, there is no row to report.
int TDataSetModel::CurrentRow() const
{
    TDataSet* ds = m_link->Active() ? m_link->DataSet() : nullptr;
    if (!ds || ds->State() == dsInsert)
        return -1;
    const int row = ds->RecNo() - 1;
    return row < m_rows ? row : -1;
}

void TDataSetModel::reset()
{
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    if (m_link->Active()) {
        TDataSet* ds = m_link->DataSet();
        if (m_requested.isEmpty()) {
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i).Visible)
                    m_columns << ds->Fields(i).FieldName();
        } else {
            // Names the dataset lacks are left out but stay in m_requested, so a later reset can
            // pick them up. Visible is not checked for requested fields.
            for (const QString& name : m_requested)
                if (ds->FindField(name))
                    m_columns << name;
        }
        m_rows = ds->RecordCount();
    }
    endResetModel();
}

void TDataSetModel::recordChanged()
{
    const int row = CurrentRow();
    if (row >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

// Looks the field up by name on each call, so no field pointer has to survive a layout change.
TField* TDataSetModel::fieldAt(int column) const
{
    if (column < 0 || column >= m_columns.size() || !m_link->Active())
        return nullptr;
    return m_link->DataSet()->FindField(m_columns[column]);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const TField* f = fieldAt(index.column());
    if (!f)
        return {};
    // A field was found, so the link is active and has a dataset.
    TDataSet* ds = m_link->DataSet();
    switch (role) {
    case Qt::DisplayRole:
        return ds->RowDisplayText(index.row(), *f);
    case Qt::EditRole: {
        const QVariant v = ds->RowValue(index.row(), *f);
        return v.isNull() ? QVariant() : v;
    }
    case Qt::TextAlignmentRole:
        if (IsIntegerFieldType(f->DataType()) || IsFloatFieldType(f->DataType()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const TField* f = fieldAt(section);
    return f ? QVariant(f->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable, views open no editor even though data() answers EditRole.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
