// The keyboard entry of a prescription's visits: the date checks, entering and applying, the
// Funktionstraining limit, locked rows and deletion, closing, a save meeting another workstation.
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/ostradevdbctrls.h"
#include "core/data/dm.h"
#include "core/data/rezeptlocks.h"
#include "platform/dbedit.h"
#include "prescriptions/form_dlg_rehaverlauf_edit.h"
#include "prescriptions/rezeptfertig.h"
#include "support/heldrows.h"
#include "support/typeinto.h"
#include "support/typeover.h"
#include "verlauffixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <atomic>
#include <optional>
#include <utility>

namespace {

class RehaVerlaufEditTest : public VerlaufTest
{
protected:
    // The dialog for RR00000001, shown (not modal) as the visit history opens it.
    TFORM_DLG_REHAVERLAUF_EDIT& openEditor(int anzahl, TDateTime billed, TDateTime korrigiert = 0,
                                           int dpw = 2, TDateTime issued = EncodeDate(2024, 12, 1),
                                           const QString& rezept = QStringLiteral("RR00000001"))
    {
        dialog = std::make_unique<TFORM_DLG_REHAVERLAUF_EDIT>();
        dialog->Prepare(rezept, 1, anzahl, billed, korrigiert, dpw, true, issued, true, true);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }
    void TearDown() override
    {
        dialog.reset();
        VerlaufTest::TearDown();
    }
    // RR00000001 with its one visit on 03.03.2025 at 17:30, and nothing else stored.
    void onlyOneVisitStored()
    {
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_rezepte"));
        addRezept(QStringLiteral("RR00000001"));
        addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"),
                 QStringLiteral("2025-03-03 17:30"));
    }
    // As the prescription page writes the editor's changes.
    static void writeAsThePage(TFORM_DLG_REHAVERLAUF_EDIT& d)
    {
        d.FWrite = [](const std::function<void()>& write) {
            return WriteUnlessRezeptFertig(*DMConnection(), QStringLiteral("tab_rezepte"),
                                           QStringLiteral("RR00000001"), 1, write);
        };
    }
    // The list as the grid shows it, "Nr.|Datum|Bemerkung" a row, and the count above it.
    static QStringList listed(TFORM_DLG_REHAVERLAUF_EDIT& d)
    {
        TOstraDevDbGrid* grid = d.OstraDevDbGridBesuchsverlauf;
        QStringList rows{d.LabelItemCount->text()};
        for (int row = 0; row < grid->Model()->rowCount(); ++row)
            rows << QStringList{grid->CellPaint(row, 0).CellText.trimmed(), grid->CellPaint(row, 1).CellText,
                                grid->CellPaint(row, 2).CellText}
                        .join(QLatin1Char('|'));
        return rows;
    }
    std::unique_ptr<TFORM_DLG_REHAVERLAUF_EDIT> dialog;
};

} // namespace

