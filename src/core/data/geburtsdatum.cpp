/*
 * Turns typed text into a birth date and keeps days after today's out of a field. Text goes
 * through ReadGeburtsdatum, which ends in CheckGeburtsdatum; values written directly reach the
 * same check through the validation handler. Both handlers have to be installed on a field for it
 * to get both paths.
 */
#include "core/data/geburtsdatum.h"

#include "platform/dateentry.h"
#include "core/data/ostrahelperclass.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"

namespace {

TDateTime today()
{
    // Falls back to the local clock's day while the helper object doesn't exist.
    return OstraHelper ? OstraHelper->OstraDateToday() : Date();
}

} // namespace

QString GeburtsdatumFehler(TDateTime value)
{
    // A value of 0 counts as no date, just like the null date, and passes.
    if (IsNullDate(value) || value == 0 || CompareDate(value, today()) <= 0)
        return QString();
    return QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen!");
}

TDateTime ReadGeburtsdatum(const QString& text, TDateTime shown)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return NullDate;
    QString error;
    const QDateTime value =
        ReadTypedDateTime(typed, QStringLiteral("dd.MM.yyyy"),
                          ToQDateTime(IsNullDate(shown) || shown == 0 ? today() : DateOf(shown)), &error,
                          GeburtsdatumTwoDigitYearWindow);
    if (!value.isValid())
        throw EConvertError(error);
    const TDateTime date = DateOf(FromQDateTime(value));
    CheckGeburtsdatum(date);
    return date;
}

void CheckGeburtsdatum(TDateTime value)
{
    if (const QString future = GeburtsdatumFehler(value); !future.isEmpty())
        throw EConvertError(future);
}

void SetGeburtsdatumText(TField& field)
{
    field.OnSetText = [](TField& f, const QString& text) {
        // A throw here comes before Clear or SetAsDateTime, so the field is still untouched.
        const TDateTime date = ReadGeburtsdatum(text, f.IsNull() ? NullDate : f.AsDateTime());
        if (IsNullDate(date))
            f.Clear();
        else
            f.SetAsDateTime(date);
    };
}

void SetGeburtsdatumValidation(TField& field)
{
    field.OnValidate = [](TField& f) {
        if (!f.IsNull())
            CheckGeburtsdatum(f.AsDateTime());
    };
}
