// Dates typed over filled-in date fields of the contract screens, with the keys of a user on the
// focused field, as stored after the save.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/frame_vertrag_default.h"
#include "core/data/ostrahelperclass.h"
#include "customers/recordfixture.h"
#include "modelfixture.h"
#include "platform/dbcombobox.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

// Adds nothing to ModelTest; it gives the dialog test a suite name of its own while keeping
// setToday, addModel and value from the base.
class NeuerVertragDatumTest : public ModelTest
{
};

} // namespace

// "Neuen Vertrag anlegen" shows today in "Vertragsabschluss"; a date typed over it is the one
// the new contract stores.
TEST_F(NeuerVertragDatumTest, ATypedContractDateIsStored)
{
    // The day is set before the dialog exists, because the check on the picker below expects
    // 14.12.2026 as the filled-in date.
    setToday("2026-12-14");
    addModel("VM00000001", "Premium", "2025-01-01", nullptr);
    TFORM_DLG_NEW_VERTRAG d;
    ASSERT_TRUE(d.AddNewVertrag(QStringLiteral("KN00000001"), 1));
    d.show();
    QApplication::setActiveWindow(&d);
    QCoreApplication::processEvents();
    d.DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000001"));
    TOstraDevDbGrid* grid = d.OstraDevDbGrid_Vertragsmodelle;
    // FixedRows() is the index of the first row below the fixed ones, so the click lands in the
    // first data row and picks the only model there is.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows()).center());
    // Makes sure there is a different date to type over; with an empty picker the test would no
    // longer cover replacing a value.
    ASSERT_EQ(d.DBDateTimePicker_Vertragsabschluss->text(), QStringLiteral("14.12.2026"));

    TypeOverPicker(d.DBDateTimePicker_Vertragsabschluss, "30.01.2024");
    QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrOk);
    // There is no WHERE clause, so the check relies on the new contract being the only row in
    // tab_vertraege.
    EXPECT_EQ(value(QStringLiteral("SELECT Vertragsabschluss FROM tab_vertraege")).toString(),
              QStringLiteral("2024-01-30"));
}

namespace {

// Seeds one customer with one running contract and opens the customer's record. Each test then
// calls openPage() to load that contract into a page of its own.
class VertragsSeiteDatumTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the seeding would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // Fixes what NOW() and CURDATE() return on this connection, so "today" is 14.12.2026
        // whenever the test runs.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-12-14 10:30:00')"));
        OstraHelper->OstraDateTimeNow(true);
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        // Provider, model and contract come before the rows that refer to their ids. The contract
        // starts on 2026-12-01, has no end and is not finished.
        for (const char* sql :
             {"INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2) VALUES "
              "('DL00000001', 'Fit', 'GmbH')",
              "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, AnzeigeTagesliste, "
              "Dienstleister_ID) VALUES ('VM00000001', 'Fitness Flat', '2024-01-01', 'Fit', 'DL00000001')",
              "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Modellname, "
              "Dienstleister_ID, Vertragsabschluss, GueltigAb, ZahlungsIntervall, ZahlungsArt, istFertig) "
              "VALUES ('VG00000001', 1, 'KN00000001', 'VM00000001', 'Fitness Flat', 'DL00000001', "
              "'2026-12-14', '2026-12-01', 12, 2, 0)",
              "INSERT INTO tab_vertrag_dienstleistungen (Dienstleistung_ID, Bezeichnung, Typ) VALUES "
              "(1, 'Geräte', 0)",
              "INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, Dienstleistung_ID, "
              "Typ, DPZ, DPZ_Art) VALUES ('VG00000001', 1, 1, 1, 2, 2, 'Woche')",
              "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, LaufzeitStatus, "
              "VertragGueltigAb, Erfass_Datum, Erfass_ID) VALUES ('VG00000001', 1, 1, '0', '2026-12-01', "
              "'2026-12-01', 1)"})
            Conn().ExecSQL(QString::fromUtf8(sql));
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        // openPage() takes the page's parent away, so no other widget deletes it. It goes before
        // the base tears down the record it was built with; if it was never opened, the pointer is
        // null and delete does nothing.
        delete page.data();
        // Lets the connection's clock run again, so later statements on it do not stay on the
        // fixed day.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        RecordTest::TearDown();
    }

    // The page shown on its own and active, on its "Vertragsabschluss" tab.
    void openPage()
    {
        page = new TFRAME_Vertrag_Default(record, 0);
        // Without a parent the page is a window that can be made active, which keyboard focus
        // needs. setParent also hides a widget, so show() has to come afterwards.
        page->setParent(nullptr);
        page->resize(1000, 700);
        page->show();
        QApplication::setActiveWindow(page);
        ASSERT_TRUE(page->Load_Vertrag(QStringLiteral("KN00000001"), QStringLiteral("1"),
                                       QStringLiteral("VG00000001")));
        QTest::mouseClick(page->TabSet_Vertrag_Default, Qt::LeftButton, {},
                          page->TabSet_Vertrag_Default->tabRect(2).center());
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
    QPointer<TFRAME_Vertrag_Default> page;
};

} // namespace

// The contract page's "abgeschlossen am", typed over after Ctrl+A, stores the typed date.
TEST_F(VertragsSeiteDatumTest, TheTypedSigningDateIsStored)
{
    openPage();
    TOstraDevDbDateTimePicker* picker = page->DBDateTimePicker_Vertragsabschluss;
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->text(), QStringLiteral("14.12.2026"));

    // Eight digits without dots this time: 30012024 has to be read as day, month, year and stored
    // as 2024-01-30.
    TypeOverPicker(picker, "30012024");
    EXPECT_TRUE(page->Save_Vertrag());
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral(
                      "SELECT Vertragsabschluss FROM tab_vertraege WHERE Rezept_ID = 'VG00000001'"))
                  .toString(),
              QStringLiteral("2024-01-30"));
}

// An end in the past typed with Enter ends the contract after one question, although the picker
// that had the focus is disabled by it; the contract row and its new runtime row say the same.
TEST_F(VertragsSeiteDatumTest, ATypedEndInThePastIsAskedForOnceAndEndsTheContract)
{
    openPage();
    ScriptedDialogs dialogs;
    // The answer is queued before typing, because the question comes up while the keys are being
    // handled.
    dialogs.Answer(mrOk, mtInformation,
                   "Das neue Vertragsende liegt in der Vergangenheit.\r\nDadurch wird der Vertrag beendet!");
    // 10.12.2026 lies after the contract's start on 01.12. but four days before the fixed today,
    // so it counts as an end in the past.
    TypeOverPicker(page->DBDateTimePicker_GueltigBis, "10122026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(page->DBDateTimePicker_GueltigBis->isEnabled());
    EXPECT_TRUE(page->Save_Vertrag());
    // Counted after the save, so it also shows that saving does not ask a second time.
    EXPECT_EQ(dialogs.Texts().size(), 1);
    // FertigDatum is the fixed today, 14.12., not the typed end. CONCAT_WS skips NULL, so a
    // missing date shortens the text and fails the comparison.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS(' ', istFertig, GueltigAb, GueltigBis, DATE(FertigDatum)) "
                             "FROM tab_vertraege")),
        QStringLiteral("1 2026-12-01 2026-12-10 2026-12-14"));
    // The highest Laufzeit_ID is the newest runtime row; the seeded one had status 0 and no end.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS(' ', LaufzeitStatus, VertragGueltigAb, VertragGueltigBis) "
                             "FROM tab_vertraege_laufzeit ORDER BY Laufzeit_ID DESC LIMIT 1")),
        QStringLiteral("1 2026-12-01 2026-12-10"));
}
