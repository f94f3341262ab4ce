/*
 * Checks the printed consent form, once filled from plain values and once from the records of a
 * data set. A preview handler installed in SetUp collects the prepared reports in previews, and
 * the tests then look up texts on the pages by item name. The fake clock fixes the creation date
 * shown on the form. In the data set case the list supplies the names, while insurance number,
 * period and provider come from tables looked up through the prescription.
 */
#include "core/data/dm.h"
#include "platform/clientdataset.h"
#include "platform/report/report.h"
#include "support/dbfixture.h"
#include "support/fakeclock.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

class ConsentFormTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm.ADOConnection.Open(Params());
        TReport::SetPreviewHandler([this](TReport& report) { previews.push_back(report.Prepared()); });
    }
    // The handler is static and captures this fixture. Left in place, it would push later reports
    // into a vector that no longer exists.
    void TearDown() override { TReport::SetPreviewHandler(nullptr); }

    // Returns the text of the first item with this name. The marker <fehlt> keeps an item that is
    // not on the page apart from one with empty text; the tests rely on both cases.
    static QString text(const TPreparedPage& page, const QString& name)
    {
        for (const TPageItem& it : page.Items)
            if (it.Name == name)
                return it.Text;
        return QStringLiteral("<fehlt>");
    }

    // Declared before dm, so the fixed time of 2 May 2024 already applies when the module is
    // constructed.
    FakeClock clock{2024, 5, 2, 9, 0};
    TDM dm;
    std::vector<TPreparedReport> previews;
};

TEST_F(ConsentFormTest, ValuesFillOneFormWithTheTextsOfTheTemplate)
{
    dm.DSigEinverstaendniserklaerungDrucken(
        QStringLiteral("Müller"), QStringLiteral("Jürgen"), QStringLiteral("A123456789"), 2,
        QStringLiteral("01.02.2024"), QStringLiteral("31.07.2024"), QStringLiteral("Reha Süd"),
        QStringLiteral("123456789"), QStringLiteral("Hauptstr. 1, 01067 Dresden"));
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews[0].PageCount(), 1);
    const TPreparedPage& p = previews[0].Pages[0];
    EXPECT_EQ(text(p, QStringLiteral("Memo_Nachname")), QStringLiteral("Müller"));
    // The number 2 passed as fourth argument is turned into this name; the data set test shows 1
    // becoming Rehabilitationssport.
    EXPECT_EQ(text(p, QStringLiteral("Memo_Massnahme")), QStringLiteral("Funktionstraining"));
    EXPECT_EQ(text(p, QStringLiteral("Memo_Zeitraum")), QStringLiteral("01.02.2024 - 31.07.2024"));
    EXPECT_EQ(text(p, QStringLiteral("Memo_LE_IK")), QStringLiteral("123456789"));
    EXPECT_EQ(text(p, QStringLiteral("Memo_Label_Massnahme")), QStringLiteral("Maßnahme: "));
    EXPECT_EQ(text(p, QStringLiteral("Memo_LE_Unterschrift_Title")), QStringLiteral("Leistungserbringer:"));
    EXPECT_TRUE(text(p, QStringLiteral("Memo_Absatz_2_1"))
                    .contains(QStringLiteral(
                        "/ dem durch meine Krankenkassenversichertenkarte bestimmten Kostenträger.")));
    EXPECT_EQ(text(p, QStringLiteral("Memo_Copy_QV")), QStringLiteral("Erstellt am 02.05.2024 mit Quorvel"));
    // No payer was passed, so the page has no such item, and the paragraph checked above uses its
    // general wording about the payer.
    EXPECT_EQ(text(p, QStringLiteral("Memo_Kostentraeger")), QStringLiteral("<fehlt>"));
    int lines = 0;
    for (const TPageItem& it : p.Items)
        lines += it.Type == TPageItemType::Line && it.Name.startsWith(QStringLiteral("Line"));
    EXPECT_EQ(lines, 11);
}

