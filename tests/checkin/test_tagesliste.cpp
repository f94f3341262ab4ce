/*
 * Drives the front desk's day list through its real frame and checks both what it shows and what
 * it stores. A test seeds customers, prescriptions or contracts and visits by SQL, opens the frame
 * for a day, which loads the rows, and then acts by clicks, keys or direct calls. What another
 * desk does is written to the database after that load, so the frame meets it at a reload or at
 * its own save. Results are read from the client dataset behind the grid and from tab_tagesliste,
 * which holds room, locker and check-out time per visit.
 */
#include "cellpaint.h"
#include "checkin/tagesliste/fetchlist.h"
#include "checkin/tagesliste/form_besuchshistorie.h"
#include "checkin/tagesliste/form_dlg_folgekurscheckin.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "checkin/tagesliste/tageslistesql.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/painting.h"
#include "coursefixture.h"
#include "support/heldrows.h"

#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Today is Tuesday 2026-03-10 at noon, location 1.
class TageslisteTest : public CourseTest
{
protected:
    // Gives the tests a common start: Anna Meier with a prescription of 10 units, valid to the end
    // of 2026. Tests count on these numbers and ids, so a change here shifts expected texts such
    // as "R (8)", and customers added by a test need other ids.
    void SetUp() override
    {
        CourseTest::SetUp();
        setToday(QStringLiteral("2026-03-10"));
        kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Meier"));
        // Without a WHERE this reaches the customers present now, which is Anna. One added later
        // by a test is not touched, which is why the drop-down test sets Anrede_ID again after
        // adding Berta and Carl.
        exec(QStringLiteral("UPDATE tab_kunden SET Anrede_ID = 2"));
        rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 10,
               QStringLiteral("2026-12-31"));
    }
    // Stores one visit at location 1. The rkv argument takes a prescription's id or a contract's,
    // since both are booked in the same column; the time in "when" decides on which day's list the
    // visit appears.
    static void besuch(const QString& id, const QString& rkv, const QString& when, int leistung = 2)
    {
        // The three-string arg() fills %1 to %3 in one pass, so a percent sign inside a value
        // cannot be taken for a marker. The number then goes into %4, the lowest marker left.
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES (%1, 1, %2, %3, %4)")
                .arg(q(id), q(rkv), q(when))
                .arg(leistung));
    }
    // Stores a check-out time without going through the frame. Room and locker are not named and
    // take their column defaults. Call it before the list is opened, or the loaded row will not
    // know the time.
    static void ende(const QString& id, const QString& time)
    {
        exec(QStringLiteral("INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Ende) VALUES (%1, 1, %2)")
                 .arg(q(id), q(time)));
    }
    // A contract of model 5 ("Fit") with a units service of Quota.
    static void einheitenVertrag(const QString& id, const QString& kundeID, int quota)
    {
        // IGNORE skips the insert when the model is already there, so a test can create several
        // contracts with this helper.
        exec(QStringLiteral("INSERT IGNORE INTO tab_vertragsmodelle (VM_ID, Modellname, AnzeigeTagesliste) "
                            "VALUES ('VM00000005', 'Fitness', 'Fit')"));
        // The contract is created first and gets its model by the UPDATE after it. The model
        // matters because its AnzeigeTagesliste is the text shown in the row: "Fit(9)" for a quota
        // of 10 after one visit.
        vertrag(id, 1, kundeID, QStringLiteral("2026-01-01"));
        exec(QStringLiteral("UPDATE tab_vertraege SET VM_ID = 'VM00000005' WHERE Rezept_ID = ") + q(id));
        // The quota goes into DPZ with the kind 'Einheiten'. Visits are counted against it and the
        // result may fall below zero: quota 1 with two visits gives -1.
        exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, "
                            "Dienstleistung_ID, DPZ, DPZ_Art) VALUES (%1, 1, 1, 1, %2, 'Einheiten')")
                 .arg(q(id))
                 .arg(quota));
    }
    // Builds the frame as the tests use it, owned by the caller. Seed data has to be stored before
    // the call, because SetzeTag reads the day's visits. The frame is not shown here; tests that
    // paint, click or type call show() themselves.
    std::unique_ptr<TFRAME_TAGESLISTE> open(TDateTime day = EncodeDate(2026, 3, 10))
    {
        auto frame = std::make_unique<TFRAME_TAGESLISTE>();
        // A fixed size gives the grid room for its columns and rows, since several tests click on
        // cell rectangles or read pixels from them.
        frame->resize(1400, 800);
        frame->LoadStammdaten();
        frame->SetzeTag(day);
        return frame;
    }
    // Reads the list as "customer|field" lines in display order. DisplayText gives the formatted
    // value, so a check-out stored as 09:00:00 reads "09:00" and a null one reads as nothing. An
    // active search filter limits the lines too.
    static QStringList liste(TFRAME_TAGESLISTE& f, const char* field = "BereichAnz")
    {
        QStringList out;
        // Walking the dataset moves its cursor, and the last row is current afterwards. A test
        // that needs a certain row has to go there after calling liste(), not before.
        TClientDataSet& cds = f.ClientDataSet_Tagesliste;
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.FieldByName(QStringLiteral("Kunde")).AsString() + QLatin1Char('|') +
                       cds.FieldByName(QString::fromLatin1(field)).DisplayText();
        return out;
    }
    // Makes the first row of this customer current and returns false when there is none. Tests
    // assert the result, because otherwise the next step would act on whatever row happened to be
    // current.
    static bool gehe(TFRAME_TAGESLISTE& f, const QString& kunde)
    {
        return f.ClientDataSet_Tagesliste.Locate(QStringLiteral("Kunde"), kunde);
    }
    // Anna Meier: 4 units left. Anna Mayer (same name length): contract overdrawn by one. Carl:
    // plenty.
    void fewUnitsOverdrawnAndPlenty()
    {
        // Runs while RR00000001 is still the one prescription, so the 50 units added below stay as
        // they are. Anna Meier's rest is 5 - 1 visit = 4.
        exec(QStringLiteral("UPDATE tab_rezepte SET Anzahl = 5"));
        besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"),
               QStringLiteral("2026-03-10 08:00:00"));
        kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Anna"), QStringLiteral("Mayer"));
        // A quota of 1 meets two visits, on 9 and 10 March, so the rest is 1 - 2 = -1. The visit
        // of the 9th makes no row in the list of the 10th but still uses up a unit.
        einheitenVertrag(QStringLiteral("VG00000002"), QStringLiteral("KN00000002"), 1);
        besuch(QStringLiteral("BV00000002"), QStringLiteral("VG00000002"),
               QStringLiteral("2026-03-09 08:00:00"));
        besuch(QStringLiteral("BV00000003"), QStringLiteral("VG00000002"),
               QStringLiteral("2026-03-10 08:05:00"));
        kunde(QStringLiteral("KN00000003"), 1, QStringLiteral("Carl"), QStringLiteral("Otto"));
        // 50 units less one visit leave 49, far from running out. The visit times 08:00, 08:05 and
        // 08:10 also fix the row order as Meier, Mayer, Otto, which the tests rely on when they
        // address rows by number; by name alone Mayer would come first.
        rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000003"), 1, 50,
               QStringLiteral("2026-12-31"));
        besuch(QStringLiteral("BV00000004"), QStringLiteral("RR00000003"),
               QStringLiteral("2026-03-10 08:10:00"));
    }
    // Finds a column by its field name, so tests do not depend on the column order, and returns -1
    // when there is none. The result indexes Columns(); for a cell rectangle it still has to go
    // through GridColOfColumn, and the row needs FixedRows() added.
    static int column(TFRAME_TAGESLISTE& f, const QString& field)
    {
        TOstraDevDbGridColumns& cols = f.OstraDevDbGrid_Tagesliste->Columns();
        for (int i = 0; i < cols.Count(); ++i)
            if (cols[i]->FieldName() == field)
                return i;
        return -1;
    }
};

