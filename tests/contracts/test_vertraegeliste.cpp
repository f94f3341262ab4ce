// The contract list: the statement of each selection against its reference text and on a seeded
// database, and the list frame with its locations, details, kept row and sort, actions and reports.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "contracts/frame_vertraege.h"
#include "contracts/vertraegeliste.h"
#include "contracttesthelpers.h"
#include "modelfixture.h"
#include "platform/report/report.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// The base filter of the statement tests: location 1 and the whole of 2024. Flex, Suche and
// Standorte keep their defaults, and a test changes just the fields it is about.
TVertraegeFilter filter2024(int selection)
{
    TVertraegeFilter f;
    f.Selektion = selection;
    f.StandortID = 1;
    f.Von = D(2024, 1, 1);
    f.Bis = D(2024, 12, 31);
    return f;
}

// A file that cannot be opened gives an empty text, so a missing reference shows up as a failed
// comparison with the actual statement.
QString reference(const QString& name)
{
    QFile file(TestDataDir(QStringLiteral("contracts")) + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The list statement with CR LF line ends as the reference files hold them with LF.
QString lf(const QString& sql)
{
    // replace() changes the string in place, hence the copy of the const argument.
    return QString(sql).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Seeds five contracts over three locations, chosen so that the selections give different results
// for 2024. Tests either run the bare statement through listed() or drive a whole frame from
// openFrame() and read it with rows().
class VertraegeListeTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The frame takes its first date range from this day: the report test expects 01.06.2024
        // to 15.06.2024.
        setToday("2024-06-15");
        exec(QStringLiteral("INSERT INTO tab_standorte VALUES (2, 'Nord', 'Nord', 'Nord', NULL),"
                            " (3, 'Süd', 'Süd', 'Süd', NULL)"));
        // Both customers exist under the same ids at all three locations. A join on Kunden_ID
        // without the location would therefore list each contract three times.
        for (int standort : {1, 2, 3})
            exec(QStringLiteral(
                     "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID, Strasse,"
                     " Ort_ID) VALUES ('KN00000001', %1, 'Max', 'Mann', 1, 'Hauptstraße 1', NULL),"
                     " ('KN00000002', %1, 'Eva', 'Adam', 2, NULL, NULL)")
                     .arg(standort));
        exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES"
                            " ('MA00000001', 'Erika', 'Muster')"));
        addModel("VM00000001", "Basis", "2020-01-01", nullptr);
        addModel("VM00000002", "Premium", "2020-01-01", nullptr);
        // Id, customer, location, model, signed, start, end, status, ended, employee.
        const struct
        {
            // At location 1, VG00000001 is signed in 2024 and has no end, VG00000002 was signed in
            // 2023 and ends in mid-2024, and VG00000003 is finished. VG00000004 and VG00000005
            // belong to the other locations and must stay out of a list for location 1.
            const char *id, *kunde;
            int standort;
            const char *modell, *abschluss, *ab, *bis;
            int status;
            const char *fertig, *erfasser;
        } contracts[] = {
            {"VG00000001", "KN00000001", 1, "VM00000001", "2024-03-01", "2024-01-01", nullptr, 0, nullptr,
             "MA00000001"},
            {"VG00000002", "KN00000002", 1, "VM00000002", "2023-05-01", "2023-06-01", "2024-06-30", 0,
             nullptr, nullptr},
            {"VG00000003", "KN00000001", 1, "VM00000001", "2022-01-01", "2022-01-01", "2024-02-29", 1,
             "2024-02-29 12:00:00", nullptr},
            {"VG00000004", "KN00000001", 2, "VM00000001", "2024-04-01", "2024-01-01", "2025-12-31", 0,
             nullptr, nullptr},
            {"VG00000005", "KN00000002", 3, "VM00000002", "2024-05-01", "2023-12-01", nullptr, 0, nullptr,
             "MA00000001"},
        };
        // The placeholders have no quotes of their own, so texts and dates go through q() while
        // the numbers are put in directly. arg() fills the lowest numbered placeholder first, so
        // the chain has to follow the column order.
        for (const auto& c : contracts)
            exec(QStringLiteral(
                     "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Vertragsabschluss,"
                     " GueltigAb, GueltigBis, istFertig, FertigDatum, Erfass_ID) VALUES (%1, %2, %3, %4, %5,"
                     " %6, %7, %8, %9, %10)")
                     .arg(q(c.id))
                     .arg(c.standort)
                     .arg(q(c.kunde), q(c.modell), q(c.abschluss), q(c.ab), q(c.bis))
                     .arg(c.status)
                     .arg(q(c.fertig), q(c.erfasser)));
        // Two services on VG00000001 have to come out as one joined value. The service of
        // VG00000002 ended on 2023-12-31, one day before the range of filter2024, although its
        // contract runs until June 2024.
        exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID,"
                            " Dienstleistung_ID, Typ, GueltigAb, GueltigBis) VALUES"
                            " ('VG00000001', 1, 1, 3, 2, NULL, NULL), ('VG00000001', 1, 2, 1, 2, NULL, NULL),"
                            " ('VG00000002', 1, 1, 2, 2, '2023-06-01', '2023-12-31')"));
        // VG00000001 has two runtime rows but is expected once in the lists, so these rows must
        // not double a contract.
        exec(QStringLiteral(
            "INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID,"
            " VerlaengerungIntervall) VALUES ('VG00000001', 1, 1, '0012'), ('VG00000001', 1, 2, NULL),"
            " ('VG00000002', 1, 1, '0013')"));
        // Demanded 30.00, reminded 12.50, a paid one, and a contract whose invoices are all paid.
        exec(QStringLiteral(
            "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde,"
            " ZahlungsBetrag, Status) VALUES ('VG00000001', 1, '2024-03-31', 30, 2),"
            " ('VG00000003', 1, '2024-01-31', 12.5, 3), ('VG00000003', 1, '2023-12-31', 40, 4),"
            " ('VG00000002', 1, '2024-01-31', 20, 4)"));
    }

    // The ids the statement lists, with their shown value.
    QStringList listed(const TVertraegeFilter& f)
    {
        // The statement is used as a derived table, so it must stay valid inside brackets and
        // offer Vertrag_ID and flx. CONCAT_WS drops a NULL flx and its space, which is why vsAlle
        // expects the bare id. The outer ORDER BY makes the result independent of the list's own
        // order.
        return strings(QStringLiteral("SELECT CONCAT_WS(' ', Vertrag_ID, flx) FROM (") + VertraegeSQL(f) +
                       QStringLiteral(") l ORDER BY Vertrag_ID"));
    }

    // The list frame as the main window makes it, at location 1.
    std::unique_ptr<TFRAME_Vertraege> openFrame()
    {
        // The frame has no parent and the test does not show it, so the tests ask
        // isVisibleTo(frame) where isVisible() would be false for its children.
        auto frame = std::make_unique<TFRAME_Vertraege>();
        frame->AfterConstruction();
        frame->InitFrameExecute();
        return frame;
    }
    static QStringList rows(TFRAME_Vertraege& f, const char* field = "Vertrag_ID")
    {
        QStringList out;
        TClientDataSet& ds = f.ClientDataSet_VG;
        // Reads by row number instead of stepping through the data set. The reload test calls
        // rows() before it checks the current record, so reading must not move it.
        for (int row = 0; row < ds.RecordCount(); ++row)
            out << ds.RowValue(row, ds.FieldByName(QString::fromLatin1(field))).toString();
        return out;
    }
};

} // namespace

