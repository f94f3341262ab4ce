// The visit history of a prescription page: the list, the checks before a visit is posted, writing,
// deleting, signatures and the two bulk entries.
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/rezeptlocks.h"
#include "core/workstation.h"
#include "prescriptions/form_dlg_rehaverlauf_edit.h"
#include "prescriptions/form_dlg_simulverlauf.h"
#include "prescriptions/rezeptfertig.h"
#include "verlauffixture.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Holds the compared columns as text, so a whole row can be checked against literals and printed
// on a failure.
struct Row
{
    QString id, source, lfn, wt, kw;
};

// Walks the list from First to Eof and copies each record. The list's cursor is at the end
// afterwards, so a caller that needs a certain visit current has to Locate it again.
std::vector<Row> rows(TDataSet& list)
{
    std::vector<Row> out;
    for (list.First(); !list.Eof(); list.Next())
        out.push_back({list.FieldByName(QStringLiteral("Verlauf_ID")).AsString(),
                       list.FieldByName(QStringLiteral("Source")).AsString(),
                       list.FieldByName(QStringLiteral("LFN")).AsString(),
                       list.FieldByName(QStringLiteral("WT")).AsString(),
                       list.FieldByName(QStringLiteral("KW")).AsString()});
    return out;
}

} // namespace

