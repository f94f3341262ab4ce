// Participation entry by calendar: the checks of a clicked day, the status bar, writing the list
// and closing.
#include "components/calendar/ostradevmonthcalendarcollection.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "core/data/dm.h"
#include "core/data/rezeptlocks.h"
#include "platform/statusbar.h"
#include "prescriptions/form_dlg_simulverlauf.h"
#include "prescriptions/rezeptfertig.h"
#include "support/heldrows.h"
#include "verlauffixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Runs the participation dialog on seeded prescriptions and compares two things: the list held in
// the dialog and the visits stored in the database. Rows must be seeded before openDialog, which
// loads them and returns a reference to the dialog the fixture owns. Entered, changed and deleted
// rows stay in the list until they are saved, so the tests read list and tables separately.
// Message boxes are answered by scripts that are queued before the step that raises them.
class SimulVerlaufTest : public VerlaufTest
{
protected:
    // Replaces the dialog of an earlier call, so references from that call dangle afterwards. A
    // failed load is recorded but does not stop the test: the dialog is still shown and returned.
    TFORM_DLG_SIMULVERLAUF& openDialog(const QString& rezept = QStringLiteral("RR00000001"))
    {
        dialog = std::make_unique<TFORM_DLG_SIMULVERLAUF>();
        EXPECT_TRUE(dialog->Load_Rezeptdaten(QStringLiteral("1"), rezept));
        dialog->show();
        return *dialog;
    }
    void TearDown() override
    {
        // The dialog goes before the base class tears down; left to the member's destructor, it
        // would outlive that teardown.
        dialog.reset();
        VerlaufTest::TearDown();
    }
    // Returns the dates as displayed, in list order. It walks the dataset's own cursor and leaves
    // it at the end, so callers must reposition before working on a row.
    static QStringList dates(TDataSet& list)
    {
        QStringList out;
        for (list.First(); !list.Eof(); list.Next())
            out << list.FieldByName(QStringLiteral("DateOfDatum")).DisplayText();
        return out;
    }
    std::unique_ptr<TFORM_DLG_SIMULVERLAUF> dialog;
};

} // namespace

