/*
 * Drives the catalogue screens through their real widgets and then compares the tables with what
 * was entered. The helpers write start rows by SQL, open a list through the navigation and run a
 * modal dialog with a callback that works in it. A modal dialog blocks the action that opens it,
 * so the callback is registered and the answers to message boxes are queued before the click that
 * needs them. Inside a callback the tests read widgets and datasets; after the dialog has closed
 * they read the database, which shows whether the save, refusal or rollback really took place.
 */
#include "components/grid/ostradevdbgrid.h"
#include "core/data/ostrahelperclass.h"
#include "core/mainwindow/navigation.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "prescriptionfixture.h"
#include "prescriptions/heilmittelkatalog.h"
#include "prescriptions/heilmittelkatalog_kategorie.h"
#include "prescriptions/heilmittelkatalog_leistung.h"
#include "prescriptions/heilmittelkatalog_preise.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Start state shared by the tests: the window and connection of the base fixture, with no
// catalogue rows of its own. A test adds the rows it needs before it opens a list, because the
// list shows what its query finds at that moment.
class HeilmittelkatalogTest : public PrescriptionTest
{
protected:
    void SetUp() override
    {
        PrescriptionTest::SetUp();
        // The window comes from the base fixture, so the base set-up has to run first. The tests
        // reach their screens by the captions of the tree nodes, which are there once the trees
        // are filled.
        window->FillTreeViews();
    }

