/*
 * Tests a customer's course assignments: how their end and its kind are calculated, and how the
 * customer record lists, colours, deletes and creates them and derives the single course dates.
 * The calculation runs on an in-memory table; the other tests write prescriptions, courses,
 * intervals and assignments by SQL, open the record and compare the rows of its queries. An
 * assignment links a prescription to an interval of a course, so those rows have to exist before a
 * list is read. The hooks in KurszuordnungServices are shared by the whole program and are reset
 * after each test.
 */
#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/form_dlg_kurszuweisung.h"
#include "components/painting.h"
#include "customers/record/kurszuordnungfields.h"
#include "customers/record/kurszuordnunghook.h"
#include "platform/clientdataset.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>

namespace {

// The end of an assignment and its kind, and the weekday and time of its course.
TEST(Kurszuordnung, EarliestEndAndItsKind)
{
    const TDateTime kurstag = EncodeDate(2024, 3, 4) + 10.0 / 24; // Monday 10:00
    const TDateTime d1 = EncodeDate(2024, 3, 31), d2 = EncodeDate(2024, 6, 30), d3 = EncodeDate(2024, 5, 1);
    // NaN marks a missing end, because 0 is itself a valid TDateTime. It never compares equal,
    // even to itself, hence the isnan checks below.
    const TDateTime none = std::nan("");
    // The columns vo, ks, kuzu and kurs are the ends of the prescription or contract, the
    // interval, the assignment and the course; ted is the expected kind. The earliest day wins,
    // and on a tie the first in this order. With the interval ending on 31 March at 12:00 and the
    // assignment on 31 March at 0:00, the result is "KI", although the assignment's value is
    // smaller.
    const struct
    {
        const char* rkv;
        TDateTime vo, ks, kuzu, kurs;
        const char* ted;
        TDateTime bis;
    } cases[] = {
        {"RR00000001", d1, d2, none, none, "VO", d1},       // prescription ends first
        {"VG00000001", d1, d2, none, none, "VT", d1},       // the same end of a contract
        {"RR00000001", d2, d1, d3, none, "KI", d1},         // the interval
        {"RR00000001", none, d2, d3, none, "TN", d3},       // the assignment itself
        {"FR00000001", d2, d2, d2, d1, "KU", d1},           // the course
        {"RR00000001", d1, d1, d1, d1, "VO", d1},           // equal ends: the first in order
        {"RR00000001", none, d1 + 0.5, d1, none, "KI", d1}, // same day: the time does not count
        {"RR00000001", none, none, none, none, "--", none}, // no end at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ted);
        TMemTable table;
        table.FieldDefs().Add(QStringLiteral("RKV_ID"), ftString, 10);
        for (const char* name : {"Kurstag", "VOEnde", "KSEnde", "KuzuEnde", "Kursende"})
            table.FieldDefs().Add(QString::fromLatin1(name), ftDateTime);
        table.AddCalcField(QStringLiteral("GueltigBis"), ftDateTime);
        table.AddCalcField(QStringLiteral("TED"), ftString, 2);
        table.AddCalcField(QStringLiteral("Uhrzeit"), ftDateTime);
        table.AddCalcField(QStringLiteral("Tag"), ftString, 3);
        // Calculated fields have no stored value; this handler fills them, so it is in place
        // before the table is created and the record appended.
        table.OnCalcFields = [](TDataSet& ds) { CalcKurszuordnungFields(&ds); };
        table.CreateDataSet();
        // A missing end becomes an invalid QVariant and so a null field, not a date of zero.
        const auto date = [](TDateTime v) { return std::isnan(v) ? QVariant() : QVariant(ToQDateTime(v)); };
        // The values go by position: RKV_ID first, then the dates in the order of the loop that
        // defined them. The calculated fields are not part of the list.
        table.AppendRecord(
            {QString::fromLatin1(c.rkv), date(kurstag), date(c.vo), date(c.ks), date(c.kuzu), date(c.kurs)});
        EXPECT_EQ(table.FieldByName(QStringLiteral("TED")).AsString(), QString::fromLatin1(c.ted));
        if (std::isnan(c.bis))
            EXPECT_TRUE(table.FieldByName(QStringLiteral("GueltigBis")).IsNull());
        else
            EXPECT_EQ(table.FieldByName(QStringLiteral("GueltigBis")).AsDateTime(), c.bis);
        EXPECT_EQ(table.FieldByName(QStringLiteral("Tag")).AsString(), QStringLiteral("Mo"));
        // Uhrzeit keeps the complete moment including its date, not just the fraction 10/24, so
        // code that needs the bare time has to format or split it.
        EXPECT_DOUBLE_EQ(table.FieldByName(QStringLiteral("Uhrzeit")).AsDateTime(), kurstag);
    }
    CalcKurszuordnungFields(nullptr); // nothing to do, no crash
}

// Adds one customer, KN00000001, at location 1, and offers helpers that write the course tables
// directly. What they write reaches a record only when the record reads its queries again.
class KurseTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    }
    void TearDown() override
    {
        // A test may install a lambda that refers to its local variables; left in place, it would
        // be called by a later test after those variables are gone.
        KurszuordnungServices() = {};
        RecordTest::TearDown();
    }
    static void exec(const QString& sql) { Conn().ExecSQL(sql); }
    // A course with one interval; days are SQL date expressions.
    static void addKurs(const QString& kurs, const QString& serie, const QString& name, int intervall,
                        const QString& serieAb, int minute, const QString& serieBis = QStringLiteral("NULL"))
    {
        // The start of validity lies in 2020, well before the dates the tests use, so the course
        // itself does not limit any of them.
        exec(QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb) VALUES "
                            "('%1', 1, '%2', '2020-01-01')")
                 .arg(kurs, name));
        // The days go into the statement as they are, so a literal date brings its own quotes
        // while CURDATE() and NULL come without. The time counts minutes from midnight: 600 is
        // 10:00, and the interval ends 45 minutes later at 645, which is 10:45. The results below
        // show SerieIntervall 2 as weekly, 3 as two-weekly and 4 as four-weekly; 1 is used for the
        // daily course.
        exec(QStringLiteral(
                 "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, GueltigBis, "
                 "Zeit_Start, Zeit_Ende, SerieIntervall) VALUES ('%1', 1, '%2', %3, %4, %5, %6, %7)")
                 .arg(serie, kurs, serieAb, serieBis)
                 .arg(minute)
                 .arg(minute + 45)
                 .arg(intervall));
    }
    static void assign(const QString& rkv, const QString& serie, const QString& ab,
                       const QString& bis = QStringLiteral("NULL"))
    {
        // No columns are named, so the values depend on the column order of the table. An end of
        // NULL leaves the assignment itself open; it can still end with its prescription, interval
        // or course.
        exec(QStringLiteral("INSERT INTO tab_kurse_zuordnungen VALUES ('%1', 1, '%2', %3, %4)")
                 .arg(rkv, serie, ab, bis));
    }
    // Books a visit on prescription RR00000001. The interval is kept in a separate details row,
    // which is left out when no interval is given.
    static void visit(const QString& id, const QString& datum, int leistung, const QString& serie = QString())
    {
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('%1', 1, 'RR00000001', '%2', %3)")
                .arg(id, datum)
                .arg(leistung));
        if (!serie.isEmpty())
            exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_details VALUES ('%1', 1, '%2')")
                     .arg(id, serie));
    }
    // Reads the display text, so dates and times are compared as the user sees them. The loop
    // leaves the dataset at its end; a test that needs a certain current row has to move there
    // afterwards.
    static QStringList rows(TDataSet& ds, const QStringList& fields)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList row;
            for (const QString& f : fields)
                row << ds.FieldByName(f).DisplayText();
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }
    static QImage paint(TOstraDevDbGrid* grid)
    {
        // The image has the size of the viewport, so cell rectangles from the grid can be used on
        // it unchanged.
        QImage image(grid->viewport()->size(), QImage::Format_RGB32);
        grid->viewport()->render(&image);
        return image;
    }
    // The colour of a cell's text: its darkest pixel.
    static QColor textColour(const QImage& image, const QRect& rect)
    {
        // Antialiasing blends the edges of letters with the background, so the darkest pixel comes
        // closest to the real text colour. The search starts at white, which is what an empty cell
        // on a white background returns.
        QColor best = Qt::white;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (qGray(image.pixel(x, y)) < qGray(best.rgb()))
                    best = QColor(image.pixel(x, y));
        return best;
    }
};

} // namespace