// Two fixed rows, then the attended visits by date, numbered with weekday and ISO week; absences
// are left out, and visits up to the billed day are shown as billed.
TEST_F(VerlaufTest, HistoryListsTheFixedRowsAndTheAttendedVisits)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("Anzahl = 10, ErfassungDatum = '2025-02-03 09:00'"));
    // The first opening has no visits yet, so the two records counted below are the fixed rows
    // alone and the attendance label shows 0.
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    TDataSet& list = *p->ClientDataSet_Rezeptverlauf();
    ASSERT_TRUE(list.Active());
    EXPECT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(p->Label_Besuche->text(), QStringLiteral("Teilnahmen:   0"));

    // The billed period ends on 10 February. The visit on that very day must come out as "RR" and
    // the one on 11 February as "RD", so the last billed day belongs to the period.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                                  "('RR00000001', 1, '2025-02-10', 'TA')"));
    // The later day is inserted first, so the expected order by date is not the order of
    // insertion.
    addVisit(QStringLiteral("BV00000004"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-11 18:00"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-10 17:30"));
    // This visit and the next two carry 1, 128 and 129 in the last argument, where 129 is 128 + 1.
    // None of the three may appear in the list, count in the label or use up a number.
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-12 10:00"),
             1);
    addVisit(QStringLiteral("BV00000003"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-13 10:00"),
             128);
    addVisit(QStringLiteral("BV00000005"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-14 10:00"),
             129);
    addVisit(QStringLiteral("BV00000006"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-16 10:00"));
    // This visit hangs on another prescription and must not leak into the list of RR00000001.
    addVisit(QStringLiteral("BV00000007"), QStringLiteral("RR00000002"), QStringLiteral("2025-02-17 10:00"));
    // The list was read before the visits were inserted, so the page is opened again and its
    // dataset is fetched anew instead of going on with the reference from the first opening.
    p = openVerlauf(QStringLiteral("RR00000001"));
    TDataSet& filled = *p->ClientDataSet_Rezeptverlauf();
    const std::vector<Row> shown = rows(filled);
    // Two fixed rows and three visits. This has to be an ASSERT because the lines below index up
    // to element 4.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].id, QStringLiteral("V0"));
    EXPECT_EQ(shown[1].id, QStringLiteral("V1"));
    // Both fixed rows have the source "VD"; joining the two strings checks them in one comparison.
    EXPECT_EQ(shown[0].source + shown[1].source, QStringLiteral("VDVD"));
    // The number keeps its trailing blank. 10 and 11 February 2025 are Monday and Tuesday of ISO
    // week 7, and Sunday the 16th still belongs to week 07 because an ISO week ends on Sunday. The
    // numbers run 1, 2, 3 although BV00000002, 3 and 5 lie between these visits.
    const std::vector<std::array<QString, 5>> expected = {
        {QStringLiteral("BV00000001"), QStringLiteral("RR"), QStringLiteral("1 "), QStringLiteral("Mo"),
         QStringLiteral("07")},
        {QStringLiteral("BV00000004"), QStringLiteral("RD"), QStringLiteral("2 "), QStringLiteral("Di"),
         QStringLiteral("07")},
        {QStringLiteral("BV00000006"), QStringLiteral("RD"), QStringLiteral("3 "), QStringLiteral("So"),
         QStringLiteral("07")}};
    for (size_t i = 0; i < expected.size(); ++i) {
        // The visits start behind the two fixed rows, so expected entry 0 belongs to list row 2.
        const Row& r = shown[i + 2];
        EXPECT_EQ((std::array<QString, 5>{r.id, r.source, r.lfn, r.wt, r.kw}), expected[i]) << i;
    }
    EXPECT_EQ(p->Label_Besuche->text(), QStringLiteral("Teilnahmen:   3"));
    // The list's numbering is nothing to write.
    EXPECT_EQ(static_cast<TClientDataSet&>(filled).ChangeCount(), 0);
    // Opening and numbering the list must not make the page look edited, or it would count as
    // having something to save.
    EXPECT_FALSE(p->HasPendingChanges());
}

// A therapy prescription counts as billed up to the day before its issue date.
TEST_F(VerlaufTest, TherapyVisitBeforeTheIssueDateIsShownAsBilled)
{
    addRezept(QStringLiteral("PR00000001"), QStringLiteral("VM1 = 6, DPW1 = 2"));
    // The two visits lie on either side of the limit: 31 January comes out as billed, 1 February
    // does not. No row goes into tab_rezepte_ar, so the mark does not come from a billing record.
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("PR00000001"), QStringLiteral("2025-01-31 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("PR00000001"), QStringLiteral("2025-02-01 10:00"));
    VerlaufPage* p = openVerlauf(QStringLiteral("PR00000001"));
    const std::vector<Row> shown = rows(*p->ClientDataSet_Rezeptverlauf());
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2].source, QStringLiteral("RR"));
    EXPECT_EQ(shown[3].source, QStringLiteral("RD"));
    // For this kind of prescription the approved count comes from VM1 and the weekly count from
    // DPW1, the two values set above.
    EXPECT_EQ(p->GetAnzahlGenehmigt(), 6);
    EXPECT_EQ(p->GetAnzahlProWoche(), 2);
    // No bulk entries for therapy prescriptions.
    p->ApplyRezeptColors();
    // isVisibleTo(p) asks whether the button would be visible with the page shown, so the answer
    // does not depend on whether the window is on screen.
    EXPECT_FALSE(p->ToolButton_Teilnahmen_Nachtragen->isVisibleTo(p));
    EXPECT_FALSE(p->ToolButton_Bestandsdaten_erfassen->isVisibleTo(p));
    EXPECT_TRUE(p->ToolButton_Neuer_Verlaufseintrag->isVisibleTo(p));
}

// The checks before a visit is posted, in their order: each refusal keeps the visit in the entry
// and writes nothing.
TEST_F(VerlaufTest, ChecksBeforeAVisitIsPosted)
{
    // One row of the table: the state of the prescription, the visits already stored, the day to
    // enter and the expected message. A null refusal means that the visit has to be written.
    struct Case
    {
        const char* name;
        // The words are looked up with contains(), so several can stand in one string, as in
        // "billed korrigiert"; an empty string takes the defaults.
        const char* rezept; // "billed", "korrigiert", "no weekly count"; RR00000001 takes 20 visits, 2 a week
        QStringList stored; // its visits, "yyyy-mm-dd hh:mm"
        // 0 stands for an entry without a date.
        TDateTime datum;
        const char* refusal; // nullptr: written
        bool ignoreWeekly = false;
    };
    // Two billing rows. The first closes the period up to 28 February. The second runs to
    // 2999-12-31, yet it does not block every later day: with korrigiert set, 5 March, its
    // AR_Datum, is refused as corrected and 6 March is written.
    const QString billed =
        QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, "
                       "AR_Datum) VALUES ('RR00000001', 1, '2025-02-28', 'TA', NULL), "
                       "('RR00000001', 1, '2999-12-31', 'bereitTA', '2025-03-05 00:00')");
    // Where a day breaks two rules, the expected text fixes which check comes first: 31 January
    // lies before the issue date and also inside the billed period, and the issue date must win.
    // In the New Year cases 30 December 2024 to 5 January 2025 is one ISO week, so 2 January is
    // its third visit with 2 allowed, while Sunday 29 December belongs to the week before and is
    // accepted.
    const std::vector<Case> cases = {
        {"no date", "", {}, 0, "Besuchsverlauf: Bitte ein Datum angeben"},
        {"before the issue date",
         "",
         {},
         day(2025, 1, 31),
         "Besuchsverlauf: Das Datum liegt vor dem Ausstellungsdatum"},
        {"on the issue date", "", {}, day(2025, 2, 1), nullptr},
        {"the issue date comes before the billed period",
         "billed",
         {},
         day(2025, 1, 31),
         "Besuchsverlauf: Das Datum liegt vor dem Ausstellungsdatum"},
        {"on the billed day",
         "billed",
         {},
         day(2025, 2, 28),
         "Besuchsverlauf: Das Datum ist bereits abgerechnet oder ungültig"},
        {"in the corrected period",
         "billed korrigiert",
         {},
         day(2025, 3, 5),
         "Besuchsverlauf: Datum liegt im korrigierten Zeitraum"},
        {"after the corrected period", "billed korrigiert", {}, day(2025, 3, 6), nullptr},
        {"a second visit that day at another time",
         "",
         {QStringLiteral("2025-03-10 18:30")},
         day(2025, 3, 10),
         "Besuchsverlauf: Nur ein Eintrag pro Tag erlaubt"},
        {"a third in the week",
         "",
         {QStringLiteral("2025-03-10 18:30"), QStringLiteral("2025-03-11 18:30")},
         day(2025, 3, 12),
         "Besuchsverlauf: zu viele Besuche pro Woche\r\n\r\nIn der Verordnung ist als Anzahl pro Woche 2 "
         "angegeben: „Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen für Rehasport“ "
         "auf der Seite „Empfohlener Rehasport“."},
        {"the first visit while the weekly count is empty",
         "no weekly count",
         {},
         day(2025, 3, 12),
         "Besuchsverlauf: zu viele Besuche pro Woche\r\n\r\nIn der Verordnung ist keine Anzahl pro Woche "
         "angegeben: „Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen für Rehasport“ "
         "auf der Seite „Empfohlener Rehasport“."},
        {"a third in the week, weekly count off",
         "",
         {QStringLiteral("2025-03-10 18:30"), QStringLiteral("2025-03-11 18:30")},
         day(2025, 3, 12),
         nullptr,
         true},
        {"a week across New Year is one week",
         "",
         {QStringLiteral("2024-12-30 10:00"), QStringLiteral("2024-12-31 10:00")},
         day(2025, 1, 2),
         "Besuchsverlauf: zu viele Besuche pro Woche"},
        {"the Sunday before is another week",
         "",
         {QStringLiteral("2024-12-30 10:00"), QStringLiteral("2024-12-31 10:00")},
         day(2024, 12, 29),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables, since a visit or billing row left by the case before
        // would change the weekly count or the billed period.
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        const QString rezept = QString::fromLatin1(c.rezept);
        // arg() fills the lowest marker first, so the three calls supply date, correction and
        // weekly count in that order although %3 stands before %1 in the text. Days before 31
        // January 2025 get an issue date of 1 December 2024, otherwise the New Year cases would
        // already fail at the issue date. 31 January itself keeps 1 February and is refused. The
        // test for 0 is needed because an empty date is smaller than any of these days.
        addRezept(QStringLiteral("RR00000001"),
                  QStringLiteral("Anzahl = 20, EmpfAnzProWoche = %3, Ausstellungsdatum = '%1'%2")
                      .arg(c.datum != 0 && c.datum < day(2025, 1, 31) ? QStringLiteral("2024-12-01")
                                                                      : QStringLiteral("2025-02-01"))
                      .arg(rezept.contains(QLatin1String("korrigiert")) ? QStringLiteral(", korrigiert = 1")
                                                                        : QString())
                      .arg(rezept.contains(QLatin1String("no weekly count")) ? QStringLiteral("0")
                                                                             : QStringLiteral("2")));
        if (rezept.contains(QLatin1String("billed")))
            Conn().ExecSQL(billed);
        // Counting from 50 gives two-digit numbers, BV00000051 and up, so the ids keep their eight
        // digits with this short pattern.
        int n = 50;
        for (const QString& stored : c.stored)
            addVisit(QStringLiteral("BV000000%1").arg(++n), QStringLiteral("RR00000001"), stored);
        // The switch is a global value that outlives the case. It is set before the page is opened
        // and put back to false at the end of the loop body.
        GlobalDbValues().SetIgnore_AnzahlProWoche(c.ignoreWeekly);
        VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
        const QStringList before = visits(QStringLiteral("RR00000001"));
        ScriptedDialogs dialogs;
        // Only a refused case scripts an answer; a case that is written expects no message at all.
        if (c.refusal)
            dialogs.Answer(mrOk, mtError, QString::fromUtf8(c.refusal));
        // enterVisit reports whether the visit was saved, so it must be true exactly when no
        // refusal is expected.
        EXPECT_EQ(enterVisit(p, c.datum), c.refusal == nullptr);
        EXPECT_TRUE(dialogs.AllUsed());
        if (c.refusal) {
            EXPECT_EQ(visits(QStringLiteral("RR00000001")), before);
            // After a refusal the entry is still an insert and the list is locked, so the user
            // cannot move to another visit and lose what was typed.
            EXPECT_EQ(p->ClientDataSet_Rezeptverlauf_Edit.State(), dsInsert);
            EXPECT_FALSE(p->OstraDevDbGrid_Rezept_Rezeptverlauf->isEnabled());
            EXPECT_TRUE(p->HasPendingChanges());
        } else {
            // One visit more than before also shows that the stored ones were not replaced.
            EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), before.size() + 1);
            EXPECT_TRUE(p->OstraDevDbGrid_Rezept_Rezeptverlauf->isEnabled());
            EXPECT_FALSE(p->HasPendingChanges());
        }
        // Drops an entry that was refused, so the next case does not open the prescription with a
        // pending visit.
        p->Cancel_Rezept();
        GlobalDbValues().SetIgnore_AnzahlProWoche(false);
    }
}

// A day after today's server date is saved only when the user confirms it.
TEST_F(VerlaufTest, AVisitInTheFutureNeedsAConfirmation)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    // The cases above write 12 March without a question, so 13 March is the first day that asks.
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    const QString question = QStringLiteral(
        "Besuchsverlauf: Das Datum liegt in der Zukunft!\r\n\r\nSoll der Eintrag gepeichert werden?");
    {
        // The inner block ends this script before the second one is set up, so each answer belongs
        // to one attempt.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrCancel, mtWarning, question);
        EXPECT_FALSE(enterVisit(p, day(2025, 3, 13)));
    }
    // Cancel keeps the entry open, which lets the save below run again without entering the day a
    // second time.
    EXPECT_EQ(p->ClientDataSet_Rezeptverlauf_Edit.State(), dsInsert);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtWarning, question);
    EXPECT_TRUE(p->Save_Rezept());
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 1);
}

