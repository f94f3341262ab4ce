/*
 * Holds a result set as records in memory and gives typed, editable access to them through field
 * objects. Opening lets InternalOpen supply columns and records, bindFields ties the fields to the
 * columns, and RebuildView fills m_view, the list of record indexes in filter and sort order that
 * navigation and search work on. A field read goes to the record context if one is set, else to
 * the edit buffer, else to the current record, whose server text is converted on demand. Edit and
 * Insert prepare the buffer, field writes change it, and Post passes it to InternalPost before it
 * becomes the record. Attached data sources learn of changes through DataEvent.
 */
#include "platform/dataset.h"

#include "platform/connection.h"
#include "platform/datasource.h"
#include "platform/dateentry.h"
#include "platform/datetime.h"
#include "platform/rawresult.h"
#include "platform/sortkeys.h"
#include "platform/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

double dateToDays(const QDate& d)
{
    return FromQDate(d);
}

double timeToFraction(const QTime& t)
{
    return FromQTime(t);
}

QDate daysToDate(double v)
{
    return ToQDate(v);
}

QTime fractionToTime(double v)
{
    return ToQTime(v);
}

// Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 shows as "0,3". From 1e15
// on, the 'g' form switches to an exponent.
QString germanFloat(double v)
{
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// Each comma becomes a point, so "1,5" and "1.5" both give 1.5. Thousands separators are not
// understood: "1.234,5" turns into "1.234.5" and is refused.
bool parseFloat(const QString& text, double& out)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = s.toDouble(&ok);
    return ok;
}

// Bool counts as a number, so true reads as 1. A caller that wants to treat Bool in its own way
// has to test for it before asking here.
bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Being noreturn, it can end a function that returns a value, or a case of a switch, without a
// return after it.
[[noreturn]] void convertError(const QString& text, const char* what)
{
    throw EConvertError(QStringLiteral("'%1' ist %2").arg(text, QString::fromUtf8(what)));
}

// Throws "'<text>' ist <what>", the text as `field` shows it, when the value is no date, time
// or day count.
double variantToDateTime(const TField& field, const QVariant& v, const char* what)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return dateToDays(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return FromQDateTime(dt);
    }
    case QMetaType::QTime:
        return timeToFraction(v.toTime());
    default:
        break;
    }
    // A plain number is taken as a day count as it stands.
    if (isNumeric(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        TDateTime d = 0;
        // The first reader that accepts the text wins; the ISO forms below are tried only after
        // all three have refused it.
        if (TryStrToDateTime(s, d) || TryStrToDate(s, d) || TryStrToTime(s, d))
            return d;
        // The database's form.
        const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid())
            return FromQDateTime(dt);
        const QDate date = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            return FromQDate(date);
    }
    convertError(field.TextOf(v), what);
}

// The typed reads of a value that is no longer (or never was) the server's text. Kept apart
// from the reads of server text, whose frames stay small.
Q_NEVER_INLINE qint64 variantLargeInt(const TField& field)
{
    const QVariant v = field.Value();
    if (v.isNull())
        return 0;
    // A fraction is rounded, not cut off: 2.7 reads as 3.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qRound64(v.toDouble());
    if (isNumeric(v))
        return v.toLongLong();
    // The whole text must be an integer. "2.5" or an empty text throws, because only NULL reads as
    // 0.
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            convertError(v.toString(), "kein gültiger Integerwert");
        return n;
    }
    convertError(field.TextOf(v), "kein gültiger Integerwert");
}

Q_NEVER_INLINE double variantFloat(const TField& field)
{
    const QVariant v = field.Value();
    if (v.isNull())
        return 0;
    if (isNumeric(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (!parseFloat(v.toString(), d))
            convertError(v.toString(), "kein gültiger Gleitkommawert");
        return d;
    }
    // What is neither number nor text can still be a date or time, which reads as its day count;
    // the error text stays that of a float.
    return variantToDateTime(field, v, "kein gültiger Gleitkommawert");
}

Q_NEVER_INLINE double variantDateTime(const TField& field)
{
    const QVariant v = field.Value();
    if (v.isNull())
        return 0;
    return variantToDateTime(field, v, "kein gültiges Datum");
}

Q_NEVER_INLINE QString variantString(const TField& field)
{
    return field.TextOf(field.Value());
}

QString fieldNotFound(const QString& name)
{
    return QStringLiteral("Feld '%1' nicht gefunden").arg(name);
}

} // namespace

// A valid variant that is null, unlike the invalid QVariant(). Both answer isNull() with true, so
// only isValid() separates them. oldFieldValue and newFieldValue rely on this to tell "the value
// is NULL" from "there is no such value" or "unchanged".
QVariant NullVariant()
{
    return QVariant::fromValue(nullptr);
}

// Ignores case, gives the first of several equal names and -1 when there is none.
int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet* dataSet, QString name, TFieldType type, int size, TFieldKind kind)
    : m_dataSet(dataSet), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind)
{
}

// Nothing is cached in the field. The data set picks the row on each call, so the same field gives
// another row's value while a record context is set.
QVariant TField::Value() const
{
    return m_dataSet->fieldValue(*this);
}

void TField::SetValue(const QVariant& v)
{
    m_dataSet->setFieldValue(*this, v);
}

// The German text form of a value, used for display, for text comparison in searches and for
// storing other types in string fields. NULL gives an empty text.
QString TField::TextOf(const QVariant& v) const
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight counts as "no time given": 01.02.2020 00:00:00 shows as "01.02.2020", one
        // second later with the full time.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return germanFloat(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Reports and exports read every value of large results through these; a value that is still
// the server's text is read from it directly, without a variant or a QDateTime in between.
QString TField::rawText(const char* data, quint32 length) const
{
    // Long texts (memos) are not kept: the buffer would stay as large as the largest of them.
    constexpr quint32 kKept = 4096;
    if (length > kKept)
        return QString::fromUtf8(data, qsizetype(length));
    if (!m_text.isDetached())
        // A caller keeps the last text: this one gets a buffer of its own, as it may be kept too.
        m_text = QString(qsizetype(length), Qt::Uninitialized);
    else if (m_text.capacity() < qsizetype(length))
        m_text = QString(std::max<qsizetype>(length, 32), Qt::Uninitialized);
    // The buffer holds at least length units, as many as the text can take; the size is set
    // after decoding.
    const qsizetype units = TConnection::DecodeUtf8(data, length, reinterpret_cast<char16_t*>(m_text.data()));
    // A negative count means the fast decoder did not take the bytes; QString then decodes them,
    // putting replacement characters where the UTF-8 is malformed.
    if (units < 0)
        m_text = QString::fromUtf8(data, qsizetype(length));
    else if (units != m_text.size())
        m_text.resize(units);
    return m_text;
}

// Answers from the server's cell without building a variant where that is enough. A cell without a
// data pointer is NULL, while an empty text has a pointer and length 0 and so is not NULL.
bool TField::IsNull() const
{
    const char* data = nullptr;
    quint32 length = 0;
    if (rawCell(data, length)) {
        if (!data)
            return true;
        // Only the zero date converts to NULL.
        if (m_rawKind != rkDate && m_rawKind != rkDateTime && m_rawKind != rkTime)
            return false;
    }
    return Value().isNull();
}

QString TField::AsString() const
{
    const char* data = nullptr;
    quint32 length = 0;
    if (rawCell(data, length)) {
        if (!data)
            return {};
        // Binary columns read as bytes and give their UTF-8 reading as text, too.
        if (m_rawKind == rkText)
            return rawText(data, length);
        qint64 n = 0;
        if (m_rawKind == rkInteger && TConnection::ParseInteger(data, length, n)) {
            // The server writes integers as QString::number does, unless the column fills with zeros.
            const bool plain = data[0] != '0' ? !(data[0] == '-' && data[1] == '0') : length == 1;
            // "42", "-5" and "0" go out as the server wrote them, while "007" and "-05" are
            // written anew as "7" and "-5".
            return plain ? rawText(data, length) : QString::number(n);
        }
    }
    // Dates, times, decimals, binary data and integers the parser refused are converted to a
    // variant and shown by TextOf.
    return variantString(*this);
}

// An empty text means NULL for numbers, dates and the like. String and variant fields store it as
// an empty text, which stays distinct from NULL.
void TField::SetAsString(const QString& s)
{
    if (!IsStringFieldType(m_type) && m_type != ftVariant && s.isEmpty())
        SetValue(QVariant());
    else
        SetValue(QVariant(s));
}

qint64 TField::AsLargeInt() const
{
    const char* data = nullptr;
    quint32 length = 0;
    qint64 n = 0;
    // n is still 0 when the cell is NULL, so the one return serves both NULL and a parsed integer.
    // Other column kinds, and text the parser refuses, take the variant path with its rounding and
    // error messages.
    if (rawCell(data, length) &&
        (!data || (m_rawKind == rkInteger && TConnection::ParseInteger(data, length, n))))
        return n;
    return variantLargeInt(*this);
}

