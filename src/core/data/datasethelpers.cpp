/*
 * Helpers that work on any dataset through its fields: converting values, packing a check column
 * into a bit mask and back, detecting edits, checking required input and locating or reopening
 * rows. Those that walk all rows do so under a WalkGuard, which silences the bound controls and
 * afterwards returns to the row that was current. Several of them change the dataset's state as a
 * side effect, by posting rows, cancelling an edit or leaving the mask's dataset in edit mode.
 */
#include "core/data/datasethelpers.h"

#include "core/data/functions_global.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace {

bool isDateTimeField(const TField* Field)
{
    return Field &&
           (Field->DataType() == ftDate || Field->DataType() == ftTime || Field->DataType() == ftDateTime);
}

bool isIntegerField(const TField* Field)
{
    return Field && IsIntegerFieldType(Field->DataType());
}

// Keeps the position and the controls of a dataset that a helper walks.
class WalkGuard
{
public:
    // The bookmark is taken before the walk moves the cursor. Each guard pairs one DisableControls
    // with one EnableControls, also when the walk ends by an exception.
    explicit WalkGuard(TDataSet& dataSet) : m_dataSet(dataSet), m_position(dataSet.GetBookmark())
    {
        m_dataSet.DisableControls();
    }
    ~WalkGuard()
    {
        // A destructor must not throw, least of all while another exception is passing, so a
        // failed repositioning is swallowed and the controls are enabled regardless. If the old
        // row is gone, the first row becomes current.
        try {
            if (m_position && m_dataSet.BookmarkValid(m_position))
                m_dataSet.GotoBookmark(m_position);
            else if (m_dataSet.Active())
                m_dataSet.First();
        } catch (...) {
        }
        m_dataSet.EnableControls();
    }

private:
    TDataSet& m_dataSet;
    TBookmark m_position;
};

[[noreturn]] void tooManyRows(const TDataSet& dataSet)
{
    throw Exception(QStringLiteral("Zu viele Gridzeilen in \"") + dataSet.Name + QLatin1Char('"'));
}

// The bit of the current row: its "lfdNr" when the dataset has one, else its position.
int rowBit(const TDataSet& dataSet, int position)
{
    const TField* number = dataSet.FindField(QStringLiteral("lfdNr"));
    return number ? number->AsInteger() : position;
}

} // namespace

double FieldCentToEuro(const TField* Field)
{
    if (!isIntegerField(Field))
        throw Exception(QStringLiteral("kein gültiges Integerfeld"));
    return CentToEuro(Field->AsInteger());
}

QString DateFieldToStrKA(const TField* Field)
{
    if (!isDateTimeField(Field) || Field->IsNull())
        return QStringLiteral("k.A.");
    return DateToStr(Field->AsDateTime());
}

TDateTime FieldAsDateTimeOrNaN(const TField* Field)
{
    if (!isDateTimeField(Field) || Field->IsNull())
        return NullDate;
    return Field->AsDateTime();
}

int FieldAsIntegerOr0(const TField* Field)
{
    if (!isIntegerField(Field) || Field->IsNull())
        return 0;
    return Field->AsInteger();
}

bool GridRowsToBitmask(TField* CheckField, TField* MaskField)
{
    // The type test comes first because it also rejects a null field, which makes the DataSet call
    // behind it valid.
    if (!isIntegerField(CheckField) || !isIntegerField(MaskField) || !CheckField->DataSet()->Active())
        return false;
    TDataSet& rows = *CheckField->DataSet();
    // Unsigned, so that bit 31 can be set by a plain shift.
    quint32 mask = 0;
    {
        // The block ends before the mask is written: the guard has then restored the current row,
        // which matters if both fields belong to the same dataset.
        WalkGuard guard(rows);
        int position = 0;
        for (rows.First(); !rows.Eof(); rows.Next(), ++position) {
            if (position >= 32)
                tooManyRows(rows);
            const int bit = rowBit(rows, position);
            // Checked rows at bits 0 and 2 give 1 + 4 = 5. A "lfdNr" outside 0 to 31 has no bit
            // and is passed over, as shifting by it would be undefined.
            if (CheckField->AsInteger() != 0 && bit >= 0 && bit < 32)
                mask |= quint32(1) << bit;
        }
    }
    TDataSet& target = *MaskField->DataSet();
    if (target.State() != dsEdit && target.State() != dsInsert)
        target.Edit();
    // With bit 31 set the stored number is negative; BitmaskToGridRows casts it back to unsigned
    // and gets the same bits. The mask's dataset stays in edit mode, so posting is left to the
    // caller.
    MaskField->SetAsInteger(qint32(mask));
    return true;
}

