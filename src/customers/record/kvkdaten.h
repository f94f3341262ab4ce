#pragma once

#include "platform/datetime.h"

#include <QString>
#include <QStringList>

class TDataSet;
struct TOstraDevCTAPI_KVK;

// Rules of the insurance-card rows that need neither a window nor the database.

// Validity of a card's "MMYY" at Now: valid up to the first day of the following month, 00:00.
// An empty text is valid; any other text that is not four digits with a month 01 to 12 counts
// as expired.
bool KVKGueltigAm(const QString& MMYY, TDateTime Now);
// "Karte gültig bis" as the card-data dialog accepts it: four digits forming a number other
// than 0, the first two a month 01 to 12.
bool IsWellFormedKVKGueltigkeit(const QString& Text);
// The card's birth date "DDMMYYYY" (trimmed) as a date; NaN unless it is eight digits of a
// real date.
TDateTime KVKGeburtsdatum(const QString& Text);
// Whether Text is one or more of the digits 0 to 9 and nothing else.
bool IsDigitsOnly(const QString& Text);

// The card's values in the columns of a card row, each cut to its field's size. WithPersonExtras
// also sets Titel, Namenszusatz and WohnsitzlaenderCode. Neither the insurer name nor VKNR are
// taken from the card.
void SetKVKFields(TDataSet& Row, const TOstraDevCTAPI_KVK& Card, bool WithPersonExtras);
// Whether storing the card into Row would change any of the values SetKVKFields writes (with the
// extras).
bool KVKFieldsDiffer(const TDataSet& Row, const TOstraDevCTAPI_KVK& Card);

// Adds the named columns of a card row as persistent data fields with their types and sizes.
void AddKVKDataFields(TDataSet& DataSet, const QStringList& Names);