// Keeps the low 32 bits: 4294967297 reads as 1. Columns that can hold such values need AsLargeInt.
int TField::AsInteger() const
{
    return int(AsLargeInt());
}

// NULL reads as 0, so a caller that must tell the two apart has to ask IsNull. Only decimal and
// integer columns are parsed directly; texts and dates go through variantFloat.
double TField::AsFloat() const
{
    const char* data = nullptr;
    quint32 length = 0;
    if (rawCell(data, length)) {
        if (!data)
            return 0;
        double d = 0;
        if (m_rawKind == rkDecimal && TConnection::ParseDecimal(data, length, d))
            return d;
        qint64 n = 0;
        if (m_rawKind == rkInteger && TConnection::ParseInteger(data, length, n))
            return double(n);
    }
    return variantFloat(*this);
}

double TField::AsDateTime() const
{
    const char* data = nullptr;
    quint32 length = 0;
    if (rawCell(data, length)) {
        if (!data)
            return 0;
        double d = 0;
        switch (m_rawKind) {
        case rkDate:
        case rkDateTime:
            // The zero date (and any text no date) reads as NULL, as its variant does.
            return TConnection::ParseDayCount(data, length, m_rawKind == rkDateTime, d) ? d : 0;
        case rkDecimal:
            if (TConnection::ParseDecimal(data, length, d))
                return d;
            break;
        case rkInteger: {
            qint64 n = 0;
            if (TConnection::ParseInteger(data, length, n))
                return double(n);
            break;
        }
        // Times and texts have no direct reader here and are converted by variantDateTime.
        default:
            break;
        }
    }
    return variantDateTime(*this);
}

// NaN stands for "no value" and writes NULL. Otherwise the day count is turned into the type the
// field works with: a date, a time, the bare number for float fields, else a QDateTime. Coerce
// then converts that further, so a string field receives the date as text.
void TField::SetAsDateTime(double v)
{
    if (std::isnan(v))
        SetValue(QVariant());
    else if (m_type == ftDate)
        SetValue(QVariant(daysToDate(v)));
    else if (m_type == ftTime)
        SetValue(QVariant(fractionToTime(v)));
    else if (IsFloatFieldType(m_type))
        SetValue(QVariant(v));
    else
        SetValue(QVariant(ToQDateTime(v)));
}

// For text, the first letter decides: "True", "yes" and "Ja" are true, as is any other word
// starting with T, Y or J. Otherwise only a non-zero integer counts, so "2" is true while "0", "N"
// and an empty text are false. This is looser than Coerce, which wants one of its listed words.
bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')) ||
               s.startsWith(QLatin1Char('J')) ||
               (!s.isEmpty() && s != QLatin1String("0") && s.toLongLong() != 0);
    }
    if (isNumeric(v))
        return v.toDouble() != 0;
    return v.toBool();
}

// String fields get "True" or "False", which AsBoolean reads back by the first letter; fields that
// are neither string nor boolean get 1 or 0.
void TField::SetAsBoolean(bool v)
{
    if (IsStringFieldType(m_type))
        SetValue(v ? QStringLiteral("True") : QStringLiteral("False"));
    else if (m_type == ftBoolean)
        SetValue(QVariant(v));
    else
        SetValue(QVariant(qlonglong(v ? 1 : 0)));
}

// Calculated and lookup fields have no stored earlier value, so they give the present one. A
// closed data set gives an invalid variant.
QVariant TField::OldValue() const
{
    if (m_kind != fkData)
        return Value();
    return m_dataSet->Active() ? m_dataSet->oldFieldValue(*this) : QVariant();
}

QVariant TField::NewValue() const
{
    if (m_kind != fkData)
        return Value();
    return m_dataSet->Active() ? m_dataSet->newFieldValue(*this) : QVariant();
}

// The type of the value decides for dates and times, whose format is a Qt pattern, and the type of
// the field decides for numbers, which go through FormatFloat. NULL, and values that fit neither
// case, are shown by TextOf without the format.
QString TField::formattedText(const QVariant& v) const
{
    if (!DisplayFormat.isEmpty() && !v.isNull()) {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(DisplayFormat);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(DisplayFormat);
        if (v.typeId() == QMetaType::QTime)
            return v.toTime().toString(DisplayFormat);
        if (IsFloatFieldType(m_type) || IsIntegerFieldType(m_type)) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok)
                return FormatFloat(DisplayFormat, d);
        }
    }
    return TextOf(v);
}

// The handler receives the text already formatted and may replace it. The flag true asks for the
// display form; Text() passes false for the form to edit.
QString TField::DisplayText() const
{
    QString text = formattedText(Value());
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, true);
    return text;
}

// Starts from AsString, not from DisplayFormat, so an edit control shows a form that SetText can
// read back.
QString TField::Text() const
{
    QString text = AsString();
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, false);
    return text;
}

void TField::SetText(const QString& text)
{
    // A handler replaces the whole reading of the text, the date entry rule included; it has to
    // write the value itself.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    const char* format = m_type == ftDate       ? "dd.MM.yyyy"
                         : m_type == ftTime     ? "HH:mm:ss"
                         : m_type == ftDateTime ? "dd.MM.yyyy HH:mm:ss"
                                                : nullptr;
    // Clearing a date must give NULL and not fall under the entry rule, which would fill in
    // missing sections. An empty text becomes NULL in SetAsString, one of blanks only in Coerce.
    if (!format || text.trimmed().isEmpty()) {
        SetAsString(text);
        return;
    }
    // A typed date is read by the entry rule of every date field, in the form Text() shows:
    // sections left out are those of the value shown (today, or now for a time, when empty), so a
    // lone "12" is the 12th of the month shown as in the picker, never a time of 30.12.1899; a
    // text that is no date by the rule is refused.
    const QDateTime shown = !IsNull()          ? ToQDateTime(AsDateTime())
                            : m_type == ftTime ? ToQDateTime(Now())
                                               : ToQDateTime(Date());
    QString error;
    const QDateTime value = ReadTypedDateTime(text, QString::fromLatin1(format), shown, &error);
    if (!value.isValid())
        throw EConvertError(error);
    SetAsDateTime(FromQDateTime(value));
}

