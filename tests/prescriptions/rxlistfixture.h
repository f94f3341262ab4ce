/*
 * Sets up what tests of prescription lists share: the lookup data module, the registered customer
 * record and the server's day, and takes them down again in reverse. The row helpers write
 * straight into the tables through Conn(), so none of the program's own forms or checks are
 * involved. The ids a test passes tie the rows together: kunde gives the customer id that rezept
 * takes, and the prescription id goes on to besuche and abrechnung. A test then opens a list and
 * compares it by means of ids and gotoRezept.
 */
#pragma once

// The prescription fixture with the customer record registered (the lists open customers and
// prescriptions in it) and helpers that store customers, prescriptions, visits and billing rows
// relative to the server's date.

#include "core/data/dm_globallookup.h"
#include "core/mainwindow/navigation.h"
#include "customers/record/kundenstammdaten.h"
#include "prescriptionfixture.h"

#include <QDate>

// lookup and today get their values in SetUp, so day() and besuche() work only after it. The
// static helpers need just the open connection.
class RxListTest : public PrescriptionTest
{
protected:
    void SetUp() override
    {
        PrescriptionTest::SetUp();
        // The module is given the address of dm, so the base's SetUp has to come first. If the
        // lookup data fails to load, SetUp ends here and the test body does not run.
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        RegisterCustomerRecordModules();
        // The day comes from the server because the helpers' SQL uses CURDATE(); the clock of the
        // test machine could name another day.
        today = Conn().SelectValue(QStringLiteral("SELECT CURDATE()")).toDate();
    }
    void TearDown() override
    {
        // The window goes before the lookup data, and both go before the base takes down the dm
        // that lookup points to. The class and its hooks are then unregistered by name, so that
        // the next SetUp starts without them.
        window.reset();
        lookup.reset();
        UnRegisterClass(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        PrescriptionTest::TearDown();
    }

    static void exec(const QString& sql) { Conn().ExecSQL(sql); }

    // The server's date moved by days, as an SQL date literal.
    QString day(int offset) const
    {
        // The quotes are part of the result, so it goes into a statement as it is: with today at
        // 2025-03-12, day(-3) gives '2025-03-09' in single quotes.
        return QLatin1Char('\'') + today.addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) +
               QLatin1Char('\'');
    }

    // Mind the order of the arguments: name2 comes before name1, while the INSERT fills Name_1
    // first.
    static void kunde(const QString& id, const QString& name2, const QString& name1, int aktiv = 1,
                      int standort = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) "
                 "VALUES ('%1', %2, 1, '%3', '%4', %5)")
                 .arg(id)
                 .arg(standort)
                 .arg(name1, name2)
                 .arg(aktiv));
        exec(QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('%1', %2)")
                 .arg(id)
                 .arg(standort));
    }

    // A prescription with everything billing needs, unless the extra assignments say otherwise.
    static void rezept(const QString& id, const QString& kundenId, int anzahl, const QString& set = QString(),
                       int standort = 1)
    {
        // The kind follows the id: FR gives 2, any other prefix 1. Issued 40 days ago and valid
        // from 30 days ago to 300 days ahead, the prescription is current today. The doctor, the
        // card and the IK are only written as keys; their rows are not created here.
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                 "Arzt_ID, BSNR, KVK_ID, IK_lfd, RehaKatNr, RehaPosNr, DurchfuehrungProWoche, GueltigAb, "
                 "GueltigBis, Ausstellungsdatum) VALUES ('%1', %2, '%3', %4, %5, 'MD00000001', "
                 "'381234567', 'KV00000001', 1, 1, '54410', 2, CURDATE() - INTERVAL 30 DAY, "
                 "CURDATE() + INTERVAL 300 DAY, CURDATE() - INTERVAL 40 DAY)")
                 .arg(id)
                 .arg(standort)
                 .arg(kundenId)
                 .arg(id.startsWith(QLatin1String("FR")) ? 2 : 1)
                 .arg(anzahl));
        // The assignments run as an UPDATE after the INSERT, so they can override any default, for
        // instance "Anzahl = 10, BSNR = NULL". The location in the condition leaves a prescription
        // with the same id elsewhere alone.
        if (!set.isEmpty())
            exec(QStringLiteral("UPDATE tab_rezepte SET %1 WHERE Rezept_ID = '%2' AND StandortID = %3")
                     .arg(set, id)
                     .arg(standort));
    }

    // Visits of a prescription, one a day back from the day before yesterday (service 2: attended).
    void besuche(const QString& rezeptId, int count, int leistung = 2, int standort = 1)
    {
        // With today at 2025-03-12, a count of 3 stores visits on 10, 9 and 8 March, each at
        // 10:00. A count of 0 stores nothing.
        for (int i = 0; i < count; ++i)
            besuch(rezeptId, today.addDays(-2 - i).toString(QStringLiteral("yyyy-MM-dd 10:00:00")), leistung,
                   standort);
    }

    static void besuch(const QString& rezeptId, const QString& datum, int leistung = 2, int standort = 1)
    {
        // The counter runs on through all tests of the process, which keeps the visit keys
        // distinct (BV00000001, BV00000002 and so on). A test should therefore not expect a
        // particular key.
        static int number = 0;
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV%1', %2, '%3', '%4', %5)")
                .arg(++number, 8, 10, QLatin1Char('0'))
                .arg(standort)
                .arg(rezeptId, datum)
                .arg(leistung));
    }

    // arBis goes into the statement without quotes, so it has to be an SQL expression such as NULL
    // or a result of day(); stufe is plain text and gets its quotes here.
    static void abrechnung(const QString& rezeptId, const QString& stufe, const QString& arBis,
                           int standort = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd) "
                 "VALUES ('%1', %2, %3, '%4', CURDATE(), 1)")
                 .arg(rezeptId)
                 .arg(standort)
                 .arg(arBis, stufe));
    }

    // The prescriptions a list shows, in its order.
    static QStringList ids(TDataSet& list, const char* field = "Rezept_ID")
    {
        QStringList out;
        // A closed list counts as an empty one, so a test can compare without opening it first.
        if (!list.Active())
            return out;
        // Reading the rows moves the list's cursor. The bookmark brings it back, so a check does
        // not change which prescription is selected.
        const TBookmark here = list.GetBookmark();
        for (list.First(); !list.Eof(); list.Next())
            out << list.FieldByName(QString::fromLatin1(field)).AsString();
        if (here)
            list.GotoBookmark(here);
        return out;
    }

    // Moves the list to the row of a prescription.
    static bool gotoRezept(TDataSet& list, const QString& id)
    {
        return list.Locate(QStringLiteral("Rezept_ID"), id);
    }

    std::unique_ptr<TDM_GlobalLookup> lookup;
    QDate today;
};
