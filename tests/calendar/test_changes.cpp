// Appointment changes as the staff calendar writes them: single occurrences, series changed or
// ended, deletions, drags, each change all or nothing.
#include "calendarfixture.h"

#include <gtest/gtest.h>

namespace {

// Each test builds its starting rows with the fixture, lets a Plan… function turn a dialog result,
// a deletion or a drag into a plan, runs that plan through `apply` and then compares table rows
// and the visible boxes. `written` carries the id of one step into the next, so the order of the
// steps within a test matters.
class ChangesTest : public CalendarDbTest
{
protected:
    // The dialog's result for an occurrence of the series of `master`.
    TTerminBearbeitung occurrence(const QString& id, const QString& master, int pos, const TTerminWerte& w,
                                  int intervall = siWoechentlich)
    {
        // The series id is looked up from `master`, so the series must already be stored. `pos`
        // counts from 0 at the first day of that master's segment: for a weekly series from 3
        // March, position 1 is 10 March. The caller has to keep the day in `w` consistent with it.
        TTerminBearbeitung b;
        b.Vorhanden = true;
        b.Termin_ID = id;
        b.Source_ID = QStringLiteral("ST");
        b.SerienTerminChecked = true;
        b.SerieIntervall = intervall;
        b.Serien_ID = serienID(master);
        b.SeriePos = pos;
        b.SerieTermin_ID = master;
        b.Werte = w;
        return b;
    }
    void apply(const TTerminPlan& plan)
    {
        // A fatal assertion leaves only this helper, not the calling test. After a failure the
        // test runs on with the previous `written`, so the first reported error is the one to look
        // at.
        const TTerminDb::TResult r = db->Apply(plan);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        written = r.WrittenID;
    }
    TSerieTempData temp(const QString& id, const QString& master, int pos, TDateTime datum)
    {
        // Filled by position: the box's own appointment, source, series, position, master and day.
        // For a replacement the first id differs from the master; for a plain occurrence both are
        // the same.
        return {id, QStringLiteral("ST"), serienID(master), pos, master, datum};
    }
    // Overwritten by every successful `apply`; a test that needs an id beyond the next change
    // copies it first.
    QString written;
};

TEST_F(ChangesTest, ThisOccurrenceGetsOneReplacementWhichAFurtherEditUpdates)
{
    // Times are minutes since midnight: 480 to 540 is 08:00 to 09:00.
    const QString master = serie(QStringLiteral("Team"), D(2025, 3, 3), siWoechentlich, 480, 540);
    // Empty values suffice here: this case follows from the series data, not from a title, day or
    // time.
    ASSERT_EQ(TerminFallOf(occurrence(master, master, 1, {})), TTerminFall::Serientermin);
    apply(PlanDiesenTermin(
        occurrence(master, master, 1, werte(QStringLiteral("Team in Raum 2"), D(2025, 3, 10), 600, 660))));
    // Copied now because the second edit below sets `written` again and is compared with this id.
    const QString replacement = written;
    EXPECT_NE(replacement, master);
    EXPECT_EQ(
        value(QStringLiteral("SELECT Source_ID FROM tab_termine WHERE Termin_ID='") + replacement + "'"),
        QStringLiteral("ST"));
    // The exception row ties the replacement to position 1 of the master. That is what hides the
    // 08:00 box of 10 March and lets the 10:00 box stand in its place.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|',Termin_ID,SeriePos,SerieTermin_ID) FROM tab_termine_serienex")),
              replacement + QStringLiteral("|1|") + master);
    const QStringList expected{"03.03. Team 08:00", "10.03. Team in Raum 2 10:00", "17.03. Team 08:00"};
    // Both ends of the viewed range count: 3 March and 17 March each show their box.
    EXPECT_EQ(view(D(2025, 3, 3), D(2025, 3, 17)), expected);

    // The replacement's box edited again with "Diesen Termin".
    apply(PlanDiesenTermin(occurrence(replacement, master, 1,
                                      werte(QStringLiteral("Team in Raum 3"), D(2025, 3, 11), 600, 660))));
    // The position stays 1 although the day is now 11 March, because it names the occurrence being
    // replaced and not the date. Hence the same replacement is updated, and the 10 March
    // occurrence stays hidden.
    EXPECT_EQ(written, replacement);
    // The master and its one replacement; a second replacement would make this 3.
    EXPECT_EQ(count(QStringLiteral("tab_termine")), 2);
    EXPECT_EQ(count(QStringLiteral("tab_termine_serienex")), 1);
    EXPECT_EQ(view(D(2025, 3, 3), D(2025, 3, 17)),
              (QStringList{"03.03. Team 08:00", "11.03. Team in Raum 3 10:00", "17.03. Team 08:00"}));
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
}

