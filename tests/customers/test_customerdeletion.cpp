/*
 * Tests deleting a customer through the dialog, against a real database. Helpers create
 * prescriptions and contracts whose state and billing age decide the checks, and the Dialog
 * wrapper shows the form and waits for its timer, after which the log and the delete button can be
 * read. A click on that button leads through a confirmation, a typed code and a closing message,
 * so the answers have to be scripted before the click. The tests cover both outcomes: data removed
 * or blanked, or the customer left as it was because a check, a wrong code, a failing step or
 * another session stopped the deletion.
 */
#include "customers/overview/form_dlg_kunde_loeschen.h"
#include "overviewfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CustomerDeletion : public OverviewTest
{
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        // Both settings are reached through static functions and so apply to each dialog the tests
        // open, not to a single form. The fixed code 7 is what lets the scripted input know the
        // right answer in advance.
        TForm_DLG_Kunde_Loeschen::ProgressPauseMs() = 0;
        TForm_DLG_Kunde_Loeschen::CodeSource() = [] { return 7; };
        // The name affix, street and town are filled only so that the deletion test can see them
        // become NULL.
        addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Weg"), QStringLiteral("Willi"), 1, true,
                    QStringLiteral("Namenszusatz='von', Strasse='Gasse 1', Ort_ID=7"));
        addCustomer(QStringLiteral("KN00000002"), QStringLiteral("Bleibt"), QStringLiteral("Berta"));
    }

    static void exec(const QString& sql) { Conn().ExecSQL(sql); }

    // A prescription billed (step "EA") Days ago, with a visit before the billed period end.
    static void billedPrescription(const QString& id, int days,
                                   const QString& kunde = QStringLiteral("KN00000001"))
    {
        // FertigDatum is given a value so that its removal by the deletion can be observed.
        // istFertig is left to the column's default, which the deletion test expects to be 0 for
        // the untouched prescription.
        exec(QStringLiteral("INSERT INTO tab_rezepte SET Rezept_ID='%1', StandortID=1, Kunden_ID='%2', "
                            "RezeptArtID=1, Ausstellungsdatum='2020-01-15', Diagnose1='D1', Diagnose2='D2', "
                            "Diagnose3='D3', FertigDatum='2021-01-01'")
                 .arg(id, kunde));
        // The visit's number takes over the last eight characters of the prescription's:
        // RR00000001 gets BV00000001. Tests that add rows for a visit rely on this.
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf SET Verlauf_ID='BV%1', StandortID=1, RKV_ID='%2', "
                           "Datum='2020-02-01 10:00', Leistung=2")
                .arg(id.right(8), id));
        // The billed period ends on 2020-03-01, after the visit of 2020-02-01, so the visit counts
        // as billed. The age in days goes into AR_Datum, the date the retention check works from.
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar SET Rezept_ID='%1', Standort_ID=1, AR_Bis='2020-03-01', "
                 "Stufe='EA', AR_Datum=NOW() - INTERVAL %2 DAY")
                 .arg(id)
                 .arg(days));
    }

    // Creates a contract of the first customer, active with fertig 0 and finished with 1. The
    // model serves as both key and name, so the name passed in is the one that appears in the log.
    // An invoice is added only for an age of 0 days or more; the default of -1 means none.
    static void contract(const QString& id, int fertig, const QString& model, int invoiceDaysAgo = -1)
    {
        // IGNORE lets a test use the same model repeatedly. The retention test creates its
        // contract four times and does not clear this table in between.
        exec(QStringLiteral("INSERT IGNORE INTO tab_vertragsmodelle SET VM_ID='%1', Modellname='%1', "
                            "AktivAb='2020-01-01', Dienstleister_ID='DL1'")
                 .arg(model));
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege SET Rezept_ID='%1', StandortID=1, Kunden_ID='KN00000001', "
                 "VM_ID='%2', istFertig=%3")
                 .arg(id, model)
                 .arg(fertig));
        if (invoiceDaysAgo >= 0)
            exec(QStringLiteral("INSERT INTO tab_vertraege_rechnungen SET Vertrag_ID='%1', Standort_ID=1, "
                                "IntervallEnde='2020-01-31', RechnungsDatum=NOW() - INTERVAL %2 DAY")
                     .arg(id)
                     .arg(invoiceDaysAgo));
    }

    // Opens the deletion form and returns from the constructor once its timer has stopped, so that
    // a test can go straight to the results of the checks.
    struct Dialog
    {
        explicit Dialog(const QString& id = QStringLiteral("KN00000001")) : form(nullptr, 1, id, &Conn())
        {
            form.show();
            // The checks start a second after the dialog is shown.
            EXPECT_FALSE(form.Button_Loeschen->isEnabled());
            EXPECT_TRUE(form.Timer->isActive());
            // qWaitFor keeps handling events while it waits; a plain sleep would keep the timer
            // from firing. It gives up after five seconds and the expectation fails.
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form.Timer->isActive(); }, 5000));
        }
        QStringList log() const
        {
            // Skipping empty parts makes an empty log an empty list instead of a list with one
            // empty string, which matters where whole logs are compared.
            return form.Memo_Protokoll->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        TForm_DLG_Kunde_Loeschen form;
    };
};

} // namespace

