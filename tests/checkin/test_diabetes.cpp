// The diabetes group's measurements of one course date: who is listed, what is stored for what is
// typed, and the chart of a participant's last measured dates, as data and as painted.
#include "checkin/attendance/form_dlg_diabetikerkurs.h"
#include "checkin/attendance/kursanwesenheitdb.h"
#include "components/grid/ostradevdbgrid.h"
#include "coursefixture.h"
#include "platform/dbedit.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Dienstag = QStringLiteral("TM00000001");

// "Diabetes" on Tuesdays at 10:00. On 10 March Anna (born 20 March 1960, Frau) and Otto (born
// 1 March 1950, Herr) came and their visits are linked to the course; Paula checked in without
// a course link; Emil is assigned but did not come.
class DiabetesTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        setToday(QStringLiteral("2026-03-10"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Diabetes"), QStringLiteral("2026-01-01"));
        serie(Dienstag, 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"), 600);
        person("KN00000001", "Anna", "Muster", "1960-03-20", 2, "RR00000001");
        person("KN00000002", "Otto", "Ober", "1950-03-01", 1, "RR00000002");
        person("KN00000003", "Paula", "Pause", "1970-01-01", 2, "RR00000003");
        person("KN00000004", "Emil", "Eich", "1970-01-01", 1, "RR00000004");
        visit("BV00000001", "RR00000001", "2026-03-10", true);
        visit("BV00000002", "RR00000002", "2026-03-10", true);
        visit("BV00000003", "RR00000003", "2026-03-10", false);
        exec(QStringLiteral(
            "INSERT INTO tab_besuchsverlauf_diabwerte (Verlauf_ID, Standort_ID, BZ_1, ZS_1, DT) "
            "VALUES ('BV00000002', 1, 140, 0, 3)"));
    }

    static void person(const char* id, const char* vorname, const char* nachname, const char* geboren,
                       int anrede, const char* rezeptID)
    {
        kunde(QString::fromLatin1(id), 1, QString::fromLatin1(vorname), QString::fromLatin1(nachname));
        exec(QStringLiteral("UPDATE tab_kunden SET Geburtsdatum='%1', Anrede_ID=%2 WHERE Kunden_ID='%3'")
                 .arg(QString::fromLatin1(geboren))
                 .arg(anrede)
                 .arg(QString::fromLatin1(id)));
        rezept(QString::fromLatin1(rezeptID), 1, QString::fromLatin1(id), 1, 50);
        zuordnung(QString::fromLatin1(rezeptID), 1, Dienstag, QStringLiteral("2026-01-01"));
    }
    static void visit(const char* id, const char* rkv, const char* day, bool linked)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
                 "('%1', 1, '%2', '%3 10:00:00', 2)")
                 .arg(QString::fromLatin1(id), QString::fromLatin1(rkv), QString::fromLatin1(day)));
        if (linked)
            exec(QStringLiteral(
                     "INSERT INTO tab_besuchsverlauf_details (Verlauf_ID, Standort_ID, Serien_ID) VALUES "
                     "('%1', 1, 'TM00000001')")
                     .arg(QString::fromLatin1(id)));
    }
    static QStringList stored()
    {
        return rows(QStringLiteral("SELECT Verlauf_ID, BZ_1, ZS_1, KM_1, BZ_2, ZS_2, BZ_3, DT FROM "
                                   "tab_besuchsverlauf_diabwerte ORDER BY Verlauf_ID"));
    }

    // "Teilnehmer A G DT" of every row as the grid paints them.
    static QStringList liste(TFORM_DLG_DIABETIKERKURS& d)
    {
        QStringList out;
        for (int row = 0; row < d.ClientDataSet_Diabetes.RecordCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < 4; ++col)
                cells << d.OstraDevDbGrid_Teilnehmer->CellPaint(row, col).CellText;
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }
    // Types into a measurement edit as a user does and leaves it with Tab.
    static void type(TDBEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
};