// The week's course dates of the customer's assignments: one per occurrence of a weekly,
// two-weekly and four-weekly interval within every validity, none of a daily one, each with
// the code of the visit at that moment.
TEST_F(KurseTest, CourseDatesFollowTheIntervalAndShowTheVisitsCode)
{
    // The prescription is valid from 4 to 31 March 2024, which is narrower than the period asked
    // for below and therefore limits the dates.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "GueltigAb, GueltigBis) VALUES ('RR00000001', 1, 'KN00000001', 1, '2024-03-01', "
        "'2024-03-04', '2024-03-31')"));
    addKurs(QStringLiteral("KL00000001"), QStringLiteral("TM00000001"), QStringLiteral("Wöchentlich"), 2,
            QStringLiteral("'2024-01-01'"), 600);
    // Counted from Tuesday 2 January in steps of 14 days, the occurrences in March are the 12th
    // and the 26th.
    addKurs(QStringLiteral("KL00000002"), QStringLiteral("TM00000002"), QStringLiteral("Zweiwöchentlich"), 3,
            QStringLiteral("'2024-01-02'"), 840);
    // Steps of 28 days from 3 January give 31 January, 28 February and 27 March. The February date
    // is inside the period of the pickers but before the assignment starts, so only 27 March may
    // appear.
    addKurs(QStringLiteral("KL00000003"), QStringLiteral("TM00000003"), QStringLiteral("Vierwöchentlich"), 4,
            QStringLiteral("'2024-01-03'"), 540);
    addKurs(QStringLiteral("KL00000004"), QStringLiteral("TM00000004"), QStringLiteral("Täglich"), 1,
            QStringLiteral("'2024-01-04'"), 480);
    for (const char* serie : {"TM00000001", "TM00000002", "TM00000003", "TM00000004"})
        assign(QStringLiteral("RR00000001"), QString::fromLatin1(serie), QStringLiteral("'2024-03-04'"));
    // With the matching interval in the details, Leistung 2 shows as "A", 128 as "E" and 1 as "K".
    visit(QStringLiteral("BV00000001"), QStringLiteral("2024-03-04 10:00"), 2, QStringLiteral("TM00000001"));
    visit(QStringLiteral("BV00000002"), QStringLiteral("2024-03-11 10:00"), 128,
          QStringLiteral("TM00000001"));
    // Booked without its details row: a visit all the same, of no known interval.
    visit(QStringLiteral("BV00000003"), QStringLiteral("2024-03-18 10:00"), 2);
    visit(QStringLiteral("BV00000004"), QStringLiteral("2024-03-12 14:00"), 1, QStringLiteral("TM00000002"));
    // The moment is an occurrence of TM00000002, but the details name TM00000001; the expected row
    // shows "?" for it.
    visit(QStringLiteral("BV00000005"), QStringLiteral("2024-03-26 14:00"), 129,
          QStringLiteral("TM00000001"));
    visit(QStringLiteral("BV00000006"), QStringLiteral("2024-03-27 09:00"), 2, QStringLiteral("TM00000003"));

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    record->DateTimePicker_KurstermineVon->setDate(QDate(2024, 2, 26));
    record->DateTimePicker_KurstermineBis->setDate(QDate(2024, 4, 14));
    // Closing the query makes sure that the rows checked below come from the page change and not
    // from an earlier load.
    record->ADOQuery_Kunde_Kurstermine->Close();
    // The dates are read again when their page is shown.
    record->TabSet_Kunde_Kurse->setCurrentIndex(1);
    EXPECT_EQ(record->OstraDevPanelControl_Kunde_Kurse->currentWidget(),
              record->OstraDevPCPanel_Kunde_Kurse_Termine);
    ASSERT_TRUE(record->ADOQuery_Kunde_Kurstermine->Active());
    // Monday 25 March has no visit and shows "-", unlike the "?" of a visit that cannot be
    // matched. 1 and 8 April are inside the period but after the end of the prescription, so they
    // are missing.
    EXPECT_EQ(rows(*record->ADOQuery_Kunde_Kurstermine,
                   {QStringLiteral("Tag"), QStringLiteral("TNDatum"), QStringLiteral("Uhrzeit"),
                    QStringLiteral("Bezeichnung"), QStringLiteral("Anwesenheit")}),
              QStringList({QStringLiteral("Mo|04.03.2024|10:00|Wöchentlich|A"),
                           QStringLiteral("Mo|11.03.2024|10:00|Wöchentlich|E"),
                           QStringLiteral("Di|12.03.2024|14:00|Zweiwöchentlich|K"),
                           QStringLiteral("Mo|18.03.2024|10:00|Wöchentlich|?"),
                           QStringLiteral("Mo|25.03.2024|10:00|Wöchentlich|-"),
                           QStringLiteral("Di|26.03.2024|14:00|Zweiwöchentlich|?"),
                           QStringLiteral("Mi|27.03.2024|09:00|Vierwöchentlich|A")}));

    // Another period follows its pickers.
    record->DateTimePicker_KurstermineVon->setDate(QDate(2024, 3, 25));
    // Both days count as part of the period: 25 March gives the weekly date and 26 March the
    // two-weekly one.
    record->DateTimePicker_KurstermineBis->setDate(QDate(2024, 3, 26));
    EXPECT_EQ(record->ADOQuery_Kunde_Kurstermine->RecordCount(), 2);
}

