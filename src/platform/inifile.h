#pragma once

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

// A classic INI file: sections and keys found regardless of case, values trimmed and freed of
// one pair of surrounding quotes. Every call reads the file; every write rewrites it, keeping
// comments and the order of its lines.
class TIniFile
{
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return m_fileName; }

    // The default only when the key is missing; an empty value reads as empty.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // Decimal or hexadecimal ("0x1F", "$1F"); anything else gives the default.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    // An integer other than 0 is true; a text that is no integer gives the default.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;

    // Raise EIniFileException when the file cannot be written.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

private:
    QStringList readLines() const;
    void writeLines(const QStringList& lines) const;

    QString m_fileName;
};
