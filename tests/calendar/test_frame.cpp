// The staff calendar frame: the calendars a user may see, ticking them in the workplace tree,
// the appointments of the view, the list with its search, rights and locks.
#include "calendar/termindb.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "components/panels/ostradevchevronpanel.h"
#include "framefixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

#include <optional>

namespace {

class FrameTest : public KalenderFrameTest
{
protected:
    void SetUp() override
    {
        KalenderFrameTest::SetUp();
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter_kalender (Kalender_ID, Mitarbeiter_ID, Titel, Farbe) VALUES "
            "('KA00000001','MA00000001','Praxis',43367),('KA00000002','MA00000001','Privat',1026992),"
            "('KA00000003','MA00000002','Kurse',6065326),('KA00000004','MA00000003','Büro',7434408)"));
        // Jan may read Eva's "Praxis"; Ute's "Büro" grants him editing without reading.
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter_kalender_berechtigungen VALUES ('KA00000001','MA00000002',1),"
            "('KA00000004','MA00000002',2)"));
        // A weekly series on Mondays from 3 March 2025, and two single appointments.
        sql(QStringLiteral(
            "INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende) VALUES "
            "('TM00000001','ST','2025-03-03',480,540),('TM00000002','KA','2025-03-04',600,660),"
            "('TM00000003','KA','2025-03-05',600,660)"));
        sql(QStringLiteral("INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung) VALUES "
                           "('TM00000001','KA00000001','Team'),('TM00000002','KA00000002','Arzt'),"
                           "('TM00000003','KA00000003','Kurs')"));
        sql(QStringLiteral(
            "INSERT INTO tab_termine_serien VALUES ('ST00000001','TM00000001','2025-03-03',NULL,2)"));
    }
};

TEST_F(FrameTest, TheTreeListsOwnAndReadableCalendars)
{
    TFRAME_Kalender_MA* frame = open();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->HoldsTree());
    EXPECT_EQ(frame->KalenderTree(), tree());
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis", "  Privat"}));

    setUser(3, QStringLiteral("MA00000002"));
    frame->ExtRefresh->trigger();
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis", "Winter, Jan", "  Kurse"}));

    setUser(1, QString(), true);
    frame->ExtRefresh->trigger();
    EXPECT_EQ(treeTexts(), (QStringList{"Herbst, Ute", "  Büro", "Sommer, Eva", "  Praxis", "  Privat",
                                        "Winter, Jan", "  Kurse"}));
    // The calendar tool bar sits on the workplace page below the tree.
    EXPECT_EQ(frame->ToolBar_Kalender->parentWidget(), tree()->parentWidget());
}

TEST_F(FrameTest, CalendarsAreTickedByClickKeysAndCtrlClick)
{
    TFRAME_Kalender_MA* frame = open();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->ADOQueryTerminListe->Active());
    EXPECT_EQ(frame->OstraDevChevronPanel_TermineListe->Caption(), QStringLiteral("Termine-Übersicht (0)"));

    click(QStringLiteral("Praxis"));
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis [x]", "  Privat"}));
    EXPECT_EQ(boxes(frame), QStringList{"03.03. 08:00 Team"});
    EXPECT_EQ(frame->OstraDevChevronPanel_TermineListe->Caption(),
              QStringLiteral("Termine-Übersicht (1 von 1)"));

    // Enter on the current node; a held key acts once until it is released.
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Return);
    EXPECT_EQ(frame->CheckedKalenderIDs(), QStringList{});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(tree(), &press);
    QApplication::sendEvent(tree(), &repeat);
    QApplication::sendEvent(tree(), &repeat);
    EXPECT_EQ(frame->CheckedKalenderIDs(), QStringList{QStringLiteral("KA00000001")});
    QApplication::sendEvent(tree(), &release);
    QApplication::sendEvent(tree(), &press);
    QApplication::sendEvent(tree(), &release);
    EXPECT_EQ(frame->CheckedKalenderIDs(), QStringList{});

    // Ctrl-click gives every calendar of the owner the clicked one's opposite; the click that
    // follows the press changes nothing more.
    click(QStringLiteral("Praxis"), Qt::ControlModifier);
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis [x]", "  Privat [x]"}));
    EXPECT_EQ(boxes(frame), (QStringList{"03.03. 08:00 Team", "04.03. 10:00 Arzt"}));
    click(QStringLiteral("Privat"), Qt::ControlModifier);
    EXPECT_EQ(frame->CheckedKalenderIDs(), QStringList{});

    frame->Action_Alle_Kalender->trigger();
    EXPECT_EQ(frame->CheckedKalenderIDs().size(), 2);
    frame->Action_Kalender_Zuruecksetzen->trigger();
    EXPECT_TRUE(frame->CheckedKalenderIDs().isEmpty());
    EXPECT_TRUE(boxes(frame).isEmpty());

    // An owner node folds.
    click(QStringLiteral("Sommer, Eva"));
    EXPECT_FALSE(node(QStringLiteral("Sommer, Eva"))->isExpanded());
    // A refresh keeps what was ticked.
    frame->Action_Alle_Kalender->trigger();
    frame->ExtRefresh->trigger();
    EXPECT_EQ(frame->CheckedKalenderIDs().size(), 2);
}

