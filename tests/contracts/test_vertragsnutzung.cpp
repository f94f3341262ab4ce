// How many uses of a contract service are left in its current period: the period of each kind
// (a week is the ISO week, also across New Year), the count, and the details view of the customer
// record that shows it, used-up services in red.
#include "components/grid/ostradevdbgrid.h"
#include "contracts/contractmodules.h"
#include "contracts/frame_vertrag_details.h"
#include "contracts/vertragsnutzung.h"
#include "contracttesthelpers.h"
#include "customers/record/vertragsaktionen.h"
#include "modelfixture.h"

#include <QImage>
#include <QLabel>

namespace {

// Each database test writes a contract, its service slots and its visits, loads the details frame
// and reads back what the frame paints. The loaded query supplies the usage text, and the rendered
// pixels supply the colour, so both the counting and the drawing are covered. The two plain tests
// below need no database and check the period and text functions directly.
class VertragNutzungTest : public ModelTest
{
protected:
    // RegisterContractModules in the last test installs a factory that outlives the test. Unless
    // it is taken out here, a later test in the same process would get the contracts' view where
    // it expects the placeholder.
    void TearDown() override
    {
        SetVertragDetailsFactory({});
        ModelTest::TearDown();
    }
    // A contract service in a slot with its count per period.
    static void addSlot(int slot, int dienstleistung, int dpz, const char* art)
    {
        // The slot always belongs to contract VG00000001 at location 1, so a test has to create
        // that contract itself; dpz is the number of uses allowed per period of kind art.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID,"
                 " Dienstleistung_ID, Typ, DPZ, DPZ_Art) VALUES ('VG00000001', 1, %1, %2, 2, %3, '%4')")
                 .arg(slot)
                 .arg(dienstleistung)
                 .arg(dpz)
                 .arg(QLatin1String(art)));
    }
    // Runs on across the tests of one process, so visit ids stay distinct even if rows of an
    // earlier test were still there.
    static int visitNumber;
    // Bit n of mask marks a use of service n: 2 is service 1, and 2 | 8 is services 1 and 3. Slot
    // and service numbers are the same throughout these tests.
    static void visit(const char* when, int mask, const char* contract = "VG00000001")
    {
        // Pads the number to eight digits, as in BV00000001. The array is a named local because
        // constData() points into it until addVisit returns.
        const QByteArray id = QStringLiteral("BV%1").arg(++visitNumber, 8, 10, QLatin1Char('0')).toLatin1();
        addVisit(id.constData(), contract, when, mask);
    }
    // The grid's rows: "usage text" and whether it is drawn red, by painting the view.
    static QStringList shown(TFrame_Vertrag_Details& view)
    {
        view.resize(600, 300);
        view.show();
        // Lets the pending show and layout events run, so that the viewport size and cell
        // rectangles read below are final.
        QCoreApplication::processEvents();
        TOstraDevDbGrid* grid = view.OstraDevDbGrid_Leistungen;
        // The two columns take 480 of the 600 pixels, which leaves the usage column inside the
        // painted area where its pixels can be read.
        grid->Columns()[0]->SetWidth(180);
        grid->Columns()[1]->SetWidth(300);
        QImage image(grid->viewport()->size(), QImage::Format_RGB32);
        TADOQuery& q = view.ADOQuery_Leistungen;
        // The current row is drawn selected; it is moved past the rows looked at.
        q.Last();
        q.Next();
        grid->viewport()->render(&image);
        QStringList out;
        for (int row = 0; row < q.RecordCount(); ++row) {
            // Data row 0 lies below the fixed title rows, and the column index is translated to
            // the grid's own numbering, so the rectangle is that of the usage text.
            const QRect cell = grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows() + row);
            int red = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    // A pixel is red when its red part is above 90 and more than twice both green
                    // and blue. Black text fails this, and so does a pale edge pixel such as
                    // (255,128,128), since 255 is not above 256; (255,100,100) passes. One such
                    // pixel marks the row.
                    red += qRed(p) > 90 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p) ? 1 : 0;
                }
            out << q.RowValue(row, q.FieldByName(QStringLiteral("Dienstleistung"))).toString() +
                       QStringLiteral(": ") +
                       q.RowValue(row, q.FieldByName(QStringLiteral("Durchfuehrungen"))).toString() +
                       (red > 0 ? QStringLiteral(" (rot)") : QString());
        }
        return out;
    }
};

int VertragNutzungTest::visitNumber = 0;

} // namespace

