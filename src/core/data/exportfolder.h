#pragma once

#include <QString>

class QWidget;

// The folder last used for export files in this run; empty at start, never stored.
extern QString LastExportFolder;

// The current user's desktop folder, or the home folder where there is no desktop folder.
QString GetDesktopFolder();
// LastExportFolder, replaced by the desktop folder first when it does not exist (or is empty).
QString GetExportFolder();
// Lets the user choose a folder, starting at Folder (or GetExportFolder() when Folder is empty
// or missing); returns and remembers the choice, or the starting folder when cancelled.
QString SelectExportFolder(const QString& Folder, const QString& Caption, QWidget* Parent = nullptr);
