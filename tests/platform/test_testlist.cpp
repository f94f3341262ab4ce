// The list of tests ctest runs is made from each test executable's own listing when ctest
// starts (cmake/QvTestList.cmake.in, configured by qv_test).
#include "support/sourcedir.h"
#include "support/testfiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the script registers for a test executable that lists `listing`, split by `split`: one
// line per test, its name and its filter.
QStringList registered(const QString& split, const QByteArray& listing)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("test_sample"));
    WriteTestFile(dir.filePath(QStringLiteral("listing.txt")), listing);
    WriteTestFile(exe, "#!/bin/sh\ncat \"$(dirname \"$0\")/listing.txt\"\n");
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);

    QByteArray script = ReadTestFile(SourceDir() + QStringLiteral("/cmake/QvTestList.cmake.in"));
    const std::pair<const char*, QString> values[] = {
        {"@exe@", exe},
        {"@list@", dir.filePath(QStringLiteral("tests.cmake"))},
        {"@target@", QStringLiteral("test_sample")},
        {"@split@", split},
        {"@folder@", QStringLiteral("sample")},
        {"@timeout@", QStringLiteral("600")},
        {"@workdir@", dir.path()},
    };
    for (const auto& [key, value] : values)
        script.replace(key, value.toUtf8());
    WriteTestFile(dir.filePath(QStringLiteral("include.cmake")), script);
    // Outside ctest the test commands are recorded instead.
    WriteTestFile(dir.filePath(QStringLiteral("run.cmake")),
                  "function(add_test name command filter)\n"
                  "    file(APPEND \"${OUT}\" \"${name} ${filter}\\n\")\n"
                  "endfunction()\n"
                  "function(set_tests_properties)\n"
                  "endfunction()\n"
                  "include(\"${INCLUDE}\")\n");
    const QString out = dir.filePath(QStringLiteral("registered.txt"));
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"),
                {QStringLiteral("-DOUT=") + out,
                 QStringLiteral("-DINCLUDE=") + dir.filePath(QStringLiteral("include.cmake")),
                 QStringLiteral("-P"), dir.filePath(QStringLiteral("run.cmake"))});
    EXPECT_TRUE(cmake.waitForFinished(60000));
    EXPECT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
    return QString::fromUtf8(ReadTestFile(out)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// A disabled case runs only where a test starts it by name (a worker process, a case on the
// window-manager display); listed as a test of its own it would run nothing and always pass.
TEST(TestRun, DisabledCasesAreNoTestsOfTheirOwn)
{
    const QByteArray listing = "Running main() from the test main\n"
                               "Shown.\n"
                               "  One\n"
                               "  DISABLED_OnTheDisplay\n"
                               "  Two\n"
                               "Workers.\n"
                               "  DISABLED_Run\n"
                               "DISABLED_Suite.\n"
                               "  Any\n"
                               "Sizes/Typed.  # TypeParam = int\n"
                               "  Case/0  # GetParam() = 1\n"
                               "  DISABLED_Case/1  # GetParam() = 2\n"
                               "Sizes/DISABLED_Typed.\n"
                               "  Case/0\n";
    const struct
    {
        const char* split;
        QStringList tests;
    } cases[] = {
        {"CASE",
         {QStringLiteral("sample.Shown.One --gtest_filter=Shown.One"),
          QStringLiteral("sample.Shown.Two --gtest_filter=Shown.Two"),
          QStringLiteral("sample.Sizes/Typed.Case/0 --gtest_filter=Sizes/Typed.Case/0")}},
        {"SUITE",
         {QStringLiteral("sample.Shown --gtest_filter=Shown.*"),
          QStringLiteral("sample.Sizes/Typed --gtest_filter=Sizes/Typed.*")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registered(QString::fromLatin1(c.split), listing), c.tests) << c.split;
}