bool BitmaskToGridRows(TField* CheckField, TField* MaskField)
{
    if (!isIntegerField(CheckField) || !isIntegerField(MaskField) || !CheckField->DataSet()->Active())
        return false;
    TDataSet& rows = *CheckField->DataSet();
    // Read before the walk starts, so moving through the rows cannot change which mask is used.
    const quint32 mask = quint32(MaskField->AsInteger());
    WalkGuard guard(rows);
    int position = 0;
    for (rows.First(); !rows.Eof(); rows.Next(), ++position) {
        // The limit is tested during the walk, so a 33rd row raises only after the first 32 have
        // been posted.
        if (position >= 32)
            tooManyRows(rows);
        // A mask of 5 writes 1 into the rows of bits 0 and 2 and 0 into the others, so earlier
        // checks are overwritten.
        const int value = IsBitSet(mask, rowBit(rows, position)) ? 1 : 0;
        if (rows.State() != dsEdit && rows.State() != dsInsert)
            rows.Edit();
        CheckField->SetAsInteger(value);
        rows.Post();
    }
    return true;
}

namespace {

// Variant fields compare as the first kind their old text reads as: integer, Boolean, number
// (currency included), date-time, else text.
bool variantChanged(const QVariant& oldValue, const QVariant& newValue)
{
    // Two nulls are equal; a null against a value is a change, even if that value is an empty
    // text.
    if (oldValue.isNull() || newValue.isNull())
        return oldValue.isNull() != newValue.isNull();
    const QString oldText = oldValue.toString();
    const QString newText = newValue.toString();
    int oldInt = 0, newInt = 0;
    // The old text alone picks the kind, and integer is tried first: an old "1" compares as an
    // integer, so a new "true" counts as changed.
    if (TryStrToInt(oldText, oldInt))
        return !TryStrToInt(newText, newInt) || oldInt != newInt;
    bool oldBool = false, newBool = false;
    if (TryStrToBool(oldText, oldBool))
        return !TryStrToBool(newText, newBool) || oldBool != newBool;
    double oldFloat = 0, newFloat = 0;
    if (TryStrToFloat(oldText, oldFloat))
        return !TryStrToFloat(newText, newFloat) || oldFloat != newFloat;
    TDateTime oldDate = 0, newDate = 0;
    if (TryStrToDateTime(oldText, oldDate))
        return !TryStrToDateTime(newText, newDate) || oldDate != newDate;
    return oldText != newText;
}

bool fieldChanged(const TField& field)
{
    QVariant oldValue = field.OldValue();
    if (!oldValue.isValid())
        oldValue = NullVariant();
    const QVariant newValue = field.Value();
    if (field.DataType() == ftVariant)
        return variantChanged(oldValue, newValue);
    if (oldValue.isNull() || newValue.isNull())
        return oldValue.isNull() != newValue.isNull();
    // 64-bit integers are compared as such, without going through Coerce.
    if (field.DataType() == ftLargeint)
        return field.TextOf(oldValue).toLongLong() != field.AsLargeInt();
    // Both sides pass through the same conversion, so the comparison does not depend on how each
    // variant happens to hold its value.
    return field.Coerce(oldValue) != field.Coerce(newValue);
}

} // namespace

bool DataSetEditing(const TDataSet& DataSet)
{
    return DataSet.State() == dsEdit || DataSet.State() == dsInsert;
}

bool DataSetHasChanges(TDataSet* DataSet)
{
    if (!DataSet || (DataSet->State() != dsEdit && DataSet->State() != dsInsert))
        return false;
    // Brings text still sitting in a bound control into the record; without it the latest input
    // would be missed.
    DataSet->UpdateRecord();
    bool changed = false;
    for (int n = 0; n < DataSet->FieldCount() && !changed; ++n) {
        const TField& field = DataSet->Fields(n);
        // Calculated and lookup fields are not stored in the record, so they cannot make it count
        // as changed.
        if (field.FieldKind() == fkData)
            changed = fieldChanged(field);
    }
    // The question has an effect: after false the dataset is no longer editing, and a newly
    // inserted row without input is gone.
    if (!changed)
        DataSet->Cancel();
    return changed;
}

