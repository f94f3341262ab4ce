// The course-assignment dialog of a prescription or contract, driven as a user does on a seeded
// database, also by several workstations at once.
#include "cellpaint.h"
#include "checkin/courses/form_dlg_kurszuweisung.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "coursefixture.h"
#include "support/berlintime.h"
#include "support/scripteddialogs.h"
#include "support/workerworkstation.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

const QString Kunde = QStringLiteral("KN00000001");
const QString Rezept = QStringLiteral("RR00000001");
// A second prescription of the same customer, needed because the dialog lists the assignments of
// both and treats their conflicts alike.
const QString Anderes = QStringLiteral("RR00000002");

// Today is Tuesday 10 March 2026. Location 1: "Rücken" (2 places) on Tuesdays at 10:00 from
// 3 March, daily at 18:00 and as a single date on Friday 13 March at 17:00; "Fit mit O'Neill"
// every other Thursday at 9:00 from 26 February. Location 2 holds an interval and course of the
// same ids with a cancelled occurrence and a single date of its own.
class KurszuweisungDialogTest : public CourseTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the helpers below write to the database it prepares.
        // Today is fixed before a dialog opens, since the week shown and the split into past and
        // current rows follow from it.
        CourseTest::SetUp();
        LoadSeed();
        setToday(QStringLiteral("2026-03-10"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"), {}, 2);
        // The apostrophe is doubled for the SQL text; the lists show the name with a single one.
        kurs(QStringLiteral("KL00000002"), 1, QStringLiteral("Fit mit O''Neill"),
             QStringLiteral("2026-01-01"));
        kurs(QStringLiteral("KL00000002"), 2, QStringLiteral("Nordkurs"), QStringLiteral("2026-01-01"));
        // Times are minutes after midnight: 600 is 10:00, 1080 is 18:00 and 540 is 9:00.
        serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"),
              600);
        serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-09"),
              1080, 1);
        serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000002"), QStringLiteral("2026-02-26"),
              540, 3);
        serie(QStringLiteral("TM00000003"), 2, QStringLiteral("KL00000002"), QStringLiteral("2026-02-26"),
              540, 3);
        // The cancellation belongs to location 2. The Thursday course of location 1 has the same
        // interval id and must still appear, which fails if a query joins by id without the
        // location.
        ausfall(QStringLiteral("TM00000003"), 2, 1);
        // 1020 to 1065 is 17:00 to 17:45. The second date falls on Wednesday of the current week
        // but at location 2, so the list of location 1 must leave it out.
        exec(QStringLiteral(
            "INSERT INTO tab_kurse_termine (Termin_ID, Standort_ID, Kurs_ID, Datum, Zeit_Start, "
            "Zeit_Ende) VALUES ('KT00000001', 1, 'KL00000001', '2026-03-13', 1020, 1065),"
            "('KT00000002', 2, 'KL00000002', '2026-03-11', 600, 645)"));
        kunde(Kunde, 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
        rezept(Rezept, 1, Kunde, 1, 20, QStringLiteral("2026-09-30"));
        rezept(Anderes, 1, Kunde, 2, 20);
    }

    std::unique_ptr<TFORM_DLG_KURSZUWEISUNG> open(const QString& rezeptID = Rezept, const char* art = "1")
    {
        auto dlg = std::make_unique<TFORM_DLG_KURSZUWEISUNG>();
        EXPECT_TRUE(dlg->Load_Kurszuweisung(rezeptID, Kunde, QLatin1String(art), QStringLiteral("1")));
        // The window is shown and its events are processed so that the grids have their size; the
        // mouse clicks and the painted pixels of the tests depend on the cell positions.
        dlg->show();
        QCoreApplication::processEvents();
        return dlg;
    }
    // A list as its grid paints it, the cells of the given columns joined by blanks.
    static QStringList painted(TOstraDevDbGrid& grid, int columns)
    {
        // Rows count from 0, columns from 1. An empty cell still gets its separator, so a row
        // without an end date finishes with a blank, as in "Di 10:00 Rücken 0 03.03.2026 ".
        QStringList out;
        for (int row = 0; row < grid.DataSet()->RecordCount(); ++row) {
            QStringList cells;
            for (int col = 1; col <= columns; ++col)
                cells << grid.CellPaint(row, col).CellText;
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }
    static void clickRow(TOstraDevDbGrid& grid, int row)
    {
        // The row counts data rows from 0, so the fixed rows at the top are added. The click goes
        // to the viewport because the cell rectangle is in its coordinates.
        const QRect cell = grid.CellRect(grid.GridColOfColumn(3), grid.FixedRows() + row);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    static QStringList zuordnungen()
    {
        return rows(
            QStringLiteral("SELECT RKV_ID, Serien_ID, GueltigAb, GueltigBis FROM tab_kurse_zuordnungen "
                           "ORDER BY RKV_ID, Serien_ID, GueltigAb"));
    }
    // The pixels of a list cell drawn in another colour than its background: more of them where
    // the text is bold.
    static int ink(TOstraDevDbGrid& grid, int row, int column)
    {
        QImage canvas(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&canvas);
        // One pixel is cut off on each side to keep the grid lines out of the count, and the part
        // outside the visible area is dropped, as there are no pixels to read there.
        const QRect cell = grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row)
                               .adjusted(1, 1, -1, -1)
                               .intersected(canvas.rect());
        // The corner inside the frame stands for the background, which presumes that the text does
        // not reach it. The count says little by itself; it is meant for comparing the same cell
        // in two grids.
        const QRgb background = canvas.pixel(cell.topLeft());
        int drawn = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                drawn += canvas.pixel(x, y) != background ? 1 : 0;
        return drawn;
    }
};