// Brings a value into the one type the field keeps, so that edited values have the same type as
// each other: QString for texts, qlonglong for integers, double for floats. NULL in any form
// becomes an invalid variant. Blank text becomes NULL too, except in string, blob, unknown and
// variant fields. What cannot be converted throws EConvertError, and nothing has been stored by
// then.
QVariant TField::Coerce(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    const int t = v.typeId();
    switch (m_type) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
        if (t == QMetaType::QString)
            return v;
        return QVariant(TextOf(v));
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
        if (t == QMetaType::LongLong)
            return v;
        // Numbers are rounded, 2.6 to 3, but a text with a fraction such as "2.6" is refused
        // further down.
        if (t == QMetaType::Double || t == QMetaType::Float)
            return QVariant(qlonglong(qRound64(v.toDouble())));
        if (t == QMetaType::Bool)
            return QVariant(qlonglong(v.toBool() ? 1 : 0));
        if (isNumeric(v))
            return QVariant(v.toLongLong());
        if (t == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (!ok)
                convertError(v.toString(), "kein gültiger Integerwert");
            return QVariant(n);
        }
        convertError(TextOf(v), "kein gültiger Integerwert");
    case ftBoolean:
        if (t == QMetaType::Bool)
            return v;
        if (isNumeric(v))
            return QVariant(v.toDouble() != 0);
        if (t == QMetaType::QString) {
            const QString s = v.toString().trimmed().toUpper();
            if (s.isEmpty())
                return {};
            // The whole word must match, so "Test" or "2" throws here although AsBoolean reads
            // both as true.
            if (s == QLatin1String("TRUE") || s == QLatin1String("1") || s == QLatin1String("J") ||
                s == QLatin1String("JA") || s == QLatin1String("T") || s == QLatin1String("Y"))
                return QVariant(true);
            if (s == QLatin1String("FALSE") || s == QLatin1String("0") || s == QLatin1String("N") ||
                s == QLatin1String("NEIN") || s == QLatin1String("F"))
                return QVariant(false);
        }
        convertError(TextOf(v), "kein gültiger Boolescher Wert");
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        if (t == QMetaType::Double)
            return v;
        if (isNumeric(v))
            return QVariant(v.toDouble());
        if (t == QMetaType::QString) {
            if (v.toString().trimmed().isEmpty())
                return {};
            double d = 0;
            if (!parseFloat(v.toString(), d))
                convertError(v.toString(), "kein gültiger Gleitkommawert");
            return QVariant(d);
        }
        // A date or time written to a float field is kept as its day count.
        return QVariant(variantToDateTime(*this, v, "kein gültiger Gleitkommawert"));
    }
    case ftDate: {
        if (t == QMetaType::QDate)
            return v;
        // The time of day is dropped here, as the date is for time fields below.
        if (t == QMetaType::QDateTime)
            return QVariant(v.toDateTime().date());
        if (t == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        const double d = variantToDateTime(*this, v, "kein gültiges Datum");
        return QVariant(daysToDate(d));
    }
    case ftTime: {
        if (t == QMetaType::QTime)
            return v;
        if (t == QMetaType::QDateTime)
            return QVariant(v.toDateTime().time());
        if (t == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        const double d = variantToDateTime(*this, v, "keine gültige Uhrzeit");
        return QVariant(fractionToTime(d));
    }
    case ftDateTime: {
        if (t == QMetaType::QDateTime)
            return v;
        if (t == QMetaType::QDate)
            return QVariant(QDateTime(v.toDate(), QTime(0, 0)));
        if (t == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        const double d = variantToDateTime(*this, v, "kein gültiges Datum und Uhrzeit");
        return QVariant(ToQDateTime(d));
    }
    case ftBlob:
        if (t == QMetaType::QByteArray)
            return v;
        // Text is stored as its UTF-8 bytes, the form in which TextOf reads a byte array back.
        return QVariant(v.toString().toUtf8());
    case ftUnknown:
    case ftVariant:
        break;
    }
    return v;
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    // Works on a copy of the list, because a source may detach itself during the call and so
    // change m_sources under the loop.
    for (TDataSource* s : std::vector<TDataSource*>(m_sources))
        s->DataSetDestroyed();
}

void TDataSet::checkActive() const
{
    if (m_state == dsInactive)
        throw EDatabaseError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
}

void TDataSet::checkBrowse() const
{
    if (m_state != dsBrowse)
        throw EDatabaseError(
            QStringLiteral("Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"));
}

// Each real change of state starts with a clean modified flag. Setting the state it already has
// sends no event and leaves the flag as it is.
void TDataSet::setState(TDataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    m_modified = false;
    DataEvent(deUpdateState);
}

// --- fields ---

TField& TDataSet::AddField(const QString& name, TFieldType type, int size)
{
    // Buffers, records and calculated values are laid out by the fields' slots, so the fields may
    // not change while the data set is open.
    if (Active())
        throw EDatabaseError(
            QStringLiteral("Die Operation ist bei einer geöffneten Datenmenge nicht zulässig"));
    // Default fields of an earlier open make way for a persistent layout.
    m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(),
                                  [](const std::unique_ptr<TField>& f) { return !f->m_persistent; }),
                   m_fields.end());
    auto f = std::make_unique<TField>(this, name, type, size, fkData);
    f->m_persistent = true;
    m_fields.push_back(std::move(f));
    bindFields();
    // The fields are held by pointer, so this reference stays valid when more fields are added and
    // the vector grows.
    return *m_fields.back();
}

// Unlike AddField, this leaves default fields in place: a calculated field can stand beside the
// default layout as well as beside a persistent one.
TField& TDataSet::AddCalcField(const QString& name, TFieldType type, int size)
{
    if (Active())
        throw EDatabaseError(
            QStringLiteral("Die Operation ist bei einer geöffneten Datenmenge nicht zulässig"));
    auto f = std::make_unique<TField>(this, name, type, size, fkCalculated);
    f->m_persistent = true;
    m_fields.push_back(std::move(f));
    bindFields();
    return *m_fields.back();
}

TField& TDataSet::AddLookupField(const QString& name, TFieldType type, int size, const QString& keyFields,
                                 TDataSet* lookupDataSet, const QString& lookupKeyFields,
                                 const QString& lookupResultField)
{
    TField& f = AddCalcField(name, type, size);
    // The kind changes after bindFields has run. That is fine because lookup and calculated fields
    // share one slot numbering; only data fields are numbered by column.
    f.m_kind = fkLookup;
    f.KeyFields = keyFields;
    f.LookupDataSet = lookupDataSet;
    f.LookupKeyFields = lookupKeyFields;
    f.LookupResultField = lookupResultField;
    return f;
}

// Removes the calculated and lookup fields too and ends every reference to a field. The columns
// stay known, so the next bindFields creates default fields from them.
void TDataSet::ClearFields()
{
    if (Active())
        throw EDatabaseError(
            QStringLiteral("Die Operation ist bei einer geöffneten Datenmenge nicht zulässig"));
    m_fields.clear();
    m_fieldIndex.clear();
}

std::vector<TFieldDef> TDataSet::PersistentDataFields() const
{
    std::vector<TFieldDef> out;
    for (const auto& f : m_fields)
        if (f->m_persistent && f->m_kind == fkData)
            out.push_back({f->m_name, f->m_type, f->m_size, f->Required});
    return out;
}

// Ties the fields to the present columns. It has to run after each change of the field list, the
// columns or the raw result, since it sets each field's index, slot and raw kind and rebuilds the
// name index. Without a persistent data field it first creates one default field per column.
void TDataSet::bindFields()
{
    const auto rawKind = [](const MYSQL_FIELD& f) {
        switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return TField::rkInteger;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return TField::rkDecimal;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return TField::rkDate;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return TField::rkDateTime;
        case MYSQL_TYPE_TIME:
            return TField::rkTime;
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
            return TField::rkText;
        default:
            // Column types without a direct reader are read through a variant each time.
            return TField::rkOther;
        }
    };

    const bool persistentData = std::any_of(m_fields.begin(), m_fields.end(), [](const auto& f) {
        return f->m_persistent && f->m_kind == fkData;
    });
    // A single persistent data field switches the default fields off; the data set then shows only
    // the columns that were declared.
    if (!persistentData && !m_columns.empty()) {
        std::vector<std::unique_ptr<TField>> defaults, calcs;
        for (auto& f : m_fields)
            (f->m_persistent ? calcs : defaults).push_back(std::move(f));
        m_fields.clear();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const TFieldDef& c = m_columns[i];
            // A default field with the same position, name and type is kept, so that references to
            // it, and the handlers and formats set on it, survive a reload. Otherwise the old
            // object is destroyed and a new one takes its place.
            if (i < defaults.size() && defaults[i]->m_name == c.Name && defaults[i]->m_type == c.DataType) {
                defaults[i]->m_size = c.Size;
                m_fields.push_back(std::move(defaults[i]));
            } else {
                m_fields.push_back(std::make_unique<TField>(this, c.Name, c.DataType, c.Size, fkData));
                m_fields.back()->Required = c.Required;
            }
        }
        // Calculated and lookup fields follow the columns, so the index of a default field equals
        // its column number.
        for (auto& f : calcs)
            m_fields.push_back(std::move(f));
    }
    m_fieldIndex.clear();
    // Data fields and calculated fields count their slots separately. With columns A and B and
    // calculated fields X and Y, the indexes run from 0 to 3 while the slots are 0, 1, 0, 1: the
    // first pair points into the record's values, the second into its calculated values.
    m_calcCount = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        TField& f = *m_fields[i];
        f.m_index = int(i);
        f.m_rawKind = TField::rkNone;
        if (f.m_kind == fkData) {
            // -1 marks a field without a column. It is no error here, as fields can be added
            // before any column is known; Open refuses it later.
            f.m_slot = -1;
            for (size_t c = 0; c < m_columns.size(); ++c)
                if (m_columns[c].Name.compare(f.m_name, Qt::CaseInsensitive) == 0) {
                    f.m_slot = int(c);
                    break;
                }
            if (f.m_slot >= 0 && m_raw && size_t(f.m_slot) < m_raw->Fields.size())
                f.m_rawKind = rawKind(m_raw->Fields[size_t(f.m_slot)]);
        } else {
            f.m_slot = m_calcCount++;
        }
        // Each field is entered under its own spelling and in lower case. Where names collide the
        // first field wins, and a later "NR" beside "Nr" is still found by its exact spelling.
        if (!m_fieldIndex.contains(f.m_name))
            m_fieldIndex.insert(f.m_name, &f);
        const QString lower = f.m_name.toLower();
        if (!m_fieldIndex.contains(lower))
            m_fieldIndex.insert(lower, &f);
    }
}

// The exact spelling is tried first, which spares the lower-case copy on most reads that use the
// field's own name. Gives null for an unknown name.
TField* TDataSet::FindField(const QString& name) const
{
    if (TField* f = m_fieldIndex.value(name))
        return f;
    return m_fieldIndex.value(name.toLower());
}

TField& TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(fieldNotFound(name));
    return *f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList out;
    for (const auto& f : m_fields)
        out << f->m_name;
    return out;
}

// The fields notice the new columns only when bindFields runs, as Open and Reload do after
// InternalOpen.
void TDataSet::SetColumns(const std::vector<TFieldDef>& columns)
{
    m_columns = columns;
}

// StoredValue converts raw cells with the column descriptions of this result, so it must match the
// records; ClearRecords drops both together.
void TDataSet::SetRawResult(std::shared_ptr<TRawResult> raw)
{
    m_raw = std::move(raw);
}

