/*
 * Checks the attendance list of one course series on one day: its rows, counters, text colours and
 * sort order. The fixture stores three customers whose assignments and visits differ in just the
 * points the list has to tell apart, and the form is then built directly on the test connection.
 * Expected rows are strings of name, attendance value AW and the text for the end of the
 * assignment. The colour check renders the grid into an image, so the form must be on screen
 * first. The static display functions are tested apart, without a database.
 */
#include "checkin/courses/form_dlg_kuzu.h"
#include "components/grid/ostradevdbgrid.h"
#include "coursefixture.h"
#include "platform/statusbar.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KuzuTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        setToday(QStringLiteral("2026-03-10"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"),
              600);
        // The index ties the records together: customer, prescription and visit number i belong to
        // names[i - 1], so Adler is 1, Berg 2 and Cramer 3.
        const QStringList names = {"Adler", "Berg", "Cramer"};
        for (int i = 1; i <= 3; ++i) {
            kunde(QStringLiteral("KN0000000%1").arg(i), 1, QStringLiteral("Vorname"), names[i - 1]);
            rezept(QStringLiteral("RR0000000%1").arg(i), 1, QStringLiteral("KN0000000%1").arg(i), 1, 20);
            besuche(QStringLiteral("RR0000000%1").arg(i), 1, 1, QStringLiteral("2026-03-10"));
        }
        // Adler came as a drop-in, Berg attended his course, Cramer's visit is not linked to it.
        zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-10"),
                  QStringLiteral("2026-03-10"));
        zuordnung(QStringLiteral("RR00000002"), 1, QStringLiteral("TM00000001"),
                  QStringLiteral("2026-02-03"));
        zuordnung(QStringLiteral("RR00000003"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-02-03"),
                  QStringLiteral("2026-03-31"));
        // This earlier assignment of Cramer ended in January. It must neither list him twice in
        // March nor raise the assigned count above 3.
        zuordnung(QStringLiteral("RR00000003"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-01-06"),
                  QStringLiteral("2026-01-31"));
        // Only the visits of Adler and Berg are linked to the series; this is what separates their
        // AW values 1 and 2 from Cramer's 0.
        exec(QStringLiteral(
            "INSERT INTO tab_besuchsverlauf_details (Verlauf_ID, Standort_ID, Serien_ID) VALUES "
            "('BV00000001', 1, 'TM00000001'), ('BV00000002', 1, 'TM00000001')"));
    }
    static QStringList listed(TForm_DLG_Kuzu& form)
    {
        QStringList out;
        TADOQuery& q = form.ADOQuery_Teilnehmer;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Kunde")).AsString() + QLatin1Char('|') +
                       q.FieldByName(QStringLiteral("AW")).AsString() + QLatin1Char('|') +
                       q.FieldByName(QStringLiteral("AnzeigeBis")).AsString();
        // The query belongs to the form, so it is put back on its first row after the loop has run
        // to the end.
        q.First();
        return out;
    }
    // Whether a pixel of the row's first cell has about the colour.
    static bool rowHasColour(TOstraDevDbGrid& grid, int row, QColor colour)
    {
        QImage canvas(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&canvas);
        // Clipping to the image keeps the loops from asking for pixels outside it when the cell is
        // partly out of view.
        const QRect cell =
            grid.CellRect(grid.GridColOfColumn(0), grid.FixedRows() + row).intersected(canvas.rect());
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                // Smoothed text edges blend with the background, so each channel may differ by up
                // to 24.
                if (qAbs(c.red() - colour.red()) < 25 && qAbs(c.green() - colour.green()) < 25 &&
                    qAbs(c.blue() - colour.blue()) < 25)
                    return true;
            }
        return false;
    }
};

