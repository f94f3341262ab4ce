#pragma once

#include <QString>

// The rules of the report script function SelectData: a statement that begins with SELECT and
// names no system table, no INTO and no INFORMATION_SCHEMA.
bool IsAllowedSelectData(const QString& SQLString);
// GetReportData runs read statements only: a single SELECT without INTO.
bool IsReadStatement(const QString& SQLCmd);