// Open visits of one customer share a row, while visits with different check-out times stay apart.
// Meier's two open visits become one row with two entries; Zander's, ended at 09:00 and 11:00,
// make two rows.
TEST_F(TageslisteTest, RowsJoinVisitsOfOneTimeAndSplitByCheckOut)
{
    einheitenVertrag(QStringLiteral("VG00000001"), QStringLiteral("KN00000001"), 10);
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("VG00000001"), QStringLiteral("2026-03-10 08:00:00"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Zander"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000003"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000004"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 10:00:00"));
    ende(QStringLiteral("BV00000003"), QStringLiteral("09:00:00"));
    ende(QStringLiteral("BV00000004"), QStringLiteral("11:00:00"));
    // Yesterday's visit belongs to another list but counts for the units left.
    besuch(QStringLiteral("BV00000005"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-09 08:00:00"));

    auto f = open();
    // The rest is counted up to the row's own visits. Meier's prescription has 10 units less
    // yesterday's and today's visit = 8, the contract 10 - 1 = 9. Zander's 20 units read 19 in the
    // row of 08:00 and 18 in that of 10:00.
    EXPECT_EQ(liste(*f), QStringList({QStringLiteral("Meier, Anna|R (8) - 31.12.2026, Fit(9)"),
                                      QStringLiteral("Zander, Bert|R (19) - 30.06.2026"),
                                      QStringLiteral("Zander, Bert|R (18) - 30.06.2026")}));
    // Meier has no check-out, so the text after the bar is empty; the two Zander rows are told
    // apart by their times.
    EXPECT_EQ(liste(*f, "Ende"),
              QStringList({QStringLiteral("Meier, Anna|"), QStringLiteral("Zander, Bert|09:00"),
                           QStringLiteral("Zander, Bert|11:00")}));
    EXPECT_EQ(f->Label_Anzahl->text(), QStringLiteral("3 Datensätze"));
    EXPECT_TRUE(f->Label_Seite->text().startsWith(
        QStringLiteral("Tagesliste - Teilnehmer - Dienstag, den 10.03.2026")));
    EXPECT_FALSE(f->Label_Seite->text().contains(QStringLiteral("SCHREIBGESCHÜTZT")));

    // The search ignores case and matches a part of the name: "zand" finds both Zander rows. It
    // filters the loaded rows, so the label can name both numbers, and clearing the field brings
    // all three back.
    f->Edit_Suche->setText(QStringLiteral("zand"));
    EXPECT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 2);
    EXPECT_EQ(f->Label_Anzahl->text(), QStringLiteral("2 von 3 Datensätze angezeigt"));
    f->Edit_Suche->clear();
    EXPECT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 3);
}

// Follows one new visit through both ways of loading. An incremental load appends it as a row of
// its own, and a complete load then joins it with the customer's other open visit.
TEST_F(TageslisteTest, IncrementalRowIsMergedByTheCompleteLoad)
{
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    auto f = open();
    ASSERT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 1);
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 09:30:00"));

    // A reload while a row is edited waits for the end of the edit.
    f->ClientDataSet_Tagesliste.Edit();
    // The first argument false asks for the incremental load. As the dataset is in edit state, the
    // call just notes the wish in FRefreshPending and leaves the single row alone; loading now
    // would disturb the record being edited.
    f->ReloadTagesliste(false, QStringLiteral("KN00000001"), 1);
    EXPECT_TRUE(f->FRefreshPending);
    EXPECT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 1);
    // Ending the edit, here by Cancel, runs the postponed load at once. The flag is down and the
    // second row is there without a further call.
    f->ClientDataSet_Tagesliste.Cancel();
    EXPECT_FALSE(f->FRefreshPending);
    EXPECT_EQ(liste(*f, "VIDs"), QStringList({QStringLiteral("Meier, Anna|'BV00000001'"),
                                              QStringLiteral("Meier, Anna|'BV00000002'")}));
    // The list of ids already loaded must grow with each incremental load. An id missing from it
    // would be fetched again by the next one and show the same visit twice.
    EXPECT_EQ(f->FExclude_VIDs, QStringLiteral("'BV00000001','BV00000002'"));

    // The complete load builds the rows anew. Both visits are open, so they share one row although
    // their times, 08:00 and 09:30, differ.
    f->LoadTagesListe(true);
    EXPECT_EQ(liste(*f, "VIDs"), QStringList({QStringLiteral("Meier, Anna|'BV00000001','BV00000002'")}));
}

// Checks the row colours on painted pixels: few units left make the customer's name red, and an
// overdrawn contract makes it bold as well.
TEST_F(TageslisteTest, RowsAreRedAtFewUnitsAndBoldWhenAContractIsOverdrawn)
{
    fewUnitsOverdrawnAndPlenty();
    auto f = open();
    f->show();
    // Pins the rests and the row order first, so that a failure below points at the drawing and
    // not at the numbers. 4 and -1 have to be red and 49 not; where the limit lies between them is
    // not tested here.
    ASSERT_EQ(liste(*f, "MinRest"),
              QStringList({QStringLiteral("Meier, Anna|4"), QStringLiteral("Mayer, Anna|-1"),
                           QStringLiteral("Otto, Carl|49")}));
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
    const int kundeCol = column(*f, QStringLiteral("Kunde"));
    EXPECT_TRUE(CellTextIsRed(grid, 0, kundeCol));
    EXPECT_TRUE(CellTextIsRed(grid, 1, kundeCol));
    EXPECT_FALSE(CellTextIsRed(grid, 2, kundeCol));
    // The check-out cell of the red first row is empty, so no red may be found there. The colour
    // belongs to the text and does not fill the row.
    EXPECT_FALSE(CellTextIsRed(grid, 0, column(*f, QStringLiteral("Ende"))));

    // Bold text puts more red ink into the cell than the same name in normal weight.
    const auto ink = [&grid](int row, int col) {
        // Paints the viewport into an image of the same size, so cell rectangles can be used as
        // image coordinates without conversion.
        QImage canvas(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&canvas);
        // Cutting the cell to the canvas keeps the loops inside the image when a column reaches
        // past the right edge of the viewport.
        const QRect cell =
            grid.CellRect(grid.GridColOfColumn(col), grid.FixedRows() + row).intersected(canvas.rect());
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = canvas.pixelColor(x, y);
                // Adds 1 for each pixel that is clearly red. The limits leave out the pale edge
                // pixels of anti-aliased glyphs, which are mixed with the background.
                n += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    // liste() above left the last row current. Going back to the first one paints the two compared
    // rows from a known state.
    f->ClientDataSet_Tagesliste.First();
    f->FSave_LastCheckIn_Kunden_ID.clear();
    // The names "Mayer, Anna" and "Meier, Anna" are equally long, so their ink can be compared.
    // Bold must give more than a tenth extra: with 200 red pixels in the normal row, the bold one
    // needs over 220.
    EXPECT_GT(ink(1, kundeCol), ink(0, kundeCol) * 11 / 10);
}

// The row the desk clicks is drawn on the selection's blue. A row's own colour (red for few units
// left, grey once checked out) keeps its hue there but stays readable; a plain row keeps the
// selection's white.
TEST_F(TageslisteTest, ASelectedRowReadsInEveryRowColour)
{
    fewUnitsOverdrawnAndPlenty();
    // Dora came and went.
    kunde(QStringLiteral("KN00000004"), 1, QStringLiteral("Dora"), QStringLiteral("Zorn"));
    // With 50 units Dora's row is not short of any, so the check-out alone decides its colour. Her
    // visit at 08:15 makes her the fourth row, index 3.
    rezept(QStringLiteral("RR00000004"), 1, QStringLiteral("KN00000004"), 1, 50,
           QStringLiteral("2026-12-31"));
    besuch(QStringLiteral("BV00000005"), QStringLiteral("RR00000004"), QStringLiteral("2026-03-10 08:15:00"));
    ende(QStringLiteral("BV00000005"), QStringLiteral("09:00:00"));

    auto f = open();
    f->show();
    f->activateWindow();
    // The test goes on once the window is really active, because the grid can get the keyboard
    // focus, which is asserted after each click, only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
    // The click goes into "Beginn" and the colours are read from "Kunde". The measured cell is
    // thus not the clicked one, and nothing drawn specially for the clicked cell gets into the
    // count.
    const int beginn = grid.GridColOfColumn(column(*f, QStringLiteral("Beginn")));
    const int kunde = grid.GridColOfColumn(column(*f, QStringLiteral("Kunde")));
    // The kind of text colour a selected row is expected to have: the selection's own, or the
    // row's red or grey in a shade that can be read on the selection.
    enum Look
    {
        Selection,
        Red,
        Grey
    };
    // The entries stand in display order, so the array index is also the row number in the grid.
    const struct
    {
        const char* kunde;
        Look look;
    } rows[] = {{"Meier, Anna", Red}, {"Mayer, Anna", Red}, {"Otto, Carl", Selection}, {"Zorn, Dora", Grey}};
    // The order 2, 0, 3, 1 makes each click move the selection to another row, and never to the
    // one just below the last.
    for (int row : {2, 0, 3, 1}) {
        SCOPED_TRACE(rows[row].kunde);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.CellRect(beginn, grid.FixedRows() + row).center());
        ASSERT_TRUE(grid.hasFocus());
        // Confirms that the click moved the dataset to the expected customer. Without this a wrong
        // row order would show up as a puzzling colour failure.
        ASSERT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Kunde")).AsString(),
                  QString::fromUtf8(rows[row].kunde));
        QImage canvas(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&canvas);
        // The name's cell: its background is what most of it shows, its text the pixel that stands
        // apart from that the most.
        const QRect cell = grid.CellRect(kunde, grid.FixedRows() + row).intersected(canvas.rect());
        // Counts how often each colour occurs in the cell. The background is the most frequent
        // one, since the glyphs cover less area than what surrounds them.
        QHash<QRgb, int> counts;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ++counts[canvas.pixel(x, y)];
        // The search starts from an arbitrary entry, so the cell must have at least one visible
        // pixel; an empty table has no first entry.
        QRgb background = counts.constBegin().key();
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            if (it.value() > counts.value(background))
                background = it.key();
        const TColor bg = FromQColor(QColor(background));
        // The text colour starts as the background itself, which has the lowest possible contrast.
        // Any other colour in the cell beats it, and the strongest wins, so half-tone edge pixels
        // drop out.
        TColor text = bg;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            if (ContrastRatio(FromQColor(QColor(it.key())), bg) > ContrastRatio(text, bg))
                text = FromQColor(QColor(it.key()));
        // Holds for all four rows: a row's own colour may change the text but not the selection's
        // background. ColorToRGB turns the system colour into plain RGB, which can be compared
        // with a pixel.
        EXPECT_EQ(bg, ColorToRGB(clHighlight));
        const QColor t = ToQColor(text);
        switch (rows[row].look) {
        case Selection: {
            // The glyphs of the 11-pixel font are anti-aliased: their brightest pixel may stay a
            // shade off the text colour.
            const QColor want = ToQColor(ColorToRGB(clHighlightText));
            // The three channel differences are added up. With white wanted, a brightest pixel of
            // (251, 251, 251) differs by 4 + 4 + 4 = 12 and still passes.
            EXPECT_LE(std::abs(t.red() - want.red()) + std::abs(t.green() - want.green()) +
                          std::abs(t.blue() - want.blue()),
                      12)
                << t.name().toStdString();
            break;
        }
        case Red:
            // Tests the hue rather than one exact shade, because the grid may lighten the red:
            // (255, 120, 120) passes, as 255 is more than 240. The next line asks for enough
            // contrast, so both demands have to be met together.
            EXPECT_TRUE(t.red() > 2 * t.green() && t.red() > 2 * t.blue()) << t.name().toStdString();
            EXPECT_GE(ContrastRatio(text, bg), TOstraDevDbGrid::SelectionTextContrast);
            break;
        case Grey:
            // Grey means nearly equal channels: (200, 205, 210) passes with steps of 5, while a
            // tinted colour with a step of 8 or more fails.
            EXPECT_TRUE(qAbs(t.red() - t.green()) < 8 && qAbs(t.green() - t.blue()) < 8)
                << t.name().toStdString();
            EXPECT_GE(ContrastRatio(text, bg), TOstraDevDbGrid::SelectionTextContrast);
            break;
        }
    }
}

