#include "components/ostradevdatetimeedit.h"

#include "platform/datetime.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace {

QVariant initialValue(TDateTimeField kind)
{
    switch (kind) {
    case TDateTimeField::Date:
        return QDate(2000, 1, 1);
    case TDateTimeField::Time:
        return QTime(0, 0);
    case TDateTimeField::DateTime:
        break;
    }
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

QMetaType::Type parserType(TDateTimeField kind)
{
    switch (kind) {
    case TDateTimeField::Date:
        return QMetaType::QDate;
    case TDateTimeField::Time:
        return QMetaType::QTime;
    case TDateTimeField::DateTime:
        break;
    }
    return QMetaType::QDateTime;
}

// Paste, Cut, Undo or Redo: a key a date field claims before any shortcut of its window.
bool IsDateFieldKey(const QKeyEvent* event)
{
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

QString formatOf(TDateTimeField kind)
{
    switch (kind) {
    case TDateTimeField::Date:
        return TOstraDevDateTimeEdit::DateFormat();
    case TDateTimeField::Time:
        return TOstraDevDateTimeEdit::TimeFormat();
    case TDateTimeField::DateTime:
        break;
    }
    return TOstraDevDateTimeEdit::DateFormat() + QLatin1Char(' ') + TOstraDevDateTimeEdit::TimeFormat();
}

} // namespace

// One application-wide filter, whichever editors come and go: a click anywhere else (a tool button
// that saves takes no focus) comes after the date being typed is taken, and an Escape reaches an
// open calendar before the calendar handles it.
class TOstraDevDateTimeEdit::InputWatcher : public QObject
{
public:
    static InputWatcher& Instance()
    {
        static InputWatcher* watcher = [] {
            auto* w = new InputWatcher;
            qApp->installEventFilter(w);
            return w;
        }();
        return *watcher;
    }
    void Add(TOstraDevDateTimeEdit* e) { m_edits.insert(e); }
    void Remove(TOstraDevDateTimeEdit* e) { m_edits.remove(e); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            std::any_of(m_edits.cbegin(), m_edits.cend(),
                        [](const TOstraDevDateTimeEdit* e) { return e->m_entry.Active(); })) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // A refusal's message may end other editors: each is looked for again.
            for (TOstraDevDateTimeEdit* e : QSet<TOstraDevDateTimeEdit*>(m_edits))
                if (m_edits.contains(e) && e->m_entry.Active() && widget && widget != e &&
                    !e->isAncestorOf(widget) && !e->finishEntry())
                    return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            bool handled = false;
            for (TOstraDevDateTimeEdit* e : QSet<TOstraDevDateTimeEdit*>(m_edits))
                if (m_edits.contains(e) && e->popupEscape())
                    handled = true;
            if (handled)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<TOstraDevDateTimeEdit*> m_edits;
};

// ---------------------------------------------------------------------------------------------

TOstraDevDateTimeEdit::TOstraDevDateTimeEdit(QWidget* parent, TDateTimeField kind)
    : QDateTimeEdit(initialValue(kind), parserType(kind), parent)
{
    setDisplayFormat(formatOf(kind));
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!Updating() && !m_entry.Active()) {
            noteChange();
            changedOutside();
        }
    });
    lineEdit()->installEventFilter(this);
    // The cursor moved by anything but the typing (a section chosen by the program): the date
    // being typed is taken first, leaving the cursor where it was moved to.
    const auto moved = [this] {
        if (m_entry.Active())
            finishEntry(false);
    };
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, moved);
    connect(lineEdit(), &QLineEdit::selectionChanged, this, moved);
    InputWatcher::Instance().Add(this);
}

TOstraDevDateTimeEdit::~TOstraDevDateTimeEdit()
{
    InputWatcher::Instance().Remove(this);
}

TDateEntry& TOstraDevDateTimeEdit::entry() const
{
    if (!m_entry.Active() && m_entry.Format() != displayFormat())
        m_entry.SetFormat(displayFormat());
    return m_entry;
}

// --- the value and the empty state ---

void TOstraDevDateTimeEdit::SetEmptyAllowed(bool on)
{
    if (m_emptyAllowed == on)
        return;
    m_emptyAllowed = on;
    if (!on && m_empty) {
        cancelEntry();
        commitValue(dateTime(), dateTime(), true);
    }
}

