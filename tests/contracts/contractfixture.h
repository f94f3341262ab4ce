/*
 * Gives each contract test two database sessions: the static writers and readers go through
 * Conn(), while the program code under test works on the data module's connection, conn(). Tests
 * seed rows with the add functions, run the program, and compare the rows read back as plain text.
 * AfterStatement steps in between two statements of one session, so that a test can store a
 * competing row or break the connection at an exact point.
 */
#pragma once

// A workstation over the test database (data module, helper object, user 7) and small writers of
// contracts, runtime rows, prescriptions and visits in the form the program stores them.

#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "support/dbfixture.h"

#include <QStringList>

#include <functional>
#include <memory>

class ContractTest : public DbTest
{
protected:
    // The data module is built and connected before the helper, which is given its pointer;
    // TearDown releases the two in the opposite order.
    void SetUp() override
    {
        DbTest::SetUp();
        dm = std::make_unique<TDM>();
        dm->ADOConnection.Open(Params());
        helper = std::make_unique<TOstraHelperClass>(nullptr, dm.get());
        user.i_BenutzerID = 7;
        helper->SetBenutzer(&user);
        SetLoggedInUser(&user);
    }
    void TearDown() override
    {
        // A trigger is stored in the schema and not in a session, so closing the connection would
        // leave it active. IF EXISTS lets a test drop one itself.
        for (const QString& name : m_triggers)
            exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        // The login was given the address of the member user, so it is withdrawn before the
        // fixture goes away.
        SetLoggedInUser(nullptr);
        helper.reset();
        dm.reset();
    }

    TConnection& conn() { return dm->ADOConnection; }

    // The server's date of the program's session ("yyyy-mm-dd"), at noon.
    void setToday(const char* day)
    {
        // MySQL's session variable timestamp makes NOW() and CURDATE() stand still for conn()
        // until it is set again. Sessions such as Conn() keep the server's real time.
        conn().ExecSQL(
            QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1 12:00:00')").arg(QLatin1String(day)));
    }

    // A quoted literal, or NULL for nullptr.
    static QString q(const char* value)
    {
        return value ? QStringLiteral("'%1'").arg(QString::fromUtf8(value)) : QStringLiteral("NULL");
    }

    static void exec(const QString& sql) { Conn().ExecSQL(sql); }
    // A trigger that refuses the statement with "kaputt" (on the rows Condition picks), removed
    // after the test.
    void addFailingTrigger(const char* name, const char* event, const char* condition = "1")
    {
        // SIGNAL with state 45000 raises an error inside the trigger, so the statement that fired
        // it fails. The event is given with its table, as in "BEFORE UPDATE ON tab_vertraege", and
        // the condition may use the row, as in "NEW.Rezept_ID = 'VG00000002'".
        exec(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW BEGIN IF %3 THEN"
                            " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kaputt'; END IF; END")
                 .arg(QLatin1String(name), QLatin1String(event), QLatin1String(condition)));
        m_triggers << QString::fromLatin1(name);
    }
    static QVariant value(const QString& sql) { return Conn().SelectValue(sql); }
    // The first column of every row as text.
    static QStringList strings(const QString& sql)
    {
        QStringList out;
        for (const QVariantList& row : Conn().Select(sql).Rows)
            out << row.value(0).toString();
        return out;
    }

