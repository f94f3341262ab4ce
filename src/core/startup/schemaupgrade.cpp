#include "core/startup/schemaupgrade.h"

#include "core/data/lockconflict.h"
#include "core/startup/programtemplates.h"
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

// A statement that makes a trigger or routine, with the place where a DEFINER clause goes.
const QRegularExpression& definedObject()
{
    static const QRegularExpression re(
        QStringLiteral("^CREATE\\s+(?:OR\\s+REPLACE\\s+)?(?=(?:TRIGGER|PROCEDURE|FUNCTION|EVENT)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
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
        step.Code = SchemaStepCode(step.Version);
        const QString first = step.Script.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (first.startsWith(QLatin1String("-- ")))
            step.Description = first.mid(3).trimmed();
        steps << step;
    }
    return steps;
}

} // namespace

QStringList SchemaStatements(const QString& Script)
{
    // Read as the server reads a statement: blanks are ASCII ones, "--" starts a comment only
    // before a blank or a control character, and /*! ... */ and /*M! ... */ are text the server
    // runs. Comments before a statement's first word are left out; those inside it stay.
    const auto refused = [](const QString& what) {
        return Exception(QStringLiteral("Das Skript lässt sich nicht in Anweisungen teilen: %1.").arg(what));
    };
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const qsizetype n = Script.size();
    const auto at = [&Script, n](qsizetype k) { return k < n ? Script.at(k).unicode() : char16_t(0); };
    QStringList out;
    QString current;
    bool executable = false;
    const auto finish = [&] {
        qsizetype end = current.size();
        while (end > 0 && blank(current.at(end - 1).unicode()))
            --end;
        if (end > 0)
            out << current.left(end);
        current.clear();
    };
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Quoted text to its closing quote; a doubled quote and, but in names, a backslash
            // escape a character.
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    throw refused(QStringLiteral("ein Text oder Name ist nicht geschlossen"));
                if (c != u'`' && at(j) == u'\\') {
                    ++j;
                } else if (at(j) == c) {
                    if (at(j + 1) != c)
                        break;
                    ++j;
                }
            }
            current += QStringView(Script).mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'#' || (c == u'-' && at(i + 1) == u'-' &&
                                 (i + 2 >= n || at(i + 2) <= u' ' || at(i + 2) == u'\x7f'))) {
            qsizetype j = Script.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            if (!current.isEmpty())
                current += QStringView(Script).mid(i, j - i);
            i = j;
        } else if (c == u'/' && at(i + 1) == u'*' &&
                   (at(i + 2) == u'!' || (at(i + 2) == u'M' && at(i + 3) == u'!'))) {
            if (executable)
                throw refused(QStringLiteral("ein ausführbarer Kommentar steht in einem anderen"));
            const qsizetype open = at(i + 2) == u'!' ? 3 : 4;
            current += QStringView(Script).mid(i, open);
            executable = true;
            i += open;
        } else if (executable && c == u'*' && at(i + 1) == u'/') {
            current += QStringLiteral("*/");
            executable = false;
            i += 2;
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = Script.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                throw refused(QStringLiteral("ein Kommentar ist nicht geschlossen"));
            if (!current.isEmpty())
                current += QStringView(Script).mid(i, end + 2 - i);
            i = end + 2;
        } else if (c == u';') {
            if (executable)
                throw refused(QStringLiteral("ein ausführbarer Kommentar enthält ein Semikolon"));
            finish();
            ++i;
        } else {
            if (!current.isEmpty() || !blank(c))
                current += Script.at(i);
            ++i;
        }
    }
    if (executable)
        throw refused(QStringLiteral("ein ausführbarer Kommentar ist nicht geschlossen"));
    finish();
    return out;
}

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
    static const QStringList privileges{
        QStringLiteral("SELECT"),        QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),        QStringLiteral("CREATE"),  QStringLiteral("ALTER"),
        QStringLiteral("INDEX"),         QStringLiteral("TRIGGER"), QStringLiteral("CREATE ROUTINE"),
        QStringLiteral("ALTER ROUTINE"), QStringLiteral("EXECUTE"), QStringLiteral("LOCK TABLES")};
    return privileges;
}

QStringList TSchemaUpgrade::MissingPrivileges()
{
    return missingOf(grantedPrivileges(false));
}

QString TSchemaUpgrade::DefinerRole()
{
    const QString role = m_conn.SelectValue(QStringLiteral("SELECT CURRENT_ROLE()")).toString();
    // What the account or PUBLIC holds does not count: a trigger runs with its definer's rights.
    if (role.isEmpty() || !missingOf(grantedPrivileges(true)).isEmpty())
        return QString();
    return role;
}