QDateTime TOstraDevDateTimeEdit::Value() const
{
    return m_empty ? QDateTime() : dateTime();
}

void TOstraDevDateTimeEdit::SetValue(const QDateTime& value)
{
    if (!value.isValid() && !m_emptyAllowed)
        return;
    cancelEntry();
    if (!value.isValid()) {
        if (!m_empty)
            setEmpty();
        return;
    }
    commitValue(value, dateTime(), m_empty);
}

void TOstraDevDateTimeEdit::SetDateValue(const QDate& date)
{
    SetValue(date.isValid() ? QDateTime(date, m_empty ? QTime(0, 0) : time()) : QDateTime());
}

void TOstraDevDateTimeEdit::clear()
{
    SetValue(QDateTime());
}

QDateTime TOstraDevDateTimeEdit::emptyValue() const
{
    // The lowest value: any other one the program sets shows.
    return minimumDateTime();
}

QDateTime TOstraDevDateTimeEdit::startValue() const
{
    return ToQDateTime(displayedSections() & TimeSections_Mask ? Now() : Date());
}

void TOstraDevDateTimeEdit::showValue()
{
    // An unchanged text keeps the cursor where the user is typing.
    const QString text = textFromDateTime(dateTime());
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void TOstraDevDateTimeEdit::setEmpty()
{
    const bool wasEmpty = m_empty;
    const QDateTime before = dateTime();
    {
        const TUpdating updating(*this);
        m_empty = true;
        {
            const QSignalBlocker blocker(this);
            setDateTime(emptyValue());
        }
        noteChange();
        announce(before, !wasEmpty);
    }
    showValue();
}

void TOstraDevDateTimeEdit::commitValue(const QDateTime& value, const QDateTime& before, bool wasEmpty)
{
    {
        const TUpdating updating(*this);
        m_empty = false;
        {
            // Whatever was shown while typing was never told of; the edit keeps its selection
            // where the value shown is the one taken.
            const QSignalBlocker blocker(this);
            setDateTime(value);
        }
        noteChange();
        announce(before, wasEmpty);
    }
    showValue();
}

void TOstraDevDateTimeEdit::userSets(const QDateTime& value)
{
    commitValue(value, dateTime(), m_empty);
    userChanged();
}

void TOstraDevDateTimeEdit::announce(const QDateTime& before, bool emptyChanged)
{
    // As the platform's edit tells of a change: each signal for the part that changed.
    const QDateTime now = dateTime();
    const bool dateDiffers = emptyChanged || now.date() != before.date();
    const bool timeDiffers = emptyChanged || now.time() != before.time();
    if (dateDiffers || timeDiffers)
        emit dateTimeChanged(now);
    if (dateDiffers && (displayedSections() & DateSections_Mask))
        emit dateChanged(now.date());
    if (timeDiffers && (displayedSections() & TimeSections_Mask))
        emit timeChanged(now.time());
}

void TOstraDevDateTimeEdit::changedOutside()
{
    if (m_empty && dateTime() != emptyValue()) {
        m_empty = false;
        showValue();
    }
}

int TOstraDevDateTimeEdit::widestValueWidth(const QString& format) const
{
    const QFontMetrics fm(fontMetrics());
    const QTime lastMinute(23, 59, 59);
    int width = fm.horizontalAdvance(locale().toString(QDateTime(QDate(2099, 12, 31), lastMinute), format));
    // Names of months and weekdays differ in width: a week of every month shows them all.
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd")))
        for (int month = 1; month <= 12; ++month)
            for (int day = 22; day <= 28; ++day)
                width = std::max(width, fm.horizontalAdvance(locale().toString(
                                            QDateTime(QDate(2099, month, day), lastMinute), format)));
    return width;
}

QSize TOstraDevDateTimeEdit::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    // As the platform's spin box measures its texts: a blank after each, two pixels for the cursor.
    const int text = std::max(widestValueWidth(displayFormat()) + fm.horizontalAdvance(QLatin1Char(' ')),
                              fm.horizontalAdvance(specialValueText())) +
                     2;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                     QSize(text, lineEdit()->sizeHint().height()), this);
}

QSize TOstraDevDateTimeEdit::minimumSizeHint() const
{
    return sizeHint();
}

QString TOstraDevDateTimeEdit::textFromDateTime(const QDateTime& dateTime) const
{
    if (m_empty)
        return specialValueText();
    return QDateTimeEdit::textFromDateTime(dateTime);
}