// A clicked day: the count, the end of validity and the billed period always; the optional checks
// only when ticked, collected into one message; a second participation on a day is asked about.
TEST_F(SimulVerlaufTest, AddTeilnahmeChecksTheClickedDay)
{
    // The last two members have defaults, so a case that stops at its message expects one box
    // answered with OK and no new row. A case that adds a row must spell out both the answer and
    // true.
    struct Case
    {
        const char* name;
        const char* rezept; // columns of RR00000001 besides 2 a week, issued and valid from 03.02.2025
        QStringList stored;
        bool billed; // billed up to 09.02.2025
        const char* day;
        bool optional;       // the optional checks ticked
        const char* message; // empty: added without a word
        TModalResult answer = mrOk;
        bool added = false;
    };
    // The cases take 12.03.2025 as the current day: it passes as today, while 13.03.2025 is in the
    // future. Weeks are calendar weeks from Monday, also across the year: 30.12.2024, 31.12.2024
    // and 02.01.2025 all fall into week 01/2025, so the third exceeds a limit of 2. With a weekly
    // count of 0 the second visit of a week already brings the message. A visit stored at 18:30
    // counts as the same day as a clicked 03.03.2025, whatever the time.
    const std::vector<Case> cases = {
        {"count reached",
         "Anzahl = 2",
         {"2025-02-10 10:00", "2025-02-11 10:00"},
         false,
         "12.02.2025",
         false,
         "Die genehmigte Anzahl Übungseinheiten ist erreicht"},
        {"after the end of validity",
         "GueltigBis = '2025-02-28'",
         {},
         false,
         "01.03.2025",
         false,
         "01.03.2025 nach dem Genehmigungszeitraum bis 28.02.2025"},
        {"no end of validity", "", {}, false, "01.03.2025", true, "", mrOk, true},
        {"on the billed day",
         "",
         {},
         true,
         "09.02.2025",
         false,
         "09.02.2025 liegt in einem bereits abgerechneten Zeitraum"},
        {"after the billed day", "", {}, true, "10.02.2025", true, "", mrOk, true},
        {"before issue and approval",
         "",
         {},
         false,
         "31.01.2025",
         true,
         "Teilnahme am 31.01.2025 liegt vor dem Ausstellungsdatum\r\n"
         "Teilnahme am 31.01.2025 liegt vor dem Genehmigungsdatum"},
        {"before issue and approval, unticked", "", {}, false, "31.01.2025", false, "", mrOk, true},
        {"on the issue date", "", {}, false, "03.02.2025", true, "", mrOk, true},
        {"in the future", "", {}, false, "13.03.2025", true, "Teilnahme 13.03.2025 liegt in der Zukunft"},
        {"today", "", {}, false, "12.03.2025", true, "", mrOk, true},
        {"third in week 10",
         "",
         {"2025-03-03 10:00", "2025-03-04 10:00"},
         false,
         "05.03.2025",
         true,
         "Maximale Anzahl Teilnahmen in KW 10/2025 wird überschritten\r\nIn der Verordnung ist als Anzahl "
         "pro Woche 2 angegeben: „Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen "
         "für Rehasport“ auf der Seite „Empfohlener Rehasport“."},
        {"second in week 10 without a weekly count",
         "EmpfAnzProWoche = 0",
         {"2025-03-03 10:00"},
         false,
         "05.03.2025",
         true,
         "Maximale Anzahl Teilnahmen in KW 10/2025 wird überschritten\r\nIn der Verordnung ist keine Anzahl "
         "pro Woche angegeben: „Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen "
         "für Rehasport“ auf der Seite „Empfohlener Rehasport“."},
        {"third in week 10, unticked",
         "",
         {"2025-03-03 10:00", "2025-03-04 10:00"},
         false,
         "05.03.2025",
         false,
         "",
         mrOk,
         true},
        {"a week across New Year",
         "Ausstellungsdatum = '2024-12-01', GueltigAb = '2024-12-01'",
         {"2024-12-30 10:00", "2024-12-31 10:00"},
         false,
         "02.01.2025",
         true,
         "Maximale Anzahl Teilnahmen in KW 01/2025 wird überschritten"},
        {"a day with a visit at another time",
         "",
         {"2025-03-03 18:30"},
         false,
         "03.03.2025",
         true,
         "03.03.2025 ist bereits vohanden - ein weiteres mal hinzufügen?",
         mrNo},
        {"a day with a visit, added all the same",
         "",
         {"2025-03-03 18:30"},
         false,
         "03.03.2025",
         true,
         "03.03.2025 ist bereits vohanden - ein weiteres mal hinzufügen?",
         mrYes,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the ID RR00000001 and number their visits from BV00000001, so rows left
        // by the previous case would collide or be counted.
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        // The case's columns follow the defaults and must win over them: "count reached" appends
        // Anzahl = 2 after Anzahl = 20 and expects the limit at 2. The comma is added only when
        // there is something to append.
        addRezept(QStringLiteral("RR00000001"),
                  QStringLiteral("Anzahl = 20, EmpfAnzProWoche = 2, Ausstellungsdatum = '2025-02-03', "
                                 "GueltigAb = '2025-02-03'") +
                      (*c.rezept ? QStringLiteral(", ") + QString::fromUtf8(c.rezept) : QString()));
        // The billed period includes its last day: 09.02.2025 is refused, 10.02.2025 is accepted.
        if (c.billed)
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) "
                               "VALUES ('RR00000001', 1, '2025-02-09', 'EA')"));
        int n = 0;
        // The pattern gives eight digits for up to nine stored visits per case.
        for (const QString& stored : c.stored)
            addVisit(QStringLiteral("BV0000000%1").arg(++n), QStringLiteral("RR00000001"), stored);
        TFORM_DLG_SIMULVERLAUF& d = openDialog();
        // The five optional checks are switched together. 31.01.2025 shows the difference: ticked
        // it is refused with two lines in one message, unticked it is added.
        for (QCheckBox* box :
             {d.CheckBox_TNPW, d.CheckBox_TNIV, d.CheckBox_TNVA, d.CheckBox_TNVG, d.CheckBox_N1TNpT})
            box->setChecked(c.optional);
        // Taken after loading, so the stored visits are included and the difference below comes
        // from the clicked day alone.
        const int before = d.ClientDataSet_Rezeptverlauf.RecordCount();
        ScriptedDialogs dialogs;
        // For an empty message nothing is queued, as the day should go in without a question.
        if (*c.message)
            dialogs.Answer(c.answer, QString::fromUtf8(c.message));
        d.AddTeilnahme(QString::fromLatin1(c.day));
        EXPECT_TRUE(dialogs.AllUsed());
        EXPECT_EQ(d.ClientDataSet_Rezeptverlauf.RecordCount(), before + (c.added ? 1 : 0));
        if (c.added) {
            // Read without moving the cursor: after adding, the new row has to be the current one.
            EXPECT_EQ(d.ClientDataSet_Rezeptverlauf.FieldByName(QStringLiteral("DateOfDatum")).DisplayText(),
                      QString::fromLatin1(c.day));
        }
    }
}

