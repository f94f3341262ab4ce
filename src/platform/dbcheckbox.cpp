/*
 * Shows one field as a check box and writes clicks back into it. A change reported by the data
 * link runs through dataChanged and FieldState to showState, which touches only the display. A
 * click runs the other way: nextCheckState asks the link for edit mode, shows the new state, marks
 * the link modified and calls updateData, which stores the value. Both directions share the link's
 * Modified mark, without which updateData writes nothing.
 */
#include "platform/dbcheckbox.h"

namespace {

bool isWord(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The server has no Boolean column type: flags are integers, so "True" and "False" (the
// defaults) stand for non-zero and zero there.
bool valueMatches(const QString& values, const TField& field)
{
    const QString text = field.AsString().trimmed();
    const bool integer = IsIntegerFieldType(field.DataType());
    const QStringList parts = values.split(QLatin1Char(';'));
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.compare(text, Qt::CaseInsensitive) == 0)
            return true;
        // A flag of 5 has the text "5", which differs from the default "True", but 5 != 0 makes it
        // match here.
        if (integer && ((isWord(part, "True") && field.AsLargeInt() != 0) ||
                        (isWord(part, "False") && field.AsLargeInt() == 0)))
            return true;
    }
    return false;
}

} // namespace

TDBCheckBox::TDBCheckBox(QWidget* parent) : TDBCheckBox(QString(), parent) {}

TDBCheckBox::TDBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    m_link.OnDataChange = [this](TFieldDataLink&) { dataChanged(); };
    m_link.OnUpdateData = [this](TFieldDataLink&) { updateData(); };
    showState(cbUnchecked);
}

TDBCheckBox::~TDBCheckBox()
{
    // The link reports its detaching; the box must not hear it half destroyed.
    m_link.OnDataChange = nullptr;
    m_link.OnUpdateData = nullptr;
    m_link.SetDataSource(nullptr);
}

void TDBCheckBox::SetValueChecked(const QString& value)
{
    m_valueChecked = value;
    dataChanged();
}

void TDBCheckBox::SetValueUnchecked(const QString& value)
{
    m_valueUnchecked = value;
    dataChanged();
}

TCheckBoxState TDBCheckBox::State() const
{
    switch (checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void TDBCheckBox::SetState(TCheckBoxState state)
{
    if (state == State())
        return;
    showState(state);
    if (OnClick)
        OnClick(this);
}

TCheckBoxState TDBCheckBox::FieldState() const
{
    const TField* field = Field();
    if (!field)
        return cbUnchecked;
    if (field->IsNull())
        return cbGrayed;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? cbChecked : cbUnchecked;
    // The checked list is tried first, so a value listed on both sides shows checked.
    if (valueMatches(m_valueChecked, *field))
        return cbChecked;
    if (valueMatches(m_valueUnchecked, *field))
        return cbUnchecked;
    return cbGrayed;
}

QString TDBCheckBox::ValueText(bool checked) const
{
    // For "Y;1" this gives "Y"; an empty list gives an empty text.
    return (checked ? m_valueChecked : m_valueUnchecked).section(QLatin1Char(';'), 0, 0).trimmed();
}

void TDBCheckBox::nextCheckState()
{
    if (!canModify() || !m_link.Edit())
        return;
    // Read after Edit: on an empty dataset editing appends a new record.
    const TCheckBoxState next = State() == cbChecked ? cbUnchecked : cbChecked;
    // Anything but checked turns checked, so a click on a grayed box checks it and no click leads
    // to grayed.
    showState(next);
    // Must be set before updateData, which returns at once while the mark is false.
    m_link.Modified = true;
    try {
        updateData();
    } catch (...) {
        // A refused write leaves nothing pending, and the box goes back to the field's state
        // before the exception passes on.
        m_link.Modified = false;
        dataChanged();
        throw;
    }
    if (OnClick)
        OnClick(this);
}

void TDBCheckBox::showState(TCheckBoxState state)
{
    if (state == cbGrayed) {
        setTristate(true);
        setCheckState(Qt::PartiallyChecked);
    } else {
        setCheckState(state == cbChecked ? Qt::Checked : Qt::Unchecked);
    }
}

void TDBCheckBox::dataChanged()
{
    showState(FieldState());
}

void TDBCheckBox::updateData()
{
    TField* field = Field();
    if (!field || !m_link.Modified)
        return;
    const TCheckBoxState state = State();
    if (state == cbGrayed)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(state == cbChecked);
    else {
        const QString value = ValueText(state == cbChecked);
        // An integer field with "True;Y" gets 1, since ValueText gives "True"; a first value such
        // as "5" is written as text below.
        if (IsIntegerFieldType(field->DataType()) && (isWord(value, "True") || isWord(value, "False")))
            field->SetAsInteger(isWord(value, "True") ? 1 : 0);
        else
            field->SetAsString(value);
    }
    m_link.Modified = false;
}

bool TDBCheckBox::canModify() const
{
    // The base check fails without a field, so Field() is not null when it is dereferenced here.
    return TDBEditLink::canModify() && !Field()->IsCalculated();
}
