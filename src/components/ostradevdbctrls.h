#pragma once

#include "components/ostradevdatetimeedit.h"
#include "platform/controlbase.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QPointer>

#include <functional>
#include <memory>

#include <QCalendarWidget>

enum TDateTimeNullDefault
{
    ndf_Null,
    ndf_Min,
    ndf_Max,
    ndf_Now,
    ndf_NowDB
};

// The date and time editor of record pages, bound to one field: empty for NULL, Ctrl+Insert
// sets the date, Ctrl+Delete clears it, and a date chosen in the calendar is written only
// when the calendar is not left with Escape. Typed dates follow the entry rule of every date
// field (TOstraDevDateTimeEdit); a date being typed is also taken by the record's post.
class TOstraDevDbDateTimePicker : public TOstraDevDateTimeEdit, public TLoadable
{
    Q_OBJECT

public:
    explicit TOstraDevDbDateTimePicker(QWidget* parent = nullptr);
    ~TOstraDevDbDateTimePicker() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& name);
    TField* Field() const;
    // The data link (for data-aware actions and grids).
    TDataLink& DataLink();

    // Qt pattern letters ("dd.MM.yyyy", "HH:mm"); takes effect when a date is shown.
    QString Format() const { return m_format; }
    void SetFormat(const QString& format);
    // The display format in force: "'" (nothing) while empty, else Format or the week text.
    QString DisplayFormat() const { return m_displayFormat; }
    bool NullAllowed = true;
    // The refusal of clearing while NullAllowed is off; without one the field's own text.
    QString NullNotAllowedMsg;
    bool ConfirmDelete = true;
    TDateTimeNullDefault NullDefault = ndf_Now;
    bool Kalenderansicht() const { return m_kalenderansicht; }
    void SetKalenderansicht(bool on);

    // IsEmpty(): the shown date is not in the field.
    // The picker's date and time.
    TDateTime DateTime() const;
    // Shows a date, as pickers without a field (the week pickers) are set; writes no field.
    void SetDateTime(TDateTime value)
    {
        dropEntry();
        setValue(value);
    }
    // NOW() of the database server for an ADO dataset with a connection, else the local clock.
    virtual TDateTime CurrentDateTime();

    // Wide enough for the widest value of the format (the last day of 2099 at 23:59:59, the
    // longest month and day names, the week text) beside the drop button, whether a date is
    // shown or not.
    QSize sizeHint() const override;

    // The drop-down calendar.
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;
    QCalendarWidget* Calendar() const { return m_calendar; }

    std::function<void(TOstraDevDbDateTimePicker* Sender)> OnChange;
    // A date the user gives the picker (typed, pasted, chosen in the calendar, stepped) before it
    // is written to the field; throwing refuses it as the field's OnValidate does, with the
    // field's value kept. For a rule of one screen that other writers of the field do not follow.
    std::function<void(TOstraDevDbDateTimePicker* Sender, TDateTime Value)> OnValidateDate;
    // The calendar has opened / has closed, however it was closed; a chosen date is already
    // in the field when OnCloseUp runs.
    std::function<void(TOstraDevDbDateTimePicker* Sender)> OnDropDown;
    std::function<void(TOstraDevDbDateTimePicker* Sender)> OnCloseUp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Loaded() override;
    QString textFromDateTime(const QDateTime& dateTime) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool typingEnabled() const override;
    QDateTime emptyValue() const override;
    QDateTime startValue() const override { return emptyValue(); }
    void showValue() override { applyDisplayFormat(); }
    void setEmpty() override;
    bool prepareEntry(bool fromEmpty) override;
    void entryGivenUp() override;
    void userChanged() override { userChange(); }
    void changedOutside() override;
    bool popupEscape() override;
    bool userClears(bool confirm) override;

private:
    class Link;
    friend class Link;

    enum class ClearResult
    {
        Cleared,
        Refused,
        // The user answered the question with No.
        Kept
    };
    // Ctrl+Delete: empties the picker and the field, where NULL is allowed and the user agrees.
    ClearResult clearField(bool confirm);

    void showField();
    void setValue(TDateTime value);
    void applyDisplayFormat();
    void writeField();
    void updateRecord();
    void resetLink();
    void userChange();
    void takeShownDateAsChange();
    void markModifiedAndEdit();
    void calendarChosen(const QDate& date);
    void escapePressed();

    std::unique_ptr<Link> m_link;
    QString m_dataField;
    QString m_format;
    QString m_displayFormat = QStringLiteral("'");
    bool m_kalenderansicht = false;
    bool m_cancelled = false;
    bool m_modified = false;
    QPointer<QCalendarWidget> m_calendar;
    QWidget* m_dropButton = nullptr;
};

// The calendar-week text of a date: "KW:" + ISO week + " " + the ISO week's year.
QString CalendarWeekText(TDateTime value);
