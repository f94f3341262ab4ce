/*
 * Checks the information panel against a real database session and a real window. One test pins
 * the date of the session and compares the birthday list with rows worked out by hand for the year
 * end and leap days. Another sends notices through the window, lets the event loop deliver them
 * and follows clicks back to the record they belong to. The last renders notices to pictures and
 * counts rows of red pixels to show that no text line is cut off.
 */
#include "components/ostradevdropinfoscontrol.h"
#include "core/mainwindow/form_infopanel.h"
#include "core/mainwindow/kunde.h"
#include "navfixture.h"
#include "platform/events.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class InfoPanelTest : public NavTest
{
protected:
    void TearDown() override
    {
        // A pinned timestamp stays in force for the rest of the session, so later statements on
        // this connection would keep seeing the test's date without this reset.
        Conn().ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        NavTest::TearDown();
    }
    static void addCustomer(const QString& id, const QString& name, const QString& born, int standort = 1)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Geburtsdatum) "
                           "VALUES ('%1', %2, 'Max', '%3', '%4')")
                .arg(id)
                .arg(standort)
                .arg(name, born));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('%1', %2)")
                .arg(id)
                .arg(standort));
    }
    // The rows of a picture that hold red ink (the colour of a line of an error).
    static int redRows(const QImage& image)
    {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // White fails on green and blue. An edge pixel blended half with white, about
                // (255,127,127), still counts; one with a quarter of red, about (255,191,191),
                // does not.
                if (c.red() > 180 && c.green() < 140 && c.blue() < 140) {
                    ++rows;
                    break;
                }
            }
        return rows;
    }
    // "Name DateDiff Alter" of the listed rows.
    static QStringList rows(TFORM_INFOPANEL& panel)
    {
        // AsString keeps the sign of DateDiff, so a row reads like "Neujahr, Max -1 36". The walk
        // leaves the query's cursor behind the last row.
        QStringList result;
        TADOQuery& q = panel.ADOQuery_Geburtstagsliste;
        for (q.First(); !q.Eof(); q.Next())
            result << q.FieldByName(QStringLiteral("Kunde")).AsString() + QLatin1Char(' ') +
                          q.FieldByName(QStringLiteral("DateDiff")).AsString() + QLatin1Char(' ') +
                          q.FieldByName(QStringLiteral("Alter")).AsString();
        return result;
    }
};

// DateDiff is today minus the birthday, so tomorrow is -1 and yesterday 1. The list reaches one
// day to either side: on 2025-12-31 the birthday of 2 January is absent. Alter is the age reached
// on the listed birthday, not the age today: Neujahr, born 1990, shows 36 on 2025-12-31 because
// that birthday falls in 2026. In a year without 29 February the leap-day birthday counts as 28
// February, giving 0 on 2025-02-28 and 1 on 2025-03-01.
TEST_F(InfoPanelTest, BirthdaysAroundTodayAcrossTheYearEndAndOnLeapDays)
{
    addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Silvester"), QStringLiteral("1990-12-31"));
    addCustomer(QStringLiteral("KN00000002"), QStringLiteral("Neujahr"), QStringLiteral("1990-01-01"));
    addCustomer(QStringLiteral("KN00000003"), QStringLiteral("Schalttag"), QStringLiteral("2000-02-29"));
    addCustomer(QStringLiteral("KN00000004"), QStringLiteral("Vorfebruar"), QStringLiteral("1980-02-28"));
    addCustomer(QStringLiteral("KN00000005"), QStringLiteral("Zweiter"), QStringLiteral("1990-01-02"));
    // Same birthday as Silvester but at location 2, so a list for location 1 that ignored the
    // location would show it.
    addCustomer(QStringLiteral("KN00000006"), QStringLiteral("Fremd"), QStringLiteral("1990-12-31"), 2);
    struct Case
    {
        const char* today;
        QStringList all;
    };
    const Case cases[] = {
        {"2025-12-31", {QStringLiteral("Neujahr, Max -1 36"), QStringLiteral("Silvester, Max 0 35")}},
        {"2026-01-01",
         {QStringLiteral("Zweiter, Max -1 36"), QStringLiteral("Neujahr, Max 0 36"),
          QStringLiteral("Silvester, Max 1 35")}},
        {"2025-02-28", {QStringLiteral("Schalttag, Max 0 25"), QStringLiteral("Vorfebruar, Max 0 45")}},
        {"2025-03-01", {QStringLiteral("Schalttag, Max 1 25"), QStringLiteral("Vorfebruar, Max 1 45")}},
        {"2024-02-28", {QStringLiteral("Schalttag, Max -1 24"), QStringLiteral("Vorfebruar, Max 0 44")}},
        {"2024-02-29", {QStringLiteral("Schalttag, Max 0 24"), QStringLiteral("Vorfebruar, Max 1 44")}},
    };
    TFORM_INFOPANEL panel;
    panel.SetConnection(&Conn());
    panel.FStandort_ID = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        // NOW() and CURDATE() follow this variable, but only within this session, which is why the
        // panel has to work on the same connection.
        Conn().ExecSQL(
            QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1 12:00:00')").arg(QLatin1String(c.today)));
        // The previous round leaves the box checked, which would cut the full list down to today's
        // rows.
        panel.CheckBox_NurHeute->setChecked(false);
        panel.LoadGeburtstagsliste();
        EXPECT_EQ(rows(panel), c.all);
        // The box shows only today's birthdays.
        panel.CheckBox_NurHeute->setChecked(true);
        // Split at blanks, "Neujahr, Max -1 36" has DateDiff as part 2, counted from 0; this holds
        // because each name contains exactly one blank. Nothing is reloaded after checking the
        // box: the change alone must filter the rows.
        QStringList today;
        for (const QString& row : c.all)
            if (row.section(QLatin1Char(' '), 2, 2) == QLatin1String("0"))
                today << row;
        EXPECT_EQ(rows(panel), today);
    }
    // Days ahead show without their sign.
    Conn().ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-12-31 12:00:00')"));
    // Neujahr has DateDiff -1 on this date, so the box left checked by the loop would hide the row
    // to be located.
    panel.CheckBox_NurHeute->setChecked(false);
    panel.LoadGeburtstagsliste();
    ASSERT_TRUE(
        panel.ADOQuery_Geburtstagsliste.Locate(QStringLiteral("Kunde"), QStringLiteral("Neujahr, Max")));
    // DisplayText is the formatted view of the field and drops the sign that AsString returns for
    // the same row.
    EXPECT_EQ(panel.ADOQuery_Geburtstagsliste.FieldByName(QStringLiteral("DateDiff")).DisplayText(),
              QStringLiteral("1"));
}

