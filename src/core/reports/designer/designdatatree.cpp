/*
 * Builds the designer's tree of data fields, variables and functions and turns a dragged entry
 * into MIME data for the report. Fill gathers what the report offers into a flat list of strings,
 * compares it with the list of the last build and rebuilds the tree only on a difference. Each
 * entry carries its expression, data set and field in item roles, which ExpressionOf, FindEntry
 * and mimeData read back. Headings carry none of these, and that is how they are told apart from
 * entries.
 */
#include "core/reports/designer/designdatatree.h"

#include "core/reports/designer/reportdesignview.h"
#include "platform/dataset.h"
#include "platform/report/report.h"

#include <QHeaderView>
#include <QMimeData>

namespace {

// Stored in column 0. The caption cannot stand in for them, because a field's caption may have its
// description added.
enum Role
{
    DataSetRole = Qt::UserRole,
    FieldRole,
    ExpressionRole
};

// One fixed entry: the name is shown and goes into the expression, the hint becomes the tooltip.
// Names are read as Latin-1 and hints as UTF-8, so a name must stay plain ASCII.
struct BuiltIn
{
    const char* name;
    const char* hint;
};
const BuiltIn kVariables[] = {
    {"Date", "Datum"},  {"Time", "Uhrzeit"},           {"Now", "Datum und Uhrzeit"},
    {"Page#", "Seite"}, {"TotalPages#", "Seitenzahl"}, {"Line#", "Zeilennummer im Datenband"},
};
const BuiltIn kFunctions[] = {
    {"IIF", "IIF(Bedingung, Dann, Sonst)"},
    {"FormatFloat", "FormatFloat(Format, Zahl)"},
    {"FormatDateTime", "FormatDateTime(Format, Datum)"},
    {"Format", "Format(Format, Wert)"},
    {"DateToStr", "DateToStr(Datum)"},
    {"TimeToStr", "TimeToStr(Zeit)"},
    {"IntToStr", "IntToStr(Zahl)"},
    {"FloatToStr", "FloatToStr(Zahl)"},
    {"VarToStr", "VarToStr(Wert)"},
    {"Trim", "Trim(Text)"},
    {"UpperCase", "UpperCase(Text)"},
    {"LowerCase", "LowerCase(Text)"},
    {"Length", "Length(Text)"},
    {"Copy", "Copy(Text, Position, Anzahl)"},
    {"Round", "Round(Zahl)"},
    {"SUM", "SUM(Ausdruck, Band)"},
    {"COUNT", "COUNT(Band)"},
    {"AVG", "AVG(Ausdruck, Band)"},
    {"MIN", "MIN(Ausdruck, Band)"},
    {"MAX", "MAX(Ausdruck, Band)"},
};

// Variables and functions leave dataSet and field empty; FindEntry then compares their caption
// instead of a field name.
QTreeWidgetItem* entry(QTreeWidgetItem* parent, const QString& text, const QString& expression,
                       const QString& dataSet = QString(), const QString& field = QString())
{
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, ExpressionRole, expression);
    item->setData(0, DataSetRole, dataSet);
    item->setData(0, FieldRole, field);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

QTreeWidgetItem* heading(QTreeWidget* tree, const QString& text)
{
    auto* item = new QTreeWidgetItem(tree, {text});
    // Neither selectable nor draggable, so a heading cannot start a drag.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

TDesignDataTree::TDesignDataTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TreeView_Data"));
    setHeaderLabels({QStringLiteral("Daten")});
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Works in two passes: the first collects names and the comparison list without touching the tree,
// the second builds the items from what was collected.
void TDesignDataTree::Fill(const TReport& report)
{
    std::vector<std::pair<const TReportDataSet*, QStringList>> dataSets;
    QStringList listed;
    for (const TReportDataSet* rds : report.DataSets()) {
        QStringList fields;
        if (TDataSet* ds = rds->DataSet) {
            fields = ds->FieldNames();
            // A data set that names no fields may still have field definitions; their names are
            // taken instead.
            if (fields.isEmpty())
                for (int i = 0; i < ds->FieldDefs().Count(); ++i)
                    fields << ds->FieldDefs()[i].Name;
        }
        dataSets.emplace_back(rds, fields);
        // A data set Kunden with the fields Name and Ort gives "Kunden:Name,Ort". Descriptions,
        // variables and functions use other separators, so the kinds stay distinct in one list.
        // Anything more the tree is to show must be added to this list too, or a change in it goes
        // unnoticed.
        listed << rds->objectName() + QLatin1Char(':') + fields.join(QLatin1Char(','));
        for (auto it = rds->FieldDescriptions.cbegin(); it != rds->FieldDescriptions.cend(); ++it)
            listed << rds->objectName() + QLatin1Char('.') + it.key() + QLatin1Char('=') + it.value();
    }
    for (const auto& v : report.Template().Variables)
        listed << QLatin1Char('<') + v.Name;
    for (const TReportFunction& f : report.Functions())
        listed << f.Category + QLatin1Char('(') + f.Name;
    // A report without data sets, variables or functions gives an empty list, equal to the initial
    // m_listed. The item count makes the first call build the tree all the same, so the fixed
    // entries appear.
    if (topLevelItemCount() > 0 && listed == m_listed)
        return;
    m_listed = listed;

    // Deletes all items, so item pointers taken from FindEntry before a rebuild are no longer
    // valid.
    clear();
    QTreeWidgetItem* sets = heading(this, QStringLiteral("Datensätze"));
    for (const auto& [rds, fields] : dataSets) {
        const QString name = rds->objectName();
        auto* set = new QTreeWidgetItem(sets, {name});
        set->setFlags(Qt::ItemIsEnabled);
        for (const QString& f : fields) {
            // A field the data set fills only on request says so where it is picked.
            const QString description = rds->FieldDescriptions.value(f);
            QTreeWidgetItem* item = entry(
                set, description.isEmpty() ? f : f + QStringLiteral(" (") + description + QLatin1Char(')'),
                QStringLiteral("<%1.\"%2\">").arg(name, f), name, f);
            // Its hover holds the whole line, which the tree's width may cut.
            if (!description.isEmpty())
                item->setToolTip(0, item->text(0));
        }
    }
    QTreeWidgetItem* variables = heading(this, QStringLiteral("Variablen"));
    for (const auto& v : kVariables)
        entry(variables, QString::fromLatin1(v.name), QStringLiteral("<%1>").arg(QString::fromLatin1(v.name)))
            ->setToolTip(0, QString::fromUtf8(v.hint));
    for (const auto& v : report.Template().Variables)
        entry(variables, v.Name, QStringLiteral("<%1>").arg(v.Name));
    QTreeWidgetItem* functions = heading(this, QStringLiteral("Funktionen"));
    QTreeWidgetItem* general = new QTreeWidgetItem(functions, {QStringLiteral("Allgemein")});
    general->setFlags(Qt::ItemIsEnabled);
    for (const auto& f : kFunctions)
        entry(general, QString::fromLatin1(f.name), QString::fromLatin1(f.name) + QStringLiteral("()"))
            ->setToolTip(0, QString::fromUtf8(f.hint));
    QHash<QString, QTreeWidgetItem*> categories;
    for (const TReportFunction& f : report.Functions()) {
        const QString category = f.Category.isEmpty() ? QStringLiteral("Weitere") : f.Category;
        // A reference into the hash: assigning node below stores the new heading, so later
        // functions of the same category join it.
        QTreeWidgetItem*& node = categories[category];
        if (!node) {
            node = new QTreeWidgetItem(functions, {category});
            node->setFlags(Qt::ItemIsEnabled);
        }
        entry(node, f.Name, f.Name + QStringLiteral("()"))->setToolTip(0, f.Declaration);
    }
    // Only the data sets and their fields start unfolded; variables and functions stay folded
    // after a rebuild.
    expandItem(sets);
    for (int i = 0; i < sets->childCount(); ++i)
        expandItem(sets->child(i));
}

QString TDesignDataTree::ExpressionOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, ExpressionRole).toString() : QString();
}