TEST_F(DiabetesTest, ListsTheParticipantsWithACourseVisitAndStoresWhatIsTyped)
{
    ScriptedDialogs dialogs;
    TFORM_DLG_DIABETIKERKURS d;
    ASSERT_TRUE(d.LoadDiabetesgruppe(EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), 1, Dienstag,
                                     QStringLiteral("Diabetes")));
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Kurs: Diabetes Di 10.03.2026 10:00"));
    // Paula's visit has no course link and Emil did not come. Anna's birthday is still ahead.
    EXPECT_EQ(liste(d),
              (QStringList{QStringLiteral("Muster, Anna 65 W "), QStringLiteral("Ober, Otto 76 M 3")}));
    EXPECT_EQ(d.DBEdit_BZ_1->text(), QString());
    EXPECT_EQ(d.DBEdit_ZS_1->text(), QString());

    // Nothing changed: nothing written.
    EXPECT_FALSE(d.Uebernehmen());
    EXPECT_EQ(stored(), QStringList{QStringLiteral("BV00000002|140|0|0|0|0|0|3")});

    // Anna: 1,5 BE before and 180 mg/dl; Otto's first value emptied.
    type(d.DBEdit_ZS_1, QStringLiteral("1,5"));
    type(d.DBEdit_BZ_1, QStringLiteral("180"));
    d.ClientDataSet_Diabetes.Next();
    EXPECT_EQ(d.DBEdit_BZ_1->text(), QStringLiteral("140"));
    type(d.DBEdit_BZ_1, QString());
    QTest::mouseClick(d.Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("BV00000001|180|1.5|0|0|0|0|0"),
                                     QStringLiteral("BV00000002|0|0|0|0|0|0|3")}));

    TFORM_DLG_DIABETIKERKURS again;
    ASSERT_TRUE(again.LoadDiabetesgruppe(EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), 1, Dienstag,
                                         QStringLiteral("Diabetes")));
    again.ClientDataSet_Diabetes.Last();
    EXPECT_EQ(again.DBEdit_BZ_1->text(), QString());
    again.ClientDataSet_Diabetes.First();
    EXPECT_EQ(again.DBEdit_ZS_1->text(), QStringLiteral("1,5"));
}

// Two desks have the date's list open and each saves what it typed: the values the other desk
// stored meanwhile stay, for other participants and for other values of the same participant.
TEST_F(DiabetesTest, TwoWorkstationsKeepEachOthersMeasurements)
{
    using D = TFORM_DLG_DIABETIKERKURS;
    using Edit = TDBEdit* D::*;
    const struct
    {
        const char* what;
        bool hereOtto; // else Anna
        Edit hereEdit;
        bool thereOtto;
        Edit thereEdit;
        QStringList stored;
    } cases[] = {
        {"here Anna before the training, there Otto during it",
         false,
         &D::DBEdit_BZ_1,
         true,
         &D::DBEdit_BZ_2,
         {QStringLiteral("BV00000001|180|0|0|0|0|0|0"), QStringLiteral("BV00000002|140|0|0|95|0|0|3")}},
        {"both Otto, here before the training, there after it",
         true,
         &D::DBEdit_BZ_1,
         true,
         &D::DBEdit_BZ_3,
         {QStringLiteral("BV00000001|0|0|0|0|0|0|0"), QStringLiteral("BV00000002|180|0|0|0|0|95|3")}},
    };
    ScriptedDialogs dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_diabwerte"));
        exec(QStringLiteral(
            "INSERT INTO tab_besuchsverlauf_diabwerte (Verlauf_ID, Standort_ID, BZ_1, ZS_1, DT) "
            "VALUES ('BV00000002', 1, 140, 0, 3)"));
        D here, there;
        for (D* d : {&here, &there}) {
            ASSERT_TRUE(d->LoadDiabetesgruppe(EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), 1, Dienstag,
                                              QStringLiteral("Diabetes")));
            d->show();
        }
        // Anna is listed first, Otto last.
        const auto enter = [](D& d, bool otto, Edit edit, const char* value) {
            if (otto)
                d.ClientDataSet_Diabetes.Last();
            else
                d.ClientDataSet_Diabetes.First();
            type(d.*edit, QString::fromLatin1(value));
            EXPECT_TRUE(d.Uebernehmen());
        };
        enter(here, c.hereOtto, c.hereEdit, "180");
        enter(there, c.thereOtto, c.thereEdit, "95");
        EXPECT_EQ(stored(), c.stored);
    }
}

