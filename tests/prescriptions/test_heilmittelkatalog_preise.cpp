/*
 * Drives the price list of one billing category through its widgets and checks the outcome in the
 * displayed rows and in tab_hmk_abrechnungskatalog. SetUp seeds the base positions and one
 * category, openPreise clicks its way to that category's list, and inPreis opens the edit dialog
 * on one row and hands it to the test. rows condenses the list into short strings, so one
 * expectation covers which rows appear, their order and their price. The row wanted by inPreis
 * must be listed at that moment, so an earlier search or letter decides whether it is found.
 */
#include "components/ostradevtabscontrol.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "prescriptionfixture.h"
#include "prescriptions/heilmittelkatalog.h"
#include "prescriptions/heilmittelkatalog_kategorie.h"
#include "prescriptions/heilmittelkatalog_preise.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A category without prices over a small base catalogue: 0501 for groups 2 and 5, 0102 for
// group 1, 0710 for group 2 with a name beginning with "B".
class HMKPreiseTest : public PrescriptionTest
{
protected:
    void SetUp() override
    {
        PrescriptionTest::SetUp();
        // The last column holds the groups as bits, group n being 1 << n: 36 = 4 + 32 stands for
        // groups 2 and 5, 2 for group 1 and 4 for group 2. The list puts the group in front of the
        // number, so 0501 appears as 20501 and as 50501.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_hmk_vorlage VALUES "
                                      "('HM00000001','0501','Allgemeine Krankengymnastik',36),"
                                      "('HM00000002','0102','Atemtherapie',2),"
                                      "('HM00000003','0710','Bewegungsbad',4)"));
        // The doubled quote is SQL's way of writing one apostrophe; the title expected later is
        // therefore Physio '24.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_hmk_abrechnungskategorie (AK_ID,Bezeichnung,GueltigAb,TK) "
                           "VALUES ('AK00000001','Physio ''24','2024-01-01','12345')"));
    }

    // Opens the price list from the category list, as a double click does.
    TFRAME_Heilmittelkatalog_KategorieListe* openPreise()
    {
        runAction("Action_Show_Frame_HMK_KKLeistungen_Uebersicht");
        auto* kategorien =
            frame<TFRAME_Heilmittelkatalog_KKListe>(QStringLiteral("FRAME_Heilmittelkatalog_KKListe"));
        if (!kategorien)
            return nullptr;
        QTest::mouseClick(kategorien->ToolButton_Open_Katalog, Qt::LeftButton);
        // The object name ends in the AK_ID, so this finds the list of the category seeded above
        // and no other.
        return frame<TFRAME_Heilmittelkatalog_KategorieListe>(
            QStringLiteral("FRAME_Heilmittelkatalog_KategorieListe_AK00000001"));
    }

    // Gives one string per row in the order of the data set, for example "20501 25,53 EUR". The
    // price is taken from DisplayText, so its currency format is checked along with the amount.
    static QStringList rows(TDataSet& q)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Positionsnummer")).AsString() + QLatin1Char(' ') +
                       q.FieldByName(QStringLiteral("Einzelpreis")).DisplayText();
        q.First();
        return out;
    }

    // Clears the field before typing, as an earlier search text would otherwise stay in front of
    // the new one.
    static void search(TFRAME_Heilmittelkatalog_KategorieListe* list, const QString& text)
    {
        list->Edit_Suchen->clear();
        type(list->Edit_Suchen, text);
    }

    // Opens the price dialog on a row and lets Body work in it.
    void inPreis(TFRAME_Heilmittelkatalog_KategorieListe* list, const char* pos,
                 const std::function<void(TForm_Heilmittelkatalog_Edit_Kategorie_Leistung&)>& Body)
    {
        // Puts the list on the row that the edit action is to open. If the row is not listed, the
        // assertion leaves this helper only; the calling test records the failure and runs on.
        ASSERT_TRUE(
            list->ADOQuery_HMK_Katalog->Locate(QStringLiteral("Positionsnummer"), QString::fromLatin1(pos)));
        bool shown = false;
        // The handler has to be in place before the action is triggered, because the modal dialog
        // keeps trigger() from returning until it is closed.
        whenModal<TForm_Heilmittelkatalog_Edit_Kategorie_Leistung>(
            [&](TForm_Heilmittelkatalog_Edit_Kategorie_Leistung& dlg) {
                shown = true;
                Body(dlg);
                if (dlg.isVisible())
                    QTest::mouseClick(dlg.BitBtn_Abbrechen, Qt::LeftButton);
            });
        list->Action_Edit_Kategorie_Leistung->trigger();
        // Without this an action that opens no dialog would pass unnoticed, since none of the
        // expectations in Body would have run.
        EXPECT_TRUE(shown);
    }

    // Replaces the whole content by key strokes, so the field's own key handling takes part as it
    // does for a user.
    static void setText(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
};