QTreeWidgetItem* TDesignDataTree::FindEntry(const QString& parent, const QString& name) const
{
    // The iterator takes a non-const tree, hence the cast; nothing is changed here.
    for (QTreeWidgetItemIterator it(const_cast<TDesignDataTree*>(this)); *it; ++it) {
        const QString field = (*it)->data(0, FieldRole).toString();
        // The parent's caption must match as well, as two data sets may both have a field Name.
        // Top-level headings have no parent and are never returned.
        if ((field.isEmpty() ? (*it)->text(0) : field) == name && (*it)->parent() &&
            (*it)->parent()->text(0) == parent)
            return *it;
    }
    return nullptr;
}

QStringList TDesignDataTree::mimeTypes() const
{
    return {QString::fromLatin1(kReportDataMimeType)};
}

QMimeData* TDesignDataTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // With nullptr Qt starts no drag.
    if (items.isEmpty() || ExpressionOf(items.first()).isEmpty())
        return nullptr;
    const QTreeWidgetItem* item = items.first();
    // The brackets mark the expression inside a report text: the field Name of Kunden is handed
    // over as [<Kunden."Name">].
    return ReportDataMime(item->data(0, DataSetRole).toString(), item->data(0, FieldRole).toString(),
                          QLatin1Char('[') + ExpressionOf(item) + QLatin1Char(']'));
}
