#include "components/ostradevdbctrls.h"

#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QStyleOptionSpinBox>
#include <QToolButton>

#include <utility>

namespace {

const QString kDefaultFormat = QStringLiteral("dd.MM.yyyy");

bool isDateTimeField(const TField* f)
{
    return f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime;
}

// Marks the picker's own changes of its date for the time of a scope, also when a write fails.
class UpdatingScope
{
public:
    explicit UpdatingScope(int& counter) : m_counter(counter) { ++m_counter; }
    ~UpdatingScope() { --m_counter; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    int& m_counter;
};

} // namespace

QString CalendarWeekText(TDateTime value)
{
    int year = 0;
    const int week = WeekOfTheYear(value, year);
    return QStringLiteral("KW:") + QString::number(week) + QLatin1Char(' ') + QString::number(year);
}

// ---------------------------------------------------------------------------------------------

class TOstraDevDbDateTimePicker::Link : public TDataLink
{
public:
    explicit Link(TOstraDevDbDateTimePicker& picker) : m_picker(picker) {}

protected:
    void ActiveChanged() override { m_picker.showField(); }
    void DataSetChanged() override { m_picker.showField(); }
    void RecordChanged(TField* field) override
    {
        if (!field || field == m_picker.Field())
            m_picker.showField();
    }
    // A read-only field keeps its value: the post of a record whose other fields changed must
    // not fail on the date the picker merely shows.
    void UpdateData() override
    {
        // What is being typed belongs to the record; a date that does not exist stops the post.
        if (!m_picker.finishEntry())
            Abort();
        if (!m_picker.Field() || !m_picker.Field()->ReadOnly)
            m_picker.writeField();
    }

private:
    TOstraDevDbDateTimePicker& m_picker;
};

// One application-wide filter, whichever pickers come and go: it sees an Escape before the open
// calendar handles it, and a click anywhere else (a tool button that saves takes no focus)
// after the date being typed is taken.
class TOstraDevDbDateTimePicker::InputWatcher : public QObject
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
    void Add(TOstraDevDbDateTimePicker* p) { m_pickers.insert(p); }
    void Remove(TOstraDevDbDateTimePicker* p) { m_pickers.remove(p); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* widget = qobject_cast<QWidget*>(watched);
            for (TOstraDevDbDateTimePicker* p : QSet<TOstraDevDbDateTimePicker*>(m_pickers))
                if (m_pickers.contains(p) && p->m_entry.Active() && widget && widget != p &&
                    !p->isAncestorOf(widget) && !p->finishEntry())
                    return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            bool handled = false;
            for (TOstraDevDbDateTimePicker* p : QSet<TOstraDevDbDateTimePicker*>(m_pickers))
                if (p->DroppedDown()) {
                    p->escapePressed();
                    handled = true;
                }
            if (handled)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<TOstraDevDbDateTimePicker*> m_pickers;
};

// ---------------------------------------------------------------------------------------------

TOstraDevDbDateTimePicker::TOstraDevDbDateTimePicker(QWidget* parent)
    : QDateTimeEdit(parent), m_link(std::make_unique<Link>(*this))
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setDisplayFormat(kDefaultFormat);
    auto* button = new QToolButton(this);
    button->setArrowType(Qt::DownArrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    connect(button, &QToolButton::clicked, this, [this] { DroppedDown() ? CloseUp() : DropDown(); });
    m_dropButton = button;
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { onDateTimeChanged(); });
    m_entry.SetFormat(kDefaultFormat);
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
    setEmpty();
}

TOstraDevDbDateTimePicker::~TOstraDevDbDateTimePicker()
{
    InputWatcher::Instance().Remove(this);
    // A picker going away announces no close-up.
    if (m_calendar)
        m_calendar->removeEventFilter(this);
    delete m_calendar;
    m_link->SetDataSource(nullptr);
}

TDataSource* TOstraDevDbDateTimePicker::DataSource() const
{
    return m_link->DataSource();
}

void TOstraDevDbDateTimePicker::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    showField();
}

void TOstraDevDbDateTimePicker::SetDataField(const QString& name)
{
    m_dataField = name;
    showField();
}

TField* TOstraDevDbDateTimePicker::Field() const
{
    TDataSet* ds = m_link->DataSet();
    return ds && !m_dataField.isEmpty() ? ds->FindField(m_dataField) : nullptr;
}

TDataLink& TOstraDevDbDateTimePicker::DataLink()
{
    return *m_link;
}

