#pragma once

#include "core/reports/designer/designproperties.h"

#include <QTableWidget>

#include <functional>

// The property table: a caption and a value per row. Yes/no values are check boxes, choices
// drop-down lists, lengths millimetres; a memo's text and a picture open their own dialogs
// (OnEditSpecial). A typed value reaches OnCommit once the editor is closed; a refused value
// shows its reason and the table shows the value kept.
class TDesignPropertyTable : public QTableWidget
{
public:
    explicit TDesignPropertyTable(QWidget* parent = nullptr);

    void Show(const std::vector<TDesignProperty>& properties,
              const std::function<QVariant(const QString&)>& value);
    // The shown values again, for the same properties.
    void RefreshValues(const std::function<QVariant(const QString&)>& value);
    const std::vector<TDesignProperty>& Properties() const { return m_properties; }
    int RowOf(const QString& key) const;
    const TDesignProperty* PropertyAt(int row) const;

    // What the shown properties belong to, as the owner describes it; a commit carries the one
    // that was shown when the value was typed, whatever is selected by the time it arrives.
    QStringList Target;
    std::function<void(const QStringList& target, const QString& key, const QVariant& value)> OnCommit;
    std::function<void(const QString& key)> OnEditSpecial;
    // Choices of the data set and field rows.
    std::function<QStringList()> DataSetNames;
    std::function<QStringList()> FieldNames;

    // Turns a typed text into the row's value and commits it (later, outside the editor).
    void CommitText(int row, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void commit(const QString& key, const QVariant& value);
    void itemChangedByUser(QTableWidgetItem* item);

    std::vector<TDesignProperty> m_properties;
    bool m_filling = false;
};