// A past day is locked for rooms and lockers but still allows a check-out. A day after today is
// refused and leaves the list where it was.
TEST_F(TageslisteTest, YesterdayIsReadOnlyButChecksOutAndTomorrowIsRefused)
{
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-09 08:00:00"));
    auto f = open(EncodeDate(2026, 3, 9));
    EXPECT_TRUE(f->FLockedTagesListe);
    EXPECT_TRUE(f->OstraDevDbGrid_Tagesliste->ReadOnly());
    EXPECT_TRUE(f->Label_Seite->text().endsWith(QStringLiteral(" [ --- SCHREIBGESCHÜTZT --- ]")));
    // Even with the locker column selected, UpdateEditor opens no editor in a locked list.
    f->OstraDevDbGrid_Tagesliste->SetSelectedIndex(column(*f, QStringLiteral("Schrank_ID")));
    f->UpdateEditor();
    EXPECT_FALSE(f->OstraDevDbGrid_Tagesliste->EditorMode());

    // The check-out gets the present time, noon in this fixture, although the list shown is that
    // of the day before.
    f->ToggleAusgecheckt();
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CAST(Ende AS CHAR) FROM tab_tagesliste WHERE Verlauf_ID = 'BV00000001'")),
              QStringLiteral("12:00:00"));

    ScriptedDialogs dialogs;
    // The answer is queued before SetzeTag, because the message appears and has to be answered
    // while that call is still running.
    dialogs.Answer(mrOk, QStringLiteral("Ansicht Tagesliste nur bis zum heutigen Tag möglich!"));
    f->SetzeTag(EncodeDate(2026, 3, 11));
    // After the refusal the frame still stands on 9 March. Going to 10 March then lifts the lock,
    // and the list is empty as the one visit belongs to the 9th.
    EXPECT_TRUE(SameDate(f->FDateTagesListe, EncodeDate(2026, 3, 9)));
    f->SetzeTag(EncodeDate(2026, 3, 10));
    EXPECT_FALSE(f->FLockedTagesListe);
    EXPECT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 0);
}

// The choices offered follow from the current row: rooms from the customer's sex, lockers from the
// row's room less those in use. Anna, a woman in room U2, is offered two rooms and two lockers.
TEST_F(TageslisteTest, LockerListOffersFreeLockersOfTheRowsRoomAndSex)
{
    // Geschlecht 1 is for men, 2 for women and 3 for all. Anna has Anrede_ID 2 from SetUp and may
    // use "Damen" and "Alle".
    exec(
        QStringLiteral("INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
                       "('U1', 1, 'Herren', 1), ('U2', 1, 'Damen', 2), ('U3', 1, 'Alle', 3)"));
    // This room is for all but locked. It would fit Anna by its sex, so its absence from the
    // choice shows that Gesperrt is heeded.
    exec(QStringLiteral(
        "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht, Gesperrt) "
        "VALUES ('U4', 1, 'Gesperrt', 3, 1)"));
    // The id S3 exists in two rooms. A locker is therefore known by its room and id together, and
    // whoever holds S3 in U1 does not block S3 in U2.
    exec(QStringLiteral(
        "INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES "
        "('S1', 'U2', 1), ('S2', 'U2', 1), ('S3', 'U2', 1), ('S9', 'U1', 1), ('S3', 'U1', 1)"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Berta"), QStringLiteral("Zander"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 08:00:00"));
    // An earlier visit of Berta on the same day. It gets a locker and a check-out at 07:45 below,
    // which makes that locker free again.
    besuch(QStringLiteral("BV00000003"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 07:00:00"));
    kunde(QStringLiteral("KN00000003"), 1, QStringLiteral("Carl"), QStringLiteral("Adler"));
    rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000003"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000004"), QStringLiteral("RR00000003"), QStringLiteral("2026-03-10 08:00:00"));
    // Berta holds S1 now; S2 was given back this morning; Carl holds the S3 of the men's room.
    exec(QStringLiteral("INSERT INTO tab_tagesliste VALUES ('BV00000002', 1, 'U2', 'S1', NULL), "
                        "('BV00000003', 1, 'U2', 'S2', '07:45:00'), ('BV00000001', 1, 'U2', NULL, NULL), "
                        "('BV00000004', 1, 'U1', 'S3', NULL)"));

    auto f = open();
    f->show();
    ASSERT_TRUE(gehe(*f, QStringLiteral("Meier, Anna")));
    f->OstraDevDbGrid_Tagesliste->SetSelectedIndex(column(*f, QStringLiteral("Schrank_ID")));
    // The column has to be selected first; opening the editor is what fills the choices for the
    // current row.
    f->UpdateEditor();
    EXPECT_TRUE(f->OstraDevDbGrid_Tagesliste->EditorMode());
    TOstraDevDbGridColumns& cols = f->OstraDevDbGrid_Tagesliste->Columns();
    // S1 is held by an open visit, and S9 lies in the men's room. S2 is free again since 07:45,
    // and the S3 in use is the one of U1, so S2 and S3 remain.
    EXPECT_EQ(cols[column(*f, QStringLiteral("Schrank_ID"))]->PickList,
              QStringList({QStringLiteral("S2"), QStringLiteral("S3")}));
    EXPECT_EQ(cols[column(*f, QStringLiteral("Umkleideraum"))]->DropDownItems(),
              QStringList({QStringLiteral("Damen"), QStringLiteral("Alle")}));

    // A typed locker is saved for the row's visit at once.
    auto* editor = f->OstraDevDbGrid_Tagesliste->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("S3"));
    // Return ends the input and saves the row, with no separate post by the test.
    QTest::keyClick(editor, Qt::Key_Return);
    // A null reads as "-" in these lines. The room stays U2 and the check-out stays null, so the
    // save changed the locker alone.
    EXPECT_EQ(rows(QStringLiteral(
                  "SELECT Verlauf_ID, Umkleide_ID, Schrank_ID, CAST(Ende AS CHAR) FROM tab_tagesliste "
                  "WHERE Verlauf_ID = 'BV00000001'")),
              QStringList({QStringLiteral("BV00000001|U2|S3|-")}));
    // The automatic refresh is held back during an edit. The flag must be down again afterwards,
    // or the list would stop following the other desks.
    EXPECT_FALSE(f->FDoNotRefreshAutomatic);
}

