// Payments and deductions of one billing run, entered as the receivables staff do: ticking and
// booking cases, typing a paid amount, remarks, Ctrl+Delete, search and the save.
#include "billing/form_dlg_ar_kuerzungen.h"
#include "billing/test_arstufen_fixture.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/rezeptlocks.h"
#include "core/mainwindow/form_hf.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

const QString RN = QStringLiteral("RN-2025-1");
const QString IK = QStringLiteral("512345678");

} // namespace

class KuerzungenTest : public BillingTest
{
protected:
    void SetUp() override
    {
        BillingTest::SetUp();
        exec("INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
             "WertInCent) "
             "VALUES (1,'604503','2024-01-01','Rehasport',15.00,1500),"
             "(1,'604503','2024-11-01','Rehasport',16.50,1650)");
        exec("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, VersichertenNr, "
             "Familienname, Vorname, Versichertenstatus) VALUES ('KV00000002', 1, 'KN00000001', '1234567', "
             "'B123456789', 'Meier', 'Anna', '1000')");
        // Case 1 (Mann, Max): billed before up to 30.09.2024, this run up to 31.01.2025. Counted:
        // 02.10. at 15.00 and 05.11. at 16.50; the absent visit and those outside the period not.
        addRezept(QStringLiteral("RR00000001"));
        addAR(QStringLiteral("RR00000001"), QStringLiteral("TA"), QStringLiteral("2024-09-30"),
              QStringLiteral("2024-10-05 10:00:00"), QStringLiteral("07000001"), QStringLiteral("RN-2024-9"),
              1500, 1);
        addAR(QStringLiteral("RR00000001"), QStringLiteral("TA"), QStringLiteral("2025-01-31"),
              QStringLiteral("2025-03-01 12:00:00"), QStringLiteral("07000002"), RN, 1500, 2);
        for (const char* v :
             {"2024-09-10 10:00:00", "2024-10-02 10:00:00", "2024-11-05 10:00:00", "2025-02-20 10:00:00"})
            addVisit(QStringLiteral("RR00000001"), QString::fromLatin1(v));
        addVisit(QStringLiteral("RR00000001"), QStringLiteral("2024-10-09 10:00:00"), 0);
        // Case 2 (Meier, Anna): no priced visit, but the insurer paid 20.00.
        addRezept(QStringLiteral("RR00000002"), QStringLiteral("KVK_ID='KV00000002'"));
        addAR(QStringLiteral("RR00000002"), QStringLiteral("TA"), QStringLiteral("2025-01-31"),
              QStringLiteral("2025-03-01 12:00:00"), QStringLiteral("07000003"), RN);
        exec("UPDATE tab_rezepte_ar SET Zahlung_Am='2025-03-05', Zahlung_Betrag=2000 WHERE "
             "Rezept_ID='RR00000002'");
        // Another run of the IK is not listed.
        addRezept(QStringLiteral("RR00000003"));
        addAR(QStringLiteral("RR00000003"), QStringLiteral("TA"), QStringLiteral("2025-01-31"),
              QStringLiteral("2025-03-01 12:00:00"), QStringLiteral("07000004"), QStringLiteral("RN-other"));
        LoggedInUser()->Aenderrrechte.ForderungsmanagmentKostentraeger = true;
    }

    std::unique_ptr<TFORM_Dlg_AR_Kuerzungen> open()
    {
        auto dlg = TFORM_Dlg_AR_Kuerzungen::Create(nullptr, RN, EncodeDateTime(2025, 3, 1, 12, 0, 0, 0), IK);
        if (dlg) {
            dlg->show();
            dlg->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        }
        return dlg;
    }

    static void click(TFORM_Dlg_AR_Kuerzungen& dlg, int Row, int Column)
    {
        QTableWidgetItem* item = dlg.Grid->item(Row, Column);
        dlg.Grid->scrollToItem(item);
        QTest::mouseClick(dlg.Grid->viewport(), Qt::LeftButton, {}, dlg.Grid->visualItemRect(item).center());
    }