TEST_F(ConsentFormTest, ADataSetOfThreeGivesThreeFormsOnEveryRun)
{
    auto exec = [](const char* sql) { DbTest::Conn().ExecSQL(QString::fromUtf8(sql)); };
    exec("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, AnzeigeRE) "
         "VALUES (1, 1, 1, '260000001', 'Rehasport Mitte')");
    // The provider's address is found by name: SIG_IK followed by the number 260000001 from the
    // row above.
    exec("INSERT INTO systab_global_values (Standort_ID, name, value) VALUES (1, 'SIG_IK260000001', 'Am "
         "Markt 2')");
    exec("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, VersichertenNr) VALUES "
         "('KV00000001', 1, 'KN00000001', 'A111'), ('KV00000002', 1, 'KN00000002', 'B222')");
    // The prescriptions tie the rows together: RR00000001 leads through KV00000001 to insurance
    // number A111 and through IK_lfd 1 to Rehasport Mitte.
    exec(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, KVK_ID, IK_lfd, GueltigAb, "
        "GueltigBis) VALUES ('RR00000001', 1, 'KN00000001', 1, 'KV00000001', 1, '2024-01-01', '2024-06-30'), "
        "('FR00000002', 1, 'KN00000002', 2, 'KV00000002', 1, '2024-02-01', '2024-12-31')");

    TMemTable list;
    list.FieldDefs().Add(QStringLiteral("Rezept_ID"), ftString, 10);
    list.FieldDefs().Add(QStringLiteral("StandortID"), ftInteger);
    list.FieldDefs().Add(QStringLiteral("Name"), ftString, 50);
    list.FieldDefs().Add(QStringLiteral("Vorname"), ftString, 50);
    list.CreateDataSet();
    list.AppendRecord({QStringLiteral("RR00000001"), 1, QStringLiteral("Ähnlich"), QStringLiteral("Anna")});
    list.AppendRecord({QStringLiteral("FR00000002"), 1, QStringLiteral("O'Brien"), QStringLiteral("Bo")});
    // A prescription id that could end the literal early finds nothing and harms nothing.
    list.AppendRecord(
        {QStringLiteral("RR\\\" OR 1=1 -- "), 1, QStringLiteral("Ohne"), QStringLiteral("Daten")});
    // Leaves the cursor on the middle record, so the test can tell whether printing starts at the
    // first record and afterwards returns to where the user was.
    list.SetRecNo(2);

    TField* id = &list.FieldByName(QStringLiteral("Rezept_ID"));
    TField* standort = &list.FieldByName(QStringLiteral("StandortID"));
    TField* name = &list.FieldByName(QStringLiteral("Name"));
    TField* vorname = &list.FieldByName(QStringLiteral("Vorname"));
    // A second run shows that no pages are left over from the first: previews grows from 1 to 2,
    // but the newest report again has 3 pages.
    for (int run = 0; run < 2; ++run) {
        // The null fields stand for values the list does not have; the module fetches them by
        // prescription id.
        dm.DSigEinverstaendniserklaerungDrucken(id, standort, name, vorname, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, &list);
        ASSERT_EQ(previews.size(), size_t(run + 1));
        const TPreparedReport& r = previews.back();
        ASSERT_EQ(r.PageCount(), 3) << "run " << run;
        EXPECT_EQ(text(r.Pages[0], QStringLiteral("Memo_Nachname")), QStringLiteral("Ähnlich"));
        EXPECT_EQ(text(r.Pages[0], QStringLiteral("Memo_Massnahme")), QStringLiteral("Rehabilitationssport"));
        EXPECT_EQ(text(r.Pages[0], QStringLiteral("Memo_VSNr")), QStringLiteral("A111"));
        EXPECT_EQ(text(r.Pages[0], QStringLiteral("Memo_Zeitraum")),
                  QStringLiteral("01.01.2024 - 30.06.2024"));
        EXPECT_EQ(text(r.Pages[0], QStringLiteral("Memo_Leistungserbringer")),
                  QStringLiteral("Rehasport Mitte"));
        EXPECT_EQ(text(r.Pages[0], QStringLiteral("Memo_LE_Anschrift")), QStringLiteral("Am Markt 2"));
        EXPECT_EQ(text(r.Pages[1], QStringLiteral("Memo_Nachname")), QStringLiteral("O'Brien"));
        EXPECT_EQ(text(r.Pages[1], QStringLiteral("Memo_Massnahme")), QStringLiteral("Funktionstraining"));
        EXPECT_EQ(text(r.Pages[2], QStringLiteral("Memo_Nachname")), QStringLiteral("Ohne"));
        // The third id matches no prescription. Its form is still printed with the name from the
        // list, and the looked-up number stays empty.
        EXPECT_EQ(text(r.Pages[2], QStringLiteral("Memo_VSNr")), QString());
        // Printing must put the cursor back and balance its disabling of the controls, or a grid
        // bound to the list would jump or stop updating.
        EXPECT_EQ(list.RecNo(), 2);
        EXPECT_FALSE(list.ControlsDisabled());
    }

    list.Close();
    dm.DSigEinverstaendniserklaerungDrucken(id, standort, name, vorname, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, &list);
    // A closed data set produces no report, so the count stays at the 2 from the loop.
    EXPECT_EQ(previews.size(), 2u);
}

} // namespace
