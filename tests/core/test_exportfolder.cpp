/*
 * Checks which folder exports go to and how the choice is remembered in the global
 * LastExportFolder. A remembered folder counts while it exists; otherwise the desktop folder is
 * used, or the home folder if there is no desktop. The fixture clears the global around each test,
 * because it would otherwise carry over.
 */
#include "core/data/exportfolder.h"

#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ExportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { LastExportFolder.clear(); }
    void TearDown() override { LastExportFolder.clear(); }

    QTemporaryDir m_dir;
};

TEST_F(ExportFolderTest, FallsBackToTheDesktop)
{
    EXPECT_FALSE(GetDesktopFolder().isEmpty());
    EXPECT_EQ(GetExportFolder(), GetDesktopFolder());

    const QString gone = m_dir.filePath(QStringLiteral("weg"));
    ASSERT_TRUE(QDir().mkpath(gone));
    LastExportFolder = gone;
    EXPECT_EQ(GetExportFolder(), gone);
    QDir(gone).removeRecursively();
    // The remembered folder is gone, so this call falls back and also overwrites the global, as
    // the next check shows.
    EXPECT_EQ(GetExportFolder(), GetDesktopFolder());
    EXPECT_EQ(LastExportFolder, GetDesktopFolder());
}

TEST_F(ExportFolderTest, WithoutADesktopFolderTheHomeFolderIsUsed)
{
    const QByteArray home = qgetenv("HOME");
    struct Restore
    {
        QByteArray home;
        // The destructor restores HOME even when a failing ASSERT leaves the test early.
        ~Restore() { qputenv("HOME", home); }
    } restore{home};
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    EXPECT_EQ(GetDesktopFolder(), m_dir.path());
    EXPECT_EQ(GetExportFolder(), m_dir.path());

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Desktop")));
    EXPECT_EQ(GetDesktopFolder(), m_dir.filePath(QStringLiteral("Desktop")));
}

TEST_F(ExportFolderTest, ChoosingAndCancelling)
{
    const QString start = m_dir.path();
    const QString chosen = m_dir.filePath(QStringLiteral("Abrechnung"));
    QDir().mkpath(chosen);

    ScriptedDialogs dialogs;
    // The answers are used up in order, one for each of the three SelectExportFolder calls below.
    dialogs.AnswerFolder(chosen, "Exportordner").CancelFolder().CancelFolder();
    EXPECT_EQ(SelectExportFolder(start, QStringLiteral("Exportordner wählen")), chosen);
    EXPECT_EQ(dialogs.ShownDialogs().at(0).Value, start);
    EXPECT_EQ(GetExportFolder(), chosen);

    // Cancelling keeps and remembers the starting folder.
    EXPECT_EQ(SelectExportFolder(start, QStringLiteral("x")), start);
    EXPECT_EQ(LastExportFolder, start);

    // A missing starting folder starts at the remembered one.
    EXPECT_EQ(SelectExportFolder(m_dir.filePath(QStringLiteral("fehlt")), QStringLiteral("x")), start);
    EXPECT_EQ(dialogs.ShownDialogs().at(2).Value, start);
}

} // namespace
