#pragma once

#include <mysql.h>

#include <QtGlobal>

#include <vector>

// A stored server result that a dataset keeps, so that rows are converted only when read.
struct TRawResult
{
    MYSQL_RES* Result = nullptr;
    std::vector<MYSQL_FIELD> Fields;
    std::vector<quint32> Lengths;

    TRawResult() = default;
    TRawResult(const TRawResult&) = delete;
    TRawResult& operator=(const TRawResult&) = delete;
    ~TRawResult()
    {
        if (Result)
            mysql_free_result(Result);
    }
};