TEST_F(KurszuweisungDialogTest, TheWeeksCourseDatesOfTheLocationWithoutDailyIntervals)
{
    zuordnung(Anderes, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-03"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Bauer"));
    rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000002"), 1, 20);
    // This customer joins on 2026-03-10. Together with the assignment above, both places of the
    // Tuesday course are taken from that day on, but not in the week before.
    zuordnung(QStringLiteral("RR00000003"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-10"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Kurszuordnung(en) - Muster Anna"));
    EXPECT_EQ(dlg->DateTimePicker_Woche->text(), QStringLiteral("KW:11 2026"));
    TOstraDevDbGrid& grid = *dlg->OstraDevDbGrid_Kursintervalle;
    // The daily 18:00 interval is missing although it has dates in this week. The Thursday course
    // runs every 14 days from 26 February, which gives 12 March.
    EXPECT_EQ(painted(grid, 6), (QStringList{QStringLiteral("Di 10:00 Rücken 0 03.03.2026 "),
                                             QStringLiteral("Do 09:00 Fit mit O'Neill 15 26.02.2026 "),
                                             QStringLiteral("Fr 17:00 Rücken 2 10.03.2026 10.03.2026")}));
    // Column 4 holds the free places: 0 is painted red, 15 is not.
    EXPECT_TRUE(CellTextIsRed(grid, 0, 4));
    EXPECT_FALSE(CellTextIsRed(grid, 1, 4));

    // The week before: the customer's place on 3 March was not yet taken by the second one.
    dlg->SetWoche(EncodeDate(2026, 3, 3));
    EXPECT_EQ(dlg->DateTimePicker_Woche->text(), QStringLiteral("KW:10 2026"));
    // One row is left: the fortnightly Thursday skips 5 March and the single date lies in the
    // following week. One of two places is free, since the second customer starts a week later.
    EXPECT_EQ(painted(grid, 4), (QStringList{QStringLiteral("Di 10:00 Rücken 1")}));
}

