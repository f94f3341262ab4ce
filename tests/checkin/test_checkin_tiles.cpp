// The selection tiles of customers who have to choose what to check in.
#include "components/tilegrid/ostradevgridcollection.h"
#include "support/scripteddialogs.h"
#include "test_checkinfixture.h"

#include <QAction>
#include <QTest>
#include <QToolButton>

#include <limits>

namespace {

// A NaN in place of a check-in time leaves the time to the controller: the save test finds its
// visit at 12:00:00, the noon set on the session.
const TDateTime Jetzt = std::numeric_limits<double>::quiet_NaN();
const QString Kunde = QStringLiteral("KN00000001");

// Each test starts from the same customer and works on the tile's grid, whose rows come in pairs:
// a heading in rows 0, 2 and 4, and a tick box in column 1 of rows 1, 3 and 5.
class CheckInTilesTest : public CheckInTest
{
protected:
    // Two Rehasport prescriptions, the first in the Wednesday course at 12:15.
    void SetUp() override
    {
        CheckInTest::SetUp();
        rehaKunde(Kunde, QStringLiteral("RR00000001"));
        // The 0 as weekly recommendation is what makes this prescription appear locked, while the
        // first one has 2 a week and stays free.
        exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                            "GueltigAb, EmpfAnzProWoche) VALUES ('RR00000002', 1, 'KN00000001', 1, 10, "
                            "'2026-01-01', 0)"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        // The start is given in minutes after midnight: 735 is 12 * 60 + 15, so 12:15. 7 January
        // 2026 is a Wednesday, nine weeks before the session's 11 March, so the course falls on
        // the test day.
        serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-07"),
              735);
        // This link puts the first prescription into the series. The course row of the tile and
        // the tick it passes on to the service depend on it.
        zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"),
                  QStringLiteral("2026-01-01"));
    }

    // Checks the customer in and returns the tile, or null if no selection frame came up. Call it
    // once per test, since a customer who is already waiting is refused and the expectation in
    // here would fail.
    TGridControl* tile()
    {
        EXPECT_TRUE(checkIn->CheckKunde(Kunde, Jetzt));
        if (!checkIn->frame)
            return nullptr;
        // Size, show and arrange come before the grid is handed out, because click() looks for
        // cells by their pixel position and needs a finished layout.
        checkIn->frame->resize(900, 500);
        checkIn->frame->show();
        checkIn->frame->Scrollbox->ArrangeGrids();
        return checkIn->frame->GridOf(Kunde);
    }
    // Turns the grid into one string per row with the cells joined by a bar, so a whole tile
    // compares in one go. A tick box shows as [L] for locked, [x] for ticked and [ ] otherwise,
    // and a position without a cell as a question mark.
    static QStringList texts(TGridControl& g)
    {
        QStringList out;
        for (int r = 0; r < g.GetRowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g.GetColCount(); ++c) {
                const TGridCell* cell = g.GetCell(c, r);
                if (!cell)
                    cells << QStringLiteral("?");
                else if (cell->CellType == ctCheckbox)
                    cells << (cell->CheckedState() == csLocked    ? QStringLiteral("[L]")
                              : cell->CheckedState() == csChecked ? QStringLiteral("[x]")
                                                                  : QStringLiteral("[ ]"));
                else
                    cells << cell->Text;
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // A real click into the middle of a cell.
    static void click(TGridControl& g, int col, int row)
    {
        const TGridCell* target = g.GetCell(col, row);
        // Two probes 8 by 6 pixels apart must hit the same cell, which keeps the click off the
        // borders. The point between them is clicked and the search ends.
        for (int y = 0; y < g.height(); y += 2)
            for (int x = 0; x < g.width(); x += 4)
                if (g.MousePosToCell(x, y) == target && g.MousePosToCell(x + 8, y + 6) == target) {
                    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(x + 4, y + 3));
                    return;
                }
        // This failure is not fatal: the test goes on and its later expectations fail as well.
        ADD_FAILURE() << "cell not found";
    }
};

} // namespace

TEST_F(CheckInTilesTest, TileListsEntriesServicesAndTodaysCourse)
{
    TGridControl* g = tile();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Caption(), QStringLiteral("Muster, Max"));
    EXPECT_EQ(g->TitleButton()->Caption(), QStringLiteral("Bemerkungen Öffnen"));
    // The six rows are three pairs. No visits exist yet, so the counts are the full 20 and 10
    // units, and the number for this week is the recommendation of 2 or 0.
    EXPECT_EQ(texts(*g),
              (QStringList{
                  QStringLiteral("Rehabilitationssport||Alle Leistungen des Reharezepts|"),
                  QStringLiteral("|[ ]|Verordnung: Rehasport|noch 20 Einheiten (2 in dieser Woche)"),
                  QStringLiteral("Rehabilitationssport||Alle Leistungen des Reharezepts|"),
                  QStringLiteral("|[L]|Verordnung: Rehasport|noch 10 Einheiten (0 in dieser Woche)"),
                  QStringLiteral("Teilnahme am Kurs|||"),
                  QStringLiteral("|[ ]|Rücken 12:15|"),
              }));
    EXPECT_EQ(
        g->GetCell(1, 3)->Hint,
        QStringLiteral("Anzahl empfohlener Übungsstunden pro Woche nicht angegeben (bitte Nachtragen)\n\r"));
    EXPECT_TRUE(g->GetCell(2, 5)->FontStyle.Contains(fsBold));
    EXPECT_EQ(checkIn->frame->GetCount_Meldungsliste(), 1);

    // The same card again while the customer waits: no second tile.
    checkIn->infos.clear();
    // Emptied so that the comparison below sees only what the second swipe posts.
    checkIn->errors.clear();
    EXPECT_FALSE(checkIn->CheckKunde(Kunde, Jetzt));
    EXPECT_EQ(checkIn->errors,
              QStringList{QStringLiteral("Muster, Max: Der Kunde steht bereits in der Meldungsliste!")});
    EXPECT_EQ(checkIn->frame->Scrollbox->GetGridsCount(), 1);
}