TEST_F(FrameTest, TheTreePaintsEachCalendarsColour)
{
    open();
    QTreeWidgetItem* praxis = node(QStringLiteral("Praxis"));
    ASSERT_NE(praxis, nullptr);
    const QRect r = tree()->visualItemRect(praxis);
    QImage image(tree()->viewport()->size(), QImage::Format_RGB32);
    tree()->viewport()->render(&image);
    // The square left of the tick, 43367 = RGB(103, 169, 0).
    EXPECT_EQ(QColor(image.pixel(r.left() + 20, r.center().y())), QColor(103, 169, 0));
}

TEST_F(FrameTest, TheSearchFiltersListAndScheduler)
{
    TFRAME_Kalender_MA* frame = open();
    frame->Action_Alle_Kalender->trigger();
    frame->OstraDevChevronPanel_TermineListe->Expand();
    QLineEdit* search = frame->Edit_TermineSearch;
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("%'*_"));
    EXPECT_TRUE(search->text().isEmpty());
    QTest::keyClicks(search, QStringLiteral("arz"));
    EXPECT_EQ(boxes(frame), QStringList{"04.03. 10:00 Arzt"});
    EXPECT_EQ(frame->OstraDevChevronPanel_TermineListe->Caption(),
              QStringLiteral("Termine-Übersicht (1 von 2) gefiltert"));
    // Pasted text is taken as it stands, quotes and backslashes included.
    search->setText(QStringLiteral("'\\%_"));
    EXPECT_TRUE(boxes(frame).isEmpty());
    search->clear();
    EXPECT_EQ(boxes(frame).size(), 2);
    EXPECT_EQ(frame->OstraDevChevronPanel_TermineListe->Caption(),
              QStringLiteral("Termine-Übersicht (2 von 2)"));
    // The list follows the boxes; the month view shows the whole month.
    QTest::mouseClick(frame->ButtonGroup_ViewMode->button(3), Qt::LeftButton);
    EXPECT_EQ(frame->ADOQueryTerminListe->RecordCount(), 6);
}