// Another desk holds a participant's values: "Übernehmen" is refused in German within a quarter of
// a minute, the dialog stays open with what was typed and nothing is written.
TEST_F(DiabetesTest, ValuesHeldAtAnotherWorkstationAreRefusedWithinSeconds)
{
    TFORM_DLG_DIABETIKERKURS d;
    ASSERT_TRUE(d.LoadDiabetesgruppe(EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), 1, Dienstag,
                                     QStringLiteral("Diabetes")));
    d.show();
    d.ClientDataSet_Diabetes.Last();
    type(d.DBEdit_BZ_1, QStringLiteral("150"));
    {
        THeldRows held(
            QStringLiteral("SELECT 1 FROM tab_besuchsverlauf_diabwerte WHERE Verlauf_ID = 'BV00000002'"));
        TRefusalExpected refusal(KursanwesenheitGesperrtText());
        QTest::mouseClick(d.Button_Uebernehmen, Qt::LeftButton);
        refusal.Verify();
    }
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.DBEdit_BZ_1->text(), QStringLiteral("150"));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("BV00000002|140|0|0|0|0|0|3")});
}

TEST_F(DiabetesTest, TheChartShowsTheLastTenMeasuredDatesWithoutMissingValues)
{
    // Otto's Tuesdays from 6 January: twelve measured dates, 100 + the week's number before the
    // training, 200 + it after; no value during the training except on the last date.
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_diabwerte"));
    for (int week = 0; week < 12; ++week) {
        const QString id = QStringLiteral("BV%1").arg(100 + week, 8, 10, QLatin1Char('0'));
        const TDateTime day = IncDay(EncodeDate(2026, 1, 6), week * 7);
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('%1', 1, 'RR00000002', '%2 10:00:00', 2)")
                .arg(id, FormatDateTime(QStringLiteral("yyyy-mm-dd"), day)));
        exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_details VALUES ('%1', 1, 'TM00000001')").arg(id));
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf_diabwerte (Verlauf_ID, Standort_ID, BZ_1, BZ_2, BZ_3) "
                 "VALUES ('%1', 1, %2, %3, %4)")
                 .arg(id)
                 .arg(100 + week)
                 .arg(week == 11 ? 150 : 0)
                 .arg(200 + week));
    }
    ScriptedDialogs dialogs;
    TFORM_DLG_DIABETIKERKURS d;
    ASSERT_TRUE(d.LoadDiabetesgruppe(EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), 1, Dienstag,
                                     QStringLiteral("Diabetes")));
    d.resize(800, 640);
    d.show();
    // Anna first: nothing measured yet.
    for (QLineSeries* s : d.Series_BZ)
        EXPECT_EQ(s->count(), 0);
    d.ClientDataSet_Diabetes.Next();
    ASSERT_EQ(d.ChartTage.size(), 10);
    EXPECT_EQ(d.ChartTage.constFirst(), QStringLiteral("20.01.26"));
    EXPECT_EQ(d.ChartTage.constLast(), QStringLiteral("24.03.26"));
    ASSERT_EQ(d.Series_BZ[0]->count(), 10);
    EXPECT_EQ(d.Series_BZ[0]->at(0), QPointF(1, 102));
    EXPECT_EQ(d.Series_BZ[2]->at(9), QPointF(10, 211));
    EXPECT_EQ(d.Series_BZ[1]->points(), QList<QPointF>{QPointF(10, 150)});

    // Painted: the lines of the series are drawn in the plot area.
    const QImage image = d.ChartView_Messwerte->grab().toImage();
    const QColor first = d.Series_BZ[0]->color();
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - first.red()) < 30 && qAbs(c.green() - first.green()) < 30 &&
                qAbs(c.blue() - first.blue()) < 30)
                ++hits;
        }
    EXPECT_GT(hits, 50);
}

} // namespace
