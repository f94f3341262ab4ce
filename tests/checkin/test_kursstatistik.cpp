// The course statistics: the pivot of participants and course dates for an interval and period,
// and the frame that chooses them, paints and exports it.
#include "checkin/attendance/frame_kursstatistik.h"
#include "checkin/attendance/kursstatistik.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/data/functions_global.h"
#include "coursefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The weekly Monday interval at 10:00 that SetUp stores; it is also the default interval of
// visit().
const QString Montag = QStringLiteral("TM00000001");

// The tests start from two assigned participants and two Mondays: Anna came on both, Bernd has a
// visit on the first only, with another Leistung. The pivot is turned into plain text, so an
// expected table can be written down row by row.
class KursstatistikTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        // A fixed day keeps the choice of current courses independent of the real date.
        setToday(QStringLiteral("2026-03-20"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        serie(Montag, 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-02"), 600);
        person("KN00000001", "Anna", "Muster", "RR00000001");
        person("KN00000002", "Bernd", "Beispiel", "RR00000002");
        zuordnung(QStringLiteral("RR00000001"), 1, Montag, QStringLiteral("2026-03-01"));
        zuordnung(QStringLiteral("RR00000002"), 1, Montag, QStringLiteral("2026-03-01"));
        // For an assigned participant, Leistung 2 shows as A in the pivot and Leistung 1 as K.
        visit("RR00000001", "2026-03-02", 2);
        visit("RR00000001", "2026-03-09", 2);
        visit("RR00000002", "2026-03-02", 1);
    }

    // Visits refer to the prescription and not to the customer, so each person gets one of each,
    // and the pivot has to find the name through the prescription.
    static void person(const char* id, const char* vorname, const char* nachname, const char* rezeptID)
    {
        kunde(QString::fromLatin1(id), 1, QString::fromLatin1(vorname), QString::fromLatin1(nachname));
        rezept(QString::fromLatin1(rezeptID), 1, QString::fromLatin1(id), 1, 50);
    }
    // A visit of the day at 9:50, booked for the interval.
    static void visit(const char* rkv, const char* day, int leistung, const QString& serie = Montag)
    {
        // The id is the number of stored visits plus one, which stays unique as long as a test
        // deletes none.
        const QString id = QStringLiteral("BV%1").arg(count(QStringLiteral("tab_besuchsverlauf")) + 1, 8, 10,
                                                      QLatin1Char('0'));
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
                 "('%1', 1, '%2', '%3 09:50:00', %4)")
                 .arg(id, QString::fromLatin1(rkv), QString::fromLatin1(day))
                 .arg(leistung));
        // This row ties the visit to the interval. The visit's own time, 9:50, is not the 10:00 at
        // which the course date begins.
        exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_details VALUES ('%1', 1, '%2')").arg(id, serie));
    }

    // Each pivot row as "Kunde ATN cells..." with the summary row first.
    QStringList pivot(const QString& serie, TDateTime von, TDateTime bis)
    {
        TClientDataSet p;
        FuelleKursstatistik(p, BerechneKursstatistik(conn(), 1, serie, von, bis));
        return text(p);
    }
    static QStringList text(TDataSet& p)
    {
        QStringList out;
        for (p.First(); !p.Eof(); p.Next()) {
            QStringList cells;
            // The first three fields are left out; 3 is the customer, 4 the count ATN, and the
            // dates follow from 5. An empty cell becomes a dot, as it would otherwise vanish
            // between the blanks of the joined text.
            for (int f = 3; f < p.FieldCount(); ++f)
                cells << (p.Fields(f).AsString().isEmpty() ? QStringLiteral(".") : p.Fields(f).AsString());
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }
    static QStringList spalten(TDataSet& p)
    {
        QStringList out;
        // The labels of the date columns only. They name day, month and time but no year, so two
        // columns may read the same.
        for (int f = 5; f < p.FieldCount(); ++f)
            out << p.Fields(f).DisplayLabel();
        return out;
    }
    static TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
    // The colour painted in the middle of a data cell (row counted from the top of the list).
    static QColor painted(TOstraDevDbGrid& grid, int row, int column)
    {
        // Paints the grid into an image and reads one pixel. CellRect counts in grid cells, so the
        // data column is converted and the fixed rows above the data are added. The cell has to
        // lie in the visible part of the grid.
        QImage canvas(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&canvas);
        return canvas.pixelColor(
            grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row).center());
    }
    static QColor shade()
    {
        // The colour expected for an empty cell. TColor keeps red in the lowest byte, then green,
        // then blue, so the bytes are taken out in that order for QColor.
        const TColor c = LightenColor(12639424, 255);
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
};

