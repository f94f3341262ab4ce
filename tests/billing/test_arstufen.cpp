/*
 * Exercises the life of a prescription's billing rows in tab_rezepte_ar: provided, billed in part
 * or finally, cancelled, given an invoice number, and the end of contracts bound to the
 * prescription. The tests write their rows by plain SQL through the fixture, call a
 * TCheckArAbrechnung and check its answer or the tables read back. Billed rows come from addAR, so
 * no billing run takes place and the older columns of tab_rezepte stay untouched until the checker
 * rewrites them, which needs setLegacy(true) first. Two tests install a trigger that makes one
 * write fail partway, to show that the earlier writes of the same step are undone.
 */
#include "billing/test_arstufen_fixture.h"

#include <cmath>

namespace {

// The prefix matters: addRezept gives an ID starting with "FR" kind 2 and any other kind 1, which
// is the RezeptArtID expected further down.
const QString RR = QStringLiteral("RR00000001");

} // namespace

class ArStufenTest : public BillingTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the prescription names the customer, doctor, insurance card
        // and IK that it inserts.
        BillingTest::SetUp();
        addRezept(RR);
    }
    static QString rezept(const char* column) { return rezeptValue(RR, column); }
};

// The refused calls come first, while the table is still empty, so the check for no rows proves
// that a refusal leaves nothing behind. Only then is one provision stored, refused a second time
// and withdrawn.
TEST_F(ArStufenTest, ProvisionRefusesNoDateNoIKAndASecondProvisionAndWithdrawsBoth)
{
    auto c = checker(RR);
    // A zero date and NullDate are tried separately, as both can stand for "no date"; the third
    // call has a good date but IK 0.
    EXPECT_FALSE(c->BereitstellenVerordnung(0, 1, false));
    EXPECT_FALSE(c->BereitstellenVerordnung(NullDate, 1, false));
    EXPECT_FALSE(c->BereitstellenVerordnung(EncodeDate(2025, 3, 11), 0, false));
    EXPECT_TRUE(arRows(RR).isEmpty());

    ASSERT_TRUE(c->BereitstellenVerordnung(EncodeDate(2025, 3, 11), 1, true));
    // The last argument picks the stage: true gives bereitEA. A provided row has no billing end
    // yet and carries 2999-12-31 in AR_Bis, so it sorts behind billed rows; the "-" is its missing
    // receipt number.
    EXPECT_EQ(arRows(RR), QStringList{QStringLiteral("bereitEA 2999-12-31 -")});
    // AR_Datum takes the day of the provision at midnight, and Benutzer_ID the logged-in user, who
    // is number 1 in this fixture.
    EXPECT_EQ(value("SELECT CONCAT(AR_Datum,' ',IK_lfd,' ',Benutzer_ID) FROM tab_rezepte_ar"),
              QStringLiteral("2025-03-11 00:00:00 1 1"));
    // A provision of the other stage is refused too: the statement itself looks for a provided row.
    EXPECT_FALSE(c->BereitstellenVerordnung(EncodeDate(2025, 3, 11), 1, false));
    // Called directly, without the checker in front, the insert reports the existing row through
    // its own result value instead of a plain false.
    EXPECT_EQ(InsertBereitstellung(Conn(), RR, 1, EncodeDate(2025, 3, 11), 1, false, 0),
              TBereitstellung::SchonBereitgestellt);
    EXPECT_EQ(arRows(RR).size(), 1);

    TArInfo info;
    ASSERT_TRUE(c->GetArInfo(info));
    EXPECT_TRUE(info.istBereitgestellt);
    EXPECT_TRUE(c->BereitstellungZuruecknehmen());
    EXPECT_TRUE(arRows(RR).isEmpty());
}

