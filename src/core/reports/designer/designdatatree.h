#pragma once

#include <QTreeWidget>

class TReport;

// The report data sets with their fields, the variables and the functions a template can use.
// A field dragged onto a band becomes a text bound to it; a variable or function a text with
// it. The text editor inserts an entry with a double click.
class TDesignDataTree : public QTreeWidget
{
public:
    explicit TDesignDataTree(QWidget* parent = nullptr);

    // Lists what the report offers now; built again only when that changed (a data set a preview
    // made, a variable the XML brought), so scrolling and folding stay.
    void Fill(const TReport& report);
    // The expression an entry stands for (<Kundenliste."Name">, <Date>, FormatFloat()), empty
    // for headings.
    static QString ExpressionOf(const QTreeWidgetItem* item);
    // The entry of a field (by its name, whatever the entry adds to it), variable or function.
    QTreeWidgetItem* FindEntry(const QString& parent, const QString& name) const;

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    QStringList m_listed;
};
