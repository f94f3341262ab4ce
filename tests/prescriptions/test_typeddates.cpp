// The date and time of a visit typed over in the visit history, with the keys of a user on the
// focused field, as stored after the save.
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "support/scripteddialogs.h"
#include "verlauffixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

class VerlaufDatumTest : public VerlaufTest
{
};

} // namespace

// A visit of 10.03.2025 17:45: Home and "03032025" in "Datum", then Ctrl+A and "08:15" in
// "Uhrzeit" store 03.03.2025 08:15.
TEST_F(VerlaufDatumTest, TheTypedDateAndTimeOfAVisitAreStored)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-10 17:45"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    QApplication::setActiveWindow(p);
    TDataSet& list = *p->ClientDataSet_Rezeptverlauf();
    ASSERT_TRUE(list.Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000001")));
    p->OstraDevChevronPanel_PV_Edit_New->Expand();
    QCoreApplication::processEvents();
    TOstraDevDbDateTimePicker* datum = p->OstraDevDbDateTimePicker_Datum_Rezeptverlauf;
    TOstraDevDbDateTimePicker* uhrzeit = p->OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf;
    ASSERT_TRUE(datum->isVisible());
    ASSERT_EQ(datum->text(), QStringLiteral("10.03.2025"));

    QLineEdit* edit = datum->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(datum->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("03032025"));
    edit = uhrzeit->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(uhrzeit->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("08:15"));
    ASSERT_TRUE(p->Save_Rezept());
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              QStringList{QStringLiteral("BV00000001 2025-03-03 08:15|<NULL>")});
}