TEST_F(KursstatistikTest, TwoMondaysOfTwoParticipantsAndAVisitorWithoutAssignment)
{
    // The summary is present / expected. On 02.03. Anna is present and Bernd's K does not count,
    // on 09.03. Bernd has no visit and gets "-", so both days show 1/2. ATN leaves K out too:
    // Bernd has 0, Anna 2. The participants follow by surname.
    EXPECT_EQ(pivot(Montag, D(2026, 3, 2), D(2026, 3, 15)),
              (QStringList{QStringLiteral(". . 1/2 TN 1/2 TN"), QStringLiteral("Beispiel, Bernd 0 K -"),
                           QStringLiteral("Muster, Anna 2 A A")}));

    // Carl came once without being assigned; Paul's physiotherapy visit names no customer kind.
    person("KN00000003", "Carl", "Clausen", "RR00000003");
    // A visitor without an assignment gets S on the day he came and raises both numbers, from 1/2
    // to 2/3. On the other Monday nobody expected him: his cell stays empty and the summary stays
    // at 1/2.
    visit("RR00000003", "2026-03-09", 2);
    kunde(QStringLiteral("KN00000004"), 1, QStringLiteral("Paul"), QStringLiteral("Physio"));
    exec(QStringLiteral("INSERT INTO tab_rezepte_pt (Rezept_ID, StandortID, Kunden_ID, RezeptArtID) VALUES "
                        "('PR00000004', 1, 'KN00000004', 3)"));
    // Paul gets no row and is not counted; with him the second Monday would read 3/4.
    visit("PR00000004", "2026-03-09", 2);
    EXPECT_EQ(pivot(Montag, D(2026, 3, 2), D(2026, 3, 15)),
              (QStringList{QStringLiteral(". . 1/2 TN 2/3 TN"), QStringLiteral("Beispiel, Bernd 0 K -"),
                           QStringLiteral("Clausen, Carl 1 . S"), QStringLiteral("Muster, Anna 2 A A")}));
}

TEST_F(KursstatistikTest, AVisitHeldByAContractAndItsPrescriptionIsPresent)
{
    // Dora's contract is bound to her prescription; both are assigned, she comes on the prescription.
    person("KN00000005", "Dora", "Dorn", "RR00000005");
    vertrag(QStringLiteral("VG00000006"), 1, QStringLiteral("KN00000005"), QStringLiteral("2026-01-01"));
    exec(QStringLiteral("UPDATE tab_vertraege SET Verordnung_ID='RR00000005' WHERE Rezept_ID='VG00000006'"));
    zuordnung(QStringLiteral("RR00000005"), 1, Montag, QStringLiteral("2026-03-01"));
    zuordnung(QStringLiteral("VG00000006"), 1, Montag, QStringLiteral("2026-03-01"));
    visit("RR00000005", "2026-03-02", 2);
    // Dora is one participant although both her contract and her prescription are assigned: one
    // row, present once, and 2/3 in the summary. Counted per assignment it would be 2/4, with the
    // contract shown as absent.
    EXPECT_EQ(pivot(Montag, D(2026, 3, 2), D(2026, 3, 8)),
              (QStringList{QStringLiteral(". . 2/3 TN"), QStringLiteral("Beispiel, Bernd 0 K"),
                           QStringLiteral("Dorn, Dora 1 A"), QStringLiteral("Muster, Anna 1 A")}));
}

