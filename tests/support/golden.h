#pragma once

#include <QString>

// Compares a text with its reference file tests/<folder>/data/<name>; QV_UPDATE_GOLDEN=1 (or a
// missing file) writes the file instead and fails, so a new reference is always looked at
// before it counts.
void ExpectGolden(const QString& actual, const QString& folder, const char* name);
