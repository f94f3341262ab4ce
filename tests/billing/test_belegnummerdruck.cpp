// Receipt numbers printed onto paper prescriptions and participation confirmations: one
// prescription from its page or the services overview, and the ticked cases of a billing run.
#include "billing/belegnummerndruck.h"
#include "billing/form_dlg_belegnummer_druck.h"
#include "billing/form_dlg_belegnummerndruck.h"
#include "billing/test_arstufen_fixture.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/belegnummer.h"
#include "customers/overview/belegnummerdruck.h"
#include "platform/report/report.h"
#include "prescriptions/checkar.h"
#include "support/whenmodal.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The margin of 10 mm in report units. The positions expected in the tests are offsets from it.
const double Rand = 10 * ReportUnitsPerMm;

// What the printer was given.
struct TGedruckt
{
    bool MitDialog = false;
    // Held by value, so the pages can still be checked after the print handler has returned.
    TPreparedReport Seiten;
};

// The memo of the receipt number on a page: text, left and top in report units.
struct TMemo
{
    QString Text;
    // The defaults of -1 stand for "no such memo". The expected positions are positive, so a page
    // without the memo fails the position checks.
    double Left = -1;
    double Top = -1;
    // The room the text needs beyond its box; 0 when all of it is printed.
    double Overflow = 0;
};

// Takes the first item with the memo's name. The overflow is the text width in the report's own
// font less the box width, cut off at 0: a text 120 wide in a box of 100 gives 20, one 80 wide
// gives 0.
TMemo memoOf(const TPreparedPage& page)
{
    for (const TPageItem& item : page.Items)
        if (item.Name == QLatin1String("Memo_Belegnummer"))
            return {item.Text, item.Rect.left(), item.Rect.top(),
                    std::max(0.0, QFontMetricsF(ReportQFont(item.Font)).horizontalAdvance(item.Text) -
                                      item.Rect.width())};
    return {};
}

} // namespace

