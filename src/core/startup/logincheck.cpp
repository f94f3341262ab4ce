/*
 * Decides whether a user may log in at a location and turns a refusal into a message. One query
 * fetches the user's row together with computed columns for password, validity dates, location and
 * group; the checks then run in a fixed order and the first that fails sets the result code. The
 * user object is filled after the last check, so a refused login leaves it as it was. The short
 * form of LoginCheck supplies the shared connection and the logged-in user object, and
 * ShowLoginError takes the code that comes back.
 */
#include "core/startup/logincheck.h"

#include "core/data/crypto.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

namespace {

// Built at run time and never stored. Changing seed or multiplier makes stored passwords of the
// older form unusable.
QByteArray legacySalt()
{
    quint8 state = 0x2B;
    QByteArray salt;
    salt.reserve(32);
    for (int i = 0; i < 32; ++i) {
        // The cast keeps the state modulo 256, so the sequence is the same on every run and
        // platform.
        state = quint8(state * 0x3D + 1);
        // The bytes range from 32 to 159. Those above 127 are not ASCII, so the salt has to stay a
        // byte array and not pass through a text conversion.
        salt.append(char((state & 0x7F) + 32));
    }
    return salt;
}

} // namespace

// The password is hashed as Windows-1252 bytes with the salt after it, so "ü" counts as the single
// byte FC; as UTF-8 it would be two bytes and give another hash. The 16 bytes of the MD5 become 32
// hex digits.
QString HashPassword(const QString& Passwort)
{
    return QString::fromLatin1(Base16Encode(MD5Stream(ToWin1252(Passwort) + legacySalt())));
}

int LoginCheck(TConnection& Connection, TOstraBenutzerClass& User, const QString& Benutzername,
               const QString& Passwort, int StandortID)
{
    const QString loc = QString::number(StandortID);
    TADOQuery q(&Connection);
    q.SQL.Add(QStringLiteral("SELECT b.*"));
    // The server hashes the trimmed password, while the two other comparisons below use it exactly
    // as typed.
    q.SQL.Add(QStringLiteral(",MD5(") + sqlfString(Passwort.trimmed(), true) + QStringLiteral(") MD5PWD"));
    q.SQL.Add(QStringLiteral(",(SELECT CAST(COUNT(*) AS CHAR) FROM systab_benutzer_standorte z "
                             "WHERE z.Benutzer_ID=b.Benutzer_ID AND z.Standort_ID=") +
              loc + QStringLiteral(") erlaubt"));
    // Gives the assigned locations as one list: a user with locations 7 and 3 gets "3,7". Without
    // assignments the inner select yields NULL, which becomes -1.
    q.SQL.Add(QStringLiteral(",IFNULL((SELECT GROUP_CONCAT(Standort_ID ORDER BY Standort_ID SEPARATOR \",\") "
                             "FROM systab_benutzer_standorte WHERE Benutzer_ID=b.Benutzer_ID "
                             "GROUP BY Benutzer_ID),-1) Standorte"));
    q.SQL.Add(QStringLiteral(",(gueltig_von<=CURDATE()) gv"));
    // Both dates are inclusive: an account whose gueltig_bis is today still gets in, and NULL
    // there means no end.
    q.SQL.Add(QStringLiteral(",((gueltig_bis IS NULL) OR (gueltig_bis>=CURDATE())) gb"));
    q.SQL.Add(QStringLiteral(",(SELECT COUNT(*) FROM systab_benutzergruppen g WHERE g.Standort_ID=") + loc +
              QStringLiteral(" AND g.Benutzergruppe_ID=b.Benutzergruppen_ID) hatBG"));
    q.SQL.Add(QStringLiteral("FROM systab_benutzer b"));
    q.SQL.Add(QStringLiteral("WHERE Benutzername=") + sqlfString(Benutzername, true));
    q.Open();

    if (q.RecordCount() == 0)
        return lrFalscheDaten;
    // An ambiguous name is refused before any password is compared, since the row to check against
    // would be arbitrary.
    if (q.RecordCount() > 1)
        return lrNameMehrfach;

    auto f = [&q](const char* name) -> TField& { return q.FieldByName(QString::fromLatin1(name)); };
    const bool supervisor = f("Supervisor").AsInteger() == 1;

    const QString stored = f("Passwort").AsString();
    // The stored value may match in any of three forms: the typed text itself, the salted hash or
    // the server's MD5. This comes before the account checks, so a wrong password on a locked
    // account reports wrong login data, not the lock.
    if (f("Passwort").IsNull() ||
        (stored != Passwort && stored != HashPassword(Passwort) && stored != f("MD5PWD").AsString()))
        return lrFalscheDaten;
    if (f("gesperrt").AsInteger() != 0)
        return lrGesperrt;
    if (f("gv").AsInteger() == 0)
        return lrNochNichtAktiv;
    if (f("gb").AsInteger() == 0)
        return lrNichtMehrAktiv;
    // Any assignment counts, however many rows state it.
    if (f("erlaubt").AsString().toInt() < 1 && !supervisor)
        return lrStandortVerweigert;

    const int group = f("Benutzergruppen_ID").AsInteger();
    const bool admin = f("IstAdmin").AsInteger() == 1;
    // The two exemptions are separate: a supervisor skips the location check, an admin the two
    // group checks. A supervisor in group 0 who is not an admin passes the location check and is
    // refused here.
    if (group == 0 && !admin)
        return lrKeineBenutzergruppe;
    if (f("hatBG").AsInteger() == 0 && !admin)
        return lrGruppeNichtAmStandort;

    User.i_BenutzerID = f("Benutzer_ID").AsInteger();
    User.str_Benutzername = f("Benutzername").AsString();
    User.i_BenutzergruppenID = group;
    User.b_istAdmin = admin;
    User.FistSupervisor = supervisor;
    User.str_Vorname = f("Vorname").AsString();
    User.str_Nachname = f("Nachname").AsString();
    User.str_MitarbeiterID = f("Mitarbeiter_ID").AsString();
    User.SetAllowedStandortIDsText(f("Standorte").AsString());
    // Keeps the list from ever being empty, with the same -1 the query uses for no assignments.
    if (User.FAllowedStandortIDs.isEmpty())
        User.FAllowedStandortIDs = QStringList{QStringLiteral("-1")};
    User.str_IPAdresse = f("IP_Adresse").AsString();
    User.Loeschrechte = TLoeschrechte::FromBits(f("Loeschrechte").AsLargeInt());
    User.Aenderrrechte = TAenderrechte::FromBits(f("Aenderrechte").AsLargeInt());
    return lrOK;
}

