#include "components/ostradevdbctrls.h"

#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <QToolButton>

#include <utility>

namespace {

const QString kDefaultFormat = QStringLiteral("dd.MM.yyyy");

bool isDateTimeField(const TField* f)
{
    return f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime;
}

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
    void DataSetScrolled(int) override
    {
        m_picker.showField();
        m_picker.beginUndoStep();
    }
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
        if (!m_picker.FinishEntry())
            Abort();
        if (!m_picker.Field() || !m_picker.Field()->ReadOnly)
            m_picker.writeField();
    }

private:
    TOstraDevDbDateTimePicker& m_picker;
};

// ---------------------------------------------------------------------------------------------

TOstraDevDbDateTimePicker::TOstraDevDbDateTimePicker(QWidget* parent)
    : TOstraDevDateTimeEdit(parent, TDateTimeField::DateTime), m_link(std::make_unique<Link>(*this))
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setDisplayFormat(kDefaultFormat);
    auto* button = new QToolButton(this);
    button->setArrowType(Qt::DownArrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    connect(button, &QToolButton::clicked, this, [this] { DroppedDown() ? CloseUp() : DropDown(); });
    m_dropButton = button;
    setEmpty();
}

TOstraDevDbDateTimePicker::~TOstraDevDbDateTimePicker()
{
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
    dropEntry();
    m_format = format;
    if (!m_empty)
        applyDisplayFormat();
}

void TOstraDevDbDateTimePicker::SetKalenderansicht(bool on)
{
    dropEntry();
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
    const TUpdating updating(*this);
    const QString format = m_format.isEmpty() ? kDefaultFormat : m_format;
    if (displayFormat() != format)
        setDisplayFormat(format);
    m_displayFormat = m_format;
    if (m_kalenderansicht && !m_empty)
        m_displayFormat = CalendarWeekText(DateTime());
    // The shown text depends on the state as well as on the date.
    TOstraDevDateTimeEdit::showValue();
}

QDateTime TOstraDevDbDateTimePicker::emptyValue() const
{
    return ToQDateTime(Now());
}

void TOstraDevDbDateTimePicker::setEmpty()
{
    const TUpdating updating(*this);
    // Showing an empty field again (the focus back from the context menu) changes nothing: Redo
    // stays.
    const bool wasEmpty = m_empty;
    m_empty = true;
    m_displayFormat = QStringLiteral("'");
    setDateTime(emptyValue());
    lineEdit()->setText(QString());
    if (!wasEmpty)
        noteChange();
}

void TOstraDevDbDateTimePicker::setValue(TDateTime value)
{
    const TUpdating updating(*this);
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
    // The record changed under the entry: what was typed belonged to the one shown before. The
    // picker's own writing of a date typed in full is no such change: the typing goes on.
    if (!TakingEntry())
        dropEntry();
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
        const TUpdating updating(*this);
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
            if (OnValidateDate)
                OnValidateDate(this, DateTime());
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
    noteChange();
    m_empty = false;
    applyDisplayFormat();
    userChange();
}

void TOstraDevDbDateTimePicker::markModifiedAndEdit()
{
    m_modified = true;
    m_link->Edit();
}

void TOstraDevDbDateTimePicker::changedOutside()
{
    if (!m_cancelled)
        userChange();
}

QString TOstraDevDbDateTimePicker::textFromDateTime(const QDateTime& dateTime) const
{
    if (m_kalenderansicht && !m_empty)
        return CalendarWeekText(FromQDateTime(dateTime));
    return TOstraDevDateTimeEdit::textFromDateTime(dateTime);
}

TOstraDevDbDateTimePicker::ClearResult TOstraDevDbDateTimePicker::clearField(bool confirm)
{
    m_modified = true;
    if (!NullAllowed) {
        // A screen that names no reason still tells the user why the date stays.
        MessageDlg(NullNotAllowedMsg.trimmed().isEmpty() ? MayNotBeEmptyText() : NullNotAllowedMsg, mtError,
                   mbOK);
        return ClearResult::Refused;
    }
    if (!m_link->Edit())
        return ClearResult::Refused;
    if (confirm && ConfirmDelete &&
        MessageDlg(QStringLiteral("Datum löschen?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return ClearResult::Kept;
    setEmpty();
    if (TField* f = Field())
        f->Clear();
    m_modified = true;
    updateRecord();
    return ClearResult::Cleared;
}

bool TOstraDevDbDateTimePicker::userClears(bool confirm)
{
    return clearField(confirm) == ClearResult::Cleared;
}

void TOstraDevDbDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    if (clipboardKey(event) || entryKey(event))
        return;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QChar typed = TypedChar(event);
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
            const TUpdating updating(*this);
            setDateTime(ToQDateTime(Now()));
        }
        takeShownDateAsChange();
        return;
    } else if (key == Qt::Key_Delete && mods == Qt::ControlModifier && !DroppedDown()) {
        if (clearField(true) == ClearResult::Kept)
            QDateTimeEdit::keyPressEvent(event);
        return;
    } else if (typingKey(event)) {
        return;
    } else if (!typed.isNull() && !typingEnabled() &&
               (typed.isDigit() || typed == QLatin1Char(' ') || typed == QLatin1Char(',') ||
                typed == QLatin1Char('.'))) {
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

void TOstraDevDbDateTimePicker::focusInEvent(QFocusEvent* event)
{
    if (!ReturnsToAnOpenEntry(event))
        resetLink();
    TOstraDevDateTimeEdit::focusInEvent(event);
}

void TOstraDevDbDateTimePicker::focusOutEvent(QFocusEvent* event)
{
    TOstraDevDateTimeEdit::focusOutEvent(event);
    if (LosesOnlyTheActiveWindow(event))
        return;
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
    return !m_kalenderansicht && TOstraDevDateTimeEdit::typingEnabled();
}

bool TOstraDevDbDateTimePicker::prepareEntry(bool fromEmpty)
{
    if (!fromEmpty) {
        markModifiedAndEdit();
        return true;
    }
    takeShownDateAsChange();
    // A field that cannot be edited stays empty.
    return !m_empty;
}

void TOstraDevDbDateTimePicker::entryGivenUp()
{
    // Typing into an empty picker put its shown date into the field; it goes again.
    if (TField* f = Field(); f && m_link->Editing() && !f->IsNull()) {
        const TUpdating updating(*this);
        f->Clear();
    }
    m_modified = false;
}

QSize TOstraDevDbDateTimePicker::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    int textWidth = widestValueWidth(m_format.isEmpty() ? kDefaultFormat : m_format);
    const auto consider = [&](const QString& text) {
        textWidth = std::max(textWidth, fm.horizontalAdvance(text));
    };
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
    if (DroppedDown() || !FinishEntry())
        return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(nullptr);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setGridVisible(true);
        // A date is typed into the field by its rule; the calendar is for choosing one.
        m_calendar->setDateEditEnabled(false);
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
    if (watched == m_calendar && event->type() == QEvent::Hide && OnCloseUp)
        OnCloseUp(this);
    return TOstraDevDateTimeEdit::eventFilter(watched, event);
}

bool TOstraDevDbDateTimePicker::popupEscape()
{
    if (!DroppedDown())
        return false;
    escapePressed();
    return true;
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
        const TUpdating updating(*this);
        setDateTime(QDateTime(date, time));
    }
    noteChange();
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