TEST_F(KurszuweisungDialogTest, TheSearchFindsTextWithAnApostrophe)
{
    ScriptedDialogs dialogs;
    auto dlg = open();
    TOstraDevDbGrid& grid = *dlg->OstraDevDbGrid_Kursintervalle;
    QLineEdit* search = dlg->Edit_Suche;
    search->setFocus();
    // The keys arrive one by one, so the list is also filtered with the unfinished "o'". The
    // lower-case input has to find "O'Neill".
    QTest::keyClicks(search, QStringLiteral("o'n"));
    EXPECT_EQ(painted(grid, 3), QStringList{QStringLiteral("Do 09:00 Fit mit O'Neill")});
    search->clear();
    EXPECT_EQ(grid.DataSet()->RecordCount(), 3);
    // An apostrophe alone would end a quoted filter text too early if it were passed on as typed.
    QTest::keyClick(search, Qt::Key_Apostrophe);
    EXPECT_EQ(painted(grid, 3), QStringList{QStringLiteral("Do 09:00 Fit mit O'Neill")});
    // The field now holds "'xx", because the apostrophe was not cleared, and no course matches.
    QTest::keyClicks(search, QStringLiteral("xx"));
    EXPECT_EQ(grid.DataSet()->RecordCount(), 0);
    // The answer is scripted before the click, because the message opens and is answered while the
    // click is being handled.
    dialogs.Answer(mrOk, mtError, "Keine Kurse für Zuweisung verfügbar!");
    QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(zuordnungen().isEmpty());
    // Blanks alone are no search.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("  "));
    EXPECT_EQ(grid.DataSet()->RecordCount(), 3);
}

TEST_F(KurszuweisungDialogTest, OwnAssignmentsBoldPastOnesOnRequest)
{
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-03"));
    zuordnung(Anderes, 1, QStringLiteral("TM00000003"), QStringLiteral("2026-02-26"),
              QStringLiteral("2026-04-30"));
    zuordnung(Rezept, 1, QStringLiteral("TM00000003"), QStringLiteral("2025-01-01"),
              QStringLiteral("2025-06-30"));
    ScriptedDialogs dialogs;
    auto own = open();
    TOstraDevDbGrid& grid = *own->OstraDevDbGrid_Kurszuordnungen;
    // The open assignment shows 30.09.2026, the end of its prescription, while the other shows its
    // own stored end. The third one ended in 2025 and is left out until the box is checked.
    EXPECT_EQ(painted(grid, 6),
              (QStringList{QStringLiteral("Do 09:00 Fit mit O'Neill 26.02.2026 30.04.2026 TN"),
                           QStringLiteral("Di 10:00 Rücken 03.03.2026 30.09.2026 VO")}));
    // Opening the dialog for the other prescription swaps the roles: row 0 is now its own and row
    // 1 is foreign. Each cell can thus be compared with itself, in bold and in plain.
    auto other = open(Anderes, "2");
    TOstraDevDbGrid& otherGrid = *other->OstraDevDbGrid_Kurszuordnungen;
    // The same rows, bold where they belong to the dialog's prescription.
    for (int column : {1, 2, 3}) {
        EXPECT_LT(ink(grid, 0, column), ink(otherGrid, 0, column)) << column;
        EXPECT_GT(ink(grid, 1, column), ink(otherGrid, 1, column)) << column;
    }
    // The start date is plain in both dialogs. Equal counts here also show that the two grids draw
    // alike, so the differences above come from the bold text.
    EXPECT_EQ(ink(grid, 0, 4), ink(otherGrid, 0, 4));
    other.reset(); // a modal window of its own

    // On its box, not on the empty room right of its text.
    QCheckBox* past = own->CheckBox_Vergangenheit;
    const QPoint box(8, past->height() / 2);
    QTest::mouseClick(past, Qt::LeftButton, {}, box);
    EXPECT_EQ(grid.DataSet()->RecordCount(), 3);
    QTest::mouseClick(past, Qt::LeftButton, {}, box);
    EXPECT_EQ(grid.DataSet()->RecordCount(), 2);
}

