// The visits a billing run bills for a prescription and the case data its files are made of.
#include "billing/falldaten.h"
#include "billing/teilnahmenquery.h"
#include "billing/verordnungsabrechnungen.h"
#include "billingfixture.h"

#include <gtest/gtest.h>

// Runs the visit query, the case data statement and the worklist statement against rows that each
// test adds to the fixture's database. CreateARTeilnahmenQuery returns an open query and fills a
// TTeilnahmenSumme alongside it, so the tests compare the rows with the totals. GetFallSQL and
// BuildAbrechnungsListeSQL return statements that the tests run through Select, looking up the
// columns by name. The open row of a prescription and its latest billed day decide which visits
// are found, so the data has to be complete before a query is made.
class AttendanceQueryTest : public BillingRunFixture
{
protected:
    // Turns each row into day, price, TRS and DSExist. The price is written with two decimals, so
    // that it can be compared as text.
    static QStringList visits(TADOQuery& Q)
    {
        QStringList out;
        // First rewinds the query, so its position beforehand does not matter; afterwards it
        // stands at the end.
        for (Q.First(); !Q.Eof(); Q.Next())
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(FormatDateTime(QStringLiteral("yyyy-mm-dd"),
                                           Q.FieldByName(QStringLiteral("Datum")).AsDateTime()))
                       .arg(Q.FieldByName(QStringLiteral("Betrag")).AsFloat(), 0, 'f', 2)
                       .arg(Q.FieldByName(QStringLiteral("TRS")).AsInteger())
                       .arg(Q.FieldByName(QStringLiteral("DSExist")).AsInteger());
        return out;
    }
};

TEST_F(AttendanceQueryTest, TheOpenRowListsTheCountedVisitsOfItsWindowPricedOnTheirDay)
{
    // Billed up to 10 February; provided on 31 March. Visits on the last billed day, absences,
    // and visits after the provision day stay out; the price changes on 1 March.
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-10", "2024-02-12", "2024-02-19|1", "2024-02-26|4",
                                               "2024-03-04", "2024-03-31", "2024-04-01"});
    // The billed row ends on 10 February, so the window of the open row starts the day after and
    // the visit on the 10th stays out.
    exec(
        QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd) "
                       "VALUES ('RR00000001',1,'2024-02-10','TA','2024-02-15 08:00:00',1)"));
    // The remark tele is what gives the visit of 4 March its TRS of 1 below.
    exec(QStringLiteral("UPDATE tab_besuchsverlauf SET Bemerkung='tele' WHERE Datum LIKE '2024-03-04%'"));
    // Signs all four February visits, including the two that are not counted, so that Signiert
    // shows whether the totals keep to the window.
    exec(
        QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) SELECT Verlauf_ID, "
                       "StandortID, 'sig' FROM tab_besuchsverlauf WHERE Datum LIKE '2024-02-%'"));
    // The same setting for two sites and in two spellings. The value of site 1 has to be found in
    // spite of its capitals, and the one of site 2 ignored.
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('TarifBereich','22',2),('TARIFBEREICH','17',1)"));

    TTeilnahmenSumme s;
    auto q = CreateARTeilnahmenQuery(Conn(), QStringLiteral("RR00000001"), 1, s);
    EXPECT_EQ(visits(*q), (QStringList{"2024-02-12|15.00|0|1", "2024-02-26|15.00|0|1", "2024-03-04|16.50|1|0",
                                       "2024-03-31|16.50|0|0"}));
    EXPECT_EQ(s.Anzahl, 4);
    // 15.00 + 15.00 + 16.50 + 16.50: two visits before the price change and two after it.
    EXPECT_DOUBLE_EQ(s.Summe, 63.0);
    EXPECT_EQ(s.Tarifbereich, QStringLiteral("17"));
    // The signed visits of 12 and 26 February; those of the 10th and 19th are signed but not
    // counted.
    EXPECT_EQ(s.Signiert, 2);
}

TEST_F(AttendanceQueryTest, APrescriptionWithoutVisitsOrProvisionGivesNothing)
{
    // The visit is one day or more after the provision day, so the window is open but empty.
    AddProvided(QStringLiteral("RR00000001"), {"2024-04-02"});
    exec(QStringLiteral(
        "INSERT INTO systab_global_values (name, value, Standort_ID) VALUES ('TARIFBEREICH','17',1)"));
    // This prescription has a visit in March, but its row is already at stage TA, so there is no
    // open row to bill.
    AddProvided(QStringLiteral("RR00000002"), {"2024-03-02"}, QStringLiteral("2024-03-31"),
                QStringLiteral("TA"));
    for (const char* id : {"RR00000001", "RR00000002"}) {
        TTeilnahmenSumme s;
        // A value left over from earlier use: the call has to reset the totals even when it finds
        // nothing.
        s.Anzahl = 9;
        auto q = CreateARTeilnahmenQuery(Conn(), QString::fromLatin1(id), 1, s);
        EXPECT_TRUE(q->IsEmpty()) << id;
        EXPECT_EQ(s.Anzahl, 0);
        EXPECT_EQ(s.Summe, 0);
        // Stays empty although the setting exists, so without visits no Tarifbereich is reported.
        EXPECT_EQ(s.Tarifbereich, QString());
    }
}

