// qvschema: brings a database up to date as the program does at its login, with the same steps,
// and says in German what it does.
//
//   qvschema [--socket S] [--user U] [--database D]
//
// Without options: the private server of QV_DB_SOCKET as its owner, database QV_DB_NAME
// ("quorvel"). Exit status 0 when the database is up to date, 1 when it is refused or a step
// fails, 2 for wrong arguments or no connection.
#include "core/startup/schemaupgrade.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/privateserver.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void say(const QString& text, FILE* to = stdout)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), to);
    std::fflush(to);
}

} // namespace

int main(int argc, char** argv)
{
    SettleProcess();
    QCoreApplication app(argc, argv);
    TConnectionParams params;
    params.Socket = qEnvironmentVariable("QV_DB_SOCKET");
    params.User = PrivateServerUser();
    params.Database = qEnvironmentVariable("QV_DB_NAME", QStringLiteral("quorvel"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        QString* target = a == QLatin1String("--socket")     ? &params.Socket
                          : a == QLatin1String("--user")     ? &params.User
                          : a == QLatin1String("--database") ? &params.Database
                                                             : nullptr;
        if (!target || i + 1 >= args.size()) {
            say(QStringLiteral("Aufruf: qvschema [--socket S] [--user U] [--database D]"), stderr);
            return 2;
        }
        *target = args.at(++i);
    }
    if (params.Socket.isEmpty()) {
        say(QStringLiteral("qvschema: kein Server angegeben (--socket oder QV_DB_SOCKET)."), stderr);
        return 2;
    }
    TConnection connection;
    try {
        connection.Open(params);
    } catch (const std::exception& e) {
        say(QStringLiteral("qvschema: keine Verbindung zur Datenbank „%1“: %2")
                .arg(params.Database, QString::fromUtf8(e.what())),
            stderr);
        return 2;
    }
    try {
        TSchemaUpgrade upgrade(connection);
        upgrade.ProgramVersion = QStringLiteral(QV_PROGRAM_VERSION);
        // A step refused here runs again when this tool runs again, or at the program's login.
        upgrade.Repetition = QStringLiteral("beim nächsten Lauf von qvschema (scripts/db start) oder bei der "
                                            "nächsten Anmeldung");
        upgrade.OnProgress = [](const QString& text) { say(QStringLiteral("qvschema: ") + text); };
        const TSchemaUpgradeResult r = upgrade.Run();
        if (!r.Ok())
            say(QStringLiteral("qvschema: ") + r.Message, stderr);
        // What the steps told, once: a later run finds them recorded.
        if (const QString notes = UpgradeNotesText(r); !notes.isEmpty())
            say(QStringLiteral("qvschema: ") + notes);
        if (!r.Ok())
            return 1;
        if (r.Outcome == TSchemaUpgradeResult::Current)
            say(QStringLiteral("qvschema: Die Datenbank „%1“ ist auf dem Stand %2.")
                    .arg(params.Database, QString::number(r.To)));
    } catch (const std::exception& e) {
        say(QStringLiteral("qvschema: ") + QString::fromUtf8(e.what()), stderr);
        return 1;
    }
    return 0;
}