// A cancelled course date is not one of the customer's dates; a cancellation of the same interval
// id at another location cancels nothing here. The dates page is opened by a click on its tab.
TEST_F(KurseTest, ACancelledCourseDateIsNotAmongTheCustomersDates)
{
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "GueltigAb, GueltigBis) VALUES ('RR00000001', 1, 'KN00000001', 1, '2024-03-01', "
        "'2024-03-04', '2024-03-31')"));
    // Mondays from 1 January 2024: 11 March is occurrence 10, 18 March occurrence 11.
    addKurs(QStringLiteral("KL00000001"), QStringLiteral("TM00000001"), QStringLiteral("Rücken"), 2,
            QStringLiteral("'2024-01-01'"), 600);
    assign(QStringLiteral("RR00000001"), QStringLiteral("TM00000001"), QStringLiteral("'2024-03-04'"));
    // SeriePos counts from zero: 1 January is 0, and ten weeks later, 11 March, is 10. The second
    // row has position 11 at location 2 and would remove 18 March if the location were not
    // compared.
    exec(QStringLiteral("INSERT INTO tab_kurse_serienex (QuellTermin_ID, Standort_ID, SeriePos) VALUES "
                        "('TM00000001', 1, 10), ('TM00000001', 2, 11)"));

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    window->resize(1280, 960);
    window->show();
    // The click below goes to a position on the tab bar, so the window must be shown and laid out
    // before tabRect gives a usable place.
    QCoreApplication::processEvents();
    record->DateTimePicker_KurstermineVon->setDate(QDate(2024, 3, 4));
    record->DateTimePicker_KurstermineBis->setDate(QDate(2024, 3, 24));
    record->ADOQuery_Kunde_Kurstermine->Close();
    QTabBar* tabs = record->TabSet_Kunde_Kurse;
    ASSERT_TRUE(tabs->isVisible());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(record->ADOQuery_Kunde_Kurstermine->Active());
    // The period holds the Mondays 4, 11 and 18 March; only the 11th is cancelled at this
    // location.
    EXPECT_EQ(
        rows(*record->ADOQuery_Kunde_Kurstermine, {QStringLiteral("TNDatum"), QStringLiteral("Bezeichnung")}),
        QStringList({QStringLiteral("04.03.2024|Rücken"), QStringLiteral("18.03.2024|Rücken")}));
}

