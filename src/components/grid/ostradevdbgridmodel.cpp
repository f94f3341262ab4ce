/*
 * Presents the dataset adapter's rows through the grid's own columns. The row count, column count
 * and field lookup are cached by remap, and data finds its source cell through that lookup and the
 * grid's recordRow. Structural changes must be bracketed by beginChange and endChange, while plain
 * value changes arrive through the adapter's dataChanged signal.
 */
#include "components/grid/ostradevdbgridmodel.h"

#include "components/grid/ostradevdbgrid.h"
#include "platform/datasetmodel.h"

TOstraDevDbGridModel::TOstraDevDbGridModel(TOstraDevDbGrid* grid, TDataSetModel* source)
    : QAbstractTableModel(grid), m_grid(grid), m_source(source)
{
    connect(source, &QAbstractItemModel::dataChanged, this, &TOstraDevDbGridModel::sourceDataChanged);
    remap();
}

void TOstraDevDbGridModel::beginChange()
{
    // Only the outermost call starts the reset; inner calls just raise the counter.
    if (m_changing++ == 0)
        beginResetModel();
}

void TOstraDevDbGridModel::endChange()
{
    // An end without a begin is ignored, so the counter cannot become negative.
    if (m_changing == 0)
        return;
    if (--m_changing == 0) {
        // The caches are rebuilt before the reset ends, because views ask for the new counts as
        // soon as it does.
        remap();
        endResetModel();
    }
}

void TOstraDevDbGridModel::remap()
{
    m_sourceColumns.clear();
    // Upper-case keys make the lookup ignore case; if two adapter columns name the same field, the
    // later one wins.
    for (int i = 0; i < m_source->columnCount(); ++i)
        m_sourceColumns.insert(m_source->ColumnField(i).toUpper(), i);
    // A record being inserted takes one extra row: 5 adapter rows show as 6.
    m_rows = m_source->rowCount() + (m_grid->insertingRow() >= 0 ? 1 : 0);
    m_columns = m_grid->Columns().Count();
}

void TOstraDevDbGridModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // During a reset the caches are stale and views reload anyway.
    if (m_changing || m_columns == 0 || !topLeft.isValid() || bottomRight.row() >= m_rows)
        return;
    // Covers the full row width, since adapter and grid columns are numbered differently and
    // several grid columns may show one field.
    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), m_columns - 1));
}

int TOstraDevDbGridModel::SourceColumn(int column) const
{
    if (column < 0 || column >= m_grid->Columns().Count())
        return -1;
    return m_sourceColumns.value(m_grid->Columns()[column]->FieldName().toUpper(), -1);
}

int TOstraDevDbGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TOstraDevDbGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TOstraDevDbGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return {};
    const TOstraDevColumn* column = m_grid->Columns()[index.column()];
    // Answered before the source lookup, so columns without a field are aligned too.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(column->Alignment() | Qt::AlignVCenter));
    if (role == Qt::DisplayRole && column->IsRowIndex())
        return column->FormatIndex(index.row() + 1);
    const int src = SourceColumn(index.column());
    if (src < 0)
        return {};
    // Negative for the record being inserted, which has no adapter row yet.
    const int record = m_grid->recordRow(index.row());
    const TField* field = column->Field();
    if (record < 0 && !field)
        return {};
    // The record being inserted lives in the dataset's edit buffer, read through its fields.
    const QModelIndex srcIndex = record >= 0 ? m_source->index(record, src) : QModelIndex();
    auto value = [&] {
        if (record >= 0)
            return srcIndex.data(Qt::EditRole);
        // A null field value becomes an invalid QVariant, so callers meet one form of "empty".
        const QVariant v = field->Value();
        return v.isNull() ? QVariant() : v;
    };
    switch (role) {
    case Qt::DisplayRole:
        return record >= 0 ? srcIndex.data(role) : QVariant(field->DisplayText());
    case Qt::EditRole:
        return value();
    case Qt::CheckStateRole: {
        if (!column->IsCheckBox())
            return {};
        const TCheckBoxState s = column->CheckBoxStateOf(value(), field);
        // Any state other than checked or unchecked shows as partially checked.
        return QVariant::fromValue(s == cbChecked     ? Qt::Checked
                                   : s == cbUnchecked ? Qt::Unchecked
                                                      : Qt::PartiallyChecked);
    }
    default:
        return {};
    }
}

QVariant TOstraDevDbGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are numbered from 1, so section 0 gives 1.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole && section >= 0 && section < m_rows ? QVariant(section + 1)
                                                                           : QVariant();
    if (section < 0 || section >= m_columns)
        return {};
    const TOstraDevColumn* column = m_grid->Columns()[section];
    if (role == Qt::DisplayRole)
        return column->TitleCaption();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(column->TitleAlignment() | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TOstraDevDbGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() < m_columns && m_grid->Columns()[index.column()]->IsCheckBox())
        f |= Qt::ItemIsUserCheckable;
    return f;
}
