#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Files of one export that appear together or not at all. Each is first written under a hidden
// temporary name beside its target; Commit puts all of them in place, keeping any file it
// replaces aside until Finish, so that Undo can bring the folder back as it was. Left without
// Commit the temporary files are removed; left after Commit without Finish, Commit is undone.
class TPendingFiles
{
public:
    TPendingFiles() = default;
    ~TPendingFiles();
    TPendingFiles(const TPendingFiles&) = delete;
    TPendingFiles& operator=(const TPendingFiles&) = delete;

    // Reserves a temporary file for FileName, for a writer that writes the file itself; empty,
    // with the system's message in Error, when the folder takes no file.
    QString Add(const QString& FileName, QString& Error);
    // Writes Content under FileName's temporary name.
    bool Write(const QString& FileName, const QByteArray& Content, QString& Error);
    // Moves every file to its name. False with the system's message when one cannot be placed;
    // the folders are then left as they were and the temporary files gone.
    bool Commit(QString& Error);
    // Takes a Commit back: the placed files are removed, the files they replaced restored.
    void Undo();
    // Keeps what Commit placed and drops the files it replaced.
    void Finish();
    // Removes the temporary files of an export that is not placed.
    void Rollback();

private:
    struct TEntry
    {
        QString Target;
        QString Temp;
        QString Aside; // the file Target replaced, while the export is not finished
        bool Placed = false;
    };
    std::vector<TEntry> m_entries;
    bool m_committed = false;
};
