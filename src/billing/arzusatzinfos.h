#pragma once

#include <QString>

class TConnection;

// The additional texts for the insurer that a prescription's billing prints today: its own, its
// customer's and the location's global ones, each valid from its GueltigAb. Text holds each
// trimmed text followed by "\n\r"; Anzahl counts them.
void GetARZusatzinfos(TConnection& Connection, const QString& Rezept_ID, const QString& Kunden_ID, int StID,
                      QString& Text, int& Anzahl);
