#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 for the file formats that need it. Characters the code page lacks become '?'.
QByteArray ToWin1252(const QString& text);
QString FromWin1252(const QByteArray& bytes);

// A line- or record-based file keeps one record a line only if no field carries a line break:
// every control character (C0, DEL, C1) and every line or paragraph separator becomes a blank.
QString BlankControlChars(const QString& text);