TEST_F(HMKPreiseTest, TheFirstOpeningShowsTheLetterAAndEveryGroupOfAPosition)
{
    TFRAME_Heilmittelkatalog_KategorieListe* list = openPreise();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->FAK_ID, QStringLiteral("AK00000001"));
    EXPECT_EQ(list->FKatalogTitle, QStringLiteral("Physio '24"));
    EXPECT_EQ(list->SelectedLetter(), QStringLiteral("A"));
    TADOQuery& q = *list->ADOQuery_HMK_Katalog;
    // Bewegungsbad is missing because it does not begin with "A". The order follows the number
    // with its group: by name, Allgemeine Krankengymnastik would come before Atemtherapie.
    EXPECT_EQ(rows(q), (QStringList{QStringLiteral("10102 0,00 EUR"), QStringLiteral("20501 0,00 EUR"),
                                    QStringLiteral("50501 0,00 EUR")}));

    // Another letter empties the search and lists the names beginning with it.
    list->Edit_Suchen->setText(QStringLiteral("xyz"));
    list->TabSet_Filter_Katalog->SetTabIndex(1);
    EXPECT_TRUE(list->Edit_Suchen->text().isEmpty());
    EXPECT_EQ(rows(q), QStringList{QStringLiteral("20710 0,00 EUR")});

    // A search wins over the letter and finds the five-digit number.
    search(list, QStringLiteral("20501"));
    // The letter is still "B" while this name begins with "A", so the row can only appear if the
    // search disregards the letter.
    EXPECT_EQ(rows(q), QStringList{QStringLiteral("20501 0,00 EUR")});

    // One group only.
    list->Edit_Suchen->clear();
    list->TabSet_Filter_Katalog->SetTabIndex(0);
    list->ComboBox_Leistungsbereiche->setCurrentIndex(5);
    // Qt emits activated() for a user's choice but not for setCurrentIndex, so the signal is sent
    // by hand.
    list->ComboBox_Leistungsbereiche->activated(5);
    EXPECT_EQ(rows(q), QStringList{QStringLiteral("50501 0,00 EUR")});
}

