#include "platform/dbedit.h"

#include <QKeyEvent>
#include <QTextCursor>

#include <optional>

namespace {

// Marks the control's own changes of its text, so they are not taken for the user's.
class ShowingScope
{
public:
    explicit ShowingScope(int& counter) : m_counter(counter) { ++m_counter; }
    ~ShowingScope() { --m_counter; }
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;

private:
    int& m_counter;
};

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Runs the key filter on a typed character. False: the filter dropped the key. A replaced
// character comes back in `event`'s place as `replaced`.
bool filterKey(const TKeyPressEvent& filter, QObject* sender, QKeyEvent* event,
               std::optional<QKeyEvent>& replaced)
{
    const QString text = event->text();
    if (!filter || text.size() != 1 || !text[0].isPrint())
        return true;
    QChar key = text[0];
    filter(sender, key);
    if (key.isNull())
        return false;
    if (key != text[0])
        replaced.emplace(QEvent::KeyPress, event->key(), event->modifiers(), QString(key));
    return true;
}

} // namespace

// --- shared part ---

bool TDBEditLink::canModify() const
{
    const TField* field = Field();
    if (m_readOnly || !field || field->ReadOnly || field->FieldKind() == fkCalculated)
        return false;
    const TDataSet* dataSet = field->DataSet();
    return dataSet && dataSet->CanModify();
}

bool TDBEditLink::beginChange()
{
    return canModify() && m_link.Edit();
}

void TDBEditLink::writeText(const QString& text)
{
    TField* field = Field();
    if (!field)
        return;
    try {
        field->SetText(text);
    } catch (...) {
        // The field keeps its value; so does the control.
        m_link.Reset();
        throw;
    }
    m_link.Modified = false;
}

// --- TDBEdit ---

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    m_link.OnDataChange = [this](TFieldDataLink&) { dataChanged(); };
    m_link.OnEditingChange = [this](TFieldDataLink&) { applyReadOnly(); };
    m_link.OnUpdateData = [this](TFieldDataLink&) { updateData(); };
    m_link.OnActiveChange = [this](TFieldDataLink&) { dataChanged(); };
    connect(this, &QLineEdit::textEdited, this, [this] { textEditedByUser(); });
    dataChanged();
}

TDBEdit::~TDBEdit()
{
    m_link.Detach();
}

void TDBEdit::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    dataChanged();
}

void TDBEdit::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
    dataChanged();
}

void TDBEdit::SetReadOnly(bool on)
{
    m_readOnly = on;
    applyReadOnly();
}

void TDBEdit::SetMaxLength(int length)
{
    m_maxLength = length;
    applyMaxLength();
}

void TDBEdit::applyReadOnly()
{
    setReadOnly(!canModify());
}

void TDBEdit::applyMaxLength()
{
    const TField* field = Field();
    int length = m_maxLength;
    if (length <= 0)
        length = field && IsStringFieldType(field->DataType()) && field->Size() > 0 ? field->Size() : 32767;
    if (maxLength() != length)
        setMaxLength(length);
}

void TDBEdit::dataChanged()
{
    const ShowingScope showing(m_showing);
    applyMaxLength();
    applyReadOnly();
    const TField* field = Field();
    const QString shown = !field ? QString() : hasFocus() ? field->Text() : field->DisplayText();
    if (text() != shown)
        setText(shown);
}

void TDBEdit::textEditedByUser()
{
    if (m_showing)
        return;
    if (!m_link.Editing()) {
        // Starting the edit may show the record again; the user's text is put back after it.
        const QString typed = text();
        const int cursor = cursorPosition();
        if (!beginChange()) {
            dataChanged();
            return;
        }
        const ShowingScope showing(m_showing);
        if (text() != typed) {
            setText(typed);
            setCursorPosition(cursor);
        }
    }
    m_link.Modified = true;
    if (OnChange)
        OnChange(this);
}