    // Bit k of mask stands for group k, counted from 1: (1 << 2) | (1 << 5) is 36 and puts the
    // service in groups 2 and 5. The name goes through Literal() and may hold quotes or line
    // breaks. The id and number are set between quotes as they are and must hold none. The mask is
    // filled in by a second arg() call, which takes the lowest marker still left, so the name must
    // not contain a marker such as %1.
    static void addLeistung(const char* id, const char* nr, const QString& name, int mask)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_hmk_vorlage VALUES ('%1','%2',%3,%4)")
                           .arg(QString::fromLatin1(id), QString::fromLatin1(nr), Conn().Literal(name))
                           .arg(mask));
    }
    // The name is read as UTF-8 and may hold umlauts. Both values go between quotes unescaped, so
    // they must be free of quotes and backslashes.
    static void addKasse(const char* nr, const char* name)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr,KK_Name) VALUES ('%1','%2')")
                .arg(QString::fromLatin1(nr), QString::fromUtf8(name)));
    }
    // The tariff code is fixed at 12345, a value the category dialog accepts. The start date is
    // given as year-month-day, and the columns not named here keep the defaults of the table.
    static void addKategorie(const char* id, const char* name, const char* ab)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_hmk_abrechnungskategorie (AK_ID,Bezeichnung,GueltigAb,TK) "
                           "VALUES ('%1','%2','%3','12345')")
                .arg(QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(ab)));
    }
    // The insert names no columns, so it relies on their order: insurer number first, then
    // category key. One test also calls it while the dialog is open, to write a row behind the
    // dialog's back.
    static void assign(const char* kasse, const char* ak)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_hmk_krankenkasse_kategorie VALUES ('%1','%2')")
                           .arg(QString::fromLatin1(kasse), QString::fromLatin1(ak)));
    }
    // Reads the stored assignments, not the dialog's dataset, so it tells pending changes from
    // saved ones. The fixed order by number lets callers compare with a plain list.
    static QStringList assigned(const char* ak)
    {
        QStringList out;
        for (const QVariantList& row :
             Conn()
                 .Select(
                     QStringLiteral("SELECT KassenNr FROM tab_hmk_krankenkasse_kategorie WHERE AK_ID='%1' "
                                    "ORDER BY KassenNr")
                         .arg(QString::fromLatin1(ak)))
                 .Rows)
            out << row.value(0).toString();
        return out;
    }

    // The list is looked up by its object name after the navigation has opened it. Callers assert
    // that the result is not null before they use it.
    TFRAME_Heilmittelkatalog_LKListe* openLeistungen()
    {
        open(QStringLiteral("HMK - Leistungsübersicht"));
        return frame<TFRAME_Heilmittelkatalog_LKListe>(QStringLiteral("FRAME_Heilmittelkatalog_LKListe"));
    }
    TFRAME_Heilmittelkatalog_KKListe* openKategorien()
    {
        open(QStringLiteral("HMK - Kataloge der Krankenkassen"));
        return frame<TFRAME_Heilmittelkatalog_KKListe>(QStringLiteral("FRAME_Heilmittelkatalog_KKListe"));
    }

    // Runs the service dialog from the folder's node and lets Body work in it.
    void inLeistungDialog(const std::function<void()>& open,
                          const std::function<void(TForm_Heilmittelkatalog_Edit_Leistung&)>& Body)
    {
        // A dialog that does not open would skip the checks in Body without a failure. The flag
        // turns that case into one.
        bool shown = false;
        // Registered before open(), which does not return until the dialog is closed. The callback
        // may hold references to locals because it runs inside that call.
        whenModal<TForm_Heilmittelkatalog_Edit_Leistung>([&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
            shown = true;
            Body(dlg);
            // A body that ends with the dialog still open, as after a refused save, would leave
            // open() waiting for ever. Cancel ends it, so what a test wants to know about the open
            // dialog must be read inside Body.
            if (dlg.isVisible())
                QTest::mouseClick(dlg.BitBtn_Abbrechen, Qt::LeftButton);
        });
        open();
        EXPECT_TRUE(shown);
    }

    // Sets the whole selection, not an addition to it: after {2, 5} the call with {5} clicks box 2
    // off and leaves box 5 alone. An empty list clears all groups. Groups count from 1, the array
    // of boxes from 0.
    static void setGroups(TForm_Heilmittelkatalog_Edit_Leistung& dlg, std::initializer_list<int> groups)
    {
        for (int k = 1; k <= HMKGruppenAnzahl; ++k) {
            TDBCheckBox* box = dlg.DBCheckBox_K[size_t(k - 1)];
            const bool wanted = std::find(groups.begin(), groups.end(), k) != groups.end();
            // A click toggles, so a box that is already right must not be clicked. The point near
            // the left edge hits the tick mark; the middle of a wide box can lie beyond its
            // caption, where Qt ignores the click.
            if (box->Checked() != wanted)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
    }

    // Types by key events, so input filters and the handling of user edits run as they do for a
    // user; setting the text from code would bypass a validator. The old text is selected and
    // deleted first, so an empty text leaves the field empty. It works for line edits and memos
    // alike.
    static void setText(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
};

TEST_F(HeilmittelkatalogTest, TheFolderHasTheThreeCatalogueNodes)
{
    for (const char* caption :
         {"HMK - Leistungsübersicht", "HMK - Kataloge der Krankenkassen", "HMK - Neue Leistung erfassen"}) {
        QTreeWidgetItem* item = node(QString::fromUtf8(caption));
        ASSERT_NE(item, nullptr) << caption;
        // A top-level node has no parent, and the next check reads the parent's caption. The
        // assertion stops the test before a null pointer is used.
        ASSERT_NE(item->parent(), nullptr);
        EXPECT_EQ(item->parent()->text(0), QStringLiteral("Heilmittelkatalog (HMK)"));
        EXPECT_NE(NavNodeAction(item), nullptr);
    }
}

TEST_F(HeilmittelkatalogTest, TheListShowsAServiceOncePerGroupWithItsGroupDigit)
{
    addLeistung("HM00000001", "0501", QStringLiteral("Krankengymnastik\r\nEinzelbehandlung"),
                (1 << 2) | (1 << 5));
    addLeistung("HM00000002", "0102", QStringLiteral("Massage"), 1 << 1);
    TFRAME_Heilmittelkatalog_LKListe* list = openLeistungen();
    ASSERT_NE(list, nullptr);
    // The reference is kept across the filter changes below, so these checks also need the screen
    // to refill this query and not show another one.
    TADOQuery& q = *list->ADOQuery_HMK_Leistungen_Vorlage;
    // The shown number is the group digit before the four stored digits. 0102 in group 1 gives
    // 10102, and 0501 in groups 2 and 5 gives 20501 and 50501. Two stored services thus make three
    // rows, ordered by the combined number.
    EXPECT_EQ(column(q, "Positionsnummer"),
              (QStringList{QStringLiteral("10102"), QStringLiteral("20501"), QStringLiteral("50501")}));
    // A name with a line break shows on one line.
    q.Locate(QStringLiteral("Positionsnummer"), QStringLiteral("20501"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("LBZ_Komplett")).AsString(),
              QStringLiteral("Krankengymnastik Einzelbehandlung"));

    // Changing the index from code does not emit activated(), which Qt reserves for a choice by
    // the user, so the signal is sent by hand. Entry 2 leaves the row of group 2 alone; 50501 is
    // the same service but belongs to group 5.
    list->ComboBox_Leistungsbereiche->setCurrentIndex(2);
    list->ComboBox_Leistungsbereiche->activated(2);
    EXPECT_EQ(column(q, "Positionsnummer"), QStringList{QStringLiteral("20501")});

    // The search finds the group digit of the shown number.
    list->ComboBox_Leistungsbereiche->setCurrentIndex(0);
    list->ComboBox_Leistungsbereiche->activated(0);
    // The digits 205 do not occur in the stored number 0501. They match the combined 20501 and not
    // 50501, so the search must work on the number as shown.
    type(list->Edit_Suchen, QStringLiteral("205"));
    EXPECT_EQ(column(q, "Positionsnummer"), QStringList{QStringLiteral("20501")});
    list->Edit_Suchen->clear();
    // A quote would end an SQL string and a backslash would escape its closing quote. The search
    // must treat both as text and find nothing, without an SQL error.
    type(list->Edit_Suchen, QStringLiteral("o'\\"));
    EXPECT_EQ(q.RecordCount(), 0);
}

TEST_F(HeilmittelkatalogTest, TheServiceDialogRefusesBadNumbersAndMissingGroups)
{
    addLeistung("HM00000001", "0501", QStringLiteral("Krankengymnastik"), 1 << 2);
    ScriptedDialogs dialogs;
    inLeistungDialog([&] { open(QStringLiteral("HMK - Neue Leistung erfassen")); },
                     [&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
                         // Letters never reach the number.
                         setText(dlg.DBEdit_Positionsnummer, QStringLiteral("05a0"));
                         // The letter is dropped and the digits around it stay, which leaves three
                         // of the four characters typed.
                         EXPECT_EQ(dlg.DBEdit_Positionsnummer->text(), QStringLiteral("050"));
                         setText(dlg.DBMemo_Leistungsbezeichnung, QStringLiteral("Neu"));
                         setGroups(dlg, {2});
                         // One row for each reason to refuse: too few digits, a number that is
                         // already stored, and no group. The last row uses the free number 0502,
                         // so that the missing group is the one thing wrong with it.
                         const struct
                         {
                             const char* nummer;
                             std::initializer_list<int> groups;
                             const char* message;
                         } refused[] = {{"050", {2}, "Die Positionsnummer muss vierstellig sein!"},
                                        {"0501", {2}, "Die Positionsnummer 0501 ist schon vorhanden!"},
                                        {"0502", {}, "Leistungserbringer muss zugeordnet werden!"}};
                         // The rows build on the same open dialog. Number and groups are set anew
                         // in each pass, so a refusal must leave the fields editable and keep the
                         // new row pending.
                         for (const auto& c : refused) {
                             setText(dlg.DBEdit_Positionsnummer, QString::fromLatin1(c.nummer));
                             setGroups(dlg, c.groups);
                             dialogs.Answer(mrOK, mtError, QString::fromUtf8(c.message));
                             QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
                             EXPECT_TRUE(dlg.isVisible()) << c.nummer;
                             // What was typed is still there.
                             EXPECT_EQ(dlg.DBEdit_Positionsnummer->text(), QString::fromLatin1(c.nummer));
                         }
                         // Checked while the dialog is still open, before the helper presses
                         // Cancel. An answer left over means that an expected refusal did not
                         // appear.
                         dialogs.VerifyAllUsed();
                     });
    // The one row is the seeded service; neither the refused saves nor the cancel added another.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_hmk_vorlage")), 1);
}

TEST_F(HeilmittelkatalogTest, ANameWithQuotesAndBackslashesIsSavedUnchangedNewAndChanged)
{
    // Holds single quotes, double quotes and backslashes in one text. The second save appends a
    // quote and a final backslash, which would swallow the closing quote of an SQL string that was
    // not escaped.
    const QString name = QStringLiteral("Uebung 'KG' C:\\Geraete\\ \"x\"");
    ScriptedDialogs dialogs;
    // The key "0" opens the dialog on a new row in place of a stored one.
    inLeistungDialog([&] { window->LoadForm_HMK_Edit_Leistung(QStringLiteral("0")); },
                     [&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
                         setText(dlg.DBEdit_Positionsnummer, QStringLiteral("0501"));
                         setText(dlg.DBMemo_Leistungsbezeichnung, name);
                         setGroups(dlg, {2, 5});
                         // This button saves and leaves the dialog open, while OK below saves and
                         // closes. The steps in between therefore work on a row that is already
                         // stored.
                         QTest::mouseClick(dlg.BitBtn_Speichern, Qt::LeftButton);
                         // A second save of the stored row changes it instead of adding one.
                         setText(dlg.DBMemo_Leistungsbezeichnung, name + QStringLiteral("'\\"));
                         // Takes group 2 away again, so the stored mask must go from 36 to 32. A
                         // save that merely added bits would keep 36.
                         setGroups(dlg, {5});
                         QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
                         EXPECT_FALSE(dlg.isVisible());
                     });
    const TSqlRows rows = Conn().Select(QStringLiteral(
        "SELECT HML_ID,Positionsnummer,Leistungsbezeichnung,Leistungserbringer FROM tab_hmk_vorlage"));
    // Exactly one row shows that the second save was an update. The assertion also guards the
    // access to the first row below.
    ASSERT_EQ(rows.Rows.size(), 1u);
    // In an empty table the first key is HM followed by the number 1 padded to eight digits.
    EXPECT_EQ(rows.Rows[0].value(0).toString(), QStringLiteral("HM00000001"));
    EXPECT_EQ(rows.Rows[0].value(1).toString(), QStringLiteral("0501"));
    EXPECT_EQ(rows.Rows[0].value(2).toString(), name + QStringLiteral("'\\"));
    EXPECT_EQ(rows.Rows[0].value(3).toInt(), 1 << 5);
    // The key's reservation is gone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);

    // Opened from the list, the unchanged number of the row itself is no duplicate.
    TFRAME_Heilmittelkatalog_LKListe* list = openLeistungen();
    ASSERT_NE(list, nullptr);
    // The service is now in group 5 alone, so the list has one row and the button acts on it
    // without a search.
    inLeistungDialog([&] { QTest::mouseClick(list->ToolButton_Edit_Leistung, Qt::LeftButton); },
                     [&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
                         // The dialog edits the stored four digits, not the 50501 that the list
                         // shows.
                         EXPECT_EQ(dlg.DBEdit_Positionsnummer->text(), QStringLiteral("0501"));
                         EXPECT_EQ(dlg.DBMemo_Leistungsbezeichnung->Text(), name + QStringLiteral("'\\"));
                         setText(dlg.DBMemo_Leistungsbezeichnung, QStringLiteral("Kurz"));
                         QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
                         EXPECT_FALSE(dlg.isVisible());
                     });
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Leistungsbezeichnung FROM tab_hmk_vorlage")),
              QStringLiteral("Kurz"));
    // No answer was queued, so a message box in either dialog would be an error. Its text is
    // printed with the failure.
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
}

