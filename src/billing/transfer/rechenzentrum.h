#pragma once

#include <QString>

// The billing centres that receive a run's data by transfer.
enum TAbrechnungszentrum
{
    arSRZH,
    arASBremen,
    arARNI,
    arDVZGera,
    arUnknow
};

// What an installation knows of one centre: the SFTP or database account, the pinned host key,
// the contact lines of the login dialog and, for the database transfer, the TLS files. Kept in the
// workstation's settings store below "Abrechnungszentren\<Key>"; the password is stored
// enciphered as the stored database connections are.
struct TRechenzentrumSettings
{
    QString Host;
    QString Port;
    QString Benutzer;
    QString Passwort;
    QString HostKey;
    QString Telefon;
    QString Webseite;
    QString EMail;
    // Database transfer only.
    QString Datenbank;
    QString SslCa;
    QString SslCert;
    QString SslKey;
};

// The settings-store key of a centre; XML method code 3 (AS-Berlin) shares the AS-Bremen centre
// but has an account of its own, so the key goes by method code where there is one.
QString RechenzentrumKey(TAbrechnungszentrum centre, int xmlMethodCode = 0);
// The built-in values (ports, database name) overlaid with what the settings store holds.
TRechenzentrumSettings LoadRechenzentrumSettings(TAbrechnungszentrum centre, int xmlMethodCode = 0);
// False when the store could not be written (the user has been told).
bool SaveRechenzentrumSettings(TAbrechnungszentrum centre, const TRechenzentrumSettings& settings,
                               int xmlMethodCode = 0);
// The centre of an SFTP method code (2, 3 AS, 5 ARNI, 6 DVZ-Gera); arUnknow for others.
TAbrechnungszentrum RechenzentrumOfXmlMethod(int xmlMethodCode);
