/*
 * Turns a centre and an XML method code into a settings section and moves one centre's account
 * data between that section and a TRechenzentrumSettings. Loading starts from built-in ports and a
 * database name and lays stored values over them; saving writes the same table of names back. The
 * password travels outside that table because it is enciphered on the way in and deciphered on the
 * way out. Without a key there is no section, so loading returns the bare defaults and saving
 * fails.
 */
#include "billing/transfer/rechenzentrum.h"

#include "core/data/crypto.h"
#include "core/startup/registrysettings.h"

namespace {

const QString Section = QStringLiteral("Abrechnungszentren\\");

TRechenzentrumSettings builtIn(TAbrechnungszentrum centre)
{
    TRechenzentrumSettings s;
    switch (centre) {
    case arSRZH:
        s.Port = QStringLiteral("3306");
        s.Datenbank = QStringLiteral("extern_webservices");
        break;
    case arASBremen:
        s.Port = QStringLiteral("2828");
        break;
    case arARNI:
        s.Port = QStringLiteral("2202");
        break;
    case arDVZGera:
        s.Port = QStringLiteral("2122");
        break;
    case arUnknow:
        break;
    }
    return s;
}

struct Value
{
    const char* name;
    QString TRechenzentrumSettings::*field;
};

// Loading and saving both walk this table, so a field added here is handled in both directions.
// Renaming an entry would leave values stored under the old name unread.
const Value Values[] = {
    {"Host", &TRechenzentrumSettings::Host},         {"Port", &TRechenzentrumSettings::Port},
    {"Benutzer", &TRechenzentrumSettings::Benutzer}, {"HostKey", &TRechenzentrumSettings::HostKey},
    {"Telefon", &TRechenzentrumSettings::Telefon},   {"Webseite", &TRechenzentrumSettings::Webseite},
    {"EMail", &TRechenzentrumSettings::EMail},       {"Datenbank", &TRechenzentrumSettings::Datenbank},
    {"SslCa", &TRechenzentrumSettings::SslCa},       {"SslCert", &TRechenzentrumSettings::SslCert},
    {"SslKey", &TRechenzentrumSettings::SslKey},
};

const QString PasswordValue = QStringLiteral("Passwort");

} // namespace

QString RechenzentrumKey(TAbrechnungszentrum centre, int xmlMethodCode)
{
    switch (centre) {
    case arSRZH:
        return QStringLiteral("SRZH");
    case arASBremen:
        // Code 3 gives "AS-Berlin", while 2 and the default 0 give "AS-Bremen".
        return xmlMethodCode == 3 ? QStringLiteral("AS-Berlin") : QStringLiteral("AS-Bremen");
    case arARNI:
        return QStringLiteral("ARNI");
    case arDVZGera:
        return QStringLiteral("DVZ-Gera");
    case arUnknow:
        break;
    }
    return QString();
}

TAbrechnungszentrum RechenzentrumOfXmlMethod(int xmlMethodCode)
{
    switch (xmlMethodCode) {
    case 2:
    case 3:
        return arASBremen;
    case 5:
        return arARNI;
    case 6:
        return arDVZGera;
    default:
        return arUnknow;
    }
}

TRechenzentrumSettings LoadRechenzentrumSettings(TAbrechnungszentrum centre, int xmlMethodCode)
{
    TRechenzentrumSettings s = builtIn(centre);
    const QString key = RechenzentrumKey(centre, xmlMethodCode);
    if (key.isEmpty())
        return s;
    const QString section = Section + key;
    for (const Value& v : Values) {
        const QString stored = ReadRegString(section, QLatin1String(v.name));
        // An empty stored value counts as missing: a Port saved empty for arSRZH loads again as
        // 3306.
        if (!stored.isEmpty())
            s.*v.field = stored;
    }
    const QString cipher = ReadRegString(section, PasswordValue);
    if (!cipher.isEmpty())
        s.Passwort = DecryptString(cipher, QString());
    return s;
}

bool SaveRechenzentrumSettings(TAbrechnungszentrum centre, const TRechenzentrumSettings& settings,
                               int xmlMethodCode)
{
    const QString key = RechenzentrumKey(centre, xmlMethodCode);
    if (key.isEmpty())
        return false;
    const QString section = Section + key;
    // The first failed write ends the save; the values written before it stay in the store.
    for (const Value& v : Values)
        if (!WriteRegString(section, QLatin1String(v.name), settings.*v.field))
            return false;
    return WriteRegString(section, PasswordValue, EncryptString(settings.Passwort, QString(), true));
}
