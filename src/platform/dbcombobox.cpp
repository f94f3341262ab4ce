/*
 * Binds two kinds of combo box to a field. The first offers fixed texts: userChange gets edit mode
 * and marks the link modified, and the text is stored later, by UpdateRecord or by the link's
 * update callback. The second fills its rows from another dataset, and choose hands the key of a
 * row to SetKeyValue, which writes it immediately. Both mark their updates of the display with
 * TShowing, so that userChange and choose return at once if they are called meanwhile.
 */
#include "platform/dbcombobox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

// --- TDBComboBox ---

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent)
{
    showOnLinkChanges();
    m_link.OnEditingChange = [this](TFieldDataLink&) {};
    m_link.OnUpdateData = [this](TFieldDataLink&) { updateData(); };
    SetStyle(csDropDown);
    connect(this, &QComboBox::activated, this, [this] { userChange(); });
}

TDBComboBox::~TDBComboBox()
{
    m_link.Detach();
}

void TDBComboBox::SetReadOnly(bool on)
{
    m_readOnly = on;
    dataChanged();
}

void TDBComboBox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    const TShowing showing(*this);
    setEditable(style == csDropDown);
    // An editable combo box may get a new line edit when the style changes. The property marks one
    // that is already connected, so a repeated SetStyle does not make userChange run twice for
    // each key.
    if (QLineEdit* edit = lineEdit(); edit && !edit->property("qvDbWatched").toBool()) {
        edit->setProperty("qvDbWatched", true);
        connect(edit, &QLineEdit::textEdited, this, [this] { userChange(); });
    }
    dataChanged();
}

QStringList TDBComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TDBComboBox::SetItems(const QStringList& items)
{
    const TShowing showing(*this);
    clear();
    addItems(items);
    // Clearing the list also dropped the selection, so the field's value is shown again.
    dataChanged();
}

QString TDBComboBox::Text() const
{
    return m_style == csDropDown ? currentText()
                                 : (currentIndex() < 0 ? QString() : itemText(currentIndex()));
}

void TDBComboBox::dataChanged()
{
    const TShowing showing(*this);
    const TField* field = Field();
    const QString shown = field ? field->Text() : QString();
    if (m_style == csDropDown) {
        // A text that is not in the list gives index -1; the line edit then takes the text itself,
        // so the field's value is still visible.
        const int index = findText(shown, Qt::MatchExactly);
        setCurrentIndex(index);
        if (lineEdit() && lineEdit()->text() != shown)
            lineEdit()->setText(shown);
        if (lineEdit())
            lineEdit()->setReadOnly(!canModify());
    } else {
        // This match ignores case: a field text "red" selects the item "Red". With no match the
        // index is -1 and nothing is selected.
        setCurrentIndex(findText(shown, Qt::MatchFixedString));
    }
}

void TDBComboBox::userChange()
{
    if (isShowing())
        return;
    // Read before the edit starts, because starting it can show the field again and overwrite the
    // choice.
    const QString chosen = Text();
    if (!m_link.Editing()) {
        if (!beginChange()) {
            dataChanged();
            return;
        }
        // Puts the user's choice back in case the start of the edit replaced it.
        const TShowing showing(*this);
        if (m_style == csDropDown)
            lineEdit()->setText(chosen);
        else
            setCurrentIndex(findText(chosen, Qt::MatchExactly));
    }
    m_link.Modified = true;
    if (OnChange)
        OnChange(this);
}

void TDBComboBox::updateData()
{
    writePending(Text());
}

void TDBComboBox::UpdateRecord()
{
    if (changePending())
        updateData();
}

void TDBComboBox::keyPressEvent(QKeyEvent* event)
{
    // While the list is open, Enter and Escape belong to QComboBox, which uses them to pick an
    // item or close the list.
    if (isEnterKey(event) && !view()->isVisible()) {
        UpdateRecord();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_link.Modified && !view()->isVisible()) {
        m_link.Reset();
        event->accept();
        return;
    }
    // A drop-down list changes its item by arrow and letter keys: refused without edit rights.
    if (m_style == csDropDownList && !canModify() && !event->text().isEmpty())
        return;
    QComboBox::keyPressEvent(event);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // The box's own popup takes the focus when it opens. That is not leaving the box, so nothing
    // is written yet.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    try {
        UpdateRecord();
    } catch (...) {
        // The link has been reset by writeField at this point; the focus returns so the user can
        // correct the value.
        setFocus();
        throw;
    }
}