TEST_F(KuzuTest, ListsAttendanceWithItsColoursCountsAndSort)
{
    TForm_DLG_Kuzu form(nullptr, QStringLiteral("TM00000001"), 1, EncodeDate(2026, 3, 10),
                        QStringLiteral("Rücken"), QStringLiteral("10:00 - 10:45"), &conn());
    ASSERT_TRUE(form.Valid());
    // Sorted by AW first: 0, 1, 2. Cramer therefore leads, although his name comes last.
    EXPECT_EQ(listed(form), (QStringList{"Cramer, Vorname|0|31.03.2026", "Adler, Vorname|1|nur Heute",
                                         "Berg, Vorname|2|offen"}));
    // All three are assigned, Adler and Berg attended, and Adler alone has a one-day assignment.
    EXPECT_EQ(form.StatusBar->Panels()[0].Text(), QStringLiteral("Zugewiesen 3"));
    EXPECT_EQ(form.StatusBar->Panels()[1].Text(), QStringLiteral("Anwesend 2"));
    EXPECT_EQ(form.StatusBar->Panels()[2].Text(), QStringLiteral("Springer 1"));

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TOstraDevDbGrid& grid = *form.OstraDevDbGrid_Teilnehmer;
    // Row 1 is Adler with AW 1, drawn green; row 2 is Berg with AW 2, drawn black.
    EXPECT_TRUE(rowHasColour(grid, 1, QColor(0, 128, 0)));
    EXPECT_FALSE(rowHasColour(grid, 2, QColor(0, 128, 0)));
    EXPECT_TRUE(rowHasColour(grid, 2, QColor(0, 0, 0)));

    // After the switch the names decide the order.
    form.ToggleSort();
    EXPECT_TRUE(listed(form).first().startsWith(QStringLiteral("Adler")));
    EXPECT_TRUE(listed(form).last().startsWith(QStringLiteral("Cramer")));

    // Another day: the drop-in's one-day assignment does not count, Berg did not attend.
    TForm_DLG_Kuzu other(nullptr, QStringLiteral("TM00000001"), 1, EncodeDate(2026, 3, 17), QString(),
                         QString(), &conn());
    // Both have AW 0 here, so the name breaks the tie.
    EXPECT_EQ(listed(other), (QStringList{"Berg, Vorname|0|offen", "Cramer, Vorname|0|31.03.2026"}));
    EXPECT_EQ(other.StatusBar->Panels()[1].Text(), QStringLiteral("Anwesend 0"));

    // Same series number idea but a shorter id than the ten characters used elsewhere; the form
    // reports itself invalid.
    TForm_DLG_Kuzu invalid(nullptr, QStringLiteral("TM0001"), 1, EncodeDate(2026, 3, 10), QString(),
                           QString(), &conn());
    EXPECT_FALSE(invalid.Valid());
}

TEST(KuzuAnzeige, UntilColumnAndColours)
{
    // The arguments are start, end and today. Equal start and end mean a single day, worded
    // differently when that day is today; NullDate is an open end, and 10 March plus 21 days gives
    // 31.03.2026.
    const TDateTime today = EncodeDate(2026, 3, 10);
    EXPECT_EQ(TForm_DLG_Kuzu::AnzeigeBis(today, today, today), QStringLiteral("nur Heute"));
    EXPECT_EQ(TForm_DLG_Kuzu::AnzeigeBis(today - 7, today - 7, today), QStringLiteral("nur an diesem Tag"));
    EXPECT_EQ(TForm_DLG_Kuzu::AnzeigeBis(today - 7, NullDate, today), QStringLiteral("offen"));
    EXPECT_EQ(TForm_DLG_Kuzu::AnzeigeBis(today - 7, today + 21, today), QStringLiteral("31.03.2026"));
    EXPECT_EQ(TForm_DLG_Kuzu::AWFarbe(0), clGray);
    EXPECT_EQ(TForm_DLG_Kuzu::AWFarbe(1), clGreen);
    EXPECT_EQ(TForm_DLG_Kuzu::AWFarbe(2), clBlack);
    EXPECT_EQ(TForm_DLG_Kuzu::AWFarbe(3), clRed);
}

} // namespace
