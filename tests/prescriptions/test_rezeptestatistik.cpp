// The prescription statistics: the filters of location, period, doctor, kind and customer, the
// attended units, opening a row, and the report data set with its sorting functions.
#include "core/data/ostrabenutzerclass.h"
#include "platform/report/report.h"
#include "prescriptions/overview/frame_rezepte_statistik.h"
#include "rxlistfixture.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Checks the prescription statistics on two levels: first the SQL text built from a filter record,
// then the frame itself, driven through its widgets over seeded rows. The fixture seeds locations,
// doctors, customers and five prescriptions and restricts the user's rights before a test opens
// the frame. From then on a click, a chosen entry or a refresh rebuilds the frame's one query, and
// the tests read the result from that same query object. Menu actions work on the query's current
// row, and the report data set reads and sorts the same query.
TEST(RezepteStatistikSQL, TheFilterConditions)
{
    // Only location and period are set, so the expected text also pins the defaults: without
    // further input neither doctor nor kind nor customer restricts the list.
    TRezepteStatistikAbfrage a;
    a.StandortID = 2;
    a.Von = EncodeDate(2024, 3, 1);
    a.Bis = EncodeDate(2024, 3, 31);
    const QString base = RezepteStatistikSQL(a).join(QLatin1Char('\n'));
    // The end date gets 23:59:59, so a prescription carrying a time on March 31 still falls into
    // the period. Only the end of the statement is compared; the column list may change freely.
    EXPECT_TRUE(base.endsWith(QStringLiteral(
        "\n\nWHERE 1\nAND r.StandortID = 2\nAND (r.Ausstellungsdatum BETWEEN \"2024-03-01 00:00:00\"  AND "
        "\"2024-03-31 23:59:59\")")))
        << base.toStdString();
    // The mask 126 covers the bits 2 to 64. A Leistung of 1, 128 or 129 gives 0 and is not
    // counted, while 2 or 4 is. The location is compared as well, so visits count only where the
    // prescription belongs.
    EXPECT_TRUE(
        base.contains(QStringLiteral("(SELECT COUNT(*)\n  FROM tab_besuchsverlauf\n  WHERE Leistung&126\n  "
                                     "AND RKV_ID = r.Rezept_ID\n  AND StandortID = r.StandortID\n ) ATN")));

    // Each case changes a copy of the base filter and names the complete WHERE part expected from
    // it.
    const struct
    {
        const char* what;
        std::function<void(TRezepteStatistikAbfrage&)> set;
        const char* tail;
    } cases[] = {
        {"all locations of the user",
         [](auto& q) {
             // StandortID is still 2 here; the list of permitted locations has to replace it, not
             // join it.
             q.AlleStandorte = true;
             q.OhneZeiteingrenzung = true;
             q.AllowedStandortIDs = {QStringLiteral("1"), QStringLiteral("3")};
         },
         "WHERE 1\nAND r.StandortID IN (1,3)"},
        {"a user without locations",
         [](auto& q) {
             // The ID -1 stands for no location at all: it keeps the IN list valid SQL, where
             // empty parentheses would be a syntax error.
             q.AlleStandorte = true;
             q.OhneZeiteingrenzung = true;
             q.AllowedStandortIDs = {QStringLiteral("-1")};
         },
         "WHERE 1\nAND r.StandortID IN (-1)"},
        {"every location",
         [](auto& q) {
             // With every location permitted the location condition disappears. The constant WHERE
             // 1 stays, so further conditions can be appended with AND whether or not another one
             // precedes them.
             q.AlleStandorte = true;
             q.AlleStandorteErlaubt = true;
             q.OhneZeiteingrenzung = true;
         },
         "WHERE 1"},
        {"doctor, kind and customer",
         [](auto& q) {
             q.OhneZeiteingrenzung = true;
             q.AlleAerzte = false;
             q.Arzt_ID = QStringLiteral("MD00000001");
             q.AlleRezeptarten = false;
             q.RezeptArtID = QStringLiteral("2");
             q.Suchtext = QStringLiteral(" O\"Neil\\ ");
         },
         "WHERE 1\nAND r.StandortID = 2\nAND r.Arzt_ID = \"MD00000001\"\nAND r.RezeptArtID = \"2\"\nAND "
         "(k.Name_2 "
         "LIKE \"%O\"\"Neil\\\\%\")"},
    };
    for (const auto& c : cases) {
        TRezepteStatistikAbfrage q = a;
        c.set(q);
        const QString sql = RezepteStatistikSQL(q).join(QLatin1Char('\n'));
        // The blank line in front of WHERE is part of the comparison, so a condition too many
        // fails the case just as a missing one does.
        EXPECT_TRUE(sql.endsWith(QStringLiteral("\n\n") + QString::fromUtf8(c.tail))) << c.what << "\n"
                                                                                      << sql.toStdString();
    }
}