// A new assignment of the Thursday course, then its start moved: the row loaded with the old start
// changes, the earlier period of the same interval stays.
TEST_F(KurszuweisungDialogTest, NewAssignmentAndAChangedStart)
{
    zuordnung(Rezept, 1, QStringLiteral("TM00000003"), QStringLiteral("2025-01-01"),
              QStringLiteral("2025-06-30"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    EXPECT_FALSE(dlg->GroupBox_Details->isVisible());
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());
    TOstraDevDbGrid& dates = *dlg->OstraDevDbGrid_Kursintervalle;
    clickRow(dates, 1);
    // Rows are clicked from 0, but RecNo counts from 1.
    ASSERT_EQ(dates.DataSet()->RecNo(), 2);
    QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
    EXPECT_TRUE(dlg->GroupBox_Details->isVisible());
    EXPECT_TRUE(dlg->DBDateTimePicker_TeilnahmeAb->hasFocus());
    // The start is preset with the course date in the week shown, Thursday 12 March, and not with
    // today.
    EXPECT_EQ(dlg->DBDateTimePicker_TeilnahmeAb->text(), QStringLiteral("12.03.2026"));
    // While the new row is unsaved, the list, the box and the button for a further assignment are
    // locked, so the pending row can't be left or replaced by accident.
    EXPECT_FALSE(dlg->OstraDevDbGrid_Kurszuordnungen->isEnabled());
    EXPECT_FALSE(dlg->CheckBox_Vergangenheit->isEnabled());
    EXPECT_FALSE(dlg->Button_NeueKurszuordnung->isEnabled());
    EXPECT_TRUE(dlg->Button_Uebernehmen->isEnabled());
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    // The end is stored as open, shown as "-", although the list displays the end of the
    // prescription for such a row.
    EXPECT_EQ(zuordnungen(), (QStringList{QStringLiteral("RR00000001|TM00000003|2025-01-01|2025-06-30"),
                                          QStringLiteral("RR00000001|TM00000003|2026-03-12|-")}));
    EXPECT_TRUE(dlg->OstraDevDbGrid_Kurszuordnungen->isEnabled());
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());
    // The list of dates is read again after saving: one of the 15 free places is gone.
    EXPECT_EQ(painted(dates, 4)[1], QStringLiteral("Do 09:00 Fit mit O'Neill 14"));

    // One day later, typed into the start picker.
    dlg->DBDateTimePicker_TeilnahmeAb->setFocus();
    // The step applies to the day, so 12.03. becomes 13.03., and this change alone makes the row
    // pending again.
    QTest::keyClick(dlg->DBDateTimePicker_TeilnahmeAb, Qt::Key_Up);
    EXPECT_EQ(dlg->DBDateTimePicker_TeilnahmeAb->text(), QStringLiteral("13.03.2026"));
    EXPECT_TRUE(dlg->Button_Uebernehmen->isEnabled());
    // Closing saves a pending change without asking, in contrast to "Abbrechen". The stored rows
    // below show that 12 March was replaced and no third row was added.
    QTest::mouseClick(dlg->Button_Schliessen, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), int(mrOk));
    EXPECT_EQ(zuordnungen(), (QStringList{QStringLiteral("RR00000001|TM00000003|2025-01-01|2025-06-30"),
                                          QStringLiteral("RR00000001|TM00000003|2026-03-13|-")}));
    dialogs.VerifyAllUsed();
}

