/*
 * Compares exactly, with the file read and written in binary mode, so a differing line end counts
 * as well.
 */
#include "support/golden.h"

#include "support/sourcedir.h"

#include <QFile>

#include <gtest/gtest.h>

void ExpectGolden(const QString& actual, const QString& folder, const char* name)
{
    const QString path = TestDataDir(folder) + QLatin1Char('/') + QString::fromLatin1(name);
    QFile in(path);
    const QString expected = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    // An unreadable or empty reference is handled alike, so an empty `actual` never passes: it is
    // written and fails again.
    if (expected.isEmpty() || qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(actual.toUtf8());
        FAIL() << "reference written: " << path.toStdString();
    }
    EXPECT_EQ(actual, expected) << name;
}