TEST_F(AttendanceQueryTest, TheCaseDataHasOneRowOrNone)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-12"});
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET Statusergaenzung='5'"));
    // Of these three rows one counts for SRZHARCOUNT: the first. The second has an invoice number
    // that does not start with SRZH, and the third is cancelled.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, RN) VALUES "
        "('RR00000001',1,'2023-12-31','TA','SRZH2312'),('RR00000001',1,'2023-11-30','EA','ADH1'),"
        "('RR00000001',1,'2023-10-31','storno','SRZH1')"));
    const TSqlRows rows = Conn().Select(GetFallSQL(QStringLiteral("RR00000001"), 1));
    ASSERT_EQ(rows.Rows.size(), 1);
    // Looks the column up by name, so the order of the columns in the statement may change without
    // breaking the test.
    const auto field = [&](const char* Name) {
        return rows.Rows.first().value(rows.Columns.indexOf(QString::fromLatin1(Name)));
    };
    EXPECT_EQ(field("Nachname").toString(), QStringLiteral("Müller \"Mü\""));
    EXPECT_EQ(field("KK_IK").toString(), QStringLiteral("101234567"));
    EXPECT_EQ(field("Geburtsdatum").toDate(), QDate(1950, 2, 1));
    EXPECT_EQ(field("VertragsarztNr").toString(), QStringLiteral("987654321"));
    EXPECT_EQ(field("Statusergaenzung").toString(), QStringLiteral("5"));
    EXPECT_EQ(field("SRZHARCOUNT").toInt(), 1);

    // Without the insurer row of the card there is no case data.
    exec(QStringLiteral("DELETE FROM tab_krankenkassen_daten"));
    EXPECT_TRUE(Conn().Select(GetFallSQL(QStringLiteral("RR00000001"), 1)).Rows.isEmpty());
    EXPECT_TRUE(Conn().Select(GetFallSQL(QStringLiteral("RR00000009"), 1)).Rows.isEmpty());
}

TEST_F(AttendanceQueryTest, TheCaseDataAndTheWorklistCountTheSameScans)
{
    AddProvided(QStringLiteral("RR00000001"), {"2024-02-12"});
    // Three of the eight count: 1, 2 and 3. Number 2 shows that vo and PDF match in either case,
    // and number 3 counts by its DocType of 2. The others are archived, no PDF, named differently,
    // or belong to another prescription or customer.
    exec(QStringLiteral("INSERT INTO tab_kunden_dokumente (Dokument_ID, Standort_ID, Kunden_ID, Bezeichnung, "
                        "Dateiname, DocType, DocZuordnung, Archiviert) VALUES "
                        "('DO00000001',1,'KN00000001','Verordnung Jan','a.pdf',0,'RR00000001',0),"
                        "('DO00000002',1,'KN00000001','vo-Rückseite','b.PDF',0,'RR00000001',0),"
                        "('DO00000003',1,'KN00000001','Scan','c.pdf',2,'RR00000001',0),"
                        "('DO00000004',1,'KN00000001','Verordnung alt','d.pdf',0,'RR00000001',1),"
                        "('DO00000005',1,'KN00000001','Verordnung Bild','e.jpg',0,'RR00000001',0),"
                        "('DO00000006',1,'KN00000001','Arztbrief','f.pdf',0,'RR00000001',0),"
                        "('DO00000007',1,'KN00000001','Verordnung','g.pdf',0,'RR00000002',0),"
                        "('DO00000008',1,'KN00000002','Verordnung','h.pdf',0,'RR00000001',0)"));
    const TSqlRows fall = Conn().Select(GetFallSQL(QStringLiteral("RR00000001"), 1));
    ASSERT_EQ(fall.Rows.size(), 1);
    EXPECT_EQ(fall.Rows.first().value(fall.Columns.indexOf(QStringLiteral("VOUpload"))).toInt(), 3);

    TAbrechnungsListeFilter f;
    // The end date lies after the provision day, so that the prescription appears in the worklist.
    f.BisDatum = EncodeDate(2024, 4, 30);
    const TSqlRows liste = Conn().Select(BuildAbrechnungsListeSQL(f));
    ASSERT_EQ(liste.Rows.size(), 1);
    // Must equal the count of the case data above, or the worklist would announce a different
    // number of scans than the case file.
    EXPECT_EQ(liste.Rows.first().value(liste.Columns.indexOf(QStringLiteral("VOUpload"))).toInt(), 3);
}
