/*
 * Tests how a prescription is provided for billing, by hand from its page and automatically from a
 * list. The first group drives the timeline, the provision dialog and the whole page with mouse
 * and keyboard, then compares the messages shown with the rows stored in tab_rezepte_ar. The
 * second group opens the automatic provision through the main window, checks which prescriptions
 * it lists and why others are left out, and provides the ticked ones. Both work on rows written by
 * the billing fixture, with dates fitted to 12.03.2025 as today. Dialog handlers are set up before
 * the click that opens the dialog, because a modal dialog holds that click until it closes.
 */
#include "billing/autobereitstellung.h"
#include "billing/bereitstellung.h"
#include "billing/test_arstufen_fixture.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "core/data/rezeptlocks.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/dbradiogroup.h"
#include "prescriptions/rezeptfixture.h"
#include "support/heldrows.h"
#include "support/typeover.h"
#include "support/whenmodal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

const QString RR = QStringLiteral("RR00000001");
const QString FR = QStringLiteral("FR00000001");

// The lines of a timeline as "Datum|Aktion|red".
QStringList lines(TFrame_Rezept_Abrechnung_Verlauf& frame)
{
    QStringList out;
    TClientDataSet& v = frame.ClientDataSet_AR_Verlauf;
    for (v.First(); !v.Eof(); v.Next())
        out << v.FieldByName(QStringLiteral("Datum")).AsString() + QLatin1Char('|') +
                   v.FieldByName(QStringLiteral("Aktion")).AsString() +
                   (v.FieldByName(QStringLiteral("istFehler")).AsBoolean() ? QStringLiteral("|rot")
                                                                           : QString());
    return out;
}

} // namespace

// Opens the customer KN00000001 once per test and offers two ways in: dialog() shows the provision
// dialog alone, openPage() and click() go through the prescription page with its buttons.
class BereitstellungTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        // The page has no parent, so it has to be deleted here. If it is gone already, the
        // QPointer is null and the delete does nothing.
        delete page.data();
        // The services are shared by the whole program, so they are emptied to keep this test's
        // hooks away from the next one.
        RezeptAbrechnungServices() = {};
        BillingTest::TearDown();
    }

    // The dialog for a prescription, shown on its own as the page shows it.
    std::unique_ptr<TFORM_Dlg_VO_Bereitstellung> dialog(const QString& id, TDateTime datum)
    {
        auto d = std::make_unique<TFORM_Dlg_VO_Bereitstellung>();
        d->SetARDatum(datum);
        // Fixes the day the dialog takes for yesterday, so the proposed date does not depend on
        // the real calendar.
        d->SetGestern(EncodeDate(2025, 3, 11));
        EXPECT_TRUE(d->GetVerlaufFrame()->Set_Rezept_Key(id, 1));
        EXPECT_TRUE(d->GetVerlaufFrame()->Load_AR_Verlauf());
        d->show();
        return d;
    }

    // Item 0 is the partial billing, 1 the regular final billing and 2 the final billing after a
    // break-off. The click goes near the left edge because a radio button reacts only on its
    // indicator and text, not on the empty space beside them.
    static void choose(TFORM_Dlg_VO_Bereitstellung& d, int item)
    {
        QTest::mouseClick(d.ButtonGroup_ArArt->button(item), Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Replaces the page of an earlier call, so pointers to that one are invalid afterwards. Tests
    // that need the page again take the new return value.
    TestRezeptPage* openPage(const QString& id)
    {
        delete page.data();
        page = new TestRezeptPage(record, 1);
        // Taken away from the customer record, the page becomes a window of its own that can be
        // sized and shown.
        page->setParent(nullptr);
        page->resize(900, 650);
        page->show();
        EXPECT_TRUE(page->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), 1, id));
        return page;
    }

    static void click(TFRAME_Rezept_DEFAULT* p, int index)
    {
        // The buttons lie on the third tab, which has to be in front before one can be clicked. In
        // these tests button 0 provides or withdraws and button 4 archives.
        p->TabSet_Rezept_Default->setCurrentIndex(2);
        QTest::mouseClick(p->ButtonGroup_Verwaltung->Button(index), Qt::LeftButton);
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
    // Clears itself when the page is destroyed by other means, so the deletes in openPage and
    // TearDown cannot hit a dead pointer.
    QPointer<TestRezeptPage> page;
};

// The billing rows are added in the reverse of the expected order, so the order of the timeline
// cannot come from the order of entry. The billed row is dated 05.01.2025, when it was billed, and
// the cancelled one 10.02.2025, when it was cancelled, not 05.02.2025.
TEST_F(BereitstellungTest, TimelineListsDatesBillingsAndTheProvisionLastWithMissingDatesInRed)
{
    // Without this date the timeline has to end with the error line, which is the one expected in
    // red.
    addRezept(RR, QStringLiteral("ErfassungDatum = NULL"));
    // An open provision carries 2999-12-31 as its period end. The day it was provided for is in
    // the next argument and is the one the timeline names, 11.03.2025.
    addAR(RR, QStringLiteral("bereitTA"), QStringLiteral("2999-12-31"),
          QStringLiteral("2025-03-11 00:00:00"));
    addAR(RR, QStringLiteral("storno"), QStringLiteral("2025-01-31"), QStringLiteral("2025-02-05 08:00:00"),
          QStringLiteral("00000002"), QString(), 500, 4, QStringLiteral("2025-02-10"));
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2024-12-31"), QStringLiteral("2025-01-05 08:00:00"),
          QStringLiteral("00000001"), QStringLiteral("R1"), 500, 10);
    TFrame_Rezept_Abrechnung_Verlauf frame(nullptr, RR, 1);
    ASSERT_TRUE(frame.Load_AR_Verlauf());
    EXPECT_EQ(lines(frame),
              (QStringList{
                  QStringLiteral("20.08.2024|Die Verordnung wurde ausgestellt"),
                  QStringLiteral("01.09.2024|Die Kostenübernahme ist erfolgt"),
                  QStringLiteral("05.01.2025|1. Abrechnung bis zum 31.12.2024 - 10 TN - BN:\"00000001\"  - "
                                 "RN:\"R1\""),
                  QStringLiteral("10.02.2025|Stornierung einer Abrechnung bis zum 31.01.2025 - 4 TN - "
                                 "BN:\"00000002\"  - RN:\"\""),
                  QStringLiteral("|Bereitgestellt zur Abrechnung zum 11.03.2025"),
                  QStringLiteral("|<interner Fehler> kein Erfassungsdatum angegeben|rot")}));

    // The missing date is drawn in red, the other lines are not.
    frame.resize(600, 220);
    frame.show();
    TOstraDevDbGrid* grid = frame.OstraDevDbGrid_AR_Verlauf();
    const QImage image = grid->viewport()->grab().toImage();
    // The row counts from 0 below the heading. Row 5 is the line about the missing date and row 4
    // the provision just above it, so the pair shows that the colour keeps to its own line.
    const auto redPixels = [&](int row) {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(1), row + grid->FixedRows());
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return red;
    };
    EXPECT_GT(redPixels(5), 10);
    EXPECT_EQ(redPixels(4), 0);

    // A refused key.
    EXPECT_THROW(TFrame_Rezept_Abrechnung_Verlauf(nullptr, RR, 0), Exception);
    // Three grades of a bad key: the constructor throws on the number 0, the setter refuses an id
    // of the wrong form, and a well-formed id that has no prescription is accepted here and fails
    // only on loading.
    EXPECT_FALSE(frame.Set_Rezept_Key(QStringLiteral("RR1"), 1));
    EXPECT_TRUE(frame.Set_Rezept_Key(QStringLiteral("RR00000009"), 1));
    EXPECT_FALSE(frame.Load_AR_Verlauf());
}