// The approved count bounds new visits (not for Funktionstraining), and a visit needs a service.
TEST_F(VerlaufTest, NewVisitsStopAtTheApprovedCountAndNeedAService)
{
    // One approved visit and one stored: the prescription is exactly full, so the next visit is
    // already one too many.
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 1, EmpfAnzProWoche = 2"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            "Besuchsverlauf: Die verordnete Anzahl wurden bereits erreicht oder noch nicht eingetragen");
        // The refusal comes on the click, before an insert begins. The entry therefore stays in
        // dsBrowse and the button stays usable.
        p->ToolButton_Neuer_Verlaufseintrag->click();
    }
    EXPECT_EQ(p->ClientDataSet_Rezeptverlauf_Edit.State(), dsBrowse);
    EXPECT_TRUE(p->ToolButton_Neuer_Verlaufseintrag->isEnabled());

    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET Anzahl = 5"));
    // The page has to be opened again to work with the raised count of 5.
    p = openVerlauf(QStringLiteral("RR00000001"));
    // With the count no longer in the way, a service of 0 is the only thing left that can stop the
    // visit.
    p->NewLeistung = 0;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError,
                       "Es wurde keine Leistung ausgewählt, Besuch kann nicht gespeichert werden!");
        EXPECT_FALSE(enterVisit(p, day(2025, 3, 5)));
    }
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 1);
    // The refusal leaves the user on the page with the visit history, where the entry can be
    // corrected.
    EXPECT_EQ(p->OstraDevPanelControl_Rezept_Default->ActiveIndex(),
              p->OstraDevPCPanel_Rezeptverlauf->PanelIndex());
}

// A new visit gets the next id of the location; a change keeps the id and writes date, service and
// remark only; a remark of blanks is stored as NULL.
TEST_F(VerlaufTest, VisitsAreWrittenWithTheNextIdAndKeepItWhenChanged)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    // The time is the fraction of a day added to the date, and 17:45 has to survive the save. The
    // three blanks must come back as NULL.
    ASSERT_TRUE(enterVisit(p, day(2025, 3, 3) + EncodeTime(17, 45, 0, 0), QStringLiteral("   ")));
    // visits() gives one text for each visit: id, date with time, then the remark after the bar.
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-03 17:45|<NULL>")}));
    // The reloaded list stands on the new visit.
    EXPECT_EQ(p->ClientDataSet_Rezeptverlauf()->FieldByName(QStringLiteral("Verlauf_ID")).AsString(),
              QStringLiteral("BV00000001"));
    // The visit belongs to another prescription, yet the next id is BV00000008. Ids follow the
    // highest one in use across prescriptions, and the gap from 2 to 6 is not filled.
    addVisit(QStringLiteral("BV00000007"), QStringLiteral("RR00000009"), QStringLiteral("2025-03-01 10:00"));
    ASSERT_TRUE(enterVisit(p, day(2025, 3, 5), QStringLiteral("Rücken")));
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).last(),
              QStringLiteral("BV00000008 2025-03-05 00:00|Rücken"));

    // Changing the first visit: select it in the list, type into the entry.
    TDataSet& list = *p->ClientDataSet_Rezeptverlauf();
    // Moving the list's cursor is what loads the visit into the entry dataset; the check below
    // proves that the entry followed.
    ASSERT_TRUE(list.Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000001")));
    TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
    EXPECT_EQ(w.FieldByName(QStringLiteral("Verlauf_ID")).AsString(), QStringLiteral("BV00000001"));
    p->DBMemo_RV_Bemerkung->setFocus();
    // The dataset is not switched to edit by hand here: typing into the memo must do that and also
    // mark the record as changed.
    QTest::keyClicks(p->DBMemo_RV_Bemerkung, QStringLiteral("Knie"));
    EXPECT_EQ(w.State(), dsEdit);
    EXPECT_TRUE(record->FDataChangedValue());
    ASSERT_TRUE(p->Save_Rezept());
    // Only the remark of the first visit differs; its id and 17:45 are as before, and the second
    // visit is untouched.
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-03 17:45|Knie"),
                           QStringLiteral("BV00000008 2025-03-05 00:00|Rücken")}));
    // After the save the list stands on the changed visit again, not on the last or the newest
    // one.
    EXPECT_EQ(list.FieldByName(QStringLiteral("Verlauf_ID")).AsString(), QStringLiteral("BV00000001"));
}

// The prescription is billed at another workstation while its page is open: a visit entered into
// the billed period, or a billed visit changed, is refused when it is written, not stored behind
// the billing; a visit after the period is still written.
TEST_F(VerlaufTest, VisitsInAPeriodBilledElsewhereMeanwhileAreRefused)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    {
        // A connection of its own acts as the other workstation. The page was loaded before this
        // insert, so what it read at opening knows nothing of the billing.
        TConnection other;
        other.Open(Params());
        other.ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar SET Rezept_ID='RR00000001', Standort_ID=1, "
                                     "AR_Bis='2025-03-10', Stufe='TA', AR_Datum='2025-03-11 09:00'"));
    }
    // The visits as they must stay after every refused attempt.
    const QStringList stored{QStringLiteral("BV00000001 2025-03-03 10:00|<NULL>")};
    TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
    // Each act returns the result of the save, so a new visit and a changed one can run through
    // the same checks.
    const struct
    {
        const char* what;
        std::function<bool()> act;
    } cases[] = {
        {"new visit on the last billed day", [&] { return enterVisit(p, day(2025, 3, 10)); }},
        {"remark on a billed visit",
         [&] {
             // The entry follows the list, so the billed visit has to be current before Edit() is
             // called.
             p->ClientDataSet_Rezeptverlauf()->Locate(QStringLiteral("Verlauf_ID"),
                                                      QStringLiteral("BV00000001"));
             w.Edit();
             w.FieldByName(QStringLiteral("Bemerkung")).SetAsString(QStringLiteral("Knie"));
             return p->Save_Rezept();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, mtError, "liegt in einem bereits abgerechneten Zeitraum");
            EXPECT_FALSE(c.act());
            dialogs.VerifyAllUsed();
        }
        EXPECT_EQ(visits(QStringLiteral("RR00000001")), stored);
        // Drops the refused entry; otherwise the second case would start with the first case's
        // insert still open.
        p->Cancel_Rezept();
    }
    // 11 March is the first day after the billed period. It goes through on the same page that was
    // refused twice, so the refusals do not block the prescription as a whole.
    ASSERT_TRUE(enterVisit(p, day(2025, 3, 11)));
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 2);
}

// Esc in the remark drops the new visit; typing a remark with no visit open starts one.
TEST_F(VerlaufTest, EscapeInTheRemarkDropsTheEntry)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    p->ToolButton_Neuer_Verlaufseintrag->click();
    TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
    // An ASSERT, because Escape would prove nothing if no entry had been opened.
    ASSERT_EQ(w.State(), dsInsert);
    EXPECT_TRUE(p->OstraDevChevronPanel_PV_Edit_New->Expanded());
    EXPECT_TRUE(p->DBMemo_RV_Bemerkung->hasFocus());
    QTest::keyClick(p->DBMemo_RV_Bemerkung, Qt::Key_Escape);
    // One Escape undoes everything the click on the button did: the insert ends, the list can be
    // used again and nothing is pending.
    EXPECT_EQ(w.State(), dsBrowse);
    EXPECT_TRUE(p->OstraDevDbGrid_Rezept_Rezeptverlauf->isEnabled());
    EXPECT_FALSE(p->HasPendingChanges());

    // Closing the dataset creates the state with no visit open. The memo is then enabled by hand,
    // since a disabled widget takes neither focus nor keys.
    w.Close();
    p->DBMemo_RV_Bemerkung->setEnabled(true);
    p->DBMemo_RV_Bemerkung->setFocus();
    QTest::keyClicks(p->DBMemo_RV_Bemerkung, QStringLiteral("Neu"));
    EXPECT_EQ(w.State(), dsInsert);
}

