/*
 * Checks what the seed puts into a database: the administrator's login, the first user group, the
 * first location with its configuration, the global values, and the lookup lists with the calendar
 * table. The fixture prepares the database and then loads the seed, so each test body starts from
 * seeded rows and reads them over the connection Conn() returns. Logins go through one helper that
 * calls the program's own check and keeps its code together with the user's allowed locations. The
 * expected values are written out here, so a change to the seed has to be matched in these tests.
 */
#include "core/startup/logincheck.h"
#include "core/data/ostrabenutzerclass.h"
#include "support/dbfixture.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDomDocument>
#include <QMap>

namespace {

struct LoginResult
{
    int code = -1;
    // Stays empty unless the login succeeded, so it can only be compared after the code has been
    // checked.
    QString standorte;
};

// The program's own login check on the seeded data.
LoginResult loginCheck(TConnection& c, const QString& user, const QString& password, int standortId)
{
    // A new user object for each call, so that nothing an earlier login filled in can show up in
    // the next result.
    TOstraBenutzerClass benutzer;
    const int code = LoginCheck(c, benutzer, user, password, standortId);
    return LoginResult{code, code == lrOK ? benutzer.AllowedStandortIDsText() : QString()};
}

class Seed : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the seed would be loaded after a setup that had already failed.
        if (!HasFatalFailure())
            LoadSeed();
    }
};

