// The details window of a prescription or contract: its visits grouped by calendar week and the
// footer by kind.
#include "components/grid/ostradevdbgrid.h"
#include "prescriptions/overview/form_rezeptdetails.h"
#include "rxlistfixture.h"
#include "support/scripteddialogs.h"

#include <QFrame>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Checks the details window by inserting prescriptions, contracts and visits into the test
// database, filling the window and reading back its queries, labels, panels and palettes. Most
// tests call PrepareDetails, which loads the data without showing the window; the last one goes
// through LoadDetails, which runs it modally. The rows must be in the tables before either call.
// One customer, added in SetUp, owns every prescription and contract, so a test adds only the rows
// it is about.
class RezeptDetailsTest : public RxListTest
{
protected:
    void SetUp() override
    {
        RxListTest::SetUp();
        kunde(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"));
    }

    // Reads the palette, which includes colours inherited from a parent, so it works for a panel
    // as well as for a label on it. Only pure red (255, 0, 0) counts; another shade gives false.
    static bool red(QWidget* w) { return w->palette().color(QPalette::WindowText) == QColor(255, 0, 0); }
};

TEST_F(RezeptDetailsTest, VisitsNewestFirstNumberedFromTheOldestWithTheWeekOnItsFirstVisit)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 20);
    // Across New Year: 29 December 2024 is the Sunday ending week 52, 30 December 2024 to
    // 5 January 2025 is week 1 of 2025, and 6 January starts week 2.
    const char* visits[] = {"2025-01-02 08:00:00", "2024-12-27 10:00:00", "2025-01-06 17:00:00",
                            "2024-12-29 09:00:00", "2025-01-05 10:00:00", "2024-12-30 18:00:00",
                            "2025-01-06 10:00:00"};
    // The visits are inserted out of date order, so the order expected below cannot come from the
    // order of insertion.
    for (const char* v : visits)
        besuch(QStringLiteral("RR00000001"), QString::fromLatin1(v));
    // Another prescription's visit and one of another location stay out.
    besuch(QStringLiteral("RR00000002"), QStringLiteral("2025-01-03 10:00:00"));
    // Both strays are dated 3 January, inside week 1. If one leaked in, it would stand between 5
    // and 2 January and push the numbering up to 8.
    besuch(QStringLiteral("RR00000001"), QStringLiteral("2025-01-03 10:00:00"), 2, 2);

    TForm_RezeptDetails form;
    ASSERT_TRUE(form.PrepareDetails(QStringLiteral("Adler, Anna"), QStringLiteral("RR00000001"), 1, 1));
    TDataSet& bv = *form.ADOQueryBV;
    // TN counts from the oldest visit while the rows run the other way: 27 December is number 1 at
    // the bottom, and the later visit of 6 January is number 7 at the top.
    EXPECT_EQ(column(bv, "TN"),
              (QStringList{QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4"),
                           QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(
        column(bv, "AnzeigeDatum"),
        (QStringList{QStringLiteral("06.01.2025"), QStringLiteral("06.01.2025"), QStringLiteral("05.01.2025"),
                     QStringLiteral("02.01.2025"), QStringLiteral("30.12.2024"), QStringLiteral("29.12.2024"),
                     QStringLiteral("27.12.2024")}));
    // The two visits of 6 January show that the time takes part in the sorting: 17:00 stands above
    // 10:00.
    EXPECT_EQ(column(bv, "Uhrzeit"),
              (QStringList{QStringLiteral("17:00"), QStringLiteral("10:00"), QStringLiteral("10:00"),
                           QStringLiteral("08:00"), QStringLiteral("18:00"), QStringLiteral("09:00"),
                           QStringLiteral("10:00")}));
    // The week number stands on the top row of its group, which is the newest visit of that week,
    // and the rows below it stay empty. 30 December belongs to week 1 although its year is 2024,
    // so a grouping by calendar year would split that week.
    EXPECT_EQ(column(bv, "AnzeigeKW"), (QStringList{QStringLiteral("2"), QString(), QStringLiteral("1"),
                                                    QString(), QString(), QStringLiteral("52"), QString()}));
    EXPECT_EQ(column(bv, "Wochentag"),
              (QStringList{QStringLiteral("Montag"), QStringLiteral("Montag"), QStringLiteral("Sonntag"),
                           QStringLiteral("Donnerstag"), QStringLiteral("Montag"), QStringLiteral("Sonntag"),
                           QStringLiteral("Freitag")}));
    // RecNo counts from 1, so the window's current row is the newest visit.
    EXPECT_EQ(bv.RecNo(), 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Adler, Anna - Details zum Rezept"));
    EXPECT_EQ(form.ADOQueryBV->UpdateStatus(), usModified) << "the grouping stays in memory";
    // Seven visits plus the two strays: filling the display columns neither added nor removed a
    // stored row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")), 9);
}

// Stores one record of each kind and compares the footer with a table of expectations.
// Prescriptions of kinds 1 and 2 go through rezept, kind 3 has its own table tab_rezepte_pt, and
// kind 0 is a contract in tab_vertraege.
TEST_F(RezeptDetailsTest, TheFooterByKind)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 20,
           QStringLiteral("Ausstellungsdatum = '2024-05-02'"));
    rezept(QStringLiteral("FR00000002"), QStringLiteral("KN00000001"), 20,
           QStringLiteral("DurchfuehrungProWoche = 2"));
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte_pt (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, VM1, VM2, DPW1, "
        "DPW2, Ausstellungsdatum) VALUES ('PR00000003', 1, 'KN00000001', 3, 10, 6, 2, 1, "
        "'2024-06-03')"));
    exec(QStringLiteral(
        "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Vertragsabschluss, GueltigAb, "
        "GueltigBis) VALUES ('VG00000004', 1, 'KN00000001', '2024-07-04', '2024-08-01', NULL)"));
    // Physiotherapy visits: an absence, the first remedy, the second, both.
    for (int leistung : {1, 2, 4, 6})
        besuch(QStringLiteral("PR00000003"), QStringLiteral("2024-06-1%1 10:00:00").arg(leistung), leistung);

    // One row per kind. An empty datum means the date is not compared, and the dpw1 texts count
    // only where the dpw1 flag is true. The hm flag covers two grid columns that appear or vanish
    // together.
    const struct
    {
        const char* key;
        int kind;
        const char* label;
        const char* datum;
        const char* title;
        bool dpw1;
        const char* dpw1Label;
        const char* dpw1Value;
        bool dpw2;
        bool hm;
        TColor color;
    } cases[] = {
        {"RR00000001", 1, "Ausstellungsdatum", "02.05.2024", "Details zum Rezept", false, "", "", false,
         false, TColor(0xC1D3FC)},
        {"FR00000002", 2, "Ausstellungsdatum", "", "Details zum Rezept", true, "Durchführung pro Woche", "2",
         false, false, TColor(0xCAE7CD)},
        {"PR00000003", 3, "Ausstellungsdatum", "03.06.2024", "Details zum Rezept", true,
         "HM1 Durchführungen pro Woche ", "2", true, true, TColor(0xFBE6B9)},
        {"VG00000004", 0, "Vertragsabschluss", "04.07.2024", "Details zum Vertrag", false, "", "", false,
         false, clGradientActiveCaption},
    };
    // Each case gets a new window, so a panel shown or a colour set for one kind cannot carry over
    // to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TForm_RezeptDetails form;
        ASSERT_TRUE(
            form.PrepareDetails(QStringLiteral("Adler, Anna"), QString::fromLatin1(c.key), c.kind, 1));
        EXPECT_EQ(form.LabelAbschlussAusstellung->text(), QString::fromLatin1(c.label));
        if (*c.datum) {
            EXPECT_EQ(form.DBTextADatum->text(), QString::fromLatin1(c.datum));
        }
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Adler, Anna - ") + QString::fromLatin1(c.title));
        // The window is never shown here, and isVisible would be false for all its children.
        // isHidden tells whether the panel itself was hidden, whatever the state of its window.
        EXPECT_EQ(!form.PanelDPW1->isHidden(), c.dpw1);
        EXPECT_EQ(!form.PanelDPW2->isHidden(), c.dpw2);
        if (c.dpw1) {
            // The expected label is read as UTF-8 because of the umlaut in "Durchführung";
            // fromLatin1 would turn that letter into two characters.
            EXPECT_EQ(form.LabelDPW1->text(), QString::fromUtf8(c.dpw1Label));
            EXPECT_EQ(form.DBTextDPW1->text(), QString::fromLatin1(c.dpw1Value));
        }
        EXPECT_EQ(form.OstraDevDbGrid->Columns()[5]->Visible(), c.hm);
        EXPECT_EQ(form.OstraDevDbGrid->Columns()[6]->Visible(), c.hm);
        // The contract's colour is a system colour constant, not a fixed RGB value like the
        // others, so the expectation goes through ToQColor too.
        EXPECT_EQ(form.PanelFooter->palette().color(QPalette::Window), ToQColor(c.color));
    }

    TForm_RezeptDetails pt;
    ASSERT_TRUE(pt.PrepareDetails(QStringLiteral("Adler, Anna"), QStringLiteral("PR00000003"), 3, 1));
    // The insert for this prescription names no validity dates, and a missing date is displayed as
    // "k.A.".
    EXPECT_EQ(pt.DBTextGueltigAb->text(), QStringLiteral("k.A."));
    EXPECT_EQ(pt.DBTextGueltigBis->text(), QStringLiteral("k.A."));
    EXPECT_EQ(pt.DBTextDPW2->text(), QStringLiteral("1"));
    // Leistung works as bits here: 2 marks the first remedy, 4 the second, and 6 is both. With the
    // newest visit first the values are 6, 4, 2, 1, so HM1 reads True, False, True, False. The
    // absence, 1, has neither bit.
    EXPECT_EQ(column(*pt.ADOQueryBV, "HM1"), (QStringList{QStringLiteral("True"), QStringLiteral("False"),
                                                          QStringLiteral("True"), QStringLiteral("False")}));
    EXPECT_EQ(column(*pt.ADOQueryBV, "HM2"), (QStringList{QStringLiteral("True"), QStringLiteral("True"),
                                                          QStringLiteral("False"), QStringLiteral("False")}));
    // This contract has a start but a NULL end, so one field shows a date and the other the
    // placeholder.
    TForm_RezeptDetails vertrag;
    ASSERT_TRUE(vertrag.PrepareDetails(QStringLiteral("Adler, Anna"), QStringLiteral("VG00000004"), 0, 1));
    EXPECT_EQ(vertrag.DBTextGueltigAb->text(), QStringLiteral("01.08.2024"));
    EXPECT_EQ(vertrag.DBTextGueltigBis->text(), QStringLiteral("k.A."));
}

