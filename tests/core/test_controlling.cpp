/*
 * Runs the three controlling queries over March 2026 and then operates the frame that offers them.
 * Both locations use the same customer, contract and bank ids, so a join that forgets the location
 * would mix up Meier and Schulz. The first three tests get an opened query from run(); the last
 * two point the global DM at a local TDM before building the frame. The frame lives in an inner
 * block, so it is gone before DM is cleared and the TDM is destroyed.
 */
#include "core/admin/controlling.h"
#include "core/admin/controllingsql.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "support/printers.h"
#include "support/typeover.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class ControllingTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The dates sit on the edges of the period: contracts begin on 15 March, 31 March and 1
        // April, one payment falls on the evening of the last day, and the catalogue value changes
        // on 6 March between two visits.
        for (const char* sql :
             {"INSERT INTO tab_standorte VALUES (1, 'Nord', 'Nord', 'Standort Nord', NULL), "
              "(2, 'Süd', 'Süd', 'Standort Süd', NULL)",
              "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1, '10115', 'Berlin')",
              // The same customer number at both locations: ids run per location.
              "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, Ort_ID) VALUES "
              "('K1', 1, 1, 'Hans', 'Meier', 1), ('K1', 2, 2, 'Eva', 'Schulz', 1)",
              "INSERT INTO tab_vertragsmodelle (VM_ID, Dienstleister_ID, AktivAb, Modellname) VALUES ('VM1', "
              "'D1', '2020-01-01', "
              "'Fitness')",
              "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Dienstleister_ID, BK_ID, "
              "GueltigAb) "
              "VALUES ('V1', 1, 'K1', 'VM1', 'D1', 'B1', '2026-03-31'), ('V1', 2, 'K1', 'VM1', 'D1', 'B1', "
              "'2026-03-15'),"
              " ('V2', 2, 'K1', 'VM1', 'D1', 'B1', '2026-04-01')",
              "INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, Kontonummer, Kontoinhaber) "
              "VALUES "
              "('B1', 1, 'K1', 10010010, '111', 'Hans Meier'), ('B1', 2, 'K1', 37040044, '222', 'Eva "
              "Schulz')",
              "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) VALUES "
              "('C1', 1, 'K1', 1, '030-1'), ('C2', 1, 'K1', 1, '030-2'), ('C1', 2, 'K1', 1, '040-1'), "
              "('C3', 2, 'K1', 3, 'eva@example.org')",
              "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, ZahlungsBetrag, "
              "Status, "
              "StatusDatum, RechnungsDatum) VALUES ('V1', 1, '2026-03-31', 50, 4, '2026-03-10 09:00', "
              "'2026-03-01'), "
              "('V1', 2, '2026-03-31', 70, 4, '2026-03-31 18:00', '2026-03-01'), "
              "('V1', 2, '2026-04-30', 70, 3, '2026-03-20', '2026-04-01')",
              "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, RehaKatNr, RehaPosNr) "
              "VALUES "
              "('R1', 1, 'K1', 1, 1, '50')",
              "INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, WertInCent) "
              "VALUES "
              "(1, '50', '2020-01-01', 'alt', 1000), (1, '50', '2026-03-06', 'neu', 1200)",
              // Attended (2, 4) and not attended (0) visits; the catalogue value of the visit's day.
              "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
              "('B1', 1, 'R1', '2026-03-05 10:00', 2), ('B2', 1, 'R1', '2026-03-06 10:00', 0), "
              "('B3', 1, 'R1', '2026-03-07 10:00', 4), ('B4', 1, 'R1', '2026-04-02 10:00', 2)"})
            Conn().ExecSQL(QString::fromUtf8(sql));
    }

    // Builds the statement line by line for the given kind, always for 1 to 31 March 2026. The
    // returned reference is valid only until the next call, which replaces the query object.
    TADOQuery& run(int kind)
    {
        m_query = std::make_unique<TADOQuery>(&Conn());
        for (const QString& line : ControllingSQL(kind, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)))
            m_query->SQL.Add(line);
        m_query->Open();
        return *m_query;
    }

    // Keeps the query alive after run() has returned a reference to it.
    std::unique_ptr<TADOQuery> m_query;
};

QString value(TADOQuery& q, const char* field)
{
    return q.FieldByName(QString::fromLatin1(field)).AsString();
}

} // namespace