// Puts a print handler in place of the printer and collects what each print hands over, so the
// tests can check pages and positions without paper. RR00000001 has an IK and therefore a receipt
// number, FR00000002 has neither.
class BelegnummerDruckTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        addRezept(QStringLiteral("RR00000001"));
        // No Funktionstraining IK at the location: the prescription has none.
        addRezept(QStringLiteral("FR00000002"));
        // The handler captures this fixture, so it must not outlive it; TearDown takes it away.
        TReport::SetPrintHandler([this](TReport& report, bool showDialog) {
            m_gedruckt.push_back({showDialog, report.Prepared()});
            return true;
        });
    }
    void TearDown() override
    {
        TReport::SetPrintHandler(nullptr);
        BillingTest::TearDown();
    }

    static void click(QWidget* w)
    {
        // A failed ASSERT leaves only this helper. The calling test goes on, without the click.
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // Whether the label shows red writing.
    static int redPixels(QLabel* label)
    {
        // A new QImage has undefined contents, so it is filled before the label is drawn.
        // Otherwise stray pixels could count as red.
        QImage image(label->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        label->render(&image);
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 0 or 1. The limits leave room for the softened edges of
                // letters: pure red (255, 0, 0) counts, while black fails on the red part and
                // white on green and blue.
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return red;
    }

    std::vector<TGedruckt> m_gedruckt;
};

TEST_F(BelegnummerDruckTest, PrintsTheNumberWhereEachFormExpectsIt)
{
    const QString nummer = MakeBelegnummer(QStringLiteral("512345678"), QStringLiteral("RR00000001"), 1);
    // The number must have 25 characters, as the ones written out in faelle() have: 11 digits, a
    // blank and 13 digits.
    ASSERT_EQ(nummer.size(), 25);
    TFORM_DLG_BELEGNUMMER_DRUCK dlg;
    dlg.ShowBelegnummer(QStringLiteral("RR00000001"), 1);
    dlg.show();
    // The access keys below are sent to the focus widget, which exists only once the window is
    // active, so being exposed would not be enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_EQ(dlg.Label_Belegnummer->text(), nummer);
    EXPECT_EQ(redPixels(dlg.Label_Belegnummer), 0);

    // By mouse and by the buttons' access keys.
    click(dlg.BitBtn_Verordnung);
    // An access key clicks its button a moment later, as a pressed button is drawn first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_gedruckt.size() == 2; }));
    ASSERT_EQ(m_gedruckt.size(), 2u);
    // One pair for each form, in the order of the two prints: first the prescription, then the
    // participation confirmation. The first memo is expected at Rand + 310 and Rand + 160.
    const struct
    {
        double left, top;
    } positions[] = {{310, 160}, {515, 80}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(m_gedruckt[i].MitDialog);
        // The page count is asserted first because Pages[0] is read next.
        ASSERT_EQ(m_gedruckt[i].Seiten.PageCount(), 1);
        const TMemo memo = memoOf(m_gedruckt[i].Seiten.Pages[0]);
        EXPECT_EQ(memo.Text, nummer);
        EXPECT_EQ(memo.Overflow, 0);
        EXPECT_NEAR(memo.Left, Rand + positions[i].left, 0.01);
        EXPECT_NEAR(memo.Top, Rand + positions[i].top, 0.01);
    }
    // "&Abbrechen" closes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(BelegnummerDruckTest, WithoutIKARedNoticeAndNothingToPrint)
{
    TFORM_DLG_BELEGNUMMER_DRUCK dlg;
    // A number shown before is gone with the next prescription.
    dlg.ShowBelegnummer(QStringLiteral("RR00000001"), 1);
    // Replaces the content of the same dialog without closing it, so text, font, number and
    // buttons all have to change over.
    dlg.ShowBelegnummer(QStringLiteral("FR00000002"), 1);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.Label_Belegnummer->text(), QStringLiteral("Kein IK in der Verordnung zugewiesen"));
    EXPECT_TRUE(dlg.Label_Belegnummer->font().bold());
    EXPECT_EQ(dlg.Label_Belegnummer->font().family(), QStringLiteral("Verdana"));
    // A threshold instead of an exact count, since the number of red pixels depends on how the
    // letters are drawn.
    EXPECT_GT(redPixels(dlg.Label_Belegnummer), 20);
    // The whole notice fits.
    EXPECT_LE(dlg.Label_Belegnummer->fontMetrics().horizontalAdvance(dlg.Label_Belegnummer->text()),
              dlg.Label_Belegnummer->contentsRect().width());
    EXPECT_TRUE(dlg.Belegnummer().isEmpty());
    EXPECT_FALSE(dlg.BitBtn_Verordnung->isEnabled());
    EXPECT_FALSE(dlg.BitBtn_Teilnahmebestaetigung->isEnabled());
    // A disabled button ignores the click, so this shows that no print gets through by that way
    // either.
    QTest::mouseClick(dlg.BitBtn_Verordnung, Qt::LeftButton);
    EXPECT_TRUE(m_gedruckt.empty());

    // And back to a prescription with an IK: black again.
    dlg.ShowBelegnummer(QStringLiteral("RR00000001"), 1);
    EXPECT_EQ(redPixels(dlg.Label_Belegnummer), 0);
    EXPECT_TRUE(dlg.BitBtn_Teilnahmebestaetigung->isEnabled());
}

// The prescription page and the services overview reach the dialog through their hooks.
TEST_F(BelegnummerDruckTest, ThePrescriptionPageAndTheServicesOverviewOpenTheDialog)
{
    // The hook is asserted because it is called directly below.
    ASSERT_TRUE(RezeptAbrechnungServices().ShowBelegnummer);
    ASSERT_TRUE(IsBelegnummerDruckAvailable());
    QStringList shown;
    // Notes what the dialog shows and then closes it, so the call that opened it can return.
    const auto close = [&](TFORM_DLG_BELEGNUMMER_DRUCK& dlg) {
        shown << dlg.Label_Belegnummer->text();
        QTest::mouseClick(dlg.BitBtn_Abbrechen, Qt::LeftButton);
    };
    // Has to be set up before the dialog is opened: the opening call does not come back until the
    // modal dialog has been closed.
    WhenModal<TFORM_DLG_BELEGNUMMER_DRUCK>(close);
    RezeptAbrechnungServices().ShowBelegnummer(window.get(), QStringLiteral("RR00000001"), 1);
    WhenModal<TFORM_DLG_BELEGNUMMER_DRUCK>(close);
    ShowBelegnummerDruck(window.get(), QStringLiteral("FR00000002"), 1);
    EXPECT_EQ(shown,
              (QStringList{MakeBelegnummer(QStringLiteral("512345678"), QStringLiteral("RR00000001"), 1),
                           QStringLiteral("Kein IK in der Verordnung zugewiesen")}));
}

// Adds the cases of a billing run to the print handler and the two prescriptions of the base
// fixture.
class BelegnummerndruckTest : public BelegnummerDruckTest
{
protected:
    // Deliberately unsorted by customer: entered as Zander, Adler, Mann, they are expected in the
    // dialog as Adler, Mann, Zander. Row 1 is therefore Mann, Max.
    static QList<TBelegnummerndruckFall> faelle()
    {
        return {{QStringLiteral("51234567812 6100000003001"), QStringLiteral("Zander, Zoe"),
                 QStringLiteral("R"), EncodeDate(2024, 8, 20)},
                {QStringLiteral("51234567834 6200000001001"), QStringLiteral("Adler, Anna"),
                 QStringLiteral("F"), EncodeDate(2024, 7, 1)},
                {QStringLiteral("51234567856 6100000002001"), QStringLiteral("Mann, Max"),
                 QStringLiteral("R"), EncodeDate(2024, 9, 2)}};
    }

    // The ticks in the shown order.
    static QString ticks(TFORM_DLG_BELEGNUMMERNDRUCK& dlg)
    {
        // Reads by row index instead of walking the data set, so the current record stays put and
        // can be checked after the ticks.
        TClientDataSet& ds = dlg.ClientDataSet_Belegnummerndruck;
        QString out;
        for (int row = 0; row < ds.RecordCount(); ++row)
            out += ds.RowValue(row, ds.FieldByName(QStringLiteral("SEL"))).toString();
        return out;
    }

    // A real click into the "X" column of a row.
    static void clickTick(TFORM_DLG_BELEGNUMMERNDRUCK& dlg, int row)
    {
        TOstraDevDbGrid& grid = *dlg.OstraDevDbGrid_Belegnummern;
        // The row counts from 0 below the heading, so the fixed rows are added. The click goes to
        // the viewport, in whose coordinates the cell lies.
        const QRect cell = grid.CellRect(grid.GridColOfColumn(1), grid.FixedRows() + row);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Checks the position on each page and returns the numbers in page order. It uses EXPECT
    // because a fatal assertion cannot stand in a function that returns a value.
    static QStringList printed(const TGedruckt& g, double left, double top)
    {
        QStringList texts;
        for (const TPreparedPage& page : g.Seiten.Pages) {
            const TMemo memo = memoOf(page);
            EXPECT_NEAR(memo.Left, Rand + left, 0.01);
            EXPECT_NEAR(memo.Top, Rand + top, 0.01);
            texts << memo.Text;
        }
        return texts;
    }
};

TEST_F(BelegnummerndruckTest, OnePagePerTickedCaseOrderedByCustomer)
{
    // Proves that the dialog did open; without this flag the test would pass if the checks inside
    // the lambda never ran.
    bool shown = false;
    WhenModal<TFORM_DLG_BELEGNUMMERNDRUCK>([&](TFORM_DLG_BELEGNUMMERNDRUCK& dlg) {
        shown = true;
        TClientDataSet& ds = dlg.ClientDataSet_Belegnummerndruck;
        EXPECT_EQ(ds.RecNo(), 1);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("Kunde")).AsString(), QStringLiteral("Adler, Anna"));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("Ausstellungsdatum")).DisplayText(),
                  QStringLiteral("2024-07-01"));
        EXPECT_EQ(ticks(dlg), QStringLiteral("111"));
        clickTick(dlg, 1); // Mann, Max
        EXPECT_EQ(ticks(dlg), QStringLiteral("101"));

        QTest::mouseClick(dlg.Button_Verordnung, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Teilnahmeliste, Qt::LeftButton);
        EXPECT_EQ(m_gedruckt.size(), 2u);
        // A plain condition instead of an ASSERT: leaving the lambda early would skip the click on
        // Button_Beenden and the modal dialog would stay open.
        if (m_gedruckt.size() == 2) {
            const QStringList expected{QStringLiteral("51234567834 6200000001001"),
                                       QStringLiteral("51234567812 6100000003001")};
            EXPECT_EQ(printed(m_gedruckt[0], 310, 160), expected);
            EXPECT_EQ(printed(m_gedruckt[1], 515, 80), expected);
        }
        // Every case is listed again afterwards.
        EXPECT_FALSE(ds.Filtered());
        EXPECT_EQ(ds.RecordCount(), 3);
        QTest::mouseClick(dlg.Button_Beenden, Qt::LeftButton);
    });
    ShowBelegnummerndruck(window.get(), faelle());
    EXPECT_TRUE(shown);
}