// One checker serves the whole test while the tables change under it, so GetArInfo has to read
// afresh on every call.
TEST_F(ArStufenTest, ArInfoCountsAndKeepsACustomerWhoseVisitsAreAllAbsences)
{
    auto c = checker(RR);
    // Leistung 0 and 1 both count as not attended: two visits are stored and AnzTNtotal stays 0,
    // yet the customer remains active.
    addVisit(RR, QStringLiteral("2025-01-10 10:00:00"), 0);
    addVisit(RR, QStringLiteral("2025-01-12 10:00:00"), 1);
    TArInfo info;
    ASSERT_TRUE(c->GetArInfo(info));
    EXPECT_TRUE(info.istAktiv);
    EXPECT_EQ(info.AnzTNtotal, 0);
    EXPECT_EQ(info.Anzahl, 50);
    EXPECT_EQ(c->RezeptArtID, 1);

    addVisit(RR, QStringLiteral("2025-01-20 10:00:00"));
    addVisit(RR, QStringLiteral("2025-02-20 10:00:00"));
    // This partial billing reaches to 31.01. and covers one attendance. Of the two attended
    // visits, the one of 20.01. is therefore billed and the one of 20.02. is new: AnzTNtotal 2,
    // AnzTNneu 1. The empty invoice number becomes NULL, which makes the row count in ARohneRN as
    // well as in AR.
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2025-01-31"), QStringLiteral("2025-02-05 08:00:00"),
          QStringLiteral("00000001"), QString(), 500, 1);
    exec("UPDATE tab_rezepte SET AbgebrochenAm = '2025-03-01' WHERE Rezept_ID = 'RR00000001'");
    ASSERT_TRUE(c->GetArInfo(info));
    EXPECT_EQ(info.AnzTNtotal, 2);
    EXPECT_EQ(info.AnzTNneu, 1);
    EXPECT_EQ(info.AR, 1);
    EXPECT_EQ(info.ARohneRN, 1);
    EXPECT_TRUE(info.wirdAbgerechnet);
    // Only an EA row would make the billing final; the prescription has just a TA row, although it
    // was broken off.
    EXPECT_FALSE(info.istEndabgerechnet);
    EXPECT_TRUE(info.istAbbruch);
    EXPECT_EQ(info.AbgebrochenAm, EncodeDate(2025, 3, 1));
    // The time of day is kept, since AR_Datum identifies a billing run by its exact moment, as
    // Write_Rechnungsnummer needs it.
    EXPECT_EQ(info.MaxAR_Datum, EncodeDateTime(2025, 2, 5, 8, 0, 0, 0));

    exec("UPDATE tab_kunden SET IstAktiv = 0");
    ASSERT_TRUE(c->GetArInfo(info));
    EXPECT_FALSE(info.istAktiv);
}

