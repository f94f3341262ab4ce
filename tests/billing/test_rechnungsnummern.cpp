// The list of past billing runs opened from the navigation as the user does: the IK lock, invoice
// numbers typed and saved, cancellations, the resets of the service staff, the re-export, the
// payments of a run and the prints after a run.
#include "billing/abrechnung_gkv.h"
#include "billing/abrechnungslaeufe.h"
#include "billing/arstufen.h"
#include "billing/billingmodules.h"
#include "billing/form_dlg_ar_kuerzungen.h"
#include "billing/verordnungenrechnungsnummern.h"
#include "billingfixture.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/belegnummer.h"
#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/startup.h"
#include "mainwindowfixture.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "platform/report/report.h"
#include "support/golden.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The institution number the list shows for rows with IK_lfd 1, the value Billed writes. It is
// also the ID_in_Tabellen of the list's lock row, so the lock checks compare against the same
// text.
const QString IK = QStringLiteral("123456789");

} // namespace

// Gives each test a database, a settings file and a main window of its own. A test writes its rows
// first and calls open() afterwards; rows changed behind an open list show up after
// Action_RefreshList. What the list wrote is then checked with separate statements on Conn(), not
// through the list's own data sets.
class RunsListTest : public BillingRunFixture
{
protected:
    // The order matters: the base fixture comes first, the billing modules are registered and the
    // connection is opened before the main window is built, and the run times are worked out last
    // from the server's date.
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        RegisterBillingModules();
        // The settings store is turned to a file in the temporary folder, so a test neither reads
        // nor changes the settings of the account it runs under. The former name is kept for
        // TearDown.
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        // GlobalDbValues() is shared by the whole process and gets a pointer into dm, a member of
        // this fixture. TearDown has to take it back before dm is destroyed.
        GlobalDbValues().SetConnection(&dm.ADOConnection);
        GlobalDbValues().Reset();
        LoadSeed();
        window = OpenMainWindowAsAdministrator(QStringLiteral("Zentrale"));
        // A fatal failure here ends SetUp, and the framework then skips the test body, so the
        // tests may use window without checking it.
        ASSERT_NE(window, nullptr);
        exec(QStringLiteral(
            "INSERT INTO tab_kunden (Kunden_ID, StandortID, istAktiv) VALUES ('KN00000001',1,1)"));
        // run1 is always the older run and run2 the latest, ten days apart. Both lie within the
        // period the list shows when it opens, and the list opens on run2.
        run1 = at(-20, 9);
        run2 = at(-10, 9);
    }
    void TearDown() override
    {
        // The window goes first, while the connection and the settings file it was opened with are
        // still in place. Only then is the pointer to dm.ADOConnection withdrawn and the old
        // settings name put back.
        window.reset();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
        SetRegistryFileName(previousRegistry);
    }

    // A moment Days days from the server's today at Hour o'clock.
    static TDateTime at(int Days, int Hour)
    {
        // The day comes from the server and not from this machine, so the offsets agree with dates
        // the SQL works out even if the two clocks or time zones differ. With a server date of
        // 2025-03-12, at(-10, 9) is 2025-03-02 09:00:00.
        const QDate d = Conn().SelectValue(QStringLiteral("SELECT CURDATE()")).toDate().addDays(Days);
        return EncodeDateTime(d.year(), d.month(), d.day(), Hour, 0, 0, 0);
    }
    // The text has no quotes (the first argument is false), since the callers quote it themselves
    // or compare it with a date read from the database.
    static QString day(int Days) { return sqlfDate(false, at(Days, 0)); }

    // A prescription with a billed row of the run Run (and visits before it).
    static void Billed(const QString& Rezept_ID, TDateTime Run, const QString& Stufe, const QString& BN,
                       const QString& RN = QString(), const QString& KVK = QStringLiteral("KV00000001"))
    {
        // The prescription is created on the first call for its id only. A second call with the
        // same id adds another billed row, which is how a prescription billed in two runs is
        // built.
        if (Conn()
                .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE Rezept_ID=") +
                             Conn().Literal(Rezept_ID))
                .toInt() == 0) {
            AddProvided(Rezept_ID, {day(-60), day(-50)}, day(-40), QStringLiteral("bereitTA"), KVK);
            // AddProvided leaves a provision row behind. It is removed so that the billed rows
            // inserted below are the prescription's only stages; otherwise it would count as
            // waiting for its next billing.
            exec(QStringLiteral("DELETE FROM tab_rezepte_ar WHERE Rezept_ID=") + Conn().Literal(Rezept_ID));
        }
        // The billed period ends five days before the run: day -15 for run2 and day -25 for run1.
        // Two billings of one prescription therefore differ in AR_Bis and keep their order in
        // stages().
        const QString arBis = sqlfDate(false, Run - 5);
        // A missing invoice number is stored as NULL, not as an empty text; rn() shows it as "-".
        // sqlfDateTime(true, ...) brings its own quotes, so it goes into the statement without
        // Literal.
        exec(QStringLiteral(
                 "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, "
                 "BN, RN, EP, ATN) VALUES (%1,1,%2,%3,%4,1,%5,%6,1500,2)")
                 .arg(Conn().Literal(Rezept_ID), Conn().Literal(arBis), Conn().Literal(Stufe),
                      sqlfDateTime(true, Run), Conn().Literal(BN),
                      RN.isEmpty() ? QStringLiteral("NULL") : Conn().Literal(RN)));
    }

    TFRAME_VerordnungenRechnungsnummern_Liste* open()
    {
        // The node is found by its exact German caption at any depth of the tree, so the caption
        // is part of what the tests rely on.
        const QList<QTreeWidgetItem*> items = window->TreeView_Navigation->findItems(
            QStringLiteral("Bisherige Abrechnungen"), Qt::MatchExactly | Qt::MatchRecursive);
        // A missing node, or one without an action, gives null instead of a crash. The callers
        // stop on that with ASSERT_NE.
        if (items.isEmpty() || !NavNodeAction(items.first()))
            return nullptr;
        NavNodeAction(items.first())->trigger();
        // Shown, so that the case grid has room for its rows and, beside the filter panel, for
        // all its columns.
        window->resize(1400, 960);
        window->show();
        // The pending layout and paint events must run before a test asks for cell positions or
        // sends clicks, because CellRect depends on the final size of the grid.
        QApplication::processEvents();
        // The cast also gives null if the active manager has no component of that name or one of
        // another type.
        return dynamic_cast<TFRAME_VerordnungenRechnungsnummern_Liste*>(
            window->ActiveFrameManager()->FindComponent(
                QStringLiteral("FRAME_VerordnungenRechnungsnummern")));
    }

    static QStringList column(TDataSet& q, const char* field)
    {
        QStringList out;
        // The current record is remembered and set again after the walk. Tests read a column in
        // the middle of their steps and go on with Next() or a key press on the case they stood
        // on.
        const int here = q.RecNo();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QString::fromLatin1(field)).AsString();
        q.SetRecNo(here);
        return out;
    }

    static QString value(const QString& sql) { return Conn().SelectValue(sql).toString(); }
    static QString rn(const char* Rezept_ID)
    {
        // One entry per billed row in the order of the runs, "-" for a row without a number. Rows
        // numbered R-1 and then NULL give "R-1,-". An empty result means that no TA or EA row is
        // left, which differs from a billed row that has no number.
        return value(QStringLiteral("SELECT IFNULL(GROUP_CONCAT(IFNULL(RN,'-') ORDER BY AR_Datum),'') FROM "
                                    "tab_rezepte_ar WHERE Stufe IN ('TA','EA') AND Rezept_ID='%1'")
                         .arg(QLatin1String(Rezept_ID)));
    }
    static QString stages(const char* Rezept_ID)
    {
        // A fingerprint of all rows of a prescription for comparison before and after a step. A
        // run on 2025-03-02 gives "TA 2025-03-02 2025-02-25 07000001". Only BN is guarded against
        // NULL: a row with NULL in another of these columns would drop out of the text, since
        // CONCAT becomes NULL and GROUP_CONCAT skips it.
        return value(
            QStringLiteral("SELECT GROUP_CONCAT(CONCAT(Stufe,' ',DATE(AR_Datum),' ',AR_Bis,' ',"
                           "IFNULL(BN,'-')) ORDER BY AR_Bis, Stufe) FROM tab_rezepte_ar WHERE Rezept_ID='%1'")
                .arg(QLatin1String(Rezept_ID)));
    }

    // A click on the cell of the case grid in Field of the Row-th case (0-based).
    static void clickCase(TFRAME_VerordnungenRechnungsnummern_Liste& list, int Row, const char* Field)
    {
        TOstraDevDbGrid& g = *list.OstraDevDbGrid_ListItem;
        // The column is looked up by its field name, so the tests do not depend on the order of
        // the columns. -1 stays if the grid has no such column.
        int column = -1;
        for (int i = 0; i < g.Columns().Count(); ++i)
            if (g.Columns()[i]->FieldName() == QLatin1String(Field))
                column = i;
        // ASSERT in a helper ends the helper only; the test is marked as failed but goes on
        // without the click.
        ASSERT_GE(column, 0);
        // Row counts cases, while CellRect counts visible grid rows with the title rows in front,
        // so the fixed rows are added and the scrolled part is taken off. With one title row and
        // TopRow 0, case 2 lies in grid row 3.
        const QRect cell = g.CellRect(g.GridColOfColumn(column), g.FixedRows() + Row - g.TopRow());
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // Enter on the case grid, the number typed into the input box, then the answers to what
    // follows.
    static void typeNumber(TFRAME_VerordnungenRechnungsnummern_Liste& list, ScriptedDialogs& dialogs,
                           const QString& Number,
                           std::initializer_list<std::pair<TModalResult, const char*>> Then = {})
    {
        // All answers are queued before the key is sent, because the key click returns only after
        // the modal dialogs it opens are closed. Then has to follow the order in which the
        // questions appear.
        dialogs.AnswerInput(Number);
        for (const auto& [result, text] : Then)
            dialogs.Answer(result, text);
        // Enter acts on the case the cursor stands on, so the caller has to move to it beforehand.
        list.OstraDevDbGrid_ListItem->setFocus();
        QTest::keyClick(list.OstraDevDbGrid_ListItem, Qt::Key_Return);
    }

    // Three cases of run2 without invoice numbers, all prescriptions marked corrected.
    TFRAME_VerordnungenRechnungsnummern_Liste* openThree()
    {
        Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000001"));
        Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"));
        Billed(QStringLiteral("RR00000003"), run2, QStringLiteral("TA"), QStringLiteral("07000003"));
        // The marks are set before the list is opened. They let a test see which prescriptions a
        // save has touched, because saving a number clears the mark. The update has no condition,
        // so prescriptions a test added earlier are marked too.
        exec(QStringLiteral("UPDATE tab_rezepte SET korrigiert=1"));
        return open();
    }

    static QString korrigiert()
    {
        // The marks in the order of the prescription ids: "0,1,0" means that the first and the
        // third were cleared.
        return value(QStringLiteral("SELECT GROUP_CONCAT(korrigiert ORDER BY Rezept_ID) FROM tab_rezepte"));
    }

    // Holds the settings file and is deleted together with the fixture.
    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    // Declared after dm, so that it would also be destroyed before the connection if TearDown had
    // not already released it.
    std::unique_ptr<TFORM_HF> window;
    TDateTime run1 = 0;
    TDateTime run2 = 0;
};