void TOstraDevDbDateTimePicker::Loaded()
{
    resetLink();
}

void TOstraDevDbDateTimePicker::SetFormat(const QString& format)
{
    m_format = format;
    m_entry.SetFormat(format.isEmpty() ? kDefaultFormat : format);
    if (!m_empty)
        applyDisplayFormat();
}

void TOstraDevDbDateTimePicker::SetKalenderansicht(bool on)
{
    m_entry.Cancel();
    m_kalenderansicht = on;
    if (!m_empty)
        applyDisplayFormat();
}

TDateTime TOstraDevDbDateTimePicker::DateTime() const
{
    return FromQDateTime(dateTime());
}

TDateTime TOstraDevDbDateTimePicker::CurrentDateTime()
{
    try {
        if (auto* query = dynamic_cast<TADOQuery*>(m_link->DataSet()))
            if (TConnection* conn = query->Connection(); conn && conn->Connected()) {
                const TDateTime now = VariantToDateTime(conn->SelectValue(QStringLiteral("SELECT NOW()")));
                if (!IsNullDate(now))
                    return now;
            }
    } catch (...) {
    }
    return Now();
}

// --- showing and writing the field ---

void TOstraDevDbDateTimePicker::applyDisplayFormat()
{
    const UpdatingScope updating(m_updating);
    const QString format = m_format.isEmpty() ? kDefaultFormat : m_format;
    if (displayFormat() != format)
        setDisplayFormat(format);
    m_displayFormat = m_format;
    if (m_kalenderansicht && !m_empty)
        m_displayFormat = CalendarWeekText(DateTime());
    // The shown text depends on the state as well as on the date; an unchanged text keeps the
    // cursor where the user is typing.
    const QString text = textFromDateTime(dateTime());
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void TOstraDevDbDateTimePicker::setEmpty()
{
    const UpdatingScope updating(m_updating);
    m_empty = true;
    m_displayFormat = QStringLiteral("'");
    setDateTime(ToQDateTime(Now()));
    lineEdit()->setText(QString());
}

void TOstraDevDbDateTimePicker::setValue(TDateTime value)
{
    const UpdatingScope updating(m_updating);
    m_empty = false;
    // Setting the date it already shows would take away the section being typed into.
    if (const QDateTime shown = ToQDateTime(value); dateTime() != shown)
        setDateTime(shown);
    applyDisplayFormat();
}

void TOstraDevDbDateTimePicker::showField()
{
    // A picker without a field (a week picker) keeps the date it was given or the user chose.
    if (m_dataField.isEmpty() && !m_link->DataSource())
        return;
    // The record changed under the entry: what was typed belonged to the one shown before.
    m_entry.Cancel();
    TDateTime value = 0;
    TField* f = m_link->Active() ? Field() : nullptr;
    if (f && !f->IsNull()) {
        if (isDateTimeField(f)) {
            value = f->AsDateTime();
        } else {
            // A text the picker wrote in its own Format must read back as the same date.
            const QString text = f->AsString();
            const QDateTime own = m_format.isEmpty() ? QDateTime() : QDateTime::fromString(text, m_format);
            if (own.isValid())
                value = FromQDateTime(own);
            else if (!TryStrToDateTime(text, value))
                value = 0;
        }
    }
    if (value == 0 || IsNullDate(value))
        setEmpty();
    else
        setValue(value);
}

void TOstraDevDbDateTimePicker::writeField()
{
    TField* f = Field();
    if (!f || !m_link->Editing())
        return;
    {
        const UpdatingScope updating(m_updating);
        if (m_empty)
            f->Clear();
        else if (isDateTimeField(f))
            f->SetAsDateTime(DateTime());
        else
            f->SetAsString(dateTime().toString(m_format.isEmpty() ? kDefaultFormat : m_format));
    }
    m_modified = false;
    showField();
}

void TOstraDevDbDateTimePicker::updateRecord()
{
    if (m_modified && m_link->Editing())
        writeField();
    m_modified = false;
}

void TOstraDevDbDateTimePicker::resetLink()
{
    m_modified = false;
    showField();
}

// --- changes by the user ---

void TOstraDevDbDateTimePicker::userChange()
{
    m_empty = false;
    m_modified = true;
    if (m_link->Edit()) {
        try {
            writeField();
        } catch (...) {
            // A date the field refuses leaves the picker on the field's value.
            resetLink();
            throw;
        }
    } else {
        resetLink();
    }
    if (OnChange)
        OnChange(this);
}

void TOstraDevDbDateTimePicker::takeShownDateAsChange()
{
    m_empty = false;
    applyDisplayFormat();
    userChange();
}

void TOstraDevDbDateTimePicker::markModifiedAndEdit()
{
    m_modified = true;
    m_link->Edit();
}

void TOstraDevDbDateTimePicker::onDateTimeChanged()
{
    if (m_updating || m_cancelled || m_entry.Active())
        return;
    userChange();
}

QString TOstraDevDbDateTimePicker::textFromDateTime(const QDateTime& dateTime) const
{
    if (m_empty)
        return QString();
    if (m_kalenderansicht)
        return CalendarWeekText(FromQDateTime(dateTime));
    return QDateTimeEdit::textFromDateTime(dateTime);
}

void TOstraDevDbDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    const QChar typed =
        (mods == Qt::NoModifier || mods == Qt::ShiftModifier) && text.size() == 1 && text[0].isPrint()
            ? text[0]
            : QChar();
    if (m_entry.Active()) {
        if (!typed.isNull()) {
            // Letters are no part of a date.
            if (m_entry.Type(typed))
                typedIntoEntry();
            event->accept();
            return;
        }
        if (mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Escape)) {
            if (key == Qt::Key_Backspace && m_entry.Backspace())
                showEntry();
            else
                cancelEntry();
            event->accept();
            return;
        }
        if (mods == Qt::ControlModifier && (key == Qt::Key_Insert || key == Qt::Key_Delete)) {
            cancelEntry();
        } else if (!TDateEntry::IsModifierKey(key) && !finishEntry()) {
            event->accept();
            return;
        }
    }

    const bool arrow =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (arrow && mods == Qt::NoModifier) {
        if (m_empty)
            takeShownDateAsChange();
        else
            markModifiedAndEdit();
    } else if (key == Qt::Key_Insert && mods == Qt::ControlModifier && !DroppedDown()) {
        // An empty picker takes the moment of the key press, not the one it was emptied at.
        if (m_empty) {
            const UpdatingScope updating(m_updating);
            setDateTime(ToQDateTime(Now()));
        }
        takeShownDateAsChange();
        return;
    } else if (key == Qt::Key_Delete && mods == Qt::ControlModifier && !DroppedDown()) {
        m_modified = true;
        if (!NullAllowed) {
            MessageDlg(NullNotAllowedMsg, mtError, mbOK);
            return;
        }
        if (m_link->Edit()) {
            if (ConfirmDelete &&
                MessageDlg(QStringLiteral("Datum löschen?"), mtConfirmation, mbYes | mbNo) != mrYes) {
                QDateTimeEdit::keyPressEvent(event);
                return;
            }
            setEmpty();
            if (TField* f = Field())
                f->Clear();
            m_modified = true;
            updateRecord();
        }
        return;
    } else if ((key == Qt::Key_Home || key == Qt::Key_End) && mods == Qt::NoModifier && typingEnabled() &&
               !m_empty) {
        // Typing after Home starts in the first section, after End in the last.
        setSelectedSection(sectionAt(key == Qt::Key_Home ? 0 : sectionCount() - 1));
        event->accept();
        return;
    } else if (!typed.isNull() && typingEnabled()) {
        if (TDateEntry::Takes(typed)) {
            if (beginEntry() && m_entry.Type(typed))
                typedIntoEntry();
            event->accept();
            return;
        }
    } else if (!typed.isNull() && (typed.isDigit() || typed == QLatin1Char(' ') ||
                                   typed == QLatin1Char(',') || typed == QLatin1Char('.'))) {
        // The week view (and a format of names) is not typed section by section: the digits go
        // to the platform's edit.
        if (m_empty) {
            takeShownDateAsChange();
            setSelectedSection(sectionAt(0));
        } else {
            markModifiedAndEdit();
        }
    }
    if ((key == Qt::Key_F4 && mods == Qt::NoModifier) || (key == Qt::Key_Down && mods == Qt::AltModifier)) {
        DropDown();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

bool TOstraDevDbDateTimePicker::event(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_entry.Active())
        return QDateTimeEdit::event(event);
    // A shortcut (Ctrl+S, a button's Alt+letter) acts on the record after the typed date is in it;
    // refused, the shortcut does not act.
    const bool result = QDateTimeEdit::event(event);
    if (!event->isAccepted() && !TDateEntry::IsModifierKey(static_cast<QKeyEvent*>(event)->key()) &&
        !finishEntry()) {
        event->accept();
        return true;
    }
    return result;
}

