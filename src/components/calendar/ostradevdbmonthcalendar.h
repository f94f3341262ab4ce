#pragma once

#include "components/calendar/ostradevmonthcalendar.h"
#include "platform/controlbase.h"
#include "platform/datasource.h"

#include <memory>

// The month calendar bound to one date field: it shows the field's date, and a click on a day
// or on the today link writes that day into the field, keeping the field's time of day.
class TOstraDevDBMonthCalendar : public TOstraDevCustomMonthCalendar, public TLoadable
{
public:
    explicit TOstraDevDBMonthCalendar(QWidget* parent = nullptr);
    ~TOstraDevDBMonthCalendar() override;

    void SetItemIndex(int value) override;

    // Date format (pattern of FormatDateTime) for a bound field that is no date field.
    QString Format() const { return m_format; }
    void SetFormat(const QString& value);
    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_link->FieldName(); }
    void SetDataField(const QString& name) { m_link->SetFieldName(name); }
    TField* Field() const { return m_link->Field(); }
    TFieldDataLink& DataLink() { return *m_link; }

    TNotifyEvent OnItemClick;

protected:
    void Loaded() override;
    bool isCalDateCell(TDateTime date) const override;
    void dayClicked(TCalendarItem* item) override;
    void todayLinkClicked() override;

private:
    void readField();
    void writeField();
    void storeIntoField(TFieldDataLink& link);

    std::unique_ptr<TFieldDataLink> m_link;
    QString m_format = QStringLiteral("dd.mm.yyyy");
    int m_writing = 0;
};