// Each selection's statement as the reference text holds it.
TEST(VertraegeListeSQL, EachSelectionAsItsReferenceText)
{
    // Relies on the selections being numbered from 0 without gaps up to vsAnzahl; selection 0 is
    // compared with vertraege_0.sql.
    for (int selection = 0; selection < vsAnzahl; ++selection) {
        const QString name = QStringLiteral("vertraege_%1.sql").arg(selection);
        SCOPED_TRACE(name.toStdString());
        const QString actual = lf(VertraegeSQL(filter2024(selection)));
        const QString expected = reference(name);
        // On a difference the actual statement is written to the temp directory under the
        // reference's name, so the two files can be compared. The test still fails below.
        if (expected != actual) {
            QFile out(QDir::temp().filePath(name));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual.toUtf8());
        }
        EXPECT_EQ(actual, expected);
    }
    // One more reference for the filters combined: location 0 together with a list of locations,
    // and both search texts with a quote inside, so the text also pins how quotes are escaped.
    TVertraegeFilter all = filter2024(vsAbschluss);
    all.StandortID = 0;
    all.Standorte = {QStringLiteral("1"), QStringLiteral("3")};
    all.Flex = QStringLiteral("Mus\"ter");
    all.Suche = QStringLiteral("ma'nn");
    const QString actual = lf(VertraegeSQL(all));
    if (actual != reference(QStringLiteral("vertraege_filter.sql"))) {
        QFile out(QDir::temp().filePath(QStringLiteral("vertraege_filter.sql")));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    EXPECT_EQ(actual, reference(QStringLiteral("vertraege_filter.sql")));
}

