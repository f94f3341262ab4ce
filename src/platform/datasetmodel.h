#pragma once

#include "platform/datasource.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

// A grid's view of a dataset: one row per visible record, one column per visible field (or
// per field named in SetColumns). The model follows the dataset through a data link.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSetModel(TDataSource* source, QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // Field names shown as columns; empty: all visible fields.
    void SetColumns(const QStringList& fieldNames);
    QString ColumnField(int column) const;
    // The dataset's current record as a model row, -1 without one.
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void CurrentRowChanged(int row);

private:
    class Link;
    friend class Link;
    void reset();
    void recordChanged();
    TField* fieldAt(int column) const;

    std::unique_ptr<Link> m_link;
    QStringList m_requested;
    QStringList m_columns;
    int m_rows = 0;
};