// The locker list is read when the editor opens; a locker another front desk gives meanwhile is
// refused at the save, and the row keeps what is stored.
TEST_F(TageslisteTest, LockerGivenMeanwhileByAnotherDeskIsRefused)
{
    exec(QStringLiteral("INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) "
                        "VALUES ('U2', 1, 'Damen', 2)"));
    exec(QStringLiteral("INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES "
                        "('S1', 'U2', 1), ('S2', 'U2', 1), ('S3', 'U2', 1)"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Berta"), QStringLiteral("Zander"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 08:00:00"));
    exec(QStringLiteral("INSERT INTO tab_tagesliste VALUES ('BV00000001', 1, 'U2', NULL, NULL), "
                        "('BV00000002', 1, 'U2', NULL, NULL)"));
    // Reads the table and not the grid, to show what was really stored for both visits.
    const auto gespeichert = [] {
        return rows(QStringLiteral("SELECT Verlauf_ID, Schrank_ID FROM tab_tagesliste ORDER BY Verlauf_ID"));
    };

    auto f = open();
    f->show();
    QApplication::setActiveWindow(f.get());
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
    ASSERT_TRUE(gehe(*f, QStringLiteral("Meier, Anna")));
    grid.SetSelectedIndex(column(*f, QStringLiteral("Schrank_ID")));
    f->UpdateEditor();
    ASSERT_TRUE(grid.EditorMode());
    // Both visits are without a locker when the editor opens, so all three are offered. This list
    // is not read again while the editor is open, so S1 remains in it after it has been given
    // away.
    ASSERT_EQ(grid.Columns()[column(*f, QStringLiteral("Schrank_ID"))]->PickList,
              QStringList({QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}));
    // Meanwhile the other desk gives S1 to Berta.
    exec(QStringLiteral("UPDATE tab_tagesliste SET Schrank_ID = 'S1' WHERE Verlauf_ID = 'BV00000002'"));

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, QStringLiteral("Der Schrank „S1“ ist bereits an einen anderen Kunden vergeben."));
    TOstraDevInplaceEdit* editor = grid.InplaceEditor();
    // Selecting the text first lets the typed characters replace what the editor holds; otherwise
    // they would be added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("S1"));
    QTest::keyClick(editor, Qt::Key_Return);
    dialogs.VerifyAllUsed();
    // Berta keeps S1 and Anna's visit has no locker. The dataset field is empty again too, so the
    // refused input does not stay on the screen.
    EXPECT_EQ(gespeichert(), QStringList({QStringLiteral("BV00000001|-"), QStringLiteral("BV00000002|S1")}));
    EXPECT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Schrank_ID")).AsString(), QString());
    EXPECT_FALSE(f->FDoNotRefreshAutomatic);

    // The free S2 is taken.
    f->UpdateEditor();
    ASSERT_TRUE(grid.EditorMode());
    // The inplace editor fetched above is used again: the grid opens the same object for the next
    // edit.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("S2"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(gespeichert(), QStringList({QStringLiteral("BV00000001|S2"), QStringLiteral("BV00000002|S1")}));
}

