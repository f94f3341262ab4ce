// The provision for an outside billing system as a method of the billing run: the client id, the
// card rules, the catalogue price of each visit's day, and all or nothing with the billing.
#include "billing/billingrun.h"
#include "billing/transfer/bereitstellungexternrun.h"
#include "billing/transfer/transfermodules.h"
#include "billingfixture.h"
#include "core/data/globaldbvalues.h"

#include <gtest/gtest.h>

namespace {

// What one run gave back: the return value of Ausfuehren, the message of an exception that left
// it, and the hints joined in the order they came. After an exception Ok keeps its false, so a
// test can check Ok and Error independently.
struct Outcome
{
    bool Ok = false;
    QString Error;
    QString Hints;
};

} // namespace

// Adds the client id to the billing fixture. GlobalDbValues is shared beyond the single test, so
// SetUp points it at this fixture's connection and TearDown takes the pointer away again.
class ExternalProvisionRun : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        RegisterTransferModules();
        // Ten characters, QV and eight digits: the form the run accepts. The fault cases below
        // shorten this value, change its first letter or delete the row.
        exec(QStringLiteral(
            "INSERT INTO systab_global_values (name, value) VALUES ('Mandant_ID','QV00000042')"));
        GlobalDbValues().SetConnection(&Conn());
        // Reset comes after the insert, so that nothing held from an earlier test can answer in
        // place of the new row.
        GlobalDbValues().Reset();
    }
    void TearDown() override
    {
        // Undone before the base fixture tears down, so the shared object does not keep pointing
        // at a connection that is no longer this test's.
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
        BillingRunFixture::TearDown();
    }

    // Builds a fresh run for the given entries and calls the outside provision on it. The
    // exception is turned into text here, so a test can compare a failed run by its message; the
    // default kind 1 is the one the prescriptions of these tests are billed under.
    Outcome run(const QStringList& Entries, int RezeptArtID = 1)
    {
        TAbrechnungslauf L(&Conn());
        L.SetIK(QStringLiteral("123456789"));
        L.RezeptArtID = RezeptArtID;
        L.IK_Modus = 1;
        L.BisDatum = EncodeDate(2024, 3, 31);
        // A fixed time instead of the clock: the first test expects it to the second as
        // Bereitstellung_Datum.
        L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
        L.RezeptIdListe = Entries;
        Outcome o;
        // The hints are appended without a separator, so the tests look for a text inside them and
        // do not compare the whole.
        L.OnHinweis = [&o](const QString& t) { o.Hints += t; };
        try {
            o.Ok = L.Ausfuehren(AbrMethodeExtern);
        } catch (const Exception& e) {
            o.Error = e.Message();
        }
        return o;
    }

    // The table name goes into the SQL text as it is, so pass a literal and no value from data.
    static qint64 count(const char* Table)
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(Table))
            .toLongLong();
    }

    // LfdNr|day|price|text of the prescription's visit rows.
    static QStringList leistungen(const QString& Rezept_ID)
    {
        QStringList out;
        const TSqlRows rows = Conn().Select(
            QStringLiteral("SELECT LfdNr, Leistung_Datum, EinzelPreis, Bezeichnung, Leistung_PosNr, Menge "
                           "FROM tab_ars_leistungen WHERE Rezept_ID=%1 ORDER BY LfdNr")
                .arg(Conn().Literal(Rezept_ID)));
        // After the text follow the position number and the quantity. Price and quantity are
        // written with two decimals, so a stored 15 compares as 15.00 whatever the column type
        // returns.
        for (const QVariantList& r : rows.Rows)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(r[0].toString(), r[1].toDate().toString(Qt::ISODate),
                            QString::number(r[2].toDouble(), 'f', 2), r[3].toString(), r[4].toString(),
                            QString::number(r[5].toDouble(), 'f', 2));
        return out;
    }
};