TEST_F(CustomerDeletion, DeletingEndsWithTheCustomerPseudonymisedAndItsDataGoneOrBlanked)
{
    billedPrescription(QStringLiteral("RR00000001"), 800);
    // The second customer gets rows of the same kinds as a control: a delete statement with too
    // wide a condition would take these too.
    billedPrescription(QStringLiteral("RR00000009"), 800, QStringLiteral("KN00000002"));
    exec(QStringLiteral("INSERT INTO tab_rezepte_pt SET Rezept_ID='PT00000001', StandortID=1, "
                        "Kunden_ID='KN00000001', RezeptArtID=3, Diagnose1='P1', istFertig=1"));
    // The two signature rows belong to the visits that billedPrescription has just created, one
    // for each customer.
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf_dsig SET Verlauf_ID='BV00000001', Standort_ID=1, DS='s'"));
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf_dsig SET Verlauf_ID='BV00000009', Standort_ID=1, DS='s'"));
    contract(QStringLiteral("VT00000001"), 1, QStringLiteral("Fitness"), 900);
    exec(QStringLiteral(
        "INSERT INTO tab_vertraege_kosten SET Vertrag_ID='VT00000001', Standort_ID=1, Kosten_LFN=1"));
    exec(QStringLiteral("INSERT INTO tab_vertraege_laufzeit SET Vertrag_ID='VT00000001', Standort_ID=1, "
                        "Laufzeit_ID=1"));
    exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen SET Rezept_ID='VT00000001', Standort_ID=1, "
                        "Leistung_ID=1, Dienstleistung_ID=1"));
    // Course assignments hang on a prescription or a contract through the same column RKV_ID. The
    // customer to be deleted has one of each, the other customer one that must stay.
    exec(
        QStringLiteral("INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb) VALUES "
                       "('RR00000001', 1, 'KS1', '2020-01-01'), ('VT00000001', 1, 'KS1', '2020-01-01'), "
                       "('RR00000009', 1, 'KS1', '2020-01-01')"));
    exec(QStringLiteral(
        "INSERT INTO tab_kunden_details SET Kunden_ID='KN00000001', StandortID=1, Anamnese='A'"));
    for (const char* kunde : {"KN00000001", "KN00000002"}) {
        const QString k = QString::fromLatin1(kunde);
        exec(QStringLiteral(
                 "INSERT INTO tab_kunden_bemerkungen SET Kunden_ID='%1', Standort_ID=1, Erfasser_ID=1, "
                 "Erfass_Datum=NOW(), Bemerkung='b'")
                 .arg(k));
        // The numbers are built from the customer's last eight characters, so KN00000002 gets
        // KT00000002 and DO00000002. The table of expected rows further down uses these numbers.
        addContact(QStringLiteral("KT") + k.right(8), k, 1, QStringLiteral("0351"));
        exec(QStringLiteral("INSERT INTO tab_bankverbindungen SET BK_ID='BK%1', Standort_ID=1, KLM_ID='%2'")
                 .arg(k.right(8), k));
        exec(QStringLiteral(
                 "INSERT INTO tab_kundendaten_kvk SET KVK_ID='KV%1', StandortID=1, PatientenNr='%2'")
                 .arg(k.right(8), k));
        exec(QStringLiteral(
                 "INSERT INTO tab_kunden_dokumente SET Dokument_ID='DO%1', Standort_ID=1, Kunden_ID='%2'")
                 .arg(k.right(8), k));
        // This row carries the document's number but no customer, so the deletion has to find it
        // by way of tab_kunden_dokumente.
        exec(QStringLiteral(
                 "INSERT INTO tab_kunden_dokumente_daten SET Dokument_ID='DO%1', Standort_ID=1, Data='x'")
                 .arg(k.right(8)));
    }

    Dialog d;
    EXPECT_EQ(d.form.windowTitle(), QStringLiteral("Kunde [ Weg, Willi ] löschen"));
    for (int id = 1; id <= 4; ++id)
        EXPECT_TRUE(d.form.CheckStatus(id)) << id;
    ASSERT_TRUE(d.form.Button_Loeschen->isEnabled());
    ScriptedDialogs dialogs;
    // The answers are used in the order in which the dialogs appear: confirmation, code, success
    // message. The texts also pin the customer's name and the code shown to the user.
    dialogs.Answer(mrYes, "Weg Willi wirklich löschen?")
        .AnswerInput(QStringLiteral("7"), "Geben Sie den Sicherheitscode 7 ein")
        .Answer(mrOk, "Weg Willi erfolgreich gelöscht!");
    QTest::mouseClick(d.form.Button_Loeschen, Qt::LeftButton);
    EXPECT_EQ(d.form.result(), mrOk);

    const TSqlRows row = Conn().Select(QStringLiteral(
        "SELECT Name_2, Name_1, Namenszusatz, Ort_ID, Strasse, IstAktiv, Geburtsdatum FROM tab_kunden WHERE "
        "Kunden_ID='KN00000001'"));
    ASSERT_EQ(row.Rows.size(), 1);
    const QVariantList& k = row.Rows[0];
    // The surname is replaced by a marker with a number of one to four digits and the date, for
    // example "X 7 - Gelöscht am 2024-01-01"; the first name holds the time. The indexes into k
    // follow the column order of the SELECT above.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^X \\d{1,4} - Gelöscht am \\d{4}-\\d\\d-\\d\\d$"))
                    .match(k[0].toString())
                    .hasMatch())
        << k[0].toString().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^um \\d\\d:\\d\\d:\\d\\d Uhr$"))
                    .match(k[1].toString())
                    .hasMatch());
    EXPECT_TRUE(k[2].isNull() && k[3].isNull() && k[4].isNull());
    EXPECT_EQ(k[5].toInt(), 0);
    EXPECT_EQ(k[6].toDate(), QDate(1970, 3, 4));

    const auto of = [](const char* table, const char* column, const char* id) {
        return count(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'")
                .arg(QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(id)));
    };
    // Gone for the deleted customer, kept for the other one.
    const struct
    {
        const char* table;
        const char* column;
        const char* deleted;
        // A null pointer means that the other customer has no matching row, so only the removal is
        // checked.
        const char* kept;
    } rows[] = {{"tab_kunden_bemerkungen", "Kunden_ID", "KN00000001", "KN00000002"},
                {"tab_kontakte", "KAM_ID", "KN00000001", "KN00000002"},
                {"tab_bankverbindungen", "KLM_ID", "KN00000001", "KN00000002"},
                {"tab_kundendaten_kvk", "PatientenNr", "KN00000001", "KN00000002"},
                {"tab_kunden_dokumente", "Kunden_ID", "KN00000001", "KN00000002"},
                {"tab_kunden_dokumente_daten", "Dokument_ID", "DO00000001", "DO00000002"},
                {"tab_besuchsverlauf_dsig", "Verlauf_ID", "BV00000001", "BV00000009"},
                {"tab_kurse_zuordnungen", "RKV_ID", "RR00000001", "RR00000009"},
                {"tab_kurse_zuordnungen", "RKV_ID", "VT00000001", nullptr},
                {"tab_vertraege", "Rezept_ID", "VT00000001", nullptr},
                {"tab_vertraege_kosten", "Vertrag_ID", "VT00000001", nullptr},
                {"tab_vertraege_laufzeit", "Vertrag_ID", "VT00000001", nullptr},
                {"tab_vertrag_leistungen", "Rezept_ID", "VT00000001", nullptr},
                {"tab_vertraege_rechnungen", "Vertrag_ID", "VT00000001", nullptr}};
    for (const auto& r : rows) {
        EXPECT_EQ(of(r.table, r.column, r.deleted), 0) << r.table;
        if (r.kept) {
            EXPECT_EQ(of(r.table, r.column, r.kept), 1) << r.table;
        }
    }
    // Kept and blanked: the prescriptions (finished with 2, no finishing date) and their visits.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE Rezept_ID='RR00000001' AND istFertig=2 "
                             "AND FertigDatum IS NULL AND Diagnose1='' AND Diagnose2='' AND Diagnose3=''")),
        1);
    // No number is needed in the condition because this test creates a single physiotherapy
    // prescription.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_pt WHERE istFertig=2 AND Diagnose1=''")),
              1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE Rezept_ID='RR00000009' AND istFertig=0 "
                             "AND Diagnose1='D1'")),
        1);
    // The visit itself stays although its signature row is gone, as the table above has checked.
    EXPECT_EQ(of("tab_besuchsverlauf", "RKV_ID", "RR00000001"), 1);
    // The details row is kept as well and only its content is cleared, so counting rows alone
    // would not show the difference.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_details WHERE Anamnese IS NULL")), 1);
}