TEST_F(InfoPanelTest, NoticesArriveAfterTheEventAndClicksOpenTheirSource)
{
    window->ShowInfoPanelMessage_UserDefine(QStringLiteral("Hinweis"), QStringLiteral("Zeile 1\r\nZeile 2"),
                                            msNone);
    TKunde kunde;
    kunde.KundeName = QStringLiteral("Muster, Max");
    kunde.strKunden_ID = QStringLiteral("KN00000009");
    kunde.strStandort_ID = QStringLiteral("1");
    kunde.InfopanelMsgs->AddObject(QStringLiteral("Info"), std::make_unique<TMsgProperties>(msStandard));
    // Added last, yet expected as the first line of the notice below.
    kunde.InfopanelMsgs->AddObject(QStringLiteral("Achtung"), std::make_unique<TMsgProperties>(msError));
    window->ShowInfoPanelMessage_Kunde(kunde);
    auto* panel = dynamic_cast<TFORM_INFOPANEL*>(window->GetInfoPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Delivery is deferred: the panel is already visible, but both notices wait until the event
    // loop runs.
    EXPECT_EQ(panel->ScrollBox_Info->GetDropInfosCount(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->ScrollBox_Info->GetDropInfosCount(), 2);

    TInfoPanelMsg* notice = panel->ScrollBox_Info->Item(0)->InfoPanelMsg();
    EXPECT_EQ(notice->MsgList->Lines(), (QStringList{QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")}));
    // A notice without a time carries NaN, which is unequal even to itself, so a plain comparison
    // could not confirm it.
    EXPECT_TRUE(std::isnan(notice->TimeStamp));
    TInfoPanelMsg* customer = panel->ScrollBox_Info->Item(1)->InfoPanelMsg();
    EXPECT_EQ(customer->Titel, QStringLiteral("Hinweis - Muster, Max"));
    EXPECT_EQ(customer->MsgList->Lines(), (QStringList{QStringLiteral("Achtung"), QStringLiteral("Info")}));
    EXPECT_TRUE(std::isnan(customer->TimeStamp));
    EXPECT_EQ(customer->MenuList->Lines(), QStringList{QStringLiteral("Kundenbemerkungen öffnen")});

    // A click on the customer's notice asks the window to open the record.
    QStringList opened;
    // The hook records ids instead of opening a record. It holds a reference to the list above, so
    // it has to be unregistered before that list goes out of scope.
    TFrameClassHooks hooks;
    hooks.LoadRecord = [&](QWidget*, const QString& id) { opened << id; };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"), hooks);
    // This notice has no customer behind it, so its click must add nothing and leave a single id
    // in the list.
    panel->ScrollBox_InfoTextClick(notice);
    panel->ScrollBox_InfoTextClick(customer);
    EXPECT_EQ(opened, QStringList{QStringLiteral("KN00000009")});
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));

    // The title of an unknown id.
    window->ShowInfoPanelMessage_Kunde(QStringLiteral("K1"), QStringLiteral("Text"));
    // This notice also appears only once events are processed, and it takes index 2 behind the two
    // already shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->ScrollBox_Info->Item(2)->InfoPanelMsg()->Titel,
              QStringLiteral("Hinweis - !Interner Fehler!"));
}

// Every notice shows its lines whole: painted in the panel, a line of an error has as many rows of
// red ink as the same text painted on its own.
TEST_F(InfoPanelTest, NoticeLinesArePaintedWhole)
{
    // Both texts have letters reaching below the baseline, p and g, so a line that is given too
    // little height loses red rows.
    const QStringList texts = {QStringLiteral("Rezept läuft ab"), QStringLiteral("Karte ungültig")};
    for (const QString& text : texts)
        window->ShowInfoPanelMessage_UserDefine(QStringLiteral("Hinweis"), text, msError);
    auto* panel = dynamic_cast<TFORM_INFOPANEL*>(window->GetInfoPanel());
    ASSERT_NE(panel, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->ScrollBox_Info->GetDropInfosCount(), int(texts.size()));
    for (int i = 0; i < int(texts.size()); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        TOstraDevDropInfoItem* item = panel->ScrollBox_Info->Item(i);
        const QImage shown = item->grab().toImage();
        // Twice the item's size leaves the reference text ample room. The image starts with
        // undefined pixels, hence the fill.
        QImage alone(item->size() * 2, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&alone);
            p.setFont(item->ItemFont());
            p.setPen(Qt::red);
            p.drawText(alone.rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, texts[i]);
        }
        // Without this guard two pictures with no red at all would agree at 0 and the comparison
        // would prove nothing.
        EXPECT_GT(redRows(alone), 0);
        EXPECT_EQ(redRows(shown), redRows(alone));
    }
}

} // namespace
