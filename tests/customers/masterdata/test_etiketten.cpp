/*
 * Drives the tag maintenance frame against the database: tags and categories are seeded for one
 * area, the frame is operated as a user would, and the outcome is read back with SQL. Choosing an
 * area fills the datasets, and choosing a tag decides whose links the category ticks stand for.
 * Ticks collect as pending changes until SaveKategorien turns them into inserted or deleted rows
 * of tab_etk_zu_kat. Dialog answers are scripted before the action that raises the dialog.
 */
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm_globallookup.h"
#include "customers/masterdata/frame_etiketten.h"
#include "masterdatafixture.h"
#include "support/heldrows.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Seeds two tags and three categories in area 1 with consecutive ids, so the next free ones are
// ET00000003 and KT00000004. No links are seeded, which lets a test compare the complete link
// table.
class TagsTest : public MasterdataTest
{
protected:
    void SetUp() override
    {
        MasterdataTest::SetUp();
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_etk (Etk_ID, Bereich_ID, Bezeichnung) VALUES ('ET00000001', 1, 'Stammkunde'), "
            "('ET00000002', 1, 'Neukunde')"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien (Kat_ID, Bereich_ID, Kategorie) VALUES "
                                      "('KT00000001', 1, 'Kundenbindung'), "
                                      "('KT00000002', 1, 'Marketing'), ('KT00000003', 1, 'Zahlungsweise')"));
        // Built after the inserts and left without an area, so a test has to call SetBereich(1)
        // before tags or categories can be located.
        frame = std::make_unique<TFRAME_Etiketten>(nullptr, &admin.conn(), admin.helper.get());
    }

    void chooseTag(const char* name)
    {
        ASSERT_TRUE(frame->ADOQuery_Etiketten_Bereich.Locate(QStringLiteral("Bezeichnung"),
                                                             QString::fromLatin1(name)));
    }

    // ToggleKategorie works on the current row, so the row is located first. It flips the tick: a
    // second call for the same category takes it off again. A failed ASSERT here leaves just this
    // helper, not the calling test.
    void tick(const char* kategorie)
    {
        ASSERT_TRUE(frame->ClientDataSet_Etk_Kategorien.Locate(QStringLiteral("Kategorie"),
                                                               QString::fromLatin1(kategorie)));
        frame->ToggleKategorie();
    }

    // Flattens the link table into one sorted string such as
    // ET00000001-KT00000001,ET00000001-KT00000003, so a missing and a surplus row both show up.
    // Without rows GROUP_CONCAT yields NULL, which the tests compare with an empty QString.
    QString links()
    {
        return value(QStringLiteral(
            "SELECT GROUP_CONCAT(CONCAT(Etk_ID, '-', Kat_ID) ORDER BY Etk_ID, Kat_ID) FROM tab_etk_zu_kat"));
    }

    std::unique_ptr<TFRAME_Etiketten> frame;
};

TEST_F(TagsTest, WithoutAnAreaNothingCanBeCreated)
{
    EXPECT_EQ(frame->CurrentBereichID(), 0);
    EXPECT_TRUE(frame->ADOQuery_Etiketten_Bereich.IsEmpty());
    EXPECT_FALSE(frame->ClientDataSet_Etk_Kategorien.Active());
    // Called as if the menu were opening, here and again once the area is set, so both checks see
    // a state worked out for the current area.
    frame->PopupMenu_ToolButton_NeuPopup();
    EXPECT_FALSE(frame->Action_New_Etikette->isEnabled());
    EXPECT_FALSE(frame->Action_New_Etk_Kategorie->isEnabled());
    frame->SetBereich(1);
    frame->PopupMenu_ToolButton_NeuPopup();
    EXPECT_TRUE(frame->Action_New_Etikette->isEnabled());
    EXPECT_TRUE(frame->Action_New_Etk_Kategorie->isEnabled());
    frame->ExtRefresh->trigger();
    EXPECT_EQ(frame->DBLookupComboBox_Bereich->currentText(), QStringLiteral("--- Bereich auswählen ---"));

    // Other users never create.
    TFRAME_Etiketten deskFrame(nullptr, &desk.conn(), desk.helper.get());
    // The area is set so that a refusal comes from the user and not from the missing area checked
    // above.
    deskFrame.SetBereich(1);
    EXPECT_FALSE(deskFrame.CanNewEtikette());
    EXPECT_FALSE(deskFrame.CanNewKategorie());
}

