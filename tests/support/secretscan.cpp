/*
 * Searches files and the command lines under /proc for a byte string, collecting the paths or
 * entry names that hold it.
 */
#include "support/secretscan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QStringList FilesHolding(const QString& folder, const QByteArray& text, bool recursive)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Files of 16 MiB or more are passed over unread, which bounds the memory readAll() takes;
        // unreadable files are skipped too.
        if (file.size() < 16 * 1024 * 1024 && file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << path;
    }
    return found;
}

QStringList CommandLinesHolding(const QByteArray& text)
{
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        // The kernel separates arguments with NUL bytes, so the text is found only within one
        // argument.
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << pid;
    }
    return found;
}