TEST_F(HMKPreiseTest, APriceReplacesTheBaseRowAndCtrlDeleteBringsItBack)
{
    TFRAME_Heilmittelkatalog_KategorieListe* list = openPreise();
    ASSERT_NE(list, nullptr);
    ScriptedDialogs dialogs;
    inPreis(list, "20501", [&](TForm_Heilmittelkatalog_Edit_Kategorie_Leistung& dlg) {
        EXPECT_EQ(dlg.DBMemo_Bezeichnung_bei_KK->Text(), QStringLiteral("Allgemeine Krankengymnastik"));
        for (const char* price : {"0", "-1,50"}) {
            setText(dlg.DBEdit_Einzelpreis, QString::fromLatin1(price));
            // The message is modal and comes up during the click, so its answer must be queued
            // first.
            dialogs.Answer(mrOK, mtError,
                           "Rezeptwert muss ausgefüllt werden\n\rund größer als 0,00 EUR sein!");
            QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
            EXPECT_TRUE(dlg.isVisible()) << price;
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_hmk_abrechnungskatalog")), 0);
        // Quotes and a backslash have a meaning inside an SQL literal; the name must still be
        // stored exactly as typed.
        setText(dlg.DBMemo_Bezeichnung_bei_KK, QStringLiteral("KG 'Einzel' \\ B"));
        setText(dlg.DBEdit_Einzelpreis, QStringLiteral("25,53"));
        setText(dlg.DBEdit_Einzelzuzahlung, QStringLiteral("2,55"));
        // The item's index is not what is stored: item 1 is written as 12, the last value in the
        // row read below.
        dlg.DBRadioGroup_MAV->SetItemIndex(1);
        QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    });
    dialogs.VerifyAllUsed();
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT CONCAT_WS('|',Abrechnungskategorie_ID,Positionsnummer,"
                                              "Bezeichnung_bei_KK,Einzelpreis,Einzelzuzahlung,MAV) "
                                              "FROM tab_hmk_abrechnungskatalog"))
                  .toString(),
              QStringLiteral("AK00000001|20501|KG 'Einzel' \\ B|25.53|2.55|12"));

    // Listed once, with its price, for every letter of its group once searched.
    search(list, QStringLiteral("0501"));
    // The price belongs to group 2 alone. 50501 comes from the same base row and keeps 0,00 EUR.
    EXPECT_EQ(rows(*list->ADOQuery_HMK_Katalog),
              (QStringList{QStringLiteral("20501 25,53 EUR"), QStringLiteral("50501 0,00 EUR")}));

    inPreis(list, "20501", [&](TForm_Heilmittelkatalog_Edit_Kategorie_Leistung& dlg) {
        EXPECT_EQ(dlg.DBEdit_Einzelpreis->text(), QStringLiteral("25,53"));
        dialogs.Answer(mrYes, mtConfirmation, "Soll dises Leistung wirklich gelöscht werden?");
        // The key goes to the dialog even while the memo has the focus.
        dlg.DBMemo_Bezeichnung_bei_KK->setFocus();
        QTest::keyClick(dlg.DBMemo_Bezeichnung_bei_KK, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_FALSE(dlg.isVisible());
    });
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_hmk_abrechnungskatalog")), 0);
    search(list, QStringLiteral("0501"));
    EXPECT_EQ(rows(*list->ADOQuery_HMK_Katalog),
              (QStringList{QStringLiteral("20501 0,00 EUR"), QStringLiteral("50501 0,00 EUR")}));
}

// Another workstation holds a price: its change and its deletion are refused in German within a
// quarter of a minute, the dialog stays open and the price stays as stored.
TEST_F(HMKPreiseTest, APriceHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    TFRAME_Heilmittelkatalog_KategorieListe* list = openPreise();
    ASSERT_NE(list, nullptr);
    {
        // The block ends this dialog script before the loop creates TRefusalExpected, which takes
        // answers of its own.
        ScriptedDialogs dialogs;
        inPreis(list, "20501", [&](TForm_Heilmittelkatalog_Edit_Kategorie_Leistung& dlg) {
            setText(dlg.DBEdit_Einzelpreis, QStringLiteral("25,53"));
            QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
        });
    }
    // Joins the stored prices into one string, so a changed price, a second row and a deleted row
    // would all show up as a difference.
    const auto stored = [] {
        return Conn()
            .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(Einzelpreis) FROM tab_hmk_abrechnungskatalog"))
            .toString();
    };
    ASSERT_EQ(stored(), QStringLiteral("25.53"));
    // Both rounds can use the same stored price because neither attempt may succeed.
    for (const bool deletion : {false, true}) {
        SCOPED_TRACE(deletion ? "deletion" : "change");
        bool stayed = false;
        THeldRows held(
            QStringLiteral("SELECT 1 FROM tab_hmk_abrechnungskatalog WHERE Positionsnummer = 20501"));
        TRefusalExpected refusal(HeilmittelkatalogGesperrtText());
        inPreis(list, "20501", [&](TForm_Heilmittelkatalog_Edit_Kategorie_Leistung& dlg) {
            if (deletion) {
                refusal.Answer(mrYes, mtConfirmation, "Soll dises Leistung wirklich gelöscht werden?");
                dlg.DBMemo_Bezeichnung_bei_KK->setFocus();
                QTest::keyClick(dlg.DBMemo_Bezeichnung_bei_KK, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                setText(dlg.DBEdit_Einzelpreis, QStringLiteral("26,00"));
                QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
            }
            // Noted inside the body, as the dialog is closed by the time inPreis returns.
            // Rejecting it here also means that inPreis finds nothing left to cancel.
            stayed = dlg.isVisible();
            if (stayed)
                dlg.reject();
        });
        refusal.Verify();
        EXPECT_TRUE(stayed) << "the dialog stays open";
        held.Release();
        EXPECT_EQ(stored(), QStringLiteral("25.53"));
    }
}

} // namespace