TEST_F(RunsListTest, TheStatementsOfRunsAndCases)
{
    // Fixed dates instead of at(), because the statements are compared with a stored text that
    // must not change from day to day.
    TRechnungsnummernListeFilter f;
    f.Von = EncodeDate(2024, 10, 1);
    f.Bis = EncodeDate(2025, 3, 31);
    f.AlleLaeufe = false;
    f.IstAdmin = false;
    f.AllowedStandorte = QStringLiteral("1,3");
    QString text = BuildRechnungsnummernListeSQL(f) + QLatin1Char('\n');
    // The same filter object is used again with both switches turned, so the second statement
    // differs from the first only through AlleLaeufe and IstAdmin.
    f.AlleLaeufe = true;
    f.IstAdmin = true;
    text += BuildRechnungsnummernListeSQL(f) + QLatin1Char('\n');
    // The statement for the cases of one run is built with both values of its last argument. The
    // four statements are joined by line breaks, and their order here has to match the golden
    // file.
    text += BuildRechnungsnummernBelegeSQL(IK, EncodeDateTime(2025, 3, 2, 9, 30, 15, 0), false) +
            QLatin1Char('\n');
    text += BuildRechnungsnummernBelegeSQL(IK, EncodeDateTime(2025, 3, 2, 9, 30, 15, 0), true) +
            QLatin1Char('\n');
    ExpectGolden(text, QStringLiteral("billing"), "runslist/statements.sql");
}