TEST_F(FrameTest, AReadGrantAllowsNeitherEditingNorDeleting)
{
    setUser(3, QStringLiteral("MA00000002"));
    TFRAME_Kalender_MA* frame = open();
    click(QStringLiteral("Praxis"));
    TOstraDevSchedulerItem* team = box(frame, QStringLiteral("Team"), D(2025, 3, 3));
    ASSERT_NE(team, nullptr);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Keine Rechte zum Bearbeiten des Termins!");
    frame->OstraDevScheduler_MA->OnTerminDblClick(team);
    dialogs.VerifyAllUsed();

    frame->OstraDevChevronPanel_TermineListe->Expand();
    frame->OstraDevDbGrid_TerminListe->setFocus();
    dialogs.Answer(mrOk, "Keine Rechte zum Löschen des Termins!");
    QTest::keyClick(frame->OstraDevDbGrid_TerminListe, Qt::Key_Delete);
    dialogs.Answer(mrOk, "Keine Rechte zum Bearbeiten des Termins!");
    QTest::keyClick(frame->OstraDevDbGrid_TerminListe, Qt::Key_Return);
    // Nor may he drag it.
    dialogs.Answer(mrOk, "Keine Rechte zum Bearbeiten des Termins!");
    QTest::mousePress(team, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(team->Dragging());
    QTest::mouseRelease(team, Qt::LeftButton, {}, QPoint(10, 10));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(boxes(frame), QStringList{"03.03. 08:00 Team"});
    EXPECT_EQ(count(QStringLiteral("tab_termine")), 3);
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
}

// Another workstation edits the appointment: this one may neither open, delete nor move it.
TEST_F(FrameTest, AnAppointmentLockedByAnotherWorkstationIsRefused)
{
    TDM otherDm;
    otherDm.ADOConnection.Open(Params());
    TOstraBenutzerClass jan;
    jan.i_BenutzerID = 3;
    TOstraHelperClass other(nullptr, &otherDm);
    other.SetBenutzer(&jan);
    ASSERT_TRUE(other.OstraInsertSperrtabellenEintrag(
        QStringLiteral("tab_termine"), QStringLiteral("TM00000002"), 3, GlobalStandortID, false));

    TFRAME_Kalender_MA* frame = open();
    click(QStringLiteral("Privat"));
    TOstraDevSchedulerItem* arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
    ASSERT_NE(arzt, nullptr);
    bool dialogShown = false;
    whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
        dialogShown = true;
        dlg.reject();
    });
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Der Benutzer Jan Winter bearbeitet derzeit den Datensatz.");
    frame->OstraDevScheduler_MA->OnTerminDblClick(arzt);
    dialogs.Answer(mrOk, "Der Benutzer Jan Winter bearbeitet derzeit den Datensatz.");
    frame->OstraDevScheduler_MA->ExTerminDelete(arzt);
    dialogs.Answer(mrOk, "Der Benutzer Jan Winter bearbeitet derzeit den Datensatz.");
    QTest::mousePress(arzt, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(arzt->Dragging());
    QTest::mouseRelease(arzt, Qt::LeftButton, {}, QPoint(10, 10));
    dialogs.VerifyAllUsed();
    QTest::qWait(50);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(boxes(frame), QStringList{"04.03. 10:00 Arzt"});
    EXPECT_EQ(count(QStringLiteral("tab_termine")), 3);
    // Once it is free again, it can be deleted.
    other.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_termine"), QStringLiteral("TM00000002"), 3,
                                          GlobalStandortID, false);
    dialogs.Answer(
        mrYes, QRegularExpression(QStringLiteral("^Folgender Termin wird entfernt:\n\n\"Arzt\"\nDienstag, "
                                                 "04. März 2025\nUhrzeit: 10:00 - 11:00 Uhr\n\nSind Sie")));
    frame->OstraDevScheduler_MA->ExTerminDelete(arzt);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_termine WHERE Termin_ID='TM00000002'")),
              QStringLiteral("0"));
}

