/*
 * Keeps the calendar's date and one data field in step through a TFieldDataLink. A data change on
 * the link runs readField, which sets the date and fires OnChange; a day click or the today link
 * sets the date first and then runs writeField, which asks the link for edit mode and stores the
 * date. m_writing covers the span of that write, so the change events it raises do not read the
 * field back halfway.
 */
#include "components/calendar/ostradevdbmonthcalendar.h"

namespace {

bool isDateField(const TField* f)
{
    return f->DataType() == ftDate || f->DataType() == ftDateTime;
}

} // namespace

TOstraDevDBMonthCalendar::TOstraDevDBMonthCalendar(QWidget* parent)
    : TOstraDevCustomMonthCalendar(parent, std::make_unique<TOstraDevDBMonthCalendarColors>()),
      m_link(std::make_unique<TFieldDataLink>())
{
    setQuickNowColorFixed(RGB(204, 236, 242));
    m_link->OnDataChange = [this](TFieldDataLink&) {
        if (!m_writing)
            readField();
    };
    m_link->OnUpdateData = [this](TFieldDataLink& link) { storeIntoField(link); };
    // Run here, not in the base constructor, because dayLayout needs this class's isCalDateCell.
    dayLayout();
    drawBackground();
}

TOstraDevDBMonthCalendar::~TOstraDevDBMonthCalendar()
{
    // Both handlers capture this, so they are dropped before the link is torn down.
    m_link->OnDataChange = nullptr;
    m_link->OnUpdateData = nullptr;
}

void TOstraDevDBMonthCalendar::Loaded()
{
    readField();
}

void TOstraDevDBMonthCalendar::SetDataSource(TDataSource* source)
{
    // A freed source detaches itself from the link, which leaves the calendar without one.
    m_link->SetDataSource(source);
}

void TOstraDevDBMonthCalendar::SetFormat(const QString& value)
{
    m_format = value;
}

bool TOstraDevDBMonthCalendar::isCalDateCell(TDateTime date) const
{
    return date == CalDate();
}

void TOstraDevDBMonthCalendar::readField()
{
    TDateTime value = Now();
    TField* f = m_link->Field();
    if (m_link->DataSource() && m_link->Active() && f && !f->IsNull()) {
        if (isDateField(f)) {
            value = f->AsDateTime();
        } else if (!TryStrToDate(f->AsString(), value)) {
            value = 0;
        }
    }
    if (IsNullDate(value))
        value = 0;
    SetCalDate(value);
}

void TOstraDevDBMonthCalendar::storeIntoField(TFieldDataLink& link)
{
    TField* f = link.Field();
    if (!f)
        return;
    TDateTime old = NullDate;
    if (isDateField(f))
        old = f->IsNull() ? NullDate : f->AsDateTime();
    else if (!f->IsNull())
        TryStrToDateTime(f->AsString(), old);
    // The click replaces only the day: a field holding 03.05.2024 14:30 becomes 07.05.2024 14:30
    // after a click on 7. An empty field gets midnight.
    const TDateTime time = IsNullDate(old) ? 0 : TimeOf(old);
    const TDateTime value = DateOf(CalDate()) + time;
    if (isDateField(f))
        f->SetAsDateTime(value);
    else
        f->SetAsString(FormatDateTime(m_format, value));
}

void TOstraDevDBMonthCalendar::writeField()
{
    if (!m_link->Field() || !m_link->Edit()) {
        m_link->Reset();
        return;
    }
    {
        ++m_writing;
        // Lowers the counter even when storing throws; otherwise later data changes would be
        // ignored.
        struct Done
        {
            int& n;
            ~Done() { --n; }
        } done{m_writing};
        m_link->Modified = true;
        TField* f = m_link->Field();
        if (f)
            storeIntoField(*m_link);
        m_link->Modified = false;
    }
    // The calendar shows what the field now holds; the event of this change follows the write.
    TField* f = m_link->Field();
    if (f && isDateField(f) && !f->IsNull())
        setCalDateSilently(f->AsDateTime());
}

void TOstraDevDBMonthCalendar::SetItemIndex(int value)
{
    setItemIndexValue(value);
    if (value < 0)
        return;
    const int day = std::min(value, DaysInAMonth(Year(), Month()));
    setCalDateSilently(EncodeDate(Year(), Month(), day));
    writeField();
    // Fired after the write, so a handler can already read the new date from the field.
    fireChange();
}

void TOstraDevDBMonthCalendar::dayClicked(TCalendarItem* item)
{
    takeFocus();
    SetItemIndex(item->Tag);
    if (OnItemClick)
        OnItemClick(this);
}

void TOstraDevDBMonthCalendar::todayLinkClicked()
{
    takeFocus();
    SetCalDate(Date());
    writeField();
    fireChange();
}