// --- records ---

TDataSet::TRecord& TDataSet::AddRecord()
{
    m_records.emplace_back();
    return m_records.back();
}

// The view holds indexes into m_records and has to go with them; -1 means no current row.
void TDataSet::ClearRecords()
{
    m_records.clear();
    m_view.clear();
    m_raw.reset();
    m_row = -1;
}

// Values a record owns, after an edit or Materialize, take precedence over its server text. Raw
// cells are converted anew on each call, which is why sorting collects its keys first. A record
// with neither gives an invalid variant.
QVariant TDataSet::StoredValue(const TRecord& r, int column) const
{
    if (column < 0)
        return {};
    if (r.values)
        return r.values[column];
    if (r.raw && m_raw)
        return TConnection::ConvertValue(m_raw->Fields[size_t(column)], r.raw[column], r.lengths[column]);
    return {};
}

void TDataSet::Materialize(TRecord& r) const
{
    if (r.values)
        return;
    const int n = ColumnCount();
    // The array is attached only when it is full. StoredValue prefers r.values, so attaching it
    // earlier would read the empty array back instead of the server's text.
    std::unique_ptr<QVariant[]> values(new QVariant[size_t(n)]);
    for (int c = 0; c < n; ++c)
        values[c] = StoredValue(r, c);
    r.values = std::move(values);
}

// m_row counts in the view, and the view holds record indexes: with m_view {4, 2}, row 0 is record
// 4. Null when there is no row. During an insert this is still the row the insert started from,
// not the new one.
TDataSet::TRecord* TDataSet::CurrentRecord() const
{
    if (m_row < 0 || m_row >= int(m_view.size()))
        return nullptr;
    return const_cast<TRecord*>(&m_records[size_t(m_view[size_t(m_row)])]);
}

// Accepts the pending changes as the new base state, so later edits are measured against it.
// Modified rows keep their values and lose the originals; deleted rows remain marked as removed
// and only free their memory.
void TDataSet::MergeChanges()
{
    for (TRecord& r : m_records) {
        if (r.status == usDeleted) {
            r.values.reset();
            r.original.reset();
        }
        r.status = usUnmodified;
        r.original.reset();
    }
    // Calculated fields may show a row's change state (UpdateStatus).
    ++m_calcGeneration;
}

// Takes the pending changes back in the records only. Restored rows appear in the view, and
// dropped ones leave it, when RebuildView next runs.
void TDataSet::RevertChanges()
{
    for (TRecord& r : m_records) {
        switch (r.status) {
        case usInserted:
            // Marked instead of erased, as erasing would shift the record indexes that the view
            // and the bookmarks hold.
            r.removed = true;
            r.values.reset();
            break;
        case usModified:
        case usDeleted:
            // The original is the state before the first change, so several edits, or an edit
            // followed by a delete, are undone in one step.
            if (r.original)
                r.values = std::move(r.original);
            r.removed = false;
            break;
        case usUnmodified:
            break;
        }
        r.status = usUnmodified;
        r.original.reset();
        r.calcGeneration = 0;
    }
}

// --- field values ---

QVariant TDataSet::recordFieldValue(const TRecord& r, const TField& f) const
{
    // Data fields read their column; the others are computed when a row is first asked for them
    // and then kept with the record.
    if (f.m_kind == fkData)
        return StoredValue(r, f.m_slot);
    if (f.m_slot < 0)
        return {};
    ensureCalc(r);
    return r.calc[f.m_slot];
}

// Decides which row a field read sees. A context comes first, so that calculations, filter
// handlers and painting can read another row through the same field objects without moving m_row.
// Next comes the edit buffer, so an editor sees its unsaved values, and then the current record.
QVariant TDataSet::fieldValue(const TField& f) const
{
    if (m_ctxRecord || m_ctxData) {
        if (f.m_kind == fkData) {
            if (m_ctxData)
                return f.m_slot >= 0 ? m_ctxData[f.m_slot] : QVariant();
            return StoredValue(*m_ctxRecord, f.m_slot);
        }
        if (m_ctxCalc)
            return f.m_slot >= 0 ? m_ctxCalc[f.m_slot] : QVariant();
        // Reached only for a context without a calculation array, as filtering and painting set
        // it; those contexts always carry a record.
        return recordFieldValue(*m_ctxRecord, f);
    }
    if (m_state == dsEdit || m_state == dsInsert) {
        if (f.m_slot < 0)
            return {};
        return f.m_kind == fkData ? m_buffer[size_t(f.m_slot)] : m_bufferCalc[size_t(f.m_slot)];
    }
    const TRecord* r = CurrentRecord();
    return r ? recordFieldValue(*r, f) : QVariant();
}

// Gives the value before any pending change. An invalid variant means there is no old value,
// NullVariant() that the old value was NULL.
QVariant TDataSet::oldFieldValue(const TField& f) const
{
    const TRecord* r = m_ctxRecord;
    if (!r && !m_ctxData) {
        if (m_state == dsInsert)
            return {};
        r = CurrentRecord();
    }
    if (!r || f.m_slot < 0)
        return {};
    if (m_deltaSemantics && r->status == usInserted)
        return {};
    // Unchanged rows have no original, and their stored value is the old one. That holds during an
    // edit too, because the edit changes only the buffer.
    const QVariant v = r->original ? r->original[f.m_slot] : StoredValue(*r, f.m_slot);
    return v.isNull() ? NullVariant() : v;
}

// With m_deltaSemantics an invalid variant means "not changed" and NullVariant() "changed to
// NULL". For an original of 5, a present 5 gives an invalid variant, 7 gives 7, and NULL gives
// NullVariant(). Without it the present value is returned, with NULL as NullVariant().
QVariant TDataSet::newFieldValue(const TField& f) const
{
    const QVariant v = fieldValue(f);
    if (m_deltaSemantics && !m_ctxData && m_state == dsBrowse) {
        const TRecord* r = m_ctxRecord ? m_ctxRecord : CurrentRecord();
        if (!r || r->status == usDeleted)
            return {};
        if (r->status == usInserted && v.isNull())
            return {};
        if (r->status == usModified && r->original) {
            const QVariant& old = r->original[f.m_slot];
            if (old.isNull() == v.isNull() && (v.isNull() || old == v))
                return {};
        }
    }
    return v.isNull() ? NullVariant() : v;
}

// Every write to a field ends here. A data field's value is coerced, put into the buffer and
// validated; then the calculated fields are brought up to date, the controls are told, and
// OnChange runs last, so it sees a consistent row.
void TDataSet::setFieldValue(TField& f, const QVariant& value)
{
    if (m_inCalc) {
        // During a calculation only calculated and lookup fields may be written, and they go into
        // the array being filled, not into the edit buffer.
        if (f.m_kind == fkData || !m_ctxCalc)
            throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(f.m_name));
        m_ctxCalc[f.m_slot] = f.Coerce(value);
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(
            QStringLiteral("Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"));
    if (f.m_slot < 0)
        throw EDatabaseError(fieldNotFound(f.m_name));
    if (f.ReadOnly)
        throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(f.m_name));
    const QVariant v = f.Coerce(value);
    if (f.m_kind != fkData) {
        // A calculated value set by hand neither marks the record as modified nor runs the
        // calculation, which would overwrite it. It lasts until the next change of a data field
        // recomputes the row.
        m_bufferCalc[size_t(f.m_slot)] = v;
        DataEvent(deFieldChange, &f);
        return;
    }
    // The handler sees the new value; when it refuses it, the field keeps its previous one.
    QVariant previous = std::exchange(m_buffer[size_t(f.m_slot)], v);
    // m_assigned goes to InternalPost with the buffer and tells which columns were written. A
    // refused value has to take back this mark as well.
    const bool wasAssigned = m_assigned[size_t(f.m_slot)];
    m_assigned[size_t(f.m_slot)] = true;
    if (f.OnValidate) {
        try {
            f.OnValidate(f);
        } catch (...) {
            m_buffer[size_t(f.m_slot)] = std::move(previous);
            m_assigned[size_t(f.m_slot)] = wasAssigned;
            throw;
        }
    }
    m_modified = true;
    std::vector<QVariant> calcBefore;
    if (m_calcCount > 0) {
        // The values before the calculation are kept so that only the calculated fields that
        // really changed send an event.
        calcBefore.assign(m_bufferCalc.begin(), m_bufferCalc.begin() + m_calcCount);
        computeCalc(nullptr, m_buffer.data(), m_bufferCalc.data());
    }
    DataEvent(deFieldChange, &f);
    // Controls on the calculated and lookup fields show what the change made of them.
    for (const auto& c : m_fields)
        if (c->m_kind != fkData && c->m_slot >= 0 && size_t(c->m_slot) < calcBefore.size() &&
            m_bufferCalc[size_t(c->m_slot)] != calcBefore[size_t(c->m_slot)])
            DataEvent(deFieldChange, c.get());
    if (f.OnChange)
        f.OnChange(f);
}