void TOstraDevDbDateTimePicker::wheelEvent(QWheelEvent* event)
{
    if (!finishEntry()) {
        event->accept();
        return;
    }
    QDateTimeEdit::wheelEvent(event);
}

bool TOstraDevDbDateTimePicker::focusNextPrevChild(bool next)
{
    if (!finishEntry())
        return true;
    return QDateTimeEdit::focusNextPrevChild(next);
}

void TOstraDevDbDateTimePicker::focusInEvent(QFocusEvent* event)
{
    resetLink();
    QDateTimeEdit::focusInEvent(event);
}

void TOstraDevDbDateTimePicker::focusOutEvent(QFocusEvent* event)
{
    // The edit is done: what is being typed is taken first (or refused, keeping the old value).
    finishEntry();
    QDateTimeEdit::focusOutEvent(event);
    try {
        if (m_link->Editing())
            updateRecord();
        else
            resetLink();
    } catch (...) {
        setFocus();
        throw;
    }
}

// --- typed dates ---

bool TOstraDevDbDateTimePicker::typingEnabled() const
{
    return m_entry.Typeable() && !m_kalenderansicht && !isReadOnly();
}

int TOstraDevDbDateTimePicker::typingSection() const
{
    const QLineEdit* edit = lineEdit();
    // Typed over the whole text, or into a picker showing nothing, a date starts afresh.
    if (m_empty || edit->text().isEmpty() ||
        (edit->hasSelectedText() && edit->selectedText() == edit->text()))
        return 0;
    return m_entry.SectionAt(dateTime(),
                             edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition());
}

