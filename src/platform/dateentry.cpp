#include "platform/dateentry.h"

#include "platform/datetime.h"
#include "platform/sysutils.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

bool isSeparator(QChar c)
{
    // '|' parts the boxes of a date on a printed form ("MM|yy").
    return QStringView(u" .,-/:|").contains(c);
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString number(int value, int letters)
{
    return letters >= 2 ? QStringLiteral("%1").arg(value, letters, 10, QLatin1Char('0'))
                        : QString::number(value);
}

} // namespace

TDateEntry::TDateEntry(const QString& format)
{
    SetFormat(format);
}

void TDateEntry::SetFormat(const QString& format)
{
    m_active = false;
    m_format = format;
    m_tokens.clear();
    m_sections.clear();
    m_typeable = !format.isEmpty();
    const auto literal = [this](const QString& text) {
        if (!m_tokens.empty() && m_tokens.back().section < 0)
            m_tokens.back().literal += text;
        else
            m_tokens.push_back({text, -1});
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text; two quotes are one.
            qsizetype end = i + 1;
            QString text;
            while (end < format.size()) {
                if (format[end] == QLatin1Char('\'')) {
                    if (end + 1 < format.size() && format[end + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        end += 2;
                        continue;
                    }
                    break;
                }
                text += format[end++];
            }
            literal(end == i + 1 && end < format.size() ? QStringLiteral("'") : text);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const int letters = int(run);
        std::optional<Kind> kind;
        int digits = 2;
        switch (c.unicode()) {
        case 'd':
            kind = Kind::Day;
            m_typeable = m_typeable && letters <= 2;
            break;
        case 'M':
            kind = Kind::Month;
            m_typeable = m_typeable && letters <= 2;
            break;
        case 'y':
            kind = Kind::Year;
            // A year shown in two digits takes a year typed in four as well (sectionFull).
            digits = 4;
            m_typeable = m_typeable && (letters == 2 || letters == 4);
            break;
        case 'H':
        case 'h':
            kind = Kind::Hour;
            m_typeable = m_typeable && letters <= 2;
            break;
        case 'm':
            kind = Kind::Minute;
            m_typeable = m_typeable && letters <= 2;
            break;
        case 's':
            kind = Kind::Second;
            m_typeable = m_typeable && letters <= 2;
            break;
        case 'z':
        case 'a':
        case 'A':
        case 't':
            // Milliseconds, AM/PM and time zones are not typed here.
            m_typeable = false;
            break;
        default:
            break;
        }
        if (kind) {
            for (const Section& s : m_sections)
                m_typeable = m_typeable && s.kind != *kind;
            m_tokens.push_back({QString(), int(m_sections.size())});
            m_sections.push_back({*kind, letters, digits});
        } else {
            literal(format.mid(i, run));
        }
        i += run;
    }
    m_typeable = m_typeable && !m_sections.empty();
}

QString TDateEntry::sectionText(const Section& s, const QDateTime& value) const
{
    const QDate d = value.date();
    const QTime t = value.time();
    switch (s.kind) {
    case Kind::Day:
        return number(d.day(), s.letters);
    case Kind::Month:
        return number(d.month(), s.letters);
    case Kind::Year:
        return s.letters == 2 ? number(d.year() % 100, 2) : number(d.year(), 4);
    case Kind::Hour:
        return number(t.hour(), s.letters);
    case Kind::Minute:
        return number(t.minute(), s.letters);
    case Kind::Second:
        return number(t.second(), s.letters);
    }
    return QString();
}

QString TDateEntry::Text(const QDateTime& value) const
{
    QString text;
    for (const Token& t : m_tokens)
        text += t.section < 0 ? t.literal : sectionText(m_sections[size_t(t.section)], value);
    return text;
}

int TDateEntry::SectionAt(const QDateTime& value, int position) const
{
    int at = 0;
    for (const Token& t : m_tokens) {
        if (t.section < 0) {
            at += int(t.literal.size());
            continue;
        }
        at += int(sectionText(m_sections[size_t(t.section)], value).size());
        if (position <= at)
            return t.section;
    }
    return std::max(0, SectionCount() - 1);
}

std::pair<int, int> TDateEntry::SectionSpan(const QDateTime& value, int section) const
{
    int at = 0;
    for (const Token& t : m_tokens) {
        const QString text = t.section < 0 ? t.literal : sectionText(m_sections[size_t(t.section)], value);
        if (t.section == section)
            return {at, int(text.size())};
        at += int(text.size());
    }
    return {at, 0};
}

bool TDateEntry::Takes(QChar c)
{
    return isDigit(c) || isSeparator(c);
}

bool TDateEntry::IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
    case 0:
        return true;
    default:
        return false;
    }
}

