#pragma once

// The database centre's stand-in for the transfer tests: the second private server with TLS,
// holding the centre's tables, and the installation's values pointed at it.

#include "billing/transfer/rechenzentrum.h"
#include "platform/connection.h"
#include "platform/connectiontls.h"
#include "support/sourcedir.h"
#include "support/tlsdbserver.h"

#include <QFile>

// Starts the server with the centre's database and its tables; false when that failed
// (Server.Error() says why when the server did not start).
inline bool StartSrzhStandIn(TlsDbServer& Server, const QString& User, const QString& Password)
{
    if (!Server.Start(QStringLiteral("extern_webservices"), User, Password))
        return false;
    QFile schema(TestDataDir(QStringLiteral("billing")) + QStringLiteral("/extern_webservices.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    TConnection c;
    OpenVerifiedTls(c, Server.ClientParams());
    c.ExecScript(QString::fromUtf8(schema.readAll()));
    return true;
}

// Saves host, port and TLS files of the stand-in as the installation's values; returns the
// values the store held before.
inline TRechenzentrumSettings PointSrzhAt(const TlsDbServer& Server)
{
    const TRechenzentrumSettings before = LoadRechenzentrumSettings(arSRZH);
    TRechenzentrumSettings s = before;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = QString::number(Server.Port());
    s.SslCa = Server.CaFile();
    s.SslCert = Server.ClientCertFile();
    s.SslKey = Server.ClientKeyFile();
    SaveRechenzentrumSettings(arSRZH, s);
    return before;
}