void TDataSet::ensureCalc(const TRecord& r) const
{
    if (m_calcCount == 0)
        return;
    if (r.calc && r.calcGeneration == m_calcGeneration)
        return;
    if (!r.calc)
        r.calc.reset(new QVariant[size_t(m_calcCount)]);
    // Set before computing. If the calculation itself reads this record again, for example through
    // a lookup in the same data set, it gets the values so far instead of starting over without
    // end.
    r.calcGeneration = m_calcGeneration;
    computeCalc(&r, nullptr, r.calc.get());
}

TDataSet::TRecordContext::TRecordContext(const TDataSet& ds, const TRecord* record, QVariant* data,
                                         QVariant* calc)
    : m_ds(ds), m_record(ds.m_ctxRecord), m_data(ds.m_ctxData), m_calc(ds.m_ctxCalc)
{
    // The previous context was saved above and comes back in the destructor, so contexts can nest,
    // as when a filter on a calculated field starts a calculation.
    ds.m_ctxRecord = record;
    ds.m_ctxData = data;
    ds.m_ctxCalc = calc;
}

TDataSet::TRecordContext::~TRecordContext()
{
    m_ds.m_ctxRecord = m_record;
    m_ds.m_ctxData = m_data;
    m_ds.m_ctxCalc = m_calc;
}

// Lets field reads see the given view row while the scope lives. The current row needs no context,
// since plain reads show it with its unsaved edits. During an insert plain reads show the new
// record, so there even the current row gets one. A row outside the view changes nothing.
TDataSet::TRowScope::TRowScope(const TDataSet& ds, int row)
{
    if (row < 0 || row >= int(ds.m_view.size()))
        return;
    if (row == ds.m_row && ds.m_state != dsInsert)
        return;
    m_context.emplace(ds, &ds.m_records[size_t(ds.m_view[size_t(row)])], nullptr, nullptr);
}

// Fills calcValues for one row, given either as a record or as the data of the edit buffer. The
// context makes each field read inside come from that row.
void TDataSet::computeCalc(const TRecord* r, QVariant* dataValues, QVariant* calcValues) const
{
    auto* self = const_cast<TDataSet*>(this);
    struct Restore
    {
        TDataSet* ds;
        bool inCalc;
        TDataSetState state;
        // Runs on an exception as well, so a failing handler cannot leave the data set in the
        // calculation state.
        ~Restore()
        {
            ds->m_inCalc = inCalc;
            ds->m_state = state;
        }
    } restore{self, m_inCalc, m_state};
    const TRecordContext context(*this, r, dataValues, calcValues);
    // Cleared first, so a field the handler does not set is NULL and does not keep the result of
    // the last run.
    for (int i = 0; i < m_calcCount; ++i)
        calcValues[i] = QVariant();
    // Lookups run before OnCalcFields, so the handler can use them. They run in field order; a
    // lookup whose key is another lookup field finds it filled only if that one comes earlier. A
    // closed lookup data set leaves the value NULL.
    for (const auto& f : m_fields) {
        if (f->m_kind != fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
            continue;
        const QStringList keys = f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QVariantList keyValues;
        for (const QString& k : keys)
            keyValues << FieldByName(k.trimmed()).Value();
        // One key is passed bare and several as a list, the two forms keyList takes apart.
        const QVariant key = keyValues.size() == 1 ? keyValues.first() : QVariant(keyValues);
        calcValues[f->m_slot] = f->LookupDataSet->Lookup(f->LookupKeyFields, key, f->LookupResultField);
    }
    if (OnCalcFields) {
        self->m_inCalc = true;
        // Together with m_inCalc this directs the handler's writes into calcValues instead of
        // refusing them for want of an edit.
        self->m_state = dsCalcFields;
        OnCalcFields(*self);
    }
}

// --- open/close ---

void TDataSet::Open()
{
    if (Active())
        return;
    fire(BeforeOpen);
    ClearRecords();
    try {
        InternalOpen();
    } catch (...) {
        ClearRecords();
        throw;
    }
    // The columns are known only after InternalOpen, and RebuildView needs bound fields for filter
    // and sort, so this stands between the two.
    bindFields();
    ++m_calcGeneration;
    // Set directly and not through setState, because the view is not built yet; the controls are
    // told below, when the rows are there.
    m_state = dsBrowse;
    m_modified = false;
    try {
        // Each declared data field must have a column in the result. If one has none, the opening
        // is undone completely.
        for (const auto& f : m_fields)
            if (f->m_kind == fkData && f->m_slot < 0)
                throw EDatabaseError(fieldNotFound(f->m_name));
        RebuildView(false);
    } catch (...) {
        InternalClose();
        ClearRecords();
        m_state = dsInactive;
        throw;
    }
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    fire(AfterOpen);
    // An empty result has no row to arrive at, so AfterScroll is left out.
    if (!m_view.empty())
        fire(AfterScroll);
}

// Unsaved edits are dropped, not posted; a caller that wants to keep them has to post first.
void TDataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    m_buffer.clear();
    m_bufferCalc.clear();
    InternalClose();
    ClearRecords();
    m_state = dsInactive;
    m_modified = false;
    // Both are set, so a loop that runs until the end stops at once on a closed data set.
    m_bof = m_eof = true;
    DataEvent(deUpdateState);
    fire(AfterClose);
}

// To be called after the records were replaced or changed from outside the editing methods. It
// voids all calculated values and tries to stay on the same record.
void TDataSet::AfterDataLoaded()
{
    ++m_calcGeneration;
    RebuildView(true);
    DataEvent(deDataSetChange);
}

namespace {
QVariantList keyList(const QVariant& keyValues, size_t count);
}

// Reads the data again without the open and close events and starts at the first row. If reading
// fails, the data set is left closed and empty and the exception goes on to the caller.
void TDataSet::Reload()
{
    checkActive();
    InternalClose();
    ClearRecords();
    try {
        InternalOpen();
    } catch (...) {
        ClearRecords();
        m_state = dsInactive;
        DataEvent(deUpdateState);
        throw;
    }
    bindFields();
    ++m_calcGeneration;
    RebuildView(false);
    DataEvent(deDataSetChange);
}

// Searches without moving and without scroll events. The result is a row of the view, not a record
// index, and -1 when nothing matches.
int TDataSet::FindRow(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    const std::vector<int> fields = locateKeys(keyFields);
    return findRow(fields, keyList(keyValues, fields.size()), options);
}

// Moves silently: no BeforeScroll or AfterScroll, and an edit is not posted first. The row is held
// within the view, so 99 in a view of three rows becomes 2.
void TDataSet::SetCurrentRow(int row)
{
    if (m_view.empty())
        return;
    m_row = std::clamp(row, 0, int(m_view.size()) - 1);
    m_bof = m_row == 0;
    m_eof = false;
    DataEvent(deDataSetScroll);
}

void TDataSet::FetchAll()
{
    while (true) {
        const size_t before = m_records.size();
        if (!FetchMore())
            break;
        // New records join the view at its end if they pass the filter. A sorted view is not
        // disturbed, since RebuildView reads everything before it sorts.
        for (size_t i = before; i < m_records.size(); ++i)
            if (recordPasses(m_records[i]))
                m_view.push_back(int(i));
    }
}

// --- view ---

bool TDataSet::recordPasses(const TRecord& r) const
{
    if (r.removed)
        return false;
    // Without an active filter everything except removed records is shown. With one, the
    // expression and the handler must both accept, and the handler is asked only about rows the
    // expression let through.
    if (!m_filtered || (!m_filter && !OnFilterRecord))
        return true;
    // Makes the handler's field reads, and those of calculated fields, see this record instead of
    // the current row.
    const TRecordContext context(*this, &r, nullptr, nullptr);
    if (m_filter) {
        if (m_filterFields.size() != size_t(m_filter->FieldNames().size()))
            resolveFilterFields();
        // The expression asks for its fields by position in FieldNames(), the order in which
        // resolveFilterFields stored them; this saves a name lookup per row.
        const bool ok = m_filter->EvaluateByIndex(
            [&](int i) { return recordFieldValue(r, *m_filterFields[size_t(i)]); }, m_filterOptions);
        if (!ok)
            return false;
    }
    if (OnFilterRecord) {
        bool accept = true;
        OnFilterRecord(*const_cast<TDataSet*>(this), accept);
        return accept;
    }
    return true;
}

// The pointers become stale when bindFields replaces a field, so RebuildView resolves them before
// each filtering. An unknown name in the filter throws here.
void TDataSet::resolveFilterFields() const
{
    m_filterFields.clear();
    if (!m_filter)
        return;
    for (const QString& name : m_filter->FieldNames())
        m_filterFields.push_back(&FieldByName(name));
}

