/*
 * Builds the SQL text of the user administration and holds the rules around it, such as how
 * special rights are packed into one number and which entries are required. UserListSQL and
 * UserLocationsSQL only return a statement for the caller to open, while the password hash, the
 * name check and the location save run theirs on the connection passed in. Nothing is remembered
 * between calls, and SaveUserLocations checks nothing itself, so a caller has to do its checks
 * before saving.
 */
#include "core/admin/benutzersql.h"

#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

// The position of a text is its bit, so a new right belongs at the end; inserting or reordering
// would give rights values already stored another meaning.
const QStringList& AenderrechteTexte()
{
    static const QStringList texts{QStringLiteral("Forderungsmanagment Kostenträger"),
                                   QStringLiteral("Abrechnungsmanagment")};
    return texts;
}

// Same bit rule as above: the first text stands for 1, the fifth for 16.
const QStringList& LoeschrechteTexte()
{
    static const QStringList texts{QStringLiteral("Besuche löschen"), QStringLiteral("Kontakte löschen"),
                                   QStringLiteral("Verträge löschen"), QStringLiteral("Bemerkungen löschen"),
                                   QStringLiteral("Kurszuordnungen löschen")};
    return texts;
}

// Value 5 with Count 3 gives 1, 0, 1. Bits from Count upwards are dropped, so a value sent through
// here and back through RightsValue loses them. Count must not exceed 64, the width of the shifted
// value.
QList<int> RightsChecks(qint64 Value, int Count)
{
    QList<int> checks;
    for (int i = 0; i < Count; ++i)
        checks << int((Value >> i) & 1);
    return checks;
}

qint64 RightsValue(const QList<int>& Checks)
{
    qint64 value = 0;
    // Only an exact 1 sets a bit; the checks 1, 0, 1 give 1 + 4 = 5.
    for (int i = 0; i < Checks.size(); ++i)
        if (Checks[i] == 1)
            value |= qint64(1) << i;
    return value;
}

QString UserListSQL(const QString& Suchbegriff, const QString& Sort)
{
    // A null gueltig_bis means access without an end date. WHERE 1 lets the search condition below
    // simply be appended with AND.
    QStringList sql{QStringLiteral("SELECT Benutzer_ID,Benutzername,Vorname,Nachname,Bemerkung,istAdmin"),
                    QStringLiteral(",("),
                    QStringLiteral("(gesperrt=0)"),
                    QStringLiteral("AND (gueltig_von<=CURDATE())"),
                    QStringLiteral("AND ((gueltig_bis IS NULL) OR (gueltig_bis>=CURDATE()))"),
                    QStringLiteral(") active"),
                    QStringLiteral("FROM systab_benutzer"),
                    QStringLiteral("WHERE 1")};
    const QString text = Suchbegriff.trimmed();
    if (!text.isEmpty()) {
        bool isNumber = false;
        // Called only for its success flag: "12" searches the id, while "12a" or a number too
        // large for 64 bits falls through to the name search.
        text.toLongLong(&isNumber);
        if (isNumber) {
            sql << QStringLiteral("AND Benutzer_ID=") + sqlfString(text, true);
        } else {
            const QString p = sqlfString(QStringLiteral("%") + text + QStringLiteral("%"), true);
            sql << QStringLiteral("AND (") << QStringLiteral("Benutzername LIKE ") + p
                << QStringLiteral("OR Vorname LIKE ") + p << QStringLiteral("OR Nachname LIKE ") + p
                << QStringLiteral(")");
        }
    }
    // Benutzername comes last to give rows with equal sort values a fixed order: "Nachname"
    // becomes "Nachname,Benutzername". Sort enters the statement as it stands and must already be
    // a valid column list.
    sql << QStringLiteral("ORDER BY ") + (Sort.trimmed().isEmpty()
                                              ? QStringLiteral("Benutzername")
                                              : Sort.trimmed() + QStringLiteral(",Benutzername"));
    return SqlLinesText(sql);
}

// Costs one query on the server. Even an empty text yields a non-empty hash, so a missing password
// has to be detected on the text, not on the result.
QString UserPasswordHash(TConnection& Connection, const QString& Passwort)
{
    return Connection
        .SelectValue(QStringLiteral("SELECT MD5(") + sqlfString(Passwort.trimmed(), true) +
                     QStringLiteral(") MD5PWD"))
        .toString();
}