// A row save writes over a stored row only what this desk changed: a check-out or a locker that
// another desk wrote after the list was loaded stays.
TEST_F(TageslisteTest, ASaveKeepsWhatAnotherDeskWroteMeanwhile)
{
    exec(QStringLiteral("INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) "
                        "VALUES ('U2', 1, 'Damen', 2)"));
    exec(QStringLiteral("INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES "
                        "('S1', 'U2', 1), ('S2', 'U2', 1)"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    // Each case pairs one write by the other desk with one by this desk on a different column. The
    // expected text lists room, locker and check-out time, and must hold both writes.
    const struct
    {
        const char* name;
        const char* andererPlatz; // what the other desk writes after this desk loaded the list
        bool schrankHier;         // this desk gives locker S2, else clicks "AUS"
        const char* gespeichert;
    } cases[] = {
        {"checked out there, locker here", "Ende = '11:00:00'", true, "U2|S2|11:00:00"},
        {"locker there, checked out here", "Schrank_ID = 'S1'", false, "U2|S1|12:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same stored row, with room U2 and neither locker nor time,
        // whatever the case before it wrote.
        exec(QStringLiteral("DELETE FROM tab_tagesliste"));
        exec(QStringLiteral("INSERT INTO tab_tagesliste VALUES ('BV00000001', 1, 'U2', NULL, NULL)"));
        auto f = open();
        f->show();
        QApplication::setActiveWindow(f.get());
        // Runs after open(), so the frame still holds the old values. Without a WHERE it changes
        // the one row the table has.
        exec(QStringLiteral("UPDATE tab_tagesliste SET ") + QString::fromLatin1(c.andererPlatz));
        TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
        if (c.schrankHier) {
            grid.SetSelectedIndex(column(*f, QStringLiteral("Schrank_ID")));
            f->UpdateEditor();
            ASSERT_TRUE(grid.EditorMode());
            grid.InplaceEditor()->selectAll();
            QTest::keyClicks(grid.InplaceEditor(), QStringLiteral("S2"));
            QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
        } else {
            // FixedRows() is the number of heading rows, so used as a row number it addresses the
            // first data row.
            const QPoint aus = grid.CellRect(grid.GridColOfColumn(column(*f, QStringLiteral("Ausgecheckt"))),
                                             grid.FixedRows())
                                   .center();
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, aus);
        }
        // In the first case this desk still believes Ende to be null. Writing the whole row would
        // wipe out the 11:00 stored meanwhile; writing just the changed locker gives U2, S2 and
        // 11:00. The second case is the reverse, with S1 kept and 12:00 added.
        EXPECT_EQ(
            rows(QStringLiteral("SELECT Umkleide_ID, Schrank_ID, CAST(Ende AS CHAR) FROM tab_tagesliste")),
            QStringList{QString::fromLatin1(c.gespeichert)});
    }
}

// Another desk holds the row of the day list: a room or a locker given, or a check-out clicked, is
// refused in German within a quarter of a minute, and the row shows what is stored.
TEST_F(TageslisteTest, ARowHeldAtAnotherDeskRefusesItsSaveWithinSeconds)
{
    exec(QStringLiteral("INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) "
                        "VALUES ('U2', 1, 'Damen', 2), ('U3', 1, 'Alle', 3)"));
    exec(QStringLiteral(
        "INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES ('S2', 'U2', 1)"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    // One insert serves all three cases, because a refused save leaves the stored row as it was.
    exec(QStringLiteral("INSERT INTO tab_tagesliste VALUES ('BV00000001', 1, 'U2', NULL, NULL)"));
    const struct
    {
        const char* what;
        const char* column;
        const char* typed;
    } cases[] = {
        {"the room", "Umkleideraum", "Alle"}, {"a locker", "Schrank_ID", "S2"}, {"the check-out", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = open();
        f->show();
        QApplication::setActiveWindow(f.get());
        TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
        {
            // Keeps the row of BV00000001 occupied from outside the frame, so the save inside this
            // block has to wait for it and then give up.
            THeldRows held(QStringLiteral("SELECT 1 FROM tab_tagesliste WHERE Verlauf_ID = 'BV00000001'"));
            TRefusalExpected refusal(TageslisteGesperrtText());
            // The cases that name a column type a value into its editor; the check-out has no
            // editor and is a click into its column.
            if (*c.column) {
                grid.SetSelectedIndex(column(*f, QString::fromLatin1(c.column)));
                f->UpdateEditor();
                ASSERT_TRUE(grid.EditorMode());
                grid.InplaceEditor()->selectAll();
                QTest::keyClicks(grid.InplaceEditor(), QString::fromLatin1(c.typed));
                QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
            } else {
                const QPoint aus =
                    grid.CellRect(grid.GridColOfColumn(column(*f, QStringLiteral("Ausgecheckt"))),
                                  grid.FixedRows())
                        .center();
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, aus);
            }
            refusal.Verify();
        }
        // None of the three attempts may reach the table, not even in part: the room is still U2,
        // with no locker and no time.
        EXPECT_EQ(
            rows(QStringLiteral("SELECT Umkleide_ID, Schrank_ID, CAST(Ende AS CHAR) FROM tab_tagesliste")),
            QStringList{QStringLiteral("U2|-|-")});
        TClientDataSet& cds = f->ClientDataSet_Tagesliste;
        // No unsaved change may stay behind in the dataset, or the next save of the row would
        // bring back the refused input. The three fields below show the values from before the
        // attempt.
        EXPECT_EQ(cds.ChangeCount(), 0);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("Umkleide_ID")).AsString(), QStringLiteral("U2"));
        EXPECT_EQ(cds.FieldByName(QStringLiteral("Schrank_ID")).AsString(), QString());
        EXPECT_TRUE(cds.FieldByName(QStringLiteral("Ende")).IsNull());
    }
}

// Rooms and lockers are picked from the grid's drop-downs by keys and mouse, as at the front desk.
TEST_F(TageslisteTest, RoomAndLockerArePickedFromTheDropDowns)
{
    // The id U2 is used at both locations, so rooms have to be looked up by id and location
    // together. U4 is locked, and the two "Nord" rooms must not appear at location 1.
    exec(QStringLiteral(
        "INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht, Gesperrt) VALUES "
        "('U1', 1, 'Herren', 1, 0), ('U2', 1, 'Damen', 2, 0), ('U3', 1, 'Alle', 3, 0), "
        "('U4', 1, 'Gesperrt', 3, 1), ('U2', 2, 'Damen Nord', 2, 0), ('U5', 2, 'Alle Nord', 3, 0)"));
    // Locker 3 exists in both U2 and U1, and locker 4 belongs to the U2 of location 2. A lookup by
    // room id alone would wrongly offer 4 to Anna.
    exec(QStringLiteral("INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES "
                        "('1', 'U2', 1), ('2', 'U2', 1), ('3', 'U2', 1), ('3', 'U1', 1), ('9', 'U1', 1), "
                        "('4', 'U2', 2)"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Berta"), QStringLiteral("Zander"));
    kunde(QStringLiteral("KN00000003"), 1, QStringLiteral("Carl"), QStringLiteral("Adler"));
    // Sets all three customers, now that they exist: Carl becomes a man, Anna and Berta women. The
    // room choice depends on it.
    exec(QStringLiteral("UPDATE tab_kunden SET Anrede_ID = IF(Kunden_ID = 'KN00000003', 1, 2)"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20,
           QStringLiteral("2026-06-30"));
    rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000003"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000003"), QStringLiteral("RR00000003"), QStringLiteral("2026-03-10 08:00:00"));
    // Berta holds locker 1 of the women's room, Carl locker 3 of the men's room.
    exec(QStringLiteral("INSERT INTO tab_tagesliste VALUES ('BV00000002', 1, 'U2', '1', NULL), "
                        "('BV00000003', 1, 'U1', '3', NULL)"));
    const auto gespeichert = [] {
        return rows(QStringLiteral("SELECT Verlauf_ID, Umkleide_ID, Schrank_ID FROM tab_tagesliste "
                                   "ORDER BY Verlauf_ID"));
    };

    auto f = open();
    f->show();
    QApplication::setActiveWindow(f.get());
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
    // Adler, Meier, Zander; Zander is the current row.
    ASSERT_EQ(liste(*f, "Umkleideraum"),
              QStringList({QStringLiteral("Adler, Carl|Herren"), QStringLiteral("Meier, Anna|"),
                           QStringLiteral("Zander, Berta|Damen")}));
    // Turns a field name and a data row, counted from 0, into the middle of the cell in viewport
    // coordinates. The row is counted from the first one visible.
    const auto zelle = [&](const char* field, int row) {
        return grid
            .CellRect(grid.GridColOfColumn(column(*f, QString::fromLatin1(field))), grid.FixedRows() + row)
            .center();
    };
    // Keys go where Qt sends them: to an open list, else to the focused widget.
    const auto taste = [](int key, Qt::KeyboardModifiers mods = {}) {
        // An open popup takes the keys before the focused widget does, as Qt delivers them. A
        // Return therefore picks an entry while a list is open and saves the row once it is
        // closed.
        QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                        : QApplication::focusWidget();
        // ASSERT in a lambda leaves the lambda, not the test. A missing focus is reported here,
        // and the test goes on with its next step.
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(key), mods);
    };
    // Gives the open list and its texts, or a null pointer and no texts when no popup is open or
    // it is not a list. The pointer belongs to the popup, so use it before the list closes.
    const auto offeneListe = [] {
        auto* list = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
        QStringList out;
        for (int i = 0; list && i < list->count(); ++i)
            out << list->item(i)->text();
        return std::pair{list, out};
    };

    // Anna's room: one click opens the editor, the button its list of the unlocked rooms of the
    // location for women and for all.
    ScriptedDialogs dialogs;
    // Row 1 is Anna, between Adler and Zander. The click has to move the cursor from Zander, where
    // liste() left it, and open the editor in one go.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, zelle("Umkleideraum", 1));
    ASSERT_TRUE(grid.EditorMode());
    ASSERT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Kunde")).AsString(),
              QStringLiteral("Meier, Anna"));
    TOstraDevInplaceEdit* editor = grid.InplaceEditor();
    ASSERT_TRUE(editor->Button()->isVisible());
    QTest::mouseClick(editor->Button(), Qt::LeftButton, {}, editor->Button()->rect().center());
    auto [liste1, raeume] = offeneListe();
    ASSERT_NE(liste1, nullptr);
    // "Herren" is for men, "Gesperrt" is locked and the others belong to location 2, so two of the
    // six rooms are left.
    EXPECT_EQ(raeume, QStringList({QStringLiteral("Damen"), QStringLiteral("Alle")}));
    // By keys "Alle", then by mouse "Damen"; Enter saves the row.
    taste(Qt::Key_Down);
    // The list opened on "Damen"; one step down and Return take "Alle", which puts the room's id
    // U3 into the dataset, not just its name into the editor.
    taste(Qt::Key_Return);
    EXPECT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Umkleide_ID")).AsString(),
              QStringLiteral("U3"));
    // Alt+Down opens the list from the keyboard, as the button did by mouse.
    taste(Qt::Key_Down, Qt::AltModifier);
    QListWidget* liste2 = offeneListe().first;
    ASSERT_NE(liste2, nullptr);
    QTest::mouseClick(liste2->viewport(), Qt::LeftButton, {},
                      liste2->visualItemRect(liste2->item(0)).center());
    EXPECT_EQ(editor->text(), QStringLiteral("Damen"));
    taste(Qt::Key_Return);
    // Anna's visit had no row in tab_tagesliste until now, so the save adds one. It holds the room
    // chosen last, U2, and the rows of Berta and Carl are unchanged.
    EXPECT_EQ(gespeichert(),
              QStringList({QStringLiteral("BV00000001|U2|-"), QStringLiteral("BV00000002|U2|1"),
                           QStringLiteral("BV00000003|U1|3")}));

    // Her locker: right to "Schrank", F4. Berta's 1 is taken; the 3 that Carl holds is another
    // room's; the 4 of the other location's room U2 is not this location's.
    QTest::keyClick(&grid, Qt::Key_Right);
    taste(Qt::Key_F4);
    ASSERT_TRUE(grid.EditorMode());
    auto [liste3, schraenke] = offeneListe();
    ASSERT_NE(liste3, nullptr);
    EXPECT_EQ(schraenke, QStringList({QStringLiteral("2"), QStringLiteral("3")}));
    // The list starts on 2, so Down reaches 3. The first Return takes the entry and closes the
    // list, the second reaches the editor and saves the row.
    taste(Qt::Key_Down);
    taste(Qt::Key_Return);
    taste(Qt::Key_Return);
    // Anna and Carl now both have a locker 3, one in U2 and one in U1. This is allowed, as the
    // room is part of what names a locker.
    EXPECT_EQ(gespeichert(),
              QStringList({QStringLiteral("BV00000001|U2|3"), QStringLiteral("BV00000002|U2|1"),
                           QStringLiteral("BV00000003|U1|3")}));

    // Up to Carl by key: his rooms are the men's and the shared one, and a typed locker is taken.
    taste(Qt::Key_Up);
    ASSERT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Kunde")).AsString(),
              QStringLiteral("Adler, Carl"));
    taste(Qt::Key_Left);
    taste(Qt::Key_F2);
    ASSERT_TRUE(grid.EditorMode());
    // The choices follow the row: the same editor that offered Anna "Damen" and "Alle" now offers
    // Carl the men's room and the shared one.
    EXPECT_EQ(editor->Items(), QStringList({QStringLiteral("Herren"), QStringLiteral("Alle")}));
    // Escape closes the editor without saving, so Carl's room remains U1 in the check below.
    taste(Qt::Key_Escape);
    QTest::keyClick(&grid, Qt::Key_Right);
    // The first 7 goes to the grid, opens the editor and is kept as its first character, in place
    // of the old 3. The second 7 goes to the editor, which then holds "77".
    taste(Qt::Key_7);
    ASSERT_TRUE(grid.EditorMode());
    taste(Qt::Key_7);
    taste(Qt::Key_Return);
    // No locker 77 is set up for U1, yet it is stored. The list is a help for choosing, and a
    // typed number outside it is accepted.
    EXPECT_EQ(gespeichert(),
              QStringList({QStringLiteral("BV00000001|U2|3"), QStringLiteral("BV00000002|U2|1"),
                           QStringLiteral("BV00000003|U1|77")}));

    // The rooms of other rows keep their names while the choice is filtered.
    f->LoadTagesListe(true);
    EXPECT_EQ(liste(*f, "Umkleideraum"),
              QStringList({QStringLiteral("Adler, Carl|Herren"), QStringLiteral("Meier, Anna|Damen"),
                           QStringLiteral("Zander, Berta|Damen")}));
    dialogs.VerifyAllUsed();
}

