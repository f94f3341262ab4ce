// The free number of approved units, typed as a user types it.
#include "prescriptions/form_dlg_vo_freie_anzahl.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The dialog as the page shows it: the current count in the edit, attended and billed units set.
struct Shown
{
    // VO_Menge and the edit's text are set separately, and both must start from the same count.
    // Selecting the text at the end makes the first typed key replace it: "120" typed over 50
    // gives 120.
    Shown(int menge, int tn, int ar)
    {
        dialog.VO_Menge = menge;
        dialog.OstraSoftEdit_VM->setText(QString::number(menge));
        dialog.Anz_TN = tn;
        dialog.Anz_AR = ar;
        dialog.show();
        dialog.activateWindow();
        dialog.OstraSoftEdit_VM->setFocus();
        dialog.OstraSoftEdit_VM->selectAll();
    }
    void type(const char* keys) { QTest::keyClicks(dialog.OstraSoftEdit_VM, QString::fromLatin1(keys)); }
    void ok() { QTest::mouseClick(dialog.BitBtn_OK, Qt::LeftButton); }

    TFORM_DLG_VO_FREIE_ANZAHL dialog;
};

} // namespace

TEST(FreieAnzahl, TakesOnlyDigitsAndAtMostThree)
{
    Shown s(50, 0, 0);
    // Of these keys only 7, 0, 5 and 9 are digits, and the 9 is dropped because three are already
    // there.
    s.type("7a-,x 0.5E9");
    EXPECT_EQ(s.dialog.OstraSoftEdit_VM->text(), QStringLiteral("705"));
    // Editing keys must still work when the edit is full.
    QTest::keyClick(s.dialog.OstraSoftEdit_VM, Qt::Key_Backspace);
    EXPECT_EQ(s.dialog.OstraSoftEdit_VM->text(), QStringLiteral("70"));
    QTest::keyClick(s.dialog.OstraSoftEdit_VM, Qt::Key_Percent, Qt::ShiftModifier);
    EXPECT_EQ(s.dialog.OstraSoftEdit_VM->text(), QStringLiteral("70"));
}

TEST(FreieAnzahl, RefusesTooManyAndFewerThanAttendedOrBilled)
{
    // Each row is typed over a count of 50. The limits themselves are accepted: 120 passes and 121
    // does not, 30 passes with 30 attended, 20 with 20 billed. 25 is below the attended units
    // only, 15 is below both and gets both lines in one message.
    const struct
    {
        const char* typed;
        int tn, ar;
        const char* message; // nullptr: accepted
    } cases[] = {
        {"120", 0, 0, nullptr},
        {"121", 0, 0, "Fehlerhafte Eingabe\n\r\n\rMaximal 120 Übungseinheiten möglich!"},
        {"25", 30, 20, "Fehlerhafte Eingabe\n\r\n\rWeniger Übungseinheiten als schon durchgeführt"},
        {"15", 30, 20,
         "Fehlerhafte Eingabe\n\r\n\rWeniger Übungseinheiten als schon durchgeführt\n\rWeniger "
         "Übungseinheiten "
         "als schon abgerechnet"},
        {"30", 30, 20, nullptr},
        {"20", 10, 20, nullptr},
        {"0", 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedDialogs dialogs;
        // The answer has to be queued before OK is clicked, since the message appears during that
        // click.
        if (c.message)
            dialogs.Answer(mrOk, mtInformation, QString::fromUtf8(c.message));
        Shown s(50, c.tn, c.ar);
        s.type(c.typed);
        s.ok();
        EXPECT_EQ(s.dialog.result() == QDialog::Accepted, c.message == nullptr);
        EXPECT_EQ(s.dialog.isVisible(), c.message != nullptr);
        // VO_Menge takes the typed number even when it is refused, for example 121, so it may be
        // used only after the dialog was accepted.
        EXPECT_EQ(s.dialog.VO_Menge, QString::fromLatin1(c.typed).toInt());
        if (c.message) {
            ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
            EXPECT_EQ(dialogs.ShownDialogs()[0].Text.toStdString(), c.message);
        }
    }
}

// An empty edit or pasted text that is no number leaves the dialog open without a word and the
// number as it was.
TEST(FreieAnzahl, NoNumberKeepsTheDialogOpenSilently)
{
    // "-5" and "+7" would convert to integers, yet they must count as no number here.
    for (const char* pasted : {"", "abc", "-5", "+7", " "}) {
        SCOPED_TRACE(pasted);
        ScriptedDialogs dialogs;
        Shown s(50, 0, 0);
        // The whole text is selected, so one Delete empties the edit before pasting.
        QTest::keyClick(s.dialog.OstraSoftEdit_VM, Qt::Key_Delete);
        QApplication::clipboard()->setText(QString::fromLatin1(pasted));
        QTest::keyClick(s.dialog.OstraSoftEdit_VM, Qt::Key_V, Qt::ControlModifier);
        s.ok();
        EXPECT_TRUE(s.dialog.isVisible());
        // Unlike a refused number such as 121, text that is no number never reaches VO_Menge.
        EXPECT_EQ(s.dialog.VO_Menge, 50);
        EXPECT_TRUE(dialogs.ShownDialogs().empty());
    }
    Shown s(50, 0, 0);
    QTest::mouseClick(s.dialog.BitBtn_Abbruch, Qt::LeftButton);
    EXPECT_EQ(s.dialog.result(), QDialog::Rejected);
}