// The older billing columns as the billing rows give them.
TEST_F(ArStufenTest, LegacyColumnsFollowTheBilledRows)
{
    // The fields of one billing row in the form addAR takes them: ep is the unit price in cents,
    // atn the attendances, and an empty rn is stored as NULL.
    struct Row
    {
        const char* stufe;
        const char* bis;
        const char* datum;
        const char* bn;
        const char* rn;
        int ep;
        int atn;
    };
    // The billing rows of one case and the column values they must lead to, as the text the
    // queries below return. A part without a value is spelled NULL.
    struct Case
    {
        const char* name;
        std::vector<Row> rows;
        // The highest stage reached, not the number of rows: 1 when only the first set of columns
        // is filled, 2 when the second is, 3 after a final billing. Three partial rows thus give
        // 2.
        const char* ar;
        // Unit price times attendances, summed over the rows of the set and turned from cents into
        // euros: ta1 gives 500 x 10 = 5000, so 50.00, and ta2 adds 500 x 8 = 4000, so 90.00.
        const char* wert1;
        const char* stage1; // AR1_Datum AR1_BisDatum BN1 RN1
        const char* wert2;
        const char* stage2;
        const char* final; // BN RN AR3_Datum
        const char* fertig;
    };
    // ta1 and ta2 belong to the first set of columns and ta3 to the second, even where ta3 is the
    // only partial row. When two rows share a set, the values are added up but dates and numbers
    // come from the later one, here ta2.
    const Row ta1{"TA", "2024-10-31", "2024-11-05 08:00:00", "00000001", "R1", 500, 10};
    const Row ta2{"TA", "2024-12-31", "2025-01-05 08:00:00", "00000002", "R2", 500, 8};
    const Row ta3{"TA", "2025-01-31", "2025-02-05 08:00:00", "00000003", "", 500, 4};
    const Row ea{"EA", "2025-02-28", "2025-03-05 08:00:00", "00000004", "R4", 500, 6};
    // The cancelled row lies later than the partial rows and has a number of its own, so it would
    // show in the results if it were taken for a billing.
    const Row storno{"storno", "2025-02-27", "2025-03-01 08:00:00", "00000009", "", 500, 6};
    const Case cases[] = {
        {"one partial",
         {ta1, storno},
         "1",
         "50.00",
         "2024-11-05 08:00:00 2024-10-31 00000001 R1",
         "0.00",
         "NULL NULL NULL NULL",
         "NULL NULL NULL",
         "0"},
        {"three partial",
         {ta1, ta2, ta3},
         "2",
         "90.00",
         "2025-01-05 08:00:00 2024-12-31 00000002 R2",
         "20.00",
         "2025-02-05 08:00:00 2025-01-31 00000003 NULL",
         "NULL NULL NULL",
         "0"},
        {"partial and final",
         {ta3, ea},
         "3",
         "0.00",
         "NULL NULL NULL NULL",
         "20.00",
         "2025-02-05 08:00:00 2025-01-31 00000003 NULL",
         "00000004 R4 2025-03-05 08:00:00",
         "1"},
        {"none",
         {storno},
         "0",
         "0.00",
         "NULL NULL NULL NULL",
         "0.00",
         "NULL NULL NULL NULL",
         "NULL NULL NULL",
         "0"},
    };
    setLegacy(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM tab_rezepte_ar");
        exec("DELETE FROM tab_kurse_zuordnungen");
        // Only these two columns are reset between the cases; the others keep what the case before
        // wrote. The last case therefore also proves clearing: the 20.00 and the receipt numbers
        // of "partial and final" must be gone again.
        exec("UPDATE tab_rezepte SET istFertig = 0, FertigDatum = NULL");
        // Starts after the fixed day 12.03.2025, so a final billing has to remove the assignment
        // rather than shorten it.
        exec("INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb) VALUES "
             "('RR00000001', 1, 'KS00000001', '2025-04-01')");
        for (const Row& r : c.rows)
            addAR(RR, QString::fromLatin1(r.stufe), QString::fromLatin1(r.bis), QString::fromLatin1(r.datum),
                  QString::fromLatin1(r.bn), QString::fromLatin1(r.rn), r.ep, r.atn);
        ASSERT_TRUE(checker(RR)->FixLegacyARFields());
        EXPECT_EQ(rezept("AR"), QString::fromLatin1(c.ar));
        EXPECT_EQ(rezept("RezeptwertGesamt1"), QString::fromLatin1(c.wert1));
        // CONCAT_WS skips NULL arguments, which would shift the remaining parts unnoticed; IFNULL
        // keeps each column in its place.
        EXPECT_EQ(value("SELECT CONCAT_WS(' "
                        "',IFNULL(AR1_Datum,'NULL'),IFNULL(AR1_BisDatum,'NULL'),IFNULL(BN1,'NULL'),"
                        "IFNULL(RN1,'NULL')) FROM tab_rezepte"),
                  QString::fromLatin1(c.stage1));
        EXPECT_EQ(rezept("RezeptwertGesamt2"), QString::fromLatin1(c.wert2));
        EXPECT_EQ(value("SELECT CONCAT_WS(' "
                        "',IFNULL(AR2_Datum,'NULL'),IFNULL(AR2_BisDatum,'NULL'),IFNULL(BN2,'NULL'),"
                        "IFNULL(RN2,'NULL')) FROM tab_rezepte"),
                  QString::fromLatin1(c.stage2));
        EXPECT_EQ(
            value("SELECT CONCAT_WS(' ',IFNULL(BN,'NULL'),IFNULL(RN,'NULL'),IFNULL(AR3_Datum,'NULL')) FROM "
                  "tab_rezepte"),
            QString::fromLatin1(c.final));
        EXPECT_EQ(rezept("istFertig"), QString::fromLatin1(c.fertig));
        const bool final = c.fertig[0] == '1';
        // The day the prescription was finished is the server's fixed day, not the 05.03.2025 of
        // the final billing row.
        EXPECT_EQ(rezept("FertigDatum"), final ? QStringLiteral("2025-03-12") : QStringLiteral("NULL"));
        // A final billing ends the course assignments (one starting later is removed).
        EXPECT_EQ(value("SELECT COUNT(*) FROM tab_kurse_zuordnungen"),
                  final ? QStringLiteral("0") : QStringLiteral("1"));
        // The unit price alone, 500 cents as 5.00. The case with nothing but a cancelled row gives
        // 0.00.
        EXPECT_EQ(rezept("Rezeptwert"), c.rows.front().stufe == QLatin1String("storno")
                                            ? QStringLiteral("0.00")
                                            : QStringLiteral("5.00"));
    }

    // Without the setting nothing is written.
    setLegacy(false);
    // No case above leads to 7, so finding it again shows that the column was not rewritten. The
    // call still returns true: having nothing to do is no failure.
    exec("UPDATE tab_rezepte SET AR = 7");
    EXPECT_TRUE(checker(RR)->FixLegacyARFields());
    EXPECT_EQ(rezept("AR"), QStringLiteral("7"));
}

