// Files of one export: placed together, taken back together, never left half written.
#include "platform/pendingfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs that. A failure ends only this helper; the calling test
// goes on.
void put(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Every entry of the folder, hidden ones included.
QStringList entries(const QTemporaryDir& dir)
{
    // Hidden entries are listed so that a leftover working file with a dotted name would be
    // noticed as well.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(PendingFiles, CommitPlacesEveryFileAndFinishDropsTheReplacedOnes)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a_ELAS.xml"));
    const QString b = dir.filePath(QStringLiteral("a_FLAS.xml"));
    put(b, "old");
    {
        // The inner block destroys files before the folder is listed, so its cleanup is part of
        // what is checked.
        TPendingFiles files;
        QString error;
        ASSERT_TRUE(files.Write(a, "first", error)) << error.toStdString();
        ASSERT_TRUE(files.Write(b, "second", error)) << error.toStdString();
        // Write must not touch the targets: until Commit the new file is absent and the old one
        // keeps its content.
        EXPECT_FALSE(QFile::exists(a));
        EXPECT_EQ(read(b), "old");
        ASSERT_TRUE(files.Commit(error)) << error.toStdString();
        EXPECT_EQ(read(a), "first");
        EXPECT_EQ(read(b), "second");
        // Makes the commit final; without it the destructor would bring back the old content, as
        // the next test shows.
        files.Finish();
    }
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("a_ELAS.xml"), QStringLiteral("a_FLAS.xml")}));
}

TEST(PendingFiles, UndoOrLeavingWithoutFinishRestoresTheFolder)
{
    // One round calls Undo, the other simply leaves the block. Both must bring back a.DTA and
    // remove b.DTA, which did not exist before.
    for (const bool explicitUndo : {true, false}) {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.DTA"));
        put(a, "old");
        {
            TPendingFiles files;
            QString error;
            ASSERT_TRUE(files.Write(a, "new", error));
            ASSERT_TRUE(files.Write(dir.filePath(QStringLiteral("b.DTA")), "new", error));
            ASSERT_TRUE(files.Commit(error));
            if (explicitUndo)
                files.Undo();
        }
        EXPECT_EQ(read(a), "old");
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("a.DTA")}) << explicitUndo;
    }
}

TEST(PendingFiles, AFileThatCannotBePlacedLeavesNothing)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.xml"));
    // A folder of the second file's name: the file cannot take its place.
    const QString b = dir.filePath(QStringLiteral("b.xml"));
    put(a, "old");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b.xml")));
    // A file inside keeps the folder from being removed as an empty one to make room.
    put(b + QStringLiteral("/inside"), "x");
    {
        TPendingFiles files;
        QString error;
        ASSERT_TRUE(files.Write(a, "new", error));
        ASSERT_TRUE(files.Write(b, "new", error));
        EXPECT_FALSE(files.Commit(error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The files succeed or fail together: a.xml could have been placed by itself, yet it has its
    // old content again.
    EXPECT_EQ(read(a), "old");
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml")}));

    // Without Commit nothing appears at all.
    {
        TPendingFiles files;
        QString error;
        ASSERT_TRUE(files.Write(dir.filePath(QStringLiteral("c.xml")), "new", error));
        // The folder "missing" does not exist, so Add returns an empty result and fills error.
        EXPECT_FALSE(files.Add(dir.filePath(QStringLiteral("missing/d.xml")), error).size());
        EXPECT_FALSE(error.isEmpty());
    }
    // c.xml was written but never committed, so neither it nor a working file may remain.
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml")}));
}
