/*
 * Turns heart-group findings into key="value" text and back. HerzgruppenAngabenText writes the
 * keys in a fixed order; HerzgruppenAngabenAusText first lets readEntries collect the entries by
 * key and then picks them by name, so the order in a stored text does not matter. What cannot be
 * read becomes 0, NullDate or an empty text instead of an error.
 */
#include "prescriptions/herzgruppenangaben.h"

#include "core/data/sqlhelpers.h"

#include <QDate>
#include <QHash>

#include <cmath>

namespace reha {

namespace {

QString quotedNumber(double Value)
{
    // An infinite or NaN value is written as 0, which reads back as "not given".
    const QString text = std::isfinite(Value) ? sqlfFloat(false, Value) : sqlfFloat(false, 0);
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A text never spans lines in the stored form.
QString oneLine(QString Text)
{
    // Every line-break character becomes one blank, so CR LF leaves two blanks and the text keeps
    // its length.
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(';');
}

QChar unescaped(QChar c)
{
    switch (c.unicode()) {
    case 'n':
        return QLatin1Char('\n');
    case 'r':
        return QLatin1Char('\r');
    case 't':
        return QLatin1Char('\t');
    case '0':
        return QChar(0);
    default:
        return c;
    }
}

// The value of a literal starting at Pos (on its quote); Pos ends behind it. An unterminated
// literal takes the rest of the text.
QString readQuoted(const QString& Text, qsizetype& Pos)
{
    const QChar quote = Text[Pos++];
    QString value;
    while (Pos < Text.size()) {
        const QChar c = Text[Pos++];
        // A doubled quote is one quote of the value, a single one ends it: "a""b" gives a"b.
        if (c == quote) {
            if (Pos < Text.size() && Text[Pos] == quote) {
                value += quote;
                ++Pos;
                continue;
            }
            break;
        }
        // A backslash that is the last character of the text falls through and is kept as it is.
        if (c == QLatin1Char('\\') && Pos < Text.size()) {
            value += unescaped(Text[Pos++]);
            continue;
        }
        value += c;
    }
    return value;
}

// Key and value of every entry; an unquoted value runs to the next separator, and the unquoted
// word null stands for no value.
QHash<QString, QString> readEntries(const QString& Text)
{
    QHash<QString, QString> entries;
    qsizetype pos = 0;
    const qsizetype n = Text.size();
    while (pos < n) {
        while (pos < n && (isSeparator(Text[pos]) || Text[pos].isSpace()))
            ++pos;
        const qsizetype keyStart = pos;
        while (pos < n && Text[pos] != QLatin1Char('=') && !isSeparator(Text[pos]))
            ++pos;
        // Without "=" the piece is dropped; pos then stands on a separator or at the end, so the
        // outer loop still moves on.
        if (pos >= n || Text[pos] != QLatin1Char('='))
            continue;
        const QString key = Text.mid(keyStart, pos - keyStart).trimmed().toUpper();
        ++pos;
        // Skipping stops at a line break, otherwise an empty value as in "EFR=" would swallow the
        // following line.
        while (pos < n && (Text[pos] == QLatin1Char(' ') || Text[pos] == QLatin1Char('\t')))
            ++pos;
        QString value;
        if (pos < n && (Text[pos] == QLatin1Char('"') || Text[pos] == QLatin1Char('\''))) {
            value = readQuoted(Text, pos);
        } else {
            const qsizetype start = pos;
            while (pos < n && !isSeparator(Text[pos]))
                ++pos;
            value = Text.mid(start, pos - start).trimmed();
            // Leaving the entry out gives the same result as a missing key.
            if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                continue;
        }
        // Keys are in upper case by now; a repeated key overwrites the earlier value.
        if (!key.isEmpty())
            entries.insert(key, value);
    }
    return entries;
}

double number(const QHash<QString, QString>& Entries, const char* Key)
{
    bool ok = false;
    const double value = Entries.value(QString::fromLatin1(Key)).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

TDateTime date(const QString& Value)
{
    // The first ten characters drop a time part: "2024-03-05 00:00:00" gives 5 March 2024. The
    // "null" written for a missing date fails to parse and gives NullDate.
    const QDate d = QDate::fromString(Value.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : NullDate;
}

} // namespace

QString HerzgruppenAngabenText(const THerzgruppenAngaben& Angaben)
{
    const TDateTime bfd = Angaben.BFD;
    const bool hasDate = !IsNullDate(bfd) && DateOf(bfd) != 0;
    const QStringList lines = {QStringLiteral("BFD=") +
                                   (hasDate ? sqlfDate(true, bfd) : QStringLiteral("\"null\"")),
                               QStringLiteral("EFR=") + quotedNumber(Angaben.EFR),
                               QStringLiteral("MBL=") + quotedNumber(Angaben.MBL),
                               QStringLiteral("MPL=") + quotedNumber(Angaben.MPL),
                               QStringLiteral("MHG=") + quotedNumber(Angaben.MHG),
                               QStringLiteral("DB1=") + quotedNumber(Angaben.DB1),
                               QStringLiteral("DB2=") + quotedNumber(Angaben.DB2),
                               QStringLiteral("ABR=") + sqlfString(oneLine(Angaben.ABR), true),
                               QStringLiteral("MED=") + sqlfString(oneLine(Angaben.MED), true)};
    return lines.join(QStringLiteral("\r\n"));
}

THerzgruppenAngaben HerzgruppenAngabenAusText(const QString& Text)
{
    const QHash<QString, QString> entries = readEntries(Text);
    THerzgruppenAngaben angaben;
    angaben.BFD = date(entries.value(QStringLiteral("BFD")));
    angaben.EFR = number(entries, "EFR");
    angaben.MBL = number(entries, "MBL");
    angaben.MPL = number(entries, "MPL");
    angaben.MHG = number(entries, "MHG");
    angaben.DB1 = number(entries, "DB1");
    angaben.DB2 = number(entries, "DB2");
    angaben.ABR = entries.value(QStringLiteral("ABR")).left(HerzgruppenTextLaenge);
    angaben.MED = entries.value(QStringLiteral("MED")).left(HerzgruppenTextLaenge);
    return angaben;
}

} // namespace reha
