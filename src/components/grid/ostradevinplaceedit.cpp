/*
 * Edits a grid cell either as plain text, with an optional popup list, or as a date typed section
 * by section. In date mode keys pass through dateKey first: characters gather in m_entry while
 * m_date keeps the old value, and FinishEntry either stores the result in m_date or shows the old
 * date again. Cutting, clearing, clicking and leaving the cell call FinishEntry first, so they
 * work on a settled date. The list is a popup with its own focus; its keys arrive through
 * eventFilter and end in CloseUp.
 */
#include "components/grid/ostradevinplaceedit.h"

#include "components/ostradevdatetimeedit.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

TOstraDevInplaceEdit::TOstraDevInplaceEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("DropDownButton"));
    m_button->setArrowType(Qt::DownArrow);
    // A click on the button must leave the focus in the edit, as losing it would run
    // focusOutEvent.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (ListVisible())
            CloseUp(false);
        else
            DropDown();
    });

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DropDownList"));
    // As a popup the list is a window of its own, so it can reach beyond the cell although the
    // edit stays its parent.
    m_list->setWindowFlags(Qt::Popup);
    // A click outside closes the list; on the button it must not open it again at once.
    m_list->setAttribute(Qt::WA_NoMouseReplay);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list has the focus while it is open, so the closing keys have to be caught on it.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // CloseUp reads the current row, so the clicked entry has to be made current first.
        m_list->setCurrentItem(item);
        CloseUp(true);
    });
}

TOstraDevInplaceEdit::~TOstraDevInplaceEdit() = default;

void TOstraDevInplaceEdit::SetDropDown(bool on, const QStringList& items)
{
    // Closed before m_items changes, as the rows of an open list stand for indexes into the old
    // items.
    if (ListVisible())
        CloseUp(false);
    m_dropDown = on;
    m_items = on ? items : QStringList();
    m_button->setVisible(on);
    placeButton();
}

bool TOstraDevInplaceEdit::ListVisible() const
{
    return m_list->isVisible();
}

void TOstraDevInplaceEdit::DropDown()
{
    if (!m_dropDown || m_items.isEmpty() || ListVisible())
        return;
    m_list->clear();
    m_list->addItems(m_items);
    // The match ignores case and outer blanks, and the first one wins: " abc" finds "ABC". Without
    // a match row 0 is used.
    int current = 0;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].compare(text().trimmed(), Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    m_list->setCurrentRow(current);

    const int frame = 2 * m_list->frameWidth();
    // With 20 items and DropDownRows at 7 the list gets 7 rows and room for a scroll bar; with 3
    // items it gets 3 rows and none. The lower bound of 1 keeps a zero or negative setting from
    // giving an empty list.
    const int rows = std::min(int(m_items.size()), std::max(1, DropDownRows));
    const int scroll = int(m_items.size()) > rows
                           ? m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list)
                           : 0;
    const QSize size(std::max(width(), m_list->sizeHintForColumn(0) + frame + scroll),
                     rows * m_list->sizeHintForRow(0) + frame);
    QPoint pos = mapToGlobal(QPoint(0, height()));
    // The list moves above the cell only if it does not fit below and does fit above. For a cell
    // from y 1000 to 1020, a list 150 high and a screen ending at 1079, 1170 is too low, so the
    // list starts at 850.
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + size.height() > avail.bottom() &&
            mapToGlobal(QPoint(0, 0)).y() - size.height() >= avail.top())
            pos = mapToGlobal(QPoint(0, -size.height()));
    }
    m_list->setGeometry(QRect(pos, size));
    m_list->show();
    m_list->scrollToItem(m_list->currentItem());
    m_list->setFocus(Qt::PopupFocusReason);
}

void TOstraDevInplaceEdit::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    // A refused close still hides the list and returns the focus. On acceptance the text is set
    // before Chosen is emitted, so its receivers already read the new text.
    const int index = m_list->currentRow();
    m_list->hide();
    setFocus(Qt::PopupFocusReason);
    if (!accept || index < 0 || index >= m_items.size())
        return;
    setText(m_items[index]);
    selectAll();
    emit Chosen(index);
}

void TOstraDevInplaceEdit::SetDateEntry(const QString& format, const QDateTime& value)
{
    m_entry.SetFormat(format);
    // A format that cannot be typed leaves the text as it is; the caller then sets it as for a
    // plain edit.
    m_dateEntry = m_entry.Typeable();
    m_date = value;
    m_undo.Begin(value);
    if (m_dateEntry)
        showDate();
}

void TOstraDevInplaceEdit::showDate()
{
    setText(m_date.isValid() ? m_entry.Text(m_date) : QString());
}