// One row can stand for several visits. A check-out has to write all of them, and a second click
// has to take it back for all of them, or the row would fall apart at the next load.
TEST_F(TageslisteTest, CheckOutTwiceLeavesEveryVisitPresent)
{
    // Three visits of one prescription at the same time give a single row, which the count below
    // confirms.
    for (int i = 1; i <= 3; ++i)
        besuch(QStringLiteral("BV0000000%1").arg(i), QStringLiteral("RR00000001"),
               QStringLiteral("2026-03-10 08:00:00"));
    auto f = open();
    f->show();
    ASSERT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 1);
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Tagesliste;
    const auto klickAufAus = [&] {
        const QPoint aus =
            grid.CellRect(grid.GridColOfColumn(column(*f, QStringLiteral("Ausgecheckt"))), grid.FixedRows())
                .center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, aus);
    };
    klickAufAus();
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Verlauf_ID, CAST(Ende AS CHAR) FROM tab_tagesliste ORDER BY Verlauf_ID")),
        QStringList({QStringLiteral("BV00000001|12:00:00"), QStringLiteral("BV00000002|12:00:00"),
                     QStringLiteral("BV00000003|12:00:00")}));
    EXPECT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Ausgecheckt")).AsString(),
              QStringLiteral("1"));
    klickAufAus();
    // The rows stay in tab_tagesliste and just their time goes back to null, so a room or locker
    // stored with them would not be lost.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Verlauf_ID, CAST(Ende AS CHAR) FROM tab_tagesliste ORDER BY Verlauf_ID")),
        QStringList({QStringLiteral("BV00000001|-"), QStringLiteral("BV00000002|-"),
                     QStringLiteral("BV00000003|-")}));
}

// CheckOutKunde ends the visits of the given customer and returns whether it found an open row. It
// works on any row of the list, but leaves the desk's current row where it was.
TEST_F(TageslisteTest, ControllerChecksOutTheCustomersOpenRowOnItsDayOnly)
{
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Zander"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-10 08:30:00"));
    auto f = open();
    ASSERT_TRUE(gehe(*f, QStringLiteral("Zander, Bert")));
    // The time belongs to 9 March while the list shows the 10th, so nothing is checked out and the
    // result is false.
    EXPECT_FALSE(f->CheckOutKunde(QStringLiteral("KN00000001"), EncodeDateTime(2026, 3, 9, 11, 0, 0, 0)));
    EXPECT_TRUE(f->CheckOutKunde(QStringLiteral("KN00000001"), EncodeDateTime(2026, 3, 10, 11, 0, 0, 0)));
    // The stored time is the 11:00 passed in, not the fixture's clock, which stands at noon.
    // Bert's visit gets no entry.
    EXPECT_EQ(rows(QStringLiteral("SELECT Verlauf_ID, CAST(Ende AS CHAR) FROM tab_tagesliste")),
              QStringList({QStringLiteral("BV00000001|11:00:00")}));
    // The cursor is back on Bert, on whom the desk was working when the call came.
    EXPECT_EQ(f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Kunde")).AsString(),
              QStringLiteral("Zander, Bert"));
    // A second call finds no open row and returns false, and so does not move the time from 11:00
    // to 11:30.
    EXPECT_FALSE(f->CheckOutKunde(QStringLiteral("KN00000001"), EncodeDateTime(2026, 3, 10, 11, 30, 0, 0)));
}

// A customer can have several open rows until the next complete load joins them. One check-out has
// to end them all, not stop at the first it finds.
TEST_F(TageslisteTest, ControllerChecksOutEveryOpenRowOfTheCustomer)
{
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    auto f = open();
    // A visit checked in later arrives by an incremental load: a second open row.
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 10:00:00"));
    // Loads incrementally without naming a customer. The new visit comes as a second row, which is
    // the state this test needs.
    f->ReloadTagesliste(false);
    ASSERT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 2);
    EXPECT_TRUE(f->CheckOutKunde(QStringLiteral("KN00000001"), EncodeDateTime(2026, 3, 10, 11, 0, 0, 0)));
    EXPECT_EQ(rows(QStringLiteral("SELECT Verlauf_ID, CAST(Ende AS CHAR) FROM tab_tagesliste ORDER BY 1")),
              QStringList({QStringLiteral("BV00000001|11:00:00"), QStringLiteral("BV00000002|11:00:00")}));
    EXPECT_EQ(liste(*f, "Ende"),
              QStringList({QStringLiteral("Meier, Anna|11:00"), QStringLiteral("Meier, Anna|11:00")}));
}

// Deleting needs the user's right and a confirmation, and then removes the visit together with its
// day-list row and its signature.
TEST_F(TageslisteTest, DeleteNeedsTheRightAndTakesSignaturesAlong)
{
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES ('BV00000001', 1, 'x')"));
    ende(QStringLiteral("BV00000001"), QStringLiteral("09:00:00"));
    auto f = open();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, QStringLiteral("nicht die nötigen Rechte"));
        f->DeleteRow();
    }
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);
    // Grants the right on the user object the frame asks. The frame is not opened again, so the
    // right is looked up at each attempt.
    user.Loeschrechte.Besuchsverlauf = true;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, QStringLiteral("Diesen Besuch löschen?"));
        f->show();
        QTest::keyClick(f->OstraDevDbGrid_Tagesliste, Qt::Key_Delete, Qt::ControlModifier);
    }
    // All three tables must be empty. A day-list row or signature left behind would point to a
    // visit that no longer exists.
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 0);
    EXPECT_EQ(count(QStringLiteral("tab_tagesliste")), 0);
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf_dsig")), 0);
    EXPECT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 0);
}

// Checks the list's statement itself, without the frame: long id lists come whole, and DS tells
// whether all visits of a row are signed. Thirty ids of 10 characters with 29 commas already take
// 329 characters.
TEST_F(TageslisteTest, SignatureMarkAndVisitListsAreNeverCut)
{
    // 30 visits at one time: their ids alone are longer than 255 characters.
    for (int i = 1; i <= 30; ++i)
        besuch(QStringLiteral("BV%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("RR00000001"),
               QStringLiteral("2026-03-10 08:00:00"));
    // Raises the prescription to 40 units, so its 30 visits do not overdraw it. The other
    // prescriptions are added later and keep their 20.
    exec(QStringLiteral("UPDATE tab_rezepte SET Anzahl = 40"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Zander"));
    rezept(QStringLiteral("FR00000002"), 1, QStringLiteral("KN00000002"), 2, 20,
           QStringLiteral("2026-06-30"));
    // Bert's two visits share one row, and just the first gets a signature below. This is the case
    // of a row signed in part.
    besuch(QStringLiteral("BV00000031"), QStringLiteral("FR00000002"), QStringLiteral("2026-03-10 09:00:00"));
    besuch(QStringLiteral("BV00000032"), QStringLiteral("FR00000002"), QStringLiteral("2026-03-10 09:00:00"));
    kunde(QStringLiteral("KN00000003"), 1, QStringLiteral("Carl"), QStringLiteral("Otto"));
    rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000003"), 1, 20,
           QStringLiteral("2026-06-30"));
    besuch(QStringLiteral("BV00000033"), QStringLiteral("RR00000003"), QStringLiteral("2026-03-10 09:00:00"));
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                        "('BV00000031', 1, 'x'), ('BV00000033', 1, 'x')"));
    TTageslisteQuery query;
    query.Standort_ID = 1;
    query.Tag = EncodeDate(2026, 3, 10);
    query.MitSignatur = true;
    const TSqlRows result = conn().Select(TageslisteSQL(query));
    // Columns are looked up by name, so the test does not depend on their order in the statement.
    const int vids = int(result.Columns.indexOf(QStringLiteral("VIDs")));
    const int ds = int(result.Columns.indexOf(QStringLiteral("DS")));
    const int bereich = int(result.Columns.indexOf(QStringLiteral("Bereich")));
    // The rows come by time and then by name: Anna at 08:00, then Carl Otto and Bert Zander, both
    // at 09:00. The checks below use these positions.
    ASSERT_EQ(result.Rows.size(), 3);
    EXPECT_EQ(ParseVIDs(result.Rows[0].value(vids).toString()).size(), 30);
    EXPECT_EQ(TFetchList().size(), 0);
    TFetchList tokens;
    tokens.LoadList(result.Rows[0].value(bereich).toString());
    // Two entries per visit, so 30 visits give 60. A text cut short would lose entries at its end.
    EXPECT_EQ(tokens.size(), 60);
    // Anna signed nothing, Carl his only visit, Bert one of two (still missing).
    EXPECT_EQ(result.Rows[0].value(ds).toString(), QStringLiteral("-1"));
    // A fully signed row gives the id of its visit, while -1 stands for a row in which at least
    // one signature is missing.
    EXPECT_EQ(result.Rows[1].value(ds).toString(), QStringLiteral("BV00000033"));
    EXPECT_EQ(result.Rows[2].value(ds).toString(), QStringLiteral("-1"));
}