// Another workstation opens the appointment while this one drags it: the drop writes nothing and
// the box goes back; once it is free again, the drop is written and leaves no lock behind.
TEST_F(FrameTest, ADropIsWrittenOnlyUnderItsOwnLock)
{
    TDM otherDm;
    otherDm.ADOConnection.Open(Params());
    TOstraBenutzerClass jan;
    jan.i_BenutzerID = 3;
    TOstraHelperClass other(nullptr, &otherDm);
    other.SetBenutzer(&jan);

    TFRAME_Kalender_MA* frame = open();
    click(QStringLiteral("Privat"));
    TOstraDevSchedulerItem* arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
    ASSERT_NE(arzt, nullptr);
    // The press finds the appointment free; the other workstation takes it during the drag.
    QTest::mousePress(arzt, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(arzt->Dragging());
    QTest::mouseRelease(arzt, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(other.OstraInsertSperrtabellenEintrag(
        QStringLiteral("tab_termine"), QStringLiteral("TM00000002"), 3, GlobalStandortID, false));
    // What the scheduler's drop does before it tells the frame: Thursday, 14:00 to 15:00.
    auto dropOnThursday = [&](TOstraDevSchedulerItem* item) {
        item->TerminData().Termin_Datum = D(2025, 3, 6);
        item->TerminData().Termin_Beginn = EncodeTime(14, 0, 0, 0);
        item->TerminData().Termin_Ende = EncodeTime(15, 0, 0, 0);
        frame->OstraDevScheduler_MA->OnTerminAfterDrag(item);
    };
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Der Benutzer Jan Winter bearbeitet derzeit den Datensatz.");
    dropOnThursday(arzt);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|',Datum,Zeit_Start) FROM tab_termine WHERE "
                                   "Termin_ID='TM00000002'")),
              QStringLiteral("2025-03-04|600"));
    EXPECT_EQ(boxes(frame), QStringList{"04.03. 10:00 Arzt"});
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Benutzer_ID) FROM systab_sperrtabelle")),
              QStringLiteral("3"));

    other.OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_termine"), QStringLiteral("TM00000002"), 3,
                                          GlobalStandortID, false);
    arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
    ASSERT_NE(arzt, nullptr);
    dropOnThursday(arzt);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|',Datum,Zeit_Start) FROM tab_termine WHERE "
                                   "Termin_ID='TM00000002'")),
              QStringLiteral("2025-03-06|840"));
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
    frame->ReloadTermine();
    EXPECT_EQ(boxes(frame), QStringList{"06.03. 14:00 Arzt"});
}

// The appointment stays locked until its deletion is written.
TEST_F(FrameTest, ADeleteKeepsItsLockUntilItIsWritten)
{
    TFRAME_Kalender_MA* frame = open();
    click(QStringLiteral("Privat"));
    TOstraDevSchedulerItem* arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
    ASSERT_NE(arzt, nullptr);
    // Before every statement of this workstation: does the row still exist for the others, and
    // is it locked? Counted from the moment the lock is taken.
    QList<QPair<bool, bool>> seen;
    TConnection& own = dm.ADOConnection;
    own.BeforeStatement = [&] {
        const bool locked =
            value(QStringLiteral(
                "SELECT COUNT(*) FROM systab_sperrtabelle WHERE ID_in_Tabellen='TM00000002'")) ==
            QLatin1String("1");
        const bool there =
            value(QStringLiteral("SELECT COUNT(*) FROM tab_kalender_termine WHERE Termin_ID='TM00000002'")) ==
            QLatin1String("1");
        if (locked || !seen.isEmpty())
            seen << qMakePair(there, locked);
    };
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Sind Sie sicher, dass dieser Termin gelöscht werden soll?");
    frame->OstraDevScheduler_MA->ExTerminDelete(arzt);
    own.BeforeStatement = nullptr;
    dialogs.VerifyAllUsed();
    ASSERT_FALSE(seen.isEmpty());
    for (const auto& [there, locked] : seen)
        EXPECT_TRUE(!there || locked) << "the appointment was unlocked before its deletion was written";
    EXPECT_EQ(count(QStringLiteral("tab_kalender_termine")), 2);
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
    EXPECT_TRUE(boxes(frame).isEmpty());
}

