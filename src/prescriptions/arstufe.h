#pragma once

#include <QString>

class TDataSet;

// The stages of a billing row of tab_rezepte_ar, as stored in its column Stufe.
inline const QString ARStufeBereitTA = QStringLiteral("bereitTA");   // provided for a partial billing
inline const QString ARStufeBereitEA = QStringLiteral("bereitEA");   // provided for the final billing
inline const QString ARStufeTA = QStringLiteral("TA");               // billed, partial billing
inline const QString ARStufeEA = QStringLiteral("EA");               // billed, final billing
inline const QString ARStufeStorno = QStringLiteral("storno");       // cancelled
inline const QString ARStufeSysStorno = QStringLiteral("sysstorno"); // cancelled (older data)
inline const QString ARStufeInv = QStringLiteral("INV");             // invalid

// The stage codes; 5 is not used.
enum TARStufe
{
    arsBereitTA = 0,
    arsBereitEA = 1,
    arsTA = 2,
    arsEA = 3,
    arsStorno = 4,
    arsInvalid = 6
};

// The code of a stage text, whatever its case; an empty or unknown text is invalid.
TARStufe StrToARStufe(const QString& Text);
// StrToARStufe of the field Stufe of the data set's current row.
TARStufe GetARStufe(const TDataSet& DataSet);