// The dates are computed by the database from CURDATE(), so the cases hold on whatever day the
// test runs. A missing date is never red, and a start date of today counts as begun.
TEST_F(RezeptDetailsTest, ValidityNotYetBegunOrEndedIsRed)
{
    const struct
    {
        // SQL assignments that rezept applies to the new prescription.
        const char* set;
        bool abRed;
        bool bisRed;
    } cases[] = {
        {"GueltigAb = CURDATE() + INTERVAL 1 DAY, GueltigBis = CURDATE() + INTERVAL 90 DAY", true, false},
        {"GueltigAb = CURDATE(), GueltigBis = CURDATE() + INTERVAL 1 DAY", false, false},
        // On the last day already: the date is compared with the date and time.
        {"GueltigAb = CURDATE() - INTERVAL 9 DAY, GueltigBis = CURDATE()", false, true},
        {"GueltigAb = NULL, GueltigBis = NULL", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // Pads the counter to eight digits, so the first case becomes RR00000001. The increment
        // comes first, which starts the ids at 1.
        const QString id = QStringLiteral("RR%1").arg(++n, 8, 10, QLatin1Char('0'));
        rezept(id, QStringLiteral("KN00000001"), 20, QString::fromLatin1(c.set));
        TForm_RezeptDetails form;
        ASSERT_TRUE(form.PrepareDetails(QStringLiteral("Adler, Anna"), id, 1, 1));
        EXPECT_EQ(red(form.PanelGueltigAb), c.abRed);
        EXPECT_EQ(red(form.PanelGueltigBis), c.bisRed);
        EXPECT_EQ(red(form.DBTextGueltigBis), c.bisRed) << "the panel's labels take its colour";
    }
}

TEST_F(RezeptDetailsTest, ShownModallyAndClosedWithEscapeAnEmptyKeyRefused)
{
    rezept(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 20);
    besuche(QStringLiteral("RR00000001"), 2);
    TForm_RezeptDetails form;
    bool shown = false;
    // Must be set up before LoadDetails, because that call does not return until the window is
    // closed.
    whenModal<TForm_RezeptDetails>([&](TForm_RezeptDetails& dlg) {
        shown = true;
        EXPECT_EQ(dlg.ADOQueryBV->RecordCount(), 2);
        // Escape is sent to the grid, not to the window, so the window closes only if the key gets
        // past the grid.
        dlg.OstraDevDbGrid->setFocus();
        QTest::keyClick(dlg.OstraDevDbGrid, Qt::Key_Escape);
    });
    form.LoadDetails(QStringLiteral("Adler, Anna"), QStringLiteral("RR00000001"), 1, 1);
    // Without this check the test could pass although the window never opened and the expectations
    // inside the callback never ran.
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.isVisible());

    ScriptedDialogs dialogs;
    // The answer to the error message has to be scripted before the call that raises it.
    dialogs.Answer(mrOk, mtError, "interner Fehler");
    TForm_RezeptDetails empty;
    empty.LoadDetails(QStringLiteral("Adler, Anna"), QString(), 1, 1);
    dialogs.VerifyAllUsed();
    // With an empty key nothing is loaded: the visits query stays closed and the title carries no
    // customer name.
    EXPECT_FALSE(empty.ADOQueryBV->Active());
    EXPECT_EQ(empty.windowTitle(), QStringLiteral("Details zum Rezept "));
}

} // namespace