TEST(VertragNutzung, ThePeriodOfEachKind)
{
    const struct
    {
        const char* art;
        TDateTime day;
        // The expected return value: whether uses of this kind are counted at all. True with two
        // null dates, as for Einheiten, means counting over the whole contract; false means there
        // is nothing to count.
        bool counts;
        // Both days belong to the period: the week of Wednesday 18 June 2025 runs from Monday 16
        // to Sunday 22, and a one-day period has the same day twice.
        TDateTime von, bis;
    } cases[] = {
        {"Tag", D(2025, 6, 18), true, D(2025, 6, 18), D(2025, 6, 18)},
        {"Woche", D(2025, 6, 18), true, D(2025, 6, 16), D(2025, 6, 22)},
        {"woche", D(2025, 6, 22), true, D(2025, 6, 16), D(2025, 6, 22)},
        // ISO weeks across New Year stay one week.
        {"Woche", D(2021, 1, 1), true, D(2020, 12, 28), D(2021, 1, 3)},
        {"Woche", D(2025, 12, 31), true, D(2025, 12, 29), D(2026, 1, 4)},
        {"Monat", D(2024, 2, 10), true, D(2024, 2, 1), D(2024, 2, 29)},
        {"Einheiten", D(2024, 2, 10), true, NullDate, NullDate},
        {"Flatrate", D(2024, 2, 10), false, NullDate, NullDate},
        {"Quartal", D(2024, 2, 10), false, NullDate, NullDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.art << " " << text(c.day).toStdString());
        TDateTime von = 0, bis = 0;
        EXPECT_EQ(NutzungsZeitraum(QString::fromLatin1(c.art), c.day, von, bis), c.counts);
        EXPECT_EQ(text(von), text(c.von));
        EXPECT_EQ(text(bis), text(c.bis));
    }
}

TEST(VertragNutzung, TheUsageText)
{
    const struct
    {
        const char* art;
        const char* words;
        // Uses left are dpz minus used, so 2 and 1 give "noch 1 von 2", and the text turns red
        // once nothing is left. A flat rate ignores both numbers, while an empty wording is red
        // even with a use left.
        int dpz, used;
        const char* text;
        bool red;
    } cases[] = {
        {"Woche", "in der Woche", 2, 1, "noch 1 von 2 in der Woche", false},
        {"Woche", "in der Woche", 2, 2, "noch 0 von 2 in der Woche", true},
        {"Flatrate", "Flatrate", 0, 40, "Flatrate", false},
        {"Monat", "", 1, 0, "fehlende Intervallangabe", true},
    };
    for (const auto& c : cases) {
        const QString art = QString::fromLatin1(c.art);
        const QString words = QString::fromLatin1(c.words);
        EXPECT_EQ(VertragDurchfuehrungenText(art, words, c.dpz, c.used), QString::fromLatin1(c.text));
        EXPECT_EQ(VertragDurchfuehrungenRot(art, words, c.dpz, c.used), c.red) << c.text;
    }
}