// Another workstation holds the appointment's row (a write of its own): editing it, dragging it
// and deleting it each wait a few seconds a try, then say so in German within a quarter of a
// minute with nothing written; the edit's dialog comes back with what the user typed, the box goes
// back to its place. Once the other workstation is done, the same change is written.
TEST_F(FrameTest, AnAppointmentHeldAtAnotherWorkstationRefusesItsWritesWithinSeconds)
{
    const auto stored = [this] {
        return value(
            QStringLiteral("SELECT CONCAT_WS('|',Datum,Zeit_Start,Bezeichnung) FROM tab_termine "
                           "JOIN tab_kalender_termine USING(Termin_ID) WHERE Termin_ID='TM00000002'"));
    };
    struct Case
    {
        const char* name;
        // Makes the change on the box while the row is held; Refused checks the refusal and lets
        // the row go; then the same change is made again.
        std::function<void(TFRAME_Kalender_MA*, TOstraDevSchedulerItem*,
                           const std::function<void()>& Refused)>
            run;
        const char* after; // the appointment as stored, empty when deleted
        QStringList boxes;
    };
    std::optional<TRefusalExpected> refusal;
    const std::vector<Case> cases{
        {"a new title in the appointment's dialog",
         [&](TFRAME_Kalender_MA* frame, TOstraDevSchedulerItem* arzt, const std::function<void()>& Refused) {
             whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
                 QTest::mouseClick(dlg.DBEdit_Bezeichnung, Qt::LeftButton);
                 QTest::keyClick(dlg.DBEdit_Bezeichnung, Qt::Key_End);
                 QTest::keyClicks(dlg.DBEdit_Bezeichnung, QStringLiteral(" Dr. Roth"));
                 whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& again) {
                     Refused();
                     EXPECT_EQ(again.DBEdit_Bezeichnung->text(), QStringLiteral("Arzt Dr. Roth"));
                     QTest::mouseClick(again.Button_Speichern, Qt::LeftButton);
                 });
                 QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
             });
             frame->OstraDevScheduler_MA->OnTerminDblClick(arzt);
         },
         "2025-03-04|600|Arzt Dr. Roth",
         {"04.03. 10:00 Arzt Dr. Roth"}},
        {"a drag to Thursday",
         [&](TFRAME_Kalender_MA* frame, TOstraDevSchedulerItem* arzt, const std::function<void()>& Refused) {
             const auto dropOnThursday = [&](TOstraDevSchedulerItem* item) {
                 item->TerminData().Termin_Datum = D(2025, 3, 6);
                 item->TerminData().Termin_Beginn = EncodeTime(14, 0, 0, 0);
                 item->TerminData().Termin_Ende = EncodeTime(15, 0, 0, 0);
                 frame->OstraDevScheduler_MA->OnTerminAfterDrag(item);
             };
             dropOnThursday(arzt);
             EXPECT_EQ(boxes(frame), QStringList{"04.03. 10:00 Arzt"});
             Refused();
             arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
             ASSERT_NE(arzt, nullptr);
             dropOnThursday(arzt);
             frame->ReloadTermine();
         },
         "2025-03-06|840|Arzt",
         {"06.03. 14:00 Arzt"}},
        {"a deletion",
         [&](TFRAME_Kalender_MA* frame, TOstraDevSchedulerItem* arzt, const std::function<void()>& Refused) {
             refusal->Answer(mrYes, "Sind Sie sicher, dass dieser Termin gelöscht werden soll?");
             frame->OstraDevScheduler_MA->ExTerminDelete(arzt);
             EXPECT_EQ(boxes(frame), QStringList{"04.03. 10:00 Arzt"});
             Refused();
             arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
             ASSERT_NE(arzt, nullptr);
             refusal->Answer(mrYes, "Sind Sie sicher, dass dieser Termin gelöscht werden soll?");
             frame->OstraDevScheduler_MA->ExTerminDelete(arzt);
             refusal->VerifyAllUsed();
         },
         "",
         {}},
    };
    TFRAME_Kalender_MA* frame = open();
    click(QStringLiteral("Privat"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM tab_termine WHERE Termin_ID='TM00000002'"));
        sql(QStringLiteral("DELETE FROM tab_kalender_termine WHERE Termin_ID='TM00000002'"));
        sql(QStringLiteral("INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende) VALUES "
                           "('TM00000002','KA','2025-03-04',600,660)"));
        sql(QStringLiteral("INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung) VALUES "
                           "('TM00000002','KA00000002','Arzt')"));
        frame->ReloadTermine();
        TOstraDevSchedulerItem* arzt = box(frame, QStringLiteral("Arzt"), D(2025, 3, 4));
        ASSERT_NE(arzt, nullptr);
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_termine WHERE Termin_ID='TM00000002'"));
        refusal.emplace(TerminGesperrtText());
        c.run(frame, arzt, [&] {
            refusal->Verify();
            EXPECT_EQ(stored(), QStringLiteral("2025-03-04|600|Arzt"));
            held.Release();
        });
        EXPECT_EQ(stored(), QString::fromLatin1(c.after));
        EXPECT_EQ(boxes(frame), c.boxes);
        EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
        refusal.reset();
    }
}