// The status bar: issue, validity, last billing and the units left of a Rehasport prescription;
// a Funktionstraining prescription shows "FKT" and takes any number.
TEST_F(SimulVerlaufTest, StatusBarShowsTheApprovalAndTheUnitsLeft)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2, GueltigAb = "
                                                           "'2025-02-03', GueltigBis = '2025-06-30'"));
    // The 'bereitEA' row has the later date, yet the panel must show 09.02.2025; taking the
    // highest AR_Bis of both rows would fail here.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                       "('RR00000001', 1, '2025-02-09', 'TA'), ('RR00000001', 1, '2999-12-31', 'bereitEA')"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-04 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-05 10:00"),
             128);
    TFORM_DLG_SIMULVERLAUF& d = openDialog();
    TStatusPanels& panels = d.StatusBar_RezeptInfo->Panels();
    // The issue date is not among the columns given above, so it comes from what addRezept fills
    // in itself.
    EXPECT_EQ(panels[0].Text(), QStringLiteral("ausgestellt: 01.02.2025"));
    EXPECT_EQ(panels[1].Text(), QStringLiteral("gültig: 03.02.2025 - 30.06.2025"));
    EXPECT_EQ(panels[2].Text(), QStringLiteral("LAR: 09.02.2025"));
    // Two visits are stored but one unit is used up, 10 - 1 = 9: the visit added with 128 does not
    // count.
    EXPECT_EQ(panels[4].Text(), QStringLiteral("VRE: 9 / 10"));
    // At 1024 x 768 each panel shows its whole text (before, "gültig:" was cut after the first date).
    EXPECT_LE(d.minimumSizeHint().width(), 1024);
    // The dialog may shrink to 1024 x 768 but is not enlarged. Events are processed next so that
    // the layout has settled before label widths are measured.
    d.resize(std::min(d.width(), 1024), std::min(d.height(), 768));
    QCoreApplication::processEvents();
    for (int i = 0; i < panels.Count(); ++i) {
        const QLabel* label = panels[i].Label();
        // Compares the room inside the label with the width its text needs in the label's own
        // font; less room would mean cut text.
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
    }
    // The calendars start at the month of the latest visit.
    EXPECT_EQ(d.OstraDevMonthCalendarCollection_Teilnahmen->FirstDate(), day(2025, 2, 1));

    addRezept(QStringLiteral("FR00000001"), QStringLiteral("Anzahl = 0, DurchfuehrungProWoche = 2"));
    // This destroys the first dialog, so d and panels must not be used from here on.
    TFORM_DLG_SIMULVERLAUF& fkt = openDialog(QStringLiteral("FR00000001"));
    EXPECT_EQ(fkt.StatusBar_RezeptInfo->Panels()[4].Text(), QStringLiteral("FKT"));
    // With Anzahl = 0 a check of the approved count would refuse the first day; the row being
    // added shows that the count does not limit this kind of prescription.
    fkt.AddTeilnahme(QStringLiteral("03.03.2025"));
    EXPECT_EQ(fkt.ClientDataSet_Rezeptverlauf.RecordCount(), 1);

    // Built directly because openDialog expects loading to succeed. The same prescription loaded
    // under location 1 above, but must not load under location 2.
    dialog = std::make_unique<TFORM_DLG_SIMULVERLAUF>();
    EXPECT_FALSE(dialog->Load_Rezeptdaten(QStringLiteral("2"), QStringLiteral("RR00000001")));
}

