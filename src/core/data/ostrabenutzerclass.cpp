/*
 * Decodes the user's right bits into flags, splits the text of allowed locations, and keeps the
 * program-wide pointer to the logged-in user. The pointer is only stored here, not owned, so
 * whoever deletes the object has to reset it first.
 */
#include "core/data/ostrabenutzerclass.h"

namespace {
TOstraBenutzerClass* g_user = nullptr;

bool bit(qint64 bits, int n)
{
    return ((bits >> n) & 1) != 0;
}
} // namespace

// A value of 5 (binary 101) sets Besuchsverlauf and Vertraege; bits above 4 are ignored.
TLoeschrechte TLoeschrechte::FromBits(qint64 bits)
{
    TLoeschrechte r;
    r.Besuchsverlauf = bit(bits, 0);
    r.Kontaktdaten = bit(bits, 1);
    r.Vertraege = bit(bits, 2);
    r.Bemerkungen = bit(bits, 3);
    r.Kurszuordnungen = bit(bits, 4);
    return r;
}

TAenderrechte TAenderrechte::FromBits(qint64 bits)
{
    TAenderrechte r;
    r.ForderungsmanagmentKostentraeger = bit(bits, 0);
    r.Abrechnungsmanagment = bit(bits, 1);
    return r;
}

TOstraBenutzerClass::TOstraBenutzerClass() = default;

void TOstraBenutzerClass::SetAllowedStandortIDsText(const QString& text)
{
    FAllowedStandortIDs = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& s : FAllowedStandortIDs)
        s = s.trimmed();
}

TOstraBenutzerClass* LoggedInUser()
{
    return g_user;
}

int LoggedInUserID()
{
    return g_user ? g_user->BenutzerID() : 0;
}

void SetLoggedInUser(TOstraBenutzerClass* user)
{
    g_user = user;
}
