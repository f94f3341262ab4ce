/*
 * Lets text controls show and edit a field through a shared base. Changes of the link call the
 * control's dataChanged, and texts are stored through writeField, which clears the Modified mark
 * on success. In the one-line and multi-line edits a user's change first gets edit mode from
 * beginChange and then sets Modified; Enter, loss of focus or the link's update callback stores
 * the text later, and Escape resets the link. The change handlers ignore what happens inside a
 * TShowing scope. The label has a link of its own and only displays.
 */
#include "platform/dbedit.h"

#include "platform/textcut.h"

#include <QKeyEvent>
#include <QTextCursor>

#include <optional>

namespace {

// Runs the key filter on a typed character. False: the filter dropped the key. A replaced
// character comes back in `event`'s place as `replaced`.
bool filterKey(const TKeyPressEvent& filter, QObject* sender, QKeyEvent* event,
               std::optional<QKeyEvent>& replaced)
{
    const QString text = event->text();
    // Only a single printable character is filtered. Backspace, arrow keys and characters made of
    // two QChars go to the control unfiltered.
    if (!filter || text.size() != 1 || !text[0].isPrint())
        return true;
    QChar key = text[0];
    filter(sender, key);
    if (key.isNull())
        return false;
    // Key code and modifiers stay those of the pressed key; only the text differs. If the filter
    // turns "," into ".", the control inserts ".".
    if (key != text[0])
        replaced.emplace(QEvent::KeyPress, event->key(), event->modifiers(), QString(key));
    return true;
}

// Runs the key filter, then the control's own handling of the key or of its replacement.
template <typename Handle>
void handleFilteredKey(const TKeyPressEvent& filter, QObject* sender, QKeyEvent* event, Handle&& handle)
{
    std::optional<QKeyEvent> replaced;
    if (!filterKey(filter, sender, event, replaced)) {
        // A dropped key counts as handled, otherwise Qt would offer it to the parent widget.
        event->accept();
        return;
    }
    handle(replaced ? &*replaced : event);
    // Qt looks at the original event to decide whether to pass the key on, so the outcome of the
    // replacement is copied back.
    if (replaced)
        event->setAccepted(replaced->isAccepted());
}

} // namespace

// --- shared part ---

void TDBEditLink::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    dataChanged();
}

void TDBEditLink::SetDataField(const QString& name)
{
    m_link.SetFieldName(name);
    dataChanged();
}

void TDBEditLink::showOnLinkChanges()
{
    m_link.OnDataChange = [this](TFieldDataLink&) { dataChanged(); };
    m_link.OnActiveChange = [this](TFieldDataLink&) { dataChanged(); };
}

bool TDBEditLink::isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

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
    // The rights are checked first, so a read-only control does not put the dataset into edit.
    return canModify() && m_link.Edit();
}

void TDBEditLink::writeText(const QString& text)
{
    writeField([&](TField& field) { field.SetText(text); });
}

void TDBEditLink::writePending(const QString& text)
{
    if (m_link.Modified)
        writeText(text);
}

// --- TDBEdit ---

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    showOnLinkChanges();
    m_link.OnEditingChange = [this](TFieldDataLink&) { applyReadOnly(); };
    m_link.OnUpdateData = [this](TFieldDataLink&) { updateData(); };
    connect(this, &QLineEdit::textEdited, this, [this] { textEditedByUser(); });
    dataChanged();
}

