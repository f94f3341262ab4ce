#include "core/startup/schemaupgrade.h"

#include "core/data/lockconflict.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Server errors that mean the user may not do what a step does.
bool isAccessDenied(int code)
{
    switch (code) {
    case 1044: // database
    case 1142: // table
    case 1143: // column
    case 1227: // a privilege such as SUPER
    case 1370: // routine
    case 1419: // routines and triggers with binary logging
        return true;
    default:
        return false;
    }
}

QList<TSchemaStep> loadSteps()
{
    static const QRegularExpression name(QStringLiteral("^(\\d{4})_[a-z0-9_]+\\.sql$"));
    const QDir folder(QStringLiteral(":/db/upgrade"));
    QList<TSchemaStep> steps;
    for (const QString& file : folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = name.match(file);
        Q_ASSERT_X(m.hasMatch(), "SchemaSteps", "a step is named NNNN_name.sql");
        if (!m.hasMatch())
            continue;
        QFile f(folder.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TSchemaStep step;
        step.Version = m.captured(1).toInt();
        step.Script = QString::fromUtf8(f.readAll());
        const QString first = step.Script.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (first.startsWith(QLatin1String("-- ")))
            step.Description = first.mid(3).trimmed();
        steps << step;
    }
    return steps;
}

} // namespace

const QList<TSchemaStep>& SchemaSteps()
{
    static const QList<TSchemaStep> steps = loadSteps();
    return steps;
}

int ProgramSchemaVersion()
{
    return SchemaSteps().isEmpty() ? 0 : SchemaSteps().constLast().Version;
}

TSchemaUpgrade::TSchemaUpgrade(TConnection& Connection, QList<TSchemaStep> Steps)
    : m_conn(Connection), m_steps(std::move(Steps))
{
    std::sort(m_steps.begin(), m_steps.end(),
              [](const TSchemaStep& a, const TSchemaStep& b) { return a.Version < b.Version; });
}

const QStringList& TSchemaUpgrade::RequiredPrivileges()
{
    static const QStringList privileges{QStringLiteral("SELECT"),         QStringLiteral("INSERT"),
                                        QStringLiteral("UPDATE"),         QStringLiteral("DELETE"),
                                        QStringLiteral("CREATE"),         QStringLiteral("ALTER"),
                                        QStringLiteral("INDEX"),          QStringLiteral("TRIGGER"),
                                        QStringLiteral("CREATE ROUTINE"), QStringLiteral("ALTER ROUTINE")};
    return privileges;
}

QStringList TSchemaUpgrade::MissingPrivileges()
{
    // The grantees whose privileges the session has: its account, its enabled roles (written
    // with and without the empty host) and every account's PUBLIC.
    const QString grantees = QStringLiteral(
        "SELECT CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
        "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''') "
        "UNION SELECT CONCAT('''', ROLE_NAME, '''') FROM information_schema.ENABLED_ROLES "
        "UNION SELECT CONCAT('''', ROLE_NAME, '''@''''') FROM information_schema.ENABLED_ROLES "
        "UNION SELECT 'PUBLIC' UNION SELECT '''PUBLIC'''");
    const TSqlRows rows = m_conn.Select(
        QStringLiteral(
            "SELECT PRIVILEGE_TYPE FROM information_schema.USER_PRIVILEGES WHERE GRANTEE IN (%1) "
            "UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE IN "
            "(%1) AND DATABASE() LIKE TABLE_SCHEMA")
            .arg(grantees));
    QStringList had;
    for (const QVariantList& row : rows.Rows)
        had << row.value(0).toString().toUpper();
    QStringList missing;
    for (const QString& p : RequiredPrivileges())
        if (!had.contains(p))
            missing << p;
    return missing;
}

int TSchemaUpgrade::DatabaseVersion()
{
    try {
        return m_conn.SelectValue(QStringLiteral("SELECT IFNULL(MAX(Version), 0) FROM systab_schema"))
            .toInt();
    } catch (const EDatabaseError& e) {
        // A database made before the record.
        if (e.NativeError() == 1146)
            return 0;
        throw;
    }
}

void TSchemaUpgrade::progress(const QString& Text)
{
    if (OnProgress)
        OnProgress(Text);
}

QString TSchemaUpgrade::LockName()
{
    // Server locks are named for the whole server: the name carries the database's.
    return QStringLiteral("qv_schema_") +
           QString::fromLatin1(
               QCryptographicHash::hash(ConnectionDatabase(m_conn).toUtf8(), QCryptographicHash::Md5)
                   .toHex()
                   .left(32));
}

TSchemaUpgradeResult TSchemaUpgrade::refused(int From, const QString& Message)
{
    TSchemaUpgradeResult r;
    r.Outcome = TSchemaUpgradeResult::Refused;
    r.From = From;
    r.To = From;
    r.Message = Message;
    return r;
}