TEST_F(BelegnummerndruckTest, SelectionButtonsKeepTheCurrentCaseAndNoneTickedPrintsNothing)
{
    TFORM_DLG_BELEGNUMMERNDRUCK dlg;
    for (const TBelegnummerndruckFall& f : faelle())
        dlg.AddDataRow(f.Belegnummer, f.Kunde, f.VOArt, f.Ausstellungsdatum);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    TClientDataSet& ds = dlg.ClientDataSet_Belegnummerndruck;
    clickTick(dlg, 0);
    EXPECT_EQ(ticks(dlg), QStringLiteral("011"));
    // Puts the current record in the middle, so a selection button that walks the rows without
    // returning would be noticed.
    ds.SetRecNo(2);
    // Each step starts from the ticks the one before left. From "011", inverting gives "100" and
    // inverting again "011"; the last step leaves "000", which the prints below need.
    const struct
    {
        QPushButton* button;
        const char* ticks;
    } steps[] = {{dlg.Button_AuswahlUmkehren, "100"}, {dlg.Button_AuswahlUmkehren, "011"},
                 {dlg.Button_AlleAuswaehlen, "111"},  {dlg.Button_AuswahlEntfernen, "000"},
                 {dlg.Button_AuswahlUmkehren, "111"}, {dlg.Button_AuswahlEntfernen, "000"}};
    for (const auto& s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(ticks(dlg), QString::fromLatin1(s.ticks)) << s.button->text().toStdString();
        EXPECT_EQ(ds.RecNo(), 2);
    }

    // One answer for each of the two print buttons, since both refuse an empty selection with the
    // same error.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Kein Datensatz für Belegnummerndruck ausgewählt");
    dialogs.Answer(mrOk, mtError, "Kein Datensatz für Belegnummerndruck ausgewählt");
    QTest::mouseClick(dlg.Button_Verordnung, Qt::LeftButton);
    QTest::mouseClick(dlg.Button_Teilnahmeliste, Qt::LeftButton);
    EXPECT_TRUE(m_gedruckt.empty());
    // An unfiltered data set with three rows shows that the refused prints did not leave the list
    // reduced to the ticked cases.
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 3);
}