TEST_F(ControllingTest, IncomeOfAllLocationsInThePeriod)
{
    TADOQuery& q = run(1);
    // Of the three seeded invoices the one with Status 3 stays out, although its StatusDatum, 20
    // March, lies in the period.
    ASSERT_EQ(q.RecordCount(), 2);
    q.First();
    EXPECT_EQ(value(q, "Nachname"), QStringLiteral("Meier"));
    EXPECT_EQ(value(q, "Standort"), QStringLiteral("Nord"));
    EXPECT_EQ(value(q, "Vertragsart"), QStringLiteral("Fitness"));
    q.Next();
    // The period end is passed as a date without a time. A plain comparison with 31 March 00:00
    // would lose this payment, so the query has to cover the whole last day.
    EXPECT_EQ(value(q, "Nachname"), QStringLiteral("Schulz")) << "paid at 18:00 on the last day";
    EXPECT_EQ(value(q, "SID"), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("Betrag")).AsFloat(), 70.0);
}

TEST_F(ControllingTest, DebtorDataComeFromTheContractsLocation)
{
    TADOQuery& q = run(2);
    // V1 at both locations begins in March; V2 begins on 1 April, one day too late.
    ASSERT_EQ(q.RecordCount(), 2);
    // Sorting on the client side fixes the order, so the test does not depend on the order the
    // server returns.
    q.SetSort(QStringLiteral("Nachname"));
    q.First();
    EXPECT_EQ(value(q, "Anrede"), QStringLiteral("Herr"));
    EXPECT_EQ(value(q, "Kontonummer"), QStringLiteral("111"));
    EXPECT_EQ(value(q, "BLZ"), QStringLiteral("10010010"));
    // Meier has two telephone contacts but must still appear in one row only, otherwise the count
    // above would be 3. Which of the two numbers is shown is left open.
    EXPECT_TRUE(value(q, "Telefon").startsWith(QStringLiteral("030-"))) << "one of two telephones";
    // Meier has no e-mail contact at location 1. The row has to remain with an empty field, and
    // the address stored for K1 at location 2 must not show up here.
    EXPECT_TRUE(value(q, "EMail").isEmpty());
    q.Next();
    EXPECT_EQ(value(q, "Nachname"), QStringLiteral("Schulz"));
    EXPECT_EQ(value(q, "Kontoinhaber"), QStringLiteral("Eva Schulz"));
    EXPECT_EQ(value(q, "Telefon"), QStringLiteral("040-1"));
    EXPECT_EQ(value(q, "EMail"), QStringLiteral("eva@example.org"));
}

TEST_F(ControllingTest, RevenuePricesAttendedVisitsAtTheirDaysValue)
{
    TADOQuery& q = run(3);
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(value(q, "Rezept_ID"), QStringLiteral("R1"));
    // Visits B1 and B3 count. B2 has Leistung 0, and B4 takes place in April.
    EXPECT_EQ(q.FieldByName(QStringLiteral("ATN")).AsInteger(), 2);
    // Each visit takes the catalogue value valid on its own day: 1000 cents on 5 March and 1200
    // cents on 7 March give 10.00 + 12.00 = 22.00. Using the newest value for both would give
    // 24.00.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("Betrag")).AsFloat(), 22.0);
    // Kind 0 has no query behind it and yields no lines at all.
    EXPECT_TRUE(ControllingSQL(0, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)).isEmpty());
}