// RezeptIDsOfRow names each prescription or contract of the current row once, however many visits
// it has there.
TEST_F(TageslisteTest, CtrlDoubleClickCountsPrescriptionsNotVisits)
{
    einheitenVertrag(QStringLiteral("VG00000001"), QStringLiteral("KN00000001"), 10);
    besuch(QStringLiteral("BV00000001"), QStringLiteral("VG00000001"), QStringLiteral("2026-03-10 08:00:00"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("VG00000001"), QStringLiteral("2026-03-10 08:00:00"));
    auto f = open();
    EXPECT_EQ(f->RezeptIDsOfRow(), QStringList({QStringLiteral("VG00000001")}));
    besuch(QStringLiteral("BV00000003"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    // A complete load is needed to bring the third visit into the same row; the row then holds two
    // different ids, and they come in sorted order.
    f->LoadTagesListe(true);
    EXPECT_EQ(f->RezeptIDsOfRow(), QStringList({QStringLiteral("RR00000001"), QStringLiteral("VG00000001")}));
}

// The detail area follows the current row. Anna has an insurance card and a weekly recommendation,
// Bert has a contract without a card, so moving from one to the other has to clear what no longer
// applies.
TEST_F(TageslisteTest, DetailsShowCardValidityAndWhatIsLeft)
{
    // The validity is stored as month and year, "0226", and counts to the end of that month, 28
    // February 2026. As today is 10 March, the label has to be red.
    exec(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, Gueltigkeit) "
                        "VALUES ('KV00000001', 1, 'KN00000001', '0226')"));
    // The text starts with a space because it is put directly behind the number: "noch 1" and " in
    // dieser Woche".
    exec(QStringLiteral(
        "INSERT INTO tab_intervalle_bez (Intervall_Art, Uebrig) VALUES ('Woche', ' in dieser Woche')"));
    exec(QStringLiteral("UPDATE tab_rezepte SET EmpfAnzProWoche = 2"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Zander"));
    einheitenVertrag(QStringLiteral("VG00000002"), QStringLiteral("KN00000002"), 10);
    besuch(QStringLiteral("BV00000002"), QStringLiteral("VG00000002"), QStringLiteral("2026-03-10 09:00:00"));
    auto f = open();
    ASSERT_TRUE(gehe(*f, QStringLiteral("Meier, Anna")));
    EXPECT_EQ(f->GroupBox_Kunde->title(),
              f->ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Anrede")).AsString() +
                  QStringLiteral(" Meier, Anna"));
    EXPECT_EQ(f->Label_VKGueltig->text(), QStringLiteral("Versichertendaten gültig bis 28.02.2026"));
    EXPECT_TRUE(f->Label_VKGueltig->styleSheet().contains(QStringLiteral("red")));
    EXPECT_EQ(f->Label_Ort->text(), QStringLiteral("- kein Ort angegeben -"));
    // The services are read from the third page of the details, so it is opened before the query
    // is looked at.
    f->PageControl_Details->setCurrentIndex(2);
    TADOQuery& l = f->ADOQuery_Leistungen;
    ASSERT_EQ(l.RecordCount(), 1);
    // Two visits a week are recommended and today's is the first of this week, which leaves 2 - 1
    // = 1. VRE counts the whole prescription instead: 10 - 1 = 9.
    EXPECT_EQ(l.FieldByName(QStringLiteral("Durchfuehrung")).AsString(),
              QStringLiteral("noch 1 in dieser Woche"));
    EXPECT_EQ(l.FieldByName(QStringLiteral("VRE")).DisplayText(), QStringLiteral("9"));

    ASSERT_TRUE(gehe(*f, QStringLiteral("Zander, Bert")));
    EXPECT_TRUE(f->Label_VKGueltig->text().isEmpty());
    // The same query object now holds Bert's service. For a contract VRE stays empty, although 9
    // of its 10 units are left.
    EXPECT_EQ(l.FieldByName(QStringLiteral("VRE")).DisplayText(), QString());
}

// The course panel shows the courses that really take place on the list's day, each as three
// lines: name, time and counts.
TEST_F(TageslisteTest, CoursePanelListsTheDaysCourseDates)
{
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    // The last argument is the interval in weeks: 10 February plus four weeks is 10 March, so this
    // course is held today. The start, 600, is in minutes after midnight, which is 10:00.
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-02-10"), 600,
          4);
    // Four weeks after 17 February is 17 March, so this series has no date today although it is a
    // Tuesday course as well.
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-02-17"), 660,
          4);
    // Weekly from last Tuesday, today's date cancelled.
    serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"), 540);
    // The dates of a series are numbered from 0: 3 March is 0 and 10 March is 1, the one cancelled
    // here.
    ausfall(QStringLiteral("TM00000003"), 1, 1);
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-01"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 09:55:00"));
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_details VALUES ('BV00000001', 1, 'TM00000001')"));
    auto f = open();
    f->SetKursPanelOpen(true);
    QStringList texts;
    TMemTable& k = f->ClientDataSet_Kurse;
    for (k.First(); !k.Eof(); k.Next())
        texts << k.FieldByName(QStringLiteral("txt")).AsString();
    // Of three series one is left. Anna is assigned to it and her visit is linked to it, which
    // gives 1 for Z and for A.
    EXPECT_EQ(texts, QStringList({QStringLiteral("Rücken"), QStringLiteral("10:00 - 10:45"),
                                  QStringLiteral("Z 01 | A 01 | S 00")}));
    EXPECT_EQ(f->GroupBox_Kurse->title(), QStringLiteral("Kurstermine heute"));

    // The provider filter without course numbers for the provider shows no course.
    exec(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                        "('KursZuDienstleister', '99=1', 1)"));
    // Ticking the box fills the table again. With no course to show, it holds a note that is
    // likewise spread over three lines.
    f->CheckBox_Dienstleister->setChecked(true);
    texts.clear();
    for (k.First(); !k.Eof(); k.Next())
        texts << k.FieldByName(QStringLiteral("txt")).AsString();
    EXPECT_EQ(texts, QStringList({QStringLiteral("Keine Kurse"), QStringLiteral("an diesem"),
                                  QStringLiteral("Tag")}));
}

// Dragging a row of the day list onto a course assigns the customer to it for that day and links
// the visit to it. Data of another kind is refused.
TEST_F(TageslisteTest, ARowDroppedOnACourseJoinsItForTheDay)
{
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"), 600);
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 09:55:00"));
    auto f = open();
    f->show();
    f->SetKursPanelOpen(true);
    // Lets the opened panel take its final size first, since the drop position is worked out from
    // a cell rectangle.
    QCoreApplication::processEvents();
    TOstraDevDbGrid& kurse = *f->OstraDevDbGrid_Kurse;
    // Ctrl is not held, whatever key an earlier test of the process pressed with it: with Ctrl the
    // drop would ask in a dialog.
    QTest::keyRelease(kurse.viewport(), Qt::Key_Control);
    // Aims at the second of the course's three lines, its time. The course has to be found from
    // there too, not just from its name.
    const QPoint onCourse = kurse.CellRect(kurse.GridColOfColumn(0), kurse.FixedRows() + 1).center();
    QMimeData foreign;
    // The same text as in the real drag, but as plain text. It must be refused for its type, even
    // though the content would fit.
    foreign.setText(QStringLiteral("'BV00000001'"));
    QDragEnterEvent otherEnter(onCourse, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kurse.viewport(), &otherEnter);
    EXPECT_FALSE(otherEnter.isAccepted());
    // Qt would send no drop after a refused enter. Sending one anyway shows that the drop handler
    // checks the type itself.
    QDropEvent other(onCourse, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kurse.viewport(), &other);
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 0);

    QMimeData row;
    // The day list's own type carries the row's visit ids as a quoted list, in the form the VIDs
    // field holds them.
    row.setData(QStringLiteral("application/x-tagesliste-row"), QByteArrayLiteral("'BV00000001'"));
    QDragEnterEvent enter(onCourse, Qt::CopyAction, &row, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kurse.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onCourse, Qt::CopyAction, &row, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kurse.viewport(), &drop);
    // The assignment starts and ends on 10 March, so it does not make the customer a regular
    // participant of the weekly course.
    EXPECT_EQ(rows(QStringLiteral("SELECT Serien_ID, GueltigAb, GueltigBis FROM tab_kurse_zuordnungen")),
              QStringList({QStringLiteral("TM00000001|2026-03-10|2026-03-10")}));
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT Serien_ID FROM tab_besuchsverlauf_details WHERE Verlauf_ID = 'BV00000001'")),
              QStringLiteral("TM00000001"));
    TMemTable& k = f->ClientDataSet_Kurse;
    // The counts are the last of the course's three lines. S is 1 here, while the assignment
    // without an end date in the test before left it at 0.
    k.Last();
    EXPECT_EQ(k.FieldByName(QStringLiteral("txt")).AsString(), QStringLiteral("Z 01 | A 01 | S 01"));
}