    // A bis of nullptr leaves the contract open-ended. The tests use status 0 for running, 1 for
    // ended and 2 for paused. With endetMitVO 12, a prescription used up on 3 June ends its
    // contract on the 11th; with 32 it ends on the last day of June.
    static void addContract(const char* id, const char* ab, const char* bis, int status = 0, int standort = 1,
                            const char* verordnung = nullptr, int endetMitVO = 0)
    {
        // Each arg() call fills the lowest markers still open, so the calls must stay in the order
        // of %1 to %7.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, GueltigAb, GueltigBis,"
                 " istFertig, Verordnung_ID, EndetMitVO) VALUES (%1, %2, 'KD00000001', %3, %4, %5, %6, %7)")
                 .arg(q(id))
                 .arg(standort)
                 .arg(q(ab), q(bis))
                 .arg(status)
                 .arg(q(verordnung))
                 .arg(endetMitVO));
    }

    // A field left out is stored as NULL, apart from the status. Designated initialisers must
    // follow the order of declaration, so moving a member breaks the calls that name it.
    struct Row
    {
        const char* status = "0";
        const char* ab = nullptr;
        const char* bis = nullptr;
        // Notice and renewal are codes of four digits: the tests use "0011" for a week, "0012" for
        // a month, "0013" for a year and "0032" for three months.
        const char* ki = nullptr;
        const char* vi = nullptr;
        const char* pb = nullptr;
        const char* pe = nullptr;
        // With "1" the daily check extends the contract by the pause: 1 May to 5 June is 35 days,
        // which moves an end of 2025-12-31 to 2026-02-04.
        const char* pm = nullptr;
    };
    // Rows written here carry 3 as Erfass_ID, while rows the daily check appends show 0, so the
    // last word of a rows() text tells the two apart.
    static void addRow(const char* id, int laufzeitID, const Row& r, int standort = 1)
    {
        // The nine strings of the last call fill %4 to %12 together. A reason for the pause is
        // stored just when the row has a pause start.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus,"
                 " VertragGueltigAb, VertragGueltigBis, KuendigungIntervall, VerlaengerungIntervall,"
                 " PauseBeginn, PauseEnde, PauseGrund, PauseModus, Erfass_Datum, Erfass_ID)"
                 " VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, '2024-01-01', 3)")
                 .arg(q(id))
                 .arg(standort)
                 .arg(laufzeitID)
                 .arg(q(r.status), q(r.ab), q(r.bis), q(r.ki), q(r.vi), q(r.pb), q(r.pe),
                      r.pb ? QStringLiteral("'2'") : QStringLiteral("NULL"), q(r.pm)));
    }

    // A Rehasport prescription with Anzahl units, valid up to bis, finished or cancelled.
    static void addPrescription(const char* id, int anzahl, const char* bis, int istFertig = 0,
                                const char* abgebrochen = nullptr)
    {
        exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl,"
                            " GueltigAb, GueltigBis, istFertig, AbgebrochenAm)"
                            " VALUES (%1, 1, 'KD00000001', 1, %2, '2025-01-01', %3, %4, %5)")
                 .arg(q(id))
                 .arg(anzahl)
                 .arg(q(bis))
                 .arg(istFertig)
                 .arg(q(abgebrochen)));
    }

    // rkv is the id of the prescription the visit counts towards. The daily check test passes 128
    // as leistung for an excused visit, which does not use up a unit.
    static void addVisit(const char* verlaufID, const char* rkv, const char* datum, int leistung = 2)
    {
        exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung)"
                            " VALUES (%1, 1, %2, %3, %4)")
                 .arg(q(verlaufID), q(rkv), q(datum))
                 .arg(leistung));
    }

    static void addService(const char* id, int slot, const char* bis)
    {
        // %2 stands twice, so the slot number serves as both Leistung_ID and Dienstleistung_ID.
        exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID,"
                            " Dienstleistung_ID, Typ, GueltigBis) VALUES (%1, 1, %2, %2, 2, %3)")
                 .arg(q(id))
                 .arg(slot)
                 .arg(q(bis)));
    }

    // "istFertig GueltigAb GueltigBis FertigDatum" of a contract.
    static QString contract(const char* id, int standort = 1)
    {
        // CONCAT_WS skips NULL arguments, so IFNULL puts "-" in their place and every word keeps
        // its position: a running contract without an end reads "0 2025-01-01 - -".
        return value(QStringLiteral(
                         "SELECT CONCAT_WS(' ', istFertig, IFNULL(GueltigAb, '-'), IFNULL(GueltigBis, '-'),"
                         " IFNULL(DATE(FertigDatum), '-')) FROM tab_vertraege"
                         " WHERE Rezept_ID = %1 AND StandortID = %2")
                         .arg(q(id))
                         .arg(standort))
            .toString();
    }

    // Its runtime rows, one "id status ab bis ki vi pb pe pm erfasst-von" text each.
    static QStringList rows(const char* id, int standort = 1)
    {
        // Sorted by row number, so last() is the row with the highest number.
        return strings(
            QStringLiteral(
                "SELECT CONCAT_WS(' ', Laufzeit_ID, LaufzeitStatus, IFNULL(VertragGueltigAb, '-'),"
                " IFNULL(VertragGueltigBis, '-'), IFNULL(KuendigungIntervall, '-'),"
                " IFNULL(VerlaengerungIntervall, '-'), IFNULL(PauseBeginn, '-'), IFNULL(PauseEnde, '-'),"
                " IFNULL(PauseModus, '-'), Erfass_ID)"
                " FROM tab_vertraege_laufzeit WHERE Vertrag_ID = %1 AND Standort_ID = %2"
                " ORDER BY Laufzeit_ID")
                .arg(q(id))
                .arg(standort));
    }

    // Every contract, runtime row and contract service, for comparing whole states.
    static QStringList everything()
    {
        // Each query sorts its rows, so two snapshots differ only when the selected data does, not
        // because the server returned the rows in another order.
        QStringList out;
        for (const char* sql :
             {"SELECT CONCAT_WS('|', Rezept_ID, StandortID, istFertig, GueltigAb, GueltigBis, FertigDatum, "
              "EndetMitVO)"
              " FROM tab_vertraege ORDER BY StandortID, Rezept_ID",
              "SELECT CONCAT_WS('|', Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, VertragGueltigAb,"
              " VertragGueltigBis, KuendigungIntervall, VerlaengerungIntervall, PauseBeginn, PauseEnde, "
              "PauseGrund,"
              " PauseModus, PauseKommentar, Erfass_Datum, Erfass_ID)"
              " FROM tab_vertraege_laufzeit ORDER BY Standort_ID, Vertrag_ID, Laufzeit_ID",
              "SELECT CONCAT_WS('|', Rezept_ID, Standort_ID, Leistung_ID, GueltigBis) FROM "
              "tab_vertrag_leistungen"
              " ORDER BY Standort_ID, Rezept_ID, Leistung_ID"})
            out << strings(QString::fromLatin1(sql));
        return out;
    }

    std::unique_ptr<TDM> dm;
    std::unique_ptr<TOstraHelperClass> helper;
    TOstraBenutzerClass user;
    QStringList m_triggers;
};

// Runs Fn once, right after the session's statement number After has completed.
struct AfterStatement
{
    // Counting starts with the first statement after construction. The hook captures this, so the
    // object must stay where it was built; the destructor puts the earlier hook back, which means
    // nested objects have to end in reverse order.
    AfterStatement(TConnection& c, int after, std::function<void()> fn) : conn(c), previous(c.AfterStatement)
    {
        conn.AfterStatement = [this, after, fn] {
            if (previous)
                previous();
            // done is set before fn runs, so statements that fn sends on the same connection
            // cannot start it again.
            if (!done && ++seen == after) {
                done = true;
                fn();
            }
        };
    }
    ~AfterStatement() { conn.AfterStatement = previous; }
    TConnection& conn;
    std::function<void()> previous;
    int seen = 0;
    // Tests check this afterwards to make sure the chosen statement was reached at all.
    bool done = false;
};
