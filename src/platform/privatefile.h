#pragma once

#include <QByteArray>
#include <QString>

// Writes a file only its owner may read (0600), replacing it in one step; folders that do not
// exist yet are created for the owner alone (0700). Settings files hold enciphered credentials,
// so neither other users nor a half-written file may ever see them. False when any step fails.
bool SavePrivateFile(const QString& fileName, const QByteArray& content);

// Creates Folder and its missing parents for the owner alone (0700); folders that exist keep
// their permissions. False when a step fails or the path is no folder.
bool MakePrivateFolder(const QString& folder);