// After the course at 10:00 the dialog offers its participants the later courses of the day they
// are assigned to, provided they may come once more this week. Each participant below fails on one
// condition or on none.
TEST_F(TageslisteTest, FollowUpOffersOnlyValidAssignmentsThatMayComeAgain)
{
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"), 600);
    // Starts at 720 minutes, which is 12:00, and so is the later course. Both series are held
    // weekly from 6 January, which makes 10 March one of their dates.
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"), 720);
    // Creates one participant with customer, prescription, both assignments and a visit today at
    // 09:55, and returns the prescription's id: n = 1 gives RR00000011. The kind is the id's
    // prefix, and "FR" is stored as type 2.
    const auto teilnehmer = [](int n, int proWoche, const QString& bis,
                               const QString& art = QStringLiteral("RR")) {
        const QString k = QStringLiteral("KN0000001%1").arg(n);
        const QString r = art + QStringLiteral("0000001%1").arg(n);
        kunde(k, 1, QStringLiteral("Teil"), QStringLiteral("Nehmer %1").arg(n));
        rezept(r, 1, k, art == QLatin1String("RR") ? 1 : 2, 20, QStringLiteral("2026-12-31"));
        exec(QStringLiteral("UPDATE tab_rezepte SET EmpfAnzProWoche = %1 WHERE Rezept_ID = %2")
                 .arg(proWoche)
                 .arg(q(r)));
        zuordnung(r, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-01-01"), bis);
        zuordnung(r, 1, QStringLiteral("TM00000002"), QStringLiteral("2026-01-01"), bis);
        // Uses up one visit of the week, so a participant with two a week has one left and one
        // with a single visit has none.
        besuch(QStringLiteral("BV0000001%1").arg(n), r, QStringLiteral("2026-03-10 09:55:00"));
        return r;
    };
    teilnehmer(1, 2, QString());                         // offered
    teilnehmer(2, 1, QString());                         // one visit a week
    teilnehmer(3, 2, QStringLiteral("2026-03-09"));      // assignment ended yesterday
    const QString gebucht = teilnehmer(4, 2, QString()); // already in the later course
    // Books participant 4 into the course at 12:00, with the visit here and its link to the series
    // below. It must not be offered a second time.
    besuch(QStringLiteral("BV00000099"), gebucht, QStringLiteral("2026-03-10 12:00:00"));
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_details VALUES ('BV00000099', 1, 'TM00000002')"));
    // Funktionstraining twice a week (DurchfuehrungProWoche), no recommendation stored: one left.
    teilnehmer(5, 0, QString(), QStringLiteral("FR"));
    // A later course whose date today is cancelled.
    serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"), 780);
    // Counted from 0, date 9 of a weekly series from 6 January is nine weeks later, 10 March.
    // Participant 1 is assigned to it, so it would be offered at 13:00 if it were not cancelled.
    ausfall(QStringLiteral("TM00000003"), 1, 9);
    zuordnung(QStringLiteral("RR00000011"), 1, QStringLiteral("TM00000003"), QStringLiteral("2026-01-01"));

    TForm_DLG_FolgekursCheckIn dialog;
    ASSERT_TRUE(
        dialog.GetFolgekursKursteilnehmer(QString(), 1, EncodeDate(2026, 3, 10), EncodeTime(10, 0, 0, 0)));
    QStringList offered;
    TClientDataSet& c = dialog.ClientDataSet_FolgeKurs;
    for (c.First(); !c.Eof(); c.Next())
        offered << c.FieldByName(QStringLiteral("RKV_ID")).AsString() + QLatin1Char('|') +
                       c.FieldByName(QStringLiteral("Serien_ID")).AsString();
    // Participant 1 is offered for 12:00 alone: the course at 10:00 is the present one and that at
    // 13:00 is cancelled. Participant 5 follows with the Funktionstraining.
    EXPECT_EQ(offered, QStringList({QStringLiteral("RR00000011|TM00000002"),
                                    QStringLiteral("FR00000015|TM00000002")}));
    // Unticking a row by a click into its tick column leaves it out.
    c.Last();
    // The rows start ticked, and this unticks the current one, participant 5. Just participant 1
    // is then checked in, so the count is 1.
    dialog.ToggleSel();
    EXPECT_EQ(dialog.CheckInImFolgekurs().Eingecheckt, 1);
    // The new visit gets the start of the course, 12:00, as its time, and is linked to that
    // series.
    EXPECT_EQ(rows(QStringLiteral("SELECT v.Datum, d.Serien_ID FROM tab_besuchsverlauf v INNER JOIN "
                                  "tab_besuchsverlauf_details d ON d.Verlauf_ID = v.Verlauf_ID "
                                  "WHERE v.RKV_ID = 'RR00000011' AND d.Serien_ID = 'TM00000002'")),
              QStringList({QStringLiteral("2026-03-10T12:00:00.000|TM00000002")}));
}

// The history lists all kinds of visits with weekday, week and rest. A physiotherapy prescription
// has two remedies, each with a rest of its own.
TEST_F(TageslisteTest, HistoryShowsBothRemediesOfAPhysiotherapyVisit)
{
    // The two remedies have 6 and 8 units. One visit takes a unit from each, so the history shows
    // 5 and 7.
    exec(
        QStringLiteral("INSERT INTO tab_rezepte_pt (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, VM1, VM2) "
                       "VALUES ('PT00000001', 1, 'KN00000001', 3, 6, 8)"));
    // Passes 6 as the service instead of the helper's default of 2, since this visit is booked on
    // a physiotherapy prescription.
    besuch(QStringLiteral("BV00000001"), QStringLiteral("PT00000001"), QStringLiteral("2026-03-09 08:00:00"),
           6);
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 08:00:00"));
    TForm_Besuchshistorie form(nullptr, 1, QStringLiteral("KN00000001"));
    ASSERT_TRUE(form.LoadHistorie());
    QStringList lines;
    for (form.ADOQueryTL.First(); !form.ADOQueryTL.Eof(); form.ADOQueryTL.Next())
        lines << form.ADOQueryTL.FieldByName(QStringLiteral("Wochentag")).AsString() + QLatin1Char(' ') +
                     form.ADOQueryTL.FieldByName(QStringLiteral("KW")).AsString() + QLatin1Char(' ') +
                     form.ADOQueryTL.FieldByName(QStringLiteral("BereichAnz")).AsString();
    // The latest visit comes first. 9 and 10 March 2026 are the Monday and Tuesday of week 11; the
    // prescription has 10 - 1 = 9 units left.
    EXPECT_EQ(lines, QStringList({QStringLiteral("Di 11 R (9)"), QStringLiteral("Mo 11 PT (5,7)")}));

    // The customer list is a list of literals whatever an id holds.
    const TForm_Besuchshistorie several(nullptr, 1,
                                        QStringList{QStringLiteral("KN00000001"), QStringLiteral("KN'0\\1")});
    // The quote is doubled, and so is the backslash, which MySQL reads as an escape sign by
    // default. The id KN'0\1 stays one literal and cannot end the list early.
    EXPECT_EQ(several.FListCustomer, QStringLiteral("'KN00000001','KN''0\\\\1'"));
}

} // namespace

// The day typed into "Tag" as users do (after Ctrl+A, Home or a click into the month, left with
// Enter or Tab) lists that day's visits; a day after today is refused and today's stay listed.
TEST_F(TageslisteTest, ATypedDayIsListed)
{
    // Each of the three days has one visit: 10 February and 10 March for Anna, 5 March for Carl.
    // The single name in the list is then compared with the one expected for the typed day.
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Carl"), QStringLiteral("Otto"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 10,
           QStringLiteral("2026-12-31"));
    besuch(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-02-10 08:00:00"));
    besuch(QStringLiteral("BV00000002"), QStringLiteral("RR00000002"), QStringLiteral("2026-03-05 09:00:00"));
    besuch(QStringLiteral("BV00000003"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-10 10:00:00"));
    // The start tells how the field is entered, and the text may be a whole date, bare digits or
    // just the month: "02" typed into the month of 10.03.2026 gives 10.02.2026. A case without a
    // refusal text expects no message.
    const struct
    {
        TypeStart start;
        const char* typed;
        Qt::Key leave;
        const char* listed;
        const char* refusal = nullptr;
    } cases[] = {
        {TypeStart::CtrlA, "05.03.2026", Qt::Key_Return, "Otto, Carl"},
        {TypeStart::Home, "10022026", Qt::Key_Tab, "Meier, Anna"},
        {TypeStart::Click, "02", Qt::Key_Tab, "Meier, Anna"},
        {TypeStart::CtrlA, "11.03.2026", Qt::Key_Return, "Meier, Anna",
         "„11.03.2026“ liegt nach dem 10.03.2026."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a new frame standing on today, so a day typed in one case is not the
        // starting point of the next.
        auto f = open();
        f->show();
        QApplication::setActiveWindow(f.get());
        ASSERT_EQ(f->ClientDataSet_Tagesliste.RecordCount(), 1);
        ScriptedDialogs dialogs;
        // The answer is queued before the typing, as the message appears while the field is being
        // left.
        if (c.refusal)
            dialogs.Answer(mrOk, mtError, c.refusal);
        TypeIntoDateField(f->DateTimePicker_Tag, c.start, QString::fromLatin1(c.typed), 4);
        // Leaving the field is what takes the day over. The key goes to the widget that has the
        // focus after the typing, as it would at the desk.
        QTest::keyClick(QApplication::focusWidget(), c.leave);
        dialogs.VerifyAllUsed();
        QStringList kunden;
        // The lines have the form "customer|units"; the part before the bar is the name to
        // compare.
        for (const QString& row : liste(*f))
            kunden << row.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(kunden, QStringList{QString::fromLatin1(c.listed)});
    }
}