void TDateEntry::Begin(const QDateTime& shown, int section)
{
    m_active = m_typeable;
    m_shown = shown;
    m_start = std::clamp(section, 0, std::max(0, SectionCount() - 1));
    m_typed.clear();
}

bool TDateEntry::sectionFull(const Section& s, const QString& typed)
{
    // Two digits fill a year shown in two, unless they may begin a year of four (1000 to 9999):
    // "01|20" waits for what follows, to be January 2020 or, with "25", January 2025.
    if (s.kind == Kind::Year && s.letters == 2 && typed.size() >= 2 && typed[0] == QLatin1Char('0'))
        return true;
    return typed.size() >= s.digits;
}

bool TDateEntry::isTime(int section) const
{
    const Kind kind = m_sections[size_t(section)].kind;
    return kind == Kind::Hour || kind == Kind::Minute || kind == Kind::Second;
}

std::pair<int, int> TDateEntry::partOf(int section) const
{
    int first = section;
    while (first > 0 && isTime(first - 1) == isTime(section))
        --first;
    int end = section + 1;
    while (end < SectionCount() && isTime(end) == isTime(section))
        ++end;
    return {first, end};
}

TDateEntry::Reading TDateEntry::read(int start, int end) const
{
    Reading r;
    r.typed.resize(m_sections.size());
    r.current = start;
    // The last digit filled its section: a separator typed after it ends no further section.
    bool full = false;
    for (const QChar c : m_typed) {
        const bool digit = isDigit(c);
        const bool colon = c == QLatin1Char(':');
        // Blanks after the last section are no part of the text, as after a pasted one.
        if (c == QLatin1Char(' ') && r.current >= end)
            continue;
        if (!digit && full) {
            full = false;
            r.timeMark = r.timeMark || (colon && !isTime(r.current - 1));
            continue;
        }
        if (r.current >= end) {
            r.overflow = true;
            break;
        }
        if (digit) {
            QString& typed = r.typed[size_t(r.current)];
            typed += c;
            full = sectionFull(m_sections[size_t(r.current)], typed);
            if (full)
                ++r.current;
        } else {
            // Ends the section typed into, or passes over one that keeps its value.
            r.timeMark = r.timeMark || (colon && !isTime(r.current));
            ++r.current;
        }
    }
    r.end = end;
    return r;
}

int TDateEntry::firstTimeSection() const
{
    for (int i = 0; i < SectionCount(); ++i)
        if (isTime(i))
            return partOf(i).first;
    return -1;
}

std::pair<int, int> TDateEntry::rereadSpan() const
{
    // A date is read on into the time; a time begun in its part stays in it.
    const auto [first, end] = partOf(m_start);
    return {first, isTime(first) ? end : SectionCount()};
}

TDateEntry::Reading TDateEntry::reading() const
{
    Reading r;
    if (m_start == 0) {
        r = read(0, SectionCount());
        r.final = true;
    } else {
        r = read(m_start, partOf(m_start).second);
        const auto [first, end] = rereadSpan();
        // Read again from where it began, the entry would read the same; else, begun in a later
        // section, it waits after the last one of its part: the next character may show that a
        // whole date or time is being typed.
        r.final = first == m_start && end == r.end;
        if (r.overflow) {
            r = read(first, end);
            r.final = true;
        }
    }
    if (r.timeMark) {
        // A time: read from the hour, within the time part.
        const int hour = firstTimeSection();
        if (hour < 0) {
            r = Reading();
            r.typed.resize(m_sections.size());
            r.invalid = true;
            return r;
        }
        r = read(hour, partOf(hour).second);
        r.final = true;
    }
    r.invalid = r.overflow;
    return r;
}

bool TDateEntry::Complete() const
{
    if (!m_active)
        return false;
    const Reading r = reading();
    return !r.invalid && r.final && r.current >= r.end;
}

bool TDateEntry::Type(QChar c)
{
    if (!m_active || !Takes(c))
        return false;
    // Blanks before the text are no part of it, as around a pasted one.
    if (c == QLatin1Char(' ') && m_typed.isEmpty())
        return true;
    // The keys of one typing make one text, read as a whole as a pasted one is: a key past the
    // last section makes it too long (it is refused when the typing ends), never a new date.
    m_typed += c;
    return true;
}