// A visit that cannot be written fails the save: the message, the entry kept for correction, the
// record still changed.
TEST_F(VerlaufTest, AVisitThatCannotBeWrittenFailsTheSave)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
    ASSERT_TRUE(
        p->ClientDataSet_Rezeptverlauf()->Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000001")));
    // The edit begins while the visit still exists, so only the write itself can find out that the
    // row has gone.
    w.Edit();
    w.FieldByName(QStringLiteral("Bemerkung")).SetAsString(QStringLiteral("Knie"));
    // Another workstation deletes the visit meanwhile.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "konnte nicht gespeichert werden");
        EXPECT_FALSE(p->Save_Rezept());
    }
    // A failed write must not clear the changed mark, or the page could be left without a warning
    // and the remark would be lost.
    EXPECT_TRUE(record->FDataChangedValue());
    EXPECT_TRUE(p->HasPendingChanges());
    // The entry stays in edit with the typed remark, and the list stays locked until the user
    // saves or cancels.
    EXPECT_EQ(w.State(), dsEdit);
    EXPECT_EQ(w.FieldByName(QStringLiteral("Bemerkung")).AsString(), QStringLiteral("Knie"));
    EXPECT_FALSE(p->OstraDevDbGrid_Rezept_Rezeptverlauf->isEnabled());

    // A new visit whose insert fails stays as well; once the cause is gone the same save writes it.
    p->Cancel_Rezept();
    // The trigger makes the server refuse every insert of a visit with a text of its own. That
    // text must reach the user's message, while the connection and all other statements keep
    // working.
    Conn().ExecSQL(
        QStringLiteral("CREATE TRIGGER qv_test_refuse BEFORE INSERT ON tab_besuchsverlauf FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Besuch abgelehnt'"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Besuch abgelehnt");
        EXPECT_FALSE(enterVisit(p, day(2025, 3, 4), QStringLiteral("Rücken")));
    }
    // After the failed insert the entry is in dsEdit, not dsInsert. The state alone therefore does
    // not tell whether the visit exists on the server; the save below must still insert it.
    EXPECT_EQ(w.State(), dsEdit);
    // The trigger belongs to the schema and is not removed by emptying tables. Only EXPECT checks
    // stand between creating and dropping it, so a failed check does not skip this line.
    Conn().ExecSQL(QStringLiteral("DROP TRIGGER qv_test_refuse"));
    EXPECT_TRUE(p->Save_Rezept());
    // The table was emptied above, so the id count starts again at BV00000001.
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-04 00:00|Rücken")}));
    EXPECT_FALSE(p->HasPendingChanges());
}

// Funktionstraining: a fully used prescription takes no new visit, but its visits can still be
// corrected; every change recounts the units.
TEST_F(VerlaufTest, FunktionstrainingVisitsRecountTheUnits)
{
    // Three weeks of one unit, all three attended.
    addRezept(
        QStringLiteral("FR00000001"),
        QStringLiteral("GueltigAb = '2025-02-03', GueltigBis = '2025-02-24', DurchfuehrungProWoche = 1, "
                       "EinheitenUndLaufzeit = 1, Anzahl = 0"));
    // 3 to 24 February gives three weeks with one unit each, and each of the three visits falls
    // into a week of its own.
    int n = 0;
    for (const char* d : {"2025-02-04 10:00", "2025-02-11 10:00", "2025-02-18 10:00"})
        addVisit(QStringLiteral("BV0000000%1").arg(++n), QStringLiteral("FR00000001"),
                 QString::fromLatin1(d));
    VerlaufPage* p = openVerlauf(QStringLiteral("FR00000001"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            "Besuchsverlauf: Die verordnete Anzahl wurden bereits erreicht oder noch nicht eingetragen");
        // The day itself lies within the validity; the refusal comes from the units, which are
        // used up.
        EXPECT_FALSE(enterVisit(p, day(2025, 2, 20)));
    }
    p->Cancel_Rezept();
    ASSERT_TRUE(
        p->ClientDataSet_Rezeptverlauf()->Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000001")));
    TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
    w.Edit();
    // The visit moves from 4 to 5 February, inside the same week. No visit is added, so the full
    // count must not get in the way.
    w.FieldByName(QStringLiteral("Datum")).SetAsDateTime(day(2025, 2, 5) + EncodeTime(10, 0, 0, 0));
    EXPECT_TRUE(p->Save_Rezept());
    EXPECT_EQ(visits(QStringLiteral("FR00000001")).first(),
              QStringLiteral("BV00000001 2025-02-05 10:00|<NULL>"));
    // The approval is over: the count is what was attended.
    EXPECT_EQ(rezeptValue(QStringLiteral("FR00000001"), "Anzahl"), QStringLiteral("3"));
}

// Ctrl+Del deletes a visit with the user's right, its signature and day-list row with it.
TEST_F(VerlaufTest, CtrlDelDeletesAVisitWithItsSignature)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-05 10:00"));
    // Only the second visit gets a signature and a day-list row, so empty tables at the end show
    // that both went with it.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                                  "('BV00000002', 1, 'x')"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID) VALUES ('BV00000002', 1)"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    TDataSet& list = *p->ClientDataSet_Rezeptverlauf();
    TOstraDevDbGrid* grid = p->OstraDevDbGrid_Rezept_Rezeptverlauf;
    grid->setFocus();

    // The first record is a fixed row. It is no stored visit, so the key gets a notice and not the
    // delete question.
    list.First();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Eintrag kann nicht gelöscht werden");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    // Both ways to the permission are closed, the administrator flag and the delete right. Below
    // only the right is given back, which shows that it is enough without the flag.
    user.b_istAdmin = false;
    user.Loeschrechte.Besuchsverlauf = false;
    ASSERT_TRUE(list.Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000002")));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Sie haben nicht die nötigen Rechte um diesen Besuch zu löschen!");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    // Neither the notice on the fixed row nor the refused right has touched a visit.
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 2);

    // The delete right alone is enough; the signature goes also without a certificate loaded.
    user.Loeschrechte.Besuchsverlauf = true;
    ASSERT_TRUE(list.Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000002")));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Diesen Besuch löschen?");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-03 10:00|<NULL>")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf_dsig")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_tagesliste")), QStringLiteral("0"));
    // The two fixed rows and the one visit left: the list on the page was refreshed as well, not
    // just the table.
    EXPECT_EQ(list.RecordCount(), 3);
}

namespace {

// Device services that record the signature calls of the visit history.
class SignatureCalls : public TDeviceServices
{
public:
    explicit SignatureCalls(QStringList& calls) : m_calls(calls) {}
    void EditDSigByTeilnahme(TFORM_HF&, const QString& ARezept_ID, qint32 AStandort_ID,
                             TDateTime ALeistungszeitpunkt, const QString& KundeName) override
    {
        // The time and the name go into one arg() call, so a percent sign in the name would not be
        // taken for a marker. The time is printed to the minute to show that the visit's own time
        // arrives.
        m_calls << QStringLiteral("capture %1 %2 %3 %4")
                       .arg(ARezept_ID)
                       .arg(AStandort_ID)
                       .arg(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), ALeistungszeitpunkt),
                            KundeName);
    }
    void ShowSignatureFromBV(const QString& ABV_ID, qint32 AStandort_ID, const QString& AKunde) override
    {
        m_calls << QStringLiteral("show %1 %2 %3").arg(ABV_ID).arg(AStandort_ID).arg(AKunde);
    }

private:
    // A reference to the test's list, which has to outlive this object; the test puts the previous
    // services back before its list goes out of scope.
    QStringList& m_calls;
};