// --- keys and the mouse ---

QChar TypedChar(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    return (mods == Qt::NoModifier || mods == Qt::ShiftModifier) && text.size() == 1 && text[0].isPrint()
               ? text[0]
               : QChar();
}

bool TOstraDevDateTimeEdit::entryKey(QKeyEvent* event)
{
    if (!m_entry.Active())
        return false;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (const QChar typed = TypedChar(event); !typed.isNull()) {
        // Letters are no part of a date.
        if (m_entry.Type(typed))
            typedIntoEntry();
        event->accept();
        return true;
    }
    if (mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Escape)) {
        if (key == Qt::Key_Backspace && m_entry.Backspace())
            showEntry();
        else
            cancelEntry();
        event->accept();
        return true;
    }
    if (mods == Qt::ControlModifier && (key == Qt::Key_Insert || key == Qt::Key_Delete)) {
        cancelEntry();
        return false;
    }
    if (!TDateEntry::IsModifierKey(key) && !finishEntry()) {
        event->accept();
        return true;
    }
    return false;
}

bool TOstraDevDateTimeEdit::typingKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Home || key == Qt::Key_End) && mods == Qt::NoModifier && typingEnabled() &&
        !m_empty) {
        // Typing after Home starts in the first section, after End in the last.
        setSelectedSection(sectionAt(key == Qt::Key_Home ? 0 : sectionCount() - 1));
        event->accept();
        return true;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && mods == Qt::NoModifier && typingEnabled()) {
        event->accept();
        if (m_empty)
            return true;
        // The whole date goes as by the field's clearing key; part of a date would be no date, so
        // the section at the cursor is chosen for the digits typed next.
        const QLineEdit* edit = lineEdit();
        if (edit->hasSelectedText() && edit->selectedText() == edit->text())
            userClears(true);
        else
            setSelectedSection(sectionAt(typingSection()));
        return true;
    }
    if (const QChar typed = TypedChar(event);
        !typed.isNull() && typingEnabled() && TDateEntry::Takes(typed)) {
        if (beginEntry() && m_entry.Type(typed))
            typedIntoEntry();
        event->accept();
        return true;
    }
    return false;
}

void TOstraDevDateTimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (clipboardKey(event) || entryKey(event))
        return;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && key == Qt::Key_Insert) {
        if (isReadOnly())
            return;
        userSets(startValue());
        return;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_Delete) {
        if (!m_empty && !isReadOnly())
            userClears(true);
        return;
    }
    if (typingKey(event))
        return;
    watchCalendarPopup();
    QDateTimeEdit::keyPressEvent(event);
}

bool TOstraDevDateTimeEdit::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_refusedKey != 0) {
        // The key whose shortcut found a date refused does not act either (Tab stays, Enter
        // saves nothing).
        const bool refused = static_cast<QKeyEvent*>(event)->key() == m_refusedKey;
        m_refusedKey = 0;
        if (refused) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // A new key: the refused one did not reach the field (a filter of the screen took it),
        // and this one must not be taken for it.
        m_refusedKey = 0;
        // Paste, Cut, Undo and Redo are the field's own keys wherever it stands: no shortcut of
        // the window around it takes them.
        if (IsDateFieldKey(static_cast<QKeyEvent*>(event)) && typingEnabled()) {
            event->accept();
            return true;
        }
    }
    if (event->type() != QEvent::ShortcutOverride || !m_entry.Active())
        return QDateTimeEdit::event(event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // The keys of the entry itself come as keys; so do Tab and Shift+Tab, which take the date.
    if (!TypedChar(key).isNull() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
        (mods == Qt::NoModifier && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Backspace))) {
        event->accept();
        return true;
    }
    // A shortcut (Ctrl+S, a button's Alt+letter) acts after the typed date is taken; refused, the
    // shortcut does not act.
    const bool result = QDateTimeEdit::event(event);
    if (!event->isAccepted() && !TDateEntry::IsModifierKey(key->key()) && !finishEntry()) {
        m_refusedKey = key->key();
        event->accept();
        return true;
    }
    return result;
}

void TOstraDevDateTimeEdit::mousePressEvent(QMouseEvent* event)
{
    // The buttons and the popup's arrow act on the date taken.
    if (!finishEntry()) {
        event->accept();
        return;
    }
    watchCalendarPopup();
    QDateTimeEdit::mousePressEvent(event);
}