TEST_F(ChangesTest, ChangingTheSeriesFromTheFifthOccurrenceStartsANewSegmentOfTheSameSeries)
{
    // A daily series, so position 4 below is 3 March plus four days, the 7 March given in the
    // values.
    const QString master = serie(QStringLiteral("Frühdienst"), D(2025, 3, 3), siTaeglich, 480, 540);
    const QString serien = serienID(master);
    const TTerminBearbeitung b = occurrence(
        master, master, 4, werte(QStringLiteral("Frühdienst"), D(2025, 3, 7), 540, 600), siTaeglich);
    apply(PlanSerieAendern(b));
    EXPECT_EQ(view(D(2025, 3, 3), D(2025, 3, 9)),
              (QStringList{"03.03. Frühdienst 08:00", "04.03. Frühdienst 08:00", "05.03. Frühdienst 08:00",
                           "06.03. Frühdienst 08:00", "07.03. Frühdienst 09:00", "08.03. Frühdienst 09:00",
                           "09.03. Frühdienst 09:00"}));
    // The old segment closes on 6 March, the day before the new one starts, so no day is shown
    // twice or lost. IFNULL is needed because CONCAT_WS skips NULL arguments, and an open end
    // would otherwise vanish from the text.
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|',Serien_ID,Termin_ID,GueltigAb,"
                                   "IFNULL(GueltigBis,'-')) ORDER BY GueltigAb) FROM tab_termine_serien")),
              serien + QLatin1Char('|') + master + QStringLiteral("|2025-03-03|2025-03-06,") + serien +
                  QLatin1Char('|') + written + QStringLiteral("|2025-03-07|-"));
    EXPECT_TRUE(IsNullDate(SerienEnde(dm.ADOConnection, serien)))
        << "an open last segment leaves the series open";

    // Ended on the second day of the new segment: the earlier days stay.
    apply(PlanLoeschen(temp(written, written, 1, D(2025, 3, 8)), SerieAntwortSerie));
    // `written` is the master of the segment starting on 7 March, and positions count from there,
    // so position 1 is 8 March. Ending the series at that day leaves 7 March as its last box.
    EXPECT_EQ(view(D(2025, 3, 5), D(2025, 3, 12)),
              (QStringList{"05.03. Frühdienst 08:00", "06.03. Frühdienst 08:00", "07.03. Frühdienst 09:00"}));
    // The end is the day before the occurrence at which the series was ended.
    EXPECT_EQ(SerienEnde(dm.ADOConnection, serien), D(2025, 3, 7));
}