TEST_F(ArStufenTest, CancellationReplacesAnEarlierCancelledRowAndReopensThePrescription)
{
    auto c = checker(RR);
    // Nothing billed: nothing to cancel.
    EXPECT_FALSE(c->AbrechnungZuruecknehmen());

    setLegacy(true);
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2024-12-31"), QStringLiteral("2025-01-05 08:00:00"),
          QStringLiteral("00000001"), QStringLiteral("R1"), 500, 10);
    // Has the same AR_Bis as the final billing below, so once that one is cancelled both would be
    // cancelled rows for the same end day. The older one has to give way.
    addAR(RR, QStringLiteral("storno"), QStringLiteral("2025-02-28"), QStringLiteral("2025-03-01 08:00:00"),
          QStringLiteral("00000002"), QString(), 500, 6, QStringLiteral("2025-03-02"));
    addAR(RR, QStringLiteral("EA"), QStringLiteral("2025-02-28"), QStringLiteral("2025-03-05 08:00:00"),
          QStringLiteral("00000003"), QStringLiteral("R3"), 500, 6);
    // addAR inserts only the billing row; this call sets istFertig, without which the reopening
    // below would prove nothing.
    ASSERT_TRUE(c->FixLegacyARFields());
    ASSERT_EQ(rezept("istFertig"), QStringLiteral("1"));

    ASSERT_TRUE(c->AbrechnungZuruecknehmen());
    // Only the latest billing is cancelled: the partial one of January stays. The remaining
    // cancelled row bears receipt 00000003, so it is the former EA row and the one with 00000002
    // is gone.
    EXPECT_EQ(arRows(RR), (QStringList{QStringLiteral("TA 2024-12-31 00000001"),
                                       QStringLiteral("storno 2025-02-28 00000003")}));
    // The row is stamped with the fixed day and the logged-in user and keeps its invoice number.
    EXPECT_EQ(value("SELECT CONCAT(Storno,' ',Benutzer_ID,' ',RN) FROM tab_rezepte_ar WHERE Stufe='storno'"),
              QStringLiteral("2025-03-12 1 R3"));
    EXPECT_EQ(rezept("istFertig"), QStringLiteral("0"));
    EXPECT_EQ(rezept("FertigDatum"), QStringLiteral("NULL"));
    // The older columns were rewritten in the same step: one partial billing is left.
    EXPECT_EQ(rezept("AR"), QStringLiteral("1"));
    EXPECT_EQ(rezept("BN"), QStringLiteral("NULL"));
}