void TDataSet::sortView()
{
    if (m_sortText.trimmed().isEmpty() || m_view.size() < 2)
        return;
    const QList<TSortKey> keys = ParseSortSpec(m_sortText);
    std::vector<const TField*> fields;
    for (const TSortKey& k : keys)
        fields.push_back(&FieldByName(k.Field));
    const size_t nk = fields.size(), n = m_view.size();
    if (nk == 0)
        return;
    // Keys are converted once; comparing raw values again and again would dominate the sort.
    std::vector<QVariant> values(n * nk);
    // The keys lie row by row: with two sort keys, key 1 of row 3 is at 3 * 2 + 1 = 7.
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < nk; ++k)
            values[i * nk + k] = recordFieldValue(m_records[size_t(m_view[i])], *fields[k]);
    // A key whose values are all strings or NULL is compared through collation keys made once per
    // row: collating the same strings at each of the n log n comparisons took most of a large sort.
    std::vector<std::vector<std::optional<QCollatorSortKey>>> textKeys(nk);
    for (size_t k = 0; k < nk; ++k) {
        bool texts = true;
        for (size_t i = 0; i < n && texts; ++i) {
            const QVariant& v = values[i * nk + k];
            texts = v.isNull() || v.typeId() == QMetaType::QString;
        }
        if (!texts)
            continue;
        std::vector<const QString*> strings(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = values[i * nk + k];
            // These pointers lead into values, which must not change until the sort keys are made.
            strings[i] = v.isNull() ? nullptr : static_cast<const QString*>(v.constData());
        }
        textKeys[k] = TextSortKeys(strings, keys[qsizetype(k)].CaseInsensitive);
    }
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    // The comparison only reads the keys and values, so parts of a long list sort on their own threads.
    StableSortOnThreads(order, [&](int a, int b) {
        for (size_t k = 0; k < nk; ++k) {
            int c;
            if (!textKeys[k].empty()) {
                const auto& ka = textKeys[k][size_t(a)];
                const auto& kb = textKeys[k][size_t(b)];
                // If one side is NULL, the texts are not compared: a text against NULL gives 1 - 0
                // = 1, so NULL comes first, and last when the key is descending.
                c = ka && kb ? ka->compare(*kb) : int(bool(ka)) - int(bool(kb));
                c = (c > 0) - (c < 0);
            } else {
                c = CompareVariants(values[size_t(a) * nk + k], values[size_t(b) * nk + k],
                                    keys[qsizetype(k)].CaseInsensitive);
            }
            if (keys[qsizetype(k)].Descending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    std::vector<int> view(n);
    // order holds positions in the old view, which are translated back to record indexes. Rows
    // with equal keys keep the order they had there.
    for (size_t i = 0; i < n; ++i)
        view[i] = m_view[size_t(order[i])];
    m_view.swap(view);
}

// Builds the view anew from the records: fetch if needed, filter, sort, then find the position.
// The current record is remembered by its record index, because row numbers mean nothing once the
// order changes.
void TDataSet::RebuildView(bool keepPosition)
{
    const int current =
        (keepPosition && m_row >= 0 && m_row < int(m_view.size())) ? m_view[size_t(m_row)] : -1;
    const int oldRow = m_row;
    // Filter and sort must see every record, so the rest of a lazily read result is fetched first.
    if ((m_filtered && (m_filter || OnFilterRecord)) || !m_sortText.trimmed().isEmpty()) {
        while (FetchMore()) {
        }
    }
    resolveFilterFields();
    m_view.clear();
    m_view.reserve(m_records.size());
    if (m_filtered && (m_filter || OnFilterRecord)) {
        for (size_t i = 0; i < m_records.size(); ++i)
            if (recordPasses(m_records[i]))
                m_view.push_back(int(i));
    } else {
        for (size_t i = 0; i < m_records.size(); ++i)
            if (!m_records[i].removed)
                m_view.push_back(int(i));
    }
    sortView();
    if (m_view.empty() && !(m_filtered && (m_filter || OnFilterRecord))) {
        // A lazily read result shows its first row at once.
        const size_t before = m_records.size();
        if (FetchMore())
            for (size_t i = before; i < m_records.size(); ++i)
                m_view.push_back(int(i));
    }
    m_row = -1;
    // With keepPosition the same record is looked for first. If it is gone, the old row number is
    // used, held within the view: row 5 becomes row 2 when three rows are left. Otherwise the
    // first row is current, or -1 in an empty view.
    if (current >= 0)
        m_row = findRecordInView(current);
    if (m_row < 0 && keepPosition && oldRow >= 0)
        m_row = std::min(oldRow, int(m_view.size()) - 1);
    if (m_row < 0 && !m_view.empty())
        m_row = 0;
    m_bof = m_row <= 0;
    m_eof = m_view.empty();
}

// A linear search over the view; gives -1 for a record that is filtered out, removed or unknown.
int TDataSet::findRecordInView(int recordIndex) const
{
    for (size_t i = 0; i < m_view.size(); ++i)
        if (m_view[i] == recordIndex)
            return int(i);
    return -1;
}

void TDataSet::SetFilter(const QString& text)
{
    if (text == m_filterText)
        return;
    std::shared_ptr<const TFilterExpression> expr;
    // Parsed before anything is stored, so if the parser throws, the previous filter stays in
    // force.
    if (!text.trimmed().isEmpty())
        expr = TFilterExpression::Parse(text);
    if (expr && expr->IsEmpty())
        expr.reset();
    m_filterText = text;
    m_filter = expr;
    if (Active() && m_filtered) {
        CheckBrowseMode();
        RebuildView(false);
        DataEvent(deDataSetChange);
        First();
    }
}

void TDataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    // A pending edit is posted or cancelled while the old filter setting still holds, before the
    // view changes.
    if (Active())
        CheckBrowseMode();
    m_filtered = on;
    if (Active()) {
        RebuildView(false);
        DataEvent(deDataSetChange);
        First();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    m_filterOptions = options;
    if (Active() && m_filtered) {
        RebuildView(false);
        DataEvent(deDataSetChange);
        First();
    }
}

void TDataSet::SetIndexFieldNames(const QString& text)
{
    if (text == m_sortText)
        return;
    if (Active())
        CheckBrowseMode();
    const QString old = m_sortText;
    m_sortText = text;
    if (Active()) {
        try {
            RebuildView(true);
        } catch (...) {
            // An unknown field name shows only when the view is sorted. The old order is then put
            // back and the view rebuilt, so the data set stays usable.
            m_sortText = old;
            RebuildView(true);
            throw;
        }
        DataEvent(deDataSetChange);
    }
}

// --- navigation ---

int TDataSet::RecordCount() const
{
    // Counts the rows of the view, so filtered ones are left out. On a lazily read result this
    // fetches everything.
    if (!Active())
        return 0;
    const_cast<TDataSet*>(this)->FetchAll();
    return int(m_view.size());
}

// Counts from 1, with 0 when closed or empty. During an insert it is the place the new row is
// meant for.
int TDataSet::RecNo() const
{
    if (!Active() || m_state == dsInsert)
        return m_state == dsInsert ? m_insertRow + 1 : 0;
    return m_row + 1;
}

void TDataSet::doScrollTo(int row)
{
    fire(BeforeScroll);
    m_row = row;
    m_bof = false;
    m_eof = false;
    // Generation 0 voids the calculated values of the row arrived at, so they are computed afresh
    // each time it becomes current.
    if (TRecord* r = CurrentRecord())
        r->calcGeneration = 0;
    DataEvent(deDataSetScroll);
    fire(AfterScroll);
}

void TDataSet::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    // Only as many rows are fetched as the target needs. They are added without a filter test,
    // because RebuildView has already read everything when a filter or sort applies.
    while (recNo > int(m_view.size())) {
        const size_t before = m_records.size();
        if (!FetchMore())
            break;
        for (size_t i = before; i < m_records.size(); ++i)
            m_view.push_back(int(i));
    }
    const int row = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    if (row >= 0 && row != m_row)
        doScrollTo(row);
}

// Posts or cancels an edit first. The scroll events are sent even if the first row is already
// current.
void TDataSet::First()
{
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    m_row = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    if (TRecord* r = CurrentRecord())
        r->calcGeneration = 0;
    DataEvent(deDataSetScroll);
    fire(AfterScroll);
}

void TDataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    FetchAll();
    fire(BeforeScroll);
    m_row = int(m_view.size()) - 1;
    // The end flag is set at once, so a following Next does nothing.
    m_eof = true;
    m_bof = m_view.empty();
    if (TRecord* r = CurrentRecord())
        r->calcGeneration = 0;
    DataEvent(deDataSetScroll);
    fire(AfterScroll);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Returns how many rows it really moved, negative towards the start. The end flag is set only by a
// step beyond the last row: with three rows, Next on row index 2 aims at 3, stays on 2, sets m_eof
// and returns 0. A loop over Next until the end therefore visits the last row too.
int TDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof) || distance == 0)
        return 0;
    fire(BeforeScroll);
    int target = m_row + distance;
    // Fetches until the target row exists or nothing is left; with a filter, a batch may add no
    // row at all.
    while (target >= int(m_view.size())) {
        const size_t before = m_records.size();
        if (!FetchMore())
            break;
        for (size_t i = before; i < m_records.size(); ++i)
            if (recordPasses(m_records[i]))
                m_view.push_back(int(i));
    }
    const int old = m_row;
    m_bof = m_eof = false;
    if (target >= int(m_view.size())) {
        target = int(m_view.size()) - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = m_view.empty() ? -1 : 0;
        m_bof = true;
    }
    m_row = target;
    if (TRecord* r = CurrentRecord())
        r->calcGeneration = 0;
    DataEvent(deDataSetScroll);
    fire(AfterScroll);
    return m_row - old;
}