// First follows one dialog through changes of date and kind of billing, then runs a table of cases
// in which the final billing is refused or accepted. A refusal has to leave the dialog open, so
// that the user can correct the entry.
TEST_F(BereitstellungTest, DialogCountsAttendancesAndRefusesWhatInsurersReject)
{
    addRezept(RR, QStringLiteral("Anzahl = 3, GueltigBis = '2025-06-30'"));
    addVisit(RR, QStringLiteral("2025-01-07 10:00:00"));
    addVisit(RR, QStringLiteral("2025-01-14 10:00:00"));
    // Billed up to 10.01.2025, so of the two attendances only the one of 14.01. is new.
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2025-01-10"), QStringLiteral("2025-01-20 08:00:00"),
          QStringLiteral("00000001"), QStringLiteral("R1"), 500, 1);
    {
        // The chosen day 12.01. lies before the new attendance of 14.01., so nothing can be billed
        // and the button is off. With 20.03. the count becomes 1.
        auto d = dialog(RR, EncodeDate(2025, 1, 12));
        EXPECT_EQ(d->GetArModus(), 0);
        // Nothing after the billed period up to the chosen day.
        EXPECT_EQ(d->Label_TN_AR->text(), QStringLiteral("0"));
        EXPECT_FALSE(d->Button_Bereitstellen->isEnabled());
        // This label counts what is new since the last billing whatever day is chosen, so it is 1
        // while the count for the billing is still 0.
        EXPECT_EQ(d->Label_TN_seit_Wert->text(), QStringLiteral("1"));
        d->SetARDatum(EncodeDate(2025, 3, 20));
        EXPECT_EQ(d->Label_TN_AR->text(), QStringLiteral("1"));
        EXPECT_TRUE(d->Button_Bereitstellen->isEnabled());
        // A day after today turns the picker red and is accepted.
        EXPECT_TRUE(d->DatumInZukunft());
        EXPECT_EQ(d->DateTimePicker_AR_Datum->palette().color(QPalette::Base), QColor(Qt::red));
        // The regular final billing proposes yesterday; the partial one keeps that date.
        choose(*d, 1);
        EXPECT_EQ(d->ARDatum(), EncodeDate(2025, 3, 11));
        EXPECT_FALSE(d->DatumInZukunft());
        choose(*d, 0);
        EXPECT_EQ(d->ARDatum(), EncodeDate(2025, 3, 11));
        // The partial billing goes through with two of three units attended and the period running
        // until 30.06.2025. The same state is refused for a final billing in the first case below.
        QTest::mouseClick(d->Button_Bereitstellen, Qt::LeftButton);
        EXPECT_EQ(d->result(), mrOk);
    }

    // One final billing attempt. The item is the index for choose(), and extra is SQL that is
    // added to the UPDATE in the loop.
    struct Case
    {
        const char* name;
        QString id;
        int item;
        const char* extra;
        const char* message; // empty: closes with OK
    };
    // RR has two attendances, so an Anzahl of 2 is fulfilled and one of 3 is not. With the billing
    // day 11.03.2025, a period until 10.03. is over and one until 30.06. is still running. For
    // Rehasport either condition is enough; for Funktionstraining the message speaks of the period
    // alone.
    const Case cases[] = {
        {"Rehasport final, units missing, period running", RR, 1, "Anzahl = 3",
         "Verordnete Anzahl Teilnahmen nicht erfüllt!\n\rVerordnungsende nicht erreicht!"},
        {"Rehasport final, all units attended", RR, 1, "Anzahl = 2", nullptr},
        {"Rehasport final, period over", RR, 1, "Anzahl = 3, GueltigBis = '2025-03-10'", nullptr},
        {"Funktionstraining final, period running", FR, 1, "GueltigBis = '2025-06-30'",
         "Verordnungsende nicht erreicht!"},
        {"Funktionstraining final, period over", FR, 1, "GueltigBis = '2025-03-10'", nullptr},
        // The message says where the date is entered.
        {"final with break-off, no break-off date", RR, 2, "Anzahl = 3",
         "Ein Abbruchdatum muss gesetzt werden!\r\n\r\nEs wird in der Verordnung auf der Seite „Verwaltung“ "
         "unter „Abzurechnende Leistung“ eingetragen."},
        {"final with break-off", RR, 2, "AbgebrochenAm = '2025-02-01'", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only FR is created anew for each case; RR keeps its attendances and its earlier billing.
        exec(QStringLiteral("DELETE FROM tab_rezepte WHERE Rezept_ID = '%1'").arg(FR));
        addRezept(FR);
        // There is no WHERE, so both prescriptions are reset and neither keeps values of the
        // previous case. The extra text comes last, and assignments run from left to right:
        // "Anzahl = 3, ..., Anzahl = 2" leaves 2.
        exec(QStringLiteral(
                 "UPDATE tab_rezepte SET Anzahl = 3, GueltigBis = '2025-06-30', AbgebrochenAm = NULL, %1")
                 .arg(QLatin1String(c.extra)));
        addVisit(FR, QStringLiteral("2025-02-03 10:00:00"));
        auto d = dialog(c.id, EncodeDate(2025, 3, 11));
        choose(*d, c.item);
        ScriptedDialogs dialogs;
        // An answer is registered only for a refusal. In the other cases no message is expected
        // and the dialog closes with OK.
        if (c.message)
            dialogs.Answer(mrOk, mtError, QString::fromUtf8(c.message));
        QTest::mouseClick(d->Button_Bereitstellen, Qt::LeftButton);
        dialogs.VerifyAllUsed();
        EXPECT_EQ(d->isVisible(), c.message != nullptr);
        if (!c.message) {
            EXPECT_EQ(d->result(), mrOk);
        }
    }

    // Escape closes with Cancel.
    auto d = dialog(RR, EncodeDate(2025, 3, 11));
    QTest::keyClick(d->DateTimePicker_AR_Datum, Qt::Key_Escape);
    EXPECT_EQ(d->result(), mrCancel);
}