TSchemaUpgradeResult TSchemaUpgrade::Run()
{
    const int newest = m_steps.isEmpty() ? 0 : m_steps.constLast().Version;
    int version = DatabaseVersion();
    const QString database = ConnectionDatabase(m_conn);
    if (version > newest)
        return refused(
            version,
            QStringLiteral("Die Datenbank „%1“ hat den Stand %2 und wurde von einer neueren Programmversion "
                           "eingerichtet; diese Programmversion kennt nur den Stand %3.\n\nMit dieser "
                           "Programmversion kann nicht an der Datenbank gearbeitet werden. Bitte "
                           "installieren Sie die aktuelle Programmversion.")
                .arg(database)
                .arg(version)
                .arg(newest));
    TSchemaUpgradeResult result;
    result.From = result.To = version;
    if (version == newest)
        return result;

    const QString needed =
        QStringLiteral(
            "Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den Stand %3 "
            "gebracht werden.")
            .arg(database)
            .arg(version)
            .arg(newest);
    const auto rightsMissing = [&](const QString& what) {
        const QString user = m_conn.SelectValue(QStringLiteral("SELECT CURRENT_USER()")).toString();
        return refused(
            version,
            needed + QStringLiteral(" Dem Datenbankbenutzer „%1“ fehlt dafür: %2.\n\nBitte lassen Sie "
                                    "ihm die Rechte %3 an der Datenbank geben oder melden Sie sich einmal "
                                    "mit einem Datenbankbenutzer an, der sie hat. Bis dahin kann mit "
                                    "dieser Programmversion nicht an der Datenbank gearbeitet werden.")
                         .arg(user, what, RequiredPrivileges().join(QStringLiteral(", "))));
    };
    const QStringList missing = MissingPrivileges();
    if (!missing.isEmpty())
        return rightsMissing(QStringLiteral("das Recht ") + missing.join(QStringLiteral(", ")));

    const QString lock = LockName();
    progress(QStringLiteral("Datenbank wird für die Aktualisierung reserviert..."));
    if (m_conn
            .SelectValue(
                QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(m_conn.Literal(lock)).arg(LockWaitSeconds))
            .toInt() != 1)
        return refused(
            version,
            QStringLiteral("Die Datenbank „%1“ wird gerade von einem anderen Arbeitsplatz auf den Stand "
                           "dieser Programmversion gebracht.\n\nBitte melden Sie sich in einigen Minuten "
                           "erneut an.")
                .arg(database));
    struct Release
    {
        TConnection& c;
        QString name;
        ~Release()
        {
            try {
                c.SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(c.Literal(name)));
            } catch (const std::exception&) {
                // A lost session has given its locks back.
            }
        }
    } release{m_conn, lock};

    // Another workstation may have brought it up to date while this one waited.
    version = DatabaseVersion();
    result.From = result.To = version;
    const auto pending = std::count_if(m_steps.cbegin(), m_steps.cend(),
                                       [version](const TSchemaStep& s) { return s.Version > version; });
    int n = 0;
    for (const TSchemaStep& step : m_steps) {
        if (step.Version <= version)
            continue;
        ++n;
        progress(QStringLiteral("Datenbank wird aktualisiert (Schritt %1 von %2): %3...")
                     .arg(n)
                     .arg(pending)
                     .arg(step.Description));
        try {
            m_conn.ExecScript(step.Script);
            m_conn.ExecSQL(
                QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung, Programmversion) "
                               "VALUES (%1, %2, %3)")
                    .arg(step.Version)
                    .arg(m_conn.Literal(step.Description),
                         m_conn.Literal(ProgramVersion.isEmpty() ? QVariant() : QVariant(ProgramVersion))));
        } catch (const EDatabaseError& e) {
            if (isAccessDenied(e.NativeError()))
                return rightsMissing(e.Message());
            TSchemaUpgradeResult failed = refused(
                result.To,
                needed + QStringLiteral("\n\nDer Schritt „%1“ ist fehlgeschlagen:\n%2\n\nDie Schritte davor "
                                        "sind ausgeführt; der fehlgeschlagene wird beim nächsten Start "
                                        "wiederholt.")
                             .arg(step.Description, e.Message()));
            failed.Steps = result.Steps;
            return failed;
        }
        result.Steps << step.Description;
        result.To = step.Version;
    }
    result.Outcome = result.Steps.isEmpty() ? TSchemaUpgradeResult::Current : TSchemaUpgradeResult::Upgraded;
    if (!result.Steps.isEmpty())
        progress(QStringLiteral("Datenbank auf den Stand %1 gebracht...").arg(result.To));
    return result;
}

bool BringDatabaseUpToDate(TConnection& Connection, const std::function<void(const QString&)>& Status)
{
    TSchemaUpgrade upgrade(Connection);
    upgrade.OnProgress = Status;
    upgrade.ProgramVersion = QCoreApplication::applicationVersion();
    const TSchemaUpgradeResult r = upgrade.Run();
    if (r.Ok())
        return true;
    MessageDlg(r.Message, mtError, mbOK);
    return false;
}
