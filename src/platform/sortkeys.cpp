/*
 * Parses sort specifications into keys and orders values, texts by German collation.
 * CompareVariants sorts each value into a category, compares numbers, dates and booleans by value,
 * and falls back to text for the rest. For long lists TextSortKeys works out collation keys ahead,
 * spread over threads by ThreadsFor and RunParts. Both ways take their collator from
 * germanCollator, so they must be used with the same case flag to order alike.
 */
#include "platform/sortkeys.h"

#include "platform/exceptions.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace {

[[noreturn]] void fail(const QString& text, const QString& detail)
{
    throw EDatabaseError(QStringLiteral("Ungültige Sortierangabe »%1«: %2").arg(text, detail));
}

bool isWordBoundary(const QString& s, qsizetype pos)
{
    // The end of the text is tested first, as s[pos] may not be read there.
    return pos >= s.size() || s[pos].isSpace() || s[pos] == QLatin1Char(';') || s[pos] == QLatin1Char(',');
}

} // namespace

// Char, SChar and UChar are the small C++ integers and count as numbers. Bool is absent, because
// it has a category of its own.
bool IsIntegerVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

qint64 MSecsFromDayZero(const QDate& date, const QTime& time)
{
    static const qint64 dayZero = QDate(1899, 12, 30).toJulianDay();
    // Beyond the years 1 to 9999 a date counts as invalid; its milliseconds would not fit.
    const bool known = date.isValid() && date.year() >= 1 && date.year() <= 9999;
    // 1 January 1900, 06:00 is 2 * 86400000 + 21600000 = 194400000. An invalid date adds nothing,
    // so a time alone lies on day zero, and an invalid time counts as midnight.
    qint64 ms = known ? (date.toJulianDay() - dayZero) * 86400000 : 0;
    if (time.isValid())
        ms += time.msecsSinceStartOfDay();
    return ms;
}

// "[Order No] desc; Name" gives the field "Order No" descending, then "Name". A blank text gives
// no keys; a mistake throws, and no partial list comes back.
QList<TSortKey> ParseSortSpec(const QString& text)
{
    QList<TSortKey> keys;
    const qsizetype n = text.size();
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        while (p < n && text[p].isSpace())
            ++p;
    };
    skipBlanks();
    // At the start of each round p stands on the first character of an entry, past blanks and
    // separators.
    while (p < n) {
        TSortKey key;
        // Brackets allow blanks and separators inside a field name; the first closing bracket ends
        // it.
        if (text[p] == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), p + 1);
            if (close < 0)
                fail(text, QStringLiteral("fehlende schließende eckige Klammer"));
            key.Field = text.mid(p + 1, close - p - 1).trimmed();
            p = close + 1;
        } else {
            const qsizetype start = p;
            // A closing bracket at the start of an entry stops this loop at once, and the empty
            // name is reported below.
            while (!isWordBoundary(text, p) && text[p] != QLatin1Char('[') && text[p] != QLatin1Char(']'))
                ++p;
            key.Field = text.mid(start, p - start);
        }
        if (key.Field.isEmpty())
            fail(text, QStringLiteral("Feldname fehlt"));

        skipBlanks();
        // Whatever follows the name before a separator must be a direction; ASC is accepted and
        // leaves the key as it is.
        if (p < n && text[p] != QLatin1Char(';') && text[p] != QLatin1Char(',')) {
            const qsizetype start = p;
            while (!isWordBoundary(text, p))
                ++p;
            const QStringView word = QStringView(text).mid(start, p - start);
            if (word.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                key.Descending = true;
            else if (word.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                fail(text, QStringLiteral("»%1« ist weder ASC noch DESC").arg(word.toString()));
            skipBlanks();
        }
        keys.append(key);

        if (p >= n)
            break;
        // Reached with a second word after the direction, as in "Name DESC x".
        if (text[p] != QLatin1Char(';') && text[p] != QLatin1Char(','))
            fail(text, QStringLiteral("Trennzeichen erwartet vor »%1«").arg(text.mid(p)));
        ++p;
        skipBlanks();
        // A trailing separator is harmless; an empty entry between two is not.
        if (p < n && (text[p] == QLatin1Char(';') || text[p] == QLatin1Char(',')))
            fail(text, QStringLiteral("Feldname fehlt"));
    }
    return keys;
}

namespace {

enum class Cat
{
    Null,
    Number,
    Date,
    Bool,
    Text
};

// Tests for null first, because a null variant still has a type and would otherwise be compared by
// its default value.
Cat categoryOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Cat::Null;
    if (IsIntegerVariant(v))
        return Cat::Number;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN is neither below nor above any number, so cmp3 would call it equal to all of them
        // and the sort would lose its consistent order. As Null it has a fixed place.
        return std::isnan(v.toDouble()) ? Cat::Null : Cat::Number;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return Cat::Date;
    case QMetaType::Bool:
        return Cat::Bool;
    default:
        return Cat::Text;
    }
}

// Asked for values of category Number alone, where whatever is not floating point is an integer.
bool isIntegral(const QVariant& v)
{
    const int t = v.typeId();
    return t != QMetaType::Double && t != QMetaType::Float;
}

