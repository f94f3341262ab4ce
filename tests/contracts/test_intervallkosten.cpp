// "Laufende Kosten pro Bezugszeitraum" over a contract's cost items, on the server's date.
#include "components/grid/ostradevdbgrid.h"
#include "contractfixture.h"
#include "contracts/form_dlg_intervallkosten.h"
#include "contracts/vertragskosten.h"
#include "contracttesthelpers.h"
#include "support/typeover.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class IntervallKostenTest : public ContractTest
{
protected:
    void SetUp() override
    {
        ContractTest::SetUp();
        CreateCostDataSet(costs);
        costs.AppendRecord({1, 31.00, QVariant(), QVariant(), 12});
        costs.AppendRecord({2, 366.00, QVariant(), QVariant(), 16});
    }

    static QStringList shown(TFORM_DLG_IntervallKosten& d)
    {
        QStringList out;
        TDataSet& rows = d.ClientDataSet_Intervallkosten;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName(QStringLiteral("DTXT")).AsString().trimmed() + QLatin1Char('|') +
                       rows.FieldByName(QStringLiteral("DTVB")).AsString() + QLatin1Char('|') +
                       rows.FieldByName(QStringLiteral("DSUM")).AsString();
        return out;
    }

    TMemTable costs;
};

TEST_F(IntervallKostenTest, AmountsPerPeriodFromTheContractsStart)
{
    setToday("2024-03-01");
    TFORM_DLG_IntervallKosten d;
    d.Init(&costs, EncodeDate(2023, 8, 15));
    EXPECT_EQ(d.DateTimePicker_Bezug->date(), QDate(2024, 3, 1));
    EXPECT_EQ(d.DateTimePicker_Bezug->minimumDate(), QDate(2023, 8, 15));
    const QStringList rows = shown(d);
    // Every kind in the dialog's order; "einmalig" is the reference day itself.
    ASSERT_EQ(rows.size(), 9) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows.first(), QStringLiteral("einmalig|am 01.03.2024|2,00 EUR"));
    EXPECT_TRUE(rows.at(1).startsWith(QStringLiteral("wöchentlich|26.02.2024 - 03.03.2024|")));
    // The contract-year item counts its days by the contract years they lie in: March is 31 of
    // the 366 days of 15.08.2023 - 14.08.2024; the calendar year 227 of those and 139 of the 365
    // days of the next (366 × 139 / 365 = 139.38).
    EXPECT_EQ(rows.at(4), QStringLiteral("monatlich|01.03.2024 - 31.03.2024|62,00 EUR"));
    EXPECT_EQ(rows.at(7), QStringLiteral("jährlich|01.01.2024 - 31.12.2024|738,38 EUR"));
    EXPECT_EQ(rows.at(8), QStringLiteral("Vertragsjahr|15.08.2023 - 14.08.2024|738,00 EUR"));

    // A later reference date moves the contract year on.
    d.DateTimePicker_Bezug->setDate(QDate(2024, 9, 1));
    EXPECT_EQ(shown(d).last(), QStringLiteral("Vertragsjahr|15.08.2024 - 14.08.2025|738,00 EUR"));

    // The grid looks like the others, with raised titles.
    const auto global = DM->OstraDevDbGridDesigner_Global.Options();
    EXPECT_EQ(d.OstraDevDbGridDesigner_Intervallkosten.Options(),
              global & ~TOstraDevDbGridDesignerOptions(doFlatTitles));
    EXPECT_EQ(d.OstraDevDbGrid_Intervallkosten->Designer(), &d.OstraDevDbGridDesigner_Intervallkosten);
}

TEST_F(IntervallKostenTest, ContractYearsAroundALeapDay)
{
    // On 29 February 2028 a contract from 1 March 2023 is in its year ending that day, one from
    // 29 February 2024 begins its fifth year.
    setToday("2028-02-29");
    const struct
    {
        TDateTime start;
        const char* year;
    } cases[] = {{EncodeDate(2023, 3, 1), "Vertragsjahr|01.03.2027 - 29.02.2028|738,00 EUR"},
                 {EncodeDate(2024, 2, 29), "Vertragsjahr|29.02.2028 - 28.02.2029|739,07 EUR"}};
    for (const auto& c : cases) {
        TFORM_DLG_IntervallKosten d;
        d.Init(&costs, c.start);
        ASSERT_EQ(d.DateTimePicker_Bezug->date(), QDate(2028, 2, 29));
        EXPECT_EQ(shown(d).last(), QString::fromUtf8(c.year));
    }
}

TEST_F(IntervallKostenTest, ShownModallyFromThePage)
{
    setToday("2024-03-01");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TFORM_DLG_IntervallKosten*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Laufende Kosten pro Bezugszeitraum"));
        EXPECT_EQ(d->ClientDataSet_Intervallkosten.RecordCount(), 9);
        QTest::mouseClick(d->BitBtn_OK, Qt::LeftButton);
    });
    ShowIntervallKosten(&costs, EncodeDate(2023, 8, 15));
    EXPECT_TRUE(seen);
}

} // namespace

// The reference date typed as users do (Ctrl+A, Home, a click into the month; Tab) is the date
// the periods are shown for.
TEST_F(IntervallKostenTest, ATypedReferenceDateIsThePeriodsDate)
{
    setToday("2024-03-01");
    TFORM_DLG_IntervallKosten d;
    d.Init(&costs, EncodeDate(2023, 8, 15));
    d.show();
    QApplication::setActiveWindow(&d);
    const struct
    {
        TypeStart start;
        const char* typed;
        const char* monthly; // the monthly period shown
    } cases[] = {
        {TypeStart::CtrlA, "10.05.2024", "monatlich|01.05.2024 - 31.05.2024"},
        {TypeStart::Home, "01022024", "monatlich|01.02.2024 - 29.02.2024"},
        {TypeStart::Click, "11", "monatlich|01.11.2024 - 30.11.2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeIntoDateField(d.DateTimePicker_Bezug, c.start, QString::fromLatin1(c.typed), 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(shown(d).at(4).section(QLatin1Char('|'), 0, 1), QString::fromUtf8(c.monthly));
    }
}