// A bookmark is the record index plus 1, which leaves 0 for "none". It survives sorting and
// filtering, since those change only the view, but means nothing after a reload.
TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || m_row < 0)
        return 0;
    return TBookmark(m_view[size_t(m_row)]) + 1;
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const
{
    return bookmark > 0 && findRecordInView(int(bookmark - 1)) >= 0;
}

void TDataSet::GotoBookmark(TBookmark bookmark)
{
    checkActive();
    CheckBrowseMode();
    const int row = bookmark > 0 ? findRecordInView(int(bookmark - 1)) : -1;
    if (row < 0)
        throw EDatabaseError(QStringLiteral("Datensatz nicht gefunden"));
    doScrollTo(row);
}

// --- locate/lookup ---

std::vector<int> TDataSet::locateKeys(const QString& keyFields) const
{
    // Splits "Nr; Name" into field indexes; blanks around names are dropped and an unknown name
    // throws.
    std::vector<int> out;
    for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.push_back(FieldByName(name.trimmed()).m_index);
    return out;
}

namespace {

// Compares one value with one key. NULL matches only NULL.
bool keyMatches(const TField& field, const QVariant& value, const QVariant& key, TLocateOptions options)
{
    if (key.isNull())
        return value.isNull();
    if (value.isNull())
        return false;
    const Qt::CaseSensitivity cs =
        options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Texts and partial keys are compared in the form TextOf shows, so the partial key "01.02"
    // finds the date 01.02.2020.
    if (options.testFlag(loPartialKey) || value.typeId() == QMetaType::QString) {
        const QString text = field.TextOf(value);
        const QString k = key.typeId() == QMetaType::QString ? key.toString() : field.TextOf(key);
        return options.testFlag(loPartialKey) ? text.startsWith(k, cs) : text.compare(k, cs) == 0;
    }
    // The key in the field's own type: "2" finds 2, "01.02.2020" and "2020-02-01" find the date.
    QVariant typed;
    try {
        typed = field.Coerce(key);
    } catch (const EConvertError&) {
        // A key that cannot be a value of this field matches nothing; it does not end the search
        // with an error.
        return false;
    }
    if (typed.isNull())
        return false;
    // Compared as doubles, so an integer 2 and a float 2.0 are equal whatever their exact types.
    if (isNumeric(value) && isNumeric(typed))
        return value.toDouble() == typed.toDouble();
    if (value.typeId() == typed.typeId())
        return value == typed;
    return QVariant::compare(value, typed) == QPartialOrdering::Equivalent;
}

// Makes the list with one value per key field. For a single field, a list of one element gives
// that element, while a list of another length is taken as the value itself. For several fields
// the list is passed on as it is, and findRow checks its length.
QVariantList keyList(const QVariant& keyValues, size_t count)
{
    if (count > 1 || keyValues.typeId() == QMetaType::QVariantList) {
        const QVariantList l = keyValues.toList();
        if (count == 1 && l.size() != 1)
            return {keyValues};
        return l;
    }
    return {keyValues};
}

} // namespace

// Tries the rows in view order and gives the first that matches in all fields. It reads the whole
// result first and cannot find rows the filter hides.
int TDataSet::findRow(const std::vector<int>& fields, const QVariantList& values, TLocateOptions options)
{
    if (fields.size() != size_t(values.size()))
        throw EDatabaseError(QStringLiteral("Anzahl der Suchfelder und Suchwerte stimmt nicht überein"));
    FetchAll();
    for (size_t row = 0; row < m_view.size(); ++row) {
        const TRecord& r = m_records[size_t(m_view[row])];
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) {
            const TField& f = *m_fields[size_t(fields[k])];
            all = keyMatches(f, recordFieldValue(r, f), values[qsizetype(k)], options);
        }
        if (all)
            return int(row);
    }
    return -1;
}

// If nothing matches, the position stays as it was, though a pending edit has already been posted
// or cancelled.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    const std::vector<int> fields = locateKeys(keyFields);
    const int row = findRow(fields, keyList(keyValues, fields.size()), options);
    if (row < 0)
        return false;
    doScrollTo(row);
    return true;
}

// Reads from another row without moving or sending events. One result field gives its bare value,
// several give a list; a closed data set or a missing row gives an invalid variant.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    if (!Active())
        return {};
    const std::vector<int> fields = locateKeys(keyFields);
    const int row = findRow(fields, keyList(keyValues, fields.size()), {});
    if (row < 0)
        return {};
    const TRecord& r = m_records[size_t(m_view[size_t(row)])];
    const std::vector<int> result = locateKeys(resultFields);
    if (result.size() == 1)
        return recordFieldValue(r, *m_fields[size_t(result.front())]);
    QVariantList out;
    for (int i : result)
        out << recordFieldValue(r, *m_fields[size_t(i)]);
    return out;
}

// --- editing ---

void TDataSet::startEdit(bool inserting)
{
    // Editing works on a copy, so Cancel only has to drop the buffers and the record stays
    // untouched until Post. For an insert the buffer begins with NULLs; for an edit a current
    // record must exist, which Edit checks before.
    const size_t n = m_columns.size();
    m_buffer.assign(n, QVariant());
    m_bufferCalc.assign(size_t(m_calcCount), QVariant());
    m_assigned.assign(n, false);
    if (!inserting) {
        const TRecord* r = CurrentRecord();
        for (size_t c = 0; c < n; ++c)
            m_buffer[c] = StoredValue(*r, int(c));
        if (m_calcCount > 0) {
            ensureCalc(*r);
            for (int i = 0; i < m_calcCount; ++i)
                m_bufferCalc[size_t(i)] = r->calc[i];
        }
    }
}

void TDataSet::checkCanModify() const
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Datenmenge kann nicht verändert werden"));
}

void TDataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    checkCanModify();
    // On a data set that is really empty, after fetching the rest, an edit turns into an insert.
    if (m_view.empty()) {
        FetchAll();
        if (m_view.empty()) {
            Insert();
            return;
        }
    }
    fire(BeforeEdit);
    startEdit(false);
    setState(dsEdit);
    fire(AfterEdit);
}

void TDataSet::Insert()
{
    checkActive();
    checkCanModify();
    CheckBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    startEdit(true);
    m_appending = false;
    // The new row will go before the current one, or to position 0 in an empty view. The view
    // itself is not changed until Post.
    m_insertRow = std::max(m_row, 0);
    setState(dsInsert);
    // Calculated before OnNewRecord, so the handler already finds values in the calculated fields.
    if (m_calcCount > 0)
        computeCalc(nullptr, m_buffer.data(), m_bufferCalc.data());
    fire(OnNewRecord);
    // Defaults set by OnNewRecord do not count as a change, so a new row the user leaves untouched
    // is cancelled and not posted.
    m_modified = false;
    DataEvent(deDataSetChange);
    fire(AfterInsert);
    fire(AfterScroll);
}

void TDataSet::Append()
{
    checkActive();
    checkCanModify();
    CheckBrowseMode();
    // The rest is fetched first, so that the new row really stands after the last one.
    FetchAll();
    fire(BeforeInsert);
    fire(BeforeScroll);
    startEdit(true);
    m_appending = true;
    m_insertRow = int(m_view.size());
    setState(dsInsert);
    if (m_calcCount > 0)
        computeCalc(nullptr, m_buffer.data(), m_bufferCalc.data());
    fire(OnNewRecord);
    m_modified = false;
    DataEvent(deDataSetChange);
    fire(AfterInsert);
    fire(AfterScroll);
}

// Lets the controls write text still being typed into the buffer. This event gets through even
// while controls are disabled.
void TDataSet::UpdateRecord()
{
    if (m_state == dsEdit || m_state == dsInsert)
        DataEvent(deUpdateRecord);
}

// A data set that does not override these two keeps its changes in memory only.
void TDataSet::InternalPost(bool, const QVariant*, std::vector<QVariant>&, const std::vector<bool>&) {}

void TDataSet::InternalDelete(const QVariant*) {}