TDBEdit::~TDBEdit()
{
    // Detached here, while the control is still whole, because the link's callbacks use its
    // members.
    m_link.Detach();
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

int TDBEdit::characterLimit() const
{
    // An explicit limit wins over the field's size: with MaxLength 0 a string field of size 40
    // gives 40, and a number field gives 32767.
    if (m_maxLength > 0)
        return m_maxLength;
    const TField* field = Field();
    return field && IsStringFieldType(field->DataType()) && field->Size() > 0 ? field->Size() : 32767;
}

void TDBEdit::applyMaxLength()
{
    SetMaxCharacters(this, characterLimit());
}

void TDBEdit::dataChanged()
{
    const TShowing showing(*this);
    applyMaxLength();
    applyReadOnly();
    const TField* field = Field();
    const QString shown = !field ? QString() : hasFocus() ? field->Text() : field->DisplayText();
    // Setting an equal text would still move the cursor to the end and clear the undo history.
    if (text() != shown)
        setText(shown);
}

void TDBEdit::textEditedByUser()
{
    if (isShowing())
        return;
    {
        const TShowing showing(*this);
        KeepWithinCharacters(this, characterLimit());
    }
    // A key refused at the limit changes nothing and starts no edit.
    if (!m_link.Editing() && Field() && text() == Field()->Text())
        return;
    if (!m_link.Editing()) {
        // Starting the edit may show the record again; the user's text is put back after it.
        const QString typed = text();
        // Saved together with the text, since setText moves the cursor to the end.
        const int cursor = cursorPosition();
        bool started = false;
        try {
            started = beginChange();
        } catch (...) {
            // A dataset that refuses the edit (its BeforeEdit aborts) leaves the control on its value.
            dataChanged();
            throw;
        }
        if (!started) {
            dataChanged();
            return;
        }
        const TShowing showing(*this);
        // Only a text that the start of the edit replaced is put back; otherwise the cursor and
        // undo history stay untouched.
        if (text() != typed) {
            setText(typed);
            setCursorPosition(cursor);
        }
    }
    // Set only once the dataset is editing: changePending needs both, and UpdateRecord writes
    // nothing without them.
    m_link.Modified = true;
    if (OnChange)
        OnChange(this);
}

void TDBEdit::updateData()
{
    writePending(text());
}

void TDBEdit::UpdateRecord()
{
    if (changePending())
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
    if (isEnterKey(event)) {
        // If the field refuses the text, the exception leaves from here and the text is not
        // selected.
        UpdateRecord();
        selectAll();
        event->accept();
        return;
    }
    handleFilteredKey(OnKeyPress, this, event, [this](QKeyEvent* key) { QLineEdit::keyPressEvent(key); });
}

void TDBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Switches from the display text to the editable text. A pending text is kept, as showing the
    // field would overwrite it.
    if (!m_link.Modified)
        dataChanged();
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    try {
        UpdateRecord();
    } catch (...) {
        // A refused value brings the user back to the edit with the text selected, ready to be
        // typed over.
        setFocus();
        selectAll();
        throw;
    }
    // With nothing pending, the field's display text replaces the editable one, for example a
    // formatted number.
    if (!m_link.Modified)
        dataChanged();
}

// --- TDBMemo ---

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    showOnLinkChanges();
    m_link.OnEditingChange = [this](TFieldDataLink&) { applyReadOnly(); };
    m_link.OnUpdateData = [this](TFieldDataLink&) { updateData(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { textChangedByUser(); });
    dataChanged();
}

TDBMemo::~TDBMemo()
{
    m_link.Detach();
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
    const TShowing showing(*this);
    applyReadOnly();
    const TField* field = Field();
    const QString shown = field ? field->Text() : QString();
    // Replacing the text resets the cursor and the undo history, so an equal text is left alone.
    if (toPlainText() != shown)
        setPlainText(shown);
}

void TDBMemo::textChangedByUser()
{
    // QPlainTextEdit reports textChanged for changes made by code too, unlike textEdited of a line
    // edit. Without this check, showing a record would start an edit.
    if (isShowing())
        return;
    QString typed = toPlainText();
    int cursor = textCursor().position();
    // Each break becomes exactly one space, "a\nb" turning into "a b", so the cursor position
    // still fits the text.
    if (!WantReturns)
        for (const QChar breaking : {QLatin1Char('\n'), QLatin1Char('\r')})
            typed.replace(breaking, QLatin1Char(' '));
    // Without a MaxLength the text's own length is the limit, so nothing is cut.
    typed = CutToCharacters(typed, MaxLength > 0 ? MaxLength : int(typed.size()), cursor);
    // The text and cursor were taken above because starting the edit can show the field again.
    if (!m_link.Editing() && !beginChange()) {
        dataChanged();
        return;
    }
    // Differs when a break was replaced, the text was cut or the edit's start showed the field
    // again. TShowing keeps setPlainText from calling this handler a second time.
    if (toPlainText() != typed) {
        const TShowing showing(*this);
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
    writePending(toPlainText());
}

void TDBMemo::UpdateRecord()
{
    if (changePending())
        updateData();
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link.Modified) {
        m_link.Reset();
        event->accept();
        return;
    }
    // With WantReturns on, Enter goes on to the base class and starts a new line.
    if (!WantReturns && isEnterKey(event)) {
        UpdateRecord();
        event->accept();
        return;
    }
    handleFilteredKey(OnKeyPress, this, event,
                      [this](QKeyEvent* key) { QPlainTextEdit::keyPressEvent(key); });
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    try {
        UpdateRecord();
    } catch (...) {
        // The focus returns to the memo when the field refuses the text, and the caller still gets
        // the exception.
        setFocus();
        throw;
    }
}

// --- TDBText ---

TDBText::TDBText(QWidget* parent) : QLabel(parent)
{
    // The label does not derive from TDBEditLink, so it connects both callbacks itself. It needs
    // no update callback, as it writes nothing.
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
    // Without a field the label is emptied, so no text of an earlier field remains.
    setText(field ? field->DisplayText() : QString());
}