// Each visit gets the price and text of the catalogue row in force on its day; the prescription's
// row carries the card's data as stored, the insurer number with "10" before its seven digits.
TEST_F(ExternalProvisionRun, ProvidesEachVisitAtThePriceOfItsDay)
{
    // The server turns the escapes into a real line break. The text then has a double space and a
    // CR LF, and the visit row is expected with one space for each: "allg. Reha sport".
    exec(QStringLiteral("UPDATE tab_hmk_rehakatalog SET TK='12345', Bezeichnung='allg.  Reha\\r\\nsport' "
                        "WHERE GueltigAb='2024-03-01'"));
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Strasse='Weg \\\\ 7 \"Hof\"'"));
    // 20 February lies before the price change of 1 March and costs 15.00, the March days 16.50.
    // The visit marked 4 gets no row in tab_ars_leistungen but counts for the billing: three
    // visits with a mean price of (1500 + 1650 + 1650) / 3 = 1600 cents.
    AddProvided(QStringLiteral("RR00000001"),
                {QStringLiteral("2024-02-20"), QStringLiteral("2024-03-05"), QStringLiteral("2024-03-12|4")});
    const Outcome o = run({Entry(QStringLiteral("RR00000001"))});
    ASSERT_TRUE(o.Ok) << o.Error.toStdString() << o.Hints.toStdString();
    EXPECT_TRUE(o.Hints.contains(
        QStringLiteral("Die Abrechnungsdaten wurden zur externen Abrechnung bereitgestellt.")));

    EXPECT_EQ(leistungen(QStringLiteral("RR00000001")),
              QStringList({QStringLiteral("1|2024-02-20|15.00|allg. Rehasport|604503|1.00"),
                           QStringLiteral("2|2024-03-05|16.50|allg. Reha sport|604503|1.00")}));
    // The checks below read the columns by their place in this list; a new column belongs at the
    // end, or the indexes move.
    const TSqlRows head = Conn().Select(QStringLiteral(
        "SELECT Mandant_ID, Abrechnung_IK, Abrechnung_BN, VersKasse, Nachname, Strasse, TarifKennzeichen, "
        "VerordnetAm, GenehmigtAM, Bereitstellung_Datum, ArztNr, ArztBSNR FROM tab_ars_verordnungen"));
    // An assertion that ends the test, because first() on an empty list is not allowed.
    ASSERT_EQ(head.Rows.size(), 1);
    const QVariantList& h = head.Rows.first();
    EXPECT_EQ(h[0].toString(), QStringLiteral("QV00000042"));
    EXPECT_EQ(h[1].toString(), QStringLiteral("123456789"));
    EXPECT_EQ(h[2].toString(), QStringLiteral("7000000"));
    EXPECT_EQ(h[3].toString(), QStringLiteral("101234567"));
    EXPECT_EQ(h[4].toString(), QStringLiteral("Müller \"Mü\""));
    EXPECT_EQ(h[5].toString(), QStringLiteral("Weg \\ 7 \"Hof\""));
    // The tariff key of the row in force on the provision day.
    EXPECT_EQ(h[6].toString(), QStringLiteral("12345"));
    EXPECT_EQ(h[7].toDate(), QDate(2024, 1, 10));
    EXPECT_EQ(h[8].toDate(), QDate(2024, 1, 15));
    EXPECT_EQ(h[9].toDateTime(), QDateTime(QDate(2024, 4, 2), QTime(9, 30, 15)));
    EXPECT_EQ(h[10].toString(), QStringLiteral("987654321"));
    EXPECT_EQ(h[11].toString(), QStringLiteral("123456700"));

    // Billed with the IK id as receipt number and no invoice number; ATN counts every service.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")),
              QStringList{QStringLiteral("TA|2024-03-31|00000007|1600|3|-")});
}

// A prescription without a position is provided with its row alone.
TEST_F(ExternalProvisionRun, APrescriptionWithoutPositionHasNoVisitRows)
{
    AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-02-20")});
    // Without a WHERE, since the test has set up a single prescription.
    exec(QStringLiteral("UPDATE tab_rezepte SET RehaPosNr=''"));
    const Outcome o = run({Entry(QStringLiteral("RR00000001"))});
    ASSERT_TRUE(o.Ok) << o.Error.toStdString();
    EXPECT_EQ(count("tab_ars_verordnungen"), 1);
    // The visit of 20 February exists, so the table is empty because of the missing position and
    // not for want of a visit.
    EXPECT_EQ(count("tab_ars_leistungen"), 0);
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT TarifKennzeichen FROM tab_ars_verordnungen")).toString(),
        QString());
    // The prescription is billed all the same. value(0) gives an empty string when there is no
    // row, so a missing row fails the comparison instead of crashing.
    EXPECT_EQ(Rows(QStringLiteral("RR00000001")).value(0).left(2), QStringLiteral("TA"));
}