TEST_F(BereitstellungTest, SixWeekWarningForFunktionstrainingOnlyForThePartialBilling)
{
    addRezept(FR);
    addVisit(FR, QStringLiteral("2025-01-20 10:00:00"));
    auto d = dialog(FR, EncodeDate(2025, 3, 11)); // seven whole weeks after the last attendance
    EXPECT_TRUE(d->Label_Fkt6W->isVisible());
    choose(*d, 2);
    EXPECT_FALSE(d->Label_Fkt6W->isVisible());
    // Back to the partial billing first. Otherwise the label would be hidden by the kind of
    // billing and the check of the date would prove nothing.
    choose(*d, 0);
    d->SetARDatum(EncodeDate(2025, 3, 10)); // not quite seven weeks
    EXPECT_FALSE(d->Label_Fkt6W->isVisible());
    // The same dates on a Rehasport prescription, so the kind of prescription is the only
    // difference.
    addRezept(RR);
    addVisit(RR, QStringLiteral("2025-01-20 10:00:00"));
    auto reha = dialog(RR, EncodeDate(2025, 3, 11));
    EXPECT_FALSE(reha->Label_Fkt6W->isVisible());
}

// A new user's way: check a prescription, ignore a warning, provide it, withdraw it, archive it.
TEST_F(BereitstellungTest, PageChecksProvidesWithdrawsAndArchives)
{
    // This BSNR brings up the one finding the user passes over, so the way to the provision leads
    // through the list of findings.
    addRezept(RR, QStringLiteral("BSNR = '001111100'"));
    for (const char* day : {"2025-01-07 10:00:00", "2025-01-14 10:00:00", "2025-03-04 10:00:00"})
        addVisit(RR, QString::fromLatin1(day));
    TestRezeptPage* p = openPage(RR);
    {
        CodeTypingDialogs dialogs;
        dialogs.Answer(mrOk, "Die Verordnung wurde zur Abrechnung bereitgestellt");
        QStringList seen;
        // The handlers are nested as the dialogs follow each other: the finding is clicked in the
        // list first, and only OK leads on to the provision dialog. The inner handler must
        // therefore stand before that OK.
        WhenModal<TForm_Errors>([&](TForm_Errors& errors) {
            TGridControl* grid = errors.GridCollection()->GetGrid(0);
            seen << grid->Caption() << grid->GetCell(2, 0)->Text;
            const auto [l, r] = grid->ColumnEdges(1);
            QTest::mouseClick(grid, Qt::LeftButton, {},
                              QPoint((l + r) / 2, 22 + grid->RowHeight() + grid->RowHeight() / 2));
            WhenModal<TFORM_Dlg_VO_Bereitstellung>([&](TFORM_Dlg_VO_Bereitstellung& d) {
                seen << d.Label_TN_AR->text() << DateToStr(d.ARDatum());
                QTest::mouseClick(d.Button_Bereitstellen, Qt::LeftButton);
            });
            QTest::mouseClick(errors.ButtonOk(), Qt::LeftButton);
        });
        click(p, 0);
        settle();
        // The dialog counts the three attendances and proposes 04.03.2025, the day of the last
        // one, as billing date.
        EXPECT_EQ(seen, (QStringList{QStringLiteral("Fehlerhafte Angaben in der Verordnung vom 20.08.2024"),
                                     QStringLiteral("Die Betriebsstättennummer ist ungültig"),
                                     QStringLiteral("3"), QStringLiteral("04.03.2025")}));
    }
    // Stage, period end and an empty receipt number: the prescription is provided but not billed
    // yet.
    EXPECT_EQ(arRows(RR), QStringList{QStringLiteral("bereitTA 2999-12-31 -")});
    EXPECT_EQ(value("SELECT CONCAT(DATE(AR_Datum),' ',Benutzer_ID) FROM tab_rezepte_ar"),
              QStringLiteral("2025-03-04 1"));

    // Archiving is refused while the prescription is provided.
    p = openPage(RR);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "zur Abrechnung bereitgestellt!");
        // The refusal comes from the provision row just written. Once that row is withdrawn below,
        // the same button archives the prescription.
        click(p, 4);
    }
    // Withdrawn with the typed code; the new check is then cancelled in the list of findings.
    {
        CodeTypingDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Bereitstellung zurücknehmen?");
        dialogs.Codes = 1;
        // Withdrawing leads straight into a new check. Cancelling its findings keeps the
        // prescription from being provided again, so no billing row may be left.
        WhenModal<TForm_Errors>(
            [](TForm_Errors& errors) { QTest::mouseClick(errors.ButtonAbbrechen(), Qt::LeftButton); });
        click(p, 0);
    }
    EXPECT_TRUE(arRows(RR).isEmpty());
    {
        CodeTypingDialogs dialogs;
        dialogs.Codes = 1;
        click(p, 4);
        settle();
    }
    EXPECT_EQ(rezeptValue(RR, "istFertig"), QStringLiteral("1"));
}