void TDBEdit::updateData()
{
    if (!m_link.Modified)
        return;
    writeText(text());
}

void TDBEdit::UpdateRecord()
{
    if (m_link.Modified && m_link.Editing())
        updateData();
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link.Modified) {
        m_link.Reset();
        selectAll();
        event->accept();
        return;
    }
    if (isEnter(event)) {
        UpdateRecord();
        selectAll();
        event->accept();
        return;
    }
    std::optional<QKeyEvent> replaced;
    if (!filterKey(OnKeyPress, this, event, replaced)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(replaced ? &*replaced : event);
    if (replaced)
        event->setAccepted(replaced->isAccepted());
}

void TDBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!m_link.Modified)
        dataChanged();
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    try {
        UpdateRecord();
    } catch (...) {
        setFocus();
        selectAll();
        throw;
    }
    if (!m_link.Modified)
        dataChanged();
}

// --- TDBMemo ---

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    m_link.OnDataChange = [this](TFieldDataLink&) { dataChanged(); };
    m_link.OnEditingChange = [this](TFieldDataLink&) { applyReadOnly(); };
    m_link.OnUpdateData = [this](TFieldDataLink&) { updateData(); };
    m_link.OnActiveChange = [this](TFieldDataLink&) { dataChanged(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { textChangedByUser(); });
    dataChanged();
}

TDBMemo::~TDBMemo()
{
    m_link.Detach();
}

void TDBMemo::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    dataChanged();
}

void TDBMemo::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
    dataChanged();
}

void TDBMemo::SetReadOnly(bool on)
{
    m_readOnly = on;
    applyReadOnly();
}

void TDBMemo::applyReadOnly()
{
    setReadOnly(!canModify());
}

void TDBMemo::dataChanged()
{
    const ShowingScope showing(m_showing);
    applyReadOnly();
    const TField* field = Field();
    const QString shown = field ? field->Text() : QString();
    if (toPlainText() != shown)
        setPlainText(shown);
}

void TDBMemo::textChangedByUser()
{
    if (m_showing)
        return;
    QString typed = toPlainText();
    int cursor = textCursor().position();
    if (MaxLength > 0 && typed.size() > MaxLength) {
        typed.truncate(MaxLength);
        cursor = std::min(cursor, int(typed.size()));
    }
    if (!m_link.Editing() && !beginChange()) {
        dataChanged();
        return;
    }
    if (toPlainText() != typed) {
        const ShowingScope showing(m_showing);
        setPlainText(typed);
        QTextCursor c = textCursor();
        c.setPosition(cursor);
        setTextCursor(c);
    }
    m_link.Modified = true;
    if (OnChange)
        OnChange(this);
}

void TDBMemo::updateData()
{
    if (!m_link.Modified)
        return;
    writeText(toPlainText());
}

void TDBMemo::UpdateRecord()
{
    if (m_link.Modified && m_link.Editing())
        updateData();
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link.Modified) {
        m_link.Reset();
        event->accept();
        return;
    }
    std::optional<QKeyEvent> replaced;
    if (!filterKey(OnKeyPress, this, event, replaced)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(replaced ? &*replaced : event);
    if (replaced)
        event->setAccepted(replaced->isAccepted());
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    try {
        UpdateRecord();
    } catch (...) {
        setFocus();
        throw;
    }
}

// --- TDBText ---

TDBText::TDBText(QWidget* parent) : QLabel(parent)
{
    m_link.OnDataChange = [this](TFieldDataLink&) { dataChanged(); };
    m_link.OnActiveChange = [this](TFieldDataLink&) { dataChanged(); };
}

TDBText::~TDBText()
{
    m_link.Detach();
}

void TDBText::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    dataChanged();
}

void TDBText::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
    dataChanged();
}

void TDBText::dataChanged()
{
    const TField* field = Field();
    setText(field ? field->DisplayText() : QString());
}