QString NormalisedMitarbeiterID(const QString& MitarbeiterID)
{
    return MitarbeiterID.length() == 10 ? MitarbeiterID : QStringLiteral("0");
}

QStringList MissingUserEntries(const QString& Vorname, const QString& Nachname, const QString& Benutzername,
                               const QString& Passwort, const QString& GueltigVon)
{
    QStringList missing;
    // The order here is the order of the returned names. The pointers refer to the arguments and
    // are used only during the call; an entry of blanks counts as empty.
    const std::pair<const QString*, const char*> entries[] = {{&Vorname, "Vorname"},
                                                              {&Nachname, "Nachname"},
                                                              {&Benutzername, "Benutzername"},
                                                              {&Passwort, "Passwort"},
                                                              {&GueltigVon, "Zeitraum ab"}};
    for (const auto& [value, name] : entries)
        if (value->trimmed().isEmpty())
            missing << QString::fromLatin1(name);
    return missing;
}

bool UserNameTaken(TConnection& Connection, const QString& Benutzername, int BenutzerID, bool New)
{
    QStringList sql{QStringLiteral("SELECT COUNT(*) c"), QStringLiteral("FROM systab_benutzer"),
                    QStringLiteral("WHERE Benutzername=") + sqlfString(Benutzername, true)};
    // Without this, user 7 saving under an unchanged name would find their own row and be refused.
    // A new user has no row yet, so BenutzerID is ignored then.
    if (!New)
        sql << QStringLiteral("AND Benutzer_ID<>") + QString::number(BenutzerID);
    return Connection.SelectValue(SqlLinesText(sql)).toLongLong() > 0;
}

void SaveUserLocations(TConnection& Connection, int BenutzerID, const QList<int>& StandortIDs)
{
    const QString id = QString::number(BenutzerID);
    TTransaction transaction(Connection);
    Connection.ExecSQL(SqlLinesText({QStringLiteral("DELETE FROM systab_benutzer_standorte"),
                                     QStringLiteral("WHERE Benutzer_ID=") + id}));
    // With no location checked, the delete alone is the result; an INSERT without value rows would
    // be a syntax error.
    if (!StandortIDs.isEmpty()) {
        QStringList sql{
            QStringLiteral("INSERT INTO systab_benutzer_standorte(Standort_ID,Benutzer_ID) VALUES")};
        // Builds one multi-row INSERT: locations 3 and 5 for user 7 become (3,7),(5,7).
        for (int i = 0; i < StandortIDs.size(); ++i) {
            if (i > 0)
                sql << QStringLiteral(",");
            sql << QStringLiteral("(") + QString::number(StandortIDs[i]) + QStringLiteral(",") + id +
                       QStringLiteral(")");
        }
        Connection.ExecSQL(SqlLinesText(sql));
    }
    // Reached only after both statements went through, so the delete is not committed without its
    // insert.
    transaction.Commit();
}

QString UserLocationsSQL(int BenutzerID)
{
    const QString id = QString::number(BenutzerID);
    // The first half takes the assigned locations, the second the remaining ones, so a location
    // does not appear with both SEL values. The outer SELECT lets ORDER BY sort both halves as one
    // list.
    return SqlLinesText(
        {QStringLiteral("SELECT * FROM("), QStringLiteral("SELECT s.Standort_ID,Bezeichnung,1 SEL"),
         QStringLiteral("FROM tab_standorte s"),
         QStringLiteral("INNER JOIN systab_benutzer_standorte bs USING(Standort_ID)"),
         QStringLiteral("WHERE 1 AND"), QStringLiteral("Benutzer_ID=") + id,
         QStringLiteral("UNION SELECT Standort_ID,Bezeichnung,0 SEL"), QStringLiteral("FROM tab_standorte"),
         QStringLiteral("WHERE Standort_ID NOT IN(SELECT Standort_ID FROM "
                        "systab_benutzer_standorte WHERE Benutzer_ID=") +
             id + QStringLiteral(")"),
         QStringLiteral(") t"), QStringLiteral("ORDER BY Bezeichnung")});
}