void TOstraDevDateTimeEdit::wheelEvent(QWheelEvent* event)
{
    if (!finishEntry()) {
        event->accept();
        return;
    }
    QDateTimeEdit::wheelEvent(event);
}

bool TOstraDevDateTimeEdit::focusNextPrevChild(bool next)
{
    if (m_entry.Active()) {
        if (!finishEntry(false))
            return true;
        // Tab after typing takes the date and leaves the field, from whichever section the
        // typing ended in.
        setSelectedSection(sectionAt(next ? sectionCount() - 1 : 0));
    }
    return QDateTimeEdit::focusNextPrevChild(next);
}

void TOstraDevDateTimeEdit::focusInEvent(QFocusEvent* event)
{
    if (ReturnsToAnOpenEntry(event)) {
        // Back in the window with an entry still going: it goes on as it was.
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusInEvent(event);
        showEntry();
        return;
    }
    QDateTimeEdit::focusInEvent(event);
    // Back from a popup (the context menu, the calendar) or from another window, the edit goes on:
    // Undo still takes back what was changed before.
    const bool editGoesOn = m_undoGoesOn && (event->reason() == Qt::PopupFocusReason ||
                                             event->reason() == Qt::ActiveWindowFocusReason);

    m_undoGoesOn = false;
    if (!editGoesOn)
        m_undo.Begin(Value());
}

void TOstraDevDateTimeEdit::focusOutEvent(QFocusEvent* event)
{

    m_undoGoesOn =
        event->reason() == Qt::PopupFocusReason || (LosesOnlyTheActiveWindow(event) && isVisible());
    if (LosesOnlyTheActiveWindow(event)) {
        // Another program took the activation, or the window is going away: the field keeps the
        // focus of its window and what is being typed, to go on with when the window is active
        // again. Nothing is taken or told; a window being destroyed has nobody left to tell.
        QLineEdit* edit = lineEdit();
        if (m_entry.Active()) {
            // The line edit's validator would put its own reading in place of a half-typed date.
            const QValidator* validator = edit->validator();
            const QSignalBlocker blocker(edit);
            edit->setValidator(nullptr);
            QCoreApplication::sendEvent(edit, event);
            edit->setValidator(validator);
        } else {
            QCoreApplication::sendEvent(edit, event);
        }
        QWidget::focusOutEvent(event);
        return;
    }
    // The edit is done: what is being typed is taken first (or refused, keeping the old value),
    // so that editingFinished tells of it.
    finishEntry();
    QDateTimeEdit::focusOutEvent(event);
}

void TOstraDevDateTimeEdit::hideEvent(QHideEvent* event)
{
    // Shown again, the field is edited anew.
    m_undoGoesOn = false;
    QDateTimeEdit::hideEvent(event);
}

bool TOstraDevDateTimeEdit::LosesOnlyTheActiveWindow(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason;
}

bool TOstraDevDateTimeEdit::ReturnsToAnOpenEntry(const QFocusEvent* event) const
{
    return event->reason() == Qt::ActiveWindowFocusReason && m_entry.Active();
}

void TOstraDevDateTimeEdit::stepBy(int steps)
{
    if (!finishEntry())
        return;
    if (m_empty)
        userSets(startValue());
    QDateTimeEdit::stepBy(steps);
}

QAbstractSpinBox::StepEnabled TOstraDevDateTimeEdit::stepEnabled() const
{
    if (m_empty && !isReadOnly())
        return StepUpEnabled | StepDownEnabled;
    return QDateTimeEdit::stepEnabled();
}