TEST_F(CustomerDeletion, RetentionOfTwoYearsBlocksUntilSevenHundredThirtyDaysUnlessIgnored)
{
    const struct
    {
        int prescriptionDays, invoiceDays;
        // Expected results of the two retention checks. One age is varied while the other stays at
        // 800, so each limit is tested alone: 729 days still block, 730 pass.
        bool prescriptionPassed, contractPassed;
    } cases[] = {
        {729, 800, false, true}, {730, 800, true, true}, {800, 729, true, false}, {800, 730, true, true}};
    for (const auto& c : cases) {
        // The numbers are the same in each round, so the rows of the previous round must go before
        // the new ones are written, or its dates would still take part in the checks.
        for (const char* table : {"tab_rezepte", "tab_besuchsverlauf", "tab_rezepte_ar", "tab_vertraege",
                                  "tab_vertraege_rechnungen"})
            exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        billedPrescription(QStringLiteral("RR00000001"), c.prescriptionDays);
        contract(QStringLiteral("VT00000001"), 1, QStringLiteral("Kurs"), c.invoiceDays);
        // The checks are called directly here, without the dialog and its timer. The handler
        // writes to the local log, which is new in each round.
        TKundeLoeschen checks(Conn(), 1, QStringLiteral("KN00000001"));
        QStringList log;
        checks.OnProtokoll = [&log](const QString& line) { log << line; };
        EXPECT_TRUE(checks.PruefeTeilnahmen());
        EXPECT_EQ(checks.PruefeFristVerordnungen(), c.prescriptionPassed) << c.prescriptionDays;
        EXPECT_EQ(checks.PruefeFristVertraege(), c.contractPassed) << c.invoiceDays;
        // A failed retention check writes one line and a passed one writes none: the case 729/800
        // gives 1, the case 730/800 gives 0.
        EXPECT_EQ(log.size(), int(!c.prescriptionPassed) + int(!c.contractPassed));
    }
    // The last case passes; a blocking one is released by the ignore box only.
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET AR_Datum = NOW() - INTERVAL 10 DAY"));
    Dialog d;
    EXPECT_FALSE(d.form.Button_Loeschen->isEnabled());
    // Only the prescription appears, named by its date of issue. The contract left over from the
    // last round was invoiced 730 days ago and passes.
    EXPECT_EQ(d.log(),
              QStringList{"Aufbewahrungsfrist von 2 Jahren nach Abrechnung der Verordnung vom 15.01.2020 "
                          "nicht erfüllt."});
    // Clicks near the left edge, where a check box has its indicator. The centre of a wide box can
    // lie beyond its label and would then not toggle it.
    QTest::mouseClick(d.form.CheckBox_IgnoreABF, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(d.form.Button_Loeschen->isEnabled());
}

TEST_F(CustomerDeletion, ActiveContractsAndUnbilledVisitsBlockEvenWithTheIgnoreBox)
{
    contract(QStringLiteral("VT00000001"), 0, QStringLiteral("Rueckenfit"));
    contract(QStringLiteral("VT00000002"), 0, QStringLiteral("Aquafit"));
    billedPrescription(QStringLiteral("RR00000001"), 800);
    // A counted visit after the billed period; one that does not count changes nothing.
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf SET Verlauf_ID='BV2', StandortID=1, RKV_ID='RR00000001', "
        "Datum='2020-04-01 10:00', Leistung=4"));
    // This prescription has no billing row at all, so a counted visit would make it block. Its
    // visit has Leistung 1, and the log expected below has no line for 05.05.2020.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte SET Rezept_ID='RR00000002', StandortID=1, Kunden_ID='KN00000001', "
        "RezeptArtID=2, Ausstellungsdatum='2020-05-05'"));
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf SET Verlauf_ID='BV3', StandortID=1, RKV_ID='RR00000002', "
        "Datum='2020-06-01 10:00', Leistung=1"));
    Dialog d;
    // Compares the whole log, including its order: the unbilled visits come first, then the
    // contracts. An extra line would fail the test as well.
    EXPECT_EQ(
        d.log(),
        (QStringList{"Verordnung vom 15.01.2020 enthält nicht abgerechnetet Teilnahmen.",
                     "Der Vertrag \"Rueckenfit\" ist noch aktiv - muss in Quorvel beendet oder gelöscht "
                     "werden.",
                     "Der Vertrag \"Aquafit\" ist noch aktiv - muss in Quorvel beendet oder gelöscht "
                     "werden."}));
    EXPECT_FALSE(d.form.CheckStatus(1));
    EXPECT_FALSE(d.form.CheckStatus(2));
    // The box releases only the retention periods. The failed checks 1 and 2 must keep the button
    // disabled.
    QTest::mouseClick(d.form.CheckBox_IgnoreABF, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(d.form.Button_Loeschen->isEnabled());
}