bool TOstraDevInplaceEdit::FinishEntry()
{
    // With nothing being typed there is nothing to refuse, so callers may call this at any time.
    if (!m_entry.Active())
        return true;
    QString error;
    const QDateTime value = m_entry.Finish(&error);
    if (!value.isValid()) {
        // m_date has not been touched yet, so this brings the old date back before the dialog
        // opens.
        showDate();
        selectAll();
        MessageDlg(error, mtError, mbOK);
        return false;
    }
    m_date = value;
    showDate();
    m_undo.Changed();
    return true;
}

void TOstraDevInplaceEdit::beginEntry()
{
    // Over the whole text, or into an empty cell, a date starts afresh; an empty cell's sections
    // not typed are today's, at midnight.
    const bool fresh =
        !m_date.isValid() || text().isEmpty() || (hasSelectedText() && selectedText() == text());
    const int position = hasSelectedText() ? selectionStart() : cursorPosition();
    const QDateTime shown = m_date.isValid() ? m_date : ToQDateTime(Date());
    // Outside a fresh start, typing begins in the section at the selection start or the cursor:
    // with the month of a day, month, year format selected, that is section 1.
    m_entry.Begin(shown, fresh ? 0 : m_entry.SectionAt(shown, position));
}

void TOstraDevInplaceEdit::typeIntoDate(QChar c)
{
    // A character that cannot belong to a date is dropped here without starting an entry; once one
    // is active, m_entry decides.
    if (!m_entry.Active()) {
        if (!TDateEntry::Takes(c))
            return;
        beginEntry();
    }
    // The keys of one typing make one text, as a pasted one: a key after a date typed in full
    // makes it too long (refused when the cell is left), never a new date.
    if (m_entry.Type(c))
        ShowDateEntry(this, m_entry);
}

void TOstraDevInplaceEdit::TypeOver(const QString& typed)
{
    // Serves both modes: insert replaces the whole selection, and beginEntry takes a full
    // selection as a fresh start.
    selectAll();
    if (!m_dateEntry) {
        insert(typed);
        return;
    }
    // An entry still open would take the new characters as its continuation instead of letting
    // beginEntry run.
    m_entry.Cancel();
    for (const QChar c : typed)
        typeIntoDate(c);
}

// The keys of a date column; true when the key is done with.
bool TOstraDevInplaceEdit::dateKey(QKeyEvent* event)
{
    const int key = event->key();
    // Keys of the numeric pad carry an extra modifier, which would make the comparisons with
    // NoModifier fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (const QChar typed = TypedChar(event); !typed.isNull()) {
        // Letters are no part of a date.
        typeIntoDate(typed);
        return true;
    }
    // Pressing Shift or Ctrl alone must not reach FinishEntry below, or it would end the typing
    // before the key it belongs to arrives.
    if (TDateEntry::IsModifierKey(key))
        return false;
    // Comes before FinishEntry because undo and paste act on the typing while it is still open.
    if (DateFieldKey(event, dateActions()))
        return true;
    // Escape, or a Backspace that m_entry does not take, drops the typing and shows m_date again.
    // With no entry open, Escape goes on to the line edit.
    if (m_entry.Active() && mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Escape)) {
        if (key == Qt::Key_Backspace && m_entry.Backspace()) {
            ShowDateEntry(this, m_entry);
        } else {
            m_entry.Cancel();
            showDate();
            selectAll();
        }
        return true;
    }
    // Any other key settles the typing first. If the text is refused the key is used up, so Enter
    // after a text that is no date does not leave the cell.
    if (!FinishEntry())
        return true;
    if ((key == Qt::Key_Home || key == Qt::Key_End) && mods == Qt::NoModifier && m_date.isValid()) {
        // Typing after Home starts in the first section, after End in the last.
        const auto [start, length] =
            m_entry.SectionSpan(m_date, key == Qt::Key_Home ? 0 : m_entry.SectionCount() - 1);
        // In 31.12.2024, End selects 4 characters from position 6; beginEntry later finds the
        // section to type into from this selection.
        setSelection(start, length);
        return true;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && mods == Qt::NoModifier) {
        // Only the whole date goes; part of it would be no date, so the section at the cursor is
        // chosen for the digits typed next.
        if (hasSelectedText() && selectedText() == this->text()) {
            clearDate();
        } else if (m_date.isValid()) {
            const int position = hasSelectedText() ? selectionStart() : cursorPosition();
            const auto [start, length] = m_entry.SectionSpan(m_date, m_entry.SectionAt(m_date, position));
            setSelection(start, length);
        }
        // Used up even when nothing changed, so that a plain Backspace or Delete cannot take
        // single characters out of the date.
        return true;
    }
    return false;
}

void TOstraDevInplaceEdit::pasteText(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return;
    // A paste during typing continues the open entry, so a date can be half typed and half pasted;
    // if it is refused, both halves go.
    if (!m_entry.Active())
        beginEntry();
    if (!m_entry.TypeText(typed)) {
        m_entry.Cancel();
        showDate();
        selectAll();
        MessageDlg(m_entry.NotADate(typed), mtError, mbOK);
        return;
    }
    if (FinishEntry())
        selectAll();
}