bool TOstraDevDateTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        if (!finishEntry())
            return true;
        // A click chooses the section under it, as typing starts there.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
            mouse->modifiers() == Qt::NoModifier && typingEnabled() && !m_empty) {
            const int position = lineEdit()->cursorPositionAt(mouse->position().toPoint());
            setSelectedSection(sectionAt(entry().SectionAt(dateTime(), position)));
            return true;
        }
    }
    if (m_watchedCalendar && watched == m_watchedCalendar->window() && event->type() == QEvent::Show &&
        m_empty) {
        // The popup shows the value the editor holds, the lowest date while empty; choosing today
        // must still be a choice.
        const QSignalBlocker blocker(m_watchedCalendar);
        m_watchedCalendar->setSelectedDate(std::clamp(ToQDate(Date()), minimumDate(), maximumDate()));
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

void TOstraDevDateTimeEdit::setCalendarPopup(bool enable)
{
    QDateTimeEdit::setCalendarPopup(enable);
    if (QCalendarWidget* calendar = enable ? calendarWidget() : nullptr)
        calendar->setDateEditEnabled(false);
}

void TOstraDevDateTimeEdit::watchCalendarPopup()
{
    if (!calendarPopup() || !m_emptyAllowed)
        return;
    QCalendarWidget* calendar = calendarWidget();
    if (!calendar || calendar == m_watchedCalendar)
        return;
    m_watchedCalendar = calendar;
    calendar->window()->installEventFilter(this);
}

// --- the clipboard and Undo ---

bool TOstraDevDateTimeEdit::userClears(bool)
{
    if (!m_emptyAllowed) {
        MessageDlg(MayNotBeEmptyText(), mtError, mbOK);
        return false;
    }
    if (!m_empty) {
        setEmpty();
        userChanged();
    }
    return true;
}

bool TOstraDevDateTimeEdit::clipboardKey(QKeyEvent* event)
{
    // Fields that are not typed section by section (the picker's week view) and read-only ones
    // keep the platform's edit.
    if (!DateFieldKey(event, dateActions()))
        return false;
    event->accept();
    return true;
}

void TOstraDevDateTimeEdit::pasteText(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty() || (!m_entry.Active() && !beginEntry()))
        return;
    if (!m_entry.TypeText(typed)) {
        m_entry.Cancel();
        restoreBeforeEntry();
        MessageDlg(m_entry.NotADate(typed), mtError, mbOK);
        return;
    }
    if (finishEntry())
        lineEdit()->selectAll();
}

void TOstraDevDateTimeEdit::cutValue()
{
    if (!finishEntry() || m_empty)
        return;
    // A date has no part that could go: the whole of it is cut.
    const QString text = lineEdit()->text();
    if (userClears(true))
        QGuiApplication::clipboard()->setText(text);
}

void TOstraDevDateTimeEdit::undoChange(bool redo)
{
    if (m_entry.Active() && m_taken) {
        // A date typed in full is a change taken: the keys after it go, and Undo takes the change
        // back, which Redo then puts back.
        dropEntry();
        showValue();
    } else if (m_entry.Active()) {
        // What is being typed is the change Undo takes back.
        if (!redo)
            cancelEntry();
        return;
    }
    const QDateTime current = Value();
    const std::optional<QDateTime> target = m_undo.Target(current, redo);
    if (!target)
        return;
    if (!target->isValid()) {
        if (!userClears(false))
            return;
    } else {
        userSets(*target);
    }
    m_undo.Applied(current);
    lineEdit()->selectAll();
}

TDateFieldMenu TOstraDevDateTimeEdit::dateActions()
{
    TDateFieldMenu actions;
    actions.Editable = typingEnabled();
    actions.CanUndo = m_entry.Active() || m_undo.Target(Value(), false).has_value();
    actions.CanRedo = m_undo.Target(Value(), true).has_value();
    actions.HasValue = !m_empty;
    actions.Undo = [this] { undoChange(false); };
    actions.Redo = [this] { undoChange(true); };
    actions.Cut = [this] { cutValue(); };
    actions.Paste = [this] { pasteText(QGuiApplication::clipboard()->text()); };
    actions.Clear = [this] {
        if (finishEntry() && !m_empty)
            userClears(true);
    };
    actions.SelectAll = [this] { selectAll(); };
    return actions;
}

QMenu* TOstraDevDateTimeEdit::ContextMenu()
{
    QMenu* menu = NewDateFieldMenu(lineEdit(), dateActions());
    // The steps of the platform's spin box menu.
    menu->addSeparator();
    const StepEnabled steps = stepEnabled();
    QAction* up = menu->addAction(QAbstractSpinBox::tr("&Step up"));
    up->setEnabled(steps & StepUpEnabled);
    connect(up, &QAction::triggered, this, [this] { stepBy(1); });
    QAction* down = menu->addAction(QAbstractSpinBox::tr("Step &down"));
    down->setEnabled(steps & StepDownEnabled);
    connect(down, &QAction::triggered, this, [this] { stepBy(-1); });
    return menu;
}

void TOstraDevDateTimeEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!typingEnabled()) {
        QDateTimeEdit::contextMenuEvent(event);
        return;
    }
    event->accept();
    if (!finishEntry())
        return;
    const QPointer<QMenu> menu = ContextMenu();
    menu->exec(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                           : mapToGlobal(rect().center()));
    delete menu;
}

QMenu* NewDateFieldMenu(QLineEdit* edit, const TDateFieldMenu& actions)
{
    auto* menu = new QMenu(edit);
    const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled,
                         const std::function<void()>& call) {
        QString caption = text;
        if (key != QKeySequence::UnknownKey)
            caption += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(caption);
        action->setEnabled(enabled && call);
        if (call)
            QObject::connect(action, &QAction::triggered, edit, call);
    };
    const QString clipboard = QGuiApplication::clipboard()->text();
    add(QLineEdit::tr("&Undo"), QKeySequence::Undo, actions.Editable && actions.CanUndo, actions.Undo);
    add(QLineEdit::tr("&Redo"), QKeySequence::Redo, actions.Editable && actions.CanRedo, actions.Redo);
    menu->addSeparator();
    add(QLineEdit::tr("Cu&t"), QKeySequence::Cut, actions.Editable && actions.HasValue, actions.Cut);
    add(QLineEdit::tr("&Copy"), QKeySequence::Copy, edit->hasSelectedText(), [edit] { edit->copy(); });
    add(QLineEdit::tr("&Paste"), QKeySequence::Paste, actions.Editable && !clipboard.trimmed().isEmpty(),
        actions.Paste);
    add(QLineEdit::tr("Delete"), QKeySequence::UnknownKey, actions.Editable && actions.HasValue,
        actions.Clear);
    menu->addSeparator();
    add(QLineEdit::tr("Select All"), QKeySequence::SelectAll, !edit->text().isEmpty(), actions.SelectAll);
    return menu;
}

bool DateFieldKey(const QKeyEvent* event, const TDateFieldMenu& actions)
{
    if (!actions.Editable)
        return false;
    const std::function<void()>* call = nullptr;
    if (event->matches(QKeySequence::Paste))
        call = &actions.Paste;
    else if (event->matches(QKeySequence::Cut))
        call = &actions.Cut;
    else if (event->matches(QKeySequence::Undo))
        call = &actions.Undo;
    else if (event->matches(QKeySequence::Redo))
        call = &actions.Redo;
    if (!call)
        return false;
    if (*call)
        (*call)();
    return true;
}

void ShowDateEntry(QLineEdit* edit, const TDateEntry& entry)
{
    // The spin box's validator would rewrite a text it reads as a date of its own (a lone year
    // "0" as "0000"): the field shows what was typed, digit for digit.
    const QValidator* validator = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(entry.EntryText());
    edit->setValidator(validator);
    const auto [start, length] = entry.EntrySelection();
    if (length > 0)
        edit->setSelection(start, length);
    else
        edit->setCursorPosition(start);
}

// --- typed dates ---

bool TOstraDevDateTimeEdit::typingEnabled() const
{
    return entry().Typeable() && !isReadOnly();
}

int TOstraDevDateTimeEdit::typingSection() const
{
    const QLineEdit* edit = lineEdit();
    // Typed over the whole text, or into an editor showing nothing, a date starts afresh.
    if (m_empty || edit->text().isEmpty() ||
        (edit->hasSelectedText() && edit->selectedText() == edit->text()))
        return 0;
    return entry().SectionAt(dateTime(),
                             edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition());
}

bool TOstraDevDateTimeEdit::prepareEntry(bool fromEmpty)
{
    if (fromEmpty) {
        // The sections not typed are those of the moment typing begins.
        const TUpdating updating(*this);
        const QSignalBlocker blocker(this);
        setDateTime(startValue());
        m_empty = false;
    }
    return true;
}

bool TOstraDevDateTimeEdit::beginEntry()
{
    const int section = typingSection();
    const bool wasEmpty = m_empty;
    const QDateTime before = dateTime();
    if (!prepareEntry(wasEmpty))
        return false;
    m_entryFromEmpty = wasEmpty;
    m_valueBeforeEntry = before;
    m_taken.reset();
    entry().Begin(dateTime(), section);
    return m_entry.Active();
}