// Finds the column by field name, so a changed column order does no harm. The row counts from 0
// below the grid's fixed rows. The field must be a column of the grid, otherwise the index stays
// -1, and the cell must lie in the visible part, since the clicks go to its centre.
void doubleClickCell(TOstraDevDbGrid* grid, const QString& field, int row)
{
    int column = -1;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        if (grid->Columns()[i]->FieldName() == field)
            column = i;
    const QRect cell = grid->CellRect(grid->GridColOfColumn(column), grid->FixedRows() + row);
    // The single click first makes the cell current, so the double click acts on this row and not
    // on the one selected before.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

} // namespace

// With a certificate the list shows which visits are signed; a double click on the mark shows a
// stored signature or takes a missing one on the pad.
TEST_F(VerlaufTest, SignatureMarkShowsOrTakesTheSignature)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 17:30"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-05 10:00"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                                  "('BV00000002', 1, 'x')"));
    QStringList calls;
    // The previous services are kept and put back by hand after the clicks.
    auto previous = SetDeviceServices(std::make_unique<SignatureCalls>(calls));
    // Set before the page is opened, because the list gets its signature marks while it is loaded.
    window->DSigZertifikatLoaded = true;
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    TDataSet& list = *p->ClientDataSet_Rezeptverlauf();
    QStringList marks;
    for (list.First(); !list.Eof(); list.Next())
        marks << list.FieldByName(QStringLiteral("DS_Display")).AsString();
    // The fixed rows have no mark, "-" means that the signature is missing and "1" that one is
    // stored.
    EXPECT_EQ(marks, (QStringList{QString(), QString(), QStringLiteral("-"), QStringLiteral("1")}));
    // A signed visit keeps its date.
    EXPECT_FALSE(p->OstraDevDbDateTimePicker_Datum_Rezeptverlauf->isEnabled());

    TOstraDevDbGrid* grid = p->OstraDevDbGrid_Rezept_Rezeptverlauf;
    // Row 3 is the signed visit and must be shown, row 2 the unsigned one and must be captured.
    // Row 0 is a fixed row and must do nothing, so exactly two calls are expected.
    doubleClickCell(grid, QStringLiteral("DS_Display"), 3);
    doubleClickCell(grid, QStringLiteral("DS_Display"), 2);
    doubleClickCell(grid, QStringLiteral("DS_Display"), 0);
    SetDeviceServices(std::move(previous));
    // Showing is asked for by visit id, capturing by prescription, location and the date and time
    // of the visit, here 17:30 on 3 March.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("show BV00000002 1 ") +
                                      p->ADOQuery_Rezept()->FieldByName(QStringLiteral("Kunde")).AsString(),
                                  QStringLiteral("capture RR00000001 1 03.03.2025 17:30 Mann, Max")}));
}

// Painting: fixed rows in navy, a Sunday in red, billed visits lightened half-way to white.
TEST_F(VerlaufTest, HistoryRowsArePaintedByKindDayAndBilling)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                                  "('RR00000001', 1, '2025-02-10', 'EA')"));
    // The three days give one row of each kind: 10 February is the last billed day, a Monday, the
    // 16th an unbilled Sunday and the 17th an unbilled Monday.
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-10 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-16 10:00"));
    addVisit(QStringLiteral("BV00000003"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-17 10:00"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    TOstraDevDbGrid* grid = p->OstraDevDbGrid_Rezept_Rezeptverlauf;
    // On a white background lightening would change nothing; silver makes it measurable.
    grid->Color = clSilver;
    // Puts the current record on row 0, which is not examined, so the look of the selected row
    // cannot disturb the colours checked in rows 1 to 4.
    p->ClientDataSet_Rezeptverlauf()->First();
    grid->viewport()->update();
    // Lets the pending updates run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = grid->viewport()->grab().toImage();
    // Rows: 0 issue date, 1 entry date, 2 the billed Monday, 3 a Sunday, 4 a Monday; the date column.
    const auto cell = [&](int row) {
        // Two pixels are cut off on each side to stay clear of the grid lines. The coordinates of
        // the widget are used as pixels of the image, which holds at a device pixel ratio of 1.
        return grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows() + row).adjusted(2, 2, -2, -2);
    };
    // Searches the cell for one pixel of exactly this colour. Blended edges of letters do not
    // count, so some part of the text has to be painted in the full colour.
    const auto has = [&](int row, const QColor& colour) {
        const QRect r = cell(row);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    const QColor navy = ToQColor(clNavy), red = ToQColor(clRed), black = ToQColor(clBlack);
    EXPECT_TRUE(has(1, navy));
    EXPECT_FALSE(has(1, black));
    EXPECT_TRUE(has(3, red));
    // The two unbilled visits check each other: red belongs to the Sunday alone, and an ordinary
    // day keeps black text.
    EXPECT_FALSE(has(4, red));
    EXPECT_TRUE(has(4, black));
    // Billed: no pure black text, and the silver background lightened.
    EXPECT_FALSE(has(2, black));
    // Silver is 192 in each channel. Half of the way to 255 adds 31.5, which gives 223 without the
    // fraction. The corner of the cell is background, as the text does not reach it.
    EXPECT_EQ(image.pixelColor(cell(2).topLeft()), QColor(223, 223, 223));
    EXPECT_EQ(image.pixelColor(cell(4).topLeft()), ToQColor(clSilver));
}

// The keyboard entry runs under the visit lock of the prescription: while another user holds it,
// nothing opens.
TEST_F(VerlaufTest, KeyboardEntryNeedsTheVisitLock)
{
    // The message names the holder of the lock by first and last name, so the second user needs a
    // real row in the user table.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Vorname, Nachname, "
                       "gueltig_von) VALUES (2, 'anna', 'Anna', 'Theke', '2020-01-01')"));
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    Workstation anna(2, 1);
    // The lock is entered for the visit table but under the id of the prescription, so it covers
    // all visits of that prescription at once.
    ASSERT_TRUE(anna.helper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_besuchsverlauf"),
                                                             QStringLiteral("RR00000001"), 2, false));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Der Benutzer Anna Theke bearbeitet derzeit den Datensatz.");
        p->ToolButton_Teilnahmen_Nachtragen->click();
        EXPECT_TRUE(dialogs.AllUsed());
    }
    // The lock is taken away with the same table, id and user it was set with.
    ASSERT_TRUE(anna.helper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_besuchsverlauf"),
                                                             QStringLiteral("RR00000001"), 2, false));

    // Free: the dialog opens under the page's own lock, which is gone afterwards.
    QString lockWhileOpen;
    // Has to be registered before the click, because the click returns only after the dialog is
    // closed. The lock table is read inside the handler, the only moment at which the page's own
    // lock exists.
    WhenModal<TFORM_DLG_REHAVERLAUF_EDIT>([&](TFORM_DLG_REHAVERLAUF_EDIT& dialog) {
        lockWhileOpen =
            value(QStringLiteral("SELECT CONCAT(Tabellennamen, ' ', ID_in_Tabellen, ' ', Benutzer_ID) "
                                 "FROM systab_sperrtabelle"));
        // The dialog gets its limits from the page: 10 is Anzahl and 2 is EmpfAnzProWoche.
        EXPECT_EQ(dialog.FCNT, 10);
        EXPECT_EQ(dialog.FDPW, 2);
        dialog.reject();
    });
    p->ToolButton_Teilnahmen_Nachtragen->click();
    EXPECT_EQ(lockWhileOpen, QStringLiteral("tab_besuchsverlauf RR00000001 1"));
    // The dialog was left with reject(), so the lock must go after a cancelled entry too.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
}