TEST_F(CustomerDeletion, AWrongCodeOrAFailingStepLeavesTheCustomerAsItWas)
{
    exec(QStringLiteral("INSERT INTO tab_kunden_bemerkungen SET Kunden_ID='KN00000001', Standort_ID=1, "
                        "Erfasser_ID=1, Erfass_Datum=NOW(), Bemerkung='b'"));
    exec(QStringLiteral("INSERT INTO tab_kunden_dokumente SET Dokument_ID='DO1', Standort_ID=1, "
                        "Kunden_ID='KN00000001'"));
    Dialog d;
    ASSERT_TRUE(d.form.Button_Loeschen->isEnabled());
    // Needs exactly one remark in the table, the one inserted above. As the remarks are deleted
    // before the documents step fails, this count shows whether that deletion was undone.
    const auto unchanged = [] {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE Name_2='Weg' AND IstAktiv=1")),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen")), 1);
    };
    {
        // The code is shown without leading zeros; typed with them it is refused.
        ScriptedDialogs dialogs;
        // "007" equals 7 as a number, so the refusal shows that the typed text has to match the
        // displayed code exactly.
        dialogs.Answer(mrYes, "wirklich löschen?")
            .AnswerInput(QStringLiteral("007"), "Geben Sie den Sicherheitscode 7 ein")
            .Answer(mrOk, "Der eingegebene Sicherheitscode ist nicht korrekt");
        QTest::mouseClick(d.form.Button_Loeschen, Qt::LeftButton);
        unchanged();
        EXPECT_TRUE(d.form.isVisible());
    }
    // The documents step fails after the remarks were deleted: all steps are undone.
    exec(QStringLiteral("RENAME TABLE tab_kunden_dokumente_daten TO tab_kunden_dokumente_daten_weg"));
    {
        ScriptedDialogs dialogs;
        // The last answer is matched by the kind of message, an error, and not by its text.
        dialogs.Answer(mrYes, "wirklich löschen?").AnswerInput(QStringLiteral("7")).Answer(mrOk, mtError);
        QTest::mouseClick(d.form.Button_Loeschen, Qt::LeftButton);
    }
    // Puts the table back for the tests that follow. In MySQL a RENAME TABLE also commits an open
    // transaction, and exec uses the connection that the dialog was given, so steps that had not
    // been rolled back would become permanent here and show up in unchanged().
    exec(QStringLiteral("RENAME TABLE tab_kunden_dokumente_daten_weg TO tab_kunden_dokumente_daten"));
    unchanged();
    EXPECT_TRUE(d.form.isVisible());
    // The enabled button means that the user can try again without reopening the dialog.
    EXPECT_TRUE(d.form.Button_Loeschen->isEnabled());
}