    // Types into whatever has the focus, as the keyboard does.
    static void type(const QString& Text)
    {
        for (QChar c : Text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

    // Whether the cell is drawn with red text.
    static bool drawnRed(TFORM_Dlg_AR_Kuerzungen& dlg, int Row, int Column)
    {
        QImage image(dlg.Grid->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        dlg.Grid->viewport()->render(&image);
        const QRect r = dlg.Grid->visualItemRect(dlg.Grid->item(Row, Column));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    }

    static QString payment(const char* Rezept_ID)
    {
        return value(
            QStringLiteral("SELECT CONCAT(IFNULL(Zahlung_Am,'NULL'),' ',IFNULL(Zahlung_Betrag,'NULL')) "
                           "FROM tab_rezepte_ar WHERE Rezept_ID='%1' AND RN='%2'")
                .arg(QLatin1String(Rezept_ID), RN));
    }

    static QString remark(const char* Rezept_ID)
    {
        return value(QStringLiteral("SELECT CONCAT(Bemerkung,'|',Benutzer_ID) FROM "
                                    "tab_rezepte_ar_bemerkungen WHERE Rezept_ID='%1'")
                         .arg(QLatin1String(Rezept_ID)));
    }
};

TEST_F(KuerzungenTest, WithoutTheReceivablesRightTheDialogDoesNotOpen)
{
    LoggedInUser()->Aenderrrechte.ForderungsmanagmentKostentraeger = false;
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Für diese Funktion benötigen Sie Sonderrechte!");
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
}

TEST_F(KuerzungenTest, ListsTheRunsCasesWithTheirBilledValuesAndSums)
{
    auto dlg = open();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(),
              QStringLiteral("Abrechnung vom 01.03.2025 12:00:00 Rechnungsnummer: \"RN-2025-1\""));
    ASSERT_EQ(dlg->Grid->rowCount(), 2);
    const auto cell = [&](int r, int c) { return dlg->Grid->item(r, c)->text(); };
    EXPECT_EQ(cell(0, TFORM_Dlg_AR_Kuerzungen::colKunde), QStringLiteral("Mann, Max"));
    EXPECT_EQ(cell(0, TFORM_Dlg_AR_Kuerzungen::colAR_wert), QStringLiteral("31,50"));
    // No payment yet: the billed value is proposed, grey, without a difference.
    EXPECT_EQ(cell(0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Betrag), QStringLiteral("31,50"));
    EXPECT_EQ(dlg->Grid->item(0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Betrag)->foreground().color(),
              QColor(Qt::gray));
    EXPECT_EQ(cell(0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Diff), QStringLiteral("0,00"));
    EXPECT_FALSE(drawnRed(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Diff));
    // A case without priced visits is worth 0, and what was paid for it stands out in red.
    EXPECT_EQ(cell(1, TFORM_Dlg_AR_Kuerzungen::colAR_wert), QStringLiteral("0,00"));
    EXPECT_EQ(cell(1, TFORM_Dlg_AR_Kuerzungen::colZahlung_Diff), QStringLiteral("20,00"));
    EXPECT_TRUE(drawnRed(*dlg, 1, TFORM_Dlg_AR_Kuerzungen::colZahlung_Diff));
    EXPECT_EQ(dlg->PanelAnzDS->text(), QStringLiteral("2 Datensätze"));
    EXPECT_EQ(dlg->Label_ARSumme->text(), QStringLiteral("Rechnungsbetrag: 31,50 EUR"));
    EXPECT_EQ(dlg->Label_Zahlbetrag->text(), QStringLiteral("Zahlbetrag: 20,00 EUR"));
    EXPECT_EQ(dlg->Label_Differenz->text(), QStringLiteral("Differenz: 20,00 EUR"));

    // The search matches the customer or the receipt number in any case.
    dlg->Edit_Suche->setFocus();
    type(QStringLiteral("mei"));
    EXPECT_TRUE(dlg->Grid->isRowHidden(0));
    EXPECT_FALSE(dlg->Grid->isRowHidden(1));
    EXPECT_EQ(dlg->PanelAnzDS->text(), QStringLiteral("1 von 2 Datensätzen"));
    EXPECT_EQ(dlg->Label_ARSumme->text(), QStringLiteral("Rechnungsbetrag: 0,00 EUR"));
    dlg->Edit_Suche->clear();
    type(QStringLiteral("0002"));
    EXPECT_FALSE(dlg->Grid->isRowHidden(0));
    EXPECT_TRUE(dlg->Grid->isRowHidden(1));
}

// A case broken off before its period end is worth the visits up to the break-off, those the run
// billed; its value is what booking the payment proposes.
TEST_F(KuerzungenTest, ABrokenOffCaseIsWorthItsVisitsUpToTheBreakOff)
{
    addRezept(QStringLiteral("RR00000004"), QStringLiteral("AbgebrochenAm='2024-11-10'"));
    addAR(QStringLiteral("RR00000004"), QStringLiteral("TA"), QStringLiteral("2025-01-31"),
          QStringLiteral("2025-03-01 12:00:00"), QStringLiteral("07000005"), RN, 1550, 3);
    for (const char* v : {"2024-10-15 10:00:00", "2024-10-22 10:00:00", "2024-11-05 10:00:00",
                          "2024-11-20 10:00:00", "2025-01-10 10:00:00"})
        addVisit(QStringLiteral("RR00000004"), QString::fromLatin1(v));
    auto dlg = open();
    ASSERT_TRUE(dlg);
    int row = -1;
    for (int r = 0; r < dlg->Grid->rowCount(); ++r)
        if (dlg->Grid->item(r, TFORM_Dlg_AR_Kuerzungen::colBN)->text() == QLatin1String("07000005"))
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(dlg->Grid->item(row, TFORM_Dlg_AR_Kuerzungen::colAR_wert)->text(), QStringLiteral("46,50"));
    EXPECT_EQ(dlg->Label_ARSumme->text(), QStringLiteral("Rechnungsbetrag: 78,00 EUR"));
}

TEST_F(KuerzungenTest, BookedAndTypedPaymentsAreSavedInCents)
{
    setToday(QStringLiteral("2025-03-12 10:30:00"));
    auto dlg = open();
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(dlg->Button_Verbuchen->isEnabled());
    EXPECT_EQ(dlg->DateEdit_Zahlung->maximumDate(), QDate(2025, 3, 12));
    click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colSEL);
    ASSERT_TRUE(dlg->Button_Verbuchen->isEnabled());
    EXPECT_FALSE(dlg->Edit_Bemerkung->isEnabled());
    dlg->DateEdit_Zahlung->setDate(QDate(2025, 3, 10));
    QTest::mouseClick(dlg->Button_Verbuchen, Qt::LeftButton);
    EXPECT_EQ(dlg->Grid->item(0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Am)->text(),
              QStringLiteral("10.03.2025"));
    EXPECT_FALSE(dlg->Rows[0].SEL);
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("NULL NULL")); // nothing written before saving