bool TOstraDevDbDateTimePicker::beginEntry()
{
    const int section = typingSection();
    const bool wasEmpty = m_empty;
    if (wasEmpty) {
        takeShownDateAsChange();
        // A field that cannot be edited stays empty.
        if (m_empty)
            return false;
    } else {
        markModifiedAndEdit();
    }
    m_entryFromEmpty = wasEmpty;
    m_entry.Begin(dateTime(), section);
    return m_entry.Active();
}

void TOstraDevDbDateTimePicker::typedIntoEntry()
{
    if (!m_entry.Complete()) {
        showEntry();
        return;
    }
    // Typing on starts a new date.
    finishEntry();
    lineEdit()->selectAll();
}

void TOstraDevDbDateTimePicker::showEntry()
{
    // The picker's date follows the typing while it is a date (the field gets it whole).
    {
        const QDateTime typed = m_entry.Value();
        const UpdatingScope updating(m_updating);
        setDateTime(typed.isValid() && typed >= minimumDateTime() && typed <= maximumDateTime()
                        ? typed
                        : m_entry.Shown());
    }
    QLineEdit* edit = lineEdit();
    // The platform's edit would read the half-typed text as a date of its own.
    const QSignalBlocker blocker(edit);
    edit->setText(m_entry.EntryText());
    const auto [start, length] = m_entry.EntrySelection();
    if (length > 0)
        edit->setSelection(start, length);
    else
        edit->setCursorPosition(start);
}

bool TOstraDevDbDateTimePicker::finishEntry(bool chooseSection)
{
    if (!m_entry.Active())
        return true;
    QString error;
    const QDateTime value = m_entry.Finish(&error);
    const QString format = m_format.isEmpty() ? kDefaultFormat : m_format;
    if (value.isValid() && value < minimumDateTime())
        error = QStringLiteral("„%1“ liegt vor dem %2.")
                    .arg(m_entry.EntryText(), minimumDateTime().toString(format));
    else if (value.isValid() && value > maximumDateTime())
        error = QStringLiteral("„%1“ liegt nach dem %2.")
                    .arg(m_entry.EntryText(), maximumDateTime().toString(format));
    if (!value.isValid() || !error.isEmpty()) {
        restoreBeforeEntry();
        MessageDlg(error, mtError, mbOK);
        return false;
    }
    {
        const UpdatingScope updating(m_updating);
        setDateTime(value);
    }
    m_empty = false;
    applyDisplayFormat();
    // The section the next digit would have gone to, as after a full section: Tab leaves the
    // picker from the last one.
    if (chooseSection)
        setSelectedSection(sectionAt(std::min(m_entry.EntrySection(), sectionCount() - 1)));
    try {
        userChange();
    } catch (...) {
        // Refused by the field: begun in an empty picker, the entry leaves it empty again.
        if (m_entryFromEmpty)
            restoreBeforeEntry();
        throw;
    }
    return true;
}