void TOstraDevDateTimeEdit::typedIntoEntry()
{
    // A date typed in full is taken at once (a filter refreshes with it), and the typing goes on:
    // a key more belongs to the same text, which a paste would be refused as, and never begins a
    // new date. One that is no date, or outside the range, is refused when the typing ends.
    if (m_entry.Complete()) {
        const QDateTime value = m_entry.Value();
        if (value.isValid() && value >= minimumDateTime() && value <= maximumDateTime() &&
            (!m_taken || *m_taken != value)) {
            const std::optional<QDateTime> taken = m_taken;
            commitValue(value, taken ? *taken : m_valueBeforeEntry, !taken && m_entryFromEmpty);
            m_taken = value;
            try {
                const QScopedValueRollback<bool> taking(m_taking, true);
                userChanged();
            } catch (...) {
                // Refused where the value goes (the picker's field, which keeps what it held): the
                // typing ends with the value before it back.
                m_taken = taken;
                m_entry.Cancel();
                restoreBeforeEntry();
                throw;
            }
        }
    }
    showEntry();
}

void TOstraDevDateTimeEdit::showEntry()
{
    // The editor's date follows the typing while it is a date, as a screen may read it; the value
    // signals tell of it once it is taken.
    {
        const QDateTime typed = m_entry.Value();
        const TUpdating updating(*this);
        const QSignalBlocker blocker(this);
        setDateTime(typed.isValid() && typed >= minimumDateTime() && typed <= maximumDateTime()
                        ? typed
                        : m_entry.Shown());
    }
    QLineEdit* edit = lineEdit();
    // The platform's edit would read the half-typed text as a date of its own.
    const QSignalBlocker blocker(edit);
    ShowDateEntry(edit, m_entry);
}

bool TOstraDevDateTimeEdit::finishEntry(bool chooseSection)
{
    if (!m_entry.Active())
        return true;
    QString error;
    const QDateTime value = m_entry.Finish(&error);
    if (value.isValid() && value < minimumDateTime())
        error = m_entry.OutOfRange(m_entry.EntryText(), minimumDateTime(), true);
    else if (value.isValid() && value > maximumDateTime())
        error = m_entry.OutOfRange(m_entry.EntryText(), maximumDateTime(), false);
    if (!value.isValid() || !error.isEmpty()) {
        restoreBeforeEntry();
        MessageDlg(error, mtError, mbOK);
        return false;
    }
    const std::optional<QDateTime> taken = std::exchange(m_taken, std::nullopt);
    if (taken && *taken == value) {
        // Taken when its last section was typed, and nothing more came: the next typing goes
        // over the whole text.
        showValue();
        if (chooseSection)
            lineEdit()->selectAll();
        return true;
    }
    commitValue(value, taken ? *taken : m_valueBeforeEntry, !taken && m_entryFromEmpty);
    // The section the next digit would have gone to, as after a full section: Tab leaves the
    // editor from the last one.
    if (chooseSection)
        setSelectedSection(sectionAt(std::min(m_entry.EntrySection(), sectionCount() - 1)));
    try {
        userChanged();
    } catch (...) {
        // Refused where the value goes (the picker's field, which keeps what it held): the value
        // before typing is back.
        m_taken = taken;
        restoreBeforeEntry();
        throw;
    }
    return true;
}

void TOstraDevDateTimeEdit::cancelEntry()
{
    if (!m_entry.Active())
        return;
    m_entry.Cancel();
    restoreBeforeEntry();
}

void TOstraDevDateTimeEdit::restoreBeforeEntry()
{
    if (const std::optional<QDateTime> taken = std::exchange(m_taken, std::nullopt)) {
        // A date taken while the typing went on was told and written: the value before the
        // typing is told and written again.
        if (m_entryFromEmpty) {
            {
                const TUpdating updating(*this);
                const QSignalBlocker blocker(this);
                setDateTime(m_valueBeforeEntry);
            }
            entryGivenUp();
            setEmpty();
            return;
        }
        commitValue(m_valueBeforeEntry, *taken, false);
        lineEdit()->selectAll();
        userChanged();
        return;
    }
    {
        const TUpdating updating(*this);
        const QSignalBlocker blocker(this);
        setDateTime(m_valueBeforeEntry);
    }
    if (m_entryFromEmpty) {
        // Nothing was told of the typing.
        m_empty = true;
        entryGivenUp();
        setEmpty();
        return;
    }
    showValue();
    lineEdit()->selectAll();
}