// Another workstation holds the service's row: "OK" is refused in German within a quarter of a
// minute, the dialog stays open with the name as typed and nothing is written.
TEST_F(HeilmittelkatalogTest, AServiceHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    addLeistung("HM00000001", "0501", QStringLiteral("Krankengymnastik"), 1 << 2);
    TFRAME_Heilmittelkatalog_LKListe* list = openLeistungen();
    ASSERT_NE(list, nullptr);
    bool stayed = false;
    {
        // The row is held before the dialog opens, so opening it must work without the lock and
        // the refusal comes at the save. The block ends the hold before the table is read below.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_hmk_vorlage WHERE HML_ID = 'HM00000001'"));
        TRefusalExpected refusal(HeilmittelkatalogGesperrtText());
        inLeistungDialog([&] { QTest::mouseClick(list->ToolButton_Edit_Leistung, Qt::LeftButton); },
                         [&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
                             setText(dlg.DBMemo_Leistungsbezeichnung, QStringLiteral("KG Gruppe"));
                             QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
                             // Read inside the callback, since the helper cancels the dialog right
                             // after it and the typed name can then no longer be checked.
                             stayed = dlg.isVisible() &&
                                      dlg.DBMemo_Leistungsbezeichnung->Text() == QLatin1String("KG Gruppe");
                         });
        refusal.Verify();
    }
    EXPECT_TRUE(stayed) << "the dialog stays open with the name as typed";
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Leistungsbezeichnung FROM tab_hmk_vorlage")),
              QStringLiteral("Krankengymnastik"));
}