// --- TDBLookupComboBox ---

class TDBLookupComboBox::ListLink : public TDataLink
{
public:
    explicit ListLink(TDBLookupComboBox& box) : m_box(box) {}

protected:
    void ActiveChanged() override { m_box.fillList(); }
    void DataSetChanged() override { m_box.fillList(); }
    // Moving to another row of the list dataset changes neither the rows nor the field's key, so
    // the list is not read again.
    void DataSetScrolled(int) override {}
    void RecordChanged(TField*) override { m_box.fillList(); }

private:
    TDBLookupComboBox& m_box;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_listLink(std::make_unique<ListLink>(*this))
{
    showOnLinkChanges();
    setEditable(false);
    setMaxVisibleItems(7);
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    m_link.Detach();
    // The list link refers to this box, so it is detached while the members that fillList uses
    // still exist.
    m_listLink->SetDataSource(nullptr);
}

void TDBLookupComboBox::SetReadOnly(bool on)
{
    m_readOnly = on;
}

TDataSource* TDBLookupComboBox::ListSource() const
{
    return m_listLink->DataSource();
}

void TDBLookupComboBox::SetListSource(TDataSource* source)
{
    m_listLink->SetDataSource(source);
    fillList();
}

void TDBLookupComboBox::SetKeyField(const QString& name)
{
    m_keyField = name;
    fillList();
}

void TDBLookupComboBox::SetListField(const QString& name)
{
    m_listField = name;
    fillList();
}

QVariant TDBLookupComboBox::KeyValue() const
{
    const TField* field = Field();
    return field ? field->Value() : QVariant();
}

void TDBLookupComboBox::fillList()
{
    const TShowing showing(*this);
    clear();
    TDataSet* list = m_listLink->DataSet();
    if (list && list->Active() && !m_keyField.isEmpty()) {
        const TField* key = list->FindField(m_keyField);
        const QString shownName = m_listField.section(QLatin1Char(';'), 0, 0).trimmed();
        // Without a ListField the keys themselves are shown. With "Name;City" only Name is looked
        // up, and an unknown name leaves the list empty.
        const TField* shownField = shownName.isEmpty() ? key : list->FindField(shownName);
        if (key && shownField) {
            const int rows = list->RecordCount();
            // Each item carries its row's key as item data, which showKey searches and choose
            // reads.
            for (int row = 0; row < rows; ++row)
                addItem(list->RowDisplayText(row, *shownField), list->RowValue(row, *key));
        }
    }
    showKey();
}

void TDBLookupComboBox::dataChanged()
{
    const TShowing showing(*this);
    showKey();
}

void TDBLookupComboBox::showKey()
{
    const TShowing showing(*this);
    const TField* field = Field();
    int index = -1;
    // Keys are compared as text, so the field and the list may hold different number types. The
    // first of several equal keys wins; a null field or an unlisted key selects nothing.
    if (field && !field->IsNull()) {
        const QString key = field->AsString();
        for (int i = 0; i < count() && index < 0; ++i)
            if (itemData(i).toString() == key)
                index = i;
    }
    setCurrentIndex(index);
}

void TDBLookupComboBox::choose(int index)
{
    if (isShowing())
        return;
    const QVariant key = index >= 0 ? itemData(index) : QVariant();
    SetKeyValue(key);
}

void TDBLookupComboBox::SetKeyValue(const QVariant& key)
{
    TField* field = Field();
    // On a refusal the box may already stand on the row the user picked, so showKey moves it back
    // to the field's key.
    if (!beginChange() || !field) {
        showKey();
        return;
    }
    // If the field refuses the key, the exception leaves from here and OnChange does not fire.
    writeField([&](TField& f) {
        if (key.isValid() && !key.isNull())
            f.SetValue(key);
        else
            f.Clear();
    });
    showKey();
    if (OnChange)
        OnChange(this);
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    // A NullValueKey of 0 switches this off. The key needs no check of edit rights here, as
    // SetKeyValue refuses through beginChange.
    if (NullValueKey != 0 && event->key() == NullValueKey) {
        SetKeyValue(QVariant());
        event->accept();
        return;
    }
    if (!canModify()) {
        // Browsing the list by keys would change the key: only navigation keys pass.
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
            QComboBox::keyPressEvent(event);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TDBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (OnCloseUp)
        OnCloseUp(this);
}