// Monday: last Sunday's visit is last week's; each service counts only the visits with its bit.
TEST_F(VertragNutzungTest, TheDetailsShowWhatIsLeftOfEachService)
{
    // Pins today to a Monday, so the current week is 16 to 22 June and the visit of the 15th falls
    // just outside it.
    setToday("2025-06-16");
    addContract("VG00000001", "2025-01-01", nullptr);
    addContract("VG00000002", "2025-01-01", nullptr);
    addSlot(1, 1, 2, "Woche");
    addSlot(2, 2, 0, "Flatrate");
    addSlot(3, 3, 1, "Monat");
    addSlot(4, 4, 10, "Einheiten");
    addSlot(5, 5, 1, "Tag");
    // Without its wording the monthly service shows the missing-interval notice in red, although
    // its period can still be worked out.
    exec(QStringLiteral("DELETE FROM tab_intervalle_bez WHERE Intervall_Art = 'Monat'"));
    visit("2025-06-15 18:00:00", 2);
    visit("2025-06-16 08:00:00", 2 | 8);
    // Units have no period, so this January visit counts together with the one in June: 10 - 2
    // leaves 8.
    visit("2025-01-10 10:00:00", 16);
    // Uses up the daily service (bit 32), while bit 4 changes nothing for the flat rate.
    visit("2025-06-16 09:00:00", 16 | 32 | 4);
    // Same service and same week but another contract, so it must not lower the first contract's
    // count.
    visit("2025-06-16 10:00:00", 2, "VG00000002");

    TFrame_Vertrag_Details view;
    ASSERT_TRUE(view.Load_Vertrag_Details(QStringLiteral("VG00000001"), 1));
    EXPECT_EQ(shown(view), (QStringList{QStringLiteral("1. Gerätetraining: noch 1 von 2 in der Woche"),
                                        QStringLiteral("2. Kursangebot: Flatrate"),
                                        QStringLiteral("3. Sauna: fehlende Intervallangabe (rot)"),
                                        QStringLiteral("4. Schwimmen: noch 8 von 10 Einheiten insgesamt"),
                                        QStringLiteral("5. Rückenschule: noch 0 von 1 am Tag (rot)")}));
    EXPECT_EQ(VertragLeistungNutzung(conn(), QStringLiteral("VG00000001"), 1, 1, QStringLiteral("Woche"),
                                     EncodeDate(2025, 6, 16)),
              1);
    // The deleted wording affects only the display: the visit with bit 8 is still counted for
    // June.
    EXPECT_EQ(VertragLeistungNutzung(conn(), QStringLiteral("VG00000001"), 1, 3, QStringLiteral("Monat"),
                                     EncodeDate(2025, 6, 16)),
              1);

    // Two days after the pinned today, yet it counts, because the whole week is searched and not
    // just the days up to today. Loading again into the same view must show the new count.
    visit("2025-06-18 08:00:00", 2);
    ASSERT_TRUE(view.Load_Vertrag_Details(QStringLiteral("VG00000001"), 1));
    EXPECT_EQ(shown(view).first(), QStringLiteral("1. Gerätetraining: noch 0 von 2 in der Woche (rot)"));
}

// The week that crosses New Year is one week: Monday 28 December counts on Friday 1 January.
TEST_F(VertragNutzungTest, AWeekAcrossNewYearIsOneWeek)
{
    setToday("2021-01-01");
    addContract("VG00000001", "2020-01-01", nullptr);
    addSlot(1, 1, 3, "Woche");
    addSlot(2, 2, 5, "Monat");
    // Mask 6 is 2 | 4, a use of both services. This Sunday ends the week before, so only the
    // visits of the 28th and 31st count for the weekly service: 3 - 2 = 1. The monthly one looks
    // at January alone and keeps all 5.
    visit("2020-12-27 10:00:00", 6);
    visit("2020-12-28 10:00:00", 6);
    visit("2020-12-31 10:00:00", 6);
    TFrame_Vertrag_Details view;
    ASSERT_TRUE(view.Load_Vertrag_Details(QStringLiteral("VG00000001"), 1));
    EXPECT_EQ(shown(view), (QStringList{QStringLiteral("1. Gerätetraining: noch 1 von 3 in der Woche"),
                                        QStringLiteral("2. Kursangebot: noch 5 von 5 im Monat")}));
    // The function returns the uses made, here 2, and not the uses left.
    EXPECT_EQ(VertragLeistungNutzung(conn(), QStringLiteral("VG00000001"), 1, 1, QStringLiteral("Woche"),
                                     EncodeDate(2021, 1, 1)),
              2);
}

// The customer record's details view: a notice until the contracts install theirs.
TEST_F(VertragNutzungTest, TheRecordsDetailsHook)
{
    // Owns both views created below through the Qt parent link, so neither is deleted by hand.
    QWidget parent;
    TVertragDetailsView* placeholder = CreateVertragDetailsView(&parent);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->Widget()->parent(), &parent);
    EXPECT_FALSE(placeholder->Load_Vertrag_Details(QStringLiteral("VG00000001"), 1));
    auto* notice = dynamic_cast<QLabel*>(placeholder->Widget());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(),
              QStringLiteral("Die Leistungen des Vertrags können noch nicht angezeigt werden."));

    // Replaces the factory for views created from now on; the placeholder made before stays what
    // it was.
    RegisterContractModules();
    setToday("2025-06-16");
    addContract("VG00000001", "2025-01-01", nullptr);
    addSlot(1, 1, 2, "Woche");
    TVertragDetailsView* view = CreateVertragDetailsView(&parent);
    auto* details = dynamic_cast<TFrame_Vertrag_Details*>(view);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->parent(), &parent);
    EXPECT_TRUE(view->Load_Vertrag_Details(QStringLiteral("VG00000001"), 1));
    EXPECT_EQ(details->ADOQuery_Leistungen.FieldByName(QStringLiteral("Durchfuehrungen")).AsString(),
              QStringLiteral("noch 2 von 2 in der Woche"));
}