// The click entry asks first for the approval data it checks against.
TEST_F(VerlaufTest, ClickEntryNeedsTheApprovalData)
{
    // GueltigAb is filled and so is not in the list. An Anzahl of 0 counts as not entered, and the
    // message names all four gaps at once, so the user need not click again for each.
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("GueltigAb = '2025-02-01', Anzahl = 0"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            "Prüfen bzw. ergänzen Sie folgende Angaben:\r\n\r\ngültig längstens bis\r\nGenehmigungsdatum\r\n"
            "Anzahl der genehmigten Übungseinheiten\r\n„Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. "
            "Übungsveranstaltungen für Rehasport“ auf der Seite „Empfohlener Rehasport“");
        p->ToolButton_Bestandsdaten_erfassen->click();
        EXPECT_TRUE(dialogs.AllUsed());
    }
    // Fills exactly the gaps named in the message, then the page is opened again to read them.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET GueltigBis = '2025-06-30', Genehmigungsdatum = "
                                  "'2025-02-01', Anzahl = 10, EmpfAnzProWoche = 2"));
    p = openVerlauf(QStringLiteral("RR00000001"));
    WhenModal<TFORM_DLG_SIMULVERLAUF>([](TFORM_DLG_SIMULVERLAUF& dialog) {
        dialog.AddTeilnahme(QStringLiteral("03.03.2025"));
        // The script lives inside the handler because the question comes from closing the dialog
        // with an unsaved visit. Yes writes it.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Änderungen speichern?");
        dialog.Button_Close->click();
    });
    p->ToolButton_Bestandsdaten_erfassen->click();
    // AddTeilnahme got a day without a time, so the visit is stored at 00:00.
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-03 00:00|<NULL>")}));
    // Two fixed rows and the new visit: the page has read its list again after the dialog closed.
    EXPECT_EQ(p->ClientDataSet_Rezeptverlauf()->RecordCount(), 3);
}

// Another workstation finishes the prescription while its page is open: Ctrl+Del on a visit and
// the two bulk entries read the state again first and refuse as the save does; nothing is
// deleted, no entry dialog opens and no lock is left.
TEST_F(VerlaufTest, VisitWritesOfAPrescriptionFinishedElsewhereAreRefused)
{
    // Validity, approval date and both counts are filled, so the click entry cannot be refused for
    // missing data and the finished state is the only reason left.
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2, GueltigAb = '2025-02-01', GueltigBis = "
                             "'2025-08-01', Genehmigungsdatum = '2025-02-01'"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
    // Has to come after openVerlauf: the page then still holds the old state, and only reading it
    // again can reveal the change.
    finishElsewhere(QStringLiteral("RR00000001"));
    // Closes an entry dialog that should not have opened, so that a fault shows as a failure.
    auto opened = std::make_shared<int>(0);
    WhenModal<TFORM_DLG_REHAVERLAUF_EDIT>([opened](TFORM_DLG_REHAVERLAUF_EDIT& d) {
        ++*opened;
        d.reject();
    });
    WhenModal<TFORM_DLG_SIMULVERLAUF>([opened](TFORM_DLG_SIMULVERLAUF& d) {
        ++*opened;
        d.reject();
    });

    TOstraDevDbGrid* grid = p->OstraDevDbGrid_Rezept_Rezeptverlauf;
    ASSERT_TRUE(
        p->ClientDataSet_Rezeptverlauf()->Locate(QStringLiteral("Verlauf_ID"), QStringLiteral("BV00000001")));
    grid->setFocus();
    // Three ways that lead to a write, each started as the user would do it, by key or by mouse.
    const struct
    {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"Ctrl+Del", [grid] { QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier); }},
        {"Teilnahmen - Tastaturerfassung",
         [p] { QTest::mouseClick(p->ToolButton_Teilnahmen_Nachtragen, Qt::LeftButton); }},
        {"Teilnahmen - Click-Schnellerfassung",
         [p] { QTest::mouseClick(p->ToolButton_Bestandsdaten_erfassen, Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs dialogs;
        // One answer for each case. For Ctrl+Del this means that the refusal comes before the
        // delete question, which is not scripted here.
        dialogs.Answer(mrOk, mtError, FertigRefusal);
        c.act();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(*opened, 0);
        EXPECT_EQ(visits(QStringLiteral("RR00000001")),
                  (QStringList{QStringLiteral("BV00000001 2025-03-03 10:00|<NULL>")}));
        // Counted after every case, since a lock left behind would keep other users from the
        // visits of this prescription.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    }
}

// The prescription is finished at another workstation while an entry dialog is open: the
// dialog's write asks again and refuses; the visit typed in it is not stored.
TEST_F(VerlaufTest, AnEntryDialogOpenWhileThePrescriptionIsFinishedElsewhereWritesNothing)
{
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2, GueltigAb = '2025-02-01', GueltigBis = "
                             "'2025-08-01', Genehmigungsdatum = '2025-02-01'"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    const QStringList before{QStringLiteral("BV00000001 2025-03-03 10:00|<NULL>")};
    VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));

    WhenModal<TFORM_DLG_REHAVERLAUF_EDIT>([](TFORM_DLG_REHAVERLAUF_EDIT& d) {
        d.OstraDevDbGridBesuchsverlauf->setFocus();
        // Insert opens a new row, the date is typed into its field, and Return takes it over, so
        // the dialog holds an unsaved visit when the prescription is finished.
        QTest::keyClick(d.OstraDevDbGridBesuchsverlauf, Qt::Key_Insert);
        QTest::keyClicks(d.DBEditDatum, QStringLiteral("05.03.2025"));
        QTest::keyClick(d.DBEditDatum, Qt::Key_Return);
        // The dialog is already open, so the check made before opening has passed; the save has to
        // find the change by itself.
        finishElsewhere(QStringLiteral("RR00000001"));
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, mtError, FertigRefusal);
            QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
            dialogs.VerifyAllUsed();
        }
        ScriptedDialogs closing;
        // The refused visit is still in the dialog, so leaving asks about it. No throws it away,
        // and the stored visits must be as before.
        closing.Answer(mrNo, "Änderungen übernehmen?");
        d.reject();
    });
    QTest::mouseClick(p->ToolButton_Teilnahmen_Nachtragen, Qt::LeftButton);
    EXPECT_EQ(visits(QStringLiteral("RR00000001")), before);

    // Takes the finished state back and opens the page again; otherwise the second dialog would be
    // refused before it opened.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET istFertig = 0"));
    p = openVerlauf(QStringLiteral("RR00000001"));
    WhenModal<TFORM_DLG_SIMULVERLAUF>([](TFORM_DLG_SIMULVERLAUF& d) {
        d.AddTeilnahme(QStringLiteral("05.03.2025"));
        finishElsewhere(QStringLiteral("RR00000001"));
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, mtError, FertigRefusal);
            QTest::mouseClick(d.Button_Save, Qt::LeftButton);
            dialogs.VerifyAllUsed();
        }
        ScriptedDialogs closing;
        closing.Answer(mrNo, "Änderungen speichern?");
        d.reject();
    });
    QTest::mouseClick(p->ToolButton_Bestandsdaten_erfassen, Qt::LeftButton);
    EXPECT_EQ(visits(QStringLiteral("RR00000001")), before);
}

namespace {

// Runs a step when a message with the given text comes up (none without a text), before the
// script answers it.
class DialogsWithAStep : public ScriptedDialogs
{
public:
    // Without a text the step is dropped and stays empty, so Message never gets as far as
    // comparing.
    DialogsWithAStep(const char* at, std::function<void()> step) : m_at(at)
    {
        if (at)
            m_step = std::move(step);
    }
    TModalResult Message(const TMessageRequest& request) override
    {
        // exchange() empties the step before it is called, so it runs once at most, even if the
        // same text comes up again or the step itself leads to a message.
        if (m_step && m_at.Matches(request.Text))
            std::exchange(m_step, {})();
        return ScriptedDialogs::Message(request);
    }

private:
    DialogMatch m_at;
    std::function<void()> m_step;
};

// A second workstation that finishes RR00000001 on a session of its own, in a thread of its own.
class SecondWorkstation
{
public:
    // A std::thread that is destroyed while joinable ends the program, so the join must happen
    // even when a failed check leaves the test early.
    ~SecondWorkstation() { Join(); }