    // The insurer cut the payment: 28.00 typed over the billed 31.50.
    click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Betrag);
    dlg->Grid->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("28,005"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits queued
    EXPECT_EQ(dlg->Grid->item(0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Diff)->text(), QStringLiteral("-3,50"));
    EXPECT_TRUE(drawnRed(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Diff));
    EXPECT_EQ(dlg->Label_Differenz->text(), QStringLiteral("Differenz: 16,50 EUR"));

    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("2025-03-10 2800")); // 28.005 ties to the even cent
    EXPECT_EQ(payment("RR00000002"), QStringLiteral("2025-03-05 2000"));

    // Ctrl+Delete on the paid case clears date and amount after the question.
    click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colKunde);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(dlg->Grid->item(0, TFORM_Dlg_AR_Kuerzungen::colZahlung_Am)->text(), QString());
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("NULL NULL"));
}

// "Zahlungseingang am" typed over the day shown is the day the payment is stored on, whether the
// user chose the text with Ctrl+A, went to its start with Home or typed where the click put the
// cursor; a day after today is refused and today kept.
TEST_F(KuerzungenTest, TheTypedPaymentDayIsStored)
{
    setToday(QStringLiteral("2026-12-15 10:30:00"));
    const struct
    {
        TTypeOver way;
        const char* typed;
        const char* stored;
    } cases[] = {{TTypeOver::CtrlA, "10.12.2026", "2026-12-10 3150"},
                 {TTypeOver::Home, "30112026", "2026-11-30 3150"},
                 {TTypeOver::Click, "01.12.2026", "2026-12-01 3150"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeOverName(c.way));
        exec("UPDATE tab_rezepte_ar SET Zahlung_Am=NULL, Zahlung_Betrag=NULL WHERE Rezept_ID='RR00000001'");
        auto dlg = open();
        ASSERT_TRUE(dlg);
        click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colSEL);
        TypeOver(dlg->DateEdit_Zahlung, c.way, QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::mouseClick(dlg->Button_Verbuchen, Qt::LeftButton);
        QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
        EXPECT_EQ(payment("RR00000001"), QLatin1String(c.stored));
    }

    exec("UPDATE tab_rezepte_ar SET Zahlung_Am=NULL, Zahlung_Betrag=NULL WHERE Rezept_ID='RR00000001'");
    auto dlg = open();
    ASSERT_TRUE(dlg);
    click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colSEL);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "„16.12.2026“ liegt nach dem 15.12.2026.");
    TypeOver(dlg->DateEdit_Zahlung, TTypeOver::CtrlA, QStringLiteral("16.12.2026"));
    QTest::mouseClick(dlg->Button_Verbuchen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    QTest::mouseClick(dlg->Button_Verbuchen, Qt::LeftButton);
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("2026-12-15 3150"));
}