// Listed assignments of the interval refuse a new one; one hidden from the list is found in the
// database and told with the hint about the check box.
TEST_F(KurszuweisungDialogTest, ConflictsFromTheListAndFromTheDatabase)
{
    // It belongs to the other prescription, but it is in the list of the customer and open, so it
    // also blocks a new one on Thursday 12 March.
    zuordnung(Anderes, 1, QStringLiteral("TM00000003"), QStringLiteral("2026-02-26"));
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-03"),
              QStringLiteral("2026-03-09"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    TOstraDevDbGrid& dates = *dlg->OstraDevDbGrid_Kursintervalle;
    clickRow(dates, 1);
    // The reply goes by part of the expected story; the whole text is compared after the click,
    // which shows that a listed conflict comes without the hint.
    dialogs.Answer(mrOk, mtError, KurszuweisungKonfliktText());
    QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(dialogs.ShownDialogs().back().Text, KurszuweisungKonfliktText());
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());

    // The Tuesday of last week: the assignment that ended yesterday is no longer listed.
    dlg->SetWoche(EncodeDate(2026, 3, 3));
    ASSERT_EQ(dlg->OstraDevDbGrid_Kurszuordnungen->DataSet()->RecordCount(), 1);
    dialogs.Answer(mrOk, mtError, KurszuweisungVergangenheitHinweis());
    // No row is clicked first, as the Tuesday course is the sole one in that week. Its date, 3
    // March, is the first day of the period that ended on 9 March.
    QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(dialogs.ShownDialogs().back().Text,
              KurszuweisungKonfliktText() + QLatin1Char('\n') + KurszuweisungVergangenheitHinweis());
    // This week's Tuesday is free.
    dlg->SetWoche(EncodeDate(2026, 3, 10));
    // 10 March is the day after the stored end, so the check finds neither a listed nor a hidden
    // conflict.
    clickRow(dates, 0);
    QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
    EXPECT_TRUE(dlg->Button_Uebernehmen->isEnabled());
    // "Abbrechen" discards it without a question.
    QTest::mouseClick(dlg->Button_Abbrechen, Qt::LeftButton);
    // The two seeded rows are still the whole table: neither the refused attempts nor the
    // discarded one left anything behind.
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 2);
}