QStringList TSchemaUpgrade::grantedPrivileges(bool RolesOnly)
{
    // information_schema shows a user the grants of its account only, the server's own list of the
    // session's grants also those of its enabled roles and of PUBLIC.
    QStringList enabled;
    for (const QVariantList& row :
         m_conn.Select(QStringLiteral("SELECT ROLE_NAME FROM information_schema.ENABLED_ROLES")).Rows)
        enabled << row.value(0).toString();
    // "GRANT <privileges> ON *.* TO <grantee>" or "ON `<database pattern>`.* TO <grantee>"; the
    // grantee is `account`@`host`, `role` or PUBLIC.
    static const QRegularExpression grant(QStringLiteral(
        "^GRANT (.+) ON (?:\\*|`((?:[^`]|``)*)`)\\.\\* TO (?:`((?:[^`]|``)*)`(@`)?|(PUBLIC)\\b)"));
    const auto unquoted = [](QString name) {
        return name.replace(QStringLiteral("``"), QStringLiteral("`"));
    };
    QStringList had;
    for (const QVariantList& row : m_conn.Select(QStringLiteral("SHOW GRANTS")).Rows) {
        const QRegularExpressionMatch m = grant.match(row.value(0).toString());
        if (!m.hasMatch())
            continue;
        const bool role = !m.hasCaptured(4) && !m.hasCaptured(5);
        if (role ? !enabled.contains(unquoted(m.captured(3))) : RolesOnly)
            continue;
        if (m.hasCaptured(2) && m_conn.SelectValue(QStringLiteral("SELECT DATABASE() LIKE %1")
                                                       .arg(m_conn.Literal(unquoted(m.captured(2)))))
                                        .toInt() != 1)
            continue;
        const QString privileges = m.captured(1).toUpper();
        if (privileges == QLatin1String("ALL PRIVILEGES"))
            had << RequiredPrivileges();
        else
            had << privileges.split(QStringLiteral(", "));
    }
    return had;
}

