#pragma once

// Small helpers of the contract tests that need no database.

#include "platform/clientdataset.h"
#include "platform/datetime.h"

inline TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// "dd.mm.yyyy", "-" for no date.
inline QString text(TDateTime d)
{
    return IsNullDate(d) ? QStringLiteral("-") : FormatDateTime(QStringLiteral("dd.mm.yyyy"), d);
}

// An open, empty cost dataset with the columns of the contract page's cost list that the sums read.
inline void CreateCostDataSet(TMemTable& costs)
{
    costs.FieldDefs().Add(QStringLiteral("Kosten_LFN"), ftInteger);
    costs.FieldDefs().Add(QStringLiteral("Kosten_Betrag"), ftBCD);
    costs.FieldDefs().Add(QStringLiteral("Kosten_Von"), ftDate);
    costs.FieldDefs().Add(QStringLiteral("Kosten_Bis"), ftDate);
    costs.FieldDefs().Add(QStringLiteral("Kosten_Intervall"), ftInteger);
    costs.CreateDataSet();
}
