/*
 * Keeps two kinds of button group in step with a current item index. In the radio group, clicks
 * and SetItemIndex() meet in clicked(), which writes the item's value to the bound field and reads
 * the selection back through dataChanged(), or, without a data source, sets it directly;
 * showIndex() is the one place that sets the check marks. The push-button column has no field
 * behind it: a click sets the index first and then calls the handlers.
 */
#include "platform/dbradiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : TDBRadioGroup(QString(), parent) {}

TDBRadioGroup::TDBRadioGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    showOnLinkChanges();
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false); // lets no item be selected
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setVerticalSpacing(2);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { clicked(id); });
}

TDBRadioGroup::~TDBRadioGroup()
{
    m_link.Detach();
}

void TDBRadioGroup::SetReadOnly(bool on)
{
    m_readOnly = on;
}

void TDBRadioGroup::SetItems(const QStringList& items)
{
    m_items = items;
    rebuild();
}

void TDBRadioGroup::SetValues(const QStringList& values)
{
    m_values = values;
    dataChanged();
}

void TDBRadioGroup::SetColumns(int columns)
{
    m_columns = std::max(1, columns);
    rebuild();
}

QString TDBRadioGroup::Value(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    return index < m_values.size() ? m_values[index] : m_items[index];
}

QRadioButton* TDBRadioGroup::Button(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

void TDBRadioGroup::rebuild()
{
    // Deleting a button also takes it out of the layout and the button group, so neither keeps a
    // stale entry.
    for (QRadioButton* button : m_buttons)
        delete button;
    m_buttons.clear();
    // Rounds up, and items fill column by column: 5 items in 2 columns give (5 + 1) / 2 = 3 rows,
    // so item 3 lands in row 0 of column 1.
    const int rows = (int(m_items.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new QRadioButton(m_items[i], this);
        button->setObjectName(objectName() + QStringLiteral("_") + QString::number(i));
        m_group->addButton(button, i);
        m_layout->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
        m_buttons.push_back(button);
    }
    if (Field())
        dataChanged();
    else
        showIndex(m_itemIndex < m_items.size() ? m_itemIndex : -1);
}

void TDBRadioGroup::dataChanged()
{
    const TField* field = Field();
    // Without a data source the current selection stays; with a source but no field, or with a
    // null field, no item is selected.
    if (!field && !m_link.DataSource())
        return;
    int index = -1;
    if (field && !field->IsNull()) {
        const QString text = field->Text();
        for (int i = 0; i < m_items.size() && index < 0; ++i)
            if (Value(i) == text)
                index = i;
    }
    showIndex(index);
}

void TDBRadioGroup::showIndex(int index)
{
    m_itemIndex = index;
    // Sets every button, since the group is not exclusive and a click on a checked button would
    // otherwise leave it unchecked.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(int(i) == index);
}

void TDBRadioGroup::SetItemIndex(int index)
{
    if (index == m_itemIndex)
        return;
    clicked(index);
}

void TDBRadioGroup::clicked(int index)
{
    TField* field = Field();
    if (m_link.DataSource()) {
        if (!field || !beginChange()) {
            // The click has already toggled a button, so the marks go back to what the field
            // holds, and no handler is called.
            dataChanged();
            return;
        }
        writeText(Value(index));
        // Reads the selection back from the field: if items 1 and 3 share a value, a click on 3
        // marks 1.
        dataChanged();
    } else {
        showIndex(index);
    }
    if (OnClick)
        OnClick(this);
    if (OnChange)
        OnChange(this);
}

// --- TButtonGroup ---

TButtonGroup::TButtonGroup(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch stays last because AddItem() inserts before it, which keeps the buttons at the
    // top.
    layout->addStretch();
}

int TButtonGroup::AddItem(const QString& caption, const QString& hint)
{
    auto* button = new QPushButton(caption, this);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setFixedHeight(m_buttonHeight);
    const int index = Count();
    button->setObjectName(objectName() + QStringLiteral("_") + QString::number(index));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(index, button);
    // The captured index stays right because buttons are only ever appended.
    connect(button, &QPushButton::clicked, this, [this, index] { clicked(index); });
    m_buttons.push_back(button);
    return index;
}

QAbstractButton* TButtonGroup::Button(int index) const
{
    return index >= 0 && index < Count() ? m_buttons[size_t(index)] : nullptr;
}

void TButtonGroup::SetButtonHeight(int height)
{
    m_buttonHeight = height;
    for (QAbstractButton* button : m_buttons)
        button->setFixedHeight(height);
}

void TButtonGroup::SetItemIndex(int index)
{
    m_itemIndex = index >= 0 && index < Count() ? index : -1;
    // Also re-checks the current button after a second click toggled it off; setChecked() does not
    // emit clicked, so no handler runs.
    for (int i = 0; i < Count(); ++i)
        m_buttons[size_t(i)]->setChecked(i == m_itemIndex);
}

void TButtonGroup::clicked(int index)
{
    SetItemIndex(index);
    if (OnButtonClicked)
        OnButtonClicked(this, index);
    if (OnClick)
        OnClick(this);
}