// The customer's assignments: the active ones by default, every one on request; an assignment
// of one day green, an ended one grey, a running one black; Ctrl+Delete deletes with the right.
TEST_F(KurseTest, AssignmentsAreListedColouredAndDeletedWithTheRight)
{
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "GueltigAb, GueltigBis) VALUES ('RR00000001', 1, 'KN00000001', 1, CURDATE() - INTERVAL 90 DAY, "
        "CURDATE() - INTERVAL 60 DAY, CURDATE() + INTERVAL 60 DAY)"));
    // The list orders by the weekday of the assignment's start, then by the course time: every
    // assignment starts on today's weekday, so the times give the order whatever day it is.
    addKurs(QStringLiteral("KL00000001"), QStringLiteral("TM00000001"), QStringLiteral("Montagskurs"), 2,
            QStringLiteral("'2020-01-06'"), 600);
    // The interval ended yesterday, so this assignment has ended although its prescription runs
    // for another 60 days.
    addKurs(QStringLiteral("KL00000002"), QStringLiteral("TM00000002"), QStringLiteral("Dienstagskurs"), 2,
            QStringLiteral("'2020-01-07'"), 660, QStringLiteral("CURDATE() - INTERVAL 1 DAY"));
    addKurs(QStringLiteral("KL00000003"), QStringLiteral("TM00000003"), QStringLiteral("Mittwochskurs"), 2,
            QStringLiteral("'2020-01-08'"), 720);
    // 49 days are seven whole weeks, which puts the start on today's weekday, as 7 days ahead does
    // for the third assignment.
    assign(QStringLiteral("RR00000001"), QStringLiteral("TM00000001"),
           QStringLiteral("CURDATE() - INTERVAL 49 DAY"));
    assign(QStringLiteral("RR00000001"), QStringLiteral("TM00000002"),
           QStringLiteral("CURDATE() - INTERVAL 49 DAY"));
    // Start and end are the same day, a week ahead. That is earlier than the end of the
    // prescription in 60 days, so the kind becomes "TN".
    assign(QStringLiteral("RR00000001"), QStringLiteral("TM00000003"),
           QStringLiteral("CURDATE() + INTERVAL 7 DAY"), QStringLiteral("CURDATE() + INTERVAL 7 DAY"));

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    TADOQuery& list = *record->ADOQuery_Kunde_Kurszuordnungen;
    ASSERT_TRUE(list.Active()); // loaded with the customer, who has assignments
    EXPECT_TRUE(record->CheckBox_ShowKuzuAktive->isChecked());
    // The filter hides only what has ended: the one-day assignment lies in the future and is still
    // listed as active.
    EXPECT_EQ(rows(list, {QStringLiteral("Bezeichnung"), QStringLiteral("TED")}),
              QStringList({QStringLiteral("Montagskurs|VO"), QStringLiteral("Mittwochskurs|TN")}));
    // Clearing the box reads the list again. The added row takes its place by time, 11:00 between
    // 10:00 and 12:00, and shows "KI" because its interval ended first.
    record->CheckBox_ShowKuzuAktive->click();
    EXPECT_EQ(rows(list, {QStringLiteral("Bezeichnung"), QStringLiteral("TED")}),
              QStringList({QStringLiteral("Montagskurs|VO"), QStringLiteral("Dienstagskurs|KI"),
                           QStringLiteral("Mittwochskurs|TN")}));

    window->show();
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Kunde_Kurszuordnugen;
    // The window's first size leaves the list one row; here it gets room for its three.
    grid->setMinimumHeight(grid->TitleRowHeight() + 4 * grid->DefaultRowHeight());
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid->isVisible());
    list.Last(); // the selection stays off the rows looked at
    QCoreApplication::processEvents();
    const QImage image = paint(grid);
    // This is the index among the grid's columns. GridColOfColumn turns it into a grid column and
    // FixedRows skips the title, so row 0 is the first record.
    const int name = 2;
    const auto colour = [&](int row) {
        return textColour(image, grid->CellRect(grid->GridColOfColumn(name), grid->FixedRows() + row));
    };
    EXPECT_LT(qGray(colour(0).rgb()), 0x30);                          // running: black
    // The darkest pixel need not reach the exact mixed colour, hence the tolerance of 12. The
    // limits 0x30 for black and 0x40 for grey do not overlap, so no single colour could pass as
    // both.
    const QColor grey = ToQColor(MixColors(clWindowText, clBtnFace)); // ended: half-way
    EXPECT_NEAR(qGray(colour(1).rgb()), qGray(grey.rgb()), 12);
    EXPECT_GT(qGray(colour(1).rgb()), 0x40);

    // The one-day assignment, row 2, is current: moved off it, it paints green.
    list.First();
    QCoreApplication::processEvents();
    const QColor green =
        textColour(paint(grid), grid->CellRect(grid->GridColOfColumn(name), grid->FixedRows() + 2));
    // In grey or black text the three channels are about equal; a lead of more than 50 over both
    // red and blue needs a real green.
    EXPECT_GT(green.green(), green.red() + 50);
    EXPECT_GT(green.green(), green.blue() + 50);

    // Without the right nothing is deleted; with it Ctrl+Delete asks and deletes the current one.
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    // The user is no administrator in either attempt, so the two differ only in the rights. 0x0F
    // sets the four lowest bits and is refused, while 0x10 sets just the next one and is enough.
    user.b_istAdmin = false;
    user.Loeschrechte = TLoeschrechte::FromBits(0x0F);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Sie haben nicht die nötigen Rechte um diese Kurszuordnung zu löschen!");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kurse_zuordnungen")), QStringLiteral("3"));
    user.Loeschrechte = TLoeschrechte::FromBits(0x10);
    // Deletion takes the current row, so the cursor goes to Montagskurs; that is why TM00000002
    // and TM00000003 are the ones left.
    list.First();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Diese Kurszuordnung löschen?");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(
        value(QStringLiteral("SELECT GROUP_CONCAT(Serien_ID ORDER BY Serien_ID) FROM tab_kurse_zuordnungen")),
        QStringLiteral("TM00000002,TM00000003"));
    // The open list has to drop the row too, not only the table.
    EXPECT_EQ(list.RecordCount(), 2);
}