class RezepteStatistikTest : public RxListTest
{
protected:
    // The base's SetUp has to come first: the rows and the user rights set here build on its
    // database and main window.
    void SetUp() override
    {
        RxListTest::SetUp();
        // Location 1 is not inserted here; the tests expect it under the name "Standort 1".
        exec(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) "
            "VALUES (2, 'Nord', 'Filiale Nord', 'Filiale Nord'), (3, 'Süd', 'Filiale Süd', "
            "'Filiale Süd')"));
        // Albers has the higher ID but comes first by name, and his empty Name_2 must leave no
        // trailing blank in the drop-down.
        exec(QStringLiteral(
            "INSERT INTO tab_aerzte (Arzt_ID, Name_1, Name_2, VertragsArztNr) VALUES "
            "('MD00000001', 'Sommer', 'Eva', '123456789'), ('MD00000002', 'Albers', '', '223456789')"));
        // The same name at three locations, so that only the location can tell these customers
        // apart.
        for (int standort : {1, 2, 3})
            kunde(QStringLiteral("KN0000000%1").arg(standort), QStringLiteral("Müller"),
                  QStringLiteral("Max"), 1, standort);
        kunde(QStringLiteral("KN00000004"), QStringLiteral("Meier"), QStringLiteral("Mia"));
        kunde(QStringLiteral("KN00000005"), QStringLiteral("O\"Neil"), QStringLiteral("Olga"));
        // This month at every location, a month ago at location 1.
        rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 10,
               QStringLiteral("Ausstellungsdatum = CURDATE()"));
        rezept(QStringLiteral("RR00000002"), QStringLiteral("KN00000002"), 10,
               QStringLiteral("Ausstellungsdatum = CURDATE()"), 2);
        rezept(QStringLiteral("RR00000003"), QStringLiteral("KN00000003"), 10,
               QStringLiteral("Ausstellungsdatum = CURDATE()"), 3);
        // The one prescription of another kind, another doctor and 12 instead of 10 units; the
        // filter and sorting tests tell it apart by these.
        rezept(QStringLiteral("FR00000004"), QStringLiteral("KN00000004"), 12,
               QStringLiteral("Ausstellungsdatum = CURDATE(), Arzt_ID = 'MD00000002'"));
        // The last day of the previous month lies directly before the default period, so a start
        // date one day too early would list it.
        rezept(QStringLiteral("RR00000005"), QStringLiteral("KN00000005"), 10,
               QStringLiteral("Ausstellungsdatum = LAST_DAY(CURDATE() - INTERVAL 1 MONTH)"));
        // Location 3 is left out on purpose: RR00000003 may appear only once the user is allowed
        // every location.
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.FAllowedStandortIDs = {QStringLiteral("1"), QStringLiteral("2")};
        user.FistSupervisor = false;
    }

    // Looks the frame up by its object name after running the menu action; the tests check the
    // result for null before using it.
    TFRAME_Rezepte_Statistik* open()
    {
        runAction("Action_Show_Frame_RezeptStatistik");
        return frame<TFRAME_Rezepte_Statistik>(QStringLiteral("FRAME_RezepteStatistik"));
    }

    // For tests in which the order of rows does not matter. Duplicates are kept, so a row listed
    // twice still fails the comparison.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
};