TEST_F(KursstatistikTest, PlannedDatesFollowTheOccurrenceRule)
{
    // The same data set is filled again for each case, so the columns of the case before must not
    // remain.
    TClientDataSet p;
    // The cases build on each other, because each change stays in the database. After 16.03. is
    // cancelled, the end on 24.03. removes 30.03., and the end of the course on 20.03. then
    // removes 23.03. as well. Changing their order would change the expected columns.
    const struct
    {
        const char* what;
        std::function<void()> change;
        QStringList columns;
    } cases[] = {
        {"the whole month",
         [] {},
         {QStringLiteral("02.03 10:00"), QStringLiteral("09.03 10:00"), QStringLiteral("16.03 10:00"),
          QStringLiteral("23.03 10:00"), QStringLiteral("30.03 10:00")}},
        {"a cancelled Monday",
         [] { ausfall(Montag, 1, 2); },
         {QStringLiteral("02.03 10:00"), QStringLiteral("09.03 10:00"), QStringLiteral("23.03 10:00"),
          QStringLiteral("30.03 10:00")}},
        {"the interval ends",
         [] { exec(QStringLiteral("UPDATE tab_kurs_serien SET GueltigBis='2026-03-24'")); },
         {QStringLiteral("02.03 10:00"), QStringLiteral("09.03 10:00"), QStringLiteral("23.03 10:00")}},
        {"the course ends",
         [] { exec(QStringLiteral("UPDATE tab_kurse SET GueltigBis='2026-03-20'")); },
         {QStringLiteral("02.03 10:00"), QStringLiteral("09.03 10:00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // March has visits on two Mondays only; the later columns show that a weekly interval
        // lists its planned dates without any visit.
        FuelleKursstatistik(p, BerechneKursstatistik(conn(), 1, Montag, D(2026, 3, 1), D(2026, 3, 31)));
        EXPECT_EQ(spalten(p), c.columns);
    }
}

// For a daily interval only days with a visit become columns, or the thirteen months would fill
// the table. The two visits fall on 10 January of different years and have the same label, so they
// must not be merged into one column by that label.
TEST_F(KursstatistikTest, ADailyIntervalShowsItsVisitDaysAndKeepsTheYearsApart)
{
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-01"), 1080,
          1);
    visit("RR00000001", "2026-01-10", 2, QStringLiteral("TM00000002"));
    visit("RR00000001", "2027-01-10", 2, QStringLiteral("TM00000002"));
    TClientDataSet p;
    FuelleKursstatistik(
        p, BerechneKursstatistik(conn(), 1, QStringLiteral("TM00000002"), D(2026, 1, 1), D(2027, 1, 31)));
    EXPECT_EQ(spalten(p), (QStringList{QStringLiteral("10.01 18:00"), QStringLiteral("10.01 18:00")}));
    // Anna is not assigned to this interval, so both visits show S and each day counts 1/1. Bernd
    // has no visit here and gets no row.
    EXPECT_EQ(text(p),
              (QStringList{QStringLiteral(". . 1/1 TN 1/1 TN"), QStringLiteral("Muster, Anna 2 S S")}));
}

TEST_F(KursstatistikTest, TheFrameChoosesPaintsAndExports)
{
    // Ended on 28.02., before the fixed day 20.03., so this course is not a current one.
    kurs(QStringLiteral("KL00000002"), 1, QStringLiteral("Alt"), QStringLiteral("2026-01-01"),
         QStringLiteral("2026-02-28"));
    serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000002"), QStringLiteral("2026-01-05"), 600, 2,
          QStringLiteral("2026-02-23"));
    // Declared before the frame, so it is destroyed after it and can answer dialogs for as long as
    // the frame lives.
    ScriptedDialogs dialogs;
    TFRAME_Kursstatistik f;
    f.resize(1000, 600);
    f.AfterConstruction();
    f.show();
    QComboBox* intervalle = f.DBLookupComboBox_Kursintervalle;
    // The course that ended last month is listed only without "Nur aktuelle Kurse anzeigen".
    EXPECT_EQ(intervalle->count(), 2);
    // Entry 0 comes before the intervals; the Monday interval is entry 1, and the ended course
    // adds a third one.
    EXPECT_EQ(intervalle->itemText(1), QStringLiteral("Mo 10:00 Rücken - ab 02.03.2026"));
    f.CheckBox_NurAktuelle->click();
    EXPECT_EQ(intervalle->count(), 3);
    // Back to the current courses, so that index 1 below is the Monday interval again in the short
    // list.
    f.CheckBox_NurAktuelle->click();

    intervalle->setCurrentIndex(1);
    f.DateTimePicker_Von->SetDateTime(D(2026, 3, 2));
    f.DateTimePicker_Bis->SetDateTime(D(2026, 3, 15));
    f.ComboBox_AbfrageType->setCurrentIndex(1);
    // Changing the index from code does not send activated in Qt, so the signal that a user's
    // choice would send is given by hand. Interval and dates are set before, because this starts
    // the query.
    emit f.ComboBox_AbfrageType->activated(1);
    ASSERT_TRUE(f.ClientDataSet_Kursstatistik_KATNimZeitraum.Active());
    // The summary row is not counted: the grid has three rows, the label names the two
    // participants.
    EXPECT_EQ(f.StaticText_Anzahl_DS->text().simplified(),
              QStringLiteral("Ergebnis der Abfrage: 2 Datensätze"));

    // Columns Kunde, ATN, 02.03, 09.03; rows: summary, Bernd, Anna. Bernd's second Monday is "-".
    TOstraDevDbGrid& grid = *f.OstraDevDbGrid_Masterdata;
    ASSERT_EQ(grid.Columns().Count(), 4);
    EXPECT_EQ(grid.Columns()[2]->TitleCaption(), QStringLiteral("02.03 10:00"));
    EXPECT_EQ(grid.CellPaint(0, 2).CellText, QStringLiteral("1/2 TN"));
    EXPECT_EQ(grid.CellPaint(1, 3).CellText, QStringLiteral("-"));
    // "-" is a text, an expected participant who did not come, and such a cell keeps its normal
    // colour.
    EXPECT_NE(painted(grid, 1, 3), shade());

    // An empty cell is shaded: Carl came on the second Monday only.
    person("KN00000003", "Carl", "Clausen", "RR00000003");
    visit("RR00000003", "2026-03-09", 2);
    f.ExtRefreshExecute();
    // Clausen sorts between Beispiel and Muster, so Carl has row 2, counted from the summary row
    // 0. Column 2 is the first Monday, on which he has no visit.
    EXPECT_EQ(grid.CellPaint(2, 2).CellText, QString());
    EXPECT_EQ(painted(grid, 2, 2), shade());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("statistik.csv"));
    // The answer has to be ready before Export() opens the dialog.
    dialogs.AnswerSaveFile(file, 1, "Export Kursstatistik");
    f.Export();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("Clausen, Carl"))) << content.toStdString();
    // The second Monday's summary with Carl in it: the export contains the summary row and the
    // data after the refresh.
    EXPECT_TRUE(content.contains(QStringLiteral("2/3 TN"))) << content.toStdString();

    // Choosing entry 0 closes the data set, and the label changes with it instead of keeping the
    // old count.
    f.ComboBox_AbfrageType->setCurrentIndex(0);
    emit f.ComboBox_AbfrageType->activated(0);
    EXPECT_FALSE(f.ClientDataSet_Kursstatistik_KATNimZeitraum.Active());
    EXPECT_EQ(f.StaticText_Anzahl_DS->text().simplified(), QStringLiteral("Keine Datensätze verfügbar!"));
}

} // namespace