// Clicked days, changed remarks and deleted rows are written when applied; billed rows keep their
// remark and stay. What was just written can be deleted again.
TEST_F(SimulVerlaufTest, ApplyingWritesClicksRemarksAndDeletions)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2, GueltigAb = "
                                                           "'2025-02-01'"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                                  "('RR00000001', 1, '2025-02-09', 'TA')"));
    // One visit lies inside the period billed up to 09.02.2025 and one after it, so both kinds of
    // row are in the list.
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-06 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-11 18:00"));
    // The signature is stored under the ID that the next new visit is expected to get. The last
    // check of the test wants this table empty once that visit is deleted.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                                  "('BV00000003', 1, 'alt')"));
    TFORM_DLG_SIMULVERLAUF& d = openDialog();
    TClientDataSet& list = d.ClientDataSet_Rezeptverlauf;

    // A click on the 12th of the first month shown (February).
    TOstraDevMonthCalendarCollection* calendars = d.OstraDevMonthCalendarCollection_Teilnahmen;
    QCoreApplication::processEvents();
    ASSERT_FALSE(calendars->Calendars().empty());
    TOstraDevMonthCalendar* february = calendars->Calendars().front();
    // The latest visit is in February, so that month comes first. In another month the click on
    // the 12th would add a different date.
    ASSERT_EQ(february->Month(), 2);
    QTest::mouseClick(february->Item(12), Qt::LeftButton);
    // The clicked day is in the list before anything is saved. Reading the dates leaves the cursor
    // at the end, hence the return to the first row below.
    EXPECT_EQ(dates(list), (QStringList{QStringLiteral("06.02.2025"), QStringLiteral("11.02.2025"),
                                        QStringLiteral("12.02.2025")}));

    // The billed row: its remark stays, it is not deleted.
    list.First();
    // The field's ReadOnly follows the current row: true on the billed 06.02.2025, false after
    // moving on to 11.02.2025.
    EXPECT_TRUE(list.FieldByName(QStringLiteral("Bemerkung")).ReadOnly);
    d.OstraDevDbGrid_Teilnahmen->setFocus();
    {
        ScriptedDialogs dialogs;
        // The confirmation comes first and the refusal after it, so both answers are queued in
        // that order.
        dialogs.Answer(mrOk, "Datensatz löschen?");
        dialogs.Answer(mrOk, mtError, "Teilnahmen im abgerechneten Zeitraum können nicht gelöscht werden!");
        QTest::keyClick(d.OstraDevDbGrid_Teilnahmen, Qt::Key_Delete, Qt::ControlModifier);
    }
    list.Next();
    EXPECT_FALSE(list.FieldByName(QStringLiteral("Bemerkung")).ReadOnly);
    // Post changes the list only; the database gets the remark with the save below. The blanks
    // around "Knie" are there to show that they are trimmed on the way.
    list.Edit();
    list.FieldByName(QStringLiteral("Bemerkung")).SetAsString(QStringLiteral(" Knie "));
    list.Post();
    d.Button_Save->click();
    // A clicked day has no time and is stored as 00:00. Rows without a remark keep NULL, not an
    // empty text.
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-02-06 10:00|<NULL>"),
                           QStringLiteral("BV00000002 2025-02-11 18:00|Knie"),
                           QStringLiteral("BV00000003 2025-02-12 00:00|<NULL>")}));

    // The row just written is the stored visit: deleting it reaches the database, with the
    // signature left under its id.
    ASSERT_TRUE(list.Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000003")));
    {
        ScriptedDialogs dialogs;
        // One box is enough here, since 12.02.2025 lies after the billed period and no refusal
        // follows.
        dialogs.Answer(mrOk, "Datensatz löschen?");
        QTest::keyClick(d.OstraDevDbGrid_Teilnahmen, Qt::Key_Delete, Qt::ControlModifier);
    }
    // Checked before saving: two visits remain in the list, 10 - 2 = 8, while the database still
    // holds three. The panel therefore counts the list.
    EXPECT_EQ(d.StatusBar_RezeptInfo->Panels()[4].Text(), QStringLiteral("VRE: 8 / 10"));
    d.Button_Save->click();
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf_dsig")), QStringLiteral("0"));
}

