#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 for the file formats that need it. Characters the code page lacks become '?'.
QByteArray ToWin1252(const QString& text);
QString FromWin1252(const QByteArray& bytes);
