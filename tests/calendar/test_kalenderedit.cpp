// Calendar settings: calendars of an employee, their grants, deleting a calendar with its
// appointments or moving them to another calendar, and the calendar choice.
#include "calendar/form_kalender_edit.h"
#include "components/grid/ostradevdbgrid.h"
#include "framefixture.h"
#include "support/scripteddialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Seeds a small calendar world and drives the settings dialog through its real widgets, then
// checks the result in the database. Eva Sommer (MA00000001) owns KA00000001 and KA00000002, Jan
// Winter (MA00000002) owns KA00000003. The tests name these IDs, titles and colours literally, so
// a change to a seeded row has to be followed through the expected strings.
class KalenderEditTest : public KalenderFrameTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the rows below are added on top of what it
        // prepares.
        KalenderFrameTest::SetUp();
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter_kalender (Kalender_ID, Mitarbeiter_ID, Titel, Farbe) VALUES "
            "('KA00000001','MA00000001','Praxis',43367),('KA00000002','MA00000001','Privat',1026992),"
            "('KA00000003','MA00000002','Kurse',6065326)"));
        // The last column is a sum of rights: 1 is reading and 2 adds editing, as the grant test
        // shows with 3. Eva's 5 on Jan's calendar is 1 plus 4, and moving appointments there
        // depends on it.
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter_kalender_berechtigungen VALUES ('KA00000001','MA00000002',1),"
            "('KA00000003','MA00000001',5)"));
        // Praxis holds a series with a removed occurrence and a single appointment.
        sql(QStringLiteral(
            "INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende) VALUES "
            "('TM00000001','ST','2025-03-03',480,540),('TM00000002','KA','2025-03-04',600,660)"));
        // Both appointments lie in KA00000001. KA00000002 stays empty on purpose, so that deleting
        // it leads to the simple question and deleting KA00000001 to the one with a choice.
        sql(QStringLiteral("INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung) VALUES "
                           "('TM00000001','KA00000001','Team'),('TM00000002','KA00000001','Arzt')"));
        // The series hangs on appointment TM00000001 and the exception below on the series.
        // Neither row names a calendar, so deleting a calendar has to reach them through its
        // appointments.
        sql(QStringLiteral(
            "INSERT INTO tab_termine_serien VALUES ('ST00000001','TM00000001','2025-03-03',NULL,2)"));
        sql(QStringLiteral(
            "INSERT INTO tab_termine_serienex VALUES ('XX00000001','ST00000001',1,'TM00000001')"));
    }
    // The caller owns the dialog through the unique_ptr, so it goes at the end of the test body,
    // while the fixture still exists. Rows or user changes that the dialog should see from the
    // start must be in place before this call.
    std::unique_ptr<TFORM_KALENDER_EDIT> dialog()
    {
        return std::make_unique<TFORM_KALENDER_EDIT>(window.get(), &dm.ADOConnection);
    }
    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Moves the dialog's calendar query to the given record, which the buttons for editing and
    // deleting then act on. The ASSERT leaves this helper alone, not the calling test; a missing
    // ID is reported, but the test runs on.
    static void choose(TFORM_KALENDER_EDIT& dlg, const QString& kalender)
    {
        ASSERT_TRUE(dlg.ADOQuery_Kalender->Locate(QStringLiteral("Kalender_ID"), kalender));
    }
    // Column 0 of the grants grid holds a combo box as cell widget. The result is null if the row
    // does not exist or holds another kind of widget.
    static QComboBox* granteeBox(TFORM_KALENDER_EDIT& dlg, int row)
    {
        return qobject_cast<QComboBox*>(dlg.Grid_Berechtigungen->cellWidget(row, 0));
    }
    static void chooseGrantee(TFORM_KALENDER_EDIT& dlg, int row, const QString& name)
    {
        QComboBox* box = granteeBox(dlg, row);
        ASSERT_NE(box, nullptr);
        const int i = box->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        // The index is set before the signal, so that a handler reading the box finds the new
        // choice.
        box->setCurrentIndex(i);
        // Qt emits activated() for a choice made by the user, not for setCurrentIndex(), so the
        // test has to emit it to imitate one.
        emit box->activated(i);
    }
    static void clickCell(TFORM_KALENDER_EDIT& dlg, int row, int column)
    {
        QTableWidget* g = dlg.Grid_Berechtigungen;
        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the table itself. The cell needs an item of its own.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualItemRect(g->item(row, column)).center());
    }
    // Puts all grants into one string, sorted so that the order of storage does not matter. The
    // seeded rows give "KA00000001|MA00000002|1,KA00000003|MA00000001|5".
    static QString grants()
    {
        return value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|',Kalender_ID,Berechtigter_Mitarbeiter,"
                                    "Berechtigungen) ORDER BY Kalender_ID, Berechtigter_Mitarbeiter) FROM "
                                    "tab_mitarbeiter_kalender_berechtigungen"));
    }
};