bool TDateEntry::TypeText(const QString& text)
{
    if (!m_active)
        return false;
    const QString before = m_typed;
    const auto typeAll = [&] {
        for (const QChar c : text)
            if (!Type(c))
                return false;
        return !reading().invalid;
    };
    if (typeAll())
        return true;
    m_typed = before;
    if (before.isEmpty() && m_start != 0) {
        // A whole date (and time) pasted where typing would begin in a later section.
        const int start = m_start;
        m_start = 0;
        if (typeAll())
            return true;
        m_typed = before;
        m_start = start;
    }
    return false;
}

QString TDateEntry::NotADate(const QString& text) const
{
    const bool date = std::any_of(m_sections.begin(), m_sections.end(), [](const Section& s) {
        return s.kind == Kind::Day || s.kind == Kind::Month || s.kind == Kind::Year;
    });
    return date ? dateRefusal(text) : QStringLiteral("„%1“ ist keine gültige Uhrzeit.").arg(text);
}

QString TDateEntry::dateRefusal(const QString& text) const
{
    QString refusal = QStringLiteral("„%1“ ist kein gültiges Datum.").arg(text);
    // A date without its day (the month and year of a printed form) is not what a date is
    // expected to look like: the refusal says what to type.
    QStringList names;
    bool day = false;
    bool shortYear = false;
    for (const Section& s : m_sections) {
        day = day || s.kind == Kind::Day;
        shortYear = shortYear || (s.kind == Kind::Year && s.letters == 2);
        if (s.kind == Kind::Day || s.kind == Kind::Month || s.kind == Kind::Year)
            names << (s.kind == Kind::Day     ? QStringLiteral("Tag")
                      : s.kind == Kind::Month ? QStringLiteral("Monat")
                                              : QStringLiteral("Jahr"));
    }
    if (day || names.isEmpty())
        return refusal;
    const QString last = names.takeLast();
    const QString what =
        names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
    const QDateTime example(QDate(2025, 3, 1), QTime(8, 30));
    QString examples = Text(example);
    if (shortYear) {
        QString whole;
        for (const Token& t : m_tokens) {
            if (t.section < 0)
                whole += t.literal;
            else if (const Section& s = m_sections[size_t(t.section)]; s.kind == Kind::Year)
                whole += number(example.date().year(), 4);
            else
                whole += sectionText(s, example);
        }
        examples += QStringLiteral(" oder ") + whole;
    }
    return refusal + QStringLiteral(" Bitte %1 eingeben, z. B. %2.").arg(what, examples);
}

QString TDateEntry::ReadableText(const QDateTime& value) const
{
    // The whole date with a year of four digits, whatever the field shows of it: a limit in the
    // field's own form ("09|52" for the 14th of September 1752) would be no date a user can read.
    bool date = false, time = false, seconds = false;
    for (const Section& s : m_sections) {
        date = date || s.kind == Kind::Day || s.kind == Kind::Month || s.kind == Kind::Year;
        time = time || s.kind == Kind::Hour || s.kind == Kind::Minute;
        seconds = seconds || s.kind == Kind::Second;
    }
    QStringList parts;
    if (date)
        parts << value.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (time || seconds)
        parts << value.time().toString(seconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return parts.join(QLatin1Char(' '));
}

QString TDateEntry::OutOfRange(const QString& text, const QDateTime& limit, bool below) const
{
    return (below ? QStringLiteral("„%1“ liegt vor dem %2.") : QStringLiteral("„%1“ liegt nach dem %2."))
        .arg(text, ReadableText(limit));
}

bool TDateEntry::Backspace()
{
    if (!m_active || m_typed.isEmpty())
        return false;
    m_typed.chop(1);
    return !m_typed.isEmpty();
}

QStringList TDateEntry::pieces(const Reading& r) const
{
    QStringList list;
    for (const Token& t : m_tokens) {
        if (t.section < 0)
            list << t.literal;
        else if (const QString& typed = r.typed[size_t(t.section)]; !typed.isEmpty())
            list << typed;
        else
            list << sectionText(m_sections[size_t(t.section)], m_shown);
    }
    return list;
}

QString TDateEntry::EntryText() const
{
    const Reading r = reading();
    return r.invalid ? m_typed : pieces(r).join(QString());
}

int TDateEntry::EntrySection() const
{
    return reading().current;
}

std::pair<int, int> TDateEntry::EntrySelection() const
{
    const Reading r = reading();
    if (r.invalid)
        return {int(m_typed.size()), 0};
    const QStringList list = pieces(r);
    int at = 0;
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        const int length = int(list[qsizetype(i)].size());
        if (m_tokens[i].section == r.current) {
            if (!r.typed[size_t(r.current)].isEmpty())
                return {at + length, 0};
            return {at, length};
        }
        at += length;
    }
    return {at, 0};
}