void TOstraDevInplaceEdit::cutDate()
{
    // Settling first puts the date in its display format on the clipboard, not the half-typed
    // text. The copy must precede clearDate, which empties the text.
    if (!FinishEntry() || !m_date.isValid())
        return;
    // A date has no part that could go: the whole of it is cut.
    QGuiApplication::clipboard()->setText(text());
    clearDate();
}

void TOstraDevInplaceEdit::clearDate()
{
    // An invalid date stands for an empty cell, and showDate turns it into an empty text.
    m_date = QDateTime();
    showDate();
    m_undo.Changed();
}

void TOstraDevInplaceEdit::undoChange(bool redo)
{
    if (m_entry.Active()) {
        // What is being typed is the change Undo takes back.
        if (!redo) {
            m_entry.Cancel();
            showDate();
            selectAll();
        }
        // Redo has no meaning while a date is being typed and leaves the typing alone.
        return;
    }
    // The target may be an invalid date, meaning the cell was empty, so only a missing optional
    // says that there is no step to take.
    const std::optional<QDateTime> target = m_undo.Target(m_date, redo);
    if (!target)
        return;
    // Kept because m_date is overwritten before m_undo is told which value the step replaced.
    const QDateTime previous = m_date;
    m_date = *target;
    showDate();
    selectAll();
    m_undo.Applied(previous);
}

TDateFieldMenu TOstraDevInplaceEdit::dateActions()
{
    // The flags describe the moment of the call, while the actions run later on this editor, so it
    // must outlive whatever holds them. CanUndo is also set during typing, as undoChange then
    // drops the entry.
    TDateFieldMenu actions;
    actions.Editable = true;
    actions.CanUndo = m_entry.Active() || m_undo.Target(m_date, false).has_value();
    actions.CanRedo = m_undo.Target(m_date, true).has_value();
    actions.HasValue = m_date.isValid();
    actions.Undo = [this] { undoChange(false); };
    actions.Redo = [this] { undoChange(true); };
    actions.Cut = [this] { cutDate(); };
    actions.Paste = [this] { pasteText(QGuiApplication::clipboard()->text()); };
    actions.Clear = [this] {
        if (FinishEntry())
            clearDate();
    };
    actions.SelectAll = [this] { selectAll(); };
    return actions;
}

QMenu* TOstraDevInplaceEdit::ContextMenu()
{
    return NewDateFieldMenu(this, dateActions());
}

void TOstraDevInplaceEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_dateEntry) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    event->accept();
    // Settled before the menu is built, so its flags fit the date that is shown.
    if (!FinishEntry())
        return;
    // exec runs an event loop in which the menu may be deleted; the pointer is then null, and
    // deleting null does nothing.
    const QPointer<QMenu> menu = ContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

void TOstraDevInplaceEdit::mousePressEvent(QMouseEvent* event)
{
    if (m_dateEntry) {
        if (!FinishEntry())
            return;
        // A click chooses the section under it, as typing starts there.
        if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && m_date.isValid()) {
            const int position = cursorPositionAt(event->position().toPoint());
            const auto [start, length] = m_entry.SectionSpan(m_date, m_entry.SectionAt(m_date, position));
            setSelection(start, length);
            // The base handler is left out, as it would place the cursor and lose the selection
            // just made.
            return;
        }
    }
    QLineEdit::mousePressEvent(event);
}

void TOstraDevInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    // The result can be ignored: a refused text has already been replaced by the old date.
    if (m_dateEntry)
        FinishEntry();
    QLineEdit::focusOutEvent(event);
}

void TOstraDevInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_dateEntry && dateKey(event))
        return;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (m_dropDown && ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) ||
                       (event->key() == Qt::Key_F4 && mods == Qt::NoModifier))) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TOstraDevInplaceEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TOstraDevInplaceEdit::hideEvent(QHideEvent* event)
{
    // Closed without taking it (Escape on the grid): what was typed goes.
    m_entry.Cancel();
    // Hidden directly, since CloseUp would ask for the focus for an editor that is disappearing.
    if (ListVisible())
        m_list->hide();
    QLineEdit::hideEvent(event);
}

bool TOstraDevInplaceEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CloseUp(true);
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            CloseUp(false);
            return true;
        case Qt::Key_Up:
            if (mods == Qt::AltModifier) {
                CloseUp(false);
                return true;
            }
            // Up without Alt, like the keys not named here, goes on to the list and moves through
            // its entries.
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TOstraDevInplaceEdit::placeButton()
{
    // The button is never wider than the edit is high: an extent of 17 in an edit 14 high gives
    // 14. The same width is kept free as right margin, so the text does not run under it.
    const int w = std::min(height(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    m_button->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, m_dropDown ? w : 0, 0);
}