void InvertCheckField(TDataSet* DataSet, TField* Field)
{
    if (!DataSet || !Field || !DataSet->Active() || DataSet->IsEmpty())
        return;
    int current = 0;
    // The current row decides whether anything happens: if its field is null or no integer, no row
    // is changed.
    if (!TryStrToInt(Field->AsString(), current))
        return;
    WalkGuard guard(*DataSet);
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        const int value = Field->AsInteger();
        // Nulls and numbers other than 0 and 1 keep their value, since 1 - value would turn a 2
        // into -1.
        if (Field->IsNull() || (value != 0 && value != 1))
            continue;
        DataSet->Edit();
        Field->SetAsInteger(1 - value);
        DataSet->Post();
    }
}

bool CheckRequiredFields(TDataSet* DataSet, const QStringList& FieldNames)
{
    if (!DataSet || !DataSet->Active())
        return false;
    DataSet->UpdateRecord();
    QStringList missing;
    for (const QString& name : FieldNames) {
        const TField& field = DataSet->FieldByName(name);
        // Blanks alone count as empty. All names are checked before the message, so the user sees
        // every gap at once.
        if (field.IsNull() || field.AsString().trimmed().isEmpty())
            missing << field.DisplayLabel();
    }
    if (missing.isEmpty())
        return true;
    MessageDlg(QStringLiteral("Ergänzen Sie nachfolgende Angaben!\r\n\r\n") +
                   missing.join(QStringLiteral("\r\n")),
               mtError, mbOK);
    return false;
}

bool LocateByFields(TDataSet* DataSet, const QStringList& FieldNames, const QVariantList& Values,
                    TLocateOptions Options)
{
    if (FieldNames.size() != Values.size()) {
        MessageDlg(QStringLiteral("Unterschiedliche Anzahl von Argumenten!"), mtError, mbOK);
        return false;
    }
    if (!DataSet || FieldNames.isEmpty())
        return false;
    // A single key is passed as the bare value, several as a list in the order of the names, which
    // are joined as "A;B".
    const QVariant keys = Values.size() == 1 ? Values.first() : QVariant(Values);
    return DataSet->Locate(FieldNames.join(QLatin1Char(';')), keys, Options);
}

void SetQueryLines(TADOQuery& Query, const QStringList& Lines)
{
    Query.Close();
    Query.SQL.Clear();
    for (const QString& line : Lines)
        Query.SQL.Add(line);
}

// Closing first forces the statement to run again. An exception from Open reaches the caller and
// leaves no result to test.
bool ReopenQuery(TADOQuery* Query)
{
    if (!Query)
        return false;
    Query->Close();
    Query->Open();
    return Query->Active();
}

bool FillAnredeFromKunde(TDataSet* DataSet, int StandortID)
{
    if (!DataSet || !DataSet->Active())
        return false;
    try {
        TField& salutation = DataSet->FieldByName(QStringLiteral("AnredeBrief"));
        const int anrede = DataSet->FieldByName(QStringLiteral("Anrede_ID")).AsInteger();
        // Any other Anrede_ID leaves AnredeBrief as it is.
        if (anrede == 1)
            salutation.SetAsString(QStringLiteral("Sehr geehrter Herr"));
        else if (anrede == 2)
            salutation.SetAsString(QStringLiteral("Sehr geehrte Frau"));
        const QString kunde = DataSet->FieldByName(QStringLiteral("Kunde")).AsString();
        const qsizetype comma = kunde.indexOf(QStringLiteral(", "));
        TField& lastName = DataSet->FieldByName(QStringLiteral("Nachname"));
        TField& firstName = DataSet->FieldByName(QStringLiteral("Vorname"));
        // Only the first ", " splits: "A, B, C" gives "A" and "B, C". Without one the whole text
        // is the last name and the first name becomes empty.
        const QString last = comma < 0 ? kunde : kunde.left(comma);
        const QString first = comma < 0 ? QString() : kunde.mid(comma + 2);
        // Cut to the field's size so that a long name fits; a size of 0 is taken as no limit.
        lastName.SetAsString(lastName.Size() > 0 ? last.left(lastName.Size()) : last);
        firstName.SetAsString(firstName.Size() > 0 ? first.left(firstName.Size()) : first);
        DataSet->FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(StandortID);
        return true;
    } catch (...) {
        // Fields assigned before the failure keep their new values, so false can mean a partly
        // filled row.
        return false;
    }
}