TEST_F(RunsListTest, TheListShowsTheRunsAndHoldsTheLockOfTheShownIk)
{
    // One case in the older run and two in the later one, a partial and a final billing, so that
    // the counts, the order of the runs and the names of the billing kinds can be told apart.
    Billed(QStringLiteral("RR00000001"), run1, QStringLiteral("TA"), QStringLiteral("07000001"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"));
    Billed(QStringLiteral("RR00000003"), run2, QStringLiteral("EA"), QStringLiteral("07000003"),
           QStringLiteral("R-1"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& runs = *list->ADOQuery_Liste;
    ASSERT_TRUE(runs.Active());
    // The latest run first, with its cases and their sum.
    EXPECT_EQ(column(runs, "BNC"), (QStringList{"2", "1"}));
    EXPECT_EQ(list->CurrentARD(), run2);
    EXPECT_EQ(column(*list->ADOQuery_ListItem, "QBN"), (QStringList{"07000002", "07000003"}));
    EXPECT_EQ(column(*list->ADOQuery_ListItem, "AbrechnungsArt"), (QStringList{"1. TA", "EAR"}));
    // Each of the two cases has two visits and is worth 33.00, which makes 66,00 in the German
    // notation of the label.
    EXPECT_EQ(list->Label_ARSumme->text(), QStringLiteral("Abrechnungssumme: 66,00 EUR"));
    EXPECT_TRUE(
        list->Label_ListItem->text().endsWith(QStringLiteral("Abrechnung vom ") + sqlfDateTime(false, run2)));
    // Counts the lock rows for this IK, so both a missing and a doubled lock would be noticed.
    const auto locks = [] {
        return value(
            QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE "
                           "Tabellennamen='VerordnungenRechnungsnummern' AND ID_in_Tabellen='123456789'"));
    };
    EXPECT_EQ(locks(), QStringLiteral("1"));

    // The report data sets of the frame.
    ASSERT_TRUE(list->CanPrint());
    // CanPrint comes first; the names are then collected from the frame's own list of report data
    // sets.
    QStringList names;
    for (TReportDataSet* ds : list->ReportsDataSets)
        names << ds->UserName();
    EXPECT_TRUE(names.contains(QStringLiteral("RechnungsnummernAbrechnung")));
    EXPECT_TRUE(names.contains(QStringLiteral("RechnungsnummernBelege")));

    // Another user holds the IK: no cases, the maroon notice.
    list->UnlockListItem();
    // This insert can succeed because the list has given up its own lock just before. The refresh
    // below then finds the IK taken.
    ASSERT_TRUE(OstraHelper->OstraInsertSperrtabellenEintrag(QStringLiteral("VerordnungenRechnungsnummern"),
                                                             IK, 2, 60000, false));
    list->Action_RefreshList();
    EXPECT_FALSE(list->ADOQuery_ListItem->Active());
    EXPECT_EQ(list->Label_ListItem->text(),
              QStringLiteral("(die gewählte Abrechnung kann jetzt nicht bearbeitet werden)"));
    // Without the lock nothing that works on the cases may be offered, so the re-export is off as
    // well.
    EXPECT_FALSE(list->Action_ReExportDMRZ->isEnabled());
}

// A period typed over the one shown lists the runs within it, whether the user chose the text
// with Ctrl+A, went to its start with Home or typed where the click put the cursor.
TEST_F(RunsListTest, ATypedPeriodListsTheRunsWithinIt)
{
    Billed(QStringLiteral("RR00000001"), run1, QStringLiteral("TA"), QStringLiteral("07000001"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& runs = *list->ADOQuery_Liste;
    // The list shows the latest run first, while the expected values are written in ascending
    // order, so the times are sorted before the comparison. The cursor is left behind the last
    // run.
    const auto shown = [&runs] {
        QList<TDateTime> out;
        for (runs.First(); !runs.Eof(); runs.Next())
            out << runs.FieldByName(QStringLiteral("ARD")).AsDateTime();
        std::sort(out.begin(), out.end());
        return out;
    };
    // Both runs are within the period the list opens with; otherwise the narrower periods below
    // would prove nothing.
    ASSERT_EQ(shown(), (QList<TDateTime>{run1, run2}));
    // The day Days from today as typed: with separators or as digits alone.
    const auto typed = [](int Days, bool digits) {
        return ToQDate(at(Days, 0))
            .toString(digits ? QStringLiteral("ddMMyyyy") : QStringLiteral("dd.MM.yyyy"));
    };
    // The runs lie at -20 and -10. The period -15 to -5 leaves run2 and -30 to -15 leaves run1.
    // The period -20 to -10 has to list both, which shows that the two typed days belong to it,
    // although the runs were at nine o'clock.
    const struct
    {
        TTypeOver way;
        int from, to;
        QList<TDateTime> listed;
    } cases[] = {{TTypeOver::CtrlA, -15, -5, {run2}},
                 {TTypeOver::Home, -30, -15, {run1}},
                 {TTypeOver::Click, -20, -10, {run1, run2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeOverName(c.way));
        // Digits without separators are typed in the Home case; the two other ways type the dots
        // as well.
        const bool digits = c.way == TTypeOver::Home;
        TypeOver(list->DateTimePickerListFrom, c.way, typed(c.from, digits));
        // Leaving the field with Tab takes the typed day over. The start is typed before the end,
        // and no step in between puts the start behind the end: with -30 the end is still -5, and
        // with -20 it is still -15. Such a period would bring up a warning.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TypeOver(list->DateTimePickerListTo, c.way, typed(c.to, digits));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(shown(), c.listed);
    }
}

TEST_F(RunsListTest, InvoiceNumbersAreTrimmedCutAndGuardedByTheRewritePermission)
{
    auto* list = openThree();
    ASSERT_NE(list, nullptr);
    TADOQuery& cases = *list->ADOQuery_ListItem;
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("  R-2025-01  "));
        // One dialog, the input box: a case without a number takes its first one without any
        // question about permission.
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
        EXPECT_EQ(dialogs.ShownDialogs()[0].Caption, QStringLiteral("Rechnungsnummer bearbeiten"));
        EXPECT_EQ(dialogs.ShownDialogs()[0].Text,
                  QStringLiteral("Bitte geben Sie eine neue Rechnungsnummer ein:"));
    }
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("R-2025-01"));
    // The number is in the data set of the list but not yet in the database. FListItemSaved is
    // false as long as such a change waits for saving.
    EXPECT_FALSE(list->FListItemSaved);
    cases.Next();
    {
        ScriptedDialogs dialogs;
        // 25 characters are typed and the first 21 are kept, without a message.
        typeNumber(*list, dialogs, QStringLiteral("1234567890123456789012345"));
    }
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("123456789012345678901"));

    // Changing a number that is there needs the permission: OK posts the old one, Cancel keeps
    // the case in its edit.
    cases.First();
    {
        ScriptedDialogs dialogs;
        // The case already has R-2025-01, so the change is refused after the input box. OK ends
        // the edit with the old number, and the data set is back in browse state.
        typeNumber(*list, dialogs, QStringLiteral("R-NEU"),
                   {{mrOk, "Beleg Nr. 07000001: Verändern der Rechnungsnummer nicht erlaubt!"}});
    }
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("R-2025-01"));
    EXPECT_EQ(cases.State(), dsBrowse);
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("R-NEU"),
                   {{mrCancel, "Verändern der Rechnungsnummer nicht erlaubt!"}});
    }
    // After Cancel the record is still being edited, although the old number is back in the field.
    // The test has to end that state itself before it goes on.
    EXPECT_EQ(cases.State(), dsEdit);
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("R-2025-01"));
    cases.Cancel();
    {
        ScriptedDialogs dialogs;
        // Ticking the box asks for confirmation, so the answer has to be queued before the click.
        // From then on the same input goes through without a refusal.
        dialogs.Answer(mrYes, "Sollen vorhandene Belegdaten geändert werden?");
        list->CheckBoxListItemChangeRn->click();
        typeNumber(*list, dialogs, QStringLiteral("R-NEU"));
    }
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("R-NEU"));
    EXPECT_EQ(rn("RR00000001"), QStringLiteral("-")); // nothing written before saving
}

TEST_F(RunsListTest, SelectedCasesTakeTheTypedNumberAfterOneYes)
{
    // Added before openThree() opens the list, so the list loads four cases of run2 and this one
    // comes last.
    Billed(QStringLiteral("RR00000004"), run2, QStringLiteral("TA"), QStringLiteral("07000004"));
    auto* list = openThree();
    ASSERT_NE(list, nullptr);
    TADOQuery& cases = *list->ADOQuery_ListItem;
    for (int row : {0, 1, 2, 3}) {
        // The click on the document number must leave the tick alone, and the one on SEL sets it.
        // If both toggled it, the expected "1" in every row would be "0".
        clickCase(*list, row, "QBN");
        clickCase(*list, row, "SEL");
    }
    EXPECT_EQ(column(cases, "SEL"), (QStringList{"1", "1", "1", "1"}));
    // Typed on the third case: No for the first, Yes for the second; the last follows the Yes.
    clickCase(*list, 2, "QRN");
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("R-77"),
                   {{mrNo, "Änderung für alle markierten Zeilen übernehmen?"},
                    {mrYes, "Änderung für alle markierten Zeilen übernehmen?"}});
    }
    // The first case was answered with No and stays empty. The second was answered with Yes, the
    // third is the one typed on, and the fourth takes the number without being asked about.
    EXPECT_EQ(column(cases, "QRN"), (QStringList{"", "R-77", "R-77", "R-77"}));
    // A case that took the number loses its tick. The refused one keeps it, so the user can still
    // see what was left out.
    EXPECT_EQ(column(cases, "SEL"), (QStringList{"1", "0", "0", "0"}));
    // Going through the ticked rows moves the cursor; afterwards it has to stand on the case the
    // number was typed on.
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QBN")).AsString(), QStringLiteral("07000003"));
}