// A start moved into another period of the same interval is refused on saving and stays in the
// dialog; an end before the start is refused with its own message.
TEST_F(KurszuweisungDialogTest, ASavedOverlapOrAnEndBeforeTheStartIsRefused)
{
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-03"),
              QStringLiteral("2026-03-09"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    clickRow(*dlg->OstraDevDbGrid_Kursintervalle, 0);
    QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
    // The values are set in the dialog's data set instead of the pickers. It is still in edit mode
    // after the click on the new assignment, so no call of Edit() is needed.
    TClientDataSet& copy = dlg->ClientDataSet_Kurszuordnungen;
    // The preset start of 10 March passed the first check. 9 March is the last day of the stored
    // period, so the overlap shows up at saving.
    copy.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(EncodeDate(2026, 3, 9));
    dialogs.Answer(mrOk, mtError, KurszuweisungKonfliktText());
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // The refused row stays pending and can be corrected, which the next two attempts rely on.
    EXPECT_TRUE(dlg->Button_Uebernehmen->isEnabled());
    copy.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(EncodeDate(2026, 3, 10));
    copy.FieldByName(QStringLiteral("KuzuEnde")).SetAsDateTime(EncodeDate(2026, 3, 9));
    dialogs.Answer(mrOk, mtError, "Das Datum \"bis\" liegt vor dem Datum \"Teilnahme ab\".");
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // 10 to 16 March follows the stored period without sharing a day, so this third attempt is
    // written.
    copy.FieldByName(QStringLiteral("KuzuEnde")).SetAsDateTime(EncodeDate(2026, 3, 16));
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(zuordnungen(), (QStringList{QStringLiteral("RR00000001|TM00000001|2026-03-03|2026-03-09"),
                                          QStringLiteral("RR00000001|TM00000001|2026-03-10|2026-03-16")}));
}

TEST_F(KurszuweisungDialogTest, CtrlDeleteRemovesTheSelectedAssignmentAfterItsQuestion)
{
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-03"));
    zuordnung(Anderes, 1, QStringLiteral("TM00000003"), QStringLiteral("2026-02-26"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    TOstraDevDbGrid& list = *dlg->OstraDevDbGrid_Kurszuordnungen;
    clickRow(list, 1);
    ASSERT_EQ(list.DataSet()->RecNo(), 2);
    list.setFocus();
    // "No" comes first to show that the question really guards the deletion: both rows must still
    // be there.
    dialogs.Answer(mrNo, mtConfirmation, "Kurszuordnung löschen?");
    QTest::keyClick(&list, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 2);
    // The row is selected again, so the second attempt does not depend on where the refused one
    // left the selection.
    clickRow(list, 1);
    dialogs.Answer(mrYes, mtConfirmation, "Kurszuordnung löschen?");
    QTest::keyClick(&list, Qt::Key_Delete, Qt::ControlModifier);
    dialogs.VerifyAllUsed();
    // The row of the other prescription stays, and the list below has followed the database.
    EXPECT_EQ(zuordnungen(), QStringList{QStringLiteral("RR00000002|TM00000003|2026-02-26|-")});
    EXPECT_EQ(list.DataSet()->RecordCount(), 1);
}

// The "bis" picker turns red while the participation ends before the typed end.
TEST_F(KurszuweisungDialogTest, TheEndPickerShowsAnEarlierEffectiveEnd)
{
    // The end of 30 June lies before the prescription's end of 30 September, so the typed end is
    // also the effective one and the picker starts without red.
    zuordnung(Rezept, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-03"),
              QStringLiteral("2026-06-30"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    TOstraDevDbDateTimePicker* bis = dlg->DBDateTimePicker_TeilnahmeBis;
    const auto red = [bis] {
        QImage canvas(bis->size(), QImage::Format_RGB32);
        bis->render(&canvas);
        int redPixels = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                redPixels += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
            }
        // More than a quarter of the pixels must be strongly red. That takes a filled background;
        // a few red strokes of text would not be enough.
        return redPixels > canvas.width() * canvas.height() / 4;
    };
    EXPECT_FALSE(red());
    // Nothing is pending here, so the data set has to be put into edit mode before a field can be
    // assigned.
    dlg->ClientDataSet_Kurszuordnungen.Edit();
    dlg->ClientDataSet_Kurszuordnungen.FieldByName(QStringLiteral("KuzuEnde"))
        .SetAsDateTime(EncodeDate(2026, 10, 31)); // after the prescription's end
    EXPECT_TRUE(red());
}

// A course at half past midnight and one late in the evening keep their time and day in summer
// and in winter on a German workstation.
TEST_F(KurszuweisungDialogTest, CourseTimesInSummerAndWinter)
{
    BerlinTime berlin;
    kurs(QStringLiteral("KL00000009"), 1, QStringLiteral("Nachtkurs"), QStringLiteral("2026-01-01"));
    // 30 is 00:30 and 1395 is 23:15, both close to midnight: a shift of one hour back would move
    // the first to Sunday, and one hour forward the second to Tuesday.
    serie(QStringLiteral("TM00000008"), 1, QStringLiteral("KL00000009"), QStringLiteral("2026-01-05"), 30);
    serie(QStringLiteral("TM00000009"), 1, QStringLiteral("KL00000009"), QStringLiteral("2026-01-05"), 1395);
    // Germany is two hours ahead of UTC in July and one hour in January, so a wrong conversion
    // can't hide in one of the seasons.
    for (const char* monday : {"2026-07-06", "2026-01-12"}) {
        SCOPED_TRACE(monday);
        // The open assignments of the first round would otherwise still be listed in the second.
        exec(QStringLiteral("DELETE FROM tab_kurse_zuordnungen"));
        setToday(QLatin1String(monday));
        ScriptedDialogs dialogs;
        auto dlg = open();
        const QString day =
            QDate::fromString(QLatin1String(monday), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        // The first two rows are compared, because in July other courses follow later in the week.
        EXPECT_EQ(painted(*dlg->OstraDevDbGrid_Kursintervalle, 3).mid(0, 2),
                  (QStringList{QStringLiteral("Mo 00:30 Nachtkurs"), QStringLiteral("Mo 23:15 Nachtkurs")}));
        for (int row : {0, 1}) {
            clickRow(*dlg->OstraDevDbGrid_Kursintervalle, row);
            QTest::mouseClick(dlg->Button_NeueKurszuordnung, Qt::LeftButton);
            EXPECT_EQ(dlg->DBDateTimePicker_TeilnahmeAb->text(), day);
            QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT Serien_ID, GueltigAb FROM tab_kurse_zuordnungen ORDER BY 1")),
                  (QStringList{QStringLiteral("TM00000008|") + QLatin1String(monday),
                               QStringLiteral("TM00000009|") + QLatin1String(monday)}));
        EXPECT_EQ(painted(*dlg->OstraDevDbGrid_Kurszuordnungen, 4),
                  (QStringList{QStringLiteral("Mo 00:30 Nachtkurs ") + day,
                               QStringLiteral("Mo 23:15 Nachtkurs ") + day}));
    }
}

// --- several workstations at once, each a process of its own ---

// Records the messages of a worker instead of showing them.
class MessageLog : public DialogService
{
public:
    // Takes the place of the current dialog service for its own lifetime and puts the former one
    // back at the end. Several of them have to end in reverse order, or an outdated service would
    // be restored.
    MessageLog() : m_previous(SetDialogService(this)) {}
    ~MessageLog() override { SetDialogService(m_previous); }
    TModalResult Message(const TMessageRequest& request) override
    {
        // Returns at once with OK, so a worker without a user does not stop at a message; the text
        // is kept for the result line.
        ExpectMessageHasText(request);
        Texts << request.Text;
        return mrOk;
    }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
    QStringList Texts;

private:
    DialogService* m_previous;
};

// Each workstation assigns the prescription to the Tuesday interval from a Tuesday of its own,
// open-ended, so that every period overlaps every other.
TEST(KurszuweisungWorker, DISABLED_Run)
{
    // The DISABLED_ prefix keeps this test out of a normal run. It is started by name in processes
    // of its own, on data seeded by the test below.
    TWorkerWorkstation ws;
    const int number = ws.Number;
    TConnection& c = ws.Conn();
    // Fixes the database time for this session. It has to be done in each process, since the
    // setting belongs to its connection.
    c.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-03-10 12:00:00')"));
    // Created before the dialog and therefore destroyed after it, so messages are caught for the
    // dialog's whole life.
    MessageLog log;
    TFORM_DLG_KURSZUWEISUNG dlg(nullptr, &c);
    ASSERT_TRUE(dlg.Load_Kurszuweisung(Rezept, Kunde, QStringLiteral("1"), QStringLiteral("1")));
    // Number 1 starts on 10 March, number 2 on 17 March and number 3 on 24 March.
    dlg.SetWoche(EncodeDate(2026, 3, 10) + 7 * (number - 1));
    ASSERT_TRUE(
        dlg.ADOQuery_Kursintervalle.Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000001")));
    dlg.NeueKurszuordnung();
    ASSERT_TRUE(dlg.Button_Uebernehmen->isEnabled()) << log.Texts.join(QLatin1Char('\n')).toStdString();
    // The workers wait after the first conflict check and before saving. Each has then found the
    // interval free, and the overlap must be caught by the save itself.
    ws.WaitForStart();
    dlg.Button_Uebernehmen->click();
    // The first number is 1 when the button was switched off, which means saved. The second is 1
    // when the conflict text was the one and only message.
    std::printf("SAVED %d %d\n", dlg.Button_Uebernehmen->isEnabled() ? 0 : 1,
                log.Texts == QStringList{KurszuweisungKonfliktText()} ? 1 : 0);
    std::fflush(stdout);
}

TEST_F(KurszuweisungDialogTest, WorkstationsSavingOverlappingPeriodsAtOnceWriteOne)
{
    constexpr int kWorkers = 3;
    // The name must match the suite and test above, or the processes find nothing to run.
    TWorkerProcesses workers(QStringLiteral("KurszuweisungWorker.DISABLED_Run"), kWorkers);
    ASSERT_TRUE(workers.StartTogether());
    int saved = 0, told = 0;
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished) << run.Err.toStdString();
        const QStringList line = run.Line(QStringLiteral("SAVED"));
        // Two numbers are expected after the keyword; a worker that stopped at an assertion prints
        // no such line and is reported here with its output.
        ASSERT_EQ(line.size(), 2) << run.Out.toStdString() << run.Err.toStdString();
        saved += line.at(0).toInt();
        told += line.at(1).toInt();
    }
    // One worker wins and the other two must be told. The sums are checked separately, so a save
    // refused without its message fails the test as well.
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(told, kWorkers - 1);
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen WHERE RKV_ID = 'RR00000001'")), 1);
}

} // namespace
