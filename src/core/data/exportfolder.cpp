/*
 * Finds and remembers the folder for export files: the last one used, else the desktop, else the
 * home folder.
 */
#include "core/data/exportfolder.h"

#include "platform/dialogs.h"

#include <QDir>
#include <QStandardPaths>

QString LastExportFolder;

namespace {

bool folderExists(const QString& folder)
{
    // The check for empty is needed because QDir treats an empty path as the current directory,
    // which would pass as existing.
    return !folder.isEmpty() && QDir(folder).exists();
}

} // namespace

QString GetDesktopFolder()
{
    // Many Linux desktops have no desktop folder: files then go to the home folder.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return folderExists(desktop) ? desktop : QDir::homePath();
}

QString GetExportFolder()
{
    if (!folderExists(LastExportFolder))
        LastExportFolder = GetDesktopFolder();
    return LastExportFolder;
}

QString SelectExportFolder(const QString& Folder, const QString& Caption, [[maybe_unused]] QWidget* Parent)
{
    QString folder = folderExists(Folder) ? Folder : GetExportFolder();
    // The dialog works on a copy, so cancelling leaves the starting folder unchanged.
    QString chosen = folder;
    if (SelectDirectory(Caption, QString(), chosen))
        folder = chosen;
    LastExportFolder = folder;
    return folder;
}