QDateTime TDateEntry::Finish(QString* error)
{
    m_active = false;
    return compose(reading(), error);
}

QDateTime TDateEntry::compose(const Reading& r, QString* error) const
{
    if (r.invalid) {
        if (error)
            *error = NotADate(m_typed.trimmed());
        return QDateTime();
    }
    QDate date = m_shown.date();
    QTime time = m_shown.time();
    int day = date.day(), month = date.month(), year = date.year();
    int hour = time.hour(), minute = time.minute(), second = time.second(), msec = time.msec();
    bool secondsShown = false;
    for (const Section& s : m_sections)
        secondsShown = secondsShown || s.kind == Kind::Second;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const QString& typed = r.typed[i];
        if (typed.isEmpty())
            continue;
        const int value = typed.toInt();
        // A typed time is the time typed: what the field does not show (seconds, milliseconds)
        // does not stay from the value it replaces.
        if (isTime(int(i))) {
            msec = 0;
            if (!secondsShown)
                second = 0;
        }
        switch (m_sections[i].kind) {
        case Kind::Day:
            day = value;
            break;
        case Kind::Month:
            month = value;
            break;
        case Kind::Year:
            if (typed.size() <= 2) {
                TFormatSettings settings = DefaultFormatSettings();
                settings.TwoDigitYearCenturyWindow = m_twoDigitYearWindow;
                year = ExpandTwoDigitYear(value, settings);
            } else {
                year = value;
            }
            break;
        case Kind::Hour:
            hour = value;
            break;
        case Kind::Minute:
            minute = value;
            break;
        case Kind::Second:
            second = value;
            break;
        }
    }
    const QString text = pieces(r).join(QString());
    // The years the database and the program's day counts hold.
    if (year < 1000 || year > 9999 || !QDate::isValid(year, month, day)) {
        if (error)
            *error = dateRefusal(text);
        return QDateTime();
    }
    date.setDate(year, month, day);
    if (!QTime::isValid(hour, minute, second, msec)) {
        if (error)
            *error = QStringLiteral("„%1“ ist keine gültige Uhrzeit.").arg(text);
        return QDateTime();
    }
    time.setHMS(hour, minute, second, msec);
    const QDateTime value(date, time, m_shown.timeSpec());
    if (!value.isValid() && error)
        *error = QStringLiteral("„%1“ gibt es wegen der Zeitumstellung nicht.").arg(text);
    return value;
}

QDateTime ReadTypedDateTime(const QString& text, const QString& format, const QDateTime& shown,
                            QString* error, int twoDigitYearWindow)
{
    TDateEntry entry(format);
    entry.SetTwoDigitYearWindow(twoDigitYearWindow);
    entry.Begin(shown, 0);
    const QString typed = text.trimmed();
    if (typed.isEmpty() || !entry.TypeText(typed)) {
        if (error)
            *error = entry.NotADate(typed);
        return QDateTime();
    }
    QString reason;
    const QDateTime value = entry.Finish(&reason);
    if (!value.isValid() && error)
        *error = reason.isEmpty() ? entry.NotADate(typed) : reason;
    return value;
}

// ---------------------------------------------------------------------------------------------

void TDateUndo::Begin(const QDateTime& value)
{
    m_begun = true;
    m_undone = false;
    m_before = value;
    m_after = QDateTime();
}

std::optional<QDateTime> TDateUndo::Target(const QDateTime& current, bool redo) const
{
    if (!m_begun || (redo && !m_undone))
        return std::nullopt;
    if (m_undone)
        return current == m_after ? std::nullopt : std::optional<QDateTime>(m_after);
    return current == m_before ? std::nullopt : std::optional<QDateTime>(m_before);
}

void TDateUndo::Applied(const QDateTime& previous)
{
    // Undo leaves the value the editing began with (Target offers it only while another is shown);
    // Redo, or Undo again, comes back to it, as any other change ends an undone step. The flag
    // itself may already have been reset by the change that showed the target.
    m_undone = previous != m_before;
    if (m_undone)
        m_after = previous;
}