// Every fault stops the run with its message; what earlier prescriptions wrote goes with it, so
// nothing is provided outside and nothing billed.
TEST_F(ExternalProvisionRun, AFaultLeavesNothingProvidedAndNothingBilled)
{
    // Setup may hold several statements separated by semicolons, or none. RezeptArtID stands last
    // with a default, so that just the case that needs another kind has to name it.
    struct Case
    {
        const char* Name;
        const char* Setup;
        const char* Message;
        int RezeptArtID = 1;
    };
    // A fault that can be tied to one prescription is put on the second, RR00000002 or its card
    // KV00000002. The first is then intact and listed before it, and its rows would show if the
    // rollback did not take them along.
    const Case cases[] = {
        {"client id of nine characters", "UPDATE systab_global_values SET value='QV0000004'",
         "Ungültige Mandant_ID"},
        {"client id not starting with QV", "UPDATE systab_global_values SET value='XV00000042'",
         "Ungültige Mandant_ID"},
        {"no client id", "DELETE FROM systab_global_values", "Ungültige Mandant_ID"},
        {"insurer number of eight digits",
         "UPDATE tab_kundendaten_kvk SET KK_Nummer='12345678' WHERE KVK_ID='KV00000002'",
         "Ungültige Kassennummer"},
        {"no card", "DELETE FROM tab_kundendaten_kvk WHERE KVK_ID='KV00000002'",
         "Versichertendaten nicht gefunden"},
        {"provision withdrawn", "DELETE FROM tab_rezepte_ar WHERE Rezept_ID='RR00000002'",
         "Verordnungsdaten nicht gefunden"},
        {"another IK",
         "UPDATE tab_iknummern SET IK_Nummer='987654321' WHERE IK_lfd=2; "
         "UPDATE tab_rezepte SET IK_lfd=2 WHERE Rezept_ID='RR00000002'",
         "Institutionskennzeichen fehlerhaft"},
        {"run of the other kind", "", "Ungültige Rezeptart", 2},
        {"no visit in the window", "DELETE FROM tab_besuchsverlauf WHERE RKV_ID='RR00000002'",
         "Keine Einträge im Besuchsverlauf gefunden"},
        {"no catalogue row by then",
         "UPDATE tab_hmk_rehakatalog SET GueltigAb=DATE_ADD(GueltigAb, INTERVAL 2 YEAR)",
         "Fehler bei Auslesen des Abrechnungskatalogs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The faults of the previous case are still in these tables, as are its prescriptions.
        // They are emptied and filled anew, so that a case meets its own fault alone.
        for (const char* t : {"tab_rezepte", "tab_rezepte_ar", "tab_besuchsverlauf", "tab_ars_verordnungen",
                              "tab_ars_leistungen", "tab_kundendaten_kvk", "tab_hmk_rehakatalog"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        // Two steps restore the client id: the update repairs a changed value, the insert brings
        // back a deleted row. INSERT IGNORE skips the row when the name is already there.
        exec(QStringLiteral("UPDATE systab_global_values SET value='QV00000042'"));
        exec(QStringLiteral(
            "INSERT IGNORE INTO systab_global_values (name, value) VALUES ('Mandant_ID','QV00000042')"));
        // Filled again for each case, because the last one moves both rows by two years, to 2025
        // and 2026, and so behind the visits of March 2024.
        exec(QStringLiteral(
            "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
            "WertInCent) VALUES (1,'604503','2023-01-01','allg. Rehasport',15.00,1500),"
            "(1,'604503','2024-03-01','allg. Rehasport',16.50,1650)"));
        AddCard(QStringLiteral("KV00000001"), QStringLiteral("Erste"), QStringLiteral("Anna"),
                QStringLiteral("01021950"), QStringLiteral("1"));
        AddCard(QStringLiteral("KV00000002"), QStringLiteral("Zweite"), QStringLiteral("Berta"),
                QStringLiteral("01021951"), QStringLiteral("1"));
        AddProvided(QStringLiteral("RR00000001"), {QStringLiteral("2024-03-05")});
        AddProvided(QStringLiteral("RR00000002"), {QStringLiteral("2024-03-06")},
                    QStringLiteral("2024-03-31"), QStringLiteral("bereitTA"), QStringLiteral("KV00000002"));
        // Takes back the case that gives the second IK row another number; without it the
        // following cases would stop at the wrong fault.
        exec(QStringLiteral("UPDATE tab_iknummern SET IK_Nummer='123456789'"));
        if (*c.Setup)
            Conn().ExecScript(QString::fromUtf8(c.Setup));
        // Needed after Setup as well: the value in the table has changed behind the back of
        // GlobalDbValues.
        GlobalDbValues().Reset();

        const Outcome o =
            run({Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))}, c.RezeptArtID);
        EXPECT_FALSE(o.Ok);
        // The first line is the fault; a missing setting goes on to say where it is kept.
        EXPECT_EQ(o.Error.section(QStringLiteral("\n\r"), 0, 0), QString::fromUtf8(c.Message));
        EXPECT_TRUE(o.Hints.contains(QStringLiteral("Fehler bei der Bearbeitung"))) << o.Hints.toStdString();
        EXPECT_EQ(count("tab_ars_verordnungen"), 0);
        EXPECT_EQ(count("tab_ars_leistungen"), 0);
        // The rows outside and the stage inside must go together: the two counts above show that
        // nothing was provided, this one that no row was left as billed.
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Stufe='TA'"))
                      .toInt(),
                  0);
    }
}