TEST_F(KalenderEditTest, AUserManagesOnlyOwnCalendarsAndGrantsToOthers)
{
    auto dlg = dialog();
    // Eva is the one entry, without a "- Auswahl -" line, and is therefore selected at once.
    EXPECT_EQ(items(dlg->DBLookupComboBox_MA), QStringList{"Sommer, Eva"});
    EXPECT_EQ(dlg->SelectedMitarbeiterID(), QStringLiteral("MA00000001"));
    // Her two own calendars count; Jan's is left out although she holds a grant on it.
    EXPECT_EQ(dlg->ADOQuery_Kalender->RecordCount(), 2);

    // A new calendar has the first colour and belongs to the chosen employee.
    QTest::mouseClick(dlg->Button_Neu, Qt::LeftButton);
    ASSERT_TRUE(dlg->Editing());
    EXPECT_EQ(dlg->Farbe(), TColor(10201632));
    EXPECT_FALSE(dlg->Button_Hinzufuegen->isEnabled()) << "grants need a saved calendar";
    ScriptedDialogs dialogs;
    // The answer is queued before the click, because the message opens and has to be closed while
    // the click is still being handled.
    dialogs.Answer(mrOk, "Eine Bezeichnung ist erforderlich!");
    QTest::mouseClick(dlg->Button_Speichern, Qt::LeftButton);
    dlg->DBEdit_Titel->setText(QStringLiteral("Praxis"));
    dialogs.Answer(mrOk, "Die Bezeichnung existiert bereits!");
    QTest::mouseClick(dlg->Button_Speichern, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // Both refusals left the dialog in editing mode, so the same new record goes on. Quotes, a
    // backslash and an apostrophe must reach the database unchanged, which the comparison below
    // checks character by character.
    dlg->DBEdit_Titel->setText(QStringLiteral("Hausbesuche \"Nord\" \\ O'Neill"));
    QTest::mouseClick(dlg->Button_Speichern, Qt::LeftButton);
    EXPECT_FALSE(dlg->Editing());
    EXPECT_TRUE(dlg->KalenderEdit_Change);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|',Kalender_ID,Mitarbeiter_ID,Titel,Farbe) FROM "
                                   "tab_mitarbeiter_kalender WHERE Titel LIKE 'Haus%'")),
              QStringLiteral("KA00000004|MA00000001|Hausbesuche \"Nord\" \\ O'Neill|10201632"));
    // No row may remain in systab_sperrtabelle once editing has ended.
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);

    // Its title saved unchanged is no duplicate.
    choose(*dlg, QStringLiteral("KA00000001"));
    QTest::mouseClick(dlg->Button_Bearbeiten, Qt::LeftButton);
    QTest::mouseClick(dlg->Button_Speichern, Qt::LeftButton);
    EXPECT_FALSE(dlg->Editing());

    // Grants: a new row may read; "B" adds editing; a grantee twice is refused and goes.
    choose(*dlg, QStringLiteral("KA00000002"));
    QTest::mouseClick(dlg->Button_Bearbeiten, Qt::LeftButton);
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    EXPECT_EQ(dlg->PageControl->currentIndex(), 1);
    // The owner is not offered as a grantee. Row 0 is the new one, since KA00000002 has no grants
    // yet.
    EXPECT_EQ(items(granteeBox(*dlg, 0)), (QStringList{"- Auswahl -", "Herbst, Ute", "Winter, Jan"}));
    chooseGrantee(*dlg, 0, QStringLiteral("Winter, Jan"));
    clickCell(*dlg, 0, 2);
    // The new row starts with 1, and the click in column 2 adds 2 for editing.
    EXPECT_EQ(dlg->Rechte().value(0).Berechtigungen, 3);
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    dialogs.Answer(mrOk, "Mitarbeiter \"Winter, Jan\" ist bereits vorhanden!");
    chooseGrantee(*dlg, 1, QStringLiteral("Winter, Jan"));
    // The refused duplicate has gone, so this new row is row 1 again.
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    dialogs.Answer(mrOk, "Kein Mitarbeiter gewählt!");
    // The new box already stands on this entry, so setting the index changes nothing; it is the
    // emitted activated() that brings the message.
    chooseGrantee(*dlg, 1, QStringLiteral("- Auswahl -"));
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    chooseGrantee(*dlg, 1, QStringLiteral("Herbst, Ute"));
    // The button removes the current row, so that row has to be selected first.
    dlg->Grid_Berechtigungen->setCurrentCell(1, 1);
    dialogs.Answer(mrYes, "Mitarbeiter \"Herbst, Ute\" entfernen?");
    QTest::mouseClick(dlg->Button_Entfernen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // Of the four rows added, Winter, Jan's is the one left.
    EXPECT_EQ(dlg->Rechte().size(), 1);
    // The database still has the seeded grants: changes to grants stay in the dialog until saving.
    EXPECT_EQ(grants(), QStringLiteral("KA00000001|MA00000002|1,KA00000003|MA00000001|5"));
    QTest::mouseClick(dlg->Button_Speichern, Qt::LeftButton);
    EXPECT_EQ(grants(),
              QStringLiteral("KA00000001|MA00000002|1,KA00000002|MA00000002|3,KA00000003|MA00000001|5"));

    // An administrator manages everyone's.
    setUser(1, QString(), true);
    // Built after the change of user, so that it loads its employee list for the administrator.
    auto admin = dialog();
    EXPECT_EQ(items(admin->DBLookupComboBox_MA),
              (QStringList{"- Auswahl -", "Herbst, Ute", "Sommer, Eva", "Winter, Jan"}));
    dialogs.Answer(mrOk, "Bitte wählen Sie einen Mitarbeiter!");
    // Called directly, so the check for a chosen employee runs whatever state the button is in.
    admin->Button_NeuClick();
    dialogs.VerifyAllUsed();
}