TEST_F(ControllingTest, FrameRunsTheChosenQueryOverThePeriod)
{
    TDM dm;
    dm.ADOConnection.Open(Params());
    DM = &dm;
    {
        TFRAME_CONTROLLING frame;
        // One entry is the prompt, the other three are the queries.
        ASSERT_EQ(frame.ComboBox_Abfrage->count(), 4);
        EXPECT_EQ(frame.ComboBox_Abfrage->currentText(), QStringLiteral("--- Bitte Abfrage auswählen ---"));
        EXPECT_EQ(frame.FrameTitle(), QStringLiteral("Controlling - Bitte Abfrage auswählen..."));
        EXPECT_EQ(frame.DateTimePicker_Von->date().day(), 1);
        frame.DateTimePicker_Von->setDate(QDate(2026, 3, 1));
        frame.DateTimePicker_Bis->setDate(QDate(2026, 3, 31));
        // Setting the dates while the prompt is still selected must not open the query.
        EXPECT_FALSE(frame.ADOQuery_Controlling->Active());

        // Changing the index is enough to run the query; no button is pressed. The entry is looked
        // up by its text, so its position in the list does not matter.
        frame.ComboBox_Abfrage->setCurrentIndex(frame.ComboBox_Abfrage->findText(
            QStringLiteral("Debitorendaten - Kunden mit Vertragsabschluss im Zeitraum von ... bis")));
        TADOQuery& q = *frame.ADOQuery_Controlling;
        ASSERT_EQ(q.RecordCount(), 2);
        // The frame is never shown in this test, so isVisible() would be false in any case.
        // isHidden() reports only whether the panel itself was hidden.
        EXPECT_FALSE(frame.Panel_Zeitraum->isHidden());
        EXPECT_EQ(frame.StaticText_Anzahl_DS->text(),
                  QStringLiteral(" Ergebnis  der  Abfrage:  2  Datensätze "));
        // The seeded rows hold only BLZ and Kontonummer, so an IBAN starting with DE has to be
        // worked out for each row.
        for (q.First(); !q.Eof(); q.Next())
            EXPECT_TRUE(q.FieldByName(QStringLiteral("IBAN")).AsString().startsWith(QStringLiteral("DE")));

        frame.ComboBox_Abfrage->setCurrentIndex(frame.ComboBox_Abfrage->findText(
            QStringLiteral("Umsätze aus Verordnungen im Zeitraum von ... bis - gruppiert nach:")));
        EXPECT_TRUE(frame.Panel_Zeitraum->isHidden());
        EXPECT_EQ(q.RecordCount(), 1) << "the period last set";

        // Going back to the prompt closes the query and restores the title the frame started with.
        frame.ComboBox_Abfrage->setCurrentIndex(0);
        EXPECT_FALSE(q.Active());
        EXPECT_EQ(frame.FrameTitle(), QStringLiteral("Controlling - Bitte Abfrage auswählen..."));
    }
    DM = nullptr;
}

// The period typed as users do (Ctrl+A, Home, a click into the month; Tab) lists the contracts
// begun in it.
TEST_F(ControllingTest, ATypedPeriodIsThePeriodListed)
{
    TDM dm;
    dm.ADOConnection.Open(Params());
    DM = &dm;
    {
        TFRAME_CONTROLLING frame;
        frame.resize(1000, 700);
        frame.show();
        // Key events go to the focus widget, and QApplication reports one only while the window is
        // active.
        QApplication::setActiveWindow(&frame);
        frame.DateTimePicker_Von->setDate(QDate(2026, 3, 1));
        frame.DateTimePicker_Bis->setDate(QDate(2026, 3, 31));
        frame.ComboBox_Abfrage->setCurrentIndex(frame.ComboBox_Abfrage->findText(
            QStringLiteral("Debitorendaten - Kunden mit Vertragsabschluss im Zeitraum von ... bis")));
        // Reads the rows anew on each call and sorts them, so the lists can be compared whatever
        // order the query returns.
        const auto listed = [&] {
            QStringList rows;
            TADOQuery& q = *frame.ADOQuery_Controlling;
            for (q.First(); !q.Eof(); q.Next())
                rows << value(q, "Vertragsnummer") + QLatin1Char(' ') + value(q, "Nachname");
            rows.sort();
            return rows;
        };
        ASSERT_EQ(listed(), (QStringList{"V1 Meier", "V1 Schulz"}));
        // The cases build on each other, since each one changes a single end of the period left by
        // the one before. An end of 20 March drops V1 Meier, begun on 31 March. An end of 30 April
        // brings it back and adds V2, begun on 1 April. Moving the start from 1 March to 1 April
        // then leaves V2 alone.
        const struct
        {
            QDateTimeEdit* field;
            TypeStart start;
            const char* typed;
            QStringList listed;
        } cases[] = {
            {frame.DateTimePicker_Bis, TypeStart::CtrlA, "20.03.2026", {"V1 Schulz"}},
            {frame.DateTimePicker_Bis, TypeStart::Home, "30042026", {"V1 Meier", "V1 Schulz", "V2 Schulz"}},
            {frame.DateTimePicker_Von, TypeStart::Click, "04", {"V2 Schulz"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            TypeIntoDateField(c.field, c.start, QString::fromLatin1(c.typed), 4);
            // Tab takes the focus out of the field as a user would, and by then the list has to
            // show the new period.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(listed(), c.listed);
        }
    }
    DM = nullptr;
}