// A dragged occurrence keeps its own calendar and title, whatever row the list stands on.
TEST_F(FrameTest, ADraggedOccurrenceKeepsItsOwnTexts)
{
    TFRAME_Kalender_MA* frame = open();
    frame->Action_Alle_Kalender->trigger();
    ASSERT_TRUE(
        frame->ADOQueryTerminListe->Locate(QStringLiteral("Termin_ID"), QStringLiteral("TM00000002")));
    TOstraDevSchedulerItem* team = box(frame, QStringLiteral("Team"), D(2025, 3, 3));
    ASSERT_NE(team, nullptr);
    // What the scheduler's drop does before it tells the frame: Wednesday, 12:00 to 13:00.
    team->TerminData().Termin_Datum = D(2025, 3, 5);
    team->TerminData().Termin_Beginn = EncodeTime(12, 0, 0, 0);
    team->TerminData().Termin_Ende = EncodeTime(13, 0, 0, 0);
    frame->OstraDevScheduler_MA->OnTerminAfterDrag(team);

    const QString replacement = team->TerminData().Termin_ID;
    EXPECT_NE(replacement, QStringLiteral("TM00000001"));
    EXPECT_TRUE(team->IsBrokenSerieTermin);
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|',kt.Kalender_ID,Bezeichnung,Datum,Zeit_Start) FROM "
                             "tab_kalender_termine kt JOIN tab_termine USING(Termin_ID) WHERE Termin_ID='") +
              replacement + "'"),
        QStringLiteral("KA00000001|Team|2025-03-05|720"));
    // The occurrence's row shows the new day and the replacement.
    TADOQuery& list = *frame->ADOQueryTerminListe;
    ASSERT_TRUE(list.Locate(QStringLiteral("Termin_ID"), replacement));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Datum")).AsDateTime(), D(2025, 3, 5));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Team"));
    // Reloaded, the view shows the same.
    frame->ReloadTermine();
    EXPECT_EQ(boxes(frame), (QStringList{"04.03. 10:00 Arzt", "05.03. 12:00 Team"}));
}

TEST_F(FrameTest, EditingAnOccurrenceAsksWhetherOnlyThisOneChanges)
{
    TFRAME_Kalender_MA* frame = open(D(2025, 3, 10));
    click(QStringLiteral("Praxis"));
    TOstraDevSchedulerItem* team = box(frame, QStringLiteral("Team"), D(2025, 3, 10));
    ASSERT_NE(team, nullptr);
    ScriptedDialogs dialogs;
    whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
        EXPECT_EQ(dlg.windowTitle(),
                  QStringLiteral("Termin bearbeiten... (Dieser Termin ist Teil einer Serie)"));
        dlg.DBEdit_Bezeichnung->setText(QStringLiteral("Team in Raum 2"));
        dialogs.Answer(mrYes, "Möchten Sie nur diesen einen Termin oder die Serie ändern?");
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
    });
    frame->OstraDevScheduler_MA->OnTerminDblClick(team);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(boxes(frame), QStringList{"10.03. 08:00 Team in Raum 2"});
    EXPECT_EQ(count(QStringLiteral("tab_termine_serienex")), 1);
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
    frame->OstraDevMonthCalendar_MA->SetCalDate(D(2025, 3, 17));
    EXPECT_EQ(boxes(frame), QStringList{"17.03. 08:00 Team"});
}

