#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Writes a file with its folders; a file that cannot be written fails the test.
void WriteTestFile(const QString& path, const QByteArray& content);
// The file's bytes, or "<missing>" when it cannot be read.
QByteArray ReadTestFile(const QString& path);

// The umask of the process for the scope's life, so that a test sees the mode a file is given,
// not the one the machine's mask leaves.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};