TEST_F(ChangesTest, DeletionsOfOccurrencesReplacementsAndSeries)
{
    const QString master = serie(QStringLiteral("Kurs"), D(2025, 3, 3), siWoechentlich, 600, 660);
    // One occurrence removed: a marker with the master's digits.
    apply(PlanLoeschen(temp(master, master, 1, D(2025, 3, 10)), SerieAntwortDiesen));
    // `mid(2)` drops the two-letter prefix: a master TM00000001 gives the marker XX00000001.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|',Termin_ID,SeriePos) FROM tab_termine_serienex")),
              QStringLiteral("XX") + master.mid(2) + QStringLiteral("|1"));
    // A replacement removed: gone, its exception now a marker.
    apply(PlanDiesenTermin(
        occurrence(master, master, 2, werte(QStringLiteral("Kurs spät"), D(2025, 3, 17), 900, 960))));
    // The deletion needs the replacement's own id, while position and master still name the
    // occurrence it stands for.
    const QString replacement = written;
    apply(PlanLoeschen(temp(replacement, master, 2, D(2025, 3, 17)), SerieAntwortDiesen));
    EXPECT_FALSE(db->TerminExists(QStringLiteral("tab_termine"), replacement));
    // Position 1 was removed directly and carries the master's digits; position 2 was removed
    // through its replacement and carries that one's digits. Sorting by SeriePos makes the
    // expected order fixed.
    EXPECT_EQ(
        value(QStringLiteral("SELECT GROUP_CONCAT(Termin_ID ORDER BY SeriePos) FROM tab_termine_serienex")),
        QStringLiteral("XX") + master.mid(2) + QStringLiteral(",XX") + replacement.mid(2));
    // Removing the replacement must not bring the original 17 March box back, which is why its
    // exception row has to survive as a marker.
    EXPECT_EQ(view(D(2025, 3, 3), D(2025, 3, 31)),
              (QStringList{"03.03. Kurs 10:00", "24.03. Kurs 10:00", "31.03. Kurs 10:00"}));

    // "Serie beenden" on the fourth occurrence leaves the earlier ones.
    apply(PlanLoeschen(temp(master, master, 3, D(2025, 3, 24)), SerieAntwortSerie));
    // Position 3 is 24 March, so 3, 10 and 17 March lie before the end. The markers still hide the
    // latter two, which leaves one box; the range runs to the end of April to show that nothing
    // follows.
    EXPECT_EQ(view(D(2025, 3, 1), D(2025, 4, 30)), QStringList{"03.03. Kurs 10:00"});

    // A single appointment goes with its details.
    apply(PlanEinzeltermin({false,
                            {},
                            {},
                            false,
                            1,
                            NullDate,
                            {},
                            0,
                            {},
                            werte(QStringLiteral("Einzeln"), D(2025, 3, 5), 60, 120)}));
    // A single appointment has no series, so those fields stay empty and the answer is the one for
    // "no question asked".
    apply(PlanLoeschen({written, QStringLiteral("KA"), {}, 0, {}, D(2025, 3, 5)}, SerieAntwortKeine));
    // The remaining details row is the master's; those of the removed replacement and of the
    // single appointment are gone.
    EXPECT_EQ(count(QStringLiteral("tab_kalender_termine")), 1);

    // The repetition switched off: everything of the series goes.
    TTerminBearbeitung off =
        occurrence(master, master, 0, werte(QStringLiteral("Kurs"), D(2025, 3, 3), 600, 660));
    // Only the tick is taken away. The series id is still set, and this combination is what marks
    // a series being switched off, as opposed to an ordinary single appointment.
    off.SerienTerminChecked = false;
    ASSERT_EQ(TerminFallOf(off), TTerminFall::SerieAusgeschaltet);
    apply(PlanSerieAusgeschaltet(off, serienID(master)));
    // The markers of the earlier deletions have to go as well, not just the master and its
    // segment.
    for (const char* table : {"tab_termine", "tab_kalender_termine", "tab_termine_serien",
                              "tab_termine_serienex", "systab_sperrtabelle"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
}

TEST_F(ChangesTest, DraggedBoxesKeepTheirOwnTexts)
{
    const QString master = serie(QStringLiteral("Sprechstunde"), D(2025, 3, 3), siWoechentlich, 600, 660);
    apply(PlanDiesenTermin(occurrence(
        master, master, 2, werte(QStringLiteral("Sprechstunde Vertretung"), D(2025, 3, 17), 600, 660))));
    // The next drag writes a different appointment, so this id would otherwise be lost.
    const QString replacement = written;

    // An occurrence dragged to the Wednesday: a replacement with the master's texts.
    apply(PlanVerschieben(master, QStringLiteral("ST"), serienID(master), 1, master, D(2025, 3, 12), 720, 780,
                          NullDate));
    // The dragged box carried the master's id. Writing to that id would have moved the series
    // itself, so a new one is expected.
    EXPECT_NE(written, master);
    // The drag passes a day and times but no texts; calendar and title can only come from what is
    // stored for the master.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|',Kalender_ID,Bezeichnung) FROM tab_kalender_termine WHERE "
                             "Termin_ID='") +
              written + "'"),
        QStringLiteral("KA00000001|Sprechstunde"));
    // The replacement dragged: it moves and keeps its own title.
    apply(PlanVerschieben(replacement, QStringLiteral("ST"), serienID(master), 2, master, D(2025, 3, 18), 480,
                          540, NullDate));
    EXPECT_EQ(written, replacement);
    // 10 March gives way to 12 March and 17 March to 18 March, while the untouched 24 March keeps
    // its 10:00.
    EXPECT_EQ(view(D(2025, 3, 3), D(2025, 3, 24)),
              (QStringList{"03.03. Sprechstunde 10:00", "12.03. Sprechstunde 12:00",
                           "18.03. Sprechstunde Vertretung 08:00", "24.03. Sprechstunde 10:00"}));
    // One exception each for positions 1 and 2; dragging the existing replacement added none.
    EXPECT_EQ(count(QStringLiteral("tab_termine_serienex")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT GueltigAb FROM tab_termine_serien")), QStringLiteral("2025-03-03"))
        << "the series never changes";

    // A single appointment moves with its reminder.
    TTerminWerte w = werte(QStringLiteral("Einzeln"), D(2025, 3, 5), 600, 660);
    // A TDateTime counts in days, so 9.5 / 24 is 09:30, half an hour before the start at 600. The
    // drag below passes 10:30 for the new start at 660, keeping that distance.
    w.NextRemember = D(2025, 3, 5) + 9.5 / 24;
    apply(PlanEinzeltermin({false, {}, {}, false, 1, NullDate, {}, 0, {}, w}));
    apply(PlanVerschieben(written, QStringLiteral("KA"), {}, 0, {}, D(2025, 3, 6), 660, 720,
                          D(2025, 3, 6) + 10.5 / 24));
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|',Datum,Zeit_Start,Zeit_Ende,NextRemember) FROM tab_termine "
                             "WHERE Termin_ID='") +
              written + "'"),
        QStringLiteral("2025-03-06|660|720|2025-03-06 10:30:00"));
}