// Goes through the three answers to the save question and then through a save that fails, looking
// each time at the list, the database and the corrected marks.
TEST_F(RunsListTest, SavingWritesOnlyTheChangedCasesAllOrNone)
{
    auto* list = openThree();
    ASSERT_NE(list, nullptr);
    TADOQuery& cases = *list->ADOQuery_ListItem;
    cases.Next();
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("R-2"));
    }
    // Cancel keeps the typed number and the run; No discards it.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrCancel,
                       "Belegdaten der aktuellen Abrechnung wurden geändert.\n\nÄnderungen speichern?");
        // Asks the question and acts on the answer. After Cancel both the typed number and the
        // unsaved state remain.
        list->ExtSaveExecute();
    }
    EXPECT_FALSE(list->FListItemSaved);
    EXPECT_EQ(column(cases, "QRN"), (QStringList{"", "R-2", ""}));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, "Änderungen speichern?");
        list->ExtSaveExecute();
    }
    EXPECT_TRUE(list->FListItemSaved);
    // After No the list shows the stored numbers again, which are still empty.
    EXPECT_EQ(column(cases, "QRN"), (QStringList{"", "", ""}));

    // A failing case writes nothing of the others.
    exec(QStringLiteral(
        "CREATE TRIGGER trg_rn_fail BEFORE UPDATE ON tab_rezepte_ar FOR EACH ROW BEGIN "
        "IF NEW.RN='FAIL' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='abgelehnt'; END IF; END"));
    // The trigger raises an error for the number FAIL and for nothing else. R-1 on the first case
    // could be written on its own, so if it is missing afterwards, the failure of the last case
    // has undone it.
    cases.First();
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("R-1"));
        cases.Last();
        typeNumber(*list, dialogs, QStringLiteral("FAIL"));
        dialogs.Answer(mrYes, "Änderungen speichern?");
        // The second answer belongs to the error message, which comes after the user has agreed to
        // save.
        dialogs.Answer(mrOk, "Die Rechnungsnummern konnten nicht gespeichert werden");
        list->ExtSaveExecute();
    }
    EXPECT_EQ(rn("RR00000001"), QStringLiteral("-"));
    EXPECT_EQ(korrigiert(), QStringLiteral("1,1,1"));
    // The numbers stay typed and unsaved after the failure, so R-1 need not be typed again for the
    // next attempt.
    EXPECT_FALSE(list->FListItemSaved);

    // Yes writes the changed cases and clears only their corrected marks.
    cases.Last();
    {
        ScriptedDialogs dialogs;
        // The last case still has FAIL as its number in the list. Replacing it counts as changing
        // an existing number, so the box has to be ticked first.
        dialogs.Answer(mrYes, "Sollen vorhandene Belegdaten geändert werden?");
        list->CheckBoxListItemChangeRn->click();
        typeNumber(*list, dialogs, QStringLiteral("R-3"));
        dialogs.Answer(mrYes, "Änderungen speichern?");
        list->ExtSaveExecute();
    }
    EXPECT_TRUE(list->FListItemSaved);
    EXPECT_EQ(rn("RR00000001"), QStringLiteral("R-1"));
    EXPECT_EQ(rn("RR00000002"), QStringLiteral("-"));
    EXPECT_EQ(rn("RR00000003"), QStringLiteral("R-3"));
    // The second case was not changed, so it keeps its mark and has no number; the first and the
    // third are saved and cleared.
    EXPECT_EQ(korrigiert(), QStringLiteral("0,1,0"));
}

TEST_F(RunsListTest, CancellingACaseIsRefusedWhileItsPrescriptionMovedOn)
{
    // Three situations in run1: RR00000001 was billed again in run2, RR00000002 is already
    // provided for its next billing, and RR00000003 has a final billing and nothing after it. Only
    // the last one may be cancelled.
    Billed(QStringLiteral("RR00000001"), run1, QStringLiteral("TA"), QStringLiteral("07000001"),
           QStringLiteral("R-1"));
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000005"),
           QStringLiteral("R-2"));
    Billed(QStringLiteral("RR00000002"), run1, QStringLiteral("TA"), QStringLiteral("07000002"));
    Provide(QStringLiteral("RR00000002"), day(-1));
    Billed(QStringLiteral("RR00000003"), run1, QStringLiteral("EA"), QStringLiteral("07000003"));
    exec(QStringLiteral(
        "UPDATE tab_rezepte SET istFertig=1, AR=3, BN='07000003' WHERE Rezept_ID='RR00000003'"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    // The list opens on run2, so the older run has to be selected before its cases can be tried.
    ASSERT_TRUE(list->ADOQuery_Liste->Locate(QStringLiteral("ARD"), ToQDateTime(run1)));
    TADOQuery& cases = *list->ADOQuery_ListItem;
    ASSERT_EQ(column(cases, "QBN"), (QStringList{"07000001", "07000002", "07000003"}));
    const QString before1 = stages("RR00000001");
    const QString before2 = stages("RR00000002");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk,
                       "Die Verordnung wurde bereits mehrfach abgerechnet. Die letzte Abrechnung muss zuerst "
                       "storniert werden.");
        // The execute method is called directly because its result tells whether a case was
        // cancelled; a refusal and a No both give false.
        EXPECT_FALSE(list->Action_ListItemUndoRecordExecute());
        cases.Next();
        dialogs.Answer(
            mrOk, "Die Verordnung steht zur nächsten Abrechnung bereit!\n\rStornierung erst nach Rücknahme "
                  "der Bereitstellung möglich!");
        EXPECT_FALSE(list->Action_ListItemUndoRecordExecute());
        // The question defaults to No.
        cases.Next();
        dialogs.Answer(mrNo, "Soll der ausgewählte Abrechnungfall storniert werden?");
        EXPECT_FALSE(list->Action_ListItemUndoRecordExecute());
        EXPECT_EQ(dialogs.ShownDialogs().back().DefaultButton, std::optional<TMsgDlgBtn>(mbNo));
    }
    EXPECT_EQ(stages("RR00000001"), before1);
    EXPECT_EQ(stages("RR00000002"), before2);

    // Ctrl+Delete cancels the final billing and reopens the prescription, with the legacy
    // columns in the same transaction.
    GlobalDbValues().SetValue(QStringLiteral("opt_FixLegacyARFields"), QStringLiteral("-1"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Soll der ausgewählte Abrechnungfall storniert werden?");
        list->OstraDevDbGrid_ListItem->setFocus();
        // The same cancellation through the keyboard, this time answered with Yes.
        QTest::keyClick(list->OstraDevDbGrid_ListItem, Qt::Key_Delete, Qt::ControlModifier);
    }
    // The row is not deleted: it stays as evidence with the stage storno.
    EXPECT_TRUE(stages("RR00000003").startsWith(QStringLiteral("storno ")));
    // The finished mark, AR and BN of the prescription are all taken back, the opposite of the 1,
    // 3 and 07000003 set at the start.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT(istFertig,' ',AR,' ',IFNULL(BN,'-')) FROM tab_rezepte WHERE "
                             "Rezept_ID='RR00000003'")),
        QStringLiteral("0 0 -"));
}