TEST_F(KuerzungenTest, RemarksAreInsertedUpdatedAndDeletedWithTheUser)
{
    auto dlg = open();
    ASSERT_TRUE(dlg);
    const QString user = QString::number(LoggedInUser()->BenutzerID());
    const auto setRemark = [&](int Row, const QString& Text) {
        click(*dlg, Row, TFORM_Dlg_AR_Kuerzungen::colKunde);
        dlg->Edit_Bemerkung->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        type(Text);
        QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    };
    setRemark(0, QStringLiteral("Kuerzung lt. Kasse"));
    EXPECT_EQ(remark("RR00000001"), QStringLiteral("Kuerzung lt. Kasse|") + user);
    exec("UPDATE tab_rezepte_ar_bemerkungen SET Benutzer_ID=99");
    setRemark(0, QStringLiteral("Widerspruch"));
    EXPECT_EQ(remark("RR00000001"), QStringLiteral("Widerspruch|") + user);
    setRemark(0, QStringLiteral("   "));
    EXPECT_EQ(remark("RR00000001"), QStringLiteral("<none>"));
    EXPECT_EQ(remark("RR00000002"), QStringLiteral("<none>"));
}

TEST_F(KuerzungenTest, AFailingSaveWritesNothingAndKeepsTheEdits)
{
    auto dlg = open();
    ASSERT_TRUE(dlg);
    // Case 1 gets a payment, case 2 (walked later) a remark whose table is gone.
    click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colSEL);
    QTest::mouseClick(dlg->Button_Verbuchen, Qt::LeftButton);
    click(*dlg, 1, TFORM_Dlg_AR_Kuerzungen::colKunde);
    dlg->Edit_Bemerkung->setFocus();
    type(QStringLiteral("Rueckfrage"));
    exec("RENAME TABLE tab_rezepte_ar_bemerkungen TO tab_rezepte_ar_bemerkungen_weg");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "tab_rezepte_ar_bemerkungen");
        QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
        EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
    }
    exec("RENAME TABLE tab_rezepte_ar_bemerkungen_weg TO tab_rezepte_ar_bemerkungen");
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("NULL NULL"));
    ASSERT_EQ(dlg->Rows.size(), 2u);
    EXPECT_TRUE(dlg->Rows[0].Zahlung_Betrag.has_value());
    EXPECT_EQ(dlg->Rows[1].Bemerkung.toString(), QStringLiteral("Rueckfrage"));

    // Once the table is back the same edits save.
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("2025-03-12 3150"));
    EXPECT_EQ(remark("RR00000002").section(QLatin1Char('|'), 0, 0), QStringLiteral("Rueckfrage"));
}

TEST_F(KuerzungenTest, NestedOrUnopenedWalksAreRefused)
{
    TFORM_Dlg_AR_Kuerzungen dlg;
    EXPECT_THROW(dlg.EndIteration(), std::logic_error);
    dlg.BeginIteration();
    EXPECT_THROW(dlg.BeginIteration(), std::logic_error);
    dlg.EndIteration();
}

// Another workstation works on the prescription of a case and keeps it (a visit save, a billing
// run): the save takes every prescription it changes before it writes, waits a few seconds a try
// and then says so in German within a quarter of a minute, with nothing written and the edits
// kept; once the other workstation is done the same edits save.
TEST_F(KuerzungenTest, APrescriptionHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    auto dlg = open();
    ASSERT_TRUE(dlg);
    click(*dlg, 0, TFORM_Dlg_AR_Kuerzungen::colSEL);
    QTest::mouseClick(dlg->Button_Verbuchen, Qt::LeftButton);
    click(*dlg, 1, TFORM_Dlg_AR_Kuerzungen::colKunde);
    dlg->Edit_Bemerkung->setFocus();
    type(QStringLiteral("Rueckfrage"));
    THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID='RR00000002'"));
    {
        TRefusalExpected refusal(VerordnungGesperrtText(true));
        QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
        refusal.Verify();
    }
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("NULL NULL"));
    EXPECT_EQ(remark("RR00000002"), QStringLiteral("<none>"));
    ASSERT_EQ(dlg->Rows.size(), 2u);
    EXPECT_TRUE(dlg->Rows[0].Zahlung_Betrag.has_value());
    EXPECT_EQ(dlg->Rows[1].Bemerkung.toString(), QStringLiteral("Rueckfrage"));

    held.Release();
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(payment("RR00000001"), QStringLiteral("2025-03-12 3150"));
    EXPECT_EQ(remark("RR00000002").section(QLatin1Char('|'), 0, 0), QStringLiteral("Rueckfrage"));
}
