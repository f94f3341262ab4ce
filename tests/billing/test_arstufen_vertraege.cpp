// The final billing of a prescription ends the contracts bound to it: the contract row, its current
// runtime row and its services alike, each read again under the contract row's lock; with another
// desk changing the same contract before or after.
#include "billing/test_arstufen_fixture.h"
#include "components/ostradevdbctrls.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/pruefevertraege.h"
#include "support/whenmodal.h"

#include <QPushButton>
#include <QTest>

namespace {

const QString RR = QStringLiteral("RR00000001");

class VertragMitVOTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        addRezept(RR);
        addRezept(QStringLiteral("RR00000002"));
    }
    void TearDown() override
    {
        dm.ADOConnection.AfterStatement = nullptr;
        BillingTest::TearDown();
    }

    // A contract of September 2024 to August 2025 with a yearly renewal, its runtime rows (the
    // second current) and two services, one of them ended in January.
    static void addVertrag(const char* id, const char* kunde, int standort, const QString& verordnung,
                           int endetMitVO, int istFertig = 0)
    {
        const QString key = QStringLiteral("'%1', %2").arg(QLatin1String(id)).arg(standort);
        exec(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, "
                            "EndetMitVO, istFertig, GueltigAb, GueltigBis) VALUES (%1, '%2', '%3', %4, %5, "
                            "'2024-09-01', '2025-08-31')")
                 .arg(key, QLatin1String(kunde), verordnung)
                 .arg(endetMitVO)
                 .arg(istFertig));
        exec(QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                            "LaufzeitStatus, VertragGueltigAb, VertragGueltigBis, VerlaengerungIntervall, "
                            "Erfass_Datum, Erfass_ID) VALUES (%1, 1, '0', '2024-09-01', '2024-12-31', NULL, "
                            "'2024-09-01', 3), (%1, 2, '%2', '2024-09-01', '2025-08-31', '0013', "
                            "'2025-01-02', 3)")
                 .arg(key)
                 .arg(istFertig));
        exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, "
                            "Dienstleistung_ID, Typ, GueltigBis) VALUES (%1, 1, 1, 2, NULL), "
                            "(%1, 2, 2, 2, '2025-01-31')")
                 .arg(key));
    }

    // Every contract, runtime row and service, one line each.
    static QStringList stand()
    {
        QStringList out;
        for (const char* sql :
             {"SELECT CONCAT_WS('|', Rezept_ID, StandortID, istFertig, GueltigAb, IFNULL(GueltigBis, '-'), "
              "IFNULL(DATE(FertigDatum), '-')) FROM tab_vertraege ORDER BY StandortID, Rezept_ID",
              "SELECT CONCAT_WS('|', Vertrag_ID, Standort_ID, 'Zeile', Laufzeit_ID, LaufzeitStatus, "
              "VertragGueltigBis, IFNULL(VerlaengerungIntervall, '-')) FROM tab_vertraege_laufzeit "
              "ORDER BY Standort_ID, Vertrag_ID, Laufzeit_ID",
              "SELECT CONCAT_WS('|', Rezept_ID, Standort_ID, 'Leistung', Leistung_ID, IFNULL(GueltigBis, "
              "'-')) "
              "FROM tab_vertrag_leistungen ORDER BY Standort_ID, Rezept_ID, Leistung_ID"})
            for (const QVariantList& row : Conn().Select(QString::fromLatin1(sql)).Rows)
                out << row.value(0).toString();
        return out;
    }
    // The lines of one contract at location 1.
    static QStringList stand(const char* id)
    {
        return stand().filter(QRegularExpression(QStringLiteral("^%1\\|1\\|").arg(QLatin1String(id))));
    }

    // The days the contracts ended end on.
    QStringList beenden(TDateTime ende)
    {
        warnung.clear();
        return days(checker(RR)->VertragMitVOBeenden(QStringLiteral("KN00000001"), RR, 1, ende, warnung));
    }

    QString warnung;
};