// Whether the middle of a rectangle is painted in the colour alone (no text on it).
static bool filledWith(const QImage& image, const QRect& rect, const QColor& colour)
{
    const QPoint c = rect.center();
    // Looks at 5 rows of 31 pixels around the centre, which leaves out frame and arrow. The
    // comparison is exact, so a single pixel of text is enough to fail. The rectangle must be in
    // the pixels of the image and at least that large.
    for (int y = c.y() - 2; y <= c.y() + 2; ++y)
        for (int x = c.x() - 15; x <= c.x() + 15; ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

// The colour box shows colours, not their texts: the open list each item as its colour, the
// closed box the chosen one.
TEST_F(KalenderEditTest, TheColourBoxDrawsEachColour)
{
    auto dlg = dialog();
    dlg->show();
    choose(*dlg, QStringLiteral("KA00000002"));
    QTest::mouseClick(dlg->Button_Bearbeiten, Qt::LeftButton);
    QComboBox* box = dlg->ComboBox_Farbe;
    ASSERT_TRUE(box->isEnabled());
    // Privat was seeded with 1026992, the third entry of the colour table, hence index 2.
    ASSERT_EQ(box->currentIndex(), 2);
    EXPECT_TRUE(filledWith(box->grab().toImage(), box->rect(), ToQColor(TColor(1026992))));

    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    // The viewport is grabbed because visualRect() below counts in its coordinates. One picture
    // serves for all items, so the open list has to show them without scrolling.
    const QImage shown = list->viewport()->grab().toImage();
    // This must stop the test on a mismatch, as the loop uses the same index for the box and for
    // KalenderFarben.
    ASSERT_EQ(box->count(), 17);
    for (int i = 0; i < box->count(); ++i)
        EXPECT_TRUE(
            filledWith(shown, list->visualRect(box->model()->index(i, 0)), ToQColor(KalenderFarben[i])))
            << i;
    box->hidePopup();

    // The next colour chosen by key: the box shows it.
    box->setFocus();
    // One step down from index 2 leads to index 3.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(dlg->Farbe(), KalenderFarben[3]);
    EXPECT_TRUE(filledWith(box->grab().toImage(), box->rect(), ToQColor(KalenderFarben[3])));
}

TEST_F(KalenderEditTest, ClosingWithUnsavedChangesAsks)
{
    auto dlg = dialog();
    dlg->show();
    choose(*dlg, QStringLiteral("KA00000001"));
    QTest::mouseClick(dlg->Button_Bearbeiten, Qt::LeftButton);
    dlg->DBEdit_Titel->setText(QStringLiteral("Praxis Mitte"));
    ScriptedDialogs dialogs;
    // Cancel must keep the dialog open with the edit intact; the second attempt then saves that
    // same title.
    dialogs.Answer(mrCancel, "Sollen die Änderungen gespeichert werden?");
    QTest::mouseClick(dlg->Button_Schliessen, Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    dialogs.Answer(mrYes, "Sollen die Änderungen gespeichert werden?");
    QTest::mouseClick(dlg->Button_Schliessen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(dlg->KalenderEdit_Change);
    EXPECT_EQ(
        value(QStringLiteral("SELECT Titel FROM tab_mitarbeiter_kalender WHERE Kalender_ID='KA00000001'")),
        QStringLiteral("Praxis Mitte"));
}

// A grant row added but left on "- Auswahl -" grants nothing: neither saving nor a Yes on closing
// stores a row for it.
TEST_F(KalenderEditTest, AGrantRowWithoutAGranteeIsNotStored)
{
    const QString stored = grants();
    auto dlg = dialog();
    dlg->show();
    choose(*dlg, QStringLiteral("KA00000002"));
    QTest::mouseClick(dlg->Button_Bearbeiten, Qt::LeftButton);
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    // The empty row does count among the dialog's rights, so it has to be dropped when saving.
    ASSERT_EQ(dlg->Rechte().size(), 1);
    QTest::mouseClick(dlg->Button_Speichern, Qt::LeftButton);
    EXPECT_FALSE(dlg->Editing());
    EXPECT_EQ(grants(), stored);

    // Beside a chosen grantee, only the chosen one is stored.
    choose(*dlg, QStringLiteral("KA00000002"));
    QTest::mouseClick(dlg->Button_Bearbeiten, Qt::LeftButton);
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    chooseGrantee(*dlg, 0, QStringLiteral("Winter, Jan"));
    QTest::mouseClick(dlg->Button_Hinzufuegen, Qt::LeftButton);
    ASSERT_EQ(dlg->Rechte().size(), 2);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Sollen die Änderungen gespeichert werden?");
    QTest::mouseClick(dlg->Button_Schliessen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(grants(),
              QStringLiteral("KA00000001|MA00000002|1,KA00000002|MA00000002|1,KA00000003|MA00000001|5"));
}

TEST_F(KalenderEditTest, DeletingACalendarTakesOrMovesItsAppointments)
{
    auto dlg = dialog();
    ScriptedDialogs dialogs;
    // Without appointments: the simple question.
    choose(*dlg, QStringLiteral("KA00000002"));
    dialogs.Answer(mrYes, "Soll der gewählte Kalender gelöscht werden?");
    QTest::mouseClick(dlg->Button_Loeschen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM tab_mitarbeiter_kalender WHERE Kalender_ID='KA00000002'")),
        QStringLiteral("0"));

    // With appointments, moved to Jan's calendar, where Eva may create: the appointments only
    // change their calendar; the calendar and its grants go.
    choose(*dlg, QStringLiteral("KA00000001"));
    // Both handlers are registered before the click that opens their dialog, since a modal dialog
    // holds up the click until it is closed. They nest the same way: OK in the question opens the
    // calendar choice, whose OK lets both clicks return.
    whenModal<TFORM_KALENDER_LOESCHEN>([this](TFORM_KALENDER_LOESCHEN& question) {
        question.RadioButton_Verschieben->setChecked(true);
        whenModal<TFORM_KALENDER_OPEN>([](TFORM_KALENDER_OPEN& choice) {
            EXPECT_EQ(choice.windowTitle(), QStringLiteral("Kalender wählen..."));
            const int jan = choice.ComboBox_Mitarbeiter->findText(QStringLiteral("Winter, Jan"));
            ASSERT_GE(jan, 0);
            choice.ComboBox_Mitarbeiter->setCurrentIndex(jan);
            emit choice.ComboBox_Mitarbeiter->activated(jan);
            // Jan has one calendar, so OK can follow without a choice in the list.
            EXPECT_EQ(choice.ADOQuery_Kalender->RecordCount(), 1);
            QTest::mouseClick(choice.Button_OK, Qt::LeftButton);
        });
        QTest::mouseClick(question.Button_OK, Qt::LeftButton);
    });
    QTest::mouseClick(dlg->Button_Loeschen, Qt::LeftButton);
    // DISTINCT folds both appointments into one ID, so a single value proves that neither stayed
    // behind.
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT Kalender_ID) FROM tab_kalender_termine")),
              QStringLiteral("KA00000003"));
    EXPECT_EQ(count(QStringLiteral("tab_termine_serien")), 1);
    EXPECT_EQ(count(QStringLiteral("tab_termine_serienex")), 1);
    EXPECT_EQ(grants(), QStringLiteral("KA00000003|MA00000001|5"));
    // None are left: KA00000002 was deleted in the first part, KA00000001 just now.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT COUNT(*) FROM tab_mitarbeiter_kalender WHERE Mitarbeiter_ID='MA00000001'")),
              QStringLiteral("0"));
    EXPECT_TRUE(dlg->KalenderEdit_Change);
}

// The calendar was empty when the user was asked; another workstation has put an appointment
// into it since. Deleting it "without appointments" would leave that appointment in no calendar.
TEST_F(KalenderEditTest, ACalendarThatGotAnAppointmentMeanwhileKeepsIt)
{
    ASSERT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM tab_kalender_termine WHERE Kalender_ID='KA00000002'")),
        QStringLiteral("0"));
    sql(QStringLiteral("INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende) VALUES "
                       "('TM00000009','KA','2025-03-06',600,660)"));
    sql(QStringLiteral("INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung) VALUES "
                       "('TM00000009','KA00000002','Neu')"));
    // Called without the dialog, as if the user had answered before the appointment arrived. The
    // function has to look for appointments itself and refuse.
    EXPECT_FALSE(
        DeleteKalender(dm.ADOConnection, QStringLiteral("KA00000002"), TKalenderLoeschen::OhneTermine));
    EXPECT_EQ(
        value(QStringLiteral("SELECT Kalender_ID FROM tab_kalender_termine WHERE Termin_ID='TM00000009'")),
        QStringLiteral("KA00000002"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM tab_mitarbeiter_kalender WHERE Kalender_ID='KA00000002'")),
        QStringLiteral("1"));
}

TEST_F(KalenderEditTest, DeletingACalendarWithItsAppointmentsIsAllOrNothing)
{
    // Everything goes: appointments, details, the series with its exception, the grants.
    ASSERT_TRUE(
        DeleteKalender(dm.ADOConnection, QStringLiteral("KA00000002"), TKalenderLoeschen::OhneTermine));
    // The calendar row cannot be deleted (a rule of the server): nothing of it may go.
    sql(QStringLiteral(
        "CREATE TRIGGER kalender_bleibt BEFORE DELETE ON tab_mitarbeiter_kalender FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='bleibt'"));
    // The destructor removes the trigger even if an ASSERT leaves the test early; otherwise later
    // tests could not delete calendars. IF EXISTS is needed because the normal path has already
    // dropped it by then.
    struct Drop
    {
        ~Drop() { DbTest::Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS kalender_bleibt")); }
    } drop;
    const QStringList tables{"tab_termine",
                             "tab_kalender_termine",
                             "tab_termine_serien",
                             "tab_termine_serienex",
                             "tab_mitarbeiter_kalender_berechtigungen",
                             "tab_mitarbeiter_kalender"};
    // Counted after KA00000002 was deleted, so the numbers describe the state that both failing
    // calls must leave behind.
    QList<int> before;
    for (const QString& t : tables)
        before << count(t);
    // The trigger rejects the deletion of the calendar row, so whatever was deleted along with it
    // has to be rolled back.
    EXPECT_FALSE(
        DeleteKalender(dm.ADOConnection, QStringLiteral("KA00000001"), TKalenderLoeschen::TermineLoeschen));
    EXPECT_FALSE(DeleteKalender(dm.ADOConnection, QStringLiteral("KA00000001"),
                                TKalenderLoeschen::TermineVerschieben, QStringLiteral("KA00000003")));
    for (qsizetype i = 0; i < tables.size(); ++i)
        EXPECT_EQ(count(tables[i]), before[i]) << tables[i].toStdString();

    // Through the dialog the user is told.
    auto dlg = dialog();
    choose(*dlg, QStringLiteral("KA00000001"));
    whenModal<TFORM_KALENDER_LOESCHEN>(
        [](TFORM_KALENDER_LOESCHEN& question) { QTest::mouseClick(question.Button_OK, Qt::LeftButton); });
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Fehler beim Kalender löschen!");
    QTest::mouseClick(dlg->Button_Loeschen, Qt::LeftButton);
    dialogs.VerifyAllUsed();

    // The same deletion must succeed once the trigger is gone, which shows that the trigger alone
    // caused the failures.
    sql(QStringLiteral("DROP TRIGGER kalender_bleibt"));
    EXPECT_TRUE(
        DeleteKalender(dm.ADOConnection, QStringLiteral("KA00000001"), TKalenderLoeschen::TermineLoeschen));
    // KA00000001 held all the seeded appointments, so these tables end up empty.
    for (const char* t :
         {"tab_termine", "tab_kalender_termine", "tab_termine_serien", "tab_termine_serienex"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 0) << t;
    // Jan's grant on the deleted calendar is gone, while Eva's on KA00000003 is untouched.
    EXPECT_EQ(grants(), QStringLiteral("KA00000003|MA00000001|5"));
    // Moving needs another calendar and at least one appointment.
    EXPECT_FALSE(DeleteKalender(dm.ADOConnection, QStringLiteral("KA00000003"),
                                TKalenderLoeschen::TermineVerschieben, QStringLiteral("KA00000003")));
}

} // namespace
