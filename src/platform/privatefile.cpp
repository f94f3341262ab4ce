#include "platform/privatefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr QFile::Permissions OwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions OwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// Creates the missing folders of a path, outermost first, each for the owner alone; folders
// that exist already keep their permissions.
bool makePrivatePath(const QString& folder)
{
    QStringList missing;
    QString walk = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(walk).exists()) {
        missing.prepend(walk);
        const QString parent = QFileInfo(walk).path();
        if (parent == walk)
            return false;
        walk = parent;
    }
    if (!QFileInfo(walk).isDir())
        return false;
    for (const QString& path : missing) {
        // Another process may have created it in the meantime.
        if (!QDir().mkdir(path, OwnerOnlyFolder) && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

} // namespace

bool MakePrivateFolder(const QString& folder)
{
    return makePrivatePath(folder);
}

bool SavePrivateFile(const QString& fileName, const QByteArray& content)
{
    if (!makePrivatePath(QFileInfo(fileName).absolutePath()))
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file before any byte is written, so the content is never readable
    // by others, not even for a moment; the rename keeps it.
    if (!file.setPermissions(OwnerOnlyFile)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