// The billing date typed over the proposed one is the day the prescription is provided on,
// whether the user chose the text with Ctrl+A, went to its start with Home or typed where the
// click put the cursor.
TEST_F(BereitstellungTest, TheTypedBillingDateIsTheDayOfTheProvision)
{
    addRezept(RR);
    for (const char* day : {"2025-01-07 10:00:00", "2025-01-14 10:00:00", "2025-03-04 10:00:00"})
        addVisit(RR, QString::fromLatin1(day));
    // The second entry has no dots: "20022025" has to be read as 20.02.2025. The typed days differ
    // from the proposed 04.03.2025, so a proposal that was kept would show up in the stored date.
    const struct
    {
        TTypeOver way;
        const char* typed;
        const char* stored;
    } cases[] = {{TTypeOver::CtrlA, "10.03.2025", "2025-03-10"},
                 {TTypeOver::Home, "20022025", "2025-02-20"},
                 {TTypeOver::Click, "01.03.2025", "2025-03-01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeOverName(c.way));
        // A row left from the case before would make button 0 ask about withdrawing instead of
        // providing.
        exec(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        TestRezeptPage* p = openPage(RR);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Die Verordnung wurde zur Abrechnung bereitgestellt");
        QString proposed;
        WhenModal<TFORM_Dlg_VO_Bereitstellung>([&](TFORM_Dlg_VO_Bereitstellung& d) {
            // Read before the typing, because afterwards the picker holds the new date.
            proposed = DateToStr(d.ARDatum());
            TypeOver(d.DateTimePicker_AR_Datum, c.way, QString::fromLatin1(c.typed));
            QTest::mouseClick(d.Button_Bereitstellen, Qt::LeftButton);
        });
        click(p, 0);
        settle();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(proposed, QStringLiteral("04.03.2025"));
        EXPECT_EQ(value("SELECT CONCAT(DATE(AR_Datum)) FROM tab_rezepte_ar"), QLatin1String(c.stored));
    }
}

TEST_F(BereitstellungTest, AnUnreadableStatusEndsTheProvisionWithTheDatabaseError)
{
    addRezept(RR);
    addVisit(RR, QStringLiteral("2025-01-07 10:00:00"));
    TestRezeptPage* p = openPage(RR);
    // Done after the page has loaded, so the database error arises in the check that the click
    // starts and not while the page opens.
    exec("RENAME TABLE tab_aerzte TO tab_aerzte_weg");
    {
        // Only the error: no list of findings about an empty row, no provision dialog.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "tab_aerzte");
        click(p, 0);
        dialogs.VerifyAllUsed();
    }
    // Renamed back before the checks, since the schema change would otherwise meet later tests as
    // well.
    exec("RENAME TABLE tab_aerzte_weg TO tab_aerzte");
    EXPECT_TRUE(arRows(RR).isEmpty());
    // No list of findings was created, so the failed read was not taken for a prescription with
    // empty fields.
    EXPECT_EQ(SharedFormErrors(), nullptr);
}

// Another workstation holding the prescription's billing rows: the provision from the page is
// refused within seconds, with nothing written. Holding the bound contract instead: the final
// billing is provided and stays so, and the user is told that the contract was not ended, why, what
// was saved and what was not, and the day to end it on at the contract page: the day it would
// really end on, which for a billing day in a break before a renewal is the earlier term's end (the
// renewal taken back then), never the billing day that page refuses.
TEST_F(BereitstellungTest, AnotherWorkstationsLockRefusesTheProvisionOrTheContractsEndWithinSeconds)
{
    // The period ends the day before the billing day 11.03.2025, so the dialog itself has no
    // objection to the final billing.
    addRezept(RR, QStringLiteral("GueltigBis = '2025-03-10'"));
    addAR(RR, QStringLiteral("TA"), QStringLiteral("2025-01-31"), QStringLiteral("2025-02-05 08:00:00"),
          QStringLiteral("00000001"), QStringLiteral("R1"), 500, 1);
    addVisit(RR, QStringLiteral("2025-01-20 10:00:00"));
    // Lies after the billing up to 31.01.2025 and so gives the new provision one attendance to
    // bill.
    addVisit(RR, QStringLiteral("2025-02-20 10:00:00"));
    // Reads the contract and its runtimes as one text, so a single comparison covers them:
    // "2024-09-01 2025-08-31 | 1 2024-09-01 2025-08-31" is a contract with one runtime that was
    // left alone.
    const auto vertrag = [] {
        return value("SELECT CONCAT(v.GueltigAb, ' ', v.GueltigBis, ' | ', GROUP_CONCAT(CONCAT_WS(' ', "
                     "l.Laufzeit_ID, l.VertragGueltigAb, l.VertragGueltigBis) ORDER BY l.Laufzeit_ID)) FROM "
                     "tab_vertraege v JOIN tab_vertraege_laufzeit l ON l.Vertrag_ID = v.Rezept_ID GROUP BY "
                     "v.Rezept_ID");
    };
    const QString saved = QStringLiteral(
        "\n\nGespeichert ist die Bereitstellung der Verordnung. Der Vertrag, seine Laufzeit und seine "
        "Leistungen sind unverändert.\n\n");
    const QString sonst = QStringLiteral(
        "\nSonst beendet ihn erst die tägliche Vertragsprüfung, zu dem Tag, den sie berechnet.");
    // The table covers a refused provision and a provision that stands while its contract cannot
    // be ended. In the last case the billing day 11.03.2025 falls into the break from 01.02. to
    // 31.03.2025. The day named is therefore 31.01.2025, the end of the first runtime, and not the
    // billing day.
    const struct
    {
        const char* Name;
        // The query whose rows the other session keeps locked while the page works.
        const char* Held;
        int Modus;
        const char* Vertrag;    // the contract's start and end
        const char* Laufzeiten; // its runtime rows' number, start and end
        QString Refusal;
        // A pattern for the second dialog besides the refusal. Before tells whether it has to come
        // ahead of the refusal, as the success message does in the contract cases.
        const char* Then;
        QStringList Before; // shown before the refusal
        QStringList Rows;
        const char* Stored;
    } cases[] = {
        {"billing rows",
         "SELECT 1 FROM tab_rezepte_ar WHERE Rezept_ID = 'RR00000001'",
         0,
         "'2024-09-01', '2025-08-31'",
         "(1, '2024-09-01', '2025-08-31')",
         VerordnungGesperrtText(),
         "Bereitstellung nicht erfolgt!",
         {},
         {QStringLiteral("TA 2025-01-31 00000001")},
         "2024-09-01 2025-08-31 | 1 2024-09-01 2025-08-31"},
        // The provision's result first, then why the contract was not ended.
        {"bound contract",
         "SELECT 1 FROM tab_vertraege WHERE Rezept_ID = 'VG00000001'",
         1,
         "'2024-09-01', '2025-08-31'",
         "(1, '2024-09-01', '2025-08-31')",
         QStringLiteral(
             "Der verknüpfte Vertrag wurde nicht beendet: Der Vertrag wird gerade an einem anderen "
             "Arbeitsplatz bearbeitet.") +
             saved +
             QStringLiteral(
                 "Bitte beenden Sie den Vertrag VG00000001 zum 11.03.2025 auf der Vertragsseite des "
                 "Kunden.") +
             sonst,
         "^Die Verordnung wurde zur Abrechnung bereitgestellt$",
         {QStringLiteral("Die Verordnung wurde zur Abrechnung bereitgestellt")},
         {QStringLiteral("TA 2025-01-31 00000001"), QStringLiteral("bereitEA 2999-12-31 -")},
         "2024-09-01 2025-08-31 | 1 2024-09-01 2025-08-31"},
        {"bound contract renewed after a break that holds the billing day",
         "SELECT 1 FROM tab_vertraege WHERE Rezept_ID = 'VG00000001'",
         1,
         "'2025-04-01', '2026-03-31'",
         "(1, '2024-09-01', '2025-01-31'), (2, '2025-04-01', '2026-03-31')",
         QStringLiteral(
             "Der verknüpfte Vertrag wurde nicht beendet: Der Vertrag wird gerade an einem anderen "
             "Arbeitsplatz bearbeitet.") +
             saved +
             QStringLiteral(
                 "Bitte beenden Sie den Vertrag VG00000001 zum 31.01.2025 auf der Vertragsseite des "
                 "Kunden; die Verlängerung ab dem 01.04.2025 wird dabei zurückgenommen.") +
             sonst,
         "^Die Verordnung wurde zur Abrechnung bereitgestellt$",
         {QStringLiteral("Die Verordnung wurde zur Abrechnung bereitgestellt")},
         {QStringLiteral("TA 2025-01-31 00000001"), QStringLiteral("bereitEA 2999-12-31 -")},
         "2025-04-01 2026-03-31 | 1 2024-09-01 2025-01-31,2 2025-04-01 2026-03-31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Deletes only what an earlier case provided. The billed row of January has to stay, as
        // the expected rows of each case begin with it.
        exec("DELETE FROM tab_rezepte_ar WHERE Stufe = 'bereitEA'");
        exec("DELETE FROM tab_vertraege");
        exec("DELETE FROM tab_vertraege_laufzeit");
        // Verordnung_ID and EndetMitVO = 1 tie the contract to the prescription, so that its final
        // billing is meant to end the contract.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, "
                 "EndetMitVO, istFertig, GueltigAb, GueltigBis) VALUES ('VG00000001', 1, 'KN00000001', "
                 "'RR00000001', 1, 0, %1)")
                 .arg(QLatin1String(c.Vertrag)));
        // Puts contract and location in front of each runtime: "(1, '2024-09-01', ..." becomes
        // "('VG00000001', 1, 1, '2024-09-01', ...". The replacement works on the runtimes alone,
        // before they are joined on, and leaves the bracket of the column list untouched.
        exec(QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                            "VertragGueltigAb, VertragGueltigBis) VALUES ") +
             QString::fromLatin1(c.Laufzeiten)
                 .replace(QStringLiteral("("), QStringLiteral("('VG00000001', 1, ")));
        TestRezeptPage* p = openPage(RR);
        {
            // Declared inside the block, so the hold ends before the rows are read back below.
            THeldRows held(QString::fromLatin1(c.Held));
            TRefusalExpected refusal(c.Refusal);
            refusal.Answer(mrOk, QRegularExpression(QString::fromUtf8(c.Then)));
            WhenModal<TFORM_Dlg_VO_Bereitstellung>([&](TFORM_Dlg_VO_Bereitstellung& d) {
                choose(d, c.Modus);
                // Set after the choice, because choosing the final billing puts in a date of its
                // own.
                d.SetARDatum(EncodeDate(2025, 3, 11));
                QTest::mouseClick(d.Button_Bereitstellen, Qt::LeftButton);
            });
            click(p, 0);
            settle();
            refusal.Verify();
            EXPECT_EQ(refusal.ShownBefore(), c.Before);
        }
        EXPECT_EQ(arRows(RR), c.Rows);
        EXPECT_EQ(vertrag(), QString::fromLatin1(c.Stored));
    }
}

