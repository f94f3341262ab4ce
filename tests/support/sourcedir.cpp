/*
 * Builds paths from the source folder that qvpaths.h fixes at compile time.
 */
#include "support/sourcedir.h"

#include "qvpaths.h"

QString SourceDir()
{
    return QStringLiteral(QV_SOURCE_DIR);
}

QString TestDataDir(const QString& folder)
{
    return SourceDir() + QStringLiteral("/tests/") + folder + QStringLiteral("/data");
}