// A run is reset as a whole or not at all. The test first tries run1, where one case stands in the
// way, and then run2, where each case is the last billing of its prescription.
TEST_F(RunsListTest, TheRunResetPutsTheCasesBackIntoProvision)
{
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000001"),
           QStringLiteral("R-1"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("EA"), QStringLiteral("07000002"),
           QStringLiteral("R-1"));
    Billed(QStringLiteral("RR00000003"), run1, QStringLiteral("TA"), QStringLiteral("07000003"));
    Billed(QStringLiteral("RR00000003"), run2, QStringLiteral("TA"), QStringLiteral("07000004"));
    exec(QStringLiteral("UPDATE tab_rezepte SET istFertig=1 WHERE Rezept_ID IN ('RR00000002','RR00000003')"));
    // The reset items are offered to administrators with certain user names only, so the name is
    // set before the list is opened.
    window->OstraBenutzerClass->str_Benutzername = QStringLiteral("Kelvora");
    auto* list = open();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->ADOQuery_Liste->Locate(QStringLiteral("ARD"), ToQDateTime(run1)));

    // A case of an older run whose prescription was billed later refuses the whole run.
    const QString before = stages("RR00000003");
    {
        ScriptedDialogs dialogs;
        // The question comes first and the check for later billings after the Yes, so two answers
        // are needed.
        dialogs.Answer(mrYes, "zurückgesetzt werden?");
        dialogs.Answer(mrOk,
                       QRegularExpression(QStringLiteral("^Der Abrechnungslauf kann nicht zurückgesetzt "
                                                         "werden:\n\nBeleg Nr. 07000003 .*später erneut")));
        list->Action_ARLaufZuruecksetzen->trigger();
    }
    EXPECT_EQ(stages("RR00000003"), before);

    // For RR00000003 the billing in run2 is the latest one, so this run can be reset although run1
    // could not.
    ASSERT_TRUE(list->ADOQuery_Liste->Locate(QStringLiteral("ARD"), ToQDateTime(run2)));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, QStringLiteral("Soll der Abrechnungslauf ") + DateTimeToStr(run2) +
                                  QStringLiteral(" zurückgesetzt werden?"));
        list->Action_ARLaufZuruecksetzen->trigger();
    }
    // The old end of the billed period, five days before the run, becomes the date of the
    // provision, and the new end is the open date 2999-12-31. TA turns into bereitTA, EA into
    // bereitEA, and the document number is gone.
    const QString provided = sqlfDate(false, run2 - 5);
    EXPECT_EQ(stages("RR00000001"), QStringLiteral("bereitTA %1 2999-12-31 -").arg(provided));
    EXPECT_EQ(stages("RR00000002"), QStringLiteral("bereitEA %1 2999-12-31 -").arg(provided));
    // RR00000002 loses its finished mark because its final billing was taken back. RR00000003 had
    // only a partial billing in this run, so its mark stays.
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(istFertig ORDER BY Rezept_ID) FROM tab_rezepte")),
              QStringLiteral("0,0,1"));
    // Empty and not "-": no billed row is left, so the number R-1 went with it.
    EXPECT_EQ(rn("RR00000001"), QString());
}

TEST_F(RunsListTest, TheFinalBillingResetAsksAndReopensThePrescription)
{
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("EA"), QStringLiteral("07000001"),
           QStringLiteral("R-1"));
    // A final billing belongs to a finished prescription; the mark is set by hand because Billed
    // writes the billing row only.
    exec(QStringLiteral("UPDATE tab_rezepte SET istFertig=1"));
    window->OstraBenutzerClass->str_Benutzername = QStringLiteral("Kelvora");
    auto* list = open();
    ASSERT_NE(list, nullptr);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, "in eine Teilabrechnung zurückgesetzt werden?");
        list->Action_EAStatusZuruecksetzen->trigger();
    }
    // Stage and finished mark are read as one text. There is a single prescription with a single
    // row, so "EA1" shows that the No changed neither of them.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT(Stufe,istFertig) FROM tab_rezepte_ar a JOIN tab_rezepte r USING "
                             "(Rezept_ID)")),
        QStringLiteral("EA1"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes,
                       "Soll die Endabrechnung von Beleg Nr. 07000001 in eine Teilabrechnung zurückgesetzt "
                       "werden?");
        list->Action_EAStatusZuruecksetzen->trigger();
    }
    // Both parts have to change together: the stage becomes TA and the prescription is open again.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT(Stufe,istFertig) FROM tab_rezepte_ar a JOIN tab_rezepte r USING "
                             "(Rezept_ID)")),
        QStringLiteral("TA0"));
}

TEST_F(RunsListTest, OnlyServiceAdministratorsSeeTheResetItems)
{
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000001"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    struct Case
    {
        bool Admin;
        const char* Name;
        bool Visible;
    };
    // Both conditions are needed, the administrator right and one of the names. The name "admin"
    // alone is not enough, a listed name without the right is not either, and the comparison is
    // case-sensitive.
    for (const Case& c :
         {Case{true, "Kelvora", true}, Case{true, "Brandauer", true}, Case{true, "admin", false},
          Case{false, "Kelvora", false}, Case{true, "kelvora", false}}) {
        SCOPED_TRACE(c.Name);
        // The user is changed directly while the list is open, so UpdateListItemMenu has to be
        // called before the visibility is read.
        window->OstraBenutzerClass->b_istAdmin = c.Admin;
        window->OstraBenutzerClass->str_Benutzername = QString::fromLatin1(c.Name);
        list->UpdateListItemMenu();
        EXPECT_EQ(list->Action_ARLaufZuruecksetzen->isVisible(), c.Visible);
        EXPECT_EQ(list->Action_EAStatusZuruecksetzen->isVisible(), c.Visible);
    }
}