// Closing with changes asks: Abort stays, No closes without writing.
TEST_F(SimulVerlaufTest, ClosingAsksAboutUnwrittenChanges)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    TFORM_DLG_SIMULVERLAUF& d = openDialog();
    d.AddTeilnahme(QStringLiteral("03.03.2025"));
    // One script serves both attempts to close; the second answer is queued after the first has
    // been used.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrAbort, "Änderungen speichern?");
    d.Button_Close->click();
    // After Abort the dialog is still open with its change, which is why the next attempt asks
    // again.
    EXPECT_TRUE(d.isVisible());
    dialogs.Answer(mrNo, "Änderungen speichern?");
    // Escape has to ask the same question as the close button.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    // The result is mrOk although nothing was written, so a caller cannot tell from it whether
    // visits were saved.
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_TRUE(visits(QStringLiteral("RR00000001")).isEmpty());
}

// Another workstation holds the prescription: "Übernehmen" is refused with the warning of every
// write, and the clicked day stays in the list marked "*" as not stored, between the stored rows;
// once written, the mark goes.
TEST_F(SimulVerlaufTest, ARowARefusedWriteKeepsIsMarkedAsNotStored)
{
    // Three a week are allowed because 03.03., 05.03. and 07.03.2025 fall into the same week.
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 3, GueltigAb = "
                                                           "'2025-02-01'"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-07 10:00"));
    TFORM_DLG_SIMULVERLAUF& d = openDialog();
    // The dialog hands its writing over as a function, and this hook decides whether to run it and
    // returns the outcome. It must be set before the first save.
    d.FWrite = [](const std::function<void()>& write) {
        return WriteUnlessRezeptFertig(*DMConnection(), QStringLiteral("tab_rezepte"),
                                       QStringLiteral("RR00000001"), 1, write);
    };
    // The rows as the grid shows them: the mark and the date.
    const auto rows = [&d] {
        // Reads the text the grid would paint, not the dataset, because the mark is part of the
        // display: column 1 holds the mark, column 2 the date.
        TOstraDevDbGrid* grid = d.OstraDevDbGrid_Teilnahmen;
        QStringList out;
        for (int row = 0; row < grid->Model()->rowCount(); ++row)
            out << grid->CellPaint(row, 1).CellText + QLatin1Char('|') + grid->CellPaint(row, 2).CellText;
        return out;
    };
    d.AddTeilnahme(QStringLiteral("05.03.2025"));
    // The new day takes its place by date at once, before it has been stored.
    const QStringList unstored{QStringLiteral("|03.03.2025"), QStringLiteral("*|05.03.2025"),
                               QStringLiteral("|07.03.2025")};
    EXPECT_EQ(rows(), unstored);
    {
        // The row stays held until the end of this block, so the click must happen inside it and
        // the later save outside.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
        TRefusalExpected refusal(VerordnungGesperrtText());
        QTest::mouseClick(d.Button_Save, Qt::LeftButton);
        refusal.Verify();
    }
    // The refused write leaves the list as it was and the tables at two visits.
    EXPECT_EQ(rows(), unstored);
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 2);

    // The same click is enough to try again; the day need not be entered a second time.
    QTest::mouseClick(d.Button_Save, Qt::LeftButton);
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 3);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("|03.03.2025"), QStringLiteral("|05.03.2025"),
                                   QStringLiteral("|07.03.2025")}));
}