// The checks are minutes old when the user has read them and typed the code; another workstation
// may have added a contract, checked in a visit or billed since. The deletion reads them again
// under the rows' locks and refuses, with nothing changed and the checks shown anew.
TEST_F(CustomerDeletion, WhatAnotherWorkstationChangedAfterTheChecksStopsTheDeletion)
{
    struct Case
    {
        const char* what;
        QString sql;
        QString logLine;
    };
    // Each case makes exactly one check fail that passed when the dialog opened. The active
    // contract must stay first, because the thread at the end of the test uses cases[0].sql.
    const Case cases[] = {
        {"active contract",
         QStringLiteral("INSERT INTO tab_vertraege SET Rezept_ID='VT00000005', StandortID=1, "
                        "Kunden_ID='KN00000001', VM_ID='Rueckenfit', istFertig=0"),
         QStringLiteral("Der Vertrag \"Rueckenfit\" ist noch aktiv - muss in Quorvel beendet oder gelöscht "
                        "werden.")},
        {"visit after the billed period",
         QStringLiteral("INSERT INTO tab_besuchsverlauf SET Verlauf_ID='BV00000077', StandortID=1, "
                        "RKV_ID='RR00000001', Datum=NOW(), Leistung=2"),
         QStringLiteral("Verordnung vom 15.01.2020 enthält nicht abgerechnetet Teilnahmen.")},
        {"billing today",
         QStringLiteral("INSERT INTO tab_rezepte_ar SET Rezept_ID='RR00000001', Standort_ID=1, "
                        "AR_Bis='2020-03-02', Stufe='TA', AR_Datum=NOW()"),
         QStringLiteral("Aufbewahrungsfrist von 2 Jahren nach Abrechnung der Verordnung vom 15.01.2020 nicht "
                        "erfüllt.")},
    };
    // The contract inserted by the first case refers to this model, whose name the expected log
    // line quotes.
    exec(QStringLiteral("INSERT INTO tab_vertragsmodelle SET VM_ID='Rueckenfit', Modellname='Rueckenfit', "
                        "AktivAb='2020-01-01', Dienstleister_ID='DL1'"));
    billedPrescription(QStringLiteral("RR00000001"), 800);
    // Sets the value that the count inside the loop looks for, so a prescription the deletion had
    // already finished with 2 would be noticed.
    exec(QStringLiteral("UPDATE tab_rezepte SET istFertig=0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog d;
        // The button must be enabled before the other session writes. Otherwise the test would
        // show an ordinary blocked deletion and not one stopped by a later change.
        ASSERT_TRUE(d.form.Button_Loeschen->isEnabled());
        {
            // A connection of its own plays the other workstation. The block closes it before the
            // click, so it holds nothing that the deletion could wait for.
            TConnection other;
            other.Open(Params());
            other.ExecSQL(c.sql);
        }
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "wirklich löschen?")
            .AnswerInput(QStringLiteral("7"))
            .Answer(mrOk, "haben sich seit der Prüfung geändert");
        QTest::mouseClick(d.form.Button_Loeschen, Qt::LeftButton);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE Name_2='Weg' AND IstAktiv=1")),
                  1);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE istFertig=0 AND Diagnose1='D1'")),
            1);
        EXPECT_TRUE(d.form.isVisible());
        // The checks have been run again and one of them now fails, so the button is disabled
        // although it was enabled before the click.
        EXPECT_FALSE(d.form.Button_Loeschen->isEnabled());
        // Only the line for this case is looked for; the log may hold others besides.
        EXPECT_TRUE(d.log().contains(c.logLine)) << d.log().join(QLatin1Char('\n')).toStdString();
        // Removes whatever the case added, so that the next dialog starts with passing checks.
        // Running all three statements in each round is harmless, as those that do not apply find
        // no rows.
        exec(QStringLiteral("DELETE FROM tab_vertraege"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID='BV00000077'"));
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Stufe='TA'"));
    }

    // A contract the other workstation is saving right now: the deletion waits for it, then refuses.
    Dialog d;
    ASSERT_TRUE(d.form.Button_Loeschen->isEnabled());
    // The server's number for the session that runs the deletion. The thread uses it to find that
    // session's transaction in INNODB_TRX.
    const unsigned long session = Conn().ThreadId();
    // started says that the contract is inserted but not committed, waited that the deletion was
    // seen waiting for a lock, and done that the click has returned. They are atomic because both
    // threads use them.
    std::atomic<bool> started{false}, waited{false}, done{false};
    // The thread needs its own connection, since the main thread's is busy with the blocked
    // deletion for as long as the lock is held.
    std::thread other([&] {
        TConnection c;
        c.Open(Params());
        c.ExecSQL(QStringLiteral("START TRANSACTION"));
        c.ExecSQL(cases[0].sql);
        started = true;
        // The limit of ten seconds ensures that the thread commits and ends even if the deletion
        // never waits for it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < end && !waited) {
            waited = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE "
                                                  "trx_mysql_thread_id = %1 AND trx_state = 'LOCK WAIT'")
                                       .arg(session))
                         .toInt() > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Commits only after the wait has been seen or the loop has ended otherwise. This releases
        // the lock, and the deletion goes on and finds the new contract.
        c.ExecSQL(QStringLiteral("COMMIT"));
    });
    // Without this wait the click could come before the insert, and the deletion would go through
    // without meeting a lock.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "wirklich löschen?")
            .AnswerInput(QStringLiteral("7"))
            .Answer(mrOk, "haben sich seit der Prüfung geändert");
        QTest::mouseClick(d.form.Button_Loeschen, Qt::LeftButton);
    }
    done = true;
    // The thread works on local variables by reference, so it must have ended before the test
    // returns. Setting done first spares it the rest of its time limit.
    other.join();
    // The refusal alone would also come if the contract had been committed earlier. This shows
    // that the deletion really waited for the other transaction.
    EXPECT_TRUE(waited);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE Name_2='Weg' AND IstAktiv=1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege WHERE Kunden_ID='KN00000001'")), 1);
}