// A bound contract whose runtime broke off before the billing day ends on that runtime's last
// day: the provision's message names that day, not the billing day, and with a second contract
// ending on the billing day both days; then the warning says why.
TEST_F(BereitstellungTest, AFinalBillingNamesTheDaysTheBoundContractsReallyEndOn)
{
    addRezept(RR, QStringLiteral("GueltigBis = '2025-03-10'"));
    addVisit(RR, QStringLiteral("2025-01-20 10:00:00"));
    addVisit(RR, QStringLiteral("2025-02-20 10:00:00"));
    // VG00000001 ran to 31.01.2025 and was renewed after a break from 01.04.2025; VG00000002 runs
    // over the billing day.
    const char* const vertraege[] = {
        "('VG00000001', 1, 'KN00000001', 'RR00000001', 1, 0, '2025-04-01', '2026-03-31')",
        "('VG00000002', 1, 'KN00000001', 'RR00000001', 1, 0, '2024-09-01', '2025-08-31')"};
    const char* const laufzeiten[] = {
        "('VG00000001', 1, 1, '2024-09-01', '2025-01-31'), ('VG00000001', 1, 2, '2025-04-01', '2026-03-31')",
        "('VG00000002', 1, 1, '2024-09-01', '2025-08-31')"};
    const QString warnung = QStringLiteral(
        "Der Vertrag VG00000001 endet schon am 31.01.2025, dem letzten Tag seiner Laufzeit.\n\n"
        "Die Verlängerung des Vertrags VG00000001 ab dem 01.04.2025 wurde zurückgenommen.");
    const struct
    {
        const char* why;
        // With 1 only the contract with the break is inserted; with 2 the one that really ends on
        // 11.03.2025 comes in as well.
        int vertraege; // the first n of the contracts above
        const char* line;
        const char* ends; // the contracts' ends as stored
    } cases[] = {
        {"one contract, its runtime ended before the day", 1,
         "Der verknüpfte Vertrag wird zum 31.01.2025 beendet.", "VG00000001 2025-01-31"},
        {"and one ending on the day", 2,
         "Die verknüpften Verträge werden zum 31.01.2025 und zum 11.03.2025 beendet.",
         "VG00000001 2025-01-31, VG00000002 2025-03-11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Without this the second case would insert VG00000001 a second time and meet a
        // prescription that is already provided.
        for (const char* table : {"tab_rezepte_ar", "tab_vertraege", "tab_vertraege_laufzeit"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        for (int i = 0; i < c.vertraege; ++i) {
            exec(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, "
                                "EndetMitVO, istFertig, GueltigAb, GueltigBis) VALUES ") +
                 QLatin1String(vertraege[i]));
            exec(QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                                "VertragGueltigAb, VertragGueltigBis) VALUES ") +
                 QLatin1String(laufzeiten[i]));
        }
        TestRezeptPage* p = openPage(RR);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Die Verordnung wurde zur Abrechnung bereitgestellt");
        dialogs.Answer(mrOk, mtWarning, warnung);
        WhenModal<TFORM_Dlg_VO_Bereitstellung>([&](TFORM_Dlg_VO_Bereitstellung& d) {
            choose(d, 1);
            // Typed after the choice, so it replaces the date that the final billing proposes.
            TypeOver(d.DateTimePicker_AR_Datum, TTypeOver::CtrlA, QStringLiteral("11.03.2025"));
            QTest::mouseClick(d.Button_Bereitstellen, Qt::LeftButton);
        });
        click(p, 0);
        settle();
        dialogs.VerifyAllUsed();
        // Compares the full texts in the order shown, as the answers above fix only the beginning
        // of the first message.
        EXPECT_EQ(dialogs.Texts(),
                  (QStringList{QStringLiteral("Die Verordnung wurde zur Abrechnung bereitgestellt\n\r") +
                                   QString::fromUtf8(c.line),
                               warnung}));
        // The first contract is stored with 2025-01-31 in place of 2026-03-31, so taking back the
        // renewal has reached the contract row too.
        EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT_WS(' ', Rezept_ID, GueltigBis) ORDER BY Rezept_ID "
                        "SEPARATOR ', ') FROM tab_vertraege"),
                  QLatin1String(c.ends));
    }
}

// --- automatic provision ---

class AutoBereitstellungTest : public BillingTest
{
protected:
    TAutoBereitstellungAR* open()
    {
        window->findChild<QAction*>(QStringLiteral("Action_LoadFrame_AutoBreitstellungAR"))->trigger();
        // The cast gives a null pointer if no such frame is found or it has another type, so the
        // tests assert the result before using it.
        return dynamic_cast<TAutoBereitstellungAR*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_AutoBereistellungAR")));
    }
    // Sorted, so the comparisons do not depend on the order of the list. The walk moves the query
    // to its end; a test that needs a certain row has to locate it afterwards.
    static QStringList listed(TAutoBereitstellungAR& f)
    {
        QStringList ids;
        TADOQuery& q = *f.ADOQuery_Bereitstellung;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("Rezept_ID")).AsString();
        ids.sort();
        return ids;
    }
    // A prescription with signed attendances on the days given.
    void signedRezept(const QString& id, const QString& extra, const QStringList& days)
    {
        addRezept(id, extra);
        for (const QString& day : days)
            addVisit(id, day + QStringLiteral(" 10:00:00"), 2, true);
    }
};