    // Starts the finish and keeps it open, the row locked, until the session `first` waits for
    // the row (or the first workstation is done, or ten seconds have passed); then commits.
    void FinishHeldOpen(unsigned long first)
    {
        m_thread = std::thread([this, first] {
            TConnection c;
            c.Open(DbTest::Params());
            c.ExecSQL(QStringLiteral("START TRANSACTION"));
            // The update takes the row lock and, without a commit, keeps it. m_started is set only
            // afterwards, so the caller goes on when the row is really locked.
            c.ExecSQL(finish());
            m_started = true;
            // True only if the first session was seen waiting. When the loop ends because the
            // first workstation is done, or after ten seconds, the write did not wait and the test
            // must notice.
            m_waited = within10s([&] { return m_firstDone || waitsForLock(c, first); }) && !m_firstDone;
            c.ExecSQL(QStringLiteral("COMMIT"));
        });
        // Holds the caller back until the update has run; a write that started sooner could
        // overtake the finish.
        within10s([this] { return bool(m_started); });
    }
    // Finishes at once; back when the finish waits for a row lock or is done.
    void FinishWaiting()
    {
        m_thread = std::thread([this] {
            TConnection c;
            c.Open(DbTest::Params());
            // Stored before the update, which may block: the other thread needs the id to look for
            // this session among the waiting ones. 0 means that it is not known yet.
            m_session = c.ThreadId();
            c.ExecSQL(finish());
            m_finished = true;
        });
        within10s([this] { return m_session != 0; });
        // Runs in the thread that holds the row lock, so it must not wait for the finish to
        // complete; it stops as soon as the finish is seen waiting. The look goes through the
        // test's own connection, because the waiting session cannot answer.
        m_waited = within10s([this] { return m_finished || waitsForLock(DbTest::Conn(), m_session); }) &&
                   !m_finished;
    }
    void Join()
    {
        // Ends the loop in FinishHeldOpen if the write never came to wait. joinable() allows the
        // second call from the destructor and a call when no thread was started.
        m_firstDone = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The first workstation waited for the finish (FinishHeldOpen), or the finish for the first
    // workstation (FinishWaiting).
    bool Waited() const { return m_waited; }

private:
    // Outside a transaction, as in FinishWaiting, the statement commits by itself; FinishHeldOpen
    // puts it between START TRANSACTION and COMMIT.
    static QString finish()
    {
        return QStringLiteral("UPDATE tab_rezepte SET istFertig = 1, FertigDatum = '2025-03-12' WHERE "
                              "Rezept_ID = 'RR00000001' AND StandortID = 1");
    }

    // The flags below are atomic because the thread of the finish and that of the test both use
    // them without another lock.
    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_firstDone{false};
    std::atomic<bool> m_waited{false};
    std::atomic<unsigned long> m_session{0};
};

} // namespace

// Every write of visits reads the finished state under the prescription's row lock in its own
// transaction. A finish at another workstation under way after the page's first look (during the
// question or the dialog that comes before the write) is waited for and refuses the write, and
// nothing is written; the other way round, a finish begun while the write holds the lock waits
// for the write's commit.
TEST_F(VerlaufTest, AWriteAndAFinishAtAnotherWorkstationTakeTurns)
{
    // One way of writing visits. Where the page asks a question before the write, the step hangs
    // on that question; where a dialog stands in between, run calls `meanwhile` itself.
    struct Path
    {
        const char* name;
        const char* question; // asked between the page's first look and the write; else a dialog
        // Runs the path: `meanwhile` between the first look and the write; `refused`: expected so.
        std::function<void(VerlaufPage*, ScriptedDialogs&, const std::function<void()>& meanwhile,
                           bool refused)>
            run;
        QStringList written; // the visits after the write
    };
    const QString first = QStringLiteral("BV00000001 2025-03-03 10:00|<NULL>");
    const QString added = QStringLiteral("BV00000002 2025-03-05 00:00|<NULL>");
    const std::vector<Path> paths = {
        {"Speichern",
         "Das Datum liegt in der Zukunft",
         [](VerlaufPage* p, ScriptedDialogs& dialogs, const std::function<void()>&, bool refused) {
             // The answers are scripted in the order in which the messages come: first the
             // question, during which the other workstation acts, then the refusal. 14 March is
             // chosen because a future day is what raises the question.
             dialogs.Answer(mrOk, mtWarning, "Das Datum liegt in der Zukunft");
             if (refused)
                 dialogs.Answer(mrOk, mtError, FertigRefusal);
             p->New_Verlaufseintrag();
             p->ClientDataSet_Rezeptverlauf_Edit.FieldByName(QStringLiteral("Datum"))
                 .SetAsDateTime(EncodeDateTime(2025, 3, 14, 10, 0, 0, 0));
             EXPECT_EQ(p->Save_Rezept(), !refused);
         },
         {first, QStringLiteral("BV00000002 2025-03-14 10:00|<NULL>")}},
        {"Ctrl+Del",
         "Diesen Besuch löschen?",
         [](VerlaufPage* p, ScriptedDialogs& dialogs, const std::function<void()>&, bool refused) {
             // Yes is given even when a refusal follows, since the finish arrives while the
             // question is open. Without the refusal the list of visits is empty afterwards.
             dialogs.Answer(mrYes, "Diesen Besuch löschen?");
             if (refused)
                 dialogs.Answer(mrOk, mtError, FertigRefusal);
             ASSERT_TRUE(p->ClientDataSet_Rezeptverlauf()->Locate(QStringLiteral("Verlauf_ID"),
                                                                  QStringLiteral("BV00000001")));
             p->OstraDevDbGrid_Rezept_Rezeptverlauf->setFocus();
             QTest::keyClick(p->OstraDevDbGrid_Rezept_Rezeptverlauf, Qt::Key_Delete, Qt::ControlModifier);
         },
         {}},
        {"Teilnahmen - Tastaturerfassung",
         nullptr,
         [](VerlaufPage* p, ScriptedDialogs& dialogs, const std::function<void()>& meanwhile, bool refused) {
             WhenModal<TFORM_DLG_REHAVERLAUF_EDIT>([&](TFORM_DLG_REHAVERLAUF_EDIT& d) {
                 d.OstraDevDbGridBesuchsverlauf->setFocus();
                 QTest::keyClick(d.OstraDevDbGridBesuchsverlauf, Qt::Key_Insert);
                 QTest::keyClicks(d.DBEditDatum, QStringLiteral("05.03.2025"));
                 QTest::keyClick(d.DBEditDatum, Qt::Key_Return);
                 // The visit is typed and the save not yet pressed: the dialog's opening check is
                 // over and its write still to come.
                 meanwhile();
                 // Only a refused save leaves the visit unsaved, so only then does reject() ask.
                 // After a successful save there is nothing to ask about.
                 if (refused) {
                     dialogs.Answer(mrOk, mtError, FertigRefusal);
                     dialogs.Answer(mrNo, "Änderungen übernehmen?");
                 }
                 QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
                 d.reject();
             });
             QTest::mouseClick(p->ToolButton_Teilnahmen_Nachtragen, Qt::LeftButton);
         },
         {first, added}},
        {"Teilnahmen - Click-Schnellerfassung",
         nullptr,
         [](VerlaufPage* p, ScriptedDialogs& dialogs, const std::function<void()>& meanwhile, bool refused) {
             // Captures by reference, which works because the handler runs inside the click below,
             // while all of these variables still exist.
             WhenModal<TFORM_DLG_SIMULVERLAUF>([&](TFORM_DLG_SIMULVERLAUF& d) {
                 d.AddTeilnahme(QStringLiteral("05.03.2025"));
                 meanwhile();
                 if (refused) {
                     dialogs.Answer(mrOk, mtError, FertigRefusal);
                     dialogs.Answer(mrNo, "Änderungen speichern?");
                 }
                 QTest::mouseClick(d.Button_Save, Qt::LeftButton);
                 d.reject();
             });
             QTest::mouseClick(p->ToolButton_Bestandsdaten_erfassen, Qt::LeftButton);
         },
         {first, added}},
    };
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2, GueltigAb = '2025-02-01', GueltigBis = "
                             "'2025-08-01', Genehmigungsdatum = '2025-02-01'"));
    // The server's id of the session on which the page writes. FinishHeldOpen looks for exactly
    // this session among those waiting for a lock.
    const unsigned long pageSession = dm.ADOConnection.ThreadId();
    // The hook is global and refers to variables of the loop body, so it has to be cleared on
    // every way out, also after a failed ASSERT.
    const auto restore = qScopeGuard([] { AfterRezeptFertigLocked = nullptr; });
    for (const Path& path : paths) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(path.name) + (refused ? ", the finish first" : ", the write first"));
            // The round before ended with the prescription finished in either order, so state and
            // visits are set back before the page is opened.
            Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET istFertig = 0, FertigDatum = NULL"));
            Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
            addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"),
                     QStringLiteral("2025-03-03 10:00"));
            VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
            SecondWorkstation second;
            // The write's own read holds the finish off, not the page's first look.
            bool armed = false;
            // Called when a write has read the finished state under the row lock, with the
            // transaction still open. exchange() lets it act once, and only after `meanwhile` has
            // armed it, so an earlier read by the page does not start the finish too soon.
            AfterRezeptFertigLocked = [&] {
                if (std::exchange(armed, false))
                    second.FinishWaiting();
            };
            // Decides who gets the row first. If the write is to be refused, the finish takes the
            // lock at once; otherwise the hook is armed and the finish starts when the write
            // already holds the lock.
            const std::function<void()> meanwhile = [&] {
                if (refused)
                    second.FinishHeldOpen(pageSession);
                else
                    armed = true;
            };
            DialogsWithAStep dialogs(path.question, meanwhile);
            path.run(p, dialogs, meanwhile, refused);
            // The finish has to be through before anything is checked, because its thread still
            // commits and sets the result that Waited() returns.
            second.Join();
            dialogs.VerifyAllUsed();
            // Without this check the round could pass although the two sides merely ran one after
            // the other and never met at the lock.
            EXPECT_TRUE(second.Waited());
            EXPECT_EQ(visits(QStringLiteral("RR00000001")), refused ? QStringList{first} : path.written);
            // The finish is never lost: it succeeds in both orders, and only the visits depend on
            // who came first.
            EXPECT_EQ(value(QStringLiteral("SELECT istFertig FROM tab_rezepte")), QStringLiteral("1"));
        }
    }
}

