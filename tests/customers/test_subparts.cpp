/*
 * Tests the parts that hang off one customer record (contacts, bank accounts, tags, anamnesis,
 * diagnoses) by driving its form with simulated keys and clicks and reading the database tables
 * back with SQL. The fixture stores customer KN00000001 and opens its record before every test; a
 * test that needs a second customer stores it and points the same member at the new form. Edits
 * made on the form wait in its datasets, with DataChanged() true, until the record's save writes
 * them or its cancel drops them. The last tests render a grid into an image and compare pixels, so
 * they show the page and let Qt lay it out first.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgriddesigner.h"
#include "components/imagelist.h"
#include "components/ostradevdbctrls.h"
#include "core/data/crypto.h"
#include "customers/record/form_dlg_kunde_bank_edit.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "recordfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/typeinto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Adds one open customer record to RecordTest, plus helpers for reading a query's first column and
// for measuring painted grid cells. The image helpers work on a picture taken earlier, so a test
// must call paint() again after anything that changes or scrolls the grid.
class SubpartTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // The customer must be stored before its record can be opened by id. A fatal failure in
        // SetUp() makes GoogleTest skip the test body, which is why the tests use the record
        // without checking it again.
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
    }
    // Gives the first column of each row as text, in the order the server returns them, and an
    // empty list when no row matches. A test that expects several rows in a given order needs an
    // ORDER BY in its query.
    QStringList rows(const QString& sql) const
    {
        TADOQuery q(&Conn());
        q.SQL.Add(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.Fields(0).AsString();
        return out;
    }
    // The record on screen, on one of its pages.
    void showPage(QWidget* page)
    {
        // The fixed window size keeps the layout, and with it the cell rectangles, from depending
        // on a default size. The events are processed at the end because Qt queues layout work
        // after show() and a page change; clicks and rendering before that would meet old
        // geometry.
        window->resize(1280, 960);
        window->show();
        record->PageControl_Kunde->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    // Renders the viewport alone, without the frame, so a point in the image is the same point
    // that cell() returns and that a mouse click on the viewport takes.
    static QImage paint(TOstraDevDbGrid* grid)
    {
        QImage image(grid->viewport()->size(), QImage::Format_RGB32);
        grid->viewport()->render(&image);
        return image;
    }
    // Column and row count data cells from zero, and the grid's fixed cells are added here: with
    // one fixed row, row 0 is grid row 1. The row is counted from the top of what is displayed, so
    // the caller subtracts TopRow() when the grid may be scrolled.
    static QRect cell(TOstraDevDbGrid* grid, int column, int row)
    {
        return grid->CellRect(grid->GridColOfColumn(column), grid->FixedRows() + row);
    }
    // Pixels of a rectangle that are not its background colour.
    static int ink(const QImage& image, const QRect& rect, QRgb background)
    {
        int n = 0;
        // QRect's bottom() and right() are the last pixels inside the rectangle, so both loops
        // include them: a rectangle 3 wide and 2 high at the origin runs to x = 2, y = 1. The mask
        // drops the alpha byte, so only the colour decides. The rectangle has to lie within the
        // image.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF) ? 1 : 0;
        return n;
    }
    // The darkest grey level of a rectangle.
    static int darkest(const QImage& image, const QRect& rect)
    {
        // Starting at 255 means an empty rectangle counts as white. With dark text on a light
        // ground the minimum finds the core of the strokes, as smoothed edge pixels lie between
        // the text and background colours.
        int level = 255;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                level = std::min(level, qGray(image.pixel(x, y)));
        return level;
    }
    // Tests that open a second customer assign the new form here. Widget pointers and dataset
    // references taken from the earlier form do not follow and must be fetched again.
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
};

} // namespace

// The reachability times are typed over the ones the check boxes fill in as a user does (after a
// click, Ctrl+A, Home or End), as every time is: Home starts at the hour instead of inserting into
// the old text, and the time typed is the time stored.
TEST_F(SubpartTest, TypedReachabilityTimesAreStoredAsTyped)
{
    showPage(record->TabSheet_Kundenstammdaten);
    // The new contact comes first, since the two box clicks fill times into its fields. Those
    // proposed times are the old text that the typing below has to replace.
    record->Action_Neu_Kontakt->trigger();
    record->DBCheckBox_Erreichbarkeit_1->click();
    record->DBCheckBox_Erreichbarkeit_2->click();
    const auto field = [this](const char* name) {
        QWidget* w = record->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    };
    TypeIntoField(field("DBEdit_Erreichbarkeit1von"), TTypeFrom::CtrlA, QStringLiteral("0930"));
    TypeIntoField(field("DBEdit_Erreichbarkeit1bis"), TTypeFrom::Home, QStringLiteral("1145"));
    // The afternoon box has proposed 13:00 to 18:00. Typing "14" replaces just the hour and keeps
    // the minutes, giving 14:00; "30" typed from the End position replaces just the minutes of
    // 18:00, giving 18:30.
    TypeIntoField(field("DBEdit_Erreichbarkeit2von"), TTypeFrom::Click, QStringLiteral("14"), 1);
    TypeIntoField(field("DBEdit_Erreichbarkeit2bis"), TTypeFrom::End, QStringLiteral("30"));
    // A contact without text is refused at save, so the times could not be stored without this
    // entry.
    QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 4711"));
    record->ToolButton_Save->click();
    // CONCAT_WS leaves out NULL values, so a time that was not stored would shorten the string and
    // fail the comparison.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Erreichbarkeit1von, Erreichbarkeit1bis, "
                                   "Erreichbarkeit2von, Erreichbarkeit2bis) FROM tab_kontakte")),
              QStringLiteral("09:30:00|11:45:00|14:00:00|18:30:00"));
}

// The check boxes of the reachability show what the contact shown holds, however it came to be
// shown or changed: a stored contact with both periods, a row chosen in another list with none, a
// start time typed while its box is empty, a change cancelled.
TEST_F(SubpartTest, TheReachabilityBoxesShowTheTimesOfTheContactShown)
{
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Erika"), QStringLiteral("Muster"));
    // The three contacts cover the cases: both periods filled, none filled, and an afternoon with
    // a start but no end. Kinds 1 and 2 appear in the phone list and kind 3 in the internet list,
    // so the tests below can move between lists.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt, istPrivat, "
        "Erreichbarkeit1von, Erreichbarkeit1bis, Erreichbarkeit2von, Erreichbarkeit2bis) VALUES "
        "('KO00000001', 1, 'KN00000002', 1, '0351 4711', 1, '09:00', '12:30', '14:00', '18:00'), "
        "('KO00000002', 1, 'KN00000002', 3, 'erika@example.de', 0, NULL, NULL, NULL, NULL), "
        "('KO00000003', 1, 'KN00000002', 2, '0351 4712', 0, NULL, NULL, '13:00', NULL)"));
    record = open(QStringLiteral("KN00000002"));
    ASSERT_NE(record, nullptr);
    showPage(record->TabSheet_Kundenstammdaten);
    QTabBar* tabs = record->TabSet_KVK_Kontaktdaten;
    // QTabBar reports a change only when the index differs. Going to tab 0 first makes the click
    // on tab 1 a real change, whichever tab was current before.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCoreApplication::processEvents();
    QCheckBox* morning = record->DBCheckBox_Erreichbarkeit_1;
    QCheckBox* afternoon = record->DBCheckBox_Erreichbarkeit_2;
    // Reads both boxes anew at each call, so one comparison covers morning and afternoon together.
    const auto boxes = [&] { return std::pair{morning->isChecked(), afternoon->isChecked()}; };
    const auto clickRow = [](TOstraDevDbGrid* grid, int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(grid, 1, row).center());
        QCoreApplication::processEvents();
    };
    ASSERT_TRUE(morning->isVisible());
    EXPECT_EQ(record->DBEdit_Kontakt->text(), QStringLiteral("0351 4711"));
    EXPECT_EQ(boxes(), std::pair(true, true));

    clickRow(record->OstraDevDbGrid_Kontakt_Internet, 0);
    EXPECT_EQ(record->DBEdit_Kontakt->text(), QStringLiteral("erika@example.de"));
    EXPECT_EQ(boxes(), std::pair(false, false));
    // Row 1 of the phone list is KO00000003. Its afternoon has the start 13:00 and no end, and the
    // box is still expected to be ticked: the start decides, not the complete period.
    clickRow(record->OstraDevDbGrid_Kontakt_TelFaMo, 1);
    EXPECT_EQ(record->DBEdit_Kontakt->text(), QStringLiteral("0351 4712"));
    EXPECT_EQ(boxes(), std::pair(false, true));

    // A start time typed into the morning ticks its box; cancelled, the box shows the stored times.
    TypeIntoField(record->DBEdit_Erreichbarkeit1von, TTypeFrom::CtrlA, QStringLiteral("0815"));
    EXPECT_EQ(boxes(), std::pair(true, true));
    // Cancelling drops the typed 08:15 but keeps the same contact in the details, so the boxes
    // must return to the stored state, morning off and afternoon on.
    record->ToolButton_Cancel->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(record->DBEdit_Kontakt->text(), QStringLiteral("0351 4712"));
    EXPECT_EQ(boxes(), std::pair(false, true));
}

// The reachability boxes of a customer's first contact follow the times as they are typed, before
// "Speichern"; on the stored contact a click on a box edits the contact, and with no contact left
// in the details (the first one given up) a click says why it changes nothing.
TEST_F(SubpartTest, TheReachabilityBoxesFollowTypedTimesAndAClickEditsTheContactOrSaysWhyNot)
{
    showPage(record->TabSheet_Kundenstammdaten);
    QCheckBox* morning = record->DBCheckBox_Erreichbarkeit_1;
    QCheckBox* afternoon = record->DBCheckBox_Erreichbarkeit_2;
    const auto boxes = [&] { return std::pair{morning->isChecked(), afternoon->isChecked()}; };
    // On the box's square, as the mouse clicks it.
    const auto click = [](QCheckBox* box) {
        // Half the height serves for both coordinates because the square sits at the left edge: a
        // box 20 pixels high is clicked at (10, 10), wherever its label ends.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        QCoreApplication::processEvents();
    };
    const auto stored = [this] {
        // IFNULL puts "-" in place of an empty time. CONCAT_WS would otherwise skip it, and an
        // empty morning could not be told from an empty afternoon.
        return value(QStringLiteral("SELECT CONCAT_WS('|', IFNULL(Erreichbarkeit1von, '-'), "
                                    "IFNULL(Erreichbarkeit1bis, '-'), IFNULL(Erreichbarkeit2von, '-'), "
                                    "IFNULL(Erreichbarkeit2bis, '-')) FROM tab_kontakte"));
    };
    // Bound to the first customer's dataset for good. It is used only before the record member is
    // pointed at the second customer below.
    TClientDataSet& edit = record->ClientDataSet_Kontakt_EditView;

    record->Action_Neu_Kontakt->trigger();
    ASSERT_TRUE(morning->isVisible());
    QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 4711"));
    TypeIntoField(record->DBEdit_Erreichbarkeit1von, TTypeFrom::Click, QStringLiteral("0730"));
    // The start alone ticks the morning box while the contact is still an unsaved insert; the end
    // time is typed only afterwards.
    EXPECT_EQ(boxes(), std::pair(true, false));
    TypeIntoField(record->DBEdit_Erreichbarkeit1bis, TTypeFrom::Click, QStringLiteral("1200"));
    TypeIntoField(record->DBEdit_Erreichbarkeit2von, TTypeFrom::Click, QStringLiteral("1400"));
    EXPECT_EQ(boxes(), std::pair(true, true));
    TypeIntoField(record->DBEdit_Erreichbarkeit2bis, TTypeFrom::Click, QStringLiteral("1830"));
    EXPECT_EQ(edit.State(), dsInsert);
    record->ToolButton_Save->click();
    EXPECT_EQ(stored(), QStringLiteral("07:30:00|12:00:00|14:00:00|18:30:00"));
    EXPECT_EQ(boxes(), std::pair(true, true));

    // Stored: unticking empties the afternoon, ticking it again proposes 13:00 to 18:00.
    ASSERT_EQ(edit.State(), dsBrowse);
    click(afternoon);
    EXPECT_EQ(edit.State(), dsEdit);
    EXPECT_EQ(boxes(), std::pair(true, false));
    EXPECT_EQ(record->DBEdit_Erreichbarkeit2von->text().trimmed(), QString());
    EXPECT_TRUE(record->DataChanged());
    record->ToolButton_Save->click();
    EXPECT_EQ(stored(), QStringLiteral("07:30:00|12:00:00|-|-"));
    // Ticking again proposes the standard period and not the one that was removed: 14:00 to 18:30
    // was stored before, and 13:00 to 18:00 comes back.
    click(afternoon);
    EXPECT_EQ(boxes(), std::pair(true, true));
    EXPECT_EQ(record->DBEdit_Erreichbarkeit2von->text(), QStringLiteral("13:00"));
    record->ToolButton_Save->click();
    EXPECT_EQ(stored(), QStringLiteral("07:30:00|12:00:00|13:00:00|18:00:00"));

    // A second customer's first contact given up at "Speichern" leaves the details empty.
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Erika"), QStringLiteral("Muster"));
    record = open(QStringLiteral("KN00000002"));
    ASSERT_NE(record, nullptr);
    showPage(record->TabSheet_Kundenstammdaten);
    // The lambda boxes() captured these two pointers by reference, so assigning the new form's
    // boxes here also makes it read the second customer.
    morning = record->DBCheckBox_Erreichbarkeit_1;
    afternoon = record->DBCheckBox_Erreichbarkeit_2;
    record->Action_Neu_Kontakt->trigger();
    {
        ScriptedDialogs dialogs;
        // The abort answer gives up the contact that was being entered, while the save itself
        // still ends in EAbort. That leaves the details without a contact, the state the next
        // click needs.
        dialogs.Answer(mrAbort, mtError, "Das Feld Kontakt muss augefüllt werden!");
        EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EAbort);
        dialogs.VerifyAllUsed();
    }
    // The box has to be on screen for the mouse click below to reach it, even though no contact is
    // shown.
    ASSERT_TRUE(morning->isVisible());
    {
        ScriptedDialogs dialogs;
        // The click must open exactly this message. Afterwards the boxes are still unticked and no
        // contact row exists, so the click has neither changed the display nor begun a contact.
        dialogs.Answer(mrOk, mtInformation, "Es ist kein Kontakt ausgewählt");
        click(morning);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(boxes(), std::pair(false, false));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte WHERE KAM_ID = 'KN00000002'")),
              QStringLiteral("0"));
}

// A contact entered in the edit view: defaults, reachability times, its "KO" id, whose
// reservation ends once the row is written; editing it writes only the changed column.
TEST_F(SubpartTest, ContactIsEnteredWithDefaultsAndItsIdReservationEndsWhenWritten)
{
    // isVisibleTo() tells whether the group would show if the record were shown, so the check does
    // not depend on the window being on screen.
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
    record->Action_Neu_Kontakt->trigger();
    TClientDataSet& edit = record->ClientDataSet_Kontakt_EditView;
    EXPECT_TRUE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
    EXPECT_EQ(edit.State(), dsInsert);
    EXPECT_EQ(edit.FieldByName(QStringLiteral("Kontaktart_ID")).AsInteger(), 1);
    EXPECT_EQ(edit.FieldByName(QStringLiteral("istPrivat")).AsInteger(), 1);
    // The list is disabled while the insert is open, which keeps the user from moving to another
    // row; it must be enabled again after the save.
    EXPECT_FALSE(record->OstraDevDbGrid_Kontakt_TelFaMo->isEnabled());

    // A second new contact while this one is open is refused.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Vor Neuanlage eines Kontaktes");
        // The handler is called directly and not through trigger(), because Qt does not support
        // exceptions that pass through its signal delivery. Called this way, the EAbort reaches
        // the test.
        EXPECT_THROW(record->Action_Neu_KontaktExecute(), EAbort);
    }
    // An end without a start leaves the box empty; ticked, it keeps the end and fills the start.
    edit.FieldByName(QStringLiteral("Erreichbarkeit1bis")).SetAsDateTime(EncodeTime(11, 30, 0, 0));
    EXPECT_FALSE(record->DBCheckBox_Erreichbarkeit_1->isChecked());
    // The morning becomes 08:00 to 11:30: the start is proposed and the end entered above stays.
    // The afternoon box is clicked three times and so ends ticked, with 13:00 to 18:00 in the
    // fields.
    record->DBCheckBox_Erreichbarkeit_1->click();
    record->DBCheckBox_Erreichbarkeit_2->click();
    record->DBCheckBox_Erreichbarkeit_2->click(); // unticked again: both empty
    record->DBCheckBox_Erreichbarkeit_2->click();
    QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 4711"));
    record->ToolButton_Save->click();

    const QStringList stored = rows(QStringLiteral("SELECT CONCAT_WS('|', Kontakt_ID, KAM_ID, StandortID, "
                                                   "Kontaktart_ID, Kontakt, istPrivat, Erreichbarkeit1von, "
                                                   "Erreichbarkeit1bis, IFNULL(Erreichbarkeit2von, '-'), "
                                                   "IFNULL(Erreichbarkeit2bis, '-')) FROM tab_kontakte"));
    // This has to stop the test when it fails, since the next lines index the first row.
    ASSERT_EQ(stored.size(), 1);
    // The id is generated, so it is cut off before the comparison and checked separately by its
    // prefix. All other columns are fixed by the defaults and the input.
    EXPECT_EQ(stored[0].section(QLatin1Char('|'), 1),
              QStringLiteral("KN00000001|1|1|0351 4711|1|08:00:00|11:30:00|13:00:00|18:00:00"));
    const QString id = stored[0].section(QLatin1Char('|'), 0, 0);
    EXPECT_TRUE(id.startsWith(QLatin1String("KO")));
    // Once the contact row exists it protects its own id, so no reservation may be left in this
    // table after the save.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    // The edit view must carry the id that was written; otherwise the next edit would address a
    // different row.
    EXPECT_EQ(edit.FieldByName(QStringLiteral("Kontakt_ID")).AsString(), id);
    EXPECT_TRUE(record->OstraDevDbGrid_Kontakt_TelFaMo->isEnabled());
    EXPECT_FALSE(record->DataChanged());

    // Empties the list of recorded statements so that the count below covers this edit and its
    // save alone.
    statements.clear();
    edit.Edit();
    edit.FieldByName(QStringLiteral("Bemerkungen")).SetAsString(QStringLiteral("abends nicht"));
    record->ToolButton_Save->click();
    // One statement with Bemerkungen directly after SET shows that the save neither rewrites the
    // contact's other columns ahead of it nor touches another table.
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements[0].startsWith(QLatin1String("UPDATE tab_kontakte SET \r\nBemerkungen =")));
    EXPECT_EQ(value(QStringLiteral("SELECT Bemerkungen FROM tab_kontakte")), QStringLiteral("abends nicht"));

    // A contact without text cannot be stored; Abbrechen drops it.
    record->Action_Neu_Kontakt->trigger();
    {
        ScriptedDialogs dialogs;
        // The same message is answered twice with different results. OK keeps the insert open so
        // the user can complete it; the abort answer drops it and puts the dataset back into
        // browse state. The save throws EAbort in both cases.
        dialogs.Answer(mrOk, mtError, "Das Feld Kontakt muss augefüllt werden!");
        EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EAbort);
        EXPECT_EQ(edit.State(), dsInsert);
        dialogs.Answer(mrAbort, mtError, "Das Feld Kontakt muss augefüllt werden!");
        EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EAbort);
        EXPECT_EQ(edit.State(), dsBrowse);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));

    // Ctrl+Delete in a list deletes its current contact after the question.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "löschen?");
        // With the second contact dropped, the first one is the current row again. Its deletion is
        // in the table without a click on save, unlike the edits above.
        QTest::keyClick(record->OstraDevDbGrid_Kontakt_TelFaMo, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), QStringLiteral("0"));
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));
}

TEST_F(SubpartTest, BankAccountIsAddedInItsDialogWithHolderAndIban)
{
    // The dialog's texts are copied out while it is open, so the checks after the action do not
    // depend on the dialog still existing.
    QString proposedHolder, ibanShown;
    // The action runs the dialog modally and returns only when it is closed, so the script has to
    // be queued beforehand and runs inside the dialog's own event loop. Capturing locals by
    // reference works because they outlive that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFORM_DLG_KUNDE_BANK_EDIT*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        proposedHolder = dialog->DBEdit_kontoinhaber->text();
        QTest::keyClicks(dialog->DBEdit_Kontonummer, QStringLiteral("12345678"));
        QTest::keyClick(dialog->DBEdit_Kontonummer, Qt::Key_Return);
        QTest::keyClicks(dialog->DBEdit_BLZ, QStringLiteral("1001001"));
        QTest::keyClick(dialog->DBEdit_BLZ, Qt::Key_Return);
        EXPECT_EQ(dialog->DBText_IBAN->text(), QString()); // seven digits: no IBAN
        // Selecting the seven digits makes the next keys replace them; without it the eight new
        // digits would be typed after the old ones.
        dialog->DBEdit_BLZ->selectAll();
        QTest::keyClicks(dialog->DBEdit_BLZ, QStringLiteral("10010010"));
        QTest::keyClick(dialog->DBEdit_BLZ, Qt::Key_Return);
        ibanShown = dialog->DBText_IBAN->text();
        dialog->BitBtn_Save->click();
    });
    record->Action_Neu_Kontodaten->trigger();
    // The proposal is surname, two spaces, first name. The same string with both spaces has to
    // arrive in the table.
    EXPECT_EQ(proposedHolder, QStringLiteral("Mann  Max"));
    EXPECT_TRUE(ibanShown.startsWith(QLatin1String("DE"))) << ibanShown.toStdString();
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', KLM_ID, Standort_ID, BLZ, Kontonummer, Kontoinhaber, aktive) "
                  "FROM tab_bankverbindungen")),
              QStringLiteral("KN00000001|1|10010010|12345678|Mann  Max|1"));
    EXPECT_TRUE(
        value(QStringLiteral("SELECT BK_ID FROM tab_bankverbindungen")).startsWith(QLatin1String("BK")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    // The list of accounts behind the dialog must be open and show the new account when the action
    // returns, without a save of the record. Its IBAN has to equal the one the dialog displayed.
    ASSERT_TRUE(record->ADOQuery_Bankverbindungen->Active());
    EXPECT_EQ(record->ADOQuery_Bankverbindungen->FieldByName(QStringLiteral("IBAN")).AsString(), ibanShown);
}

// The tag page lists the customers' categories (area 1) only; a tick is one REPLACE, an
// untick one DELETE, each written with the record's save.
TEST_F(SubpartTest, TagPageShowsCustomerCategoriesAndWritesTicksOnSave)
{
    // The two categories differ in area: 1 belongs to customers, 2 does not. "Aqua" is assigned to
    // both, so a missing area filter would show up in the category list.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien VALUES ('EK00000001', 1, 'Interessen'), "
                                  "('EK00000002', 2, 'Kurse intern')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET00000001', 'Yoga'), "
                                  "('ET00000002', 'Aqua')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zu_kat VALUES ('ET00000001', 'EK00000001'), "
                                  "('ET00000002', 'EK00000001'), ('ET00000002', 'EK00000002')"));
    // The lookup data is loaded again because the categories were inserted after the fixture had
    // been set up. It has to happen before the tag page is opened.
    ASSERT_TRUE(lookup->Load_ETK_Kategorien());
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Etiketten);
    TClientDataSet& kategorien = record->ClientDataSet_ETK_Kategorien;
    ASSERT_TRUE(kategorien.Active());
    EXPECT_EQ(kategorien.RecordCount(), 1);
    EXPECT_EQ(kategorien.FieldByName(QStringLiteral("Kategorie")).AsString(), QStringLiteral("Interessen"));
    TClientDataSet& tags = record->ClientDataSet_ETK_Kunde;
    // Two tags, not three: "Aqua" has two category rows but appears once. It is also first, though
    // its id is the higher one, because the tags are sorted by name.
    ASSERT_EQ(tags.RecordCount(), 2);
    EXPECT_EQ(tags.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Aqua"));

    // Column 0 is the tick. Selecting it makes Space toggle the current row, which is "Aqua".
    record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
    QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
    EXPECT_TRUE(record->DataChanged());
    statements.clear();
    record->ToolButton_Save->click();
    // The tick leaves a single statement for the save; tags that were not touched are not written
    // again.
    ASSERT_EQ(statements.size(), 1);
    EXPECT_TRUE(statements[0].startsWith(QLatin1String("REPLACE INTO tab_etk_zuordnungen")));
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Standort_ID, FK_ID, Etk_ID) FROM tab_etk_zuordnungen")),
        QStringLiteral("1|KN00000001|ET00000002"));
    // The tag is looked up by id, so the check does not rely on where the save left the cursor. It
    // also puts the cursor on "Aqua", the row that Space unticks next.
    ASSERT_TRUE(tags.Locate(QStringLiteral("Etk_ID"), QStringLiteral("ET00000002")));
    EXPECT_EQ(tags.FieldByName(QStringLiteral("SEL")).AsInteger(), 1);

    record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
    QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
    record->ToolButton_Save->click();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_etk_zuordnungen")), QStringLiteral("0"));
}

// The anamnesis is stored enciphered with the user's (empty) data key and shown plain; a stored
// text of odd length that is no cipher shows unchanged.
TEST_F(SubpartTest, AnamnesisIsStoredEncipheredAndShownPlain)
{
    record->Action_Neu_Anamnese->trigger();
    EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Anamnese);
    ASSERT_TRUE(record->ADOQuery_Kunde_Anamnese->Active());
    // Opening the anamnesis page must not count as an edit, or looking at it would already ask for
    // a save.
    EXPECT_FALSE(record->DataChanged());
    QTest::keyClicks(record->DBMemo_Kunde_Anamnese, QStringLiteral("Knie links,"));
    // The rest is inserted as text because simulated typing is suited to plain ASCII keys, and
    // this part contains "ü".
    record->DBMemo_Kunde_Anamnese->insertPlainText(QStringLiteral(" keine Sprünge"));
    // Passes the memo's text to the dataset at once. A user's leaving the field would do that;
    // here the focus stays, and DataChanged() is checked next.
    record->DBMemo_Kunde_Anamnese->UpdateRecord();
    EXPECT_TRUE(record->DataChanged());
    record->ToolButton_Save->click();
    const QString stored = value(QStringLiteral("SELECT Anamnese FROM tab_kunden_details"));
    EXPECT_NE(stored, QStringLiteral("Knie links, keine Sprünge"));
    // The stored text is checked by deciphering it, not against a fixed cipher string. The line
    // above makes sure that it was not simply stored plain.
    EXPECT_EQ(DecryptString(stored, QString()), QStringLiteral("Knie links, keine Sprünge"));

    // "alt" has three characters, an odd length, and is written past the form. Loading must
    // display it as it is and must not mark the record as changed.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden_details SET Anamnese = 'alt'"));
    ASSERT_TRUE(record->Load_Anamnese(QStringLiteral("KN00000001")));
    EXPECT_EQ(record->DBMemo_Kunde_Anamnese->toPlainText(), QStringLiteral("alt"));
    EXPECT_FALSE(record->DataChanged());
}

TEST_F(SubpartTest, DiagnosesAreGroupedByPrescriptionNewestFirst)
{
    // The rows include a blank diagnosis, NULL diagnoses and a filled third one, and the older
    // prescription is inserted first, so neither the order nor the skipping can come out right by
    // chance.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                       "Ausstellungsdatum, Diagnose1, Diagnose2, Diagnose3) VALUES "
                       "('RR00000001', 1, 'KN00000001', 1, '2024-03-01', 'Rücken', ' ', 'Ziel A'), "
                       "('FR00000002', 1, 'KN00000001', 2, '2024-05-01', 'Knie', NULL, NULL)"));
    ASSERT_TRUE(record->Load_Diagnosen(QStringLiteral("KN00000001"), 1, 2));
    TMemTable& list = record->ClientDataSet_Kunde_Diagnosen;
    QStringList shown;
    // Each row is noted as text, slash, NumOfColor, LineBts. "/11" is thus a heading in colour 1
    // and "/00" a diagnosis in colour 0.
    for (list.First(); !list.Eof(); list.Next())
        shown << list.FieldByName(QStringLiteral("Daten")).AsString() + QLatin1Char('/') +
                     list.FieldByName(QStringLiteral("NumOfColor")).AsString() +
                     list.FieldByName(QStringLiteral("LineBts")).AsString();
    // The blank and NULL diagnoses give no row. Rows of one prescription share the first digit,
    // while the second is 1 on headings only.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Funktionstraining - 01.05.2024/11"), QStringLiteral(" • Knie/10"),
                           QStringLiteral("Rehasport - 01.03.2024/01"), QStringLiteral(" • Rücken/00")}));
    // With 3 as the last argument the third diagnosis, "Ziel A", counts too: two headings and
    // three diagnoses make 5 rows instead of 4.
    ASSERT_TRUE(record->Load_Diagnosen(QStringLiteral("KN00000001"), 1, 3));
    EXPECT_EQ(list.RecordCount(), 5);
    // A customer without prescriptions gets one row with a notice, not an empty list.
    ASSERT_TRUE(record->Load_Diagnosen(QStringLiteral("KN00000099"), 1, 2));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Daten")).AsString(),
              QStringLiteral("Keine Diagnosen vorhanden..."));
}

// Changes of the master data, a contact, a tag and the anamnesis wait for one save, which
// writes them all; one cancel drops them all.
TEST_F(SubpartTest, OneSaveAndOneCancelActOnEverySubpart)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien VALUES ('EK00000001', 1, 'Interessen')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET00000001', 'Yoga')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zu_kat VALUES ('ET00000001', 'EK00000001')"));
    ASSERT_TRUE(lookup->Load_ETK_Kategorien());
    // Changes four parts in one go and saves none of them. The suffix tells the rounds apart, so
    // text left over from the cancelled round would be visible in the second one.
    const auto changeAll = [&](const QString& suffix) {
        TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
        q.Edit();
        q.FieldByName(QStringLiteral("Strasse")).SetAsString(QStringLiteral("Neue Str. ") + suffix);
        record->Action_Neu_Kontakt->trigger();
        QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("max@example.org"));
        // The typed text is passed on to the dataset before the page changes, so the change does
        // not depend on the field losing the focus.
        record->DBEdit_Kontakt->UpdateRecord();
        record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Etiketten);
        record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
        QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
        record->Action_Neu_Anamnese->trigger();
        record->DBMemo_Kunde_Anamnese->insertPlainText(QStringLiteral("Text ") + suffix);
        record->DBMemo_Kunde_Anamnese->UpdateRecord();
        EXPECT_TRUE(record->DataChanged());
    };
    // Reads one value for each changed part, in the order address, contacts, tags, anamnesis. The
    // last is deciphered so that it can be compared as plain text.
    const auto stored = [&] {
        return QStringList{
            value(QStringLiteral("SELECT Strasse FROM tab_kunden")),
            value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")),
            value(QStringLiteral("SELECT COUNT(*) FROM tab_etk_zuordnungen")),
            DecryptString(value(QStringLiteral("SELECT IFNULL(Anamnese, '') FROM tab_kunden_details")),
                          QString())};
    };
    changeAll(QStringLiteral("1"));
    record->ToolButton_Cancel->click();
    EXPECT_FALSE(record->DataChanged());
    // The cancel has to leave the street the customer was created with and nothing in the other
    // three parts.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Hauptstr. 1"), QStringLiteral("0"), QStringLiteral("0"),
                                     QString()}));
    EXPECT_FALSE(record->GroupBox_Kontakt_EditView->isVisibleTo(record));

    changeAll(QStringLiteral("2"));
    record->ToolButton_Save->click();
    EXPECT_FALSE(record->DataChanged());
    // "Text 2" alone also shows that the cancel had emptied the memo: the text is inserted into
    // what is there, so a remainder of the first round would be stored with it.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("Neue Str. 2"), QStringLiteral("1"), QStringLiteral("1"),
                                     QStringLiteral("Text 2")}));
}

// Another workstation holds the row of a part of the record: the record's "Speichern" is refused in
// German within a quarter of a minute (a contact's deletion too), the part stays as stored and the
// change stays for a later save.
TEST_F(SubpartTest, APartHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    // The contact, the tag assignment and the bank account are stored in advance because a lock on
    // a row needs a row that exists.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, "
                                  "Kontakt) VALUES ('KO00000001', 1, 'KN00000001', 1, '0351 1')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien VALUES ('EK00000001', 1, 'Interessen')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET00000001', 'Yoga')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zu_kat VALUES ('ET00000001', 'EK00000001')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zuordnungen (Standort_ID, FK_ID, Etk_ID) VALUES (1, "
                                  "'KN00000001', 'ET00000001')"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_bankverbindungen (BK_ID, Standort_ID, KLM_ID, BLZ, "
                       "Kontonummer, Kontoinhaber) VALUES ('BK00000001', 1, 'KN00000001', 10010010, "
                       "'12345678', 'Max Mann')"));
    ASSERT_TRUE(lookup->Load_ETK_Kategorien());
    // Set inside the dialog's script and read after the dialog has closed, so it has to live
    // outside both lambdas.
    bool dialogStayed = false;
    const struct
    {
        const char* what;
        // The query selects the row that is held while the action runs; it must be the row the
        // action tries to write.
        const char* held;
        std::function<void(TRefusalExpected&)> act;
        // Whether the record still reports a change after the refusal. The deletion and the bank
        // dialog leave nothing waiting in the record; the other cases do.
        bool pending;
    } cases[] = {
        {"a contact", "SELECT 1 FROM tab_kontakte WHERE Kontakt_ID = 'KO00000001'",
         [&](TRefusalExpected&) {
             // Loads the contacts afresh so that the stored contact is in the edit view before its
             // text is overtyped.
             record->Load_Kontakte(QStringLiteral("KN00000001"));
             record->DBEdit_Kontakt->setFocus();
             record->DBEdit_Kontakt->selectAll();
             QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 2"));
             record->DBEdit_Kontakt->UpdateRecord();
             record->ToolButton_Save->click();
         },
         true},
        {"a contact's deletion", "SELECT 1 FROM tab_kontakte WHERE Kontakt_ID = 'KO00000001'",
         [&](TRefusalExpected& refusal) {
             record->Load_Kontakte(QStringLiteral("KN00000001"));
             // The answer is prepared before the key is sent, because the question opens while the
             // key press is being handled.
             refusal.Answer(mrYes, mtConfirmation, "löschen?");
             QTest::keyClick(record->OstraDevDbGrid_Kontakt_TelFaMo, Qt::Key_Delete, Qt::ControlModifier);
         },
         false},
        {"a tag", "SELECT 1 FROM tab_etk_zuordnungen WHERE Etk_ID = 'ET00000001'",
         [&](TRefusalExpected&) {
             record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Etiketten);
             record->OstraDevDbGrid_Etiketten_Werte->SetSelectedIndex(0);
             // The tag is already assigned, so Space unticks it and the save has to delete the
             // held row.
             QTest::keyClick(record->OstraDevDbGrid_Etiketten_Werte, Qt::Key_Space);
             record->ToolButton_Save->click();
         },
         true},
        {"the anamnesis", "SELECT 1 FROM tab_kunden_details WHERE Kunden_ID = 'KN00000001'",
         [&](TRefusalExpected&) {
             record->Action_Neu_Anamnese->trigger();
             QTest::keyClicks(record->DBMemo_Kunde_Anamnese, QStringLiteral("Knie links"));
             record->DBMemo_Kunde_Anamnese->UpdateRecord();
             record->ToolButton_Save->click();
         },
         true},
        {"a bank account", "SELECT 1 FROM tab_bankverbindungen WHERE BK_ID = 'BK00000001'",
         [&](TRefusalExpected&) {
             // Queued before the dialog opens, as the call below returns only once the dialog is
             // closed.
             QTimer::singleShot(0, [&] {
                 auto* dialog = dynamic_cast<TFORM_DLG_KUNDE_BANK_EDIT*>(QApplication::activeModalWidget());
                 ASSERT_NE(dialog, nullptr);
                 dialog->DBEdit_kontoinhaber->setFocus();
                 dialog->DBEdit_kontoinhaber->selectAll();
                 QTest::keyClicks(dialog->DBEdit_kontoinhaber, QStringLiteral("Moritz Mann"));
                 dialog->BitBtn_Save->click();
                 // The refused save returns here with the dialog still open. Its state has to be
                 // noted before reject(), which ends the dialog and lets Edit_Bankverbindung()
                 // return.
                 dialogStayed = dialog->isVisible() &&
                                dialog->DBEdit_kontoinhaber->text() == QLatin1String("Moritz Mann");
                 dialog->reject();
             });
             record->Edit_Bankverbindung(QStringLiteral("BK00000001"), false);
             EXPECT_TRUE(dialogStayed) << "the dialog stays open with the account as typed";
         },
         false},
    };
    const auto stored = [] {
        return QStringList{value(QStringLiteral("SELECT GROUP_CONCAT(Kontakt) FROM tab_kontakte")),
                           value(QStringLiteral("SELECT Kontoinhaber FROM tab_bankverbindungen")),
                           value(QStringLiteral("SELECT COUNT(*) FROM tab_etk_zuordnungen")),
                           value(QStringLiteral("SELECT IFNULL(Anamnese, '') FROM tab_kunden_details"))};
    };
    const QStringList before = stored();
    // The cases run one after another on the same record, so each must leave the tables as they
    // were for the next one to start from the same state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The held row and the expected refusal live only in this block. The tables are
            // compared and the change is cancelled after both are gone.
            THeldRows held(QString::fromLatin1(c.held));
            TRefusalExpected refusal(KundendatenGesperrtText());
            c.act(refusal);
            refusal.Verify();
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(record->DataChanged(), c.pending) << "the change stays for a later save";
        // Drops the change that is still waiting, so that the next case's DataChanged() reflects
        // its own action alone.
        record->ToolButton_Cancel->click();
    }
}

// A contact posted but not written (its INSERT refused by the server) waits for the next save;
// "Abbrechen" drops it from the record and gives its "KO" id back.
TEST_F(SubpartTest, CancelDropsAContactWhoseInsertFailedAndReleasesItsId)
{
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, KAM_ID, StandortID, Kontaktart_ID, "
                       "Kontakt, istPrivat) VALUES ('KO00000001', 'KN00000001', 1, 1, '0351 1', 1)"));
    record->Load_Kontakte(QStringLiteral("KN00000001"));
    // The trigger makes the server reject each INSERT into the table with SQLSTATE 45000, the
    // class for user-defined errors. It is created after the first contact was stored, as that
    // INSERT would fail too.
    Conn().ExecSQL(QStringLiteral("CREATE TRIGGER trg_test_kontakt_abgelehnt BEFORE INSERT ON tab_kontakte "
                                  "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'abgelehnt'"));
    record->Action_Neu_Kontakt->trigger();
    QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 4711"));
    EXPECT_ANY_THROW(record->Action_Save_Kunde_MasterDetailDataExecute());
    // The trigger goes as soon as the failed save is over, because the contact entered at the end
    // of the test has to be written.
    Conn().ExecSQL(QStringLiteral("DROP TRIGGER trg_test_kontakt_abgelehnt"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), QStringLiteral("1"));
    // The refused contact still needs its id for the next save, so the reservation must survive
    // the failure. The cancel below has to end it.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("1"));
    EXPECT_TRUE(record->DataChanged());

    record->ToolButton_Cancel->click();
    TClientDataSet& edit = record->ClientDataSet_Kontakt_EditView;
    QStringList held;
    // If the cancel had closed the dataset, the list would stay empty and the comparison below
    // would fail.
    if (edit.Active()) {
        // The filter is lifted so that a contact which is merely hidden, and not dropped, would be
        // found.
        edit.SetFiltered(false);
        for (edit.First(); !edit.Eof(); edit.Next())
            held << edit.FieldByName(QStringLiteral("Kontakt_ID")).AsString();
    }
    EXPECT_EQ(held, QStringList{QStringLiteral("KO00000001")});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    EXPECT_FALSE(record->DataChanged());

    // The next contact is written as usual.
    record->Action_Neu_Kontakt->trigger();
    QTest::keyClicks(record->DBEdit_Kontakt, QStringLiteral("0351 4712"));
    // Called directly, so that an exception from this save fails the test. It also shows that the
    // cancelled contact is not sent again: two contacts are stored in the end, not three.
    record->Action_Save_Kunde_MasterDetailDataExecute();
    EXPECT_EQ(rows(QStringLiteral("SELECT Kontakt FROM tab_kontakte ORDER BY Kontakt_ID")),
              (QStringList{QStringLiteral("0351 1"), QStringLiteral("0351 4712")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
}

// Diagnosis list as painted: each prescription's heading in bold, and the rows of one
// prescription in one colour, alternating from prescription to prescription.
TEST_F(SubpartTest, DiagnosisHeadingsArePaintedBoldInTheColourOfTheirPrescription)
{
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "Diagnose1, Diagnose2) VALUES ('RR00000001', 1, 'KN00000001', 1, '2024-03-01', 'Rücken', "
        "'Schulter'), "
        "('FR00000002', 1, 'KN00000001', 2, '2024-05-01', 'Knie', NULL)"));
    // The prescriptions were inserted after the record had been opened, so its data is loaded
    // again before the page is shown.
    record->Load_Kundendaten(QStringLiteral("KN00000001"));
    showPage(record->TabSheet_Kunde_Anamnese);
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Diagnosen;
    // Two headings and three diagnoses. The row numbers used below rely on this count.
    ASSERT_EQ(grid->DataSet()->RecordCount(), 5);
    const QImage image = paint(grid);
    const TOstraDevDbGridDesigner* designer = grid->Designer();
    ASSERT_NE(designer, nullptr);
    // Rows: heading and "Knie" of the newer prescription, heading, "Rücken", "Schulter" of the older.
    const int colour[] = {1, 1, 0, 0, 0};
    for (int row = 0; row < 5; ++row) {
        const QRect r = cell(grid, 0, row);
        // Colour number 0 stands for the odd-row colour and 1 for the even-row colour of the
        // grid's designer. The pixel is taken two to the left of the cell's last one, at mid
        // height, where the left-aligned text does not reach.
        const QColor expected = ToQColor(colour[row] == 0 ? designer->RowColors().OddRowColor()
                                                          : designer->RowColors().EvenRowColor());
        EXPECT_EQ(image.pixelColor(r.right() - 2, r.center().y()), expected) << "row " << row;
    }
    // With two equal colours the loop above would pass without showing any alternation.
    EXPECT_NE(designer->RowColors().OddRowColor(), designer->RowColors().EvenRowColor());

    // The text as the grid draws it, plain and bold, on a cell of the same size.
    const auto reference = [&](const QString& text, bool bold) {
        // Draws the text at the size of a grid cell with the same margins and alignment as the
        // grid. Black on white can stand for the grid's own colours because ink() counts pixels
        // that differ from the background, not by how much.
        const QRect r = cell(grid, 0, 0);
        QImage picture(r.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        QFont font = grid->font();
        font.setBold(bold);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), r.size()).adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        // Painting must be finished before the picture's pixels are read.
        p.end();
        return ink(picture, picture.rect(), qRgb(255, 255, 255));
    };
    const auto shown = [&](int row) {
        const QRect r = cell(grid, 0, row);
        // The background is taken from the row itself, since the rows differ in colour and a fixed
        // one would count whole cells as ink.
        return ink(image, r, image.pixel(r.right() - 2, r.center().y()));
    };
    const QString heading = QStringLiteral("Rehasport - 01.03.2024");
    EXPECT_EQ(shown(2), reference(heading, true));
    // Bold and plain must give different counts for this text, or the equality above would not
    // prove that the heading is bold.
    EXPECT_NE(shown(2), reference(heading, false));
    EXPECT_EQ(shown(3), reference(QStringLiteral(" • Rücken"), false));
}

// Tags as painted: a ticked tag's name black, an unticked one's grey.
TEST_F(SubpartTest, UntickedTagsArePaintedGrey)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_kategorien VALUES ('EK00000001', 1, 'Interessen')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) VALUES ('ET00000001', 'Yoga'), "
                                  "('ET00000002', 'Aqua')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zu_kat VALUES ('ET00000001', 'EK00000001'), "
                                  "('ET00000002', 'EK00000001')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_etk_zuordnungen VALUES (1, 'KN00000001', 'ET00000001')"));
    // Loads the new categories before the page is shown; the order matters, since the tag page
    // lists tags by category.
    ASSERT_TRUE(lookup->Load_ETK_Kategorien());
    showPage(record->TabSheet_Kunde_Etiketten);
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Etiketten_Werte;
    TDataSet* tags = grid->DataSet();
    ASSERT_EQ(tags->RecordCount(), 2);
    const QImage image = paint(grid);
    // Sorted by name: "Aqua" (not ticked), then "Yoga" (ticked).
    EXPECT_NEAR(darkest(image, cell(grid, 1, 0)), qGray(ToQColor(clGray).rgb()), 4);
    // The limit 0x30 is grey level 48, since smoothed strokes need not reach pure black. It lies
    // well below the 128 of clGray, so a grey name cannot pass as a black one.
    EXPECT_LT(darkest(image, cell(grid, 1, 1)), 0x30);
}

// Contact lists as painted: the "#" column shows the picture of the contact's kind.
TEST_F(SubpartTest, ContactListsShowTheKindsPicture)
{
    // One contact of each kind. Kinds 1 and 2 share the phone list, so that list is checked with
    // two different pictures.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_kontakte (Kontakt_ID, KAM_ID, StandortID, Kontaktart_ID, Kontakt, istPrivat) VALUES "
        "('KO00000001', 'KN00000001', 1, 1, '0351 1', 1), ('KO00000002', 'KN00000001', 1, 2, '0171 2', 1), "
        "('KO00000003', 'KN00000001', 1, 3, 'max@example.org', 1), "
        "('KO00000004', 'KN00000001', 1, 4, 'max', 1)"));
    record->Load_Kontakte(QStringLiteral("KN00000001"));
    showPage(record->TabSheet_Kundenstammdaten);
    auto* images = record->ImageList_Kontakte;
    ASSERT_NE(images, nullptr);
    // The row is the contact's place in its own list, counted from zero. The kind is also the
    // index of its picture in the image list.
    const struct
    {
        TOstraDevDbGrid* grid;
        int row;
        int kind;
    } cases[] = {{record->OstraDevDbGrid_Kontakt_TelFaMo, 0, 1},
                 {record->OstraDevDbGrid_Kontakt_TelFaMo, 1, 2},
                 {record->OstraDevDbGrid_Kontakt_Internet, 0, 3},
                 {record->OstraDevDbGrid_Kontakt_Messaging, 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The row chosen, so that a list short of room scrolls it into view.
        c.grid->DataSource()->DataSet()->SetRecNo(c.row + 1);
        QCoreApplication::processEvents();
        // Painted anew for each case, because choosing the row may have scrolled the list.
        const QImage image = paint(c.grid);
        // Turns the place in the list into the place on screen: row 1 in a list scrolled down by
        // one is displayed at 0.
        const QRect r = cell(c.grid, 0, c.row - c.grid->TopRow());
        // The cell's background with the kind's picture in its middle.
        QImage expected(r.size(), QImage::Format_RGB32);
        // The background is read just inside the cell's corner, away from the picture, so a
        // highlight on the chosen row is carried over into the expected image.
        expected.fill(image.pixel(r.topLeft() + QPoint(1, 1)));
        QPainter p(&expected);
        // Centres the picture with whole-number division: a 16 pixel picture in a 25 pixel cell
        // starts at 4. The grid has to round the same way, as the images are compared pixel by
        // pixel.
        images->Draw(p, (r.width() - images->Width()) / 2, (r.height() - images->Height()) / 2, c.kind);
        p.end();
        EXPECT_EQ(image.copy(r), expected);
    }
}