// Sets up one prescription on each side of every limit tested, compares the list with the
// six-month rule on and off, and then tries the minimum number of attendances. RR00000002,
// RR00000007 and RR00000008 have to stay out even without the six-month rule.
TEST_F(AutoBereitstellungTest, ListsOnlyPrescriptionsWhoseNewAttendancesAreAllSigned)
{
    const QStringList days = {QStringLiteral("2025-02-03"), QStringLiteral("2025-02-10")};
    signedRezept(QStringLiteral("RR00000001"), QString(), days);
    // One unsigned attendance after the last billing.
    signedRezept(QStringLiteral("RR00000002"), QString(), days);
    addVisit(QStringLiteral("RR00000002"), QStringLiteral("2025-02-17 10:00:00"));
    // Approval began 183 and 182 days ago.
    signedRezept(QStringLiteral("RR00000003"), QStringLiteral("GueltigAb = '2024-09-10'"), days);
    signedRezept(QStringLiteral("RR00000004"), QStringLiteral("GueltigAb = '2024-09-11'"), days);
    // Billed 200 days ago: six months passed; billed 100 days ago: not yet.
    signedRezept(QStringLiteral("RR00000005"), QString(), days);
    addAR(QStringLiteral("RR00000005"), QStringLiteral("TA"), QStringLiteral("2024-08-24"),
          QStringLiteral("2024-08-30 08:00:00"));
    signedRezept(QStringLiteral("RR00000006"), QString(), days);
    addAR(QStringLiteral("RR00000006"), QStringLiteral("TA"), QStringLiteral("2024-12-02"),
          QStringLiteral("2024-12-05 08:00:00"));
    // Already provided; an attendance of today is not counted yet.
    signedRezept(QStringLiteral("RR00000007"), QString(), days);
    addAR(QStringLiteral("RR00000007"), QStringLiteral("bereitTA"), QStringLiteral("2999-12-31"),
          QStringLiteral("2025-02-10 00:00:00"));
    // The only attendance is on the current day, so nothing is left to bill for this prescription.
    signedRezept(QStringLiteral("RR00000008"), QString(), {QStringLiteral("2025-03-12")});

    TAutoBereitstellungAR* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(listed(*f), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000003"),
                                       QStringLiteral("RR00000005")}));
    // Turning the rule off adds the two it alone kept back: RR00000004, approved 182 days ago, and
    // RR00000006, billed 100 days ago.
    f->CheckBox_6_Monatsregel->click();
    EXPECT_EQ(listed(*f), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000003"),
                                       QStringLiteral("RR00000004"), QStringLiteral("RR00000005"),
                                       QStringLiteral("RR00000006")}));

    // A minimum of three new attendances; letters are not taken; empty: no minimum.
    f->Edit_NTN->setFocus();
    f->Edit_NTN->selectAll();
    QTest::keyClicks(f->Edit_NTN, QStringLiteral("3x"));
    EXPECT_EQ(f->Edit_NTN->text(), QStringLiteral("3"));
    QTest::keyClick(f->Edit_NTN, Qt::Key_Return);
    // The listed prescriptions have two new attendances each, so a minimum of three empties the
    // list.
    EXPECT_TRUE(listed(*f).isEmpty());
    QTest::keyClick(f->Edit_NTN, Qt::Key_Backspace);
    QTest::keyClick(f->Edit_NTN, Qt::Key_Return);
    EXPECT_EQ(listed(*f).size(), 5);
}