// Milliseconds from a common day zero, so QDate, QDateTime and QTime order together.
qint64 msecsOf(const QVariant& v)
{
    QDate date;
    QTime time;
    switch (v.typeId()) {
    case QMetaType::QDate:
        date = v.toDate();
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        date = dt.date();
        time = dt.time();
        break;
    }
    // Called for category Date, so QTime is the one type left here.
    default:
        time = v.toTime();
        break;
    }
    return MSecsFromDayZero(date, time);
}

// Compares instead of subtracting, as a difference of two large integers could overflow.
template <typename T> int cmp3(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Each thread builds its own two collators at first use and keeps them until it ends, because one
// QCollator must not be used by several threads at once. The reference is therefore for the
// calling thread.
const QCollator& germanCollator(bool caseInsensitive)
{
    static thread_local const QCollator sensitive = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    static thread_local const QCollator insensitive = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return caseInsensitive ? insensitive : sensitive;
}

int compareTexts(const QString& a, const QString& b, bool caseInsensitive)
{
    const int c = germanCollator(caseInsensitive).compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString textOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

// Keys may be compared with each other when they were made with the same caseInsensitive.
QCollatorSortKey TextSortKey(const QString& text, bool caseInsensitive)
{
    return germanCollator(caseInsensitive).sortKey(text);
}

// 20000 items at 8192 per thread give 20000 / 8192 + 1 = 3, at most 8 and at most what the
// hardware offers. hardware_concurrency may return 0 and then counts as 1, so the result is at
// least 1. perThread must not be 0.
size_t ThreadsFor(size_t n, size_t perThread)
{
    return std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, n / perThread + 1});
}

// Runs part(0) to part(parts - 1), the first on the calling thread. parts must be at least 1, and
// part must bear being called for different numbers at the same time.
void RunParts(size_t parts, const std::function<void(size_t)>& part)
{
    // Every thread is joined before an error of any part goes on to the caller.
    std::vector<std::exception_ptr> errors(parts);
    // An exception that leaves a thread's function ends the program, so it is kept here. Each part
    // writes its own slot of errors and needs no lock.
    const auto run = [&](size_t t) {
        try {
            part(t);
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    std::vector<size_t> here{0};
    // Reserved ahead, so that adding a thread never has to move the vector: a failure there, with
    // threads running, would destroy them unjoined and end the program.
    helpers.reserve(parts);
    for (size_t t = 1; t < parts; ++t) {
        try {
            helpers.emplace_back(run, t);
        } catch (const std::system_error&) {
            // When the system gives no further thread, the part is run by the caller instead of
            // being lost.
            here.push_back(t);
        }
    }
    for (const size_t t : here)
        run(t);
    for (std::thread& h : helpers)
        h.join();
    // Of several errors the one from the lowest part goes on; the others are dropped.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

std::vector<std::optional<QCollatorSortKey>> TextSortKeys(const std::vector<const QString*>& texts,
                                                          bool caseInsensitive)
{
    std::vector<std::optional<QCollatorSortKey>> keys(texts.size());
    // Below some thousand strings starting threads costs more than it saves. Each thread collates
    // with a collator of its own (germanCollator is per thread).
    const size_t threads = ThreadsFor(texts.size(), 8192);
    // Rounded up so that no text is left over: 20000 texts on 3 threads make parts of 6667, 6667
    // and 6666.
    const size_t chunk = (texts.size() + threads - 1) / threads;
    RunParts(threads, [&](size_t t) {
        // keys has its full size before the threads start and each writes its own range, so no
        // lock is needed. A null pointer leaves its key empty, and keys[i] belongs to texts[i].
        for (size_t i = t * chunk; i < std::min((t + 1) * chunk, texts.size()); ++i)
            if (texts[i])
                keys[i].emplace(TextSortKey(*texts[i], caseInsensitive));
    });
    return keys;
}

int CompareVariants(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const Cat ca = categoryOf(a);
    const Cat cb = categoryOf(b);
    // Null sorts before any value, and two nulls are equal.
    if (ca == Cat::Null || cb == Cat::Null)
        return cmp3(int(ca != Cat::Null), int(cb != Cat::Null));
    if (ca == cb) {
        switch (ca) {
        case Cat::Number:
            if (isIntegral(a) && isIntegral(b)) {
                // toLongLong would turn a large ULongLong negative. Two of them are compared
                // unsigned; one beside another integer type is compared as double, which is exact
                // up to 2^53.
                if (a.typeId() == QMetaType::ULongLong || b.typeId() == QMetaType::ULongLong) {
                    if (a.typeId() == b.typeId())
                        return cmp3(a.toULongLong(), b.toULongLong());
                    return cmp3(a.toDouble(), b.toDouble());
                }
                return cmp3(a.toLongLong(), b.toLongLong());
            }
            return cmp3(a.toDouble(), b.toDouble());
        case Cat::Date:
            return cmp3(msecsOf(a), msecsOf(b));
        case Cat::Bool:
            return cmp3(int(a.toBool()), int(b.toBool()));
        case Cat::Text:
            // Two QStrings are compared where they lie in the variants, without a copy; other
            // types leave the switch and are turned into text below.
            if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
                return compareTexts(*static_cast<const QString*>(a.constData()),
                                    *static_cast<const QString*>(b.constData()), caseInsensitive);
            break;
        case Cat::Null:
            break;
        }
    }
    // Values of different categories are compared as text too: the number 10 comes before the text
    // "9", because "1" sorts before "9".
    return compareTexts(textOf(a), textOf(b), caseInsensitive);
}