// "Kurszuordnung vornehmen" works on the prescription or contract list that has the focus,
// through the course module's dialog; without that module the user is told so.
TEST_F(KurseTest, AssignmentDialogOpensForTheFocusedPrescriptionRow)
{
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    // The prescription is written after the record was opened, so its list has to be loaded
    // explicitly before the grid has a row to work on.
    exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                        "Ausstellungsdatum, FormVersion) VALUES ('FR00000007', 1, 'KN00000001', 2, "
                        "'2025-01-02', 2)"));
    ASSERT_TRUE(record->Load_KundeRezepte(QStringLiteral("KN00000001")));
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Rezepte_Aktuell;
    ASSERT_EQ(record->ClientDataSet_Kunde_Rezepte_aktiv.RecordCount(), 1);

    window->resize(1280, 960);
    window->show();
    // A widget takes the keyboard focus only while it is visible in an active window, so the page
    // is shown, enabled and made current before the grid is focused.
    record->PageControl_Kunde->setTabVisible(
        record->PageControl_Kunde->indexOf(record->TabSheet_Kunde_Rezepte), true);
    record->PageControl_Kunde->setTabEnabled(
        record->PageControl_Kunde->indexOf(record->TabSheet_Kunde_Rezepte), true);
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Rezepte);
    window->activateWindow();
    QCoreApplication::processEvents();
    record->OstraDevDbGrid_Kunde_Dokumente->setFocus();
    // The action is updated when the context menu is about to show. Emitting the signal runs that
    // update without opening a menu. The document list has the focus here, so the action must be
    // off.
    emit record->PopupMenu_Frame_Context->aboutToShow();
    EXPECT_FALSE(record->Action_Load_DLGKuzu->isEnabled());

    grid->setFocus();
    QCoreApplication::processEvents();
    // Without this check, a grid that failed to get the focus would look like an error in the
    // enabling of the action.
    ASSERT_TRUE(grid->hasFocus());
    emit record->PopupMenu_Frame_Context->aboutToShow();
    EXPECT_TRUE(record->Action_Load_DLGKuzu->isEnabled());
    {
        // No ShowKurszuweisung is installed at this point, so the action reports the dialog as
        // unavailable.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "\"Kurszuordnung\" ist noch nicht verfügbar!");
        record->Action_Load_DLGKuzu->trigger();
        dialogs.VerifyAllUsed();
    }
    QStringList asked;
    // With the hook installed, the same action passes the row on: its id, the customer, the kind
    // of prescription, 2 from RezeptArtID, and the location, all as strings.
    KurszuordnungServices().ShowKurszuweisung = [&](QWidget* owner, const QString& id, const QString& kunde,
                                                    const QString& art, const QString& standort) {
        EXPECT_EQ(owner, record);
        asked << id << kunde << art << standort;
        return true;
    };
    record->Action_Load_DLGKuzu->trigger();
    EXPECT_EQ(asked, QStringList({QStringLiteral("FR00000007"), QStringLiteral("KN00000001"),
                                  QStringLiteral("2"), QStringLiteral("1")}));
}