TEST_F(RunsListTest, TheReExportHandsTheRunToTheBillingForm)
{
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000001"));
    // RR00000002 was billed in both runs, so the test can see that the re-export takes the case of
    // the shown run and not each billing of the prescription.
    Billed(QStringLiteral("RR00000002"), run1, QStringLiteral("TA"), QStringLiteral("07000002"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("EA"), QStringLiteral("07000003"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    QString caption;
    QStringList entries;
    int modus = 0;
    int kind = 0;
    TDateTime time = 0;
    // The replacement is called instead of showing the billing form. It reads what the form was
    // given and returns as if the user had closed it with OK. It writes into local variables, so
    // it may run only while this test is running.
    list->ShowRunForm = [&](TForm_Abrechnung_GKV& form) {
        caption = form.windowTitle();
        entries = form.Lauf().RezeptIdListe;
        modus = form.Lauf().IK_Modus;
        kind = form.Lauf().RezeptArtID;
        time = form.Lauf().AbrechnungsDateTime;
        return int(mrOk);
    };
    ASSERT_TRUE(list->Action_ReExportDMRZ->isEnabled());
    list->Action_ReExportDMRZ->trigger();
    EXPECT_EQ(caption, QStringLiteral("Abrechnungslauf erneut exportieren"));
    // One entry for each case of run2: the prescription id followed by four digits, in the order
    // of the cases.
    EXPECT_EQ(entries, (QStringList{"RR000000010011", "RR000000020012"}));
    EXPECT_EQ(modus, -1);
    EXPECT_EQ(kind, 1);
    // The form gets the time of the old run and not the present one, so the export is about the
    // run that is already stored.
    EXPECT_EQ(time, run2);

    // An external run cannot be exported again nor edited here.
    exec(QStringLiteral("UPDATE tab_iknummern SET IK_Modus=1"));
    // The mode was changed in the database behind the open list, which has to read it again before
    // it can switch the re-export off.
    list->Action_RefreshList();
    EXPECT_FALSE(list->Action_ReExportDMRZ->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Externe Abrechnungsfälle können hier nicht bearbeitet werden.");
        list->OstraDevDbGrid_ListItem->setFocus();
        QTest::keyClick(list->OstraDevDbGrid_ListItem, Qt::Key_Return);
    }
}

TEST_F(RunsListTest, AfterARunTheUserNumbersPaysAndCancelsCases)
{
    // Two prescriptions provided and billed by a DMRZ run, as the worklist starts it.
    AddProvided(QStringLiteral("RR00000001"), {day(-30), day(-25)}, day(-20));
    AddProvided(QStringLiteral("RR00000002"), {day(-30)}, day(-20));
    QTemporaryDir folder;
    {
        // A real billing run instead of rows written by Billed. It is dated to run2, so it falls
        // into the period the list opens with, and its files go into a temporary folder.
        TAbrechnungslauf lauf(&Conn());
        lauf.SetIK(IK);
        lauf.RezeptArtID = 1;
        lauf.BisDatum = at(-1, 0);
        lauf.AbrechnungsDateTime = run2;
        lauf.RezeptIdListe = {Entry(QStringLiteral("RR00000001")), Entry(QStringLiteral("RR00000002"))};
        lauf.ExportFolder = folder.path();
        ASSERT_TRUE(lauf.Ausfuehren(AbrMethodeDMRZ));
    }
    // The right to the payments dialog is given before the list is opened; without it the item
    // checked below could not be expected to be enabled.
    LoggedInUser()->Aenderrrechte.ForderungsmanagmentKostentraeger = true;
    auto* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& cases = *list->ADOQuery_ListItem;
    ASSERT_EQ(cases.RecordCount(), 2);

    // Both cases ticked, one number typed for both, saved by the tool bar button.
    clickCase(*list, 0, "SEL");
    // The second case is ticked last, so the cursor stands on it when the number is typed. The
    // question then comes up once, for the first case.
    clickCase(*list, 1, "SEL");
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("RE-4711"),
                   {{mrYes, "Änderung für alle markierten Zeilen übernehmen?"}});
        dialogs.Answer(mrYes, "Änderungen speichern?");
        list->Action_ListItemSave->trigger();
    }
    EXPECT_EQ(rn("RR00000001"), QStringLiteral("RE-4711"));
    EXPECT_EQ(rn("RR00000002"), QStringLiteral("RE-4711"));

    // The payment of the first case, booked in the payments dialog of the run.
    list->ShowKuerzungen = [](QWidget* owner, const QString& RN, TDateTime ARD, const QString& Ik) {
        // The dialog is created but never shown. Its rows and methods are used directly, in the
        // order of a user: tick a row, book the payment, save.
        auto dlg = TFORM_Dlg_AR_Kuerzungen::Create(owner, RN, ARD, Ik);
        // EXPECT and a separate return instead of ASSERT, because ASSERT can be used only in
        // functions that return nothing, and this one has to give a result.
        EXPECT_TRUE(dlg);
        if (!dlg)
            return int(mrNone);
        EXPECT_EQ(dlg->Rows.size(), 2u);
        dlg->Rows[0].SEL = true;
        dlg->ZahlungseingangVerbuchen();
        EXPECT_TRUE(dlg->SaveChanges());
        return int(mrOk);
    };
    list->UpdateListItemMenu();
    ASSERT_TRUE(list->Action_ForderungsmanagmentKostentraeger->isEnabled());
    list->Action_ForderungsmanagmentKostentraeger->trigger();
    // Two cases were offered and one was ticked, so exactly one row may have an amount.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Zahlung_Betrag>0")),
              QStringLiteral("1"));
    // The column is empty for an unpaid case. Once the empty entries are removed the paid ones
    // remain, which also shows that the list has read the new payment.
    QStringList paid = column(cases, "ShowZahlungBetrag");
    paid.removeAll(QString());
    EXPECT_EQ(paid.size(), 1);

    // The second case cancelled and provided again.
    ASSERT_TRUE(cases.Locate(QStringLiteral("QRI"), QStringLiteral("RR00000002")));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Sollen vorhandene Belegdaten geändert werden?");
        // The case already has a number. The box is ticked and the menu brought up to date before
        // the cancel item is expected to be enabled.
        list->CheckBoxListItemChangeRn->click();
        list->UpdateListItemMenu();
        ASSERT_TRUE(list->Action_ListItemUndoRecord->isEnabled());
        dialogs.Answer(mrYes, "Soll der ausgewählte Abrechnungfall storniert werden?");
        list->Action_ListItemUndoRecord->trigger();
    }
    EXPECT_TRUE(stages("RR00000002").startsWith(QStringLiteral("storno ")));
    TCheckArAbrechnung check(nullptr, QStringLiteral("RR00000002"), 1);
    // A cancelled case must not block the prescription: it can be provided again at once.
    EXPECT_TRUE(check.BereitstellenVerordnung(at(-1, 0), 1, false));
    // The storno row still exists in the database, but the list no longer shows it as a case of
    // the run.
    EXPECT_EQ(column(cases, "QRI"), QStringList{"RR00000001"});
}