// CheckDatum in its order: billed, corrected, before the issue date, in advance by the server's
// day, then the other visits: one a day and the weekly count by ISO week and week-year.
TEST_F(RehaVerlaufEditTest, CheckDatumJudgesADayAgainstApprovalAndVisits)
{
    addRezept(QStringLiteral("RR00000001"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2024-12-30 10:00"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2024-12-31 10:00"));
    addVisit(QStringLiteral("BV00000003"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-10 18:00"));
    // Billed up to 15.11.2024, provided as corrected up to 20.11.2024, issued 01.12.2024, 2 a week.
    TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(20, day(2024, 11, 15), day(2024, 11, 20) + 0.5);
    struct Case
    {
        const char* id;
        TDateTime date;
        const char* reason; // empty: accepted
        bool eva = false, ipd = true, dpw = true;
    };
    const std::vector<Case> cases = {
        {"", day(2024, 11, 15), "Zeitraum ist bereits abgerechnet"},
        {"", day(2024, 11, 20), "Zeitraum ist bereits korrigiert und zur AR bereitgestellt"},
        {"", day(2024, 11, 30), "Einträge vor dem Ausstellungsdatum nicht erlaubt"},
        {"", day(2024, 11, 30), "", true},
        {"", day(2024, 12, 1), ""},
        {"", day(2025, 3, 12) + 0.9, ""},
        {"", day(2025, 3, 13), "Einträge im Voraus sind nicht erlaubt"},
        {"", day(2025, 3, 10), "Nur ein Eintrag pro Tag erlaubt"},
        {"", day(2025, 3, 10), "", false, false},
        {"BV00000003", day(2025, 3, 10), ""},
        {"", day(2025, 1, 2),
         "Anzahl Teilnahmen pro Woche überschritten\r\nIn der Verordnung ist als Anzahl pro Woche 2 "
         "angegeben: "
         "„Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen für Rehasport“ auf der "
         "Seite "
         "„Empfohlener Rehasport“."},
        {"", day(2025, 1, 2), "", false, true, false},
        {"", day(2024, 12, 29), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.id), DateToStr(c.date)).toStdString());
        d.CheckBoxEVA->setChecked(c.eva);
        d.CheckBoxIPD->setChecked(c.ipd);
        d.CheckBoxDPW->setChecked(c.dpw);
        d.FMSG = QStringLiteral("alt");
        EXPECT_EQ(d.CheckDatum(QString::fromLatin1(c.id), c.date), !*c.reason);
        EXPECT_EQ(d.FMSG, QString::fromUtf8(c.reason));
    }

    // Without a weekly count every second visit of a week is refused: the reason names the field
    // of the kind and form as its page shows it, Funktionstraining's on its approval.
    d.CheckBoxIPD->setChecked(true);
    d.CheckBoxDPW->setChecked(true);
    d.FDPW = 0;
    const struct
    {
        const char* rezept;
        int form;
        const char* field;
    } fields[] = {
        {"RR00000001", 2,
         "„Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen für Rehasport“ auf der "
         "Seite "
         "„Empfohlener Rehasport“"},
        {"RR00000001", 1,
         "„Empfohlene Anzahl wöchentlicher Übungsveranstaltungen“ auf der Seite „Verordnungsangaben“"},
        {"FR00000001", 2, "„1 mal“ bis „3 mal“ unter „Funktionstraining“ auf der Seite „Kostenübernahme“"},
        {"FR00000001", 1,
         "„1mal“ bis „3mal“ unter „Kostenübernahme Funktionstraining“ auf der Seite „Kostenübernahme“"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(std::string(f.rezept) + " form " + std::to_string(f.form));
        d.FRID = QString::fromLatin1(f.rezept);
        d.FFormVersion = f.form;
        EXPECT_FALSE(d.CheckDatum(QString(), day(2025, 3, 11)));
        EXPECT_EQ(d.FMSG,
                  QStringLiteral("Anzahl Teilnahmen pro Woche überschritten\r\nIn der Verordnung ist keine "
                                 "Anzahl pro Woche angegeben: ") +
                      QString::fromUtf8(f.field) + QLatin1Char('.'));
    }
}

// Visits typed in one after the other get consecutive ids when applied, above those of the
// location; a refused date keeps the entry, an empty last line is dropped.
TEST_F(RehaVerlaufEditTest, TwoNewVisitsGetConsecutiveIdsWhenApplied)
{
    addRezept(QStringLiteral("RR00000001"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 17:30"));
    addVisit(QStringLiteral("BV00000005"), QStringLiteral("RR00000009"), QStringLiteral("2025-03-03 17:30"));
    TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28), 0, 3);
    EXPECT_EQ(d.LabelItemCount->text(), QStringLiteral("Teilnahmen: 1"));
    d.OstraDevDbGridBesuchsverlauf->setFocus();
    QTest::keyClick(d.OstraDevDbGridBesuchsverlauf, Qt::Key_Insert);
    ASSERT_TRUE(d.InsertMode());
    EXPECT_FALSE(d.OstraDevDbGridBesuchsverlauf->isEnabled());
    ASSERT_TRUE(d.DBEditDatum->hasFocus());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Datum ungültig: Zeitraum ist bereits abgerechnet");
        QTest::keyClicks(d.DBEditDatum, QStringLiteral("28.02.25"));
        QTest::keyClick(d.DBEditDatum, Qt::Key_Return);
    }
    EXPECT_EQ(d.ClientDataSetBesuchsverlaufEdit.State(), dsInsert);
    d.DBEditDatum->selectAll();
    QTest::keyClicks(d.DBEditDatum, QStringLiteral("05.03.25"));
    QTest::keyClick(d.DBEditDatum, Qt::Key_Return);
    QTest::keyClicks(d.DBEditDatum, QStringLiteral("04.03.2025"));
    d.DBEditBemerkung->setFocus();
    QTest::keyClicks(d.DBEditBemerkung, QStringLiteral("Knie "));
    QTest::keyClick(d.DBEditBemerkung, Qt::Key_Return);
    // Three rows, numbered by date; the next new line waits.
    EXPECT_EQ(d.LabelItemCount->text(), QStringLiteral("Teilnahmen: 3"));
    EXPECT_EQ(d.ClientDataSetBesuchsverlaufEdit.State(), dsInsert);
    EXPECT_TRUE(d.ButtonSave->isEnabled());
    EXPECT_TRUE(visits(QStringLiteral("RR00000001")).size() == 1);

    d.ButtonSave->click();
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-03 17:30|<NULL>"),
                           QStringLiteral("BV00000007 2025-03-04 00:00|Knie"),
                           QStringLiteral("BV00000006 2025-03-05 00:00|<NULL>")}));
    EXPECT_TRUE(d.FCNG);
    EXPECT_FALSE(d.ButtonSave->isEnabled());
    // Still adding: a fresh line waits after the reload.
    EXPECT_TRUE(d.InsertMode());
    EXPECT_EQ(d.ClientDataSetBesuchsverlaufEdit.State(), dsInsert);
    EXPECT_EQ(d.LabelItemCount->text(), QStringLiteral("Teilnahmen: 3"));
}