TEST_F(ArStufenTest, AFailingCancellationKeepsTheEarlierCancelledRow)
{
    setLegacy(true);
    addAR(RR, QStringLiteral("storno"), QStringLiteral("2025-02-28"), QStringLiteral("2025-03-01 08:00:00"),
          QStringLiteral("00000002"), QString(), 500, 6, QStringLiteral("2025-03-02"));
    addAR(RR, QStringLiteral("EA"), QStringLiteral("2025-02-28"), QStringLiteral("2025-03-05 08:00:00"),
          QStringLiteral("00000003"), QStringLiteral("R3"), 500, 6);
    // Taken before the trigger exists; the comparison at the end covers stage, end day and receipt
    // number of both rows.
    const QStringList before = arRows(RR);
    // Reopening the prescription fails after the earlier cancelled row was deleted.
    exec("CREATE TRIGGER trg_test_rezepte BEFORE UPDATE ON tab_rezepte FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'");
    EXPECT_FALSE(checker(RR)->AbrechnungZuruecknehmen());
    // Dropped before the checks, so that a failed expectation cannot leave tab_rezepte locked
    // against updates.
    exec("DROP TRIGGER trg_test_rezepte");
    EXPECT_EQ(arRows(RR), before);
}

// A run is addressed by the exact AR_Datum of its rows. Each call may touch just one of the two
// rows, and the older columns follow.
TEST_F(ArStufenTest, InvoiceNumberIsWrittenOrClearedForOneRun)
{
    setLegacy(true);
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2024-12-31"), QStringLiteral("2025-01-05 08:00:00"),
          QStringLiteral("00000001"), QStringLiteral("R1"), 500, 10);
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2025-01-31"), QStringLiteral("2025-02-05 08:00:00"),
          QStringLiteral("00000002"), QString(), 500, 4);
    auto c = checker(RR);
    ASSERT_TRUE(
        c->Write_Rechnungsnummer(EncodeDateTime(2025, 2, 5, 8, 0, 0, 0), QStringLiteral("RE-2025-7")));
    // GROUP_CONCAT leaves out NULL values, so IFNULL is needed to see a cleared number. Ordered by
    // AR_Bis, the December row comes first.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(IFNULL(RN,'NULL') ORDER BY AR_Bis) FROM tab_rezepte_ar"),
              QStringLiteral("R1,RE-2025-7"));
    // The billing up to 31.01.2025 belongs to the second set of the older columns, hence RN2.
    EXPECT_EQ(rezept("RN2"), QStringLiteral("RE-2025-7"));
    // An empty number clears the column to NULL instead of storing an empty text.
    ASSERT_TRUE(c->Write_Rechnungsnummer(EncodeDateTime(2025, 1, 5, 8, 0, 0, 0), QString()));
    EXPECT_EQ(value("SELECT GROUP_CONCAT(IFNULL(RN,'NULL') ORDER BY AR_Bis) FROM tab_rezepte_ar"),
              QStringLiteral("NULL,RE-2025-7"));
    EXPECT_EQ(c->GetMaxAR_Datum(), EncodeDateTime(2025, 2, 5, 8, 0, 0, 0));
    EXPECT_EQ(DateOf(c->GetMaxAR_Bis()), EncodeDate(2025, 1, 31));
    // A prescription without billing rows yields NaN, which is unequal even to itself and so has
    // to be tested with isnan.
    EXPECT_TRUE(std::isnan(checker(QStringLiteral("RR00000002"))->GetMaxAR_Bis()));
}