void TOstraDevDbDateTimePicker::cancelEntry()
{
    if (!m_entry.Active())
        return;
    m_entry.Cancel();
    restoreBeforeEntry();
}

void TOstraDevDbDateTimePicker::restoreBeforeEntry()
{
    if (m_entryFromEmpty) {
        // Typing into an empty picker put its shown date into the field; it goes again.
        if (TField* f = Field(); f && m_link->Editing() && !f->IsNull()) {
            const UpdatingScope updating(m_updating);
            f->Clear();
        }
        m_modified = false;
        setEmpty();
        return;
    }
    {
        const UpdatingScope updating(m_updating);
        setDateTime(m_entry.Shown());
    }
    applyDisplayFormat();
    lineEdit()->selectAll();
}

QSize TOstraDevDbDateTimePicker::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const QString format = m_format.isEmpty() ? kDefaultFormat : m_format;
    int textWidth = 0;
    const auto consider = [&](const QString& text) {
        textWidth = std::max(textWidth, fm.horizontalAdvance(text));
    };
    const QTime lastMinute(23, 59, 59);
    consider(locale().toString(QDateTime(QDate(2099, 12, 31), lastMinute), format));
    // Names of months and weekdays differ in width: a week of every month shows them all.
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd")))
        for (int month = 1; month <= 12; ++month)
            for (int day = 22; day <= 28; ++day)
                consider(locale().toString(QDateTime(QDate(2099, month, day), lastMinute), format));
    if (m_kalenderansicht)
        consider(CalendarWeekText(EncodeDate(2099, 12, 28)));
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize frame = style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                                  QSize(0, lineEdit()->sizeHint().height()), this);
    // The line edit's margins of two pixels and the cursor, then the drop button, as high as the
    // picker less two pixels above and below, which the text keeps clear of.
    const int side = std::max(0, frame.height() - 4);
    return QSize(frame.width() + textWidth + 2 * 2 + 2 + side, frame.height());
}

QSize TOstraDevDbDateTimePicker::minimumSizeHint() const
{
    return sizeHint();
}

void TOstraDevDbDateTimePicker::resizeEvent(QResizeEvent* event)
{
    QDateTimeEdit::resizeEvent(event);
    const int side = height() - 4;
    m_dropButton->setGeometry(width() - side - 2, 2, side, side);
    lineEdit()->setTextMargins(0, 0, side, 0);
}

// --- drop-down calendar ---

bool TOstraDevDbDateTimePicker::DroppedDown() const
{
    return m_calendar && m_calendar->isVisible();
}

void TOstraDevDbDateTimePicker::DropDown()
{
    if (DroppedDown() || !finishEntry())
        return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(nullptr);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, &TOstraDevDbDateTimePicker::calendarChosen);
        connect(m_calendar, &QCalendarWidget::activated, this, &TOstraDevDbDateTimePicker::calendarChosen);
        // The popup also closes by itself (a click elsewhere): its hiding is the close-up.
        m_calendar->installEventFilter(this);
    }
    m_cancelled = false;
    m_calendar->setSelectedDate(date());
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    if (OnDropDown)
        OnDropDown(this);
}

bool TOstraDevDbDateTimePicker::eventFilter(QObject* watched, QEvent* event)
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
            setSelectedSection(sectionAt(m_entry.SectionAt(dateTime(), position)));
            return true;
        }
    }
    if (watched == m_calendar && event->type() == QEvent::Hide && OnCloseUp)
        OnCloseUp(this);
    return QDateTimeEdit::eventFilter(watched, event);
}

void TOstraDevDbDateTimePicker::CloseUp()
{
    if (m_calendar)
        m_calendar->hide();
    m_cancelled = false;
}

void TOstraDevDbDateTimePicker::escapePressed()
{
    m_cancelled = true;
    CloseUp();
}

void TOstraDevDbDateTimePicker::calendarChosen(const QDate& date)
{
    if (m_cancelled || !date.isValid())
        return;
    const QTime time = m_empty ? QTime(0, 0) : this->time();
    {
        const UpdatingScope updating(m_updating);
        setDateTime(QDateTime(date, time));
    }
    m_empty = false;
    applyDisplayFormat();
    // The calendar closes once the date is in the field.
    try {
        userChange();
    } catch (...) {
        CloseUp();
        throw;
    }
    CloseUp();
}
