/*
 * Picks the account name: QV_DB_USER if not empty, else the effective user's login name, else
 * "root".
 */
#include "platform/privateserver.h"

#include <pwd.h>
#include <unistd.h>

QString PrivateServerUser()
{
    const QString fromEnv = qEnvironmentVariable("QV_DB_USER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("root");
}
