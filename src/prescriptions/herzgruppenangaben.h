#pragma once

// The heart-group findings of a Rehasport prescription of the older form, kept as text in
// `tab_rezepte.HerzgruppenZusatzAngaben`: one line key="value" per finding, lines separated by
// CR LF (older texts separate the entries by ";"). Values are SQL literals: numbers and the date
// in double quotes, texts as the program's double-quoted text literals. The text is only ever
// read here, never handed to the server as part of a statement.

#include "platform/datetime.h"

#include <QString>

namespace reha {

struct THerzgruppenAngaben
{
    // "Befund vom"; NullDate when not given.
    TDateTime BFD = NullDate;
    // Ejection fraction, maximum load, pulse, blood pressure and the two load capacities; 0 is
    // "not given".
    double EFR = 0;
    double MBL = 0;
    double MPL = 0;
    double MHG = 0;
    double DB1 = 0;
    double DB2 = 0;
    // Reasons for breaking off the ergometry and the medication.
    QString ABR;
    QString MED;
};

// The longest text kept of ABR and MED.
inline constexpr int HerzgruppenTextLaenge = 200;

// The stored text of the findings.
QString HerzgruppenAngabenText(const THerzgruppenAngaben& Angaben);
// The findings of a stored text, in either form; missing or unreadable values are not given.
THerzgruppenAngaben HerzgruppenAngabenAusText(const QString& Text);

} // namespace reha