// An assignment saved in the course dialogs of this program shows in the open record of its
// customer at once; another customer's open record is not read again.
TEST_F(KurseTest, AnAssignmentSavedInTheCourseDialogsShowsInTheOpenRecord)
{
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Eva"), QStringLiteral("Frau"));
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, Ausstellungsdatum, "
        "GueltigAb, GueltigBis, DurchfuehrungProWoche) VALUES ('RR00000001', 1, 'KN00000001', 1, 20, "
        "'2020-01-01', '2020-01-01', CURDATE() + INTERVAL 300 DAY, 2), ('RR00000002', 1, 'KN00000002', 1, "
        "20, "
        "'2020-01-01', '2020-01-01', CURDATE() + INTERVAL 300 DAY, 2)"));
    // Weekly on today's weekday.
    addKurs(QStringLiteral("KL00000001"), QStringLiteral("TM00000001"), QStringLiteral("Rücken"), 2,
            QStringLiteral("CURDATE() - INTERVAL 70 DAY"), 600);
    addKurs(QStringLiteral("KL00000002"), QStringLiteral("TM00000002"), QStringLiteral("Kraft"), 2,
            QStringLiteral("CURDATE() - INTERVAL 70 DAY"), 720);
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* other = open(QStringLiteral("KN00000002"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(other, nullptr);
    // Tells a list that was never opened from one that is open but empty. Both records start
    // unopened, as neither customer has an assignment when the record is opened.
    const auto listed = [&](TFRAME_Kundenstammdaten_OstraDevCtrl* r) {
        TADOQuery& list = *r->ADOQuery_Kunde_Kurszuordnungen;
        return list.Active() ? rows(list, {QStringLiteral("RKV_ID"), QStringLiteral("Bezeichnung")})
                             : QStringList{QStringLiteral("<not loaded>")};
    };
    ASSERT_EQ(listed(record), QStringList{QStringLiteral("<not loaded>")});
    // Made elsewhere: the other record shows it after F5 only.
    assign(QStringLiteral("RR00000002"), QStringLiteral("TM00000002"), QStringLiteral("CURDATE()"));

    // No answers are scripted, because none of the following steps is expected to ask or report
    // anything.
    ScriptedDialogs dialogs;
    {
        TFORM_DLG_KURSZUWEISUNG dlg;
        ASSERT_TRUE(dlg.Load_Kurszuweisung(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"),
                                           QStringLiteral("1"), QStringLiteral("1")));
        dlg.show();
        QCoreApplication::processEvents();
        TOstraDevDbGrid& dates = *dlg.OstraDevDbGrid_Kursintervalle;
        ASSERT_TRUE(dates.DataSet()->Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000001")));
        // RecNo counts from 1 and grid rows from 0. The cell is found this way only while the grid
        // is not scrolled.
        const int row = dates.DataSet()->RecNo() - 1;
        QTest::mouseClick(dates.viewport(), Qt::LeftButton, {},
                          dates.CellRect(dates.GridColOfColumn(3), dates.FixedRows() + row).center());
        // The first button creates the assignment in the dialog and the second applies it; the
        // open record is checked after both, while the dialog still exists.
        QTest::mouseClick(dlg.Button_NeueKurszuordnung, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Uebernehmen, Qt::LeftButton);
        EXPECT_EQ(listed(record), QStringList{QStringLiteral("RR00000001|Rücken")});
        EXPECT_EQ(listed(other), QStringList{QStringLiteral("<not loaded>")});
    }

    // The participant assignment of the course date adds the other customer.
    TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN teilnehmer;
    ASSERT_TRUE(teilnehmer.Load_KursAndIntervall(1, true, QStringLiteral("KL00000001"),
                                                 QStringLiteral("TM00000001"), 1, true, false, false, true));
    teilnehmer.show();
    teilnehmer.ComboBox_Kategorie->setCurrentIndex(teilnehmer.ComboBox_Kategorie->findData(1));
    // Locate moves the current record of each list. The button for adding then works on customer
    // KN00000002 with prescription RR00000002.
    ASSERT_TRUE(
        teilnehmer.ADOQuery_Kurs_Kunden->Locate(QStringLiteral("Kunden_ID"), QStringLiteral("KN00000002")));
    ASSERT_TRUE(teilnehmer.ADOQuery_Kunde_Leistungen->Locate(QStringLiteral("Rezept_ID"),
                                                             QStringLiteral("RR00000002")));
    QTest::mouseClick(teilnehmer.Button_Hinzufuegen, Qt::LeftButton);
    QTest::mouseClick(teilnehmer.Button_Uebernehmen, Qt::LeftButton);
    // Reading the record again also brings in "Kraft", written by SQL earlier. "Rücken" at 10:00
    // comes before it at 12:00. The first customer's record keeps its single row.
    EXPECT_EQ(listed(other),
              (QStringList{QStringLiteral("RR00000002|Rücken"), QStringLiteral("RR00000002|Kraft")}));
    EXPECT_EQ(listed(record), QStringList{QStringLiteral("RR00000001|Rücken")});
    dialogs.VerifyAllUsed();
}

// The customer's course dates in a period typed as users do: over the week's dates after Ctrl+A,
// Home and a click into the month, each left with Tab.
TEST_F(KurseTest, TheCourseDatesOfATypedPeriodAreListed)
{
    // The prescription runs until 30 April, so here the typed period decides which Mondays are
    // listed, not the validity.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "GueltigAb, GueltigBis) VALUES ('RR00000001', 1, 'KN00000001', 1, '2024-03-01', "
        "'2024-03-04', '2024-04-30')"));
    // Mondays from 1 January 2024.
    addKurs(QStringLiteral("KL00000001"), QStringLiteral("TM00000001"), QStringLiteral("Rücken"), 2,
            QStringLiteral("'2024-01-01'"), 600);
    assign(QStringLiteral("RR00000001"), QStringLiteral("TM00000001"), QStringLiteral("'2024-03-04'"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    window->resize(1280, 960);
    window->show();
    // Keys are sent to the widget with the focus, and there is one only while the window is
    // active.
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    QTabBar* tabs = record->TabSet_Kunde_Kurse;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    const auto listed = [&] {
        return rows(*record->ADOQuery_Kunde_Kurstermine, {QStringLiteral("TNDatum")}).join(QLatin1Char(' '));
    };
    TypeIntoDateField(record->DateTimePicker_KurstermineVon, TypeStart::CtrlA, QStringLiteral("04.03.2024"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // This date is typed without its dots, unlike the first, and must be understood as 18 March
    // all the same.
    TypeIntoDateField(record->DateTimePicker_KurstermineBis, TypeStart::Home, QStringLiteral("18032024"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(listed(), QStringLiteral("04.03.2024 11.03.2024 18.03.2024"));
    // Position 4 of "18.03.2024" lies in the month, so typing "04" changes only that part and
    // gives 18 April. The list then runs on to Monday 15 April; the 22nd is already outside.
    TypeIntoDateField(record->DateTimePicker_KurstermineBis, TypeStart::Click, QStringLiteral("04"), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(listed(), QStringLiteral("04.03.2024 11.03.2024 18.03.2024 25.03.2024 01.04.2024 08.04.2024 "
                                       "15.04.2024"));
}