QStringList TSchemaUpgrade::missingOf(const QStringList& Had)
{
    QStringList missing;
    for (const QString& p : RequiredPrivileges())
        if (!Had.contains(p))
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

TSchemaUpgradeResult TSchemaUpgrade::refused(int From, TSchemaUpgradeResult::TRefusal Refusal,
                                             const QString& Message)
{
    TSchemaUpgradeResult r;
    r.Outcome = TSchemaUpgradeResult::Refused;
    r.Refusal = Refusal;
    r.From = From;
    r.To = From;
    r.Message = Message;
    return r;
}

TSchemaUpgradeResult TSchemaUpgrade::newer(int Version, int Newest)
{
    const QString database = ConnectionDatabase(m_conn);
    // The program that brought the database there recorded its version with the step.
    const QString by =
        m_conn
            .SelectValue(
                QStringLiteral("SELECT Programmversion FROM systab_schema WHERE Version = %1").arg(Version))
            .toString();
    if (by.isEmpty())
        return refused(
            Version, TSchemaUpgradeResult::Newer,
            QStringLiteral("Die Datenbank „%1“ hat den Stand %2 und wurde von einer neueren Programmversion "
                           "eingerichtet; diese Programmversion kennt nur den Stand %3.\n\nMit dieser "
                           "Programmversion kann nicht an der Datenbank gearbeitet werden. Bitte "
                           "installieren Sie die aktuelle Programmversion.")
                .arg(database, QString::number(Version), QString::number(Newest)));
    return refused(
        Version, TSchemaUpgradeResult::Newer,
        QStringLiteral(
            "Die Datenbank „%1“ hat den Stand %2, auf den sie die Programmversion %3 gebracht hat; "
            "diese Programmversion%4 kennt nur den Stand %5.\n\nMit dieser Programmversion kann "
            "nicht an der Datenbank gearbeitet werden. Bitte installieren Sie die Programmversion "
            "%3 oder eine neuere.")
            .arg(database, QString::number(Version), by,
                 ProgramVersion.isEmpty() ? QString()
                                          : QStringLiteral(" (") + ProgramVersion + QLatin1Char(')'),
                 QString::number(Newest)));
}

TSchemaUpgradeResult TSchemaUpgrade::Run()
{
    const int newest = m_steps.isEmpty() ? 0 : m_steps.constLast().Version;
    int version = DatabaseVersion();
    const QString database = ConnectionDatabase(m_conn);
    if (version > newest)
        return newer(version, newest);
    TSchemaUpgradeResult result;
    result.From = result.To = version;
    if (version == newest)
        return result;

    // No statement of the upgrade waits long for another workstation: a table lock it waits for
    // holds every other session's reads and writes of that table behind it.
    const TLockWaitBound tables(m_conn, StatementWaitSeconds, TLockWait::Tables);
    const TLockWaitBound rows(m_conn, StatementWaitSeconds);

    // The version the database has now: steps of this run are recorded one by one.
    const auto needed = [&] {
        return QStringLiteral(
                   "Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den Stand %3 "
                   "gebracht werden.")
            .arg(database, QString::number(result.To), QString::number(newest));
    };
    const auto rightsMissing = [&](int from, const QString& what) {
        const QString user = m_conn.SelectValue(QStringLiteral("SELECT CURRENT_USER()")).toString();
        return refused(
            from, TSchemaUpgradeResult::RightsMissing,
            needed() +
                QStringLiteral(" Dem Datenbankbenutzer „%1“ fehlt dafür: %2.\n\nBitte lassen Sie "
                               "ihm die Rechte %3 an der Datenbank geben oder melden Sie sich einmal "
                               "mit einem Datenbankbenutzer an, der sie hat. Bis dahin kann mit "
                               "dieser Programmversion nicht an der Datenbank gearbeitet werden.\n\n"
                               "Die Trigger, die dabei angelegt werden, gehören dem Benutzer, der die "
                               "Aktualisierung ausführt (ihr Definer), und laufen mit seinen Rechten. "
                               "Wird er später gelöscht, schlägt jedes Speichern von Kunden, Kontakten, "
                               "Besuchen und Abrechnungen fehl. Geben Sie die Rechte deshalb am besten "
                               "einer Rolle, die dem Benutzer als Standardrolle zugewiesen ist: Dann "
                               "gehören die Trigger der Rolle und arbeiten weiter, wenn der Benutzer "
                               "gelöscht wird.")
                    .arg(user, what, RequiredPrivileges().join(QStringLiteral(", "))));
    };
    const QStringList missing = MissingPrivileges();
    if (!missing.isEmpty())
        return rightsMissing(version, QStringLiteral("das Recht ") + missing.join(QStringLiteral(", ")));

    const QString lock = LockName();
    const bool busy =
        m_conn.SelectValue(QStringLiteral("SELECT IS_FREE_LOCK(%1)").arg(m_conn.Literal(lock))).toInt() != 1;
    progress(busy ? QStringLiteral("Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert, "
                                   "bitte warten...")
                  : QStringLiteral("Datenbank wird für die Aktualisierung reserviert..."));
    if (m_conn
            .SelectValue(
                QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(m_conn.Literal(lock)).arg(LockWaitSeconds))
            .toInt() != 1)
        return refused(
            version, TSchemaUpgradeResult::Busy,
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

    // Another workstation may have brought it up to date while this one waited, or further.
    version = DatabaseVersion();
    if (version > newest)
        return newer(version, newest);
    result.From = result.To = version;
    const auto pending = std::count_if(m_steps.cbegin(), m_steps.cend(),
                                       [version](const TSchemaStep& s) { return s.Version > version; });
    // Triggers and routines go to the current role where it may own them.
    const QString definer = DefinerRole().isEmpty() ? QString() : QStringLiteral("DEFINER = CURRENT_ROLE ");
    // One rule for every statement of a script and every transaction of a step's code: a deadlock
    // with another workstation's write undid the work alone, which ends the same however often it
    // runs; a lock waited for in vain, one bound long, refuses the step.
    const auto underTheBound = [](const auto& work) {
        for (int attempt = 1;; ++attempt) {
            try {
                return work();
            } catch (const EDatabaseError& e) {
                if (e.NativeError() != 1213 || attempt >= MaxLockConflictAttempts)
                    throw;
            }
            LockConflictPause(attempt);
        }
    };
    int n = 0;
    for (const TSchemaStep& step : m_steps) {
        if (step.Version <= version)
            continue;
        ++n;
        progress(QStringLiteral("Datenbank wird aktualisiert (Schritt %1 von %2): %3...")
                     .arg(n)
                     .arg(pending)
                     .arg(step.Description));
        QStringList notes;
        try {
            for (QString statement : SchemaStatements(step.Script)) {
                if (!definer.isEmpty()) {
                    const QRegularExpressionMatch m = definedObject().match(statement);
                    if (m.hasMatch())
                        statement.insert(m.capturedEnd(), definer);
                }
                const TSqlRows rows = underTheBound([&] { return m_conn.Select(statement); });
                if (rows.Columns == QStringList{QStringLiteral("Hinweis")})
                    for (const QVariantList& row : rows.Rows)
                        notes << row.value(0).toString();
            }
            if (step.Code)
                notes << underTheBound([&] { return step.Code(m_conn, TStepProgress{}); });
            // Recorded only after the whole script: a step cut short runs again from its start.
            m_conn.ExecSQL(
                QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung, Programmversion) "
                               "VALUES (%1, %2, %3)")
                    .arg(step.Version)
                    .arg(m_conn.Literal(step.Description),
                         m_conn.Literal(ProgramVersion.isEmpty() ? QVariant() : QVariant(ProgramVersion))));
        } catch (const Exception& e) {
            // A step may have locked a table for its triggers; a lost session has given it back.
            try {
                m_conn.ExecSQL(QStringLiteral("UNLOCK TABLES"));
            } catch (const EDatabaseError&) {
            }
            const auto* error = dynamic_cast<const EDatabaseError*>(&e);
            const int code = error ? error->NativeError() : 0;
            // Only steps of this run are told as done: the first one's refusal has none before it.
            const QString again = result.Steps.isEmpty()
                                      ? QStringLiteral("Der Schritt wird beim nächsten Start wiederholt.")
                                      : QStringLiteral("Die Schritte davor sind ausgeführt; dieser wird beim "
                                                       "nächsten Start wiederholt.");
            TSchemaUpgradeResult r;
            if (isAccessDenied(code))
                r = rightsMissing(result.To, e.Message());
            else if (TConnection::IsLockConflictError(code))
                r = refused(result.To, TSchemaUpgradeResult::Locked,
                            needed() + QStringLiteral(
                                           "\n\nDer Schritt „%1“ konnte nicht ausgeführt werden: An einem "
                                           "anderen Arbeitsplatz wird gerade mit der Datenbank gearbeitet. "
                                           "%2\n\nBitte versuchen Sie es in einigen Augenblicken noch "
                                           "einmal.")
                                           .arg(step.Description, again));
            else
                r = refused(result.To, TSchemaUpgradeResult::StepFailed,
                            needed() + QStringLiteral("\n\nDer Schritt „%1“ ist fehlgeschlagen:\n%2\n\n%3")
                                           .arg(step.Description, e.Message(), again));
            r.Steps = result.Steps;
            r.Notes = result.Notes;
            return r;
        }
        result.Steps << step.Description;
        result.Notes << notes;
        result.To = step.Version;
    }
    result.Outcome = result.Steps.isEmpty() ? TSchemaUpgradeResult::Current : TSchemaUpgradeResult::Upgraded;
    if (!result.Steps.isEmpty())
        progress(QStringLiteral("Datenbank auf den Stand %1 gebracht...").arg(result.To));
    return result;
}