// Each change that writes several rows is one transaction: a step that fails takes the earlier
// ones back, and no id stays reserved.
TEST_F(ChangesTest, AFailedStepLeavesNothingOfItsChange)
{
    // The series gets a marker too, so the state to be preserved includes an exception row.
    const QString master = serie(QStringLiteral("Team"), D(2025, 3, 3), siWoechentlich, 480, 540);
    apply(PlanLoeschen(temp(master, master, 1, D(2025, 3, 10)), SerieAntwortDiesen));
    // Taken once for all cases: since none may change anything, each starts from this state. A
    // case that leaves rows behind can therefore make the following ones fail as well.
    const QString before = snapshot();
    // Longer than the column: the details of a new appointment cannot be written.
    const QString tooLong = QStringLiteral("KA000000011");
    // Repetition ticked, but interval 0. Title, day and times are valid, so it is saving the
    // series that has to refuse.
    TTerminBearbeitung neu{false,    {}, {}, true, 0,
                           NullDate, {}, 0,  {},   werte(QStringLiteral("Neu"), D(2025, 3, 4), 60, 90)};
    const struct
    {
        const char* name;
        TTerminPlan plan;
        // Comparing the step shows that the plan failed where intended; an earlier refusal would
        // also leave the tables unchanged and prove nothing about taking rows back.
        TTerminSchritt failing;
    } cases[] = {
        {"appointment and details",
         PlanEinzeltermin({false,
                           {},
                           {},
                           false,
                           1,
                           NullDate,
                           {},
                           0,
                           {},
                           werte(QStringLiteral("X"), D(2025, 3, 4), 60, 90, tooLong)}),
         TTerminSchritt::InsertTermin},
        {"new series without interval", PlanEinzeltermin(neu), TTerminSchritt::SaveTerminSerie},
        {"replacement and exception",
         PlanDiesenTermin(
             occurrence(master, master, 2, werte(QStringLiteral("X"), D(2025, 3, 17), 60, 90, tooLong))),
         TTerminSchritt::PostErsatztermin},
        {"cut, new master and segment",
         PlanSerieAendern(
             occurrence(master, master, 2, werte(QStringLiteral("X"), D(2025, 3, 17), 60, 90, tooLong))),
         TTerminSchritt::InsertTermin},
        {"series switched off",
         [&] {
             // The tick must be cleared before the plan is built, so a lambda called on the spot
             // prepares the value inside the table.
             TTerminBearbeitung off =
                 occurrence(master, master, 0, werte(QStringLiteral("X"), D(2025, 3, 3), 60, 90, tooLong));
             off.SerienTerminChecked = false;
             return PlanSerieAusgeschaltet(off, serienID(master));
         }(),
         TTerminSchritt::UpdateTermin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, because the `apply` helper would assert success.
        const TTerminDb::TResult r = db->Apply(c.plan);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.FailedStep, c.failing);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(ChangesTest, TitlesAreStoredAsTyped)
{
    TTerminWerte w = werte(QStringLiteral("Kurs \"A\" \\ O'Brien \\' \\n"), D(2025, 3, 4), 60, 90);
    // Here the first \n is a real line break, whereas the one in \\neu is a backslash before
    // "neu".
    w.Beschreibung = QStringLiteral("Zeile 1\nC:\\Daten\\neu '%_'");
    w.Ort = QStringLiteral("Raum \\\\2");
    apply(PlanEinzeltermin({false, {}, {}, false, 1, NullDate, {}, 0, {}, w}));
    // The texts are compared in C++ and not in a WHERE clause, so the check itself depends on no
    // SQL quoting.
    const TSqlRows rows =
        Conn().Select(QStringLiteral("SELECT Bezeichnung, Beschreibung, Ort FROM tab_kalender_termine"));
    // Fatal, because the lines below index the first row.
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][0].toString(), w.Bezeichnung);
    EXPECT_EQ(rows.Rows[0][1].toString(), w.Beschreibung);
    EXPECT_EQ(rows.Rows[0][2].toString(), w.Ort);
}

