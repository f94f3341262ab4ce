#pragma once

#include <QAbstractTableModel>
#include <QHash>

class TDataSetModel;
class TOstraDevDbGrid;

// The grid's columns over the dataset adapter: one model column per grid column (visible or
// not), record numbers for number columns and check states for check-box columns.
class TOstraDevDbGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    TOstraDevDbGridModel(TOstraDevDbGrid* grid, TDataSetModel* source);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The adapter's column showing a field, -1 when it shows none.
    int SourceColumn(int column) const;

private:
    friend class TOstraDevDbGrid;
    // Nested changes of the columns or the adapter make one reset.
    void beginChange();
    void endChange();
    void remap();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    TOstraDevDbGrid* m_grid;
    TDataSetModel* m_source;
    QHash<QString, int> m_sourceColumns;
    int m_rows = 0;
    int m_columns = 0;
    int m_changing = 0;
};