TEST_F(RezepteStatistikTest, AtStartTheActiveLocationsPrescriptionsOfThisMonth)
{
    // The visits are entered before the frame opens, because the query counts them when it runs.
    besuche(QStringLiteral("RR00000001"), 3);
    // Absences and planned rows are no attendance; neither is a visit at another location.
    for (int leistung : {1, 128, 129})
        besuche(QStringLiteral("RR00000001"), 1, leistung);
    // A Leistung of 4 is within the mask and counts: 3 + 1 gives the 4 attended units expected
    // below.
    besuche(QStringLiteral("RR00000001"), 1, 4);
    besuche(QStringLiteral("RR00000001"), 2, 2, 2);

    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->DateTimePicker_Von->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(f->DateTimePicker_Bis->date(), QDate(today.year(), today.month(), today.daysInMonth()));
    EXPECT_EQ(f->ComboBox_Standort->currentText(), QStringLiteral("Standort 1"));
    // The drop-downs already hold their first entry, but while the "all" box is checked that entry
    // does not filter.
    EXPECT_EQ(f->ComboBox_Arzt->currentText(), QStringLiteral("Albers"));
    EXPECT_EQ(f->ComboBox_Rezeptart->currentText(), QStringLiteral("Rehabilitationssport"));
    EXPECT_TRUE(f->CheckBox_AlleAerzte->isChecked());
    TADOQuery& q = *f->ADOQuery_RezepteStatistik;
    // RR00000005 is missing because of its date, RR00000002 and RR00000003 because of their
    // location.
    ASSERT_EQ(sorted(ids(q)), (QStringList{QStringLiteral("FR00000004"), QStringLiteral("RR00000001")}));
    // The fields read below are those of the query's current row, so the cursor has to be moved
    // first.
    gotoRezept(q, QStringLiteral("RR00000001"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ATN")).AsInteger(), 4);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Kunde")).AsString(), QStringLiteral("Müller, Max"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Arzt")).AsString(), QStringLiteral("Sommer Eva"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Rezeptart")).AsString(), QStringLiteral("Rehabilitationssport"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("VM")).AsInteger(), 10);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Standort")).AsString(), QStringLiteral("Standort 1"));
    gotoRezept(q, QStringLiteral("FR00000004"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ATN")).AsInteger(), 0) << "no visits";
    EXPECT_EQ(q.FieldByName(QStringLiteral("Rezeptart")).AsString(), QStringLiteral("Funktionstraining"));

    f->CheckBox_OhneZeiteingrenzung->click();
    EXPECT_EQ(sorted(ids(q)), (QStringList{QStringLiteral("FR00000004"), QStringLiteral("RR00000001"),
                                           QStringLiteral("RR00000005")}));
}

TEST_F(RezepteStatistikTest, LocationsTheUserMayUseOrAllForASupervisingAdministrator)
{
    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    TADOQuery& q = *f->ADOQuery_RezepteStatistik;
    EXPECT_EQ(f->ComboBox_Standort->count(), 2) << "the user's locations";
    // The period still applies, so RR00000005 stays out; RR00000003 is missing because location 3
    // is not permitted.
    f->CheckBox_AlleStandorte->click();
    EXPECT_EQ(sorted(ids(q)), (QStringList{QStringLiteral("FR00000004"), QStringLiteral("RR00000001"),
                                           QStringLiteral("RR00000002")}));
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    user.FistSupervisor = true;
    // Changed rights take effect with the refresh, which also fills the location list again. The
    // four rows are this month's at all three locations.
    f->RefreshStatistik();
    EXPECT_EQ(ids(q).size(), 4);
    EXPECT_EQ(f->ComboBox_Standort->count(), 3);
    // The supervisor flag is still set; without the administrator flag it must not open every
    // location, and the user's own list, here empty, applies again.
    user.b_istAdmin = false;
    user.FAllowedStandortIDs = {QStringLiteral("-1")};
    f->RefreshStatistik();
    EXPECT_TRUE(ids(q).isEmpty()) << "no locations";

    // One location chosen in the drop-down.
    user.b_istAdmin = true;
    // The second click unchecks the box, so the drop-down decides again.
    f->CheckBox_AlleStandorte->click();
    f->ComboBox_Standort->setCurrentIndex(f->ComboBox_Standort->findText(QStringLiteral("Nord")));
    // Setting the index in code does not emit activated, which Qt sends only for a user's choice,
    // so the test emits it.
    f->ComboBox_Standort->activated(f->ComboBox_Standort->currentIndex());
    EXPECT_EQ(ids(q), QStringList{QStringLiteral("RR00000002")});
    // The refresh fills the drop-down anew and has to select the earlier choice again, not the
    // first entry.
    f->RefreshStatistik();
    EXPECT_EQ(f->ComboBox_Standort->currentText(), QStringLiteral("Nord")) << "the choice survives a refresh";
}

TEST_F(RezepteStatistikTest, DoctorKindAndSurname)
{
    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    TADOQuery& q = *f->ADOQuery_RezepteStatistik;
    // Without the period RR00000005 takes part too, which gives each filter below something to
    // keep and something to drop.
    f->CheckBox_OhneZeiteingrenzung->click();
    f->CheckBox_AlleAerzte->click();
    EXPECT_EQ(ids(q), QStringList{QStringLiteral("FR00000004")}) << "the first doctor, Albers";
    f->ComboBox_Arzt->setCurrentIndex(1);
    f->ComboBox_Arzt->activated(1);
    EXPECT_EQ(f->ComboBox_Arzt->currentText(), QStringLiteral("Sommer Eva"));
    EXPECT_EQ(sorted(ids(q)), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000005")}));
    f->CheckBox_AlleAerzte->click();
    // All doctors are back, so it is now the kind, preset to Rehabilitationssport, that drops
    // FR00000004.
    f->CheckBox_AlleRezeptarten->click();
    EXPECT_EQ(sorted(ids(q)), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000005")}));
    f->CheckBox_AlleRezeptarten->click();

    // The search edit: typed as text, the test keyboard knows no umlauts.
    const std::pair<const char*, QStringList> searches[] = {
        {"mü", {QStringLiteral("RR00000001")}},
        {"O\"N", {QStringLiteral("RR00000005")}},
        {"  ", {QStringLiteral("FR00000004"), QStringLiteral("RR00000001"), QStringLiteral("RR00000005")}},
        {"xyz", {}}};
    // Each text replaces the one before. "mü" finds Müller regardless of case, and blanks alone
    // count as no search, so the whole list returns after the search for O"N.
    for (const auto& [text, listed] : searches) {
        f->Edit_Suchen->setText(QString::fromUtf8(text));
        QTest::keyClick(f->Edit_Suchen, Qt::Key_Return);
        EXPECT_EQ(sorted(ids(q)), listed) << text;
    }
}

TEST_F(RezepteStatistikTest, ARowOpensTheCustomerOrItsPrescription)
{
    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    TADOQuery& q = *f->ADOQuery_RezepteStatistik;
    // Needed so that RR00000002, whose customer belongs to location 2, can be reached from
    // location 1.
    f->CheckBox_AlleStandorte->click();
    // Emitting the signal runs the menu's preparation without opening a popup that would wait for
    // input.
    f->PopupMenu_Statistik->aboutToShow();
    EXPECT_TRUE(f->MenuItem_Rezeptdaten->isEnabled());

    ScriptedDialogs dialogs;
    gotoRezept(q, QStringLiteral("RR00000001"));
    // The record opens on the prescription's page.
    f->MenuItem_Rezeptdaten->trigger();
    EXPECT_NE(manager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001")), nullptr);

    gotoRezept(q, QStringLiteral("RR00000002"));
    // The answer must be queued before the trigger, since the message appears while the action is
    // still running.
    dialogs.Answer(mrOk, "Die Kundendaten können jetzt nicht angezeigt werden.");
    f->MenuItem_Rezeptdaten->trigger();
    dialogs.VerifyAllUsed();
    EXPECT_EQ(manager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000002")), nullptr);

    gotoRezept(q, QStringLiteral("FR00000004"));
    f->MenuItem_Kundendaten->trigger();
    EXPECT_NE(manager()->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000004")), nullptr);

    // With the query closed there is no current row, so both entries must be disabled when the
    // menu is prepared again.
    q.Close();
    f->PopupMenu_Statistik->aboutToShow();
    EXPECT_FALSE(f->MenuItem_Kundendaten->isEnabled());
    EXPECT_FALSE(f->MenuItem_Rezeptdaten->isEnabled());
}

TEST_F(RezepteStatistikTest, TheReportDataSetItsSortingAndTheListRebuiltAfterPrinting)
{
    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    TADOQuery& q = *f->ADOQuery_RezepteStatistik;
    f->CheckBox_OhneZeiteingrenzung->click();
    ASSERT_TRUE(f->CanPrint());
    auto* data = f->findChild<TReportDataSet*>(QStringLiteral("Rezeptestatistik"));
    ASSERT_NE(data, nullptr);
    // Report and grid share one query; this is why sorting it below also changes the order the
    // report reads.
    EXPECT_EQ(data->DataSet, &q);

    TReport report;
    f->AddReportFunctions(report);
    EXPECT_TRUE(report.HasFunction(QStringLiteral("SelectData")));
    for (const char* name : {"SortReportByField", "Sort"}) {
        ASSERT_TRUE(report.HasFunction(QString::fromLatin1(name)));
        for (const TReportFunction& fn : report.Functions())
            if (fn.Name == QLatin1String(name)) {
                // The trailing blank in the description is part of the expected text.
                EXPECT_EQ(fn.Category, QStringLiteral("OstraDevelop"));
                EXPECT_EQ(fn.Description, QStringLiteral("Sortiert Datenmenge neu "));
            }
    }
    EXPECT_TRUE(f->CanRunReport(report));

    // The function names arrive in upper case here, although they are registered in mixed case.
    EXPECT_EQ(f->DoReportUserFunction(QStringLiteral("SORTREPORTBYFIELD"), {QStringLiteral("Rezept_ID")}),
              QVariant(true));
    // Compared without sorting, as the order itself is the result under test.
    EXPECT_EQ(ids(q), (QStringList{QStringLiteral("FR00000004"), QStringLiteral("RR00000001"),
                                   QStringLiteral("RR00000005")}));
    EXPECT_EQ(f->DoReportUserFunction(QStringLiteral("SORT"), {QStringLiteral("VM DESC,Rezept_ID DESC")}),
              QVariant(true));
    // FR00000004 leads with 12 units; the other two tie at 10 and are ordered by descending ID.
    EXPECT_EQ(ids(q), (QStringList{QStringLiteral("FR00000004"), QStringLiteral("RR00000005"),
                                   QStringLiteral("RR00000001")}));
    EXPECT_EQ(f->DoReportUserFunction(QStringLiteral("SORT"), {QStringLiteral("Unbekannt")}),
              QVariant(false));
    // Both fields exist, yet this function accepts a single field name; lists of fields are left
    // to SORT.
    EXPECT_EQ(f->DoReportUserFunction(QStringLiteral("SORTREPORTBYFIELD"), {QStringLiteral("VM,ATN")}),
              QVariant(false));
    EXPECT_EQ(f->DoReportUserFunction(QStringLiteral("GETSTANDORT_ID"), {}), QVariant(1))
        << "the base's functions";

    // After a preview or print the list is built again, with the same filters.
    rezept(QStringLiteral("RR00000006"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("Ausstellungsdatum = CURDATE() - INTERVAL 2 YEAR"));
    // Belongs to location 2, so it must stay out of the rebuilt list, while the two-year-old
    // RR00000006 appears because the period is still switched off.
    rezept(QStringLiteral("RR00000007"), QStringLiteral("KN00000002"), 10, QString(), 2);
    f->GetAfterPrint();
    EXPECT_EQ(sorted(ids(q)), (QStringList{QStringLiteral("FR00000004"), QStringLiteral("RR00000001"),
                                           QStringLiteral("RR00000005"), QStringLiteral("RR00000006")}));
    EXPECT_TRUE(f->CheckBox_OhneZeiteingrenzung->isChecked());
}

} // namespace

// The period typed as users do (Ctrl+A, Home, a click into the month; Tab) is the period listed.
TEST_F(RezepteStatistikTest, ATypedPeriodIsThePeriodListed)
{
    rezept(QStringLiteral("RR00000006"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("Ausstellungsdatum = '2025-05-20'"));
    rezept(QStringLiteral("RR00000007"), QStringLiteral("KN00000001"), 10,
           QStringLiteral("Ausstellungsdatum = '2025-06-10'"));
    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    // Key presses go to the focus widget, and there is one only while the window is active.
    QApplication::setActiveWindow(f->window());
    TADOQuery& q = *f->ADOQuery_RezepteStatistik;
    // The steps build on each other: the start May 1 keeps all five rows, the end June 30 leaves
    // the two of 2025, and changing only the month of the start to June drops the one of May 20.
    const struct
    {
        QDateTimeEdit* field;
        TypeStart start;
        const char* typed;
        QStringList listed;
    } cases[] = {
        {f->DateTimePicker_Von,
         TypeStart::CtrlA,
         "01.05.2025",
         {"FR00000004", "RR00000001", "RR00000005", "RR00000006", "RR00000007"}},
        {f->DateTimePicker_Bis, TypeStart::Home, "30062025", {"RR00000006", "RR00000007"}},
        {f->DateTimePicker_Von, TypeStart::Click, "06", {"RR00000007"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeIntoDateField(c.field, c.start, QString::fromLatin1(c.typed), 4);
        // Tab leaves the field and so completes the entry. It goes to whatever widget has the
        // focus, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(sorted(ids(q)), c.listed);
    }
}

// A customer of a double name on the prescription of a doctor of a double name, listed in the
// main window at the size it first opens with: the list fits its frame, the names ending in "…"
// and showing whole on a hover.
TEST_F(RezepteStatistikTest, TheListFitsItsFrameWithRowsOfRealLength)
{
    kunde(QStringLiteral("KN00000006"), QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral("Anna-Katharina"));
    exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, Name_2, VertragsArztNr) VALUES "
                        "('MD00000003', 'Dr. med. Schönberger-Wittkowski', "
                        "'Maximilian', '323456789')"));
    rezept(QStringLiteral("RR00000006"), QStringLiteral("KN00000006"), 120,
           QStringLiteral("Ausstellungsdatum = CURDATE(), Arzt_ID = 'MD00000003'"));
    // The window is shown and its events are processed before the frame opens, so that the list is
    // laid out at its real size.
    window->show();
    QCoreApplication::processEvents();
    TFRAME_Rezepte_Statistik* f = open();
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f->OstraDevDbGrid_Masterdata->isVisible());
    // Guards against an empty success: without the long row in the list the fit check would prove
    // nothing.
    ASSERT_TRUE(ids(*f->ADOQuery_RezepteStatistik).contains(QStringLiteral("RR00000006")));
    const QStringList faults = ListFitFaults(*f->OstraDevDbGrid_Masterdata);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