TEST(VertraegeListeSQL, TheUsersLocations)
{
    const QString c = QStringLiteral("Standort_ID");
    // With true as first argument the condition is the constant 1 and the list of locations does
    // not matter. Otherwise one location gives a plain comparison and several give IN.
    EXPECT_EQ(BenutzerStandorteSQL(true, {QStringLiteral("1")}, c), QStringLiteral("1"));
    EXPECT_EQ(BenutzerStandorteSQL(false, {QStringLiteral("3")}, c), QStringLiteral("Standort_ID=3"));
    EXPECT_EQ(BenutzerStandorteSQL(false, {QStringLiteral("1"), QStringLiteral("3")}, c),
              QStringLiteral("Standort_ID IN(1,3)"));
    // A list holding just -1 and an empty list both become 0, a condition no row meets. Such a
    // user sees nothing, and the statement around it stays valid.
    EXPECT_EQ(BenutzerStandorteSQL(false, {QStringLiteral("-1")}, c), QStringLiteral("0"));
    EXPECT_EQ(BenutzerStandorteSQL(false, {}, c), QStringLiteral("0"));
    // The order matters as much as the names, since the frame tests use the vs constants as
    // indexes of the selection box.
    EXPECT_EQ(VertraegeSelektionNamen(),
              (QStringList{QStringLiteral("Abschluss"), QStringLiteral("Alle"), QStringLiteral("Beendet"),
                           QStringLiteral("Leistungen"), QStringLiteral("Modelle"),
                           QStringLiteral("Offene Posten"), QStringLiteral("Zeitraum")}));
}

