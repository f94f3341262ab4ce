/*
 * Turns the stage text of a billing row into its code, ignoring case; both cancellation texts
 * share one code.
 */
#include "prescriptions/arstufe.h"

#include "platform/dataset.h"

TARStufe StrToARStufe(const QString& Text)
{
    const QString s = Text.toLower();
    if (s == QLatin1String("storno") || s == QLatin1String("sysstorno"))
        return arsStorno;
    if (s == QLatin1String("ea"))
        return arsEA;
    if (s == QLatin1String("ta"))
        return arsTA;
    if (s == QLatin1String("bereitea"))
        return arsBereitEA;
    if (s == QLatin1String("bereitta"))
        return arsBereitTA;
    // Reached by the empty text and by "INV", which needs no branch of its own.
    return arsInvalid;
}

TARStufe GetARStufe(const TDataSet& DataSet)
{
    return StrToARStufe(DataSet.FieldByName(QStringLiteral("Stufe")).AsString());
}