// "Neuer Termin" proposes an hour from the server's time rounded to five minutes; late in the
// evening the proposal ends within the day and is saved as proposed. A double click into the
// calendar at that time of the day proposes the same, in the last hour of the day too.
TEST_F(FrameTest, ANewAppointmentIsProposedWithinItsDay)
{
    TFRAME_Kalender_MA* frame = open(D(2025, 3, 3));
    ASSERT_NE(frame, nullptr);
    click(QStringLiteral("Praxis"));
    const struct
    {
        const char* now;
        const char* von;
        const char* bis;
        int start, end;
    } cases[] = {{"09:41:20", "09:40", "10:40", 580, 640},
                 {"23:05:00", "23:05", "23:59", 1385, 1439},
                 {"23:57:00", "23:50", "23:59", 1430, 1439}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        sql(QStringLiteral("DELETE FROM tab_kalender_termine"));
        dm.ADOConnection.ExecSQL(
            QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-04 %1')").arg(QLatin1String(c.now)));
        dm.GetServerTime();
        QString von, bis;
        whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
            von = dlg.DateTimePicker_Von->text();
            bis = dlg.DateTimePicker_Bis->text();
            QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
        });
        QTest::mouseClick(frame->ToolBar_Kalender->widgetForAction(frame->Action_Neuer_Termin),
                          Qt::LeftButton);
        EXPECT_EQ(von, QLatin1String(c.von));
        EXPECT_EQ(bis, QLatin1String(c.bis));
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|',Datum,Zeit_Start,Zeit_Ende) FROM tab_termine "
                                       "JOIN tab_kalender_termine USING (Termin_ID)")),
                  QStringLiteral("2025-03-04|%1|%2").arg(c.start).arg(c.end));

        // Tuesday's column at that time.
        TOstraDevScheduler& s = *frame->OstraDevScheduler_MA;
        const QTime at = QTime::fromString(QLatin1String(c.now), QStringLiteral("HH:mm:ss"));
        const int step = s.TimeHourStep();
        const QPoint pos(41 + s.DaysColWidth() * 3 / 2, at.hour() * step + (at.minute() * step + 59) / 60);
        QString day;
        von.clear();
        bis.clear();
        whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
            day = dlg.Label_GewaehltesDatum->text();
            von = dlg.DateTimePicker_Von->text();
            bis = dlg.DateTimePicker_Bis->text();
            QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
        });
        QTest::mouseDClick(s.Page(), Qt::LeftButton, {}, pos);
        EXPECT_EQ(day, QStringLiteral("04. März 2025"));
        EXPECT_EQ(von, QLatin1String(c.von));
        EXPECT_EQ(bis, QLatin1String(c.bis));
    }
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
}

// On a new centre "Neuer Termin" has no calendar to offer: the dialog says so and where calendars
// are made, and "Speichern" says it again.
TEST_F(FrameTest, WithoutCalendarsNeuerTerminSaysWhereTheyAreMade)
{
    sql(QStringLiteral("DELETE FROM tab_mitarbeiter_kalender_berechtigungen"));
    sql(QStringLiteral("DELETE FROM tab_kalender_termine"));
    sql(QStringLiteral("DELETE FROM tab_mitarbeiter_kalender"));
    setUser(1, QString(), true);
    TFRAME_Kalender_MA* frame = open();
    ASSERT_NE(frame, nullptr);
    ScriptedDialogs dialogs;
    bool shown = false;
    whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
        shown = true;
        EXPECT_EQ(dlg.DBLookupComboBox_Mitarbeiter->count(), 1);
        EXPECT_TRUE(dlg.Label_KeinKalender->isVisible());
        EXPECT_TRUE(dlg.Label_KeinKalender->text().contains(QStringLiteral("„Kalender-Einstellungen“")));
        dialogs.Answer(mrOk, mtError, KeinKalenderText());
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
    });
    QTest::mouseClick(frame->ToolBar_Kalender->widgetForAction(frame->Action_Neuer_Termin), Qt::LeftButton);
    EXPECT_TRUE(shown);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("tab_termine")), 3);
}