// A visit's date typed over the one shown as a user does (after a click, Ctrl+A, Home or End) is
// stored as the rule of every date field reads it, with the visit's time of day: never a time of
// 30.12.1899, never the old text with the new one inserted. A date that does not exist is refused
// and the visit keeps its date.
TEST_F(RehaVerlaufEditTest, AVisitDateTypedOverTheShownOneIsStoredAsTyped)
{
    const struct
    {
        TTypeFrom from;
        const char* typed;
        const char* stored;
        const char* refusal = nullptr;
        int at = 0;
    } cases[] = {
        {TTypeFrom::CtrlA, "7", "2025-03-07 17:30"},
        {TTypeFrom::CtrlA, "12", "2025-03-12 17:30"},
        {TTypeFrom::CtrlA, "06032025", "2025-03-06 17:30"},
        {TTypeFrom::Home, "06.03.2025", "2025-03-06 17:30"},
        {TTypeFrom::Home, "5", "2025-03-05 17:30"},
        {TTypeFrom::Click, "10", "2025-03-10 17:30", nullptr, 1},
        {TTypeFrom::CtrlA, "31022025", "2025-03-03 17:30", "„31.02.2025“ ist kein gültiges Datum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeFromName(c.from)) + " " + c.typed);
        onlyOneVisitStored();
        TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28));
        QWidget* datum = d.findChild<QWidget*>(QStringLiteral("DBEditDatum"));
        ASSERT_NE(datum, nullptr);
        ASSERT_TRUE(datum->isEnabled());
        {
            ScriptedDialogs dialogs;
            if (c.refusal)
                dialogs.Answer(mrOk, mtError, c.refusal);
            TypeIntoField(datum, c.from, QString::fromUtf8(c.typed), c.at);
            dialogs.VerifyAllUsed();
        }
        QTest::mouseClick(d.SpeedButtonEdit, Qt::LeftButton);
        if (d.ButtonSave->isEnabled())
            QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
        EXPECT_EQ(visits(QStringLiteral("RR00000001")),
                  QStringList{QStringLiteral("BV00000001 ") + QString::fromUtf8(c.stored) +
                              QStringLiteral("|<NULL>")});
    }
}

