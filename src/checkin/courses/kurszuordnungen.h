#pragma once

#include <QString>

class TConnection;

// Stops the course assignments of a finished prescription or contract at a location, so that it
// is no longer planned, counted or offered at check-in. With T the server's current day:
// assignments starting on T or later are deleted; running ones end on the last visit, or are
// deleted when there is no visit or the last one lies before their start; ended ones stay.
// Ids of other than 10 characters are ignored. Everything is written in one transaction;
// database errors roll back and raise.
void BeendeKurszuordnungen(TConnection& Connection, const QString& RKV_ID, int StandortID);
