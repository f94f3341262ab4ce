// The course lists with values of real length, at the size their dialogs open with on the
// smallest screen: they fit without scrolling sideways, a long leader, place or name ending in
// "…" with its whole text one hover away.
#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "components/grid/ostradevdbgrid.h"
#include "coursefixture.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Seeds one course whose leader, room and participant names are as long as real ones, then opens
// two dialogs on it and checks their grids. Each test loads its dialog, shows it and lets the
// pending events run before measuring, since column widths mean nothing until the grid has been
// laid out. The shared check wants a visible, filled grid without fit faults. A second helper
// reads the hover text of a column, which the editor test compares with the full leader name when
// the column is too narrow for it.
const QString Kurs = QStringLiteral("KL00000001");
const QString Dienstag = QStringLiteral("TM00000001");
const QString Leiterin = QStringLiteral("Müller-Lüdenscheidt, Anna-Katharina");

// A course whose Tuesday interval is led by a double-named leader in a room with a long name,
// and two participants with double surnames.
class CourseListsFitTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        LoadSeed();
        setToday(QStringLiteral("2026-03-10"));
        exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                            "VALUES ('MA00000001', 'Anna-Katharina', 'Müller-Lüdenscheidt', 1)"));
        exec(QStringLiteral("INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES "
                            "(1, 'Gymnastikhalle im Erdgeschoss (Nordflügel)', 1)"));
        kurs(Kurs, 1, QStringLiteral("Rehasport Orthopädie Wirbelsäule Gruppe 2"),
             QStringLiteral("2026-01-01"));
        // 600 is the start in minutes after midnight, 10:00. The leader's key and the room number
        // at the end must match the two rows inserted above, or the long names would not reach the
        // lists.
        serie(Dienstag, 1, Kurs, QStringLiteral("2026-03-03"), 600, 2, QString(),
              QStringLiteral("MA00000001"), 1);
        const char* names[][2] = {{"Hans-Joachim", "Schönberger-Wittkowski"},
                                  {"Anna-Katharina", "Müller-Lüdenscheidt"}};
        for (int i = 0; i < 2; ++i) {
            const QString k = QStringLiteral("KN0000000%1").arg(i + 1);
            const QString r = QStringLiteral("RR0000000%1").arg(i + 1);
            kunde(k, 1, QString::fromUtf8(names[i][0]), QString::fromUtf8(names[i][1]));
            rezept(r, 1, k, 1, 20);
            zuordnung(r, 1, Dienstag, QStringLiteral("2026-03-03"));
        }
    }
    static void expectFits(TOstraDevDbGrid& grid)
    {
        // Both asserts keep the check from passing on nothing, as a hidden or empty grid has no
        // text to cut. An ASSERT leaves only this helper, so the calling test goes on.
        ASSERT_TRUE(grid.isVisible()) << grid.objectName().toStdString();
        ASSERT_GT(grid.Model()->rowCount(), 0) << grid.objectName().toStdString();
        const QStringList faults = ListFitFaults(grid);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
    static QString hoverOf(TOstraDevDbGrid& grid, const char* field)
    {
        // Looked up by field name, so the column order may change. Without such a column the
        // marker text comes back and the caller's comparison fails readably.
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == QLatin1String(field))
                return HoverTextOf(grid, 0, i);
        return QStringLiteral("<keine Spalte>");
    }
};

} // namespace

TEST_F(CourseListsFitTest, TheIntervalListOfTheCourseEditorFits)
{
    ScriptedDialogs dialogs;
    TFORM_DLG_KURSTERMIN_EDIT dlg;
    ASSERT_TRUE(dlg.Load_Kurs(Kurs, QStringLiteral("1"), false));
    dlg.show();
    QCoreApplication::processEvents();
    TOstraDevDbGrid& grid = *dlg.OstraDevDbGrid_KursSerien;
    expectFits(grid);
    // Measured in the grid's own font, so the limit follows the font of the machine running the
    // test.
    const int leaderWidth = QFontMetrics(grid.font()).horizontalAdvance(Leiterin);
    int kursleiter = -1;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName() == QLatin1String("Kursleiter"))
            kursleiter = i;
    ASSERT_GE(kursleiter, 0);
    // Whole, or cut with its whole name as the hint.
    if (grid.Columns()[kursleiter]->Width() - 3 < leaderWidth) {
        EXPECT_EQ(hoverOf(grid, "Kursleiter"), Leiterin);
    }
}

TEST_F(CourseListsFitTest, TheListsOfTheParticipantAssignmentFit)
{
    ScriptedDialogs dialogs;
    TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN dlg;
    ASSERT_TRUE(dlg.Load_KursAndIntervall(1, true, Kurs, Dienstag, 1, true, false, false, true));
    dlg.show();
    QCoreApplication::processEvents();
    const int kategorie = dlg.ComboBox_Kategorie->findData(1);
    // findData gives -1 when no entry carries the value 1, and setCurrentIndex(-1) would just
    // clear the selection.
    ASSERT_GE(kategorie, 0);
    dlg.ComboBox_Kategorie->setCurrentIndex(kategorie);
    QCoreApplication::processEvents();
    for (TOstraDevDbGrid* grid :
         {dlg.OstraDevDbGrid_Kursintervalle, dlg.OstraDevDbGrid_Kursteilnehmer, dlg.OstraDevDbGrid_Kunden})
        expectFits(*grid);
}