// Redating keeps a visit's id and time of day; Escape ends the edit, then closes and reports the
// written change.
TEST_F(RehaVerlaufEditTest, RedatedVisitKeepsItsTimeAndTheDialogReportsTheChange)
{
    addRezept(QStringLiteral("RR00000001"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 17:30"));
    bool changed = false;
    WhenModal<TFORM_DLG_REHAVERLAUF_EDIT>([](TFORM_DLG_REHAVERLAUF_EDIT& d) {
        EXPECT_FALSE(d.InsertMode());
        EXPECT_TRUE(d.DBEditDatum->isEnabled());
        d.DBEditDatum->setFocus();
        d.DBEditDatum->selectAll();
        QTest::keyClicks(d.DBEditDatum, QStringLiteral("06.03.2025"));
        QTest::keyClick(d.DBEditDatum, Qt::Key_Return);
        EXPECT_TRUE(d.ButtonSave->isEnabled());
        ScriptedDialogs dialogs;
        dialogs.Answer(mrCancel, "Änderungen übernehmen?");
        QTest::keyClick(d.OstraDevDbGridBesuchsverlauf, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        dialogs.Answer(mrYes, "Änderungen übernehmen?");
        QTest::keyClick(d.OstraDevDbGridBesuchsverlauf, Qt::Key_Escape);
    });
    changed = EditRehaVerlauf(QStringLiteral("RR00000001"), 1, 10, day(2025, 2, 28), 0, 2, true,
                              day(2025, 2, 1), true, true);
    EXPECT_TRUE(changed);
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-03-06 17:30|<NULL>")}));

    // Closed without writing: no change reported.
    WhenModal<TFORM_DLG_REHAVERLAUF_EDIT>([](TFORM_DLG_REHAVERLAUF_EDIT& d) { d.ButtonClose->click(); });
    EXPECT_FALSE(EditRehaVerlauf(QStringLiteral("RR00000001"), 1, 10, day(2025, 2, 28), 0, 2, true,
                                 day(2025, 2, 1), true, true));
}

// Funktionstraining takes as many visits as its period allows, whatever its stored count; without
// both ends of the period the count given stands. Reaching it ends adding.
TEST_F(RehaVerlaufEditTest, FunktionstrainingLimitComesFromTheApprovalPeriod)
{
    addRezept(QStringLiteral("FR00000001"),
              QStringLiteral("GueltigAb = '2025-01-06', GueltigBis = '2026-01-05', "
                             "DurchfuehrungProWoche = 2, Anzahl = 7"));
    TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(7, 0, 0, 2, day(2025, 1, 1), QStringLiteral("FR00000001"));
    EXPECT_EQ(d.FCNT, 104);
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET GueltigBis = NULL"));
    EXPECT_EQ(openEditor(7, 0, 0, 2, day(2025, 1, 1), QStringLiteral("FR00000001")).FCNT, 7);

    addRezept(QStringLiteral("RR00000001"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 17:30"));
    TFORM_DLG_REHAVERLAUF_EDIT& full = openEditor(1, 0);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Die verordnete Anzahl Teilnahmen wurde erreicht");
    full.SpeedButtonInsert->click();
    EXPECT_FALSE(full.InsertMode());
    EXPECT_TRUE(full.SpeedButtonEdit->isChecked());
    EXPECT_EQ(full.ClientDataSetBesuchsverlaufEdit.State(), dsBrowse);
}

// A visit up to the billed day is locked; only an administrator deletes, and the deletion takes the
// visit's signature with it.
TEST_F(RehaVerlaufEditTest, BilledVisitsAreLockedAndOnlyAnAdministratorDeletes)
{
    addRezept(QStringLiteral("RR00000001"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-02-28 17:30"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 17:30"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) VALUES "
                                  "('BV00000002', 1, 'x')"));
    TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28) + 0.75);
    TADOQuery& q = *d.ADOQueryBesuchsverlauf;
    TOstraDevDbGrid* grid = d.OstraDevDbGridBesuchsverlauf;
    grid->setFocus();
    q.First();
    EXPECT_FALSE(d.IsEditableRow());
    EXPECT_FALSE(d.DBEditDatum->isEnabled());
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(q.RecordCount(), 2);

    q.Last();
    EXPECT_TRUE(d.DBEditDatum->isEnabled());
    window->OstraBenutzerClass->b_istAdmin = false;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(q.RecordCount(), 2);
    window->OstraBenutzerClass->b_istAdmin = true;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, "Eintrag löschen?");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.Answer(mrYes, "Eintrag löschen?");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(d.LabelItemCount->text(), QStringLiteral("Teilnahmen: 1"));
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 2);
    d.ButtonSave->click();
    EXPECT_EQ(visits(QStringLiteral("RR00000001")),
              (QStringList{QStringLiteral("BV00000001 2025-02-28 17:30|<NULL>")}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf_dsig")), QStringLiteral("0"));
}

namespace {

// The next updates of visit BV00000002 fail as a lock wait timeout does on the server: the
// statement alone is undone, its transaction goes on.
struct TimedOutVisitUpdates
{
    explicit TimedOutVisitUpdates(int times)
    {
        DbTest::Conn().ExecSQL(QStringLiteral("CREATE TABLE tmp_timeouts (n INT) ENGINE=MyISAM"));
        DbTest::Conn().ExecSQL(QStringLiteral("INSERT INTO tmp_timeouts VALUES (%1)").arg(times));
        DbTest::Conn().ExecSQL(QStringLiteral(
            "CREATE TRIGGER tmp_timeout BEFORE UPDATE ON tab_besuchsverlauf FOR EACH ROW "
            "BEGIN IF NEW.Verlauf_ID = 'BV00000002' AND (SELECT n FROM tmp_timeouts) > 0 THEN "
            "UPDATE tmp_timeouts SET n = n - 1; "
            "SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = 1205, "
            "MESSAGE_TEXT = 'Lock wait timeout exceeded; try restarting transaction'; END IF; END"));
    }
    ~TimedOutVisitUpdates()
    {
        DbTest::Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS tmp_timeout"));
        DbTest::Conn().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS tmp_timeouts"));
    }
};

// A workstation that, with many rows written in its transaction, holds visit BV00000002 and asks
// for the row of RR00000001 once the session `other` waits for that visit: a deadlock, which the
// server breaks by undoing the lighter transaction, the other session's.
class DeadlockingWorkstation
{
public:
    ~DeadlockingWorkstation() { Join(); }

    void Start(unsigned long other)
    {
        DbTest::Conn().ExecSQL(QStringLiteral("CREATE TABLE tmp_ballast (n INT) ENGINE=InnoDB"));
        m_thread = std::thread([this, other] {
            TConnection c;
            c.Open(DbTest::Params());
            c.ExecSQL(QStringLiteral("START TRANSACTION"));
            c.ExecSQL(QStringLiteral("INSERT INTO tmp_ballast SELECT seq FROM seq_1_to_500"));
            c.ExecSQL(QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf WHERE Verlauf_ID = "
                                     "'BV00000002' FOR UPDATE"));
            m_holding = true;
            m_otherWaited = within10s([&] { return waitsForLock(c, other); });
            try {
                c.ExecSQL(QStringLiteral("SELECT Rezept_ID FROM tab_rezepte WHERE Rezept_ID = 'RR00000001' "
                                         "FOR UPDATE"));
                m_gotRezept = true;
            } catch (const EDatabaseError&) {
            }
            c.ExecSQL(QStringLiteral("ROLLBACK"));
        });
        within10s([this] { return bool(m_holding); });
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
        DbTest::Conn().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS tmp_ballast"));
    }
    // The other session waited for the visit, and this one got the prescription's row: the
    // server chose the other one to undo.
    bool OtherUndone() const { return m_otherWaited && m_gotRezept; }

private:
    std::thread m_thread;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_otherWaited{false};
    std::atomic<bool> m_gotRezept{false};
};

} // namespace

// A save whose transaction meets another workstation halfway (a deadlock, which undoes it on the
// server, or a lock wait timeout, which undoes the statement only) is written whole when tried
// again, or not at all with the reason and every change still in the list: the changes before the
// conflict are never lost while those after it are written on their own.
TEST_F(RehaVerlaufEditTest, AConflictHalfwayThroughASaveWritesAllChangesOrNone)
{
    addRezept(QStringLiteral("RR00000001"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-03 17:30"));
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-04 17:30"));
    addVisit(QStringLiteral("BV00000003"), QStringLiteral("RR00000001"), QStringLiteral("2025-03-05 17:30"));
    const QStringList before = visits(QStringLiteral("RR00000001"));
    const QStringList after = {QStringLiteral("BV00000001 2025-03-03 17:30|eins"),
                               QStringLiteral("BV00000002 2025-03-04 17:30|zwei"),
                               QStringLiteral("BV00000003 2025-03-05 17:30|drei")};
    struct Case
    {
        const char* name;
        bool deadlock;
        int timeouts;
        bool written;
    };
    const std::vector<Case> cases = {
        {"deadlock", true, 0, true},
        {"one lock wait timeout", false, 1, true},
        {"a lock wait timeout at every try", false, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conn().ExecSQL(QStringLiteral("UPDATE tab_besuchsverlauf SET Bemerkung = NULL"));
        TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28), 0, 3);
        writeAsThePage(d);
        TADOQuery& q = *d.ADOQueryBesuchsverlauf;
        for (const auto& [id, text] : {std::pair{"BV00000001", "eins"}, std::pair{"BV00000002", "zwei"},
                                       std::pair{"BV00000003", "drei"}}) {
            ASSERT_TRUE(q.Locate(QStringLiteral("Verlauf_ID"), QString::fromLatin1(id)));
            d.DBEditBemerkung->setFocus();
            QTest::keyClicks(d.DBEditBemerkung, QString::fromLatin1(text));
            QTest::keyClick(d.DBEditBemerkung, Qt::Key_Return);
        }
        ASSERT_EQ(d.ClientDataSetBesuchsverlaufEdit.ChangeCount(), 3);

        std::optional<TimedOutVisitUpdates> timeouts;
        if (c.timeouts > 0)
            timeouts.emplace(c.timeouts);
        DeadlockingWorkstation other;
        if (c.deadlock)
            other.Start(dm.ADOConnection.ThreadId());
        {
            ScriptedDialogs dialogs;
            if (!c.written)
                dialogs.Answer(mrOk, mtWarning,
                               "Die Verordnung wird gerade an einem anderen Arbeitsplatz bearbeitet.");
            d.ButtonSave->click();
            other.Join();
            dialogs.VerifyAllUsed();
        }
        EXPECT_EQ(other.OtherUndone(), c.deadlock);
        EXPECT_EQ(visits(QStringLiteral("RR00000001")), c.written ? after : before);
        if (c.written)
            continue;
        // Refused with every change kept: saved again once the other workstation is done.
        EXPECT_EQ(d.ClientDataSetBesuchsverlaufEdit.ChangeCount(), 3);
        timeouts.reset();
        d.ButtonSave->click();
        EXPECT_EQ(visits(QStringLiteral("RR00000001")), after);
    }
}

// Another workstation holds the prescription: "Übernehmen" is refused in German within seconds,
// and behind the message the list still shows what is stored (a visit posted with Enter but not
// stored marked "*"); what was typed stays in the fields, closing asks before it is lost, and
// "Übernehmen" writes it once the other workstation is done.
TEST_F(RehaVerlaufEditTest, ARefusedSaveKeepsTheEntryInTheFieldsAndTheListAsStored)
{
    const struct
    {
        const char* name;
        bool insert;
        bool postedFirst;
        QStringList before;
        QStringList after;
        QStringList stored;
    } cases[] = {
        {"a new visit",
         true,
         false,
         {"Teilnahmen: 1", "1|03.03.2025|"},
         {"Teilnahmen: 2", "1|03.03.2025|", "2|05.03.2025|Knie"},
         {"BV00000001 2025-03-03 17:30|<NULL>", "BV00000002 2025-03-05 00:00|Knie"}},
        {"a new visit after one posted with Enter",
         true,
         true,
         {"Teilnahmen: 2", "1|03.03.2025|", "*2|04.03.2025|"},
         {"Teilnahmen: 3", "1|03.03.2025|", "2|04.03.2025|", "3|05.03.2025|Knie"},
         {"BV00000001 2025-03-03 17:30|<NULL>", "BV00000002 2025-03-04 00:00|<NULL>",
          "BV00000003 2025-03-05 00:00|Knie"}},
        {"a visit redated",
         false,
         false,
         {"Teilnahmen: 1", "1|03.03.2025|"},
         {"Teilnahmen: 1", "1|05.03.2025|Knie"},
         {"BV00000001 2025-03-05 17:30|Knie"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onlyOneVisitStored();
        TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28), 0, 3);
        writeAsThePage(d);
        if (c.insert) {
            QTest::mouseClick(d.OstraDevDbGridBesuchsverlauf->viewport(), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
            ASSERT_TRUE(d.DBEditDatum->hasFocus());
        }
        if (c.postedFirst) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("04032025"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        TypeOver(d.DBEditDatum, TTypeOver::CtrlA, QStringLiteral("05032025"));
        QTest::mouseClick(d.DBEditBemerkung, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Knie"));
        EXPECT_EQ(listed(d), c.before);
        {
            THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
            TRefusalExpected refusal(VerordnungGesperrtText());
            QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
            refusal.Verify();
        }
        EXPECT_EQ(listed(d), c.before);
        EXPECT_EQ(d.DBEditDatum->text(), QStringLiteral("05.03.2025"));
        EXPECT_EQ(d.DBEditBemerkung->text(), QStringLiteral("Knie"));
        EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 1);
        EXPECT_FALSE(d.FCNG);
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrCancel, mtConfirmation, "Änderungen übernehmen?");
            QTest::mouseClick(d.ButtonClose, Qt::LeftButton);
        }
        EXPECT_TRUE(d.isVisible());

        QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
        EXPECT_EQ(visits(QStringLiteral("RR00000001")), c.stored);
        EXPECT_EQ(listed(d), c.after);
        EXPECT_TRUE(d.FCNG);
    }
}

// A new visit whose save was refused, given up with Escape, leaves nothing to apply: "Übernehmen"
// is off and "Schließen" closes without asking.
TEST_F(RehaVerlaufEditTest, ARefusedNewVisitGivenUpLeavesNothingToApply)
{
    onlyOneVisitStored();
    TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28), 0, 3);
    writeAsThePage(d);
    QTest::mouseClick(d.OstraDevDbGridBesuchsverlauf->viewport(), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    TypeOver(d.DBEditDatum, TTypeOver::CtrlA, QStringLiteral("05032025"));
    {
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
        TRefusalExpected refusal(VerordnungGesperrtText());
        QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
        refusal.Verify();
    }
    EXPECT_EQ(d.DBEditDatum->text(), QStringLiteral("05.03.2025"));
    EXPECT_TRUE(d.ButtonSave->isEnabled());
    QTest::mouseClick(d.DBEditBemerkung, Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.ButtonSave->isEnabled());
    EXPECT_EQ(listed(d), (QStringList{QStringLiteral("Teilnahmen: 1"), QStringLiteral("1|03.03.2025|")}));
    QTest::mouseClick(d.ButtonClose, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(visits(QStringLiteral("RR00000001")).size(), 1);
}

// Escape while a date is being typed gives the typing up, as in every date field: the field shows
// its date again and what is saved after keeps it, whether a visit was being redated or added.
TEST_F(RehaVerlaufEditTest, EscapeGivesUpADateBeingTyped)
{
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "adding" : "redating");
        onlyOneVisitStored();
        TFORM_DLG_REHAVERLAUF_EDIT& d = openEditor(10, day(2025, 2, 28));
        if (insert) {
            QTest::mouseClick(d.OstraDevDbGridBesuchsverlauf->viewport(), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
        }
        TypeOver(d.DBEditDatum, TTypeOver::CtrlA, QStringLiteral("1"));
        ASSERT_TRUE(d.DBEditDatum->EntryActive());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.DBEditDatum->hasFocus());
        EXPECT_EQ(d.DBEditDatum->text(), insert ? QString() : QStringLiteral("03.03.2025"));
        if (d.ButtonSave->isEnabled())
            QTest::mouseClick(d.ButtonSave, Qt::LeftButton);
        EXPECT_EQ(visits(QStringLiteral("RR00000001")),
                  QStringList{QStringLiteral("BV00000001 2025-03-03 17:30|<NULL>")});
        EXPECT_EQ(listed(d), (QStringList{QStringLiteral("Teilnahmen: 1"), QStringLiteral("1|03.03.2025|")}));
    }
}
