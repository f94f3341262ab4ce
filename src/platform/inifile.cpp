/*
 * Treats an INI file as a list of text lines. Reading and writing methods load the whole file
 * through readLines; lookups by section and key then go through findSection, which gives a range
 * of lines, and findKey, which searches that range. The writing methods change the list and hand
 * it to writeLines, so the lines they don't touch stay in order. Typed access is built on
 * ReadString and WriteString, and the object keeps nothing between calls but the file name.
 */
#include "platform/inifile.h"

#include "platform/codec.h"
#include "platform/privatefile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

// A line "[name]" gives the section name.
bool sectionOf(const QString& line, QString& name)
{
    const QString trimmed = line.trimmed();
    // "[ Main ]" gives "Main", while "[Main] ; note" does not end in a bracket and so is no
    // header.
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return false;
    name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

// A line "ident=value" outside comments gives the key and its raw value.
bool keyOf(const QString& line, QString& ident, QString& value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return false;
    // The first "=" splits the line: "a=b=c" gives the key "a" and the value "b=c".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    ident = line.left(eq).trimmed();
    value = line.mid(eq + 1);
    // A line such as "  =x" passes the test on eq (2 here) but has no key left after trimming.
    return !ident.isEmpty();
}

QString cleanValue(const QString& raw)
{
    QString value = raw.trimmed();
    // The size test keeps a lone quote from counting as both ends of a pair. Blanks inside the
    // quotes survive, since trimming came first.
    if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
                              (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The lines of a section: its header index and the end (exclusive); header -1 when missing.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
};

// For the lines "[A]", "x=1", "", "[B]" section A gives header 0 and end 3. Only the first section
// of a name is found; a later one with the same name stays out of the range.
SectionRange findSection(const QStringList& lines, const QString& section)
{
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!sectionOf(lines.at(i), name))
            continue;
        // The wanted header is already found, so this next header ends the range, whatever its
        // name.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (same(name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = lines.size();
    return range;
}

// Gives the index of the first line with the key, or -1; a later duplicate is not seen. raw is
// written only on a hit and still has its blanks and quotes.
qsizetype findKey(const QStringList& lines, const SectionRange& range, const QString& ident,
                  QString* raw = nullptr)
{
    for (qsizetype i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        QString name, value;
        if (keyOf(lines.at(i), name, value) && same(name, ident)) {
            if (raw)
                *raw = value;
            return i;
        }
    }
    return -1;
}

} // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

QStringList TIniFile::readLines() const
{
    QFile file(m_fileName);
    // A file that cannot be opened reads as having no lines, so lookups fall back to their
    // defaults.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Hand-written files may come in the Windows code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs only as its result is converted to a QString, so hasError must be asked
    // after this line.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = FromWin1252(bytes);
    // Line ends become "\n" here and are written back that way.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty piece. Without dropping that piece, each rewrite
    // would add a blank line, as writeLines ends every line with "\n".
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void TIniFile::writeLines(const QStringList& lines) const
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    // Settings files may hold credentials: owner-only, like the settings store.
    if (!SavePrivateFile(m_fileName, text.toUtf8()))
        throw EIniFileException(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                                    .arg(QDir::toNativeSeparators(m_fileName)));
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const QStringList lines = readLines();
    QString raw;
    if (findKey(lines, findSection(lines, section), ident, &raw) < 0)
        return defaultValue;
    return cleanValue(raw);
}

// Strips a hexadecimal prefix and lets toInt judge the rest: "$1F" is read as "1F" in base 16 and
// gives 31. A missing key, an empty value, a bare "0x" and a number too large for int all fail
// there and give the default.
int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    QString text = ReadString(section, ident, QString());
    int base = 10;
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text = text.mid(2);
        base = 16;
    } else if (text.size() > 1 && text.startsWith(QLatin1Char('$'))) {
        text = text.mid(1);
        base = 16;
    }
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // The default travels as 1 or 0, so a text such as "true", which is no integer, comes back as
    // the caller's default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

// Replaces the key's first line, or adds the key at the end of its section, or appends a new
// section. The value is written as given, without quotes, so blanks around it are lost on the next
// read.
void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    QStringList lines = readLines();
    const QString line = ident + QLatin1Char('=') + value;
    const SectionRange range = findSection(lines, section);
    if (range.header < 0) {
        // One blank line sets the new section off, unless the file is empty or already ends in
        // one.
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(line);
    } else if (const qsizetype at = findKey(lines, range, ident); at >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and old quotes go.
        lines[at] = line;
    } else {
        // After the section's last entry, before the blank lines that separate it from the next.
        qsizetype insertAt = range.end;
        // With "[A]", "x=1", "", "[B]" insertAt goes from 3 to 2, placing the new line right after
        // "x=1". It stops just below the header when the section holds only blank lines.
        while (insertAt > range.header + 1 && lines.at(insertAt - 1).trimmed().isEmpty())
            --insertAt;
        lines.insert(insertAt, line);
    }
    writeLines(lines);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return findSection(readLines(), section).header >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const QStringList lines = readLines();
    return findKey(lines, findSection(lines, section), ident) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    QStringList sections;
    for (const QString& line : readLines()) {
        QString name;
        if (sectionOf(line, name))
            sections.append(name);
    }
    return sections;
}

// Lists the keys in file order as they are spelled there, duplicates included.
QStringList TIniFile::ReadSection(const QString& section) const
{
    const QStringList lines = readLines();
    const SectionRange range = findSection(lines, section);
    QStringList idents;
    for (qsizetype i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        QString ident, value;
        if (keyOf(lines.at(i), ident, value))
            idents.append(ident);
    }
    return idents;
}

void TIniFile::EraseSection(const QString& section)
{
    QStringList lines = readLines();
    const SectionRange range = findSection(lines, section);
    if (range.header < 0)
        return;
    // Takes everything from the header up to the next one, including the section's comments and
    // blank lines.
    lines.remove(range.header, range.end - range.header);
    writeLines(lines);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    QStringList lines = readLines();
    const qsizetype at = findKey(lines, findSection(lines, section), ident);
    if (at < 0)
        return;
    lines.removeAt(at);
    writeLines(lines);
}