QString TSchemaUpgradeResult::StatusLine() const
{
    switch (Refusal) {
    case NotRefused:
        return QString();
    case Newer:
        return QStringLiteral("Die Datenbank passt nicht zu dieser Programmversion...");
    case RightsMissing:
        return QStringLiteral("Dem Datenbankbenutzer fehlen Rechte für die Aktualisierung der Datenbank...");
    case Busy:
        return QStringLiteral("Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert...");
    case Locked:
        return QStringLiteral("Die Datenbank wird gerade an einem anderen Arbeitsplatz bearbeitet...");
    case StepFailed:
        return QStringLiteral("Die Aktualisierung der Datenbank ist fehlgeschlagen...");
    }
    return QString();
}

QString UpgradeNotesText(const TSchemaUpgradeResult& Result)
{
    if (Result.Notes.isEmpty())
        return QString();
    QStringList lines;
    for (const QString& note : Result.Notes)
        lines << QStringLiteral("• ") + note;
    return QStringLiteral(
               "Die Datenbank wurde auf den Stand %1 gebracht. Diese Vorlagen des Programms waren "
               "bei Ihnen geändert und wurden deshalb behalten; sie drucken weiter Ihren Text:\n\n%2\n\n"
               "Um den neuen Text zu übernehmen, passen Sie Ihre Fassung unter „Drucken“ im "
               "Reportdesigner an.")
        .arg(Result.To)
        .arg(lines.join(QStringLiteral("\n")));
}

bool BringDatabaseUpToDate(TConnection& Connection, const std::function<void(const QString&)>& Status)
{
    TSchemaUpgrade upgrade(Connection);
    upgrade.OnProgress = Status;
    upgrade.ProgramVersion = QCoreApplication::applicationVersion();
    const TSchemaUpgradeResult r = upgrade.Run();
    if (!r.Ok()) {
        if (Status)
            Status(r.StatusLine());
        MessageDlg(r.Message, mtError, mbOK);
    }
    // Told once: a later start finds the steps that said it recorded.
    const QString notes = UpgradeNotesText(r);
    if (!notes.isEmpty())
        MessageDlg(notes, mtInformation, mbOK);
    return r.Ok();
}