// Two contracts bound to the prescription, each renewed for a term that begins only after the
// billing day: both end together on that day, in the row that holds it, their renewals taken back,
// or neither does; a failure is told in German, for the page to show after the provision.
TEST_F(ArStufenTest, BoundContractsEndTogetherOrNotAtAll)
{
    auto c = checker(RR);
    // Filled beforehand to show that the call empties the text, so that a caller cannot show a
    // warning left from an earlier call.
    QString warnung = QStringLiteral("alt");
    EXPECT_FALSE(c->CheckVertragBindung());
    EXPECT_TRUE(c->VertragMitVOBeenden(QStringLiteral("KN00000001"), RR, 1, EncodeDate(2025, 3, 31), warnung)
                    .isEmpty());
    EXPECT_TRUE(warnung.isEmpty()) << "no contract to end is no failure";
    for (const char* id : {"VG00000001", "VG00000002"}) {
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, EndetMitVO, "
                 "istFertig) VALUES ('%1', 1, 'KN00000001', 'RR00000001', 1, 0)")
                 .arg(QLatin1String(id)));
        // The first term holds the billing day 31.03.2025, the second begins five months after it.
        exec(
            QStringLiteral(
                "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, VertragGueltigAb, "
                "VertragGueltigBis) VALUES ('%1', 1, 1, '2024-09-01', '2025-08-31'), "
                "('%1', 1, 2, '2025-09-01', '2026-08-31')")
                .arg(QLatin1String(id)));
    }
    EXPECT_TRUE(c->CheckVertragBindung());
    const QString rows = QStringLiteral(
        "SELECT GROUP_CONCAT(CONCAT_WS(' ', Vertrag_ID, Laufzeit_ID, VertragGueltigAb, VertragGueltigBis) "
        "ORDER BY Vertrag_ID, Laufzeit_ID SEPARATOR ', ') FROM tab_vertraege_laufzeit");
    const QString before = value(rows);
    // Fails for the second contract only, so the first one could be ended on its own; that it
    // stays unchanged shows that both are written in one transaction. An SQL SIGNAL reaches the
    // client as MySQL error 1644, the number quoted in the warning.
    exec("CREATE TRIGGER trg_test_laufzeit BEFORE UPDATE ON tab_vertraege_laufzeit FOR EACH ROW "
         "BEGIN IF NEW.Vertrag_ID = 'VG00000002' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'; "
         "END IF; END");
    {
        // The provision before it stays; no box comes from the checker, the page shows the warning.
        ScriptedDialogs dialogs;
        EXPECT_TRUE(
            c->VertragMitVOBeenden(QStringLiteral("KN00000001"), RR, 1, EncodeDate(2025, 3, 31), warnung)
                .isEmpty());
        EXPECT_TRUE(dialogs.ShownDialogs().empty());
    }
    exec("DROP TRIGGER trg_test_laufzeit");
    EXPECT_EQ(warnung,
              QStringLiteral(
                  "Die verknüpften Verträge wurden nicht beendet: Die Datenbank hat das Vertragsende "
                  "nicht gespeichert (Fehlernummer 1644).\n\nGespeichert ist die Bereitstellung der "
                  "Verordnung. Die Verträge, ihre Laufzeiten und ihre Leistungen sind unverändert.\n\n"
                  "Bitte beenden Sie den Vertrag VG00000001 zum 31.03.2025 auf der Vertragsseite des "
                  "Kunden; die Verlängerung ab dem 01.09.2025 wird dabei zurückgenommen.\n"
                  "Bitte beenden Sie den Vertrag VG00000002 zum 31.03.2025 auf der Vertragsseite des "
                  "Kunden; die Verlängerung ab dem 01.09.2025 wird dabei zurückgenommen.\n"
                  "Sonst beendet sie erst die tägliche Vertragsprüfung, zu dem Tag, den sie berechnet."));
    // With the trigger gone, the same call succeeds below from this unchanged state.
    EXPECT_EQ(value(rows), before);

    // Both end on the day, which is told once.
    EXPECT_EQ(
        days(c->VertragMitVOBeenden(QStringLiteral("KN00000001"), RR, 1, EncodeDate(2025, 3, 31), warnung)),
        QStringList{QStringLiteral("31.03.2025")});
    // The renewals begin after the day: taken back, and said so.
    EXPECT_EQ(warnung, QStringLiteral("Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 wurde "
                                      "zurückgenommen.\n\nDie Verlängerung des Vertrags VG00000002 ab dem "
                                      "01.09.2025 wurde zurückgenommen."));
    EXPECT_EQ(value(rows),
              QStringLiteral("VG00000001 1 2024-09-01 2025-03-31, VG00000002 1 2024-09-01 2025-03-31"));
    // The contract rows were inserted without dates, so both dates here were written by the call:
    // the start of the remaining term and the billing day.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT_WS(' ', Rezept_ID, GueltigAb, GueltigBis) ORDER BY Rezept_ID "
                    "SEPARATOR ', ') FROM tab_vertraege"),
              QStringLiteral("VG00000001 2024-09-01 2025-03-31, VG00000002 2024-09-01 2025-03-31"));
}
