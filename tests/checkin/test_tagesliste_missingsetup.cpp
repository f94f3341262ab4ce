// The day list's room and locker choice on a fresh database: a click into a column whose choice
// is empty says what is missing instead of opening an empty list.
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/grid/ostradevdbgrid.h"
#include "coursefixture.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Today is Tuesday 2026-03-10 at noon; Anna Meier ("Frau") is checked in at 08:00, the first row.
class TageslisteMissingSetup : public CourseTest
{
protected:
    // Every case starts from the same rows: two customers with a prescription apiece and a single
    // visit, Anna's. Rooms and lockers are left to the cases.
    void SetUp() override
    {
        CourseTest::SetUp();
        LoadSeed();
        setToday(QStringLiteral("2026-03-10"));
        kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Meier"));
        // The statement has no WHERE, so it must run while Anna is the one customer inserted here.
        // Berta is added afterwards and keeps whatever kunde() gives her.
        exec(QStringLiteral("UPDATE tab_kunden SET Anrede_ID = 2"));
        rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 10,
               QStringLiteral("2026-12-31"));
        // Berta Zander comes later in the day in one case.
        kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Berta"), QStringLiteral("Zander"));
        rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 10,
               QStringLiteral("2026-12-31"));
        // This visit puts Anna on the list of 10 March. The test's cleanup spares it by its key
        // BV00000001, so it serves all cases.
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV00000001', 1, 'RR00000001', '2026-03-10 08:00:00', 2)"));
    }

    // Builds a new frame on the rows as they stand now, so the SQL of a case has to run before
    // this call. The caller owns the frame, and it is destroyed when the pointer goes out of
    // scope.
    std::unique_ptr<TFRAME_TAGESLISTE> open()
    {
        auto frame = std::make_unique<TFRAME_TAGESLISTE>();
        frame->resize(1400, 800);
        frame->LoadStammdaten();
        // The same day as setToday() in SetUp and as the visit; another day would not have Anna's
        // visit in it.
        frame->SetzeTag(EncodeDate(2026, 3, 10));
        frame->show();
        QApplication::processEvents();
        return frame;
    }

    // A mouse click into the customer's cell of the column, as the user picks a room or locker.
    static void clickCell(TFRAME_TAGESLISTE& f, const char* field)
    {
        // The column is looked up by field name rather than by a fixed position, so rearranging
        // the grid does not send the click elsewhere. If no column has the field, column stays -1.
        TOstraDevDbGrid& grid = *f.OstraDevDbGrid_Tagesliste;
        TOstraDevDbGridColumns& cols = grid.Columns();
        int column = -1;
        for (int i = 0; i < cols.Count(); ++i)
            if (cols[i]->FieldName() == QLatin1String(field))
                column = i;
        // A failed ASSERT returns from this helper alone; the calling test goes on and will then
        // fail at its own checks.
        ASSERT_GE(column, 0) << field;
        // CellRect counts grid columns and rows including the fixed ones. GridColOfColumn()
        // converts the column index, and FixedRows() as row number is the first row below the
        // headings, which is Anna's at 08:00.
        const QRect cell = grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    }
};

// Walks through the states a new database can be in, from no room at all to a free locker, and
// clicks one cell in each. Two things are compared: the message shown, if there is one, and
// whether the grid is in editor mode afterwards.
TEST_F(TageslisteMissingSetup, AnEmptyRoomOrLockerChoiceSaysWhatIsMissing)
{
    const struct
    {
        const char* name;
        std::vector<const char*> sql;
        const char* field;
        const char* message; // empty: the choice opens without a word
        // Whether the cell is being edited after the click. In this table the two refused room
        // choices leave it closed, while the locker cases open it, with a message or without.
        bool editor;
    } cases[] = {
        {"no room at the location",
         {},
         "Umkleideraum",
         "Für diesen Standort sind keine Umkleideräume eingetragen. Umkleideräume und ihre Schränke stehen "
         "in "
         "den Tabellen tab_umkleiden und tab_schraenke (siehe docs/first-setup.md).",
         false},
        {"the same for the locker", {}, "Schrank_ID", "keine Umkleideräume eingetragen", true},
        {"rooms for men only",
         {"INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
          "('U1', 1, 'Herren', 1)"},
         "Umkleideraum",
         "Für die Anrede dieses Kunden ist kein Umkleideraum eingetragen",
         false},
        {"no room chosen yet",
         {"INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
          "('U2', 1, 'Damen', 2)"},
         "Schrank_ID",
         "Wählen Sie zuerst einen Umkleideraum.",
         true},
        {"a room without lockers",
         {"INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
          "('U2', 1, 'Damen', 2)",
          "INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID) VALUES ('BV00000001', 1, 'U2')"},
         "Schrank_ID",
         "Für den Umkleideraum „Damen“ sind keine Schränke eingetragen (Tabelle tab_schraenke, siehe "
         "docs/first-setup.md).",
         true},
        {"every locker taken",
         {"INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
          "('U2', 1, 'Damen', 2)",
          "INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES ('S1', 'U2', 1)",
          "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
          "('BV00000002', 1, 'RR00000002', '2026-03-10 09:00:00', 2)",
          "INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID, Schrank_ID) VALUES "
          "('BV00000001', 1, 'U2', NULL), ('BV00000002', 1, 'U2', 'S1')"},
         "Schrank_ID",
         "Alle Schränke des Umkleideraums „Damen“ sind belegt.",
         true},
        {"a free locker",
         {"INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
          "('U2', 1, 'Damen', 2)",
          "INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) VALUES ('S1', 'U2', 1)",
          "INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID) VALUES ('BV00000001', 1, 'U2')"},
         "Schrank_ID",
         "",
         true},
    };
    // The cases share one database, so each begins by removing what the previous one inserted.
    // Without this the fixed keys such as U2 and S1 would be inserted again and rooms of an
    // earlier case would change the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM tab_umkleiden"));
        exec(QStringLiteral("DELETE FROM tab_schraenke"));
        exec(QStringLiteral("DELETE FROM tab_tagesliste"));
        // Takes away Berta's 09:00 visit, which the "every locker taken" case adds, and leaves
        // Anna's.
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID <> 'BV00000001'"));
        // The statements run in the order listed, so a room is there before the lockers and day
        // list rows that name it.
        for (const char* sql : c.sql)
            exec(QString::fromUtf8(sql));
        auto f = open();
        // At least one row, not exactly one, because the case with all lockers taken lists Berta
        // as well.
        ASSERT_GE(f->ClientDataSet_Tagesliste.RecordCount(), 1);
        {
            ScriptedDialogs dialogs;
            // With an empty message nothing is scripted for the click. A text may also be just a
            // fragment of what is shown, as in the locker case without rooms.
            if (*c.message)
                dialogs.Answer(mrOk, mtInformation, QString::fromUtf8(c.message));
            clickCell(*f, c.field);
            // Checked inside the block, while the script still exists: a message that was expected
            // but did not come is reported under the name of this case.
            dialogs.VerifyAllUsed();
        }
        EXPECT_EQ(f->OstraDevDbGrid_Tagesliste->EditorMode(), c.editor);
    }
}

} // namespace
