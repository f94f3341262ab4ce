/*
 * Fills a two-column grid with captions and values and turns what the user types, picks or ticks
 * into queued OnCommit calls. Show builds the rows and RefreshValues writes the values; both raise
 * m_filling meanwhile, so that their own writes are not taken for user input. Text goes from the
 * delegate through CommitText to commit, a tick goes through itemChangedByUser to commit, and memo
 * texts and pictures leave through OnEditSpecial. A row's number is its index into m_properties,
 * so the rows must stay in the order Show was given.
 */
#include "core/reports/designer/designpropertytable.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// Kinds that cannot be edited in the cell: Show leaves out their editable flag, and a double click
// or Return goes to OnEditSpecial instead.
bool isSpecial(TPropertyKind kind)
{
    return kind == TPropertyKind::Lines || kind == TPropertyKind::Picture;
}

bool isList(TPropertyKind kind)
{
    return kind == TPropertyKind::Choice || kind == TPropertyKind::Color || kind == TPropertyKind::FontName ||
           kind == TPropertyKind::DataSet || kind == TPropertyKind::DataField;
}

// Hands the editor's text to CommitText and does not write it into the cell. The cell therefore
// keeps its old text until RefreshValues runs, and a refused value needs no undoing.
class TPropertyDelegate : public QStyledItemDelegate
{
public:
    explicit TPropertyDelegate(TDesignPropertyTable* table) : QStyledItemDelegate(table), m_table(table) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const TDesignProperty* p = m_table->PropertyAt(index.row());
        if (!p || index.column() != 1)
            return nullptr;
        if (!isList(p->Kind))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("ComboBox_Property"));
        QStringList items;
        switch (p->Kind) {
        case TPropertyKind::Choice:
            items = p->Choices;
            break;
        case TPropertyKind::Color:
            items = ColorChoices();
            combo->setEditable(true);
            break;
        case TPropertyKind::FontName:
            items = ReportFontNames();
            combo->setEditable(true);
            break;
        case TPropertyKind::DataSet:
            // The empty entry lets the user take the data set away again.
            items << QString();
            if (m_table->DataSetNames)
                items << m_table->DataSetNames();
            break;
        case TPropertyKind::DataField:
            items << QString();
            if (m_table->FieldNames)
                items << m_table->FieldNames();
            combo->setEditable(true);
            break;
        default:
            break;
        }
        combo->addItems(items);
        // A pick is taken at once.
        connect(combo, &QComboBox::activated, combo, [this, combo] {
            // createEditor is const but the two signals are not, hence the cast. commitData must
            // come first: the view answers it with setModelData, which still reads the combo box.
            auto* self = const_cast<TPropertyDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::DisplayRole).toString();
            // A text outside the list, such as another font family, goes into the edit line of an
            // editable box. Leaving the editor untouched then gives back the same text, which
            // CommitText ignores.
            const int i = combo->findText(text);
            if (i >= 0)
                combo->setCurrentIndex(i);
            else if (combo->isEditable())
                combo->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            text = line->text();
        else
            return;
        m_table->CommitText(index.row(), text);
    }

private:
    TDesignPropertyTable* m_table;
};

} // namespace

TDesignPropertyTable::TDesignPropertyTable(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("Grid_Properties"));
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Wert")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new TPropertyDelegate(this));
    // The signal also fires for writes by the program, so itemChangedByUser has to sort those out.
    connect(this, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { itemChangedByUser(item); });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const TDesignProperty* p = PropertyAt(row);
        if (p && isSpecial(p->Kind) && OnEditSpecial)
            OnEditSpecial(p->Key);
    });
}

