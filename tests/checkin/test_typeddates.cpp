// Times typed over the filled-in times of a course interval, with the keys of a user on the
// focused field, as stored after the save.
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "coursefixture.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KursintervallZeitTest : public CourseTest
{
};

} // namespace

// "Beginn" and "Ende" of an interval at 10:00 to 10:45, typed over after Ctrl+A, are stored as
// typed (in minutes of the day).
TEST_F(KursintervallZeitTest, TypedTimesAreStored)
{
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"), 600);
    ScriptedDialogs dialogs;
    TFORM_DLG_KURSTERMIN_EDIT dlg;
    ASSERT_TRUE(dlg.Load_Kurs(QStringLiteral("KL00000001"), QStringLiteral("1"), false));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.OstraDevChevronPanel_Details->Expand();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.DBDateTimePicker_Beginn->isVisible());
    ASSERT_EQ(dlg.DBDateTimePicker_Beginn->text(), QStringLiteral("10:00"));

    TypeOverPicker(dlg.DBDateTimePicker_Ende, "14:15");
    TypeOverPicker(dlg.DBDateTimePicker_Beginn, "13:30");
    QTest::mouseClick(dlg.Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT(Zeit_Start, '-', Zeit_Ende) FROM tab_kurs_serien")),
              QStringLiteral("810-855"));
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(QLatin1Char('\n')).toStdString();
}
