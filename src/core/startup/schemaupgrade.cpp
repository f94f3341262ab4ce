#include "core/startup/schemaupgrade.h"

#include "core/data/lockconflict.h"
#include "core/startup/programtemplates.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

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

// The table a statement of a script works on, as far as its text names one: the first of the
// program's tables after a word that names one.
QString workedTable(const QString& Statement)
{
    static const QRegularExpression re(
        QStringLiteral("\\b(?:TABLES?|INTO|FROM|UPDATE|ON|JOIN)\\s+`?((?:sys)?tab_[A-Za-z0-9_]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(Statement).captured(1);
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

QString SchemaStepName(const TSchemaStep& Step)
{
    // Keyed by the landed description, so that only that step is named anew.
    static const QHash<QString, QString> plain{
        {QStringLiteral("Trigger und Prozeduren werden in utf8mb4 angelegt, abgeleitete Zeilen geprüft"),
         QStringLiteral("Trigger und Prozeduren werden neu angelegt, Suchindex und Besuchszahlen geprüft")},
    };
    return plain.value(Step.Description, Step.Description);
}

QString ScriptNotStoppableText()
{
    return QStringLiteral(
        "„Abbrechen“ ist in diesem Schritt nicht möglich: Eine Anweisung, die die Datenbank "
        "gerade ausführt, lässt sich nicht mittendrin anhalten, ohne die Datenbank halb "
        "geändert zu lassen. Bitte warten Sie, bis der Schritt fertig ist.");
}

QString StoppableText(const QString& Repetition)
{
    return QStringLiteral(
               "„Abbrechen“ hält die Aktualisierung am nächsten sicheren Punkt an; der Schritt wird "
               "dann %1 wiederholt.")
        .arg(Repetition);
}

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

void TSchemaUpgrade::state(const TSchemaUpgradeState& State)
{
    if (OnState)
        OnState(State);
}

void TSchemaUpgrade::unlockTables()
{
    try {
        m_conn.ExecSQL(QStringLiteral("UNLOCK TABLES"));
    } catch (const EDatabaseError&) {
    }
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
    if (busy) {
        // A workstation whose program ended meanwhile holds the lock until the server has finished
        // the statement its session was running.
        TSchemaUpgradeState waiting;
        waiting.Waiting = true;
        waiting.Part = QStringLiteral("Die Datenbank wird gerade an einem anderen Arbeitsplatz aktualisiert; "
                                      "es wird gewartet, bis das fertig ist (höchstens %1 Sekunden).")
                           .arg(LockWaitSeconds);
        waiting.StopText = QStringLiteral("„Abbrechen“ ist während des Wartens nicht möglich; es endet nach "
                                          "höchstens %1 Sekunden.")
                               .arg(LockWaitSeconds);
        state(waiting);
    }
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
    // Safe points between steps: every step before is recorded, the next one not begun.
    const auto stopped = [&](const TSchemaStep& step, bool begun) {
        TSchemaUpgradeResult r = refused(
            result.To, TSchemaUpgradeResult::Stopped,
            needed() +
                (begun
                     ? QStringLiteral("\n\nDie Aktualisierung wurde auf Ihren Wunsch an einem sicheren Punkt "
                                      "angehalten. Der Schritt „%1“ ist nicht abgeschlossen und wird %2 "
                                      "von vorn ausgeführt.")
                     : QStringLiteral("\n\nDie Aktualisierung wurde auf Ihren Wunsch angehalten. Der Schritt "
                                      "„%1“ wurde nicht mehr begonnen und wird %2 ausgeführt."))
                    .arg(SchemaStepName(step), Repetition) +
                (result.Steps.isEmpty() ? QString()
                                        : QStringLiteral(" Die Schritte davor sind ausgeführt.")) +
                QStringLiteral("\n\nBis dahin kann mit dieser Programmversion nicht an der Datenbank "
                               "gearbeitet werden."));
        r.Steps = result.Steps;
        r.Notes = result.Notes;
        return r;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    int n = 0;
    for (const TSchemaStep& step : m_steps) {
        if (step.Version <= version)
            continue;
        if (stopRequested())
            return stopped(step, false);
        ++n;
        const QString name = SchemaStepName(step);
        progress(QStringLiteral("Datenbank wird aktualisiert (Schritt %1 von %2): %3...")
                     .arg(n)
                     .arg(pending)
                     .arg(name));
        TSchemaUpgradeState now;
        now.Step = n;
        now.Steps = int(pending);
        now.StepName = name;
        QStringList notes;
        try {
            const QStringList statements = SchemaStatements(step.Script);
            now.StopText = ScriptNotStoppableText();
            for (qsizetype k = 0; k < statements.size(); ++k) {
                QString statement = statements.at(k);
                const QString table = workedTable(statement);
                now.Part = table.isEmpty() ? QString() : QStringLiteral("Tabelle %1").arg(table);
                now.Count = QStringLiteral("Anweisung %1 von %2").arg(k + 1).arg(statements.size());
                now.Done = k;
                now.Total = statements.size();
                state(now);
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
            if (step.Code) {
                // The code is heard from the first time it asks whether to stop: it asks only where
                // the database is whole.
                bool asks = false;
                now.Part.clear();
                now.Count.clear();
                now.Done = now.Total = 0;
                now.StopText =
                    QStringLiteral("„Abbrechen“ ist in diesem Teil nicht möglich: Er lässt sich "
                                   "nicht mittendrin anhalten. Bitte warten Sie, bis er fertig ist.");
                state(now);
                const auto heard = [&] {
                    if (asks)
                        return;
                    asks = true;
                    now.Stoppable = true;
                    now.StopText = StoppableText(Repetition);
                };
                TStepProgress told;
                told.Report = [&](const QString& part, qint64 done, qint64 total) {
                    now.Part = part;
                    now.Done = done;
                    now.Total = total;
                    now.Count = total > 0 ? QStringLiteral("%1 von %2 Zeilen")
                                                .arg(german.toString(done), german.toString(total))
                                          : QStringLiteral("%1 Zeilen").arg(german.toString(done));
                    state(now);
                };
                told.StopRequested = [&] {
                    if (!asks) {
                        heard();
                        state(now);
                    }
                    return stopRequested();
                };
                notes << underTheBound([&] { return step.Code(m_conn, told); });
            }
            // Recorded only after the whole script: a step cut short runs again from its start.
            m_conn.ExecSQL(
                QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung, Programmversion) "
                               "VALUES (%1, %2, %3)")
                    .arg(step.Version)
                    .arg(m_conn.Literal(step.Description),
                         m_conn.Literal(ProgramVersion.isEmpty() ? QVariant() : QVariant(ProgramVersion))));
        } catch (const TSchemaUpgradeStopped&) {
            unlockTables();
            return stopped(step, true);
        } catch (const Exception& e) {
            // A step may have locked a table for its triggers; a lost session has given it back.
            unlockTables();
            const auto* error = dynamic_cast<const EDatabaseError*>(&e);
            const int code = error ? error->NativeError() : 0;
            // Only steps of this run are told as done: the first one's refusal has none before it.
            const QString again =
                result.Steps.isEmpty()
                    ? QStringLiteral("Der Schritt wird %1 wiederholt.").arg(Repetition)
                    : QStringLiteral("Die Schritte davor sind ausgeführt; dieser wird %1 wiederholt.")
                          .arg(Repetition);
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
                                           .arg(name, again));
            else
                r = refused(result.To, TSchemaUpgradeResult::StepFailed,
                            needed() + QStringLiteral("\n\nDer Schritt „%1“ ist fehlgeschlagen:\n%2\n\n%3")
                                           .arg(name, e.Message(), again));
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

TSchemaUpgradeResult TSchemaUpgrade::RunOffThisThread()
{
    QThread* const home = QThread::currentThread();
    // What the upgrade's thread hands over runs on this thread, as events of this object.
    QObject here;
    // Runs Work on this thread while the upgrade's thread waits; what it throws is thrown there.
    const auto atHome = [&here](const auto& Work) {
        std::exception_ptr failed;
        QMetaObject::invokeMethod(
            &here,
            [&] {
                try {
                    Work();
                } catch (...) {
                    failed = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failed)
            std::rethrow_exception(failed);
    };

    // The hooks and callbacks as they were, given back however the run ends.
    struct Saved
    {
        TSchemaUpgrade& u;
        std::function<void()> before = u.m_conn.BeforeStatement;
        std::function<void()> after = u.m_conn.AfterStatement;
        std::function<void(const EDatabaseError&)> lost = u.m_conn.OnConnectionLost;
        std::function<void(const QString&)> progress = u.OnProgress;
        std::function<void(const TSchemaUpgradeState&)> state = u.OnState;
        ~Saved()
        {
            u.m_conn.BeforeStatement = before;
            u.m_conn.AfterStatement = after;
            u.m_conn.OnConnectionLost = lost;
            u.OnProgress = progress;
            u.OnState = state;
        }
    } saved{*this};

    m_conn.BeforeStatement = [&, home] {
        if (QThread::currentThread() == home)
            throw Exception(QStringLiteral("Die Datenbankverbindung wird gerade für die Aktualisierung der "
                                           "Datenbank gebraucht."));
        if (saved.before)
            atHome(saved.before);
    };
    m_conn.AfterStatement = [&] {
        // Run where a statement's scope ends: it throws nothing.
        if (saved.after) {
            try {
                atHome(saved.after);
            } catch (...) {
            }
        }
    };
    m_conn.OnConnectionLost = [&](const EDatabaseError& e) {
        if (saved.lost)
            atHome([&] { saved.lost(e); });
    };
    // Told without waiting, in the order told: a statement's hook after them sees them done.
    OnProgress = [&](const QString& text) {
        if (saved.progress)
            QMetaObject::invokeMethod(
                &here, [&saved, text] { saved.progress(text); }, Qt::QueuedConnection);
    };
    // Only the newest state is shown: a step's code may tell it faster than a window paints.
    QMutex stateLock;
    TSchemaUpgradeState newest;
    bool posted = false;
    OnState = [&](const TSchemaUpgradeState& now) {
        if (!saved.state)
            return;
        const QMutexLocker locked(&stateLock);
        newest = now;
        if (posted)
            return;
        posted = true;
        QMetaObject::invokeMethod(
            &here,
            [&] {
                TSchemaUpgradeState shown;
                {
                    const QMutexLocker locked(&stateLock);
                    shown = newest;
                    posted = false;
                }
                saved.state(shown);
            },
            Qt::QueuedConnection);
    };

    TSchemaUpgradeResult result;
    std::exception_ptr failed;
    std::atomic<bool> ended = false;
    QEventLoop loop;
    std::thread running([&] {
        try {
            result = Run();
        } catch (...) {
            failed = std::current_exception();
        }
        ended = true;
        QMetaObject::invokeMethod(
            &here, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application is asked to quit; the upgrade's thread may still wait
    // for this one, which therefore takes its events until it has ended.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    running.join();
    // What was told last is shown before the caller goes on.
    QCoreApplication::sendPostedEvents(&here);
    if (failed)
        std::rethrow_exception(failed);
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
    case Stopped:
        return QStringLiteral("Die Aktualisierung der Datenbank wurde angehalten...");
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

bool BringDatabaseUpToDate(TConnection& Connection, const TUpgradeWindow& Window,
                           const QList<TSchemaStep>& Steps)
{
    TSchemaUpgrade upgrade(Connection, Steps);
    upgrade.OnProgress = Window.Status;
    upgrade.OnState = Window.State;
    upgrade.StopRequested = Window.StopRequested;
    upgrade.ProgramVersion = QCoreApplication::applicationVersion();
    const TSchemaUpgradeResult r = upgrade.RunOffThisThread();
    if (!r.Ok()) {
        if (Window.Status)
            Window.Status(r.StatusLine());
        MessageDlg(r.Message, r.Refusal == TSchemaUpgradeResult::Stopped ? mtInformation : mtError, mbOK);
    }
    // Told once: a later start finds the steps that said it recorded.
    const QString notes = UpgradeNotesText(r);
    if (!notes.isEmpty())
        MessageDlg(notes, mtInformation, mbOK);
    return r.Ok();
}