void TDesignPropertyTable::Show(const std::vector<TDesignProperty>& properties,
                                const std::function<QVariant(const QString&)>& value)
{
    m_filling = true;
    m_properties = properties;
    // Going through zero rows deletes the old items, so no cell keeps flags or a check box from
    // the object shown before.
    setRowCount(0);
    setRowCount(int(properties.size()));
    for (int row = 0; row < int(properties.size()); ++row) {
        const TDesignProperty& p = properties[size_t(row)];
        auto* caption = new QTableWidgetItem(p.Caption);
        caption->setFlags(Qt::ItemIsEnabled);
        setItem(row, 0, caption);
        auto* cell = new QTableWidgetItem;
        // Without the editable flag no text editor opens over the check box; a tick arrives
        // through itemChanged.
        if (p.Kind == TPropertyKind::Bool)
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        else if (isSpecial(p.Kind))
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        else
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        setItem(row, 1, cell);
    }
    m_filling = false;
    // m_filling is a plain flag and not a counter. RefreshValues sets and clears it itself, so it
    // is called after the flag has been lowered here, not nested inside.
    RefreshValues(value);
    resizeColumnToContents(0);
}

void TDesignPropertyTable::RefreshValues(const std::function<QVariant(const QString&)>& value)
{
    m_filling = true;
    for (int row = 0; row < int(m_properties.size()); ++row) {
        const TDesignProperty& p = m_properties[size_t(row)];
        QTableWidgetItem* cell = item(row, 1);
        const QVariant v = value(p.Key);
        if (p.Kind == TPropertyKind::Bool)
            cell->setCheckState(v.toBool() ? Qt::Checked : Qt::Unchecked);
        cell->setText(PropertyText(p, v));
    }
    m_filling = false;
}

int TDesignPropertyTable::RowOf(const QString& key) const
{
    for (int row = 0; row < int(m_properties.size()); ++row)
        if (m_properties[size_t(row)].Key == key)
            return row;
    return -1;
}

// The pointer leads into m_properties and holds only until the next Show. A row outside the list,
// such as the -1 from RowOf or from an empty selection, gives nullptr.
const TDesignProperty* TDesignPropertyTable::PropertyAt(int row) const
{
    return row >= 0 && row < int(m_properties.size()) ? &m_properties[size_t(row)] : nullptr;
}

void TDesignPropertyTable::CommitText(int row, const QString& text)
{
    const TDesignProperty* p = PropertyAt(row);
    // An unchanged text commits nothing, so opening and closing an editor does not count as a
    // change.
    if (!p || (item(row, 1) && item(row, 1)->text() == text))
        return;
    // A copy, since Show may replace the list that p points into.
    const TDesignProperty property = *p;
    try {
        // If the text cannot be read, the exception skips commit and OnCommit hears nothing of it.
        commit(property.Key, PropertyValueFromText(property, text));
    } catch (const Exception& e) {
        const QString message = e.Message();
        // After the editor has closed, so that the message does not end the editing again.
        QMetaObject::invokeMethod(
            this, [message] { MessageDlg(message, mtError, mbOK); }, Qt::QueuedConnection);
    }
}

// Target is copied now, not when the call is delivered. If a value is typed for one object and a
// click then shows another, the queued call still names the first. With the table as context
// object, Qt drops the call if the table is deleted before.
void TDesignPropertyTable::commit(const QString& key, const QVariant& value)
{
    // The table is filled again by the change; the editor must be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, target = Target, key, value] {
            if (OnCommit)
                OnCommit(target, key, value);
        },
        Qt::QueuedConnection);
}

void TDesignPropertyTable::itemChangedByUser(QTableWidgetItem* changed)
{
    // Skips the writes of Show and RefreshValues, and the caption column.
    if (m_filling || changed->column() != 1)
        return;
    const TDesignProperty* p = PropertyAt(changed->row());
    if (p && p->Kind == TPropertyKind::Bool)
        commit(p->Key, changed->checkState() == Qt::Checked);
}

void TDesignPropertyTable::keyPressEvent(QKeyEvent* event)
{
    const TDesignProperty* p = PropertyAt(currentRow());
    if (p &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2)) {
        // Handled before the base class, for which these keys would mean opening an editor. The
        // key is used up here even when OnEditSpecial is not set.
        if (isSpecial(p->Kind)) {
            if (OnEditSpecial)
                OnEditSpecial(p->Key);
            return;
        }
        if (p->Kind == TPropertyKind::Bool) {
            QTableWidgetItem* cell = item(currentRow(), 1);
            // Changing the state fires itemChanged with m_filling off, so the key commits by the
            // same path as a mouse click. This works from the caption column too, as the cell is
            // fetched from column 1.
            cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}