// Four prescriptions pass one after another through the insurer filter, the ticks and two rounds
// of providing. RR00000001 is left out of the first round and RR00000004 is overtaken by another
// workstation before the second.
TEST_F(AutoBereitstellungTest, ProvidesTheTickedRowsInTheRightStageAndFiltersByInsurer)
{
    const QStringList days = {QStringLiteral("2025-02-03"), QStringLiteral("2025-02-10")};
    signedRezept(QStringLiteral("RR00000001"), QString(), days);
    // All approved units attended: final billing.
    signedRezept(QStringLiteral("RR00000002"), QStringLiteral("Anzahl = 2"), days);
    // The approval ends today: final billing.
    signedRezept(QStringLiteral("RR00000003"), QStringLiteral("GueltigBis = '2025-03-12'"), days);
    // Another insurer.
    addKarte(QStringLiteral("KV00000002"), QStringLiteral("7654321"));
    signedRezept(QStringLiteral("RR00000004"), QStringLiteral("KVK_ID = 'KV00000002'"), days);

    TAutoBereitstellungAR* f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(listed(*f).size(), 4);
    TClientDataSet& insurers = f->ClientDataSet_KostentragerFilter;
    ASSERT_EQ(insurers.RecordCount(), 2);
    // Unticking the second insurer hides its row now and after a reload.
    ASSERT_TRUE(insurers.Locate(QStringLiteral("KK_IK"), QStringLiteral("7654321")));
    f->KostentraegerFilterClick();
    EXPECT_EQ(listed(*f).size(), 3);
    QTest::mouseClick(f->SpeedButton_Suchen, Qt::LeftButton);
    EXPECT_EQ(listed(*f).size(), 3);
    // The insurer whose row is hidden must stay in the filter, otherwise it could not be ticked
    // again.
    EXPECT_EQ(insurers.RecordCount(), 2);

    // Untick RR00000001; provide the other two shown.
    TADOQuery& q = *f->ADOQuery_Bereitstellung;
    ASSERT_TRUE(q.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000001")));
    f->ToggleSelected();
    {
        ScriptedDialogs dialogs;
        // Four prescriptions less the hidden RR00000004 and the unticked RR00000001 make the two
        // in the message.
        dialogs.Answer(mrYes, mtConfirmation, "Ausgewählte Verordnungen zur Abrechnung bereitstellen?");
        dialogs.Answer(mrOk, "2 Verordungen wurden bereitgestellt");
        QTest::mouseClick(f->ToolButton_Bereitstellung, Qt::LeftButton);
    }
    // Both get the final stage, one for its units and one for its end date. The billing date is
    // 10.02.2025, the day of the last attendance, and no user is stored, unlike a provision from
    // the page.
    EXPECT_EQ(
        value(
            "SELECT GROUP_CONCAT(CONCAT(Rezept_ID,' ',Stufe,' ',DATE(AR_Datum),' ',IFNULL(Benutzer_ID,'-')) "
            "ORDER BY Rezept_ID) FROM tab_rezepte_ar"),
        QStringLiteral("RR00000002 bereitEA 2025-02-10 -,RR00000003 bereitEA 2025-02-10 -"));
    EXPECT_EQ(listed(*f), QStringList{QStringLiteral("RR00000001")});

    // Ticking the insurer again shows its row.
    ASSERT_TRUE(insurers.Locate(QStringLiteral("KK_IK"), QStringLiteral("7654321")));
    f->KostentraegerFilterClick();
    EXPECT_EQ(listed(*f), (QStringList{QStringLiteral("RR00000001"), QStringLiteral("RR00000004")}));

    // A prescription provided meanwhile at another workstation is passed over and named.
    addAR(QStringLiteral("RR00000004"), QStringLiteral("bereitTA"), QStringLiteral("2999-12-31"),
          QStringLiteral("2025-02-10 00:00:00"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation);
        dialogs.Answer(mrOk,
                       QRegularExpression(QStringLiteral("^1 Verordung wurde bereitgestellt\n\r.*übergangen: "
                                                         "Mann, Max$")));
        QTest::mouseClick(f->ToolButton_Bereitstellung, Qt::LeftButton);
    }
    // RR00000001 has neither all units nor its end reached, so it gets the partial stage.
    EXPECT_EQ(value("SELECT Stufe FROM tab_rezepte_ar WHERE Rezept_ID = 'RR00000001'"),
              QStringLiteral("bereitTA"));
    EXPECT_TRUE(listed(*f).isEmpty());
}

// Each rule that keeps a prescription with new attendances off the list is named above the empty
// list, with the number of prescriptions it keeps out; a listed prescription is not counted.
TEST_F(AutoBereitstellungTest, TheEmptyListNamesTheRuleThatKeepsEachPrescriptionOut)
{
    exec("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES ('SIG_IK512345678', 'Hier 1', "
         "1)");
    const QStringList days = {QStringLiteral("2025-02-03"), QStringLiteral("2025-02-10")};
    const QString RR = QStringLiteral("RR00000001");
    const struct
    {
        const char* Name;
        QString Extra;               // columns of the prescription
        // May be empty. The loop checks it before the call, since calling an empty std::function
        // throws.
        std::function<void()> Setup; // further rows
        QString Line;                // the one reason line
    } cases[] = {
        {"an unsigned attendance", QString(), [&] { addVisit(RR, QStringLiteral("2025-02-17 10:00:00")); },
         QStringLiteral("- 1 Verordnung mit Besuchen ohne digitale Unterschrift: aufgeführt werden nur "
                        "Verordnungen, deren neue Teilnahmen alle digital unterschrieben sind.")},
        {"no IK",
         QStringLiteral("IK_lfd = 0"),
         {},
         QStringLiteral(
             "- 1 Verordnung ohne IK-Nummer: auf der Verordnung die IK wählen; die IKs des "
             "Leistungserbringers stehen in der Tabelle tab_iknummern (siehe docs/first-setup.md).")},
        {"no doctor",
         QStringLiteral("Arzt_ID = NULL"),
         {},
         QStringLiteral(
             "- 1 Verordnung mit unvollständigen Angaben (Arzt, BSNR, Versichertenkarte, Katalog oder "
             "Positionsnummer der Verordnung).")},
        {"an insurer not in the directory", QStringLiteral("KVK_ID = 'KV00000002'"),
         [] { addKarte(QStringLiteral("KV00000002"), QStringLiteral("9999999")); },
         QStringLiteral(
             "- 1 Verordnung, deren Kasse der Versichertenkarte nicht im Kassenverzeichnis steht.")},
        {"a pension payer", QStringLiteral("KVK_ID = 'KV00000002'"),
         [] {
             addKarte(QStringLiteral("KV00000002"), QStringLiteral("0000000"));
             // The insurer has to be in the directory, or the case would fall under the rule about
             // unknown insurers. INSERT IGNORE leaves a row that exists already as it is.
             exec("INSERT IGNORE INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES ('0000000', 'DRV')");
         },
         QStringLiteral(
             "- 1 Verordnung der Rentenversicherung, einer Berufsgenossenschaft oder privat: sie werden "
             "nicht automatisch bereitgestellt.")},
        {"signed after the approval ended",
         QStringLiteral("GueltigBis = '2025-02-05'"),
         {},
         QStringLiteral(
             "- 1 Verordnung, deren letzter unterschriebener Besuch außerhalb ihrer Gültigkeit liegt.")},
        {"approved less than six months ago",
         QStringLiteral("GueltigAb = '2024-12-01'"),
         {},
         QStringLiteral(
             "- 1 Verordnung, deren Abrechnung die 6-monatige Abrechnungsregelung noch nicht zulässt.")},
        {"provided already", QString(),
         [&] {
             addAR(RR, QStringLiteral("bereitTA"), QStringLiteral("2999-12-31"),
                   QStringLiteral("2025-02-10 00:00:00"));
         },
         QStringLiteral("- 1 Verordnung schon bereitgestellt.")},
    };
    // The view is opened once and reloaded by the search button in each case, so a note left from
    // the case before would be noticed.
    TAutoBereitstellungAR* f = open();
    ASSERT_NE(f, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cards go too, because two cases add KV00000002 with different insurers.
        for (const char* table : {"tab_rezepte", "tab_besuchsverlauf", "tab_besuchsverlauf_dsig",
                                  "tab_rezepte_ar", "tab_kundendaten_kvk"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        addKarte(QStringLiteral("KV00000001"), QStringLiteral("1234567"));
        signedRezept(RR, c.Extra, days);
        // Runs after the prescription exists, as two of the steps attach an attendance or a
        // billing row to it.
        if (c.Setup)
            c.Setup();
        QTest::mouseClick(f->SpeedButton_Suchen, Qt::LeftButton);
        ASSERT_TRUE(listed(*f).isEmpty());
        // Asks whether the label would be visible within the view, which does not depend on the
        // window itself being shown.
        EXPECT_TRUE(f->Label_Hinweis->isVisibleTo(f));
        EXPECT_EQ(f->Label_Hinweis->text(),
                  QStringLiteral("Eine Verordnung mit neuen Teilnahmen ist nicht aufgeführt:\n") + c.Line);
    }

    // A second prescription that is listed: no note; a minimum of three new attendances keeps
    // both out, unticking the insurer hides both.
    exec("DELETE FROM tab_rezepte_ar");
    // With the provision of the last case deleted, RR00000001 is listed again, and this one makes
    // two.
    signedRezept(QStringLiteral("RR00000002"), QString(), days);
    QTest::mouseClick(f->SpeedButton_Suchen, Qt::LeftButton);
    EXPECT_EQ(listed(*f).size(), 2);
    EXPECT_FALSE(f->Label_Hinweis->isVisibleTo(f));
    f->Edit_NTN->setFocus();
    f->Edit_NTN->selectAll();
    // Both have two new attendances, so three keeps both out and the note turns to the plural.
    QTest::keyClicks(f->Edit_NTN, QStringLiteral("3"));
    QTest::keyClick(f->Edit_NTN, Qt::Key_Return);
    EXPECT_EQ(
        f->Label_Hinweis->text(),
        QStringLiteral("2 Verordnungen mit neuen Teilnahmen sind nicht aufgeführt:\n- 2 Verordnungen mit "
                       "weniger neuen Teilnahmen als unter „Neue TN:“ angegeben."));
    QTest::keyClick(f->Edit_NTN, Qt::Key_Backspace);
    QTest::keyClick(f->Edit_NTN, Qt::Key_Return);
    // The emptied field has brought both back, so the next note can come only from the insurer
    // filter.
    ASSERT_EQ(listed(*f).size(), 2);
    ASSERT_TRUE(
        f->ClientDataSet_KostentragerFilter.Locate(QStringLiteral("KK_IK"), QStringLiteral("1234567")));
    f->KostentraegerFilterClick();
    EXPECT_EQ(f->Label_Hinweis->text(),
              QStringLiteral(
                  "2 Verordnungen mit neuen Teilnahmen sind nicht aufgeführt:\n- 2 Verordnungen durch den "
                  "Kostenträgerfilter ausgeblendet."));
}

// A prescription kept out by two rules counts once, under the first of the note's lines, so the
// lines add up to the number the note names.
TEST_F(AutoBereitstellungTest, EachPrescriptionLeftOutCountsOnce)
{
    exec("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES ('SIG_IK512345678', 'Hier 1', "
         "1)");
    const QStringList days = {QStringLiteral("2025-02-03"), QStringLiteral("2025-02-10")};
    // No IK and an unsigned attendance.
    signedRezept(QStringLiteral("RR00000001"), QStringLiteral("IK_lfd = 0"), days);
    // The second reason for RR00000001. It is counted under the missing IK, so the note must have
    // no line about unsigned attendances.
    addVisit(QStringLiteral("RR00000001"), QStringLiteral("2025-02-17 10:00:00"));
    signedRezept(QStringLiteral("RR00000002"), QStringLiteral("Arzt_ID = NULL"), days);
    signedRezept(QStringLiteral("RR00000003"), QStringLiteral("GueltigAb = '2024-12-01'"), days);
    // Together with RR00000003 it gives the one line that counts two, both approved in December
    // 2024.
    signedRezept(QStringLiteral("RR00000004"), QStringLiteral("GueltigAb = '2024-12-02'"), days);
    signedRezept(QStringLiteral("RR00000005"), QString(), days);
    addAR(QStringLiteral("RR00000005"), QStringLiteral("bereitTA"), QStringLiteral("2999-12-31"),
          QStringLiteral("2025-02-10 00:00:00"));

    TAutoBereitstellungAR* f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(listed(*f).isEmpty());
    EXPECT_EQ(f->Label_Hinweis->text(),
              QStringLiteral(
                  "5 Verordnungen mit neuen Teilnahmen sind nicht aufgeführt:\n"
                  "- 1 Verordnung ohne IK-Nummer: auf der Verordnung die IK wählen; die IKs des "
                  "Leistungserbringers stehen in der Tabelle tab_iknummern (siehe docs/first-setup.md).\n"
                  "- 1 Verordnung mit unvollständigen Angaben (Arzt, BSNR, Versichertenkarte, Katalog oder "
                  "Positionsnummer der Verordnung).\n"
                  "- 2 Verordnungen, deren Abrechnung die 6-monatige Abrechnungsregelung noch nicht "
                  "zulässt.\n"
                  "- 1 Verordnung schon bereitgestellt."));
}

// The trigger lets the database refuse exactly the second of three prescriptions. The first has to
// stay provided and the third must not be tried, although nothing stands in its way.
TEST_F(AutoBereitstellungTest, AFailingProvisionEndsTheWalkAndCountsWhatWasProvided)
{
    const QStringList days = {QStringLiteral("2025-02-03"), QStringLiteral("2025-02-10")};
    for (const char* id : {"RR00000001", "RR00000002", "RR00000003"})
        signedRezept(QString::fromLatin1(id), QString(), days);
    exec("CREATE TRIGGER trg_test_ar BEFORE INSERT ON tab_rezepte_ar FOR EACH ROW BEGIN IF NEW.Rezept_ID = "
         "'RR00000002' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'; END IF; END");
    TAutoBereitstellungAR* f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(listed(*f).size(), 3);
    {
        // The answers follow the order of the dialogs: the question, the database error, then the
        // count of what was provided up to there.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation);
        dialogs.Answer(mrOk, mtError, "gesperrt");
        dialogs.Answer(mrOk, "1 Verordung wurde bereitgestellt");
        QTest::mouseClick(f->ToolButton_Bereitstellung, Qt::LeftButton);
        dialogs.VerifyAllUsed();
    }
    // Dropped before the checks, so that a failing one cannot leave the trigger behind for other
    // tests.
    exec("DROP TRIGGER trg_test_ar");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(Rezept_ID) FROM tab_rezepte_ar"), QStringLiteral("RR00000001"));
    // The refused prescription and the one after it are both still listed and can be provided in
    // another attempt.
    EXPECT_EQ(listed(*f), (QStringList{QStringLiteral("RR00000002"), QStringLiteral("RR00000003")}));
}

// A prescription held at another workstation ends the walk within seconds with a German refusal
// that names it; what was provided before it stays and is counted, nothing after it is written.
TEST_F(AutoBereitstellungTest, AHeldPrescriptionEndsTheWalkWithinSecondsAndNamesIt)
{
    const QStringList days = {QStringLiteral("2025-02-03"), QStringLiteral("2025-02-10")};
    for (const char* id : {"RR00000001", "RR00000002", "RR00000003"})
        signedRezept(QString::fromLatin1(id), QString(), days);
    TAutoBereitstellungAR* f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(listed(*f).size(), 3);
    {
        // Holds the row of the prescription itself; the billing rows stay free. The inner block
        // ends the hold before the results are read.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000002'"));
        TRefusalExpected refusal(QStringLiteral(
            "Die Verordnung von Mann, Max wird gerade an einem anderen Arbeitsplatz bearbeitet und wurde "
            "nicht bereitgestellt. Die Bereitstellung endet hier; bitte versuchen Sie es in einigen "
            "Augenblicken noch einmal."));
        // The question before the walk and the count after it are answered here, while the refusal
        // between them is the one given to TRefusalExpected.
        refusal.Answer(mrYes, mtConfirmation, "Ausgewählte Verordnungen zur Abrechnung bereitstellen?");
        refusal.Answer(mrOk, "1 Verordung wurde bereitgestellt");
        QTest::mouseClick(f->ToolButton_Bereitstellung, Qt::LeftButton);
        refusal.Verify();
        refusal.VerifyAllUsed();
    }
    // One row only: the first prescription was kept when the walk ended at the held one, and the
    // third was not written.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(Rezept_ID) FROM tab_rezepte_ar"), QStringLiteral("RR00000001"));
    EXPECT_EQ(listed(*f), (QStringList{QStringLiteral("RR00000002"), QStringLiteral("RR00000003")}));
}