// The times and the series end typed over what the dialog shows are stored as typed, whether
// the user chose the text with Ctrl+A, went to its start with Home or typed where the click put
// the cursor.
TEST_F(FrameTest, TypedTimesAndSeriesEndAreStoredAsTyped)
{
    TFRAME_Kalender_MA* frame = open(D(2025, 3, 3));
    ASSERT_NE(frame, nullptr);
    click(QStringLiteral("Praxis"));
    // Proposed as 23:15 to 23:59.
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-04 23:15:00')"));
    dm.GetServerTime();
    const struct
    {
        TTypeOver way;
        const char* von;
        const char* bis;
        const char* serieBis;
    } cases[] = {{TTypeOver::CtrlA, "13:00", "14:30", "31.03.2025"},
                 {TTypeOver::Home, "1300", "1430", "31032025"},
                 {TTypeOver::Click, "13:00", "14:30", "31.03.2025"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeOverName(c.way));
        sql(QStringLiteral("DELETE FROM tab_kalender_termine WHERE Bezeichnung='Neuer Termin'"));
        whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
            TypeOver(dlg.DateTimePicker_Von, c.way, QString::fromLatin1(c.von));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            TypeOver(dlg.DateTimePicker_Bis, c.way, QString::fromLatin1(c.bis));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::mouseClick(dlg.CheckBox_Wiederholung, Qt::LeftButton);
            // An open end ("offen") takes a day typed into it; that day is then typed over.
            TypeOver(dlg.DateTimePicker_SerieBis, TTypeOver::Click, QStringLiteral("20.03.2025"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            TypeOver(dlg.DateTimePicker_SerieBis, c.way, QString::fromLatin1(c.serieBis));
            QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
        });
        QTest::mouseClick(frame->ToolBar_Kalender->widgetForAction(frame->Action_Neuer_Termin),
                          Qt::LeftButton);
        EXPECT_EQ(
            value(QStringLiteral(
                "SELECT CONCAT_WS('|',t.Datum,t.Zeit_Start,t.Zeit_Ende,s.GueltigBis) FROM tab_termine t "
                "JOIN tab_kalender_termine k USING (Termin_ID) LEFT JOIN tab_termine_serien s USING "
                "(Termin_ID) WHERE k.Bezeichnung='Neuer Termin'")),
            QStringLiteral("2025-03-04|780|870|2025-03-31"));
    }
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
}

// One tree, a calendar frame per location: the tree serves the active location's frame, and a
// freed frame or a change of location hands it on, so it never calls a frame that is gone.
TEST_F(FrameTest, TheWorkplaceTreeServesTheActiveLocationsCalendar)
{
    sql(QStringLiteral(
        "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) "
        "VALUES (2,'N','Nordstadt','Nordstadt')"));
    QPointer<TFRAME_Kalender_MA> zentrale = open();
    ASSERT_TRUE(zentrale);
    click(QStringLiteral("Praxis"));

    ASSERT_TRUE(window->LoadStandort(2, QStringLiteral("Nordstadt")));
    EXPECT_FALSE(zentrale->HoldsTree());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    QPointer<TFRAME_Kalender_MA> nordstadt = open();
    ASSERT_TRUE(nordstadt);
    EXPECT_NE(nordstadt, zentrale);
    EXPECT_TRUE(nordstadt->HoldsTree());
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis", "  Privat"}));
    click(QStringLiteral("Privat"));
    EXPECT_EQ(nordstadt->CheckedKalenderIDs(), QStringList{QStringLiteral("KA00000002")});
    EXPECT_EQ(zentrale->CheckedKalenderIDs(), QStringList{QStringLiteral("KA00000001")});

    // Back at the first location its calendar serves the tree, with its own ticks.
    ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
    EXPECT_TRUE(zentrale->HoldsTree());
    EXPECT_FALSE(nordstadt->HoldsTree());
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis [x]", "  Privat"}));
    click(QStringLiteral("Privat"));
    EXPECT_EQ(zentrale->CheckedKalenderIDs().size(), 2);
    EXPECT_EQ(nordstadt->CheckedKalenderIDs().size(), 1);

    // The first location's calendar closed and freed: the tree is empty, and clicks and keys
    // on it reach no frame.
    const QPoint where = tree()->visualItemRect(node(QStringLiteral("Privat"))).center();
    zentrale->Close();
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, 0);
    ASSERT_FALSE(zentrale);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, where);
    QTest::keyClick(tree(), Qt::Key_Space);
    // The other location's calendar takes it when that location is active again.
    ASSERT_TRUE(window->LoadStandort(2, QStringLiteral("Nordstadt")));
    ASSERT_TRUE(nordstadt);
    EXPECT_TRUE(nordstadt->HoldsTree());
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis", "  Privat [x]"}));
}

} // namespace