// Throws when the data module or the user object does not exist yet, so both must be set up before
// the login is checked.
int LoginCheck(const QString& Benutzername, const QString& Passwort, int StandortID)
{
    if (!DM)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    TOstraBenutzerClass* user = LoggedInUser();
    if (!user)
        throw Exception(QStringLiteral("Kein Benutzerobjekt vorhanden."));
    return LoginCheck(DM->ADOConnection, *user, Benutzername, Passwort, StandortID);
}

void ShowLoginError(int Code)
{
    QString text;
    TMsgDlgType type = mtInformation;
    switch (Code) {
    case lrFalscheDaten:
        text = QStringLiteral("Fehlerhafte Logindaten!");
        break;
    case lrGesperrt:
        text = QStringLiteral("Der Zutritt ist ihnen nicht gestattet!");
        type = mtError;
        break;
    case lrNochNichtAktiv:
        text = QStringLiteral("Ihr Benutzerkonto ist noch nicht aktiv!");
        break;
    case lrNichtMehrAktiv:
        text = QStringLiteral("Ihr Benutzerkonto ist nicht mehr aktiv!");
        break;
    case lrKeineBenutzergruppe:
        text = QStringLiteral("Sie sind keiner Benutzergruppe zugeordnet!\n\r\n\r"
                              "Wenden Sie sich an einen administrativen\n\r"
                              "Benutzer in Ihrem Unternehmen!");
        type = mtError;
        break;
    case lrGruppeNichtAmStandort:
        text = QStringLiteral("Die zugewiesende Benutzergruppe gibt es an diesem Standort nicht!");
        break;
    case lrNameMehrfach:
        text = QStringLiteral("Der Benutzername ist mehrfach vorhanden, informieren Sie einen Admin!");
        type = mtError;
        break;
    // lrOK and codes without a text of their own end here without a message.
    default:
        return;
    }
    MessageDlg(text, type, mbOK);
}

void ShowLocationDenied(const QString& Standort)
{
    if (Standort.isEmpty())
        ShowMessage(QStringLiteral("Sie haben keine Zugriffsberechtigung für diesen Standort!"));
    else
        ShowMessage(QStringLiteral("Sie haben keine Zugriffsberechtigung für den Standort ") + Standort +
                    QStringLiteral("!"));
}