TEST_F(Seed, AdministratorPassesTheLoginCheck)
{
    const struct
    {
        const char* user;
        // A QString rather than a plain literal, because one case passes a null password; it must
        // give 3 like a wrong one. The cases with quotes and a backslash must also end as a wrong
        // password, neither altering the SQL nor breaking it.
        QString password;
        int location;
        int code;
    } cases[] = {
        {"admin", QStringLiteral("admin"), 1, 0},
        {"ADMIN", QStringLiteral("admin"), 1, 0},    // names compare ignoring case
        {"admin", QStringLiteral("  admin "), 1, 0}, // the server hashes the trimmed text
        {"admin", QStringLiteral("admin"), 7, 0},    // supervisor: any location
        {"admin", QStringLiteral("Admin"), 1, 3},
        {"admin", QString(), 1, 3},
        {"admin", QStringLiteral("admin\" OR \"1\"=\"1"), 1, 3},
        {"admin", QStringLiteral("adm\\in"), 1, 3},
        {"nobody", QStringLiteral("admin"), 1, 3},
    };
    for (const auto& c : cases) {
        const LoginResult r = loginCheck(Conn(), QLatin1String(c.user), c.password, c.location);
        EXPECT_EQ(r.code, c.code) << c.user << " / " << c.password.toStdString() << " @ " << c.location;
        // Only a successful login has a location list. The supervisor's login at location 7 is
        // expected to list "1" as well: being let in anywhere does not lengthen the list.
        if (r.code == 0) {
            EXPECT_EQ(r.standorte, QStringLiteral("1"));
        }
    }

    // Rows.value(0) yields an empty list when user 1 is missing, so the size check below stops the
    // test before at() would read out of range.
    const QVariantList admin =
        Conn()
            .Select(QStringLiteral("SELECT Passwort, IstAdmin, Supervisor, Loeschrechte, Aenderrechte "
                                   "FROM systab_benutzer WHERE Benutzer_ID = 1"))
            .Rows.value(0);
    ASSERT_EQ(admin.size(), 5);
    // The column holds the MD5 as hex text. toHex() writes lower-case digits and the comparison is
    // case-sensitive, so a hash seeded in capitals would fail.
    EXPECT_EQ(admin.at(0).toString(),
              QString::fromLatin1(QCryptographicHash::hash("admin", QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(admin.at(1).toInt(), 1);
    EXPECT_EQ(admin.at(2).toInt(), 1);
    // One bit for each right: 1 + 2 + 4 + 8 + 16 = 31.
    EXPECT_EQ(admin.at(3).toInt(), 31); // all five delete rights
    EXPECT_EQ(admin.at(4).toInt(), 3);  // both change rights
}

// The seeded group lets ordinary users in at location 1, and only there.
TEST_F(Seed, GroupOfLocationOneAdmitsItsMembers)
{
    TConnection& c = Conn();
    c.ExecSQL(QStringLiteral(
        "INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Passwort, Benutzergruppen_ID, gueltig_von) "
        "VALUES (2, 'theke', MD5('geheim'), 1, CURDATE())"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (2, 1)"));
    EXPECT_EQ(loginCheck(c, QStringLiteral("theke"), QStringLiteral("geheim"), 1).code, 0);
    // The user has no row for location 2 yet, which gives code 2.
    EXPECT_EQ(loginCheck(c, QStringLiteral("theke"), QStringLiteral("geheim"), 2).code, 2);
    c.ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (2, 2)"));
    // With the row added the code moves from 2 to 8: assigning the user to a location is not
    // enough while the group does not admit its members there.
    EXPECT_EQ(loginCheck(c, QStringLiteral("theke"), QStringLiteral("geheim"), 2).code, 8);
}

TEST_F(Seed, FirstLocationAndItsConfiguration)
{
    TConnection& c = Conn();
    const TSqlRows locations = c.Select(QStringLiteral(
        "SELECT Standort_ID, BezeichnungKurz\r\nFROM tab_standorte\r\nORDER BY BezeichnungKurz ASC"));
    // Fatal, because the next lines index the first row directly.
    ASSERT_EQ(locations.Rows.size(), 1);
    EXPECT_EQ(locations.Rows[0][0].toInt(), 1);
    EXPECT_EQ(locations.Rows[0][1].toString(), QStringLiteral("Standort 1"));

    // The reader also accepts a location-0 row; there must be exactly one candidate.
    const TSqlRows ini = c.Select(QStringLiteral("SELECT Data FROM systab_ini WHERE Standort_ID IN(0,1)"));
    ASSERT_EQ(ini.Rows.size(), 1);
    QDomDocument doc;
    // The explicit bool() accepts both forms of setContent, the one returning bool and the one in
    // Qt 6 returning a result object.
    ASSERT_TRUE(bool(doc.setContent(ini.Rows[0][0].toString())));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("configuration"));
    // A missing element comes back as a null element whose attribute is an empty string, so a gap
    // in the path fails the comparison instead of crashing.
    EXPECT_EQ(root.firstChildElement(QStringLiteral("Jingle"))
                  .firstChildElement(QStringLiteral("sounddevice"))
                  .attribute(QStringLiteral("VALUE")),
              QStringLiteral("auto"));
    QMap<QString, QString> checkIn;
    for (QDomElement e = root.firstChildElement(QStringLiteral("CheckIn")).firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        checkIn[e.tagName()] = e.attribute(QStringLiteral("VALUE"));
    const QMap<QString, QString> defaults = {
        {QStringLiteral("OnlyErrorJingles"), QStringLiteral("False")},
        {QStringLiteral("Ignore_Kurszeit"), QStringLiteral("True")},
        {QStringLiteral("MaxMin_vor_Kurs"), QStringLiteral("30")},
        {QStringLiteral("MaxMin_nach_Kurs"), QStringLiteral("30")},
        {QStringLiteral("NoWarnQuery"), QStringLiteral("False")},
        {QStringLiteral("AlwaysToFront"), QStringLiteral("False")},
        {QStringLiteral("AlwaysIntoInfopanel"), QStringLiteral("False")},
        {QStringLiteral("ZertKursMsg"), QStringLiteral("False")},
        {QStringLiteral("WarnOutOfUnits"), QStringLiteral("True")},
        {QStringLiteral("WarnVisitsInWeek"), QStringLiteral("True")},
        {QStringLiteral("InfoVRE"), QStringLiteral("False")},
    };
    // Comparing whole maps catches a setting that is missing, changed or added, so a new CheckIn
    // entry in the seed needs its line above.
    EXPECT_EQ(checkIn, defaults);
}

TEST_F(Seed, GlobalValuesAreGlobalAndLeaveTheDailyRunDue)
{
    TConnection& c = Conn();
    const TSqlRows rows =
        c.Select(QStringLiteral("SELECT name, value, Standort_ID FROM systab_global_values"));
    QMap<QString, QString> values;
    for (const QVariantList& r : rows.Rows) {
        EXPECT_EQ(r.at(2).toInt(), 0) << r.at(0).toString().toStdString();
        values[r.at(0).toString()] = r.at(1).toString();
    }
    // value() gives an empty string for an unknown name, so here and for the flags below a missing
    // row fails just as a wrong value does.
    EXPECT_EQ(values.value(QStringLiteral("RezeptGebuehr")), QStringLiteral("10.00"));
    for (const char* flag : {"opt_FixLegacyARFields", "Ignore_WGP_KM", "Ignore_Hausbesuch",
                             "Ignore_KVK_GueltigBis", "Ignore_Genehmigung", "Ignore_AnzahlProWoche"})
        EXPECT_EQ(values.value(QLatin1String(flag)), QStringLiteral("0")) << flag;
    // Asks for the name itself, since value() could not tell a missing row from an empty one.
    EXPECT_FALSE(values.contains(QStringLiteral("VertraegeLaufzeitCheckDate")));
}

// Every list the login loads opens, and the lists no screen maintains have their rows.
TEST_F(Seed, LookupListsTheLoginLoads)
{
    TConnection& c = Conn();
    for (const char* sql : {
             "SELECT Ort_ID,PLZ,Ort FROM tab_orte",
             "SELECT bv.*, dl.* FROM tab_bankverbindungen bv INNER JOIN tab_vertrag_dienstleister dl "
             "ON (bv.Standort_ID = 1 AND (bv.BK_ID = dl.BK1_ID or bv.BK_ID = dl.BK2_ID or bv.BK_ID = "
             "dl.BK3_ID))",
             "select * from (SELECT 0 Kosten_Grund, \"(sonstige Kosten)\" Bezeichnung UNION SELECT "
             "Kosten_Grund, "
             "Bezeichnung FROM tab_vertraege_kostengruende ORDER BY Kosten_Grund) query",
             "SELECT hmkr.*,LEFT(RehaPosNr,1) RehaPosNrLEFT FROM tab_hmk_rehakatalog hmkr",
             "SELECT IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung FROM tab_iknummern",
             "SELECT KassenNr,KK_Name FROM tab_krankenkassen_daten WHERE istArchiv=0",
             "SELECT Bereich_ID, Kat_ID, Kategorie FROM tab_etk_kategorien",
         }) {
        // Only running without an error counts here; an empty result passes.
        EXPECT_NO_THROW(c.Select(QLatin1String(sql))) << sql;
    }

    auto column = [&](const char* sql) {
        QStringList out;
        for (const QVariantList& r : c.Select(QLatin1String(sql)).Rows)
            out << r.at(0).toString();
        return out;
    };
    EXPECT_EQ(column("SELECT Anrede FROM tab_anreden ORDER BY Anrede_ID"),
              (QStringList{QStringLiteral("Herr"), QStringLiteral("Frau"), QStringLiteral("Firma")}));
    EXPECT_EQ(column("SELECT Titel FROM tab_titel ORDER BY Titel_ID").size(), 3);
    EXPECT_EQ(column("SELECT CONCAT(RezeptArtID, RezeptArtKurz) FROM tab_rezeptarten ORDER BY RezeptArtID"),
              (QStringList{QStringLiteral("1RR"), QStringLiteral("2FR"), QStringLiteral("3PR"),
                           QStringLiteral("5ER")}));
    // Only the first three are fixed; the seed may hold more kinds of contact.
    EXPECT_EQ(column("SELECT Kontaktart FROM tab_kontaktart ORDER BY Kontaktart_ID LIMIT 3"),
              (QStringList{QStringLiteral("Telefon"), QStringLiteral("Mobil"), QStringLiteral("E-Mail")}));
    EXPECT_EQ(column("SELECT Land FROM tab_laender"), QStringList{QStringLiteral("Deutschland")});

    // One word list per usage period, in the order of the period values.
    const QString enumType =
        c
            .SelectValue(QStringLiteral(
                "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                "AND TABLE_NAME = 'tab_vertrag_leistungen' AND COLUMN_NAME = 'DPZ_Art'"))
            .toString();
    // Cuts the enum(' in front (6 characters) and the ') at the end (2). For enum('a','b'), 13
    // characters long, mid(6, 5) leaves a','b, which splits into a and b.
    QStringList periods = enumType.mid(6, enumType.size() - 8).split(QStringLiteral("','"));
    EXPECT_EQ(column("SELECT Intervall_Art FROM tab_intervalle_bez ORDER BY Intervall_Art"), periods);
    EXPECT_EQ(column("SELECT COUNT(*) FROM tab_intervalle_bez WHERE Uebrig LIKE ' %' OR Uebrig IS NULL"),
              QStringList{QStringLiteral("0")});

    // The calendar table covers 2000 to 2099 without gaps.
    const QVariantList bounds =
        c.Select(
             QStringLiteral("SELECT (SELECT CAST(MIN(Datum) AS DATETIME) FROM tab_lookup_date) MinLookupDate"
                            ",(SELECT CAST(MAX(Datum) AS DATETIME) FROM tab_lookup_date) MaxLookupDate"
                            ",(SELECT COUNT(*) FROM tab_lookup_date) Tage"))
            .Rows.value(0);
    ASSERT_EQ(bounds.size(), 3);
    EXPECT_EQ(bounds.at(0).toDate(), QDate(2000, 1, 1));
    EXPECT_EQ(bounds.at(1).toDate(), QDate(2099, 12, 31));
    // daysTo leaves out the first day, hence the + 1: 36524 + 1 = 36525 days, 100 years with 25
    // leap days. With both ends checked above, a missing day shows as a lower count, provided no
    // date is stored twice.
    EXPECT_EQ(bounds.at(2).toLongLong(), QDate(2000, 1, 1).daysTo(QDate(2099, 12, 31)) + 1);
}

} // namespace
