#pragma once

#include <QByteArray>
#include <QString>

// Writes a file with its folders; a file that cannot be written fails the test.
void WriteTestFile(const QString& path, const QByteArray& content);
// The file's bytes, or "<missing>" when it cannot be read.
QByteArray ReadTestFile(const QString& path);
