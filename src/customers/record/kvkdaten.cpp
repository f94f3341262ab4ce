/*
 * Turns the texts read from an insurance card into row values and checks the card's validity and
 * birth date. One table maps card members to row fields, and both SetKVKFields and KVKFieldsDiffer
 * walk it with the same cutting rule, so what is written and what is compared stay in step. A
 * second table holds the column types and sizes from which AddKVKDataFields builds fields. The
 * date rules check the digits before they convert anything.
 */
#include "customers/record/kvkdaten.h"

#include "components/cardreader/ostradevcardreader.h"
#include "core/data/functions_global.h"
#include "platform/dataset.h"

#include <cmath>

namespace {

struct KVKColumn
{
    const char* Name;
    TFieldType Type;
    int Size;
};

// Size is the text length of a string column and 0 for the other types. A name missing here cannot
// be added by AddKVKDataFields.
const KVKColumn KVKColumns[] = {{"KVK_ID", ftString, 10},
                                {"StandortID", ftSmallint, 0},
                                {"Bearb_ID", ftSmallint, 0},
                                {"Bearb_Datum", ftDateTime, 0},
                                {"KK_Nummer", ftString, 7},
                                {"VKNR", ftString, 5},
                                {"PatientenNr", ftString, 10},
                                {"VersichertenNr", ftString, 12},
                                {"Titel", ftString, 15},
                                {"Familienname", ftString, 28},
                                {"Vorname", ftString, 28},
                                {"Namenszusatz", ftString, 15},
                                {"Strasse", ftString, 28},
                                {"Ortsname", ftString, 23},
                                {"PLZ", ftString, 7},
                                {"Geburtsdatum", ftString, 10},
                                {"Versichertenstatus", ftString, 4},
                                {"Statusergaenzung", ftString, 3},
                                {"Gueltigkeit", ftString, 4},
                                {"WohnsitzlaenderCode", ftString, 3},
                                {"istArchiv", ftSmallint, 0}};

struct CardValue
{
    const char* Field;
    // Pointer to the card member, so one loop can read each value as Card.*Value.
    QString TOstraDevCTAPI_KVK::*Value;
    // Marks the values that SetKVKFields writes only on request; KVKFieldsDiffer compares them
    // regardless.
    bool PersonExtra;
};

// In the order the card is taken into a row.
const CardValue CardValues[] = {{"KK_Nummer", &TOstraDevCTAPI_KVK::KrankenkassenNummer, false},
                                {"VersichertenNr", &TOstraDevCTAPI_KVK::VersichertenNummer, false},
                                {"Familienname", &TOstraDevCTAPI_KVK::Nachname, false},
                                {"Vorname", &TOstraDevCTAPI_KVK::Vorname, false},
                                {"Titel", &TOstraDevCTAPI_KVK::Titel, true},
                                {"Namenszusatz", &TOstraDevCTAPI_KVK::Namenszusatz, true},
                                {"Geburtsdatum", &TOstraDevCTAPI_KVK::Geburtsdatum, false},
                                {"Strasse", &TOstraDevCTAPI_KVK::Strasse, false},
                                {"Ortsname", &TOstraDevCTAPI_KVK::Ort, false},
                                {"PLZ", &TOstraDevCTAPI_KVK::Postleitzahl, false},
                                {"Versichertenstatus", &TOstraDevCTAPI_KVK::Status, false},
                                {"Statusergaenzung", &TOstraDevCTAPI_KVK::Statusergaenzung, false},
                                {"WohnsitzlaenderCode", &TOstraDevCTAPI_KVK::Wohnsitz_Land, true},
                                {"Gueltigkeit", &TOstraDevCTAPI_KVK::Gueltig_bis, false}};

// A card value as the row's field can hold it: a card may carry longer texts than the columns.
QString fitted(const TField& field, const QString& value)
{
    // A field size of 0 means no limit here. A name of 30 characters going into a field of size 28
    // keeps its first 28.
    return field.Size() > 0 && value.size() > field.Size() ? value.left(field.Size()) : value;
}

// Reads two digits as a number: "0327" gives 3 from position 0 and 27 from position 2. There is no
// range or digit check, so callers test length and content first.
int twoDigits(const QString& text, int from)
{
    return text.at(from).digitValue() * 10 + text.at(from + 1).digitValue();
}

} // namespace

bool IsDigitsOnly(const QString& Text)
{
    if (Text.isEmpty())
        return false;
    // Compares with '0' to '9' because Unicode knows digits of other scripts, which must not pass.
    for (const QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool IsWellFormedKVKGueltigkeit(const QString& Text)
{
    // The text is not trimmed, so a blank counts towards the four characters. The length test also
    // has to come before twoDigits, which indexes directly.
    if (Text.size() != 4 || !IsDigitsOnly(Text) || Text == QLatin1String("0000"))
        return false;
    const int month = twoDigits(Text, 0);
    return month >= 1 && month <= 12;
}

bool KVKGueltigAm(const QString& MMYY, TDateTime Now)
{
    const QString text = MMYY.trimmed();
    if (text.isEmpty())
        return true;
    // The core's conversion reads a bad month as January; such a text is no validity at all.
    if (text.size() != 4 || !IsDigitsOnly(text) || twoDigits(text, 0) < 1 || twoDigits(text, 0) > 12)
        return false;
    // For "0327" the month ends on 31 March and the limit is 1 April 00:00. Flooring first drops a
    // time of day, which would otherwise move the limit into that day.
    const TDateTime firstOfNextMonth = std::floor(MMYYToEndOfMonth(text)) + 1.0;
    // The limit itself still counts as valid; one second later does not.
    return Now <= firstOfNextMonth;
}

TDateTime KVKGeburtsdatum(const QString& Text)
{
    const QString text = Text.trimmed();
    if (text.size() != 8 || !IsDigitsOnly(text))
        return NullDate;
    TDateTime date = NullDate;
    // "24121990" is split into year 1990, month 12 and day 24. Eight digits are not enough:
    // "31022000" gets this far and is refused as no real date.
    if (!TryEncodeDate(text.mid(4, 4).toInt(), twoDigits(text, 2), twoDigits(text, 0), date))
        return NullDate;
    return date;
}

void SetKVKFields(TDataSet& Row, const TOstraDevCTAPI_KVK& Card, bool WithPersonExtras)
{
    // Sets values only; putting the row into edit state and posting it is left to the caller.
    // Extras that are skipped keep what the row already holds.
    for (const CardValue& v : CardValues) {
        if (v.PersonExtra && !WithPersonExtras)
            continue;
        // Yields a reference, so the row must have the column; KVKFieldsDiffer uses FindField and
        // passes over missing ones.
        TField& field = Row.FieldByName(QString::fromLatin1(v.Field));
        field.SetAsString(fitted(field, Card.*v.Value));
    }
}

bool KVKFieldsDiffer(const TDataSet& Row, const TOstraDevCTAPI_KVK& Card)
{
    for (const CardValue& v : CardValues) {
        const TField* field = Row.FindField(QString::fromLatin1(v.Field));
        // Compares with the cut text, since a value longer than its column would otherwise differ
        // after each store.
        if (field && field->AsString() != fitted(*field, Card.*v.Value))
            return true;
    }
    return false;
}

void AddKVKDataFields(TDataSet& DataSet, const QStringList& Names)
{
    // Fields are added in the order of Names. The match is case-sensitive, and a name without a
    // column definition is skipped silently.
    for (const QString& name : Names)
        for (const KVKColumn& c : KVKColumns)
            if (name == QLatin1String(c.Name)) {
                DataSet.AddField(name, c.Type, c.Size);
                break;
            }
}