void TDataSet::Post()
{
    checkActive();
    // Has to come before BeforePost and the check of required fields, which should see what the
    // controls still hold.
    UpdateRecord();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforePost);
    // Tested again because a BeforePost handler may have cancelled or posted the record itself.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    for (const auto& f : m_fields)
        if (f->m_kind == fkData && f->Required && f->m_slot >= 0 && m_buffer[size_t(f->m_slot)].isNull())
            throw EDatabaseError(QStringLiteral("Feld '%1' muss einen Wert haben").arg(f->m_name));
    const bool inserting = m_state == dsInsert;
    TRecord* rec = inserting ? nullptr : CurrentRecord();
    std::vector<QVariant> old;
    if (rec) {
        old.resize(m_columns.size());
        for (size_t c = 0; c < old.size(); ++c)
            old[c] = StoredValue(*rec, int(c));
    }
    // If this throws, the buffer and the edit state are still intact, so the user can correct the
    // record and post again. The buffer is passed by reference, and what the method changes in it
    // goes into the record below.
    InternalPost(inserting, rec ? old.data() : nullptr, m_buffer, m_assigned);

    std::unique_ptr<QVariant[]> values(new QVariant[m_columns.size()]);
    for (size_t c = 0; c < m_columns.size(); ++c)
        values[c] = std::move(m_buffer[c]);
    if (inserting) {
        TRecord& r = AddRecord();
        r.values = std::move(values);
        r.status = CachesUpdates() ? usInserted : usUnmodified;
        const int index = int(m_records.size()) - 1;
        // The place is checked again, as the view may have changed since the insert began.
        const int at = std::clamp(m_appending ? int(m_view.size()) : m_insertRow, 0, int(m_view.size()));
        m_view.insert(m_view.begin() + at, index);
        m_row = at;
        rec = &r;
    } else {
        // Only the first change of an unmodified row saves the original. Later edits keep it, and
        // an inserted row stays usInserted without one.
        if (CachesUpdates() && rec->status == usUnmodified) {
            std::unique_ptr<QVariant[]> original(new QVariant[m_columns.size()]);
            for (size_t c = 0; c < old.size(); ++c)
                original[c] = std::move(old[c]);
            rec->original = std::move(original);
            rec->status = usModified;
        }
        rec->values = std::move(values);
    }
    rec->calcGeneration = 0;
    m_buffer.clear();
    m_bufferCalc.clear();
    m_state = dsBrowse;
    m_modified = false;
    m_bof = m_eof = false;
    // The new values may take the row out of the filter or to another place in the order;
    // keepPosition follows it there.
    if ((m_filtered && (m_filter || OnFilterRecord)) || !m_sortText.trimmed().isEmpty())
        RebuildView(true);
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    DoAfterPost();
}

// m_row did not move for an insert, so dropping the buffers is enough to be back on the former
// row. AfterScroll then tells that the new row was left.
void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforeCancel);
    const bool wasInsert = m_state == dsInsert;
    m_buffer.clear();
    m_bufferCalc.clear();
    m_state = dsBrowse;
    m_modified = false;
    m_eof = m_view.empty();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    fire(AfterCancel);
    if (wasInsert)
        fire(AfterScroll);
}

// Ends an open edit before the position or the view changes. The controls deliver their text
// first, as this may be what sets m_modified. Post can throw, and then the caller's move does not
// take place.
void TDataSet::CheckBrowseMode()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Delete()
{
    checkActive();
    // Deleting a row that is still being inserted only cancels the insert.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_state == dsEdit)
        Cancel();
    if (m_view.empty())
        throw EDatabaseError(QStringLiteral("Operation bei einer leeren Datenmenge nicht möglich"));
    checkCanModify();
    fire(BeforeDelete);
    fire(BeforeScroll);
    TRecord* rec = CurrentRecord();
    std::vector<QVariant> old(m_columns.size());
    for (size_t c = 0; c < old.size(); ++c)
        old[c] = StoredValue(*rec, int(c));
    // Called before the record or the view is touched, so a refusal by exception leaves both as
    // they were.
    InternalDelete(old.data());
    // With cached updates the row is kept with its original, to be applied or reverted later. A
    // row inserted since the last merge leaves no trace, as there is nothing to report.
    if (CachesUpdates() && rec->status != usInserted) {
        // A row modified earlier already holds the state before its first change, which must not
        // be replaced by the later one.
        if (!rec->original) {
            std::unique_ptr<QVariant[]> original(new QVariant[m_columns.size()]);
            for (size_t c = 0; c < old.size(); ++c)
                original[c] = old[c];
            rec->original = std::move(original);
        }
        rec->status = usDeleted;
    } else {
        rec->status = usUnmodified;
        rec->values.reset();
        rec->raw = nullptr;
    }
    rec->removed = true;
    // The next row moves up into m_row and becomes current without a step; after the last row,
    // more are fetched, or else the new last row is taken.
    m_view.erase(m_view.begin() + m_row);
    if (m_row >= int(m_view.size())) {
        const size_t before = m_records.size();
        if (FetchMore())
            for (size_t i = before; i < m_records.size(); ++i)
                m_view.push_back(int(i));
    }
    if (m_row >= int(m_view.size()))
        m_row = int(m_view.size()) - 1;
    m_bof = m_row <= 0;
    m_eof = m_view.empty();
    DataEvent(deDataSetChange);
    fire(AfterDelete);
    fire(AfterScroll);
}

// Values go to the fields by position. An invalid one leaves its field unassigned, so
// OnNewRecord's default stays; a value for a calculated field is passed over, and surplus values
// are ignored.
void TDataSet::AppendRecord(const QVariantList& values)
{
    Append();
    for (int i = 0; i < values.size() && i < FieldCount(); ++i)
        if (values[i].isValid() && Fields(i).m_kind == fkData)
            Fields(i).SetValue(values[i]);
    Post();
}

void TDataSet::InsertRecord(const QVariantList& values)
{
    Insert();
    for (int i = 0; i < values.size() && i < FieldCount(); ++i)
        if (values[i].isValid() && Fields(i).m_kind == fkData)
            Fields(i).SetValue(values[i]);
    Post();
}

// A context comes first, so a filter or calculated field that shows the status gets that of the
// row at hand.
TUpdateStatus TDataSet::UpdateStatus() const
{
    if (m_state == dsInsert)
        return usInserted;
    const TRecord* r = m_ctxRecord ? m_ctxRecord : CurrentRecord();
    return r ? r->status : usUnmodified;
}

// --- controls ---

void TDataSet::DisableControls()
{
    // Calls may nest; only the outermost one clears the note of a missed change.
    if (m_disableCount++ == 0)
        m_pendingChange = false;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    // However many changes came in between, the controls get one state event and at most one
    // change event.
    if (--m_disableCount == 0) {
        DataEvent(deUpdateState);
        if (m_pendingChange) {
            m_pendingChange = false;
            DataEvent(deDataSetChange);
        }
    }
}

void TDataSet::AttachDataSource(TDataSource* source)
{
    // A source attached twice would receive each event twice.
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void TDataSet::DetachDataSource(TDataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void TDataSet::DataEvent(TDataEvent event, TField* field)
{
    if (m_sources.empty())
        return;
    if (m_disableCount > 0 && event != deUpdateRecord && event != deCheckBrowseMode) {
        // Held-back state events need no note, because EnableControls sends one in any case.
        if (event != deUpdateState)
            m_pendingChange = true;
        return;
    }
    // A copy is used because a source may attach or detach others while it handles the event.
    for (TDataSource* s : std::vector<TDataSource*>(m_sources))
        s->DataEvent(event, field);
}

// The raised generation voids the calculated values of all rows; they are computed again when next
// read.
void TDataSet::Resync()
{
    ++m_calcGeneration;
    DataEvent(deDataSetChange);
}

// Redraws and recalculates from the records at hand. It does not read the data again as Reload
// does.
void TDataSet::Refresh()
{
    checkActive();
    CheckBrowseMode();
    fire(BeforeRefresh);
    Resync();
    fire(AfterRefresh);
}

// Gives a view row's value without moving. The row being edited shows its unsaved buffer; during
// an insert each row shows its stored values.
QVariant TDataSet::RowValue(int row, const TField& field) const
{
    if (row == m_row && m_state == dsEdit)
        return fieldValue(field);
    if (row < 0 || row >= int(m_view.size()))
        return {};
    return recordFieldValue(m_records[size_t(m_view[size_t(row)])], field);
}

QString TDataSet::RowDisplayText(int row, const TField& field) const
{
    if (!field.OnGetText || row < 0 || row >= int(m_view.size()))
        return field.formattedText(RowValue(row, field));
    // The handler can read the current row without a context, and then sees its unsaved edits.
    if (row == m_row)
        return field.DisplayText();
    // The handler reads the painted row, as during a calculation.
    const TRecordContext context(*this, &m_records[size_t(m_view[size_t(row)])], nullptr, nullptr);
    return field.DisplayText();
}
