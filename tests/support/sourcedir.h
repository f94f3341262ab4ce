#pragma once

#include <QString>

// The top folder of the clone the tests were built from (db/schema, scripts, reference data).
// Only this one small file knows the path, so moving to another clone recompiles nothing else.
QString SourceDir();
// The reference files of one test folder: tests/<folder>/data.
QString TestDataDir(const QString& folder);