TEST_F(TagsTest, NewNamesNeedFiveCharactersAndMustBeNewRegardlessOfCase)
{
    frame->SetBereich(1);
    ScriptedDialogs dialogs;
    dialogs.AnswerInput(QStringLiteral("Bonus"), "Bezeichnung der neuen Etikette...");
    frame->Action_New_EtiketteExecute();
    const QString created =
        frame->ADOQuery_Etiketten_Bereich.FieldByName(QStringLiteral("Etk_ID")).AsString();
    EXPECT_EQ(created, QStringLiteral("ET00000003"));
    // The four values run together: the name Bonus, then Bereich_ID 1, Bearb_ID 1 and istAktiv 1
    // give Bonus111.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT(Bezeichnung, Bereich_ID, Bearb_ID, istAktiv) FROM tab_etk "
                                   "WHERE Etk_ID = 'ET00000003'")),
              QStringLiteral("Bonus111"));

    const struct
    {
        bool kategorie;
        const char* name;
        const char* message;
    } refused[] = {
        {false, "Bonu", "Etikette muss mindestens 5 Zeichen lang sein!"},
        {false, "STAMMKUNDE", "Diese Etikette existiert bereits!"},
        {true, "Mark", "Kategorie muss mindestens 5 Zeichen lang sein!"},
        {true, "marketing", "Diese Kategorie existiert bereits!"},
    };
    // Two dialogs per case: the input box gets the name, then the error box must show the message.
    // Bonu has four characters, one short; STAMMKUNDE differs from the seeded name in case alone.
    for (const auto& r : refused) {
        dialogs.AnswerInput(QString::fromUtf8(r.name));
        dialogs.Answer(mrOk, mtError, r.message);
        if (r.kategorie)
            frame->Action_New_Etk_KategorieExecute();
        else
            frame->Action_New_EtiketteExecute();
    }
    // The customer record's pick list of categories sees the new one at once.
    TDM_GlobalLookup lookup(nullptr, admin.dm.get());
    // The lookup is loaded before the insert and not reloaded by the test, so the step from 3 to 4
    // has to come from the frame. The frame is not handed this object, hence the check of the
    // global pointer.
    ASSERT_TRUE(lookup.Load_ETK_Kategorien());
    ASSERT_EQ(DM_GlobalLookup, &lookup);
    EXPECT_EQ(lookup.ADOQuery_ETK_Kategorien.RecordCount(), 3);
    dialogs.AnswerInput(QStringLiteral("Aktion \"Sommer\""), "Bezeichnung der neuen Kategorie...");
    frame->Action_New_Etk_KategorieExecute();
    EXPECT_EQ(lookup.ADOQuery_ETK_Kategorien.RecordCount(), 4);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_etk")), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT Kategorie FROM tab_etk_kategorien WHERE Kat_ID = 'KT00000004'")),
              QStringLiteral("Aktion \"Sommer\""));
    EXPECT_EQ(frame->ClientDataSet_Etk_Kategorien.RecordCount(), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

TEST_F(TagsTest, SavingWritesEveryChangedLink)
{
    frame->SetBereich(1);
    chooseTag("Stammkunde");
    tick("Kundenbindung");
    tick("Marketing");
    tick("Zahlungsweise");
    frame->SaveKategorien();
    EXPECT_EQ(links(), QStringLiteral("ET00000001-KT00000001,ET00000001-KT00000002,ET00000001-KT00000003"));
    EXPECT_EQ(frame->ClientDataSet_Etk_Kategorien.ChangeCount(), 0);

    // A second toggle unticks the stored link, so the save deletes that one row and leaves its
    // neighbours. The category dataset stays on Marketing afterwards, with SEL at 0.
    tick("Marketing");
    frame->SaveKategorien();
    EXPECT_EQ(links(), QStringLiteral("ET00000001-KT00000001,ET00000001-KT00000003"));
    EXPECT_EQ(frame->ClientDataSet_Etk_Kategorien.FieldByName(QStringLiteral("Kategorie")).AsString(),
              QStringLiteral("Marketing"));
    EXPECT_EQ(frame->ClientDataSet_Etk_Kategorien.FieldByName(QStringLiteral("SEL")).AsInteger(), 0);

    // Ticks of a tag left before saving are dropped.
    chooseTag("Neukunde");
    tick("Marketing");
    chooseTag("Stammkunde");
    frame->SaveKategorien();
    EXPECT_EQ(links(), QStringLiteral("ET00000001-KT00000001,ET00000001-KT00000003"));
}

// Another workstation holds a link being written: the save is refused in German within a quarter
// of a minute, the link stays as stored and the untick stays pending for a later save.
TEST_F(TagsTest, ALinkHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_etk_zu_kat (Etk_ID, Kat_ID) VALUES ('ET00000001', 'KT00000001')"));
    frame->SetBereich(1);
    chooseTag("Stammkunde");
    tick("Kundenbindung");
    {
        // The hold ends with this block, so the second save below meets a free row and deletes the
        // link from the same pending untick.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_etk_zu_kat WHERE Etk_ID = 'ET00000001'"));
        TRefusalExpected refusal(EtikettenGesperrtText());
        frame->SaveKategorien();
        refusal.Verify();
    }
    EXPECT_EQ(links(), QStringLiteral("ET00000001-KT00000001"));
    EXPECT_EQ(frame->ClientDataSet_Etk_Kategorien.ChangeCount(), 1);
    frame->SaveKategorien();
    EXPECT_EQ(links(), QString());
}

TEST_F(TagsTest, AClickInTheCheckColumnTicksTheCategoryUnderTheMouse)
{
    frame->resize(900, 600);
    frame->show();
    frame->SetBereich(1);
    chooseTag("Stammkunde");
    TOstraDevDbGrid& grid = *frame->OstraDevDbGrid_Kategorien;
    // Rows count from 0 below the header, so FixedRows is added: row 1 is the second category. The
    // click goes to the viewport because that widget of a Qt scroll area receives the mouse
    // events.
    const auto click = [&](int column, int row) {
        const QPoint cell = grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    };
    click(0, 1); // "Marketing", not the current row
    click(1, 2); // the name column ticks nothing
    QTest::mouseClick(frame->ToolButton_Save, Qt::LeftButton);
    EXPECT_EQ(links(), QStringLiteral("ET00000001-KT00000002"));
}

TEST_F(TagsTest, AFailedLinkIsReportedAndStaysPending)
{
    frame->SetBereich(1);
    chooseTag("Neukunde");
    tick("Kundenbindung");
    tick("Marketing");
    {
        // The link table is out of reach while saving.
        struct Gone
        {
            // Renaming makes the link writes fail while the other tables stay usable. The
            // destructor renames the table back when the block ends, even on an early exit, so the
            // later save and links() find it again.
            Gone() { Conn().ExecSQL(QStringLiteral("RENAME TABLE tab_etk_zu_kat TO tab_etk_zu_kat_weg")); }
            ~Gone() { Conn().ExecSQL(QStringLiteral("RENAME TABLE tab_etk_zu_kat_weg TO tab_etk_zu_kat")); }
        } gone;
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Folgende Zuordnungen konnten nicht gespeichert werden:");
        frame->SaveKategorien();
    }
    EXPECT_EQ(frame->ClientDataSet_Etk_Kategorien.ChangeCount(), 2);
    // Both failed links are still pending, so saving again without new ticks writes the two rows.
    frame->SaveKategorien();
    EXPECT_EQ(links(), QStringLiteral("ET00000002-KT00000001,ET00000002-KT00000002"));
}

} // namespace