// Needs no database: the decision depends on the arguments alone. An administrator passes; a
// missing id or missing details refuse; the owner passes whatever the grant says; without a grant
// row access is allowed; otherwise the bit of the requested mode decides. A grant of 3, for
// example, allows editing but not deleting.
TEST(TerminRechtTest, OwnerNoGrantOrTheGrantsBitDecides)
{
    // The asking employee in every case, so rows whose owner is MA00000002 stand for the own
    // calendar.
    const QString own = QStringLiteral("MA00000002");
    // An empty optional means there is no grant row, which is a different case from a grant
    // lacking the bit.
    const auto daten = [](const char* owner, std::optional<int> grant) {
        return TTerminRechtDaten{true, QString::fromLatin1(owner), grant};
    };
    const struct
    {
        const char* name;
        bool admin;
        QString id;
        TTerminRechtDaten daten;
        int mode;
        bool allowed;
    } cases[] = {
        {"administrator", true, QStringLiteral("TM00000001"), daten("MA00000001", 1), trmLoeschen, true},
        {"no id", false, QString(), daten("MA00000002", {}), trmLesen, false},
        {"no details", false, QStringLiteral("TM00000001"), TTerminRechtDaten{}, trmLesen, false},
        {"own calendar with a grant of its own", false, QStringLiteral("TM00000001"), daten("MA00000002", 1),
         trmLoeschen, true},
        {"no grant row", false, QStringLiteral("TM00000001"), daten("MA00000001", {}), trmBearbeiten, true},
        {"read only: read", false, QStringLiteral("TM00000001"), daten("MA00000001", 1), trmLesen, true},
        {"read only: edit", false, QStringLiteral("TM00000001"), daten("MA00000001", 1), trmBearbeiten,
         false},
        {"read only: delete", false, QStringLiteral("TM00000001"), daten("MA00000001", 1), trmLoeschen,
         false},
        {"edit: edit", false, QStringLiteral("TM00000001"), daten("MA00000001", 3), trmBearbeiten, true},
        {"edit: delete", false, QStringLiteral("TM00000001"), daten("MA00000001", 3), trmLoeschen, false},
        {"all bits: delete", false, QStringLiteral("TM00000001"), daten("MA00000001", 15), trmLoeschen, true},
        {"create only: create", false, QStringLiteral("TM00000001"), daten("MA00000001", 5), trmErstellen,
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminRecht(c.admin, own, c.id, c.daten, c.mode), c.allowed) << c.name;
}

TEST_F(ChangesTest, TheRightReadsOwnerAndTheUsersGrantRow)
{
    apply(PlanEinzeltermin(
        {false, {}, {}, false, 1, NullDate, {}, 0, {}, werte(QStringLiteral("A"), D(2025, 3, 4), 60, 90)}));
    // Grants of two other employees; only the asking one's counts, whatever order the rows come in.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_mitarbeiter_kalender_berechtigungen VALUES "
                                  "('KA00000001','MA00000003',15),('KA00000001','MA00000002',1)"));
    // Jan's row holds 1 and the other employee's 15. Picking the wrong row would show up here and
    // also turn the refusal of editing below into a permission.
    const TTerminRechtDaten jan = db->RechtDaten(written, QStringLiteral("MA00000002"));
    EXPECT_TRUE(jan.Gefunden);
    EXPECT_EQ(jan.Mitarbeiter_ID, QStringLiteral("MA00000001"));
    EXPECT_EQ(jan.Berechtigungen, 1);
    EXPECT_FALSE(TerminRecht(false, QStringLiteral("MA00000002"), written, jan, trmBearbeiten));
    // No row for this employee yields an empty optional rather than 0; `TerminRecht` allows the
    // former.
    EXPECT_EQ(db->RechtDaten(written, QStringLiteral("MA00000004")).Berechtigungen, std::nullopt);
    // An unknown appointment is reported as not found, which `TerminRecht` refuses for anyone but
    // an administrator.
    EXPECT_FALSE(db->RechtDaten(QStringLiteral("TM99999999"), QStringLiteral("MA00000002")).Gefunden);
}

} // namespace