// What each selection lists for 2024 at location 1 on the seeded database.
TEST_F(VertraegeListeTest, EachSelectionOnTheDatabase)
{
    // Each expected entry is the id followed by flx. Open items are in cents, so 30.00 reads 3000.
    // "must" finds "Muster", so the filter ignores case and matches part of a value. "sau" finds
    // the contract by one service, yet the value still names both.
    const struct
    {
        int selection;
        const char* flex;
        QStringList expected;
    } cases[] = {
        {vsAbschluss, "", {QStringLiteral("VG00000001 Muster, Erika")}},
        {vsAbschluss, "must", {QStringLiteral("VG00000001 Muster, Erika")}},
        {vsAbschluss, "berg", {}},
        {vsAlle, "", {QStringLiteral("VG00000001"), QStringLiteral("VG00000002")}},
        {vsBeendet, "", {QStringLiteral("VG00000003 29.02.2024")}},
        // A service that ended before the range still counts while its contract runs into it.
        {vsLeistungen,
         "",
         {QStringLiteral("VG00000001 Gerätetraining, Sauna"), QStringLiteral("VG00000002 Kursangebot")}},
        {vsLeistungen, "sau", {QStringLiteral("VG00000001 Gerätetraining, Sauna")}},
        {vsModelle, "", {QStringLiteral("VG00000001 Basis")}},
        {vsOffenePosten, "", {QStringLiteral("VG00000001 3000"), QStringLiteral("VG00000003 1250")}},
        {vsZeitraum, "", {QStringLiteral("VG00000001")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selection << " " << c.flex);
        TVertraegeFilter f = filter2024(c.selection);
        f.Flex = QString::fromLatin1(c.flex);
        EXPECT_EQ(listed(f), c.expected);
    }
    // Quotes and backslashes typed into the filters are searched for, never read as SQL.
    TVertraegeFilter hostile = filter2024(vsModelle);
    hostile.Flex = QStringLiteral("\\\"'");
    hostile.Suche = QStringLiteral("'\\");
    EXPECT_TRUE(listed(hostile).isEmpty());
}

// "Offene Posten": 30.00 demanded and 12.50 reminded make 42.50; paid invoices are no open items.
TEST_F(VertraegeListeTest, OpenItemsAreSummed)
{
    auto frame = openFrame();
    // Changing the selection reloads the list by itself; the test triggers no search.
    frame->ComboBox_Selektion->setCurrentIndex(vsOffenePosten);
    // Both contracts belong to Max Mann, so the signing date decides: VG00000003 from 2022 comes
    // before VG00000001 from 2024.
    EXPECT_EQ(rows(*frame), (QStringList{QStringLiteral("VG00000003"), QStringLiteral("VG00000001")}))
        << "one customer: by signing";
    EXPECT_EQ(rows(*frame, "flex"), (QStringList{QStringLiteral("12,50 EUR"), QStringLiteral("30,00 EUR")}));
    // The sum is kept in cents: 1250 + 3000 = 4250, shown as 42,50 EUR.
    EXPECT_EQ(frame->SummeOP(), 4250);
    EXPECT_EQ(frame->Label_SummeOP->text(), QStringLiteral("42,50 EUR"));
    // The sum shows in the details, which an empty list folded away before.
    EXPECT_FALSE(frame->OstraDevChevronPanel_details->Expanded());
    frame->OstraDevChevronPanel_details->TitleClick();
    EXPECT_TRUE(frame->Label_SummeOP->isVisibleTo(frame.get()));
    // Open items are listed whatever their date, so the range cannot be edited, and the flex
    // filter is hidden as well.
    EXPECT_FALSE(frame->DateTimePickerVon->isEnabled());
    EXPECT_FALSE(frame->Edit_Flex->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->OstraDevDbGrid_Masterdata->Columns()[9]->TitleCaption(), QStringLiteral("Betrag"));
}

// A user of locations 1 and 3 sees both under "alle Standorte", with the location column.
TEST_F(VertraegeListeTest, AllLocationsOfTheUser)
{
    // The user's rights are set before openFrame(), because the location box is filled while the
    // frame is set up.
    user.FistSupervisor = false;
    user.FAllowedStandortIDs = {QStringLiteral("1"), QStringLiteral("3")};
    auto frame = openFrame();
    // Two locations plus the entry "alle Standorte", which stands at index 0. The frame still
    // starts on the active location.
    EXPECT_EQ(frame->ComboBox_Standorte->count(), 3);
    EXPECT_EQ(frame->ComboBox_Standorte->currentText(), QStringLiteral("Standort 1"));
    EXPECT_FALSE(frame->OstraDevDbGrid_Masterdata->Columns()[5]->Visible());
    frame->ComboBox_Selektion->setCurrentIndex(vsAlle);
    // The list is sorted by customer name first, so Adam's contract precedes Mann's although its
    // id is higher.
    EXPECT_EQ(rows(*frame), (QStringList{QStringLiteral("VG00000002"), QStringLiteral("VG00000001")}));
    frame->ComboBox_Standorte->setCurrentIndex(0);
    EXPECT_EQ(frame->ComboBox_Standorte->currentText(), QStringLiteral("alle Standorte"));
    // Adam's two contracts come first, by signing date (2023, then 2024), followed by Mann's.
    // VG00000004 is missing because location 2 is not among the user's locations.
    EXPECT_EQ(rows(*frame), (QStringList{QStringLiteral("VG00000002"), QStringLiteral("VG00000005"),
                                         QStringLiteral("VG00000001")}));
    EXPECT_EQ(rows(*frame, "Standort"), (QStringList{QStringLiteral("Standort 1"), QStringLiteral("Süd"),
                                                     QStringLiteral("Standort 1")}));
    EXPECT_TRUE(frame->OstraDevDbGrid_Masterdata->Columns()[5]->Visible());
}

// A reload keeps the row and the sort the user chose; an empty result folds the details away.
TEST_F(VertraegeListeTest, TheRowAndTheSortSurviveAReload)
{
    auto frame = openFrame();
    frame->ComboBox_Selektion->setCurrentIndex(vsAlle);
    TOstraDevDbGrid* grid = frame->OstraDevDbGrid_Masterdata;
    EXPECT_EQ(rows(*frame), (QStringList{QStringLiteral("VG00000002"), QStringLiteral("VG00000001")}));
    // Sorted by the signing date, descending, alone.
    grid->SetColumnSort(grid->Columns()[4], ssDescending, 0, false);
    // The handler is called by hand after the sort is set. Descending by signing puts 2024-03-01
    // before 2023-05-01, the reverse of the default order, so a sort lost in the reload would be
    // noticed.
    grid->OnGridSortChange(grid);
    EXPECT_EQ(rows(*frame), (QStringList{QStringLiteral("VG00000001"), QStringLiteral("VG00000002")}));
    // VG00000002 is now the second row. A reload that merely went back to the first row would end
    // on VG00000001 and fail the check below.
    ASSERT_TRUE(frame->ClientDataSet_VG.Locate(QStringLiteral("Vertrag_ID"), QStringLiteral("VG00000002")));
    frame->Action_Search->trigger();
    EXPECT_EQ(rows(*frame), (QStringList{QStringLiteral("VG00000001"), QStringLiteral("VG00000002")}));
    EXPECT_EQ(frame->ClientDataSet_VG.FieldByName(QStringLiteral("Vertrag_ID")).AsString(),
              QStringLiteral("VG00000002"));
    EXPECT_EQ(frame->StaticText_Anzahl_DS->text().simplified(),
              QStringLiteral("Ergebnis der Abfrage: 2 Datensätze"));

    // No customer matches this text, so the reload leaves an empty list; the details panel must
    // then be both hidden and folded.
    frame->Edit_Suchen->setText(QStringLiteral("nobody"));
    frame->Action_Search->trigger();
    EXPECT_TRUE(frame->ClientDataSet_VG.IsEmpty());
    EXPECT_FALSE(frame->OstraDevChevronPanel_details->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->OstraDevChevronPanel_details->Expanded());
}

// The details of the current customer: at once when the panel opens, 200 ms after a scroll, at
// once after a navigation button.
TEST_F(VertraegeListeTest, TheDetailsFollowTheRow)
{
    // Contact kinds 1 and 3 are expected as "Telefon" and "E-Mail", one line each.
    exec(QStringLiteral(
        "INSERT INTO tab_kontakte (Kontakt_ID, KAM_ID, StandortID, Kontakt, Kontaktart_ID) VALUES"
        " ('KO00000001', 'KN00000001', 1, '0351 123', 1),"
        " ('KO00000002', 'KN00000001', 1, 'max@example.org', 3)"));
    auto frame = openFrame();
    frame->ComboBox_Selektion->setCurrentIndex(vsAlle);
    ASSERT_TRUE(frame->ClientDataSet_VG.Locate(QStringLiteral("Vertrag_ID"), QStringLiteral("VG00000001")));
    frame->OstraDevChevronPanel_details->Expand();
    EXPECT_EQ(frame->Label_Strasse->text(), QStringLiteral("Hauptstraße 1"));
    EXPECT_EQ(frame->Label_Kontakte->text(), QStringLiteral("Telefon: 0351 123\nE-Mail: max@example.org"));
    // The sum is the customer's, not the row's: 30.00 from VG00000001 plus 12.50 from the finished
    // VG00000003, which this selection does not list.
    EXPECT_EQ(frame->Label_OP_Kunde->text(), QStringLiteral("42,50 EUR"));
    EXPECT_EQ(frame->OstraDevChevronPanel_details->Caption(),
              QStringLiteral("Mann, Max  - Basis vom 01.03.2024"));

    // The first row is Adam's contract. The labels keep Mann's data until the timer fires, so
    // quick scrolling does not load the details of each row passed.
    frame->ClientDataSet_VG.First();
    EXPECT_TRUE(frame->Timer_RefreshDetails->isActive()) << "scrolling waits for the timer";
    EXPECT_EQ(frame->Label_Strasse->text(), QStringLiteral("Hauptstraße 1"));
    // Calls the timer's handler directly instead of waiting 200 ms. Adam has no street in the seed
    // data, so the label must become empty rather than keep the old one.
    frame->Timer_RefreshDetailsTimer();
    EXPECT_TRUE(frame->Label_Strasse->text().isEmpty());
    EXPECT_FALSE(frame->Label_OP_Kunde->isVisibleTo(frame.get())) << "Adam has no open item";

    // Moves back to Mann's contract; the street is there without a call of the timer's handler.
    frame->Action_MasterData_LastExecute();
    EXPECT_EQ(frame->Label_Strasse->text(), QStringLiteral("Hauptstraße 1"));
}

// The row's actions only for a row of the active location; a finished contract is not opened.
TEST_F(VertraegeListeTest, ActionsOfTheRow)
{
    auto frame = openFrame();
    frame->ComboBox_Standorte->setCurrentIndex(0);
    frame->ComboBox_Selektion->setCurrentIndex(vsAlle);
    ASSERT_TRUE(frame->ClientDataSet_VG.Locate(QStringLiteral("Vertrag_ID"), QStringLiteral("VG00000004")));
    // Enabling is worked out when the menu opens, so it has to be called again after each change
    // of row. VG00000004 belongs to location 2 while location 1 is active, yet its runtime data
    // stay available.
    frame->PopupMenuPopup();
    EXPECT_FALSE(frame->Action_LoadSelectedKN->isEnabled());
    EXPECT_FALSE(frame->Action_LoadSelectedKN_VG->isEnabled());
    EXPECT_FALSE(frame->Action_KNBemerkungen->isEnabled());
    EXPECT_TRUE(frame->Laufzeitdaten1->isEnabled());
    ASSERT_TRUE(frame->ClientDataSet_VG.Locate(QStringLiteral("Vertrag_ID"), QStringLiteral("VG00000001")));
    frame->PopupMenuPopup();
    EXPECT_TRUE(frame->Action_LoadSelectedKN_VG->isEnabled());

    frame->ComboBox_Selektion->setCurrentIndex(vsBeendet);
    // The contract ended on 29.02.2024, outside the first range of 01.06. to 15.06.2024, so the
    // range has to change before the row can appear.
    frame->SetZeitraum(2);
    ASSERT_EQ(rows(*frame), QStringList{QStringLiteral("VG00000003")});
    ScriptedDialogs dialogs;
    // Has to be queued before the action runs. The text is compared as it stands, including the
    // line break written as \n\r.
    dialogs.Answer(mrOk,
                   "Der Vertrag ist beendet und kann nicht angezeigt werden.\n\rReaktivieren Sie den Vertrag "
                   "gegebenenfalls über den Dialog Laufzeit.");
    frame->Action_LoadSelectedKN_VG->trigger();
    // Without this the test would also pass if the action did nothing and showed no message.
    dialogs.VerifyAllUsed();
}

// The list as report data set "UebersichtVG" with the filter's variables.
TEST_F(VertraegeListeTest, TheReportGetsTheListAndTheFilter)
{
    auto frame = openFrame();
    frame->ComboBox_Selektion->setCurrentIndex(vsModelle);
    ASSERT_TRUE(frame->CanPrint());
    bool registered = false;
    // The data set is looked up by its user name without regard to case, so neither its position
    // nor other data sets in the list matter.
    for (TReportDataSet* ds : frame->ReportsDataSets)
        registered =
            registered || ds->UserName().compare(QStringLiteral("UebersichtVG"), Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(registered);
    TReport report;
    frame->SetReportVariables(report);
    EXPECT_EQ(report.Variable(QStringLiteral("FilterBezeichnung")).toString(), QStringLiteral("Modelle"));
    // The caption belongs to the selection, like the grid's column title, which reads "Betrag" for
    // open items.
    EXPECT_EQ(report.Variable(QStringLiteral("FlexFieldCaption")).toString(),
              QStringLiteral("Vertragsmodell"));
    // Nobody has touched the range here, so the report gets the frame's own: from the first of the
    // month to the day set in SetUp.
    EXPECT_EQ(report.Variable(QStringLiteral("ZeitraumVonAsString")).toString(),
              QStringLiteral("01.06.2024"));
    EXPECT_EQ(report.Variable(QStringLiteral("ZeitraumBisAsString")).toString(),
              QStringLiteral("15.06.2024"));
    // The start is also passed as a real date next to the formatted text, and the two must agree.
    EXPECT_EQ(report.Variable(QStringLiteral("ZeitraumVonAsDate")).toDate(), QDate(2024, 6, 1));
    EXPECT_EQ(report.Variable(QStringLiteral("Standort")).toString(), QStringLiteral("Standort 1"));
}