TEST_F(CheckInTilesTest, TickingTheCourseTicksItsServiceAndLockedOnesAsk)
{
    TGridControl* g = tile();
    ASSERT_NE(g, nullptr);
    CheckIn::TKunde* k = checkIn->FindKunde(Kunde);
    ASSERT_NE(k, nullptr);
    // Row 5 is the course and row 1 its service. The tick has to reach both the grid cell and the
    // customer's data, as saving works from a selection and not from pixels.
    click(*g, 1, 5);
    EXPECT_EQ(g->GetCell(1, 1)->CheckedState(), csChecked);
    EXPECT_TRUE(k->GetRezept(0)->GetLeistung(0)->Selected);
    EXPECT_TRUE(k->Kursliste[0]->KursSelected);
    EXPECT_EQ(g->GetCell(1, 3)->CheckedState(), csLocked) << "a locked service stays locked";
    // The second click takes the tick back from the service too, in the grid and in the data.
    click(*g, 1, 5);
    EXPECT_EQ(g->GetCell(1, 1)->CheckedState(), csUnchecked);
    EXPECT_FALSE(k->GetRezept(0)->GetLeistung(0)->Selected);

    {
        ScriptedDialogs dialogs;
        // Cancelling the question leaves the locked service as it was.
        dialogs.Answer(mrCancel, "Diese Leistung sollte nicht eingecheckt werden denn:");
        click(*g, 1, 3);
        EXPECT_EQ(g->GetCell(1, 3)->CheckedState(), csLocked);
        // Each reason indented by a tab, nothing after the last one.
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
        EXPECT_EQ(
            dialogs.ShownDialogs()[0].Text,
            QStringLiteral("Diese Leistung sollte nicht eingecheckt werden denn:\r\n\n\tAnzahl empfohlener "
                           "Übungsstunden pro Woche nicht angegeben (bitte Nachtragen)"));
    }
    // With this set the same click asks nothing and ticks the locked service at once, so no
    // scripted answer is needed here.
    checkIn->paramNoWarnQuery = true;
    click(*g, 1, 3);
    EXPECT_EQ(g->GetCell(1, 3)->CheckedState(), csChecked);
    EXPECT_TRUE(k->GetRezept(1)->GetLeistung(0)->Selected);
}

TEST_F(CheckInTilesTest, SaveRecordsTheTickedServicesAndTakesTheCustomerOff)
{
    TGridControl* g = tile();
    ASSERT_NE(g, nullptr);
    // Nothing ticked: the user is told so and the customer stays.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Es ist keine Leistung angekreuzt.");
        QTest::mouseClick(checkIn->frame->ToolButton_Save, Qt::LeftButton);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(checkIn->KundenCount(), 1);
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 0);

    // Only the course is clicked. The visit is still booked on prescription RR00000001, because
    // the course ticks its service, and the series id goes into the details row.
    click(*g, 1, 5);
    checkIn->dsig = true;
    QTest::mouseClick(checkIn->frame->ToolButton_Save, Qt::LeftButton);
    // The LEFT JOIN keeps a visit without details in the result, so a lost series shows up as a
    // wrong row and not as an empty list.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT v.RKV_ID, CAST(v.Datum AS CHAR), d.Serien_ID FROM tab_besuchsverlauf v "
                            "LEFT JOIN tab_besuchsverlauf_details d USING (Verlauf_ID)")),
        QStringList{QStringLiteral("RR00000001|2026-03-11 12:00:00|TM00000001")});
    EXPECT_EQ(checkIn->KundenCount(), 0);
    EXPECT_EQ(checkIn->frame->Scrollbox->GetGridsCount(), 0);
    // One ticked prescription leaves one pending record and starts the pad once.
    ASSERT_EQ(checkIn->ds.size(), 1u);
    EXPECT_EQ(checkIn->ds[0].id, QStringLiteral("RR00000001"));
    EXPECT_EQ(checkIn->signatures, 1);
    EXPECT_GE(reloads, 1);
}

TEST_F(CheckInTilesTest, NeuPruefenBuildsTheTileAgainQuietly)
{
    TGridControl* g = tile();
    ASSERT_NE(g, nullptr);
    // The first check-in may have played something, so the list is emptied to watch the re-check
    // alone.
    checkIn->melodies.clear();
    QTest::mousePress(g, Qt::RightButton, {}, QPoint(40, 40));
    QTest::mouseRelease(g, Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_FALSE(checkIn->frame->MenuItem_Rezept->isEnabled()) << "the entry without action is greyed";
    // Triggering the action runs its handler without a menu on screen. The tile is built again, so
    // g is not used after this and the grid is looked up afresh.
    checkIn->frame->MenuItem_NeuPruefen->trigger();
    EXPECT_EQ(checkIn->KundenCount(), 1);
    EXPECT_EQ(checkIn->frame->Scrollbox->GetGridsCount(), 1);
    EXPECT_NE(checkIn->frame->GridOf(Kunde), nullptr);
    EXPECT_TRUE(checkIn->melodies.isEmpty()) << "a re-check plays no optional melody";
    // The re-check must not leave the silent mode switched on for the next customer.
    EXPECT_FALSE(checkIn->forceSilentCheckIn);
}