// Another workstation holds the prescription's row and keeps it: "Übernehmen" of the click entry
// and the page's save wait a few seconds a try under the wait cursor, then say in German that
// another workstation is working on the prescription, within a quarter of a minute; nothing is
// written and the entry keeps the visit.
TEST_F(VerlaufTest, ASaveThatAnotherWorkstationHoldsOffIsRefusedWithinSeconds)
{
    // `save` does not save: it locks the row from the other session and starts the measuring. Each
    // path calls it directly before its real save, so loading and typing are not counted.
    struct Path
    {
        const char* name;
        std::function<void(VerlaufPage*, const std::function<void()>& save)> run;
    };
    const std::vector<Path> paths = {
        {"Teilnahmen - Click-Schnellerfassung, Übernehmen",
         [](VerlaufPage* p, const std::function<void()>& save) {
             WhenModal<TFORM_DLG_SIMULVERLAUF>([&](TFORM_DLG_SIMULVERLAUF& d) {
                 d.AddTeilnahme(QStringLiteral("05.03.2025"));
                 save();
                 QTest::mouseClick(d.Button_Save, Qt::LeftButton);
                 // The refused visit is still an unsaved change in the dialog, so the user can try
                 // again without entering it anew.
                 EXPECT_EQ(d.ClientDataSet_Rezeptverlauf.ChangeCount(), 1);
                 ScriptedDialogs closing;
                 closing.Answer(mrNo, "Änderungen speichern?");
                 d.reject();
             });
             QTest::mouseClick(p->ToolButton_Bestandsdaten_erfassen, Qt::LeftButton);
         }},
        {"Speichern",
         [](VerlaufPage* p, const std::function<void()>& save) {
             p->New_Verlaufseintrag();
             p->ClientDataSet_Rezeptverlauf_Edit.FieldByName(QStringLiteral("Datum"))
                 .SetAsDateTime(EncodeDateTime(2025, 3, 5, 10, 0, 0, 0));
             save();
             EXPECT_FALSE(p->Save_Rezept());
         }},
    };
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral("Anzahl = 10, EmpfAnzProWoche = 2, GueltigAb = '2025-02-01', GueltigBis = "
                             "'2025-08-01', Genehmigungsdatum = '2025-02-01'"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 10:00"));
    const QStringList before{QStringLiteral("BV00000001 2025-03-03 10:00|<NULL>")};
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        VerlaufPage* p = openVerlauf(QStringLiteral("RR00000001"));
        TConnection other;
        other.Open(Params());
        // Counted from the click to the message: statements run under the wait cursor of the write,
        // before the data module's own one of each statement.
        bool counting = false;
        int statements = 0;
        int underTheWaitCursor = 0;
        // The data module has a hook of its own here. It is copied so that the replacement can
        // still call it, and the guard puts it back after each path.
        const auto moduleHook = dm.ADOConnection.BeforeStatement;
        const auto restoreHook = qScopeGuard([&] { dm.ADOConnection.BeforeStatement = moduleHook; });
        // Starts with the value that fails, as `elapsed` does with -1, so the checks cannot pass
        // if the message never appeared.
        bool cursorAtTheMessage = true;
        qint64 elapsed = -1;
        QElapsedTimer timer;
        // The row is locked with FOR UPDATE in an open transaction and stays locked until the
        // ROLLBACK after the run. The timer starts last, so taking the lock is not part of the
        // measured time.
        const auto save = [&] {
            other.ExecSQL(QStringLiteral("START TRANSACTION"));
            other.Select(
                QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001' FOR UPDATE"));
            counting = true;
            dm.ADOConnection.BeforeStatement = [&] {
                // The cursor has to be read before the module's hook runs, as that hook sets a
                // wait cursor for each statement and would hide a missing one of the write.
                const QCursor* cursor = QGuiApplication::overrideCursor();
                // `counting` adds 1 while it is true and 0 otherwise, so statements before the
                // save and after the message stay out of both sums.
                statements += counting;
                underTheWaitCursor += counting && cursor && cursor->shape() == Qt::WaitCursor;
                if (moduleHook)
                    moduleHook();
            };
            timer.start();
        };
        // Runs when the message comes up, before it is answered: it takes the time and ends the
        // counting, and it notes whether a wait cursor still hangs over a message that wants a
        // click.
        DialogsWithAStep dialogs("an einem anderen Arbeitsplatz bearbeitet", [&] {
            elapsed = timer.elapsed();
            counting = false;
            cursorAtTheMessage = QGuiApplication::overrideCursor() != nullptr;
        });
        dialogs.Answer(mrOk, mtWarning, VerordnungGesperrtText());
        path.run(p, save);
        dialogs.VerifyAllUsed();
        // Frees the row for the next path and for the reads that follow.
        other.ExecSQL(QStringLiteral("ROLLBACK"));
        EXPECT_GE(elapsed, 0);
        EXPECT_LT(elapsed, 15000);
        // Keeps the next check from passing with 0 equal to 0 if the hook was never reached.
        EXPECT_GT(statements, 0);
        EXPECT_EQ(underTheWaitCursor, statements);
        EXPECT_FALSE(cursorAtTheMessage);
        EXPECT_EQ(visits(QStringLiteral("RR00000001")), before);
    }
}
