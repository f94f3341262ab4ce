/*
 * Prepares the database and the program's global state for billing tests and offers helpers that
 * write and read the billing tables. SetUp builds on RecordTest, registers the modules, fixes the
 * clock and inserts the master data; TearDown takes the global parts back before the base class
 * cleans up. A test then adds a prescription, its visits and billing rows, runs a checker on them
 * and reads the outcome as text. Two database sessions are involved: the helpers use Conn(), the
 * program uses dm.ADOConnection.
 */
#pragma once

// Billing of Rehasport and Funktionstraining prescriptions: the main window at location 1 with
// the administrator (user 1), billing registered, the server's day fixed at Wednesday 12.03.2025,
// one active customer with a valid insurance card, a doctor, a provider IK and an insurer.

#include "billing/arstufen.h"
#include "billing/billingmodules.h"
#include "billing/form_errors.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrahelperclass.h"
#include "customers/recordfixture.h"
#include "prescriptions/prescriptionmodules.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>

#include <memory>

// A derived fixture that overrides SetUp or TearDown has to call this class's SetUp before its own
// steps and this TearDown after them.
class BillingTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        RegisterPrescriptionModules();
        RegisterBillingModules();
        // The global values are given a pointer to the connection; TearDown replaces it with
        // nullptr so that it is not kept beyond the test.
        GlobalDbValues().SetConnection(&dm.ADOConnection);
        GlobalDbValues().Reset();
        setToday(QStringLiteral("2025-03-12 10:30:00"));
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        // The keys of these rows are repeated as literals in addRezept and addKarte (MD00000001,
        // IK_lfd 1, 1234567, KV00000001) and have to be changed together with them.
        exec("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES ('MD00000001', 'Dr. Albers', "
             "'111111100')");
        exec("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung) VALUES "
             "(1, 1, 1, '512345678', 'IK Reha')");
        // The card added below belongs to the first insurer; no card of the second exists until a
        // test adds one.
        exec("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR) VALUES "
             "('1234567', 'AOK Test', '104212505'), ('7654321', 'BKK Test', '108012345')");
        addKarte(QStringLiteral("KV00000001"), QStringLiteral("1234567"));
    }
    void TearDown() override
    {
        delete SharedFormErrors();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
        // A set timestamp lasts as long as its session, so both sessions are returned to the real
        // clock while their connections are still in use.
        exec("SET timestamp = DEFAULT");
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        RecordTest::TearDown();
    }

    // Reads the text as UTF-8, so SQL literals may contain umlauts.
    static void exec(const char* sql) { Conn().ExecSQL(QString::fromUtf8(sql)); }
    static void exec(const QString& sql) { Conn().ExecSQL(sql); }

    // Setting the session variable timestamp freezes NOW() and CURDATE() at that moment; SYSDATE()
    // is not affected. The text is read in the session's time zone.
    void setToday(const QString& moment)
    {
        // Both sessions: the program's and the test's own.
        const QString sql = QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1')").arg(moment);
        exec(sql);
        dm.ADOConnection.ExecSQL(sql);
        OstraHelper->OstraDateTimeNow(true);
    }

    static void setLegacy(bool on)
    {
        // The option is kept as text, with -1 for on and 0 for off.
        GlobalDbValues().SetValue(QStringLiteral("opt_FixLegacyARFields"),
                                  on ? QStringLiteral("-1") : QStringLiteral("0"));
    }

    // An insurance card of the customer at location 1.
    static void addKarte(const QString& id, const QString& kasse)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                 "VersichertenNr, Familienname, Vorname, Strasse, Ortsname, PLZ, Geburtsdatum, "
                 "Versichertenstatus, Statusergaenzung, Gueltigkeit) VALUES ('%1', 1, 'KN00000001', "
                 "'%2', 'A123456789', 'Mann', 'Max', 'Hauptstr. 1', 'Dresden', '01067', '01011960', "
                 "'1000', '1', '1227')")
                 .arg(id, kasse));
    }

    // A Rehasport ("RR") or Funktionstraining ("FR") prescription that passes every check;
    // extra is a list of "column = value" for the row.
    static void addRezept(const QString& id, const QString& extra = QString())
    {
        const int kind = id.startsWith(QLatin1String("FR")) ? 2 : 1;
        // The validity from 01.09.2024 to 28.02.2026 spans the fixed day, and Anzahl 50 is the
        // number that GetArInfo reports.
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, BSNR, "
                 "KVK_ID, IK_lfd, Ausstellungsdatum, ErfassungDatum, GueltigAb, GueltigBis, Anzahl, "
                 "EinheitenUndLaufzeit, EmpfAnzProWoche, DurchfuehrungProWoche, RehaKatNr, RehaPosNr) "
                 "VALUES ('%1', 1, 'KN00000001', %2, 'MD00000001', '011111100', 'KV00000001', 1, "
                 "'2024-08-20', '2024-08-22 09:00:00', '2024-09-01', '2026-02-28', 50, 1, 2, 2, 1, "
                 "'604503')")
                 .arg(id)
                 .arg(kind));
        // Runs as a second statement, so extra may override any value inserted above. It goes into
        // the SQL as it is: text needs its own quotes, as in "AbgebrochenAm = '2025-03-01'".
        if (!extra.isEmpty())
            exec(QStringLiteral("UPDATE tab_rezepte SET %1 WHERE Rezept_ID = '%2'").arg(extra, id));
    }

    // A visit of the prescription; Leistung 2 attended, 0 absent.
    void addVisit(const QString& id, const QString& moment, int leistung = 2, bool signiert = false)
    {
        // Numbers the visits within a test: the first becomes BV00000001. GoogleTest creates a new
        // fixture object for each test, so the count starts again, and this member is why addVisit
        // is not static.
        const QString visit = QStringLiteral("BV%1").arg(++m_visits, 8, 10, QLatin1Char('0'));
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('%1', 1, '%2', '%3', %4)")
                .arg(visit, id, moment)
                .arg(leistung));
        if (signiert)
            exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS, "
                                "Erfassungszeitpunkt) VALUES ('%1', 1, 'sig', '%2')")
                     .arg(visit, moment));
    }

    // A billing row: stage, AR_Bis, AR_Datum, receipt and invoice number, unit price in cents,
    // attendances.
    static void addAR(const QString& id, const QString& stufe, const QString& bis, const QString& datum,
                      const QString& bn = QString(), const QString& rn = QString(), int ep = 0, int atn = 0,
                      const QString& storno = QString())
    {
        // Adds the quotes itself, because NULL must stand without them: 00000001 becomes
        // '00000001' and an empty string becomes NULL. The placeholders %5, %6 and %9 therefore
        // have no quotes in the statement.
        const auto lit = [](const QString& s) {
            return s.isEmpty() ? QStringLiteral("NULL") : "'" + s + "'";
        };
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, BN, "
                 "RN, EP, ATN, Storno) VALUES ('%1', 1, '%2', '%3', '%4', 1, %5, %6, %7, %8, %9)")
                 .arg(id, bis, stufe, datum, lit(bn), lit(rn))
                 .arg(ep)
                 .arg(atn)
                 .arg(lit(storno)));
    }

    // A column of the prescription, "NULL" for none.
    static QString rezeptValue(const QString& id, const char* column)
    {
        // The column name is inserted unquoted, and a missing row is not the same as a NULL
        // column, so the prescription should exist.
        return value(QStringLiteral("SELECT IFNULL(%1,'NULL') FROM tab_rezepte WHERE Rezept_ID='%2'")
                         .arg(QLatin1String(column), id));
    }

    // The rows of tab_rezepte_ar of the prescription as "Stufe AR_Bis BN", ordered.
    static QStringList arRows(const QString& id)
    {
        // For a row without a receipt number the last part is "-". Rows with the same AR_Bis are
        // ordered by the text of their stage, which keeps comparisons stable.
        QStringList rows;
        for (const auto& r :
             Conn()
                 .Select(QStringLiteral("SELECT Stufe, AR_Bis, IFNULL(BN,'-') FROM tab_rezepte_ar WHERE "
                                        "Rezept_ID = '%1' ORDER BY AR_Bis, Stufe")
                             .arg(id))
                 .Rows)
            rows << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toDate().toString(Qt::ISODate) +
                        QLatin1Char(' ') + r.value(2).toString();
        return rows;
    }

    // Days as the user reads them.
    static QStringList days(const QList<TDateTime>& ds)
    {
        QStringList out;
        for (const TDateTime d : ds)
            out << DateToStr(d);
        return out;
    }

    // The caller owns the checker. The location is fixed at 1, and the ID may be one without any
    // rows.
    std::unique_ptr<TCheckArAbrechnung> checker(const QString& id)
    {
        return std::make_unique<TCheckArAbrechnung>(nullptr, id, 1);
    }

    static void settle()
    {
        // Processing events alone does not carry out deleteLater() here, so the deferred deletions
        // are sent explicitly afterwards, for all objects.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    int m_visits = 0;
};
