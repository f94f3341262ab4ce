/*
 * Puts a group of files in place by renaming, with a way back. Add or Write creates an entry with
 * a temporary file, Commit moves each old target aside and the temporary file to its name, and
 * then either Finish or Undo settles the result. The entries record how far each file has come,
 * and m_committed tells whether Undo has anything to do.
 */
#include "platform/pendingfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Must be called straight after the failing call, before another one changes errno.
QString systemMessage()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A new empty file with a hidden name beside Target; empty on failure.
QString reserveBeside(const QString& Target, const char* Kind, QString& Error)
{
    // The file lies in the target's own folder, so the later rename stays within one file system.
    // For "a.xml" and Kind "neu" the name is ".a.xml.neu-" plus six random characters.
    const QFileInfo info(Target);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                        QLatin1String(Kind) + QStringLiteral("-XXXXXX"));
    // Otherwise the reserved file would vanish with this local object.
    file.setAutoRemove(false);
    if (!file.open()) {
        Error = file.errorString();
        return QString();
    }
    file.close();
    return file.fileName();
}

// Replaces To by From in one step.
bool renameOver(const QString& From, const QString& To, QString& Error)
{
    if (std::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    Error = systemMessage();
    return false;
}

bool exists(const QString& Path)
{
    const QFileInfo info(Path);
    // A symbolic link whose target is missing fails exists() but still occupies the name.
    return info.exists() || info.isSymLink();
}

} // namespace

TPendingFiles::~TPendingFiles()
{
    // Undo has to come first: Rollback clears the entries, and with them the names of the files
    // set aside.
    if (m_committed)
        Undo();
    Rollback();
}

QString TPendingFiles::Add(const QString& FileName, QString& Error)
{
    // Adding the same name again gives the same temporary file, so a second Write replaces the
    // first content.
    for (const TEntry& e : m_entries)
        if (e.Target == FileName)
            return e.Temp;
    TEntry entry;
    entry.Target = FileName;
    entry.Temp = reserveBeside(FileName, "neu", Error);
    if (entry.Temp.isEmpty())
        return QString();
    m_entries.push_back(entry);
    return entry.Temp;
}

bool TPendingFiles::Write(const QString& FileName, const QByteArray& Content, QString& Error)
{
    const QString temp = Add(FileName, Error);
    if (temp.isEmpty())
        return false;
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Error = file.errorString();
        return false;
    }
    // Flushing here brings out an error, such as a full disk, while it can still be reported.
    if (file.write(Content) != Content.size() || !file.flush()) {
        Error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

bool TPendingFiles::Commit(QString& Error)
{
    for (TEntry& e : m_entries) {
        if (exists(e.Target)) {
            e.Aside = reserveBeside(e.Target, "alt", Error);
            if (e.Aside.isEmpty() || !renameOver(e.Target, e.Aside, Error)) {
                if (!e.Aside.isEmpty())
                    QFile::remove(e.Aside);
                e.Aside.clear();
                // Undo returns at once unless this is set, and the entries placed before this one
                // must be taken back.
                m_committed = true;
                Undo();
                Rollback();
                return false;
            }
        }
        if (!renameOver(e.Temp, e.Target, Error)) {
            // Undo skips this entry because it was never placed, so its old file is put back here.
            if (!e.Aside.isEmpty())
                renameOver(e.Aside, e.Target, Error);
            e.Aside.clear();
            const QString message = Error;
            m_committed = true;
            Undo();
            Rollback();
            Error = message;
            return false;
        }
        e.Placed = true;
    }
    m_committed = true;
    return true;
}

void TPendingFiles::Undo()
{
    if (!m_committed)
        return;
    QString ignored;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (!it->Placed)
            continue;
        QFile::remove(it->Target);
        if (!it->Aside.isEmpty())
            renameOver(it->Aside, it->Target, ignored);
        it->Aside.clear();
        it->Placed = false;
    }
    m_committed = false;
}

void TPendingFiles::Finish()
{
    for (const TEntry& e : m_entries)
        if (!e.Aside.isEmpty())
            QFile::remove(e.Aside);
    // With no entries left, the destructor has nothing to take back.
    m_entries.clear();
    m_committed = false;
}

void TPendingFiles::Rollback()
{
    for (const TEntry& e : m_entries)
        if (!e.Placed)
            QFile::remove(e.Temp);
    m_entries.clear();
    m_committed = false;
}
