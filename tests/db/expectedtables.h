#pragma once

#include <vector>

struct ExpectedTable
{
    const char* Name;
    std::vector<const char*> PrimaryKey;
    // "Column type", e.g. "Benutzer_ID int"
    std::vector<const char*> Columns;
};

const std::vector<ExpectedTable>& ExpectedTables();