TEST_F(RunsListTest, ThePrintAfterARunOpensTheListOnTheRun)
{
    Billed(QStringLiteral("RR00000001"), run1, QStringLiteral("TA"), QStringLiteral("07000001"),
           QStringLiteral("R-1"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"),
           QStringLiteral("R-2"));
    // A user without the billing right: the options are off, the print still shows the run.
    LoggedInUser()->b_istAdmin = false;
    LoggedInUser()->AllowedStandortIDs() = QStringList{QStringLiteral("1")};
    auto* list = open();
    ASSERT_NE(list, nullptr);
    // For this user the box that lets runs with any number appear is off, so no cases are loaded
    // before the print is asked for.
    EXPECT_FALSE(list->CheckBoxListAnyRn->isChecked());
    EXPECT_FALSE(list->ADOQuery_ListItem->Active());
    QStringList printed;
    // Takes the place of the print and collects document number and kind of prescription, so
    // nothing is sent to a printer.
    list->ShowBelegnummern = [&](const QList<TBelegnummerndruckFall>& faelle) {
        for (const TBelegnummerndruckFall& f : faelle)
            printed << f.Belegnummer + QLatin1Char(' ') + f.VOArt;
    };
    {
        ScriptedDialogs dialogs; // no question
        // run1 is the older run. The list would not stand on it by itself, so the print has to
        // find it.
        ShowAbrechnungslaufDruck(window.get(), run1, TLaufDruck::Belegnummerndruck);
    }
    // Both cases have invoice numbers, so the print has to tick both boxes itself before the list
    // can show the run.
    EXPECT_TRUE(list->CheckBoxListAnyRn->isChecked());
    EXPECT_TRUE(list->CheckBoxListItemAnyRn->isChecked());
    EXPECT_EQ(list->CurrentARD(), run1);
    // One entry: the case of run2 must not be printed along with it.
    EXPECT_EQ(printed,
              QStringList{MakeBelegnummer(IK, QStringLiteral("RR00000001"), 1) + QStringLiteral(" R")});
    // The print switches this flag on for its own time only; it has to be off again when the print
    // is done.
    EXPECT_FALSE(list->isBelegnummerndruck);
}

TEST_F(RunsListTest, APaymentOtherThanTheBilledValueIsDrawnRed)
{
    // Billed 33.00 each; the first paid 30.00, the second in full, the third has no priced visit.
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000001"),
           QStringLiteral("R-1"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"),
           QStringLiteral("R-1"));
    Billed(QStringLiteral("RR00000003"), run2, QStringLiteral("TA"), QStringLiteral("07000003"),
           QStringLiteral("R-1"));
    // The amounts are stored in cents: 3000 is 30.00 and 3300 is 33.00.
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET Zahlung_Betrag=IF(Rezept_ID='RR00000001',3000,3300)"));
    // The visits of the third prescription are turned to a service without a price, so its value
    // is empty and the sum stays at two times 33.00.
    exec(QStringLiteral("UPDATE tab_besuchsverlauf SET Leistung=1 WHERE RKV_ID='RR00000003'"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    list->CheckBoxListItemWithDetails->click();
    // Gives the side with the grid nearly all the width, and the events are processed so that the
    // new layout applies before anything is measured.
    list->Splitter_Filterpanel->setSizes({2000, 250});
    QApplication::processEvents();
    EXPECT_EQ(column(*list->ADOQuery_ListItem, "Rezeptwert"), (QStringList{"33.00", "33.00", ""}));
    EXPECT_EQ(list->Label_ARSumme->text(), QStringLiteral("Abrechnungssumme: 66,00 EUR"));
    TOstraDevDbGrid& g = *list->OstraDevDbGrid_ListItem;
    int paid = -1;
    for (int i = 0; i < g.Columns().Count(); ++i)
        if (g.Columns()[i]->FieldName() == QLatin1String("ShowZahlungBetrag"))
            paid = i;
    ASSERT_GE(paid, 0);
    // On the smallest screen the column lies right of what the list first shows.
    g.horizontalScrollBar()->setValue(g.horizontalScrollBar()->maximum());
    // One picture for all three checks, taken after scrolling, so that the cell positions asked
    // for below fit what it shows.
    const QImage image = g.viewport()->grab().toImage();
    const auto red = [&](int row) {
        // The cell may reach past the visible part of the grid; cutting it to the picture keeps
        // the pixel reads within its bounds.
        const QRect cell =
            g.CellRect(g.GridColOfColumn(paid), g.FixedRows() + row - g.TopRow()).intersected(image.rect());
        // An empty cell has no pixels and would count as not red, so the check of the second row
        // could pass without having looked at anything.
        EXPECT_FALSE(cell.isEmpty());
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Strong red with little green and blue. Black text fails on the red part and a
                // white background on the other two. One such pixel is enough, because smoothed
                // letters also have paler ones.
                if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(red(0));
    EXPECT_FALSE(red(1));
    EXPECT_TRUE(red(2)); // 33.00 paid for a case worth 0
}

TEST_F(RunsListTest, MovingToAnotherRunAsksToSaveAndMovesTheLock)
{
    // A second IK number at the same location. The row of RR00000002 is moved to it below, so the
    // two runs belong to different IKs and moving between them has to change the lock.
    exec(QStringLiteral(
        "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, IK_ID) "
        "VALUES (3,1,1,'987654321','Rehasport Süd',8)"));
    Billed(QStringLiteral("RR00000001"), run1, QStringLiteral("TA"), QStringLiteral("07000001"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("08000001"));
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET IK_lfd=3 WHERE Rezept_ID='RR00000002'"));
    // Lists every IK locked by this kind of list. A single number as the result shows both that
    // the new lock is there and that the old one is gone.
    const auto locked = [] {
        return value(
            QStringLiteral("SELECT IFNULL(GROUP_CONCAT(ID_in_Tabellen),'') FROM systab_sperrtabelle WHERE "
                           "Tabellennamen='VerordnungenRechnungsnummern'"));
    };
    auto* list = open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->CurrentIK(), QStringLiteral("987654321"));
    EXPECT_EQ(locked(), QStringLiteral("987654321"));
    {
        ScriptedDialogs dialogs;
        typeNumber(*list, dialogs, QStringLiteral("S-1"));
    }
    // Escape goes back to the runs; Cancel keeps the run and the typed number.
    QTest::keyClick(list->OstraDevDbGrid_ListItem, Qt::Key_Escape);
    EXPECT_TRUE(list->OstraDevDbGrid_Masterdata->hasFocus());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrCancel, "Änderungen speichern?");
        // Down goes from run2, the upper row, to run1. The question comes before the move, so
        // Cancel can keep the cursor, the cases and the typed number where they are.
        QTest::keyClick(list->OstraDevDbGrid_Masterdata, Qt::Key_Down);
    }
    EXPECT_EQ(list->CurrentIK(), QStringLiteral("987654321"));
    EXPECT_EQ(list->ADOQuery_ListItem->FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("S-1"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Änderungen speichern?");
        QTest::keyClick(list->OstraDevDbGrid_Masterdata, Qt::Key_Down);
    }
    // The number was written to the case of the run that was left, before the list loaded the
    // cases of the next one.
    EXPECT_EQ(rn("RR00000002"), QStringLiteral("S-1"));
    EXPECT_EQ(list->CurrentIK(), IK);
    EXPECT_EQ(column(*list->ADOQuery_ListItem, "QBN"), QStringList{"07000001"});
    EXPECT_EQ(locked(), IK);
    // Enter in the runs goes to the cases.
    QTest::keyClick(list->OstraDevDbGrid_Masterdata, Qt::Key_Return);
    EXPECT_TRUE(list->OstraDevDbGrid_ListItem->hasFocus());
}

TEST_F(RunsListTest, TheCustomerOpensOnlyAtTheActiveLocationAndNotOnAFinishedPrescription)
{
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("EA"), QStringLiteral("07000001"));
    exec(QStringLiteral("UPDATE tab_rezepte SET istFertig=1"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    {
        // Ctrl+Enter opens the prescription: refused for a finished one.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Die Verordnung ist fertig und kann nicht mehr geöffnet werden!");
        list->OstraDevDbGrid_ListItem->setFocus();
        // Enter alone would open the box for the invoice number; with Ctrl it goes to the
        // prescription.
        QTest::keyClick(list->OstraDevDbGrid_ListItem, Qt::Key_Return, Qt::ControlModifier);
    }
    exec(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                        "BezeichnungLang) VALUES (2,'Süd','Süd','Süd')"));
    // From here on the prescription, its billing, an IK with the same number and the insurance
    // data are moved to location 2 together. If one of them stayed behind, the case might drop out
    // of the list instead of being refused.
    exec(QStringLiteral("UPDATE tab_rezepte SET StandortID=2"));
    exec(QStringLiteral("UPDATE tab_rezepte_ar SET Standort_ID=2"));
    exec(QStringLiteral(
        "INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung, IK_ID) "
        "VALUES (1,2,1,'123456789','Rehasport',7)"));
    exec(QStringLiteral("UPDATE tab_kundendaten_kvk SET StandortID=2"));
    list->Action_RefreshList();
    // Makes sure that there still is a case to open, so the refusal below is about the location
    // and not about an empty list.
    ASSERT_TRUE(list->HasListItems());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Auf die Daten des Kunden kann jetzt nicht zugegriffen werden");
        list->Action_CallCustomer->trigger();
    }
}

TEST_F(RunsListTest, NumbersTypedDirectlyInTheGridFollowTheSameRules)
{
    auto* list = openThree();
    ASSERT_NE(list, nullptr);
    TADOQuery& cases = *list->ADOQuery_ListItem;
    // Switches the grid from the input box to typing in the cell. The cursor then jumps to the
    // invoice number, the one column that can be changed here.
    list->CheckBoxListItemEditInList->click();
    TOstraDevDbGrid& g = *list->OstraDevDbGrid_ListItem;
    EXPECT_FALSE(g.ReadOnly());
    g.setFocus();
    EXPECT_EQ(g.SelectedColumn()->FieldName(), QStringLiteral("QRN"));
    // The cursor does not leave the invoice-number column.
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.SelectedColumn()->FieldName(), QStringLiteral("QRN"));
    {
        ScriptedDialogs dialogs; // Enter opens no input box
        QTest::keyClick(&g, Qt::Key_F2);
        // F2 opens an editor in the cell, which takes the focus. The keys have to go to the
        // focused widget, not to the grid.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("D-1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("D-1"));
    // Enter in the cell has posted the record, but as with the input box the number still waits
    // for the save.
    EXPECT_EQ(cases.State(), dsBrowse);
    EXPECT_FALSE(list->FListItemSaved);
    // Without the permission the typed change of an existing number is taken back.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Beleg Nr. 07000001: Verändern der Rechnungsnummer nicht erlaubt!");
        g.setFocus();
        QTest::keyClick(&g, Qt::Key_F2);
        // Selects the old number so that the typed one replaces it instead of being added to it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("D-2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(cases.FieldByName(QStringLiteral("QRN")).AsString(), QStringLiteral("D-1"));
}

// "Abrechnungen vom" after "bis zum" would list nothing: the typed day is refused in German, the
// field shows the day before again and the list keeps the period it shows, whichever of the two
// fields was typed into.
TEST_F(RunsListTest, AStartAfterTheEndOfThePeriodIsRefusedAndTheListStays)
{
    Billed(QStringLiteral("RR00000001"), run1, QStringLiteral("TA"), QStringLiteral("07000001"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"));
    auto* list = open();
    ASSERT_NE(list, nullptr);
    // Counts the listed runs: two in the opening period, one after the start is moved to day -15,
    // which shuts out run1 at day -20.
    const auto shown = [list] { return column(*list->ADOQuery_Liste, "BNC").size(); };
    ASSERT_EQ(shown(), 2);
    const auto text = [](TDateTime d) { return ToQDate(d).toString(QStringLiteral("dd.MM.yyyy")); };
    const QString von = text(at(-15, 0));
    // The end the list opens with is today on the server. It is not typed but expected in the
    // messages.
    const QString bis = text(at(0, 0));
    TypeOver(list->DateTimePickerListFrom, TTypeOver::CtrlA, von);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(shown(), 1);
    // Each field is tried against the value of the other. A start three days from now lies after
    // today's end, and an end thirty days back lies before the start at -15. Both messages name
    // the typed day and then the period that stays in force.
    const struct
    {
        const char* Name;
        TOstraDevDateTimeEdit* Field;
        QString Typed;
        QString Message;
    } cases[] = {
        {"vom", list->DateTimePickerListFrom, text(at(3, 0)),
         QStringLiteral("„Abrechnungen vom“ %1 liegt nach „bis zum“ %2. Die Liste zeigt weiter die "
                        "Abrechnungen vom %3 bis zum %2.")
             .arg(text(at(3, 0)), bis, von)},
        {"bis", list->DateTimePickerListTo, text(at(-30, 0)),
         QStringLiteral("„Abrechnungen vom“ %1 liegt nach „bis zum“ %2. Die Liste zeigt weiter die "
                        "Abrechnungen vom %1 bis zum %3.")
             .arg(von, text(at(-30, 0)), bis)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Read before typing, so the check afterwards shows that this field went back to its own
        // former day.
        const QDate before = c.Field->date();
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, mtWarning, c.Message);
            TypeOver(c.Field, TTypeOver::CtrlA, c.Typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Without this check the test would also pass if the day were taken back with no
            // message at all.
            dialogs.VerifyAllUsed();
        }
        EXPECT_EQ(c.Field->date(), before);
        EXPECT_EQ(shown(), 1);
        EXPECT_EQ(list->CurrentARD(), run2);
    }
}

// Another workstation holding the run's prescriptions: the invoice numbers' save, a cancellation
// and the resets of the service staff are refused within seconds in German, the wait cursor gone,
// with nothing written.
TEST_F(RunsListTest, AnotherWorkstationsLockRefusesEveryWriteOfTheListWithinSeconds)
{
    Billed(QStringLiteral("RR00000001"), run2, QStringLiteral("TA"), QStringLiteral("07000001"));
    Billed(QStringLiteral("RR00000002"), run2, QStringLiteral("TA"), QStringLiteral("07000002"));
    // A final billing is needed for the third kind of write, the reset to a partial billing.
    Billed(QStringLiteral("RR00000003"), run2, QStringLiteral("EA"), QStringLiteral("07000003"));
    window->OstraBenutzerClass->str_Benutzername = QStringLiteral("Kelvora");
    auto* list = open();
    ASSERT_NE(list, nullptr);
    TADOQuery& cases = *list->ADOQuery_ListItem;
    ASSERT_EQ(cases.RecordCount(), 3);
    list->UpdateListItemMenu();
    // All a refused write could have changed: the stages of the three cases, and the invoice
    // number separately, because stages() does not contain it.
    const auto stored = [] {
        return stages("RR00000001") + QLatin1Char('/') + stages("RR00000002") + QLatin1Char('/') +
               stages("RR00000003") + QLatin1Char('/') + rn("RR00000001");
    };
    const QString before = stored();
    // For each write the case to stand on, the text of its refusal and the steps of the user. The
    // answers to questions that come before the refusal are queued inside Act.
    const struct
    {
        const char* Name;
        const char* Rezept;
        QString Refusal;
        std::function<void(ScriptedDialogs&)> Act;
    } writes[] = {
        {"cancellation", "RR00000001", VerordnungGesperrtText(),
         [&](ScriptedDialogs& d) {
             d.Answer(mrYes, "Soll der ausgewählte Abrechnungfall storniert werden?");
             list->OstraDevDbGrid_ListItem->setFocus();
             QTest::keyClick(list->OstraDevDbGrid_ListItem, Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"run reset", "RR00000001", VerordnungGesperrtText(true),
         [&](ScriptedDialogs& d) {
             d.Answer(mrYes, "zurückgesetzt werden?");
             list->Action_ARLaufZuruecksetzen->trigger();
         }},
        {"final billing reset", "RR00000003", VerordnungGesperrtText(),
         [&](ScriptedDialogs& d) {
             d.Answer(mrYes, "in eine Teilabrechnung zurückgesetzt werden?");
             list->Action_EAStatusZuruecksetzen->trigger();
         }},
        {"invoice numbers", "RR00000001", VerordnungGesperrtText(),
         [&](ScriptedDialogs& d) {
             // This write stands last because its number stays typed after the refusal and leaves
             // the list unsaved for whatever comes next.
             typeNumber(*list, d, QStringLiteral("R-9"));
             d.Answer(mrYes, "Änderungen speichern?");
             list->Action_ListItemSave->trigger();
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Name);
        // The case is chosen before the rows are held, so only the write itself meets the lock.
        ASSERT_TRUE(cases.Locate(QStringLiteral("QRI"), QString::fromLatin1(w.Rezept)));
        // The rows are held until the end of this pass, so each write meets the lock anew and the
        // check of the stored values is still done under it.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte"));
        TRefusalExpected refusal(w.Refusal);
        w.Act(refusal);
        refusal.Verify();
        // Also fails if a question from Act never came up, as then the write would not have been
        // tried the way a user does it.
        refusal.VerifyAllUsed();
        EXPECT_EQ(stored(), before);
    }
    // The typed number stays for a later save.
    EXPECT_FALSE(list->FListItemSaved);
    ScriptedDialogs dialogs;
    // The typed number is discarded, so nothing unsaved is left when TearDown destroys the window.
    dialogs.Answer(mrNo, "Änderungen speichern?");
    list->ExtSaveExecute();
}