// Another workstation works on one of the customer's physiotherapy prescriptions and keeps it:
// the deletion takes it with the customer's other prescriptions before it writes anything, waits
// a few seconds a try, and then says so in German within a quarter of a minute, with nothing
// changed and the dialog open.
TEST_F(CustomerDeletion, APrescriptionHeldAtAnotherWorkstationRefusesTheDeletionWithinSeconds)
{
    billedPrescription(QStringLiteral("RR00000001"), 800);
    exec(QStringLiteral("INSERT INTO tab_rezepte_pt SET Rezept_ID='PR00000001', StandortID=1, "
                        "Kunden_ID='KN00000001', RezeptArtID=3, istFertig=1, Diagnose1='P1'"));
    Dialog d;
    ASSERT_TRUE(d.form.Button_Loeschen->isEnabled());
    {
        // The row is held only inside this block. The refusal object is created later and so
        // destroyed first, which means the lock lasts until the answers and the message have been
        // verified.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte_pt WHERE Rezept_ID='PR00000001'"));
        TRefusalExpected refusal(KundeGesperrtText());
        refusal.Answer(mrYes, "wirklich löschen?").AnswerInput(QStringLiteral("7"));
        QTest::mouseClick(d.form.Button_Loeschen, Qt::LeftButton);
        refusal.VerifyAllUsed();
        refusal.Verify();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE Name_2='Weg' AND IstAktiv=1")), 1);
    // The first prescription is not locked by anyone. Finding it unchanged shows that the deletion
    // did not blank it before it came to the held row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE Diagnose1='D1' AND istFertig=0")),
              1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_pt WHERE Diagnose1='P1' AND istFertig=1")), 1);
    EXPECT_TRUE(d.form.isVisible());
    // The data behind the checks has not changed, so the button stays usable for another try,
    // unlike after a change that makes a check fail.
    EXPECT_TRUE(d.form.Button_Loeschen->isEnabled());
}