TEST_F(HeilmittelkatalogTest, NewServiceWithPendingEditsAsksAndAbortKeepsThem)
{
    ScriptedDialogs dialogs;
    inLeistungDialog([&] { window->LoadForm_HMK_Edit_Leistung(QStringLiteral("0")); },
                     [&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
                         setText(dlg.DBEdit_Positionsnummer, QStringLiteral("0710"));
                         // Abort means neither save nor discard: the request for a new service is
                         // dropped and the user is back in the row being typed.
                         dialogs.Answer(mrAbort, mtConfirmation, "Änderungen Speichern?");
                         QTest::mouseClick(dlg.BitBtn_Neu, Qt::LeftButton);
                         EXPECT_EQ(dlg.DBEdit_Positionsnummer->text(), QStringLiteral("0710"));
                         // The dataset is still in the same insert. A posted row would be in
                         // browse state, and a restarted insert would have lost the number 0710.
                         EXPECT_EQ(dlg.ClientDataSet_HML_Edit.State(), dsInsert);
                         dialogs.VerifyAllUsed();
                     });
    // Counted after the helper has cancelled the dialog, so it also shows that cancelling does not
    // store the pending row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_hmk_vorlage")), 0);
}

// --- categories ---

TEST_F(HeilmittelkatalogTest, ANewCategoryNeedsAValidTariffCodeAndALaterStartThanItsPredecessor)
{
    addKategorie("AK00000001", "Physio 2024", "2024-01-01");
    addKasse("101", "AOK");
    addKasse("102", "BKK");
    assign("101", "AK00000001");
    assign("102", "AK00000001");
    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(column(*list->ADOQuery_KK_Zuordnung, "KK_Name"),
              (QStringList{QStringLiteral("AOK"), QStringLiteral("BKK")}));
    // Asks whether the panel would show within the list, whatever the state of the windows around
    // it.
    EXPECT_TRUE(list->Panel_Kassen_Details->isVisibleTo(list));

    ScriptedDialogs dialogs;
    bool shown = false;
    whenModal<TForm_Heilmittelkatalog_Edit_Katalog_Kategorie>(
        [&](TForm_Heilmittelkatalog_Edit_Katalog_Kategorie& dlg) {
            shown = true;
            TADOQuery& q = *dlg.ADOQuery_HMK_Katalog_Kategorie;
            setText(dlg.DBEdit_Bezeichnung, QStringLiteral("Physio 2025"));
            // Set in the dataset, not typed. It equals the predecessor's start on purpose and
            // stays so through the refusals below, where other errors are reported first; the date
            // is tested once a predecessor is chosen.
            q.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(EncodeDate(2024, 1, 1));
            // A code of four characters is reported as invalid, an empty one as a missing entry.
            // In the third row the code is right, but the category claims a predecessor and none
            // is chosen.
            const struct
            {
                const char* tk;
                bool parent;
                const char* message;
            } refused[] = {
                {"1234", false,
                 "Ergänzen bzw. berichtigen Sie folgende Angaben:\n\nTarifkennzeichen ist ungültig!"},
                {"", false, "Ergänzen bzw. berichtigen Sie folgende Angaben:\n\nTarifkennzeichen"},
                {"12345", true,
                 "Katalog kann nicht erzeugt werden!\n\nWählen Sie einen Vorgängerkatalog aus!"},
            };
            for (const auto& c : refused) {
                setText(dlg.DBEdit_TK, QString::fromLatin1(c.tk));
                // Clicks when the box differs from the wanted state. The last row ticks it, and it
                // stays ticked for the steps after the loop.
                if (c.parent != dlg.DBCheckBox_HasParent->Checked())
                    QTest::mouseClick(dlg.DBCheckBox_HasParent, Qt::LeftButton, {},
                                      QPoint(6, dlg.DBCheckBox_HasParent->height() / 2));
                dialogs.Answer(mrOK, mtError, QString::fromUtf8(c.message));
                QTest::mouseClick(dlg.BitBtn_Speichern, Qt::LeftButton);
                EXPECT_TRUE(dlg.isVisible()) << c.tk;
            }
            // The same start date as the predecessor.
            dlg.DBLookupComboBox_Parent->SetKeyValue(QStringLiteral("AK00000001"));
            EXPECT_EQ(dlg.Label_ParentKatalogText->text(), QStringLiteral("Physio 2024"));
            // The start must be strictly later than the predecessor's. 2024-01-01 against
            // 2024-01-01 is refused although the message speaks of an earlier date; 2024-01-02
            // passes.
            dialogs.Answer(mrOK, mtError, "liegt vor dem Startdatum des bisherigen Kataloges!");
            QTest::mouseClick(dlg.BitBtn_Speichern, Qt::LeftButton);
            EXPECT_TRUE(dlg.isVisible());
            // A day later it passes and takes over the predecessor's insurers.
            q.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(EncodeDate(2024, 1, 2));
            // Yes copies the assignments of the predecessor, here 101 and 102, to the new key. The
            // question comes during the save, so its answer is queued first.
            dialogs.Answer(mrYes, mtConfirmation, "Kassenzuordnungen");
            QTest::mouseClick(dlg.BitBtn_Speichern, Qt::LeftButton);
            EXPECT_FALSE(dlg.isVisible());
        });
    QTest::mouseClick(list->ToolButton_Neu_Katalog, Qt::LeftButton);
    ASSERT_TRUE(shown);
    dialogs.VerifyAllUsed();
    // Folds the row into one string for a single comparison. CONCAT_WS leaves out NULL values, so
    // a column that was not written would shorten the string and fail the check.
    EXPECT_EQ(Conn()
                  .SelectValue(
                      QStringLiteral("SELECT CONCAT_WS('|',Bezeichnung,GueltigAb,TK,Parent_AK_ID,HasParent) "
                                     "FROM tab_hmk_abrechnungskategorie WHERE AK_ID='AK00000002'"))
                  .toString(),
              QStringLiteral("Physio 2025|2024-01-02|12345|AK00000001|1"));
    EXPECT_EQ(assigned("AK00000002"), (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    // Whatever was entered in the lock table during the dialog must be gone once it has closed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
    // The list was searched again.
    EXPECT_EQ(list->ADOQuery_HMK_Kataloge->RecordCount(), 2);
}

TEST_F(HeilmittelkatalogTest, AnExistingCategoryOpensReadOnlyAndNothingIsWritten)
{
    addKategorie("AK00000001", "Physio 2024", "2024-01-01");
    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    bool shown = false;
    whenModal<TForm_Heilmittelkatalog_Edit_Katalog_Kategorie>(
        [&](TForm_Heilmittelkatalog_Edit_Katalog_Kategorie& dlg) {
            shown = true;
            EXPECT_TRUE(dlg.IsReadOnly());
            EXPECT_EQ(dlg.DBEdit_Bezeichnung->text(), QStringLiteral("Physio 2024"));
            EXPECT_TRUE(dlg.DBEdit_Bezeichnung->isReadOnly());
            EXPECT_FALSE(dlg.BitBtn_Speichern->isEnabled());
            // Focus and key presses imitate a user who types into the field all the same; the
            // read-only state has to swallow them.
            dlg.DBEdit_Bezeichnung->setFocus();
            QTest::keyClicks(dlg.DBEdit_Bezeichnung, QStringLiteral("XYZ"));
            // Called directly because the save button is disabled. Saving must be refused by the
            // check itself and not merely by the state of the button.
            EXPECT_FALSE(dlg.Check_Save_Katalog_Kategorie());
            QTest::mouseClick(dlg.BitBtn_Abbrechen, Qt::LeftButton);
        });
    QTest::mouseClick(list->ToolButton_Edit_Katalog, Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Bezeichnung FROM tab_hmk_abrechnungskategorie")),
              QStringLiteral("Physio 2024"));
}

// --- insurer assignment ---

class HMKZuordnungTest : public HeilmittelkatalogTest
{
protected:
    // The tests below count from this state: four insurers in the pool and 102 alone assigned to
    // the one category. Adding 101 and 103 therefore gives three assignments, and removing the
    // current one at the start removes 102.
    void SetUp() override
    {
        HeilmittelkatalogTest::SetUp();
        addKategorie("AK00000001", "Physio 2024", "2024-01-01");
        addKasse("101", "AOK Sachsen");
        addKasse("102", "BKK Mitte");
        addKasse("103", "DAK");
        addKasse("104", "IKK classic");
        assign("102", "AK00000001");
    }

    // Runs the assignment dialog from the list and lets Body work in it.
    void inZuordnung(TFRAME_Heilmittelkatalog_KKListe* list,
                     const std::function<void(TFORM_DLG_KRANKENKASSEN_KATEGORIE&)>& Body)
    {
        bool shown = false;
        whenModal<TFORM_DLG_KRANKENKASSEN_KATEGORIE>([&](TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg) {
            shown = true;
            Body(dlg);
            // Closes a dialog that Body left open; otherwise trigger() below would not return.
            if (dlg.isVisible())
                dlg.reject();
        });
        list->Action_Edit_KK_Assignment->trigger();
        EXPECT_TRUE(shown);
    }

    // The space key acts on the current row, so the row is located and the grid focused first. A
    // failed assertion leaves this helper alone, not the test that called it, which goes on with
    // its next line.
    static void tick(TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg, const char* nr)
    {
        ASSERT_TRUE(dlg.ADOQuery_KassenPool->Locate(QStringLiteral("KassenNr"), QString::fromLatin1(nr)));
        dlg.OstraDevDbGrid_KassenPool->setFocus();
        QTest::keyClick(dlg.OstraDevDbGrid_KassenPool, Qt::Key_Space);
    }
};

TEST_F(HMKZuordnungTest, AddingTickedInsurersOnlyUnticksOneAlreadyAssigned)
{
    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    ScriptedDialogs dialogs;
    inZuordnung(list, [&](TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg) {
        // Without a change there is nothing to take over, so the button starts disabled.
        EXPECT_FALSE(dlg.BitBtn_Uebernehmen->isEnabled());
        // 102 is ticked on purpose although it is already assigned. It must not be added a second
        // time.
        for (const char* nr : {"101", "102", "103"})
            tick(dlg, nr);
        EXPECT_EQ(dlg.SelectedCount, 3);
        ASSERT_TRUE(dlg.BitBtn_AddAll->isEnabled());
        // Adds 101 and 103 and skips 102, but clears all three ticks, so the counter goes from 3
        // to 0 and the SEL column is 0 in all four pool rows.
        QTest::mouseClick(dlg.BitBtn_AddAll, Qt::LeftButton);
        EXPECT_EQ(dlg.SelectedCount, 0);
        EXPECT_EQ(column(*dlg.ADOQuery_KassenPool, "SEL"),
                  (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                               QStringLiteral("0")}));
        QStringList nrs = column(*dlg.ADOQuery_KatalogKassen, "KassenNr");
        // The order within the dialog is not part of this check, so the numbers are sorted before
        // they are compared.
        nrs.sort();
        EXPECT_EQ(nrs, (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")}));
        // Nothing is written before "Übernehmen".
        EXPECT_EQ(assigned("AK00000001"), QStringList{QStringLiteral("102")});
        // The assigned insurer's name comes from the pool.
        ASSERT_TRUE(dlg.ADOQuery_KatalogKassen->Locate(QStringLiteral("KassenNr"), QStringLiteral("103")));
        EXPECT_EQ(dlg.ADOQuery_KatalogKassen->FieldByName(QStringLiteral("KK_Name")).AsString(),
                  QStringLiteral("DAK"));
        // Removes the current row, which is 103 after the Locate above. 103 was added and removed
        // before anything was saved, so 101 and 102 are what remains to be stored.
        QTest::mouseClick(dlg.BitBtn_Remove, Qt::LeftButton);
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        // After a successful save nothing is pending. The button is disabled again and closing
        // below raises no question.
        EXPECT_FALSE(dlg.BitBtn_Uebernehmen->isEnabled());
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ(assigned("AK00000001"), (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    // The list behind the dialog must have read its assignments again.
    EXPECT_EQ(column(*list->ADOQuery_KK_Zuordnung, "KassenNr"),
              (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

TEST_F(HMKZuordnungTest, ClosingWithPendingChangesAsksAndCancelKeepsThem)
{
    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    ScriptedDialogs dialogs;
    inZuordnung(list, [&](TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg) {
        ASSERT_TRUE(dlg.ADOQuery_KassenPool->Locate(QStringLiteral("KassenNr"), QStringLiteral("104")));
        // This button takes the current pool row, 104, without a tick.
        QTest::mouseClick(dlg.BitBtn_Add, Qt::LeftButton);
        dialogs.Answer(mrCancel, mtConfirmation, "Geänderte Zuordnungen speichern?");
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        // 102 from the start and the pending 104: Cancel has neither saved nor discarded the
        // change.
        EXPECT_EQ(dlg.ADOQuery_KatalogKassen->RecordCount(), 2);
        dialogs.Answer(mrYes, mtConfirmation, "Geänderte Zuordnungen speichern?");
        // Escape has to take the same path as the close button, with the question and, on Yes, the
        // save. Otherwise it would drop the changes silently.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
    });
    dialogs.VerifyAllUsed();
    // Guards front() below, which must not be called on an empty container.
    ASSERT_FALSE(dialogs.ShownDialogs().empty());
    // Cancel is the default, so Return on the question keeps the dialog and its changes.
    EXPECT_EQ(dialogs.ShownDialogs().front().DefaultButton, std::optional<TMsgDlgBtn>(mbCancel));
    EXPECT_EQ(assigned("AK00000001"), (QStringList{QStringLiteral("102"), QStringLiteral("104")}));
}

// Removal and insert must form one transaction. 102 is removed and 103 added in the dialog, but
// 103 is inserted directly before the save, so the dialog's insert fails. Were the removal
// committed by itself, only 103 would be left; the expected 102 and 103 are the undone removal and
// the direct insert.
TEST_F(HMKZuordnungTest, AFailedTakeOverWritesNothing)
{
    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    ScriptedDialogs dialogs;
    inZuordnung(list, [&](TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg) {
        QTest::mouseClick(dlg.BitBtn_Remove, Qt::LeftButton); // 102 goes
        ASSERT_TRUE(dlg.ADOQuery_KassenPool->Locate(QStringLiteral("KassenNr"), QStringLiteral("103")));
        QTest::mouseClick(dlg.BitBtn_Add, Qt::LeftButton);
        // Meanwhile the row that the dialog adds is written elsewhere: its insert fails.
        assign("103", "AK00000001");
        dialogs.Answer(mrOK, mtError);
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        // The failed save keeps the changes pending, which is why closing asks again. No then
        // discards them.
        EXPECT_TRUE(dlg.BitBtn_Uebernehmen->isEnabled());
        dialogs.Answer(mrNo, mtConfirmation, "Geänderte Zuordnungen speichern?");
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
    });
    dialogs.VerifyAllUsed();
    // The removal of 102 went back with the failed insert.
    EXPECT_EQ(assigned("AK00000001"), (QStringList{QStringLiteral("102"), QStringLiteral("103")}));
}

TEST_F(HMKZuordnungTest, TheLockIsPerUserAndLocation)
{
    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    // A second data module with its own connection plays the other workstation.
    TDM otherDm;
    otherDm.ADOConnection.Open(Params());
    // The refusal names the holder of the lock by first and last name, so the user needs a row
    // here.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,Vorname,Nachname,gueltig_von) "
                       "VALUES (2,'berta','Berta','Beispiel','2020-01-01')"));
    TOstraBenutzerClass otherUser;
    otherUser.i_BenutzerID = 2;
    TOstraHelperClass other(nullptr, &otherDm);
    other.SetBenutzer(&otherUser);
    ASSERT_TRUE(other.OstraInsertSperrtabellenEintrag(QStringLiteral("tab_hmk_krankenkasse_kategorie"),
                                                      QStringLiteral("AK00000001"), 2, false));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOK, "Der Benutzer Berta Beispiel bearbeitet derzeit den Datensatz.");
        TFORM_DLG_KRANKENKASSEN_KATEGORIE dlg(window.get());
        // Called directly, because a refused dialog returns mrCancel without being shown and the
        // helper would report that as a failure.
        EXPECT_EQ(dlg.ShowModal(QStringLiteral("AK00000001"), QStringLiteral("Physio 2024")), int(mrCancel));
        dialogs.VerifyAllUsed();
    }
    // The entry is removed with the same table, key and user it was made with. Left in place, it
    // would refuse the dialog in the second half as well.
    other.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_hmk_krankenkasse_kategorie"),
                                          QStringLiteral("AK00000001"), 2, false);

    // The same user on another workstation is let in.
    TOstraBenutzerClass sameUser;
    sameUser.i_BenutzerID = 1;
    other.SetBenutzer(&sameUser);
    ASSERT_TRUE(other.OstraInsertSperrtabellenEintrag(QStringLiteral("tab_hmk_krankenkasse_kategorie"),
                                                      QStringLiteral("AK00000001"), 1, false));
    // A fresh recorder: the message of the first half belonged to the one in the block above and
    // does not count here.
    ScriptedDialogs dialogs;
    inZuordnung(list, [&](TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg) {
        EXPECT_EQ(dlg.FKatalogID, QStringLiteral("AK00000001"));
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
    });
    EXPECT_TRUE(dialogs.Texts().isEmpty());
    // The other workstation's lock outlives this dialog.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE Benutzer_ID=1")), 1);
}

// A new installation: a service for groups 2 and 5, a category for an insurer and a price for
// 20501, each entered through its screen; the prescription's check then finds the position.
TEST_F(HeilmittelkatalogTest, ANewUserSetsUpACatalogueThatFindsPosition20501)
{
    // The insurer is the one row written by SQL. The steps that follow depend on each other: a
    // service gives positions, a category takes the insurer, and a price makes a position
    // findable.
    addKasse("109876543", "AOK Plus");
    ScriptedDialogs dialogs;
    inLeistungDialog([&] { open(QStringLiteral("HMK - Neue Leistung erfassen")); },
                     [&](TForm_Heilmittelkatalog_Edit_Leistung& dlg) {
                         setText(dlg.DBEdit_Positionsnummer, QStringLiteral("0501"));
                         setText(dlg.DBMemo_Leistungsbezeichnung,
                                 QStringLiteral("Allgemeine Krankengymnastik"));
                         setGroups(dlg, {2, 5});
                         QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
                     });

    TFRAME_Heilmittelkatalog_KKListe* list = openKategorien();
    ASSERT_NE(list, nullptr);
    // Without a category there is nothing to assign insurers to, so the action is disabled until
    // the first one has been saved.
    EXPECT_FALSE(list->Action_Edit_KK_Assignment->isEnabled());
    whenModal<TForm_Heilmittelkatalog_Edit_Katalog_Kategorie>(
        [&](TForm_Heilmittelkatalog_Edit_Katalog_Kategorie& dlg) {
            setText(dlg.DBEdit_Bezeichnung, QStringLiteral("Physio AOK"));
            // The code needs five characters but not five digits; a letter at the start is
            // accepted.
            setText(dlg.DBEdit_TK, QStringLiteral("X1234"));
            dlg.ADOQuery_HMK_Katalog_Kategorie->FieldByName(QStringLiteral("GueltigAb"))
                .SetAsDateTime(EncodeDate(2025, 1, 1));
            QTest::mouseClick(dlg.BitBtn_Speichern, Qt::LeftButton);
        });
    QTest::mouseClick(list->ToolButton_Neu_Katalog, Qt::LeftButton);
    ASSERT_EQ(list->ADOQuery_HMK_Kataloge->RecordCount(), 1);
    ASSERT_TRUE(list->Action_Edit_KK_Assignment->isEnabled());
    // The new category is the current row after the save. Its key is read here because the name of
    // the price frame below contains it.
    const QString ak = list->ADOQuery_HMK_Kataloge->FieldByName(QStringLiteral("AK_ID")).AsString();

    whenModal<TFORM_DLG_KRANKENKASSEN_KATEGORIE>([&](TFORM_DLG_KRANKENKASSEN_KATEGORIE& dlg) {
        setText(dlg.Edit_Suche, QStringLiteral("AOK"));
        // Return starts the search. It leaves the wanted insurer as the current row, which the
        // next click adds.
        QTest::keyClick(dlg.Edit_Suche, Qt::Key_Return);
        QTest::mouseClick(dlg.BitBtn_Add, Qt::LeftButton);
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
    });
    list->Action_Edit_KK_Assignment->trigger();
    EXPECT_EQ(column(*list->ADOQuery_KK_Zuordnung, "KK_Name"), QStringList{QStringLiteral("AOK Plus")});

    QTest::mouseClick(list->ToolButton_Open_Katalog, Qt::LeftButton);
    // The category key is part of the frame's name, so frames of different categories can be told
    // apart.
    auto* preise = frame<TFRAME_Heilmittelkatalog_KategorieListe>(
        QStringLiteral("FRAME_Heilmittelkatalog_KategorieListe_") + ak);
    ASSERT_NE(preise, nullptr);
    // The list offers one position for each group of the service, 2 and 5, before any price
    // exists. Being listed is not enough for HMPosExists, which is false until a price is stored.
    EXPECT_EQ(column(*preise->ADOQuery_HMK_Katalog, "Positionsnummer"),
              (QStringList{QStringLiteral("20501"), QStringLiteral("50501")}));
    EXPECT_FALSE(HMPosExists(Conn(), ak, QStringLiteral("20501")));
    whenModal<TForm_Heilmittelkatalog_Edit_Kategorie_Leistung>(
        [&](TForm_Heilmittelkatalog_Edit_Kategorie_Leistung& dlg) {
            // The price is typed with a decimal comma and must arrive in the table as 30.00.
            setText(dlg.DBEdit_Einzelpreis, QStringLiteral("30,00"));
            QTest::mouseClick(dlg.BitBtn_OK, Qt::LeftButton);
        });
    // Acts on the current row, the first one, which is 20501.
    preise->Action_Edit_Kategorie_Leistung->trigger();
    EXPECT_TRUE(HMPosExists(Conn(), ak, QStringLiteral("20501")));
    // CONCAT turns the decimal into text, so the comparison covers both decimal places and
    // involves no rounding.
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT CONCAT(Einzelpreis) FROM tab_hmk_abrechnungskatalog"))
                  .toString(),
              QStringLiteral("30.00"));
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
}

// --- position numbers ---

TEST_F(HeilmittelkatalogTest, TypedPositionNumbersReachTheCatalogueOnlyAsNumbers)
{
    // 20501 belongs to the first category and 20502 to the second. The lookup of 20502 under the
    // first key must fail although the position exists, which shows that the category limits the
    // search.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_hmk_abrechnungskatalog VALUES ('AK00000001',20501,'KG',25.5,2.55,6),"
                       "('AK00000002',20502,'KG',25.5,2.55,6)"));
    // Empty text and "0" clear the position. Digits alone in another length than five, such as
    // 2050 or 205011, are taken over without a lookup. Five digits are looked up, and so are the
    // texts with other characters, whatever their length, for example 2a or 20501'; for those the
    // lookup finds nothing.
    const struct
    {
        const char* text;
        THMPosPruefung pruefung;
        bool exists;
    } cases[] = {{"", hpLeeren, false},
                 {"0", hpLeeren, false},
                 {"2050", hpUebernehmen, false},
                 {"205011", hpUebernehmen, false},
                 {"20501", hpNachschlagen, true},
                 {"20502", hpNachschlagen, false},
                 {"2050x", hpNachschlagen, false},
                 {"1 OR ", hpNachschlagen, false},
                 {"20501'", hpNachschlagen, false},
                 {"2a", hpNachschlagen, false},
                 {" 205", hpNachschlagen, false},
                 {"-2050", hpNachschlagen, false}};
    // Both functions get every text, so HMPosExists must itself answer false for input that the
    // first check would not send to a lookup.
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(HMPosPruefung(text), c.pruefung) << c.text;
        EXPECT_EQ(HMPosExists(Conn(), QStringLiteral("AK00000001"), text), c.exists) << c.text;
    }
    // Any five characters that are no number never make a statement: "1 OR 1" would count them all.
    EXPECT_FALSE(HMPosExists(Conn(), QStringLiteral("AK00000001' OR '1"), QStringLiteral("20501")));
}

} // namespace
