// The date and time of a visit typed over in the visit history, with the keys of a user on the
// focused field, as stored after the save.
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"
#include "verlauffixture.h"

#include <QApplication>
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

    TypeOver(datum, TTypeOver::Home, QStringLiteral("03032025"));
    TypeOver(uhrzeit, TTypeOver::CtrlA, QStringLiteral("08:15"));
    ASSERT_TRUE(p->Save_Rezept());
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              QStringList{QStringLiteral("BV00000001 2025-03-03 08:15|<NULL>")});
}

// A new visit entered with the keys alone, on a workstation with the signature certificate: a
// click into "Datum", the date, Tab, the time, Tab and the remark; first on a prescription
// without visits (a fixed row shown before), then after a signed visit. The entry was opened at
// 09:15:37; the visit is stored at the typed time with no seconds, and the remark has no digits
// of the time.
TEST_F(VerlaufDatumTest, TabFromTheDateGoesToTheTimeAndTheTypedTimeIsStoredWithoutSeconds)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-12 09:15:37')"));
    OstraHelper->OstraDateTimeNow(true);
    window->DSigZertifikatLoaded = true;
    const struct
    {
        const char* typedDate;
        const char* typedTime;
        const char* stored;
    } cases[] = {{"03032025", "0815", "2025-03-03 08:15:00|Nachgetragen"},
                 {"11.03.2025", "17:05", "2025-03-11 17:05:00|Nachgetragen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typedDate);
        VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
        QApplication::setActiveWindow(p);
        p->New_Verlaufseintrag();
        QCoreApplication::processEvents();
        TOstraDevDbDateTimePicker* datum = p->OstraDevDbDateTimePicker_Datum_Rezeptverlauf;
        ASSERT_TRUE(datum->isVisible());

        TypeOverPicker(datum, c.typedDate);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), p->OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typedTime));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), p->DBMemo_RV_Bemerkung);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Nachgetragen"));
        ASSERT_TRUE(p->Save_Rezept());
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT CONCAT(DATE_FORMAT(Datum, '%Y-%m-%d %H:%i:%s'), "
                                                  "'|', Bemerkung) FROM tab_besuchsverlauf ORDER BY "
                                                  "Verlauf_ID DESC LIMIT 1"))
                      .toString(),
                  QString::fromLatin1(c.stored));
        // The visit is signed: the next entry begins after a signed visit.
        Conn().ExecSQL(
            QStringLiteral("INSERT IGNORE INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) "
                           "SELECT Verlauf_ID, StandortID, 'x' FROM tab_besuchsverlauf"));
    }
}
