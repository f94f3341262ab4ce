#include "core/data/geburtsdatum.h"

#include "platform/dateentry.h"
#include "core/data/ostrahelperclass.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"

namespace {

TDateTime today()
{
    return OstraHelper ? OstraHelper->OstraDateToday() : Date();
}

} // namespace

QString GeburtsdatumFehler(TDateTime value)
{
    if (IsNullDate(value) || value == 0 || CompareDate(value, today()) <= 0)
        return QString();
    return QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen!");
}

TDateTime ReadGeburtsdatum(const QString& text, TDateTime shown)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return NullDate;
    TDateEntry entry(QStringLiteral("dd.MM.yyyy"));
    entry.SetTwoDigitYearWindow(GeburtsdatumTwoDigitYearWindow);
    entry.Begin(ToQDateTime(IsNullDate(shown) || shown == 0 ? today() : DateOf(shown)), 0);
    if (!entry.TypeText(typed))
        throw EConvertError(entry.NotADate(typed));
    QString error;
    const QDateTime value = entry.Finish(&error);
    if (!value.isValid())
        throw EConvertError(error.isEmpty() ? entry.NotADate(typed) : error);
    const TDateTime date = DateOf(FromQDateTime(value));
    if (const QString future = GeburtsdatumFehler(date); !future.isEmpty())
        throw EConvertError(future);
    return date;
}

void SetGeburtsdatumText(TField& field)
{
    field.OnSetText = [](TField& f, const QString& text) {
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
            if (const QString future = GeburtsdatumFehler(f.AsDateTime()); !future.isEmpty())
                throw EConvertError(future);
    };
}