TEST_F(VertragMitVOTest, ContractRowRuntimeRowAndServicesOfTheBoundContractsEndTogether)
{
    const struct
    {
        TDateTime ende;
        QStringList vertrag;
    } cases[] = {
        // Billed up to yesterday: the contract has ended.
        {EncodeDate(2025, 3, 11),
         {"VG00000001|1|1|2024-09-01|2025-03-11|2025-03-11", "VG00000001|1|Zeile|1|0|2024-12-31|-",
          "VG00000001|1|Zeile|2|1|2025-03-11|-", "VG00000001|1|Leistung|1|2025-03-11",
          "VG00000001|1|Leistung|2|2025-01-31"}},
        // Up to today: it runs to the end of the day and is not renewed any more.
        {EncodeDate(2025, 3, 12),
         {"VG00000001|1|0|2024-09-01|2025-03-12|-", "VG00000001|1|Zeile|1|0|2024-12-31|-",
          "VG00000001|1|Zeile|2|0|2025-03-12|-", "VG00000001|1|Leistung|1|2025-03-12",
          "VG00000001|1|Leistung|2|2025-01-31"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateToStr(c.ende).toStdString());
        for (const char* table : {"tab_vertraege", "tab_vertraege_laufzeit", "tab_vertrag_leistungen"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        addVertrag("VG00000001", "KN00000001", 1, RR, 1);
        // Not ended with this billing: another binding, another prescription, ended already,
        // another customer's, another location's.
        addVertrag("VG00000002", "KN00000001", 1, RR, 32);
        addVertrag("VG00000003", "KN00000001", 1, QStringLiteral("RR00000002"), 1);
        addVertrag("VG00000004", "KN00000001", 1, RR, 1, 1);
        addVertrag("VG00000005", "KN00000002", 1, RR, 1);
        addVertrag("VG00000001", "KN00000001", 2, RR, 1);
        QStringList others = stand();
        others.removeIf([](const QString& line) { return line.startsWith(QLatin1String("VG00000001|1|")); });

        EXPECT_EQ(beenden(c.ende), QStringList{DateToStr(c.ende)});
        EXPECT_EQ(stand("VG00000001"), c.vertrag);
        QStringList after = stand();
        after.removeIf([](const QString& line) { return line.startsWith(QLatin1String("VG00000001|1|")); });
        EXPECT_EQ(after, others);
    }
}

// The billing has chosen its contracts when the other desk's daily check ends the contract (its
// term was over): the billing leaves it as the check stored it and ends nothing.
TEST_F(VertragMitVOTest, AContractEndedAfterTheBillingChoseItIsLeftAsStored)
{
    addVertrag("VG00000001", "KN00000001", 1, RR, 1);
    exec("UPDATE tab_vertraege SET GueltigBis = '2025-03-01'");
    exec("UPDATE tab_vertraege_laufzeit SET VertragGueltigBis = '2025-03-01', VerlaengerungIntervall = NULL "
         "WHERE Laufzeit_ID = 2");
    // The billing's statements: the server's day, START TRANSACTION, the choice of contracts.
    QStringList afterCheck;
    int statements = 0;
    dm.ADOConnection.AfterStatement = [&] {
        if (++statements == 3) {
            EXPECT_TRUE(CheckVertraegeLaufzeit(Conn(), EncodeDate(2025, 3, 12), {}));
            afterCheck = stand();
        }
    };
    EXPECT_EQ(beenden(EncodeDate(2025, 3, 11)), QStringList());
    dm.ADOConnection.AfterStatement = nullptr;
    ASSERT_FALSE(afterCheck.isEmpty());
    EXPECT_EQ(afterCheck.first(), QStringLiteral("VG00000001|1|1|2024-09-01|2025-03-01|2025-03-12"));
    EXPECT_EQ(stand(), afterCheck);
}

// The runtime dialog of the services overview was opened before the billing ended the contract:
// its Ok would give the contract back the term it was opened with.
TEST_F(VertragMitVOTest, TheRuntimeDialogOpenedBeforeTheBillingStoresNothing)
{
    addVertrag("VG00000001", "KN00000001", 1, RR, 1);
    ScriptedDialogs dialogs;
    QStringList afterBilling;
    WhenModal<TFORM_DLG_VERTRAG_LAUFZEIT>([&](TFORM_DLG_VERTRAG_LAUFZEIT& d) {
        EXPECT_EQ(beenden(EncodeDate(2025, 3, 11)), QStringList{QStringLiteral("11.03.2025")});
        afterBilling = stand();
        dialogs.Answer(mrOk, mtError, "wurde inzwischen an anderer Stelle geändert");
        TOstraDevDbDateTimePicker* end = d.DBDateTimePicker_GueltigBis;
        QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(4, end->height() / 2));
        QTest::keyClicks(end, QStringLiteral("31.12.2025"));
        QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
    });
    EXPECT_FALSE(VertragLaufzeitBearbeiten(QStringLiteral("VG00000001"), 1, QString()));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(stand().first(), QStringLiteral("VG00000001|1|1|2024-09-01|2025-03-11|2025-03-11"));
    EXPECT_EQ(stand(), afterBilling);
}

// The contract was renewed for a term that begins only after the billing day: the renewal is
// taken back and the first term ends on that day, unless an invoice reaches into the renewal; a
// contract that begins after the billing day is not ended either. Then nothing is written and the
// warning says why, naming the invoices. A billing day in a break between the terms ends the
// contract with its first term, never later. After an end the warning names the renewal taken
// back and the pause typed on it, deleted with it.
TEST_F(VertragMitVOTest, ARenewalBegunAfterTheBillingDayIsTakenBackUnlessItIsInvoiced)
{
    const struct
    {
        const char* why;
        const char* zeilen;     // the runtime rows' values after the contract's key (%1)
        const char* rechnungen; // the invoices' ends after the contract's key
        QStringList stand;
        const char* grund;
        const char* hinweis = nullptr; // the warning after an end
    } cases[] = {
        {"nothing invoiced on the renewal",
         "(%1, 1, '0', '2024-09-01', '2025-08-31', '0013', NULL, NULL),"
         " (%1, 2, '0', '2025-09-01', '2026-08-31', '0013', NULL, NULL)",
         "(%1, '2025-08-31')",
         {"VG00000001|1|1|2024-09-01|2025-03-11|2025-03-11", "VG00000001|1|Zeile|1|1|2025-03-11|-"},
         nullptr,
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 wurde zurückgenommen."},
        {"the billing day in a break before a renewal with a pause typed on it",
         "(%1, 1, '0', '2024-09-01', '2025-01-31', NULL, NULL, NULL),"
         " (%1, 2, '0', '2025-04-01', '2026-03-31', '0013', '2025-05-01', '2025-05-31')",
         "(%1, '2025-01-31')",
         {"VG00000001|1|1|2024-09-01|2025-01-31|2025-01-31", "VG00000001|1|Zeile|1|1|2025-01-31|-"},
         nullptr,
         "Der Vertrag VG00000001 endet schon am 31.01.2025, dem letzten Tag seiner Laufzeit.\n\nDie "
         "Verlängerung des Vertrags VG00000001 ab dem 01.04.2025 wurde zurückgenommen. Die darin "
         "eingetragene Pause vom 01.05.2025 bis 31.05.2025 wurde mit ihr gelöscht."},
        {"the renewal's first months invoiced",
         "(%1, 1, '0', '2024-09-01', '2025-08-31', '0013', NULL, NULL),"
         " (%1, 2, '0', '2025-09-01', '2026-08-31', '0013', NULL, NULL)",
         "(%1, '2025-08-31'), (%1, '2025-09-30'), (%1, '2025-10-31')",
         {"VG00000001|1|0|2025-09-01|2026-08-31|-", "VG00000001|1|Zeile|1|0|2025-08-31|0013",
          "VG00000001|1|Zeile|2|0|2026-08-31|0013"},
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 ist schon abgerechnet:\n"
         "Rechnung bis 30.09.2025\nRechnung bis 31.10.2025"},
        {"the contract begins only after the billing day",
         "(%1, 1, '0', '2025-09-01', '2026-08-31', '0013', NULL, NULL)",
         nullptr,
         {"VG00000001|1|0|2025-09-01|2026-08-31|-", "VG00000001|1|Zeile|1|0|2026-08-31|0013"},
         "Der Vertrag VG00000001 beginnt erst am 01.09.2025."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* table : {"tab_vertraege", "tab_vertraege_laufzeit", "tab_vertraege_rechnungen"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        exec(QStringLiteral(
            "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, "
            "EndetMitVO, istFertig, GueltigAb, GueltigBis) VALUES ('VG00000001', 1, 'KN00000001', "
            "'RR00000001', 1, 0, '2025-09-01', '2026-08-31')"));
        const QString key = QStringLiteral("'VG00000001', 1");
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                 "LaufzeitStatus, VertragGueltigAb, VertragGueltigBis, VerlaengerungIntervall, PauseBeginn, "
                 "PauseEnde) VALUES ") +
             QString::fromLatin1(c.zeilen).arg(key));
        if (c.rechnungen)
            exec(QStringLiteral(
                     "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) "
                     "VALUES ") +
                 QString::fromLatin1(c.rechnungen).arg(key));

        // The day told is the day the contract row was given, before a break the earlier one.
        const QStringList enden = beenden(EncodeDate(2025, 3, 11));
        EXPECT_EQ(enden,
                  c.grund
                      ? QStringList()
                      : QStringList{value("SELECT DATE_FORMAT(GueltigBis, '%d.%m.%Y') FROM tab_vertraege")});
        EXPECT_EQ(stand("VG00000001"), c.stand);
        EXPECT_EQ(warnung,
                  c.grund
                      // No day to end it on: what stands in the way has to go first.
                      ? QStringLiteral("Der verknüpfte Vertrag wurde nicht beendet: ") +
                            QString::fromUtf8(c.grund) +
                            QStringLiteral("\n\nGespeichert ist die Bereitstellung der Verordnung. Der "
                                           "Vertrag, seine Laufzeit und seine Leistungen sind unverändert.")
                      : QString::fromUtf8(c.hinweis));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_laufzeit "
                                       "WHERE VertragGueltigBis < VertragGueltigAb")),
                  QStringLiteral("0"));
    }
}

} // namespace
