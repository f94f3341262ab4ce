// Duplicating a Rehasport or Funktionstraining prescription for a changed provider IK.
#include "customers/record/rezeptduplikationhook.h"
#include "prescriptions/form_dlg_rezeptduplikation.h"
#include "rezeptfixture.h"

#include <QPushButton>

namespace {

// Checks the dialog that copies a prescription: a test stores a source and its visits, loads the
// source with Load_SRC_Rezept, triggers the duplicate button and reads the new row back through
// NewRezeptID. Loading must succeed before the button is used, and the new id is read once the
// dialog has been accepted. The main rule under test is the unit count of the copy, which for RR
// prescriptions is the source's count less the attended visits. The last test takes the same path
// through the hook used by the customer record.
class RezeptDuplikationTest : public RezeptPageTest
{
protected:
    // Adds one visit per entry, on consecutive days from 1 February 2025, so a list may hold at
    // most 28. The visit id is built from the last two digits of the prescription and the index:
    // the first visit of RR00000001 is BV01000000. Two prescriptions ending in the same two digits
    // would therefore produce the same visit ids.
    static void addVisits(const QString& id, const QList<int>& leistungen)
    {
        for (int n = 0; n < leistungen.size(); ++n)
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                               "Leistung) VALUES ('BV%1', 1, '%2', '2025-02-%3 10:00:00', %4)")
                    .arg(id.right(2) + QString::number(n).rightJustified(6, QLatin1Char('0')), id)
                    .arg(n + 1, 2, 10, QLatin1Char('0'))
                    .arg(leistungen[n]));
    }
    // MAX compares the ids as text, which matches their numeric order because the numbers are
    // zero-padded to one width. The second percent sign is no placeholder for arg and remains as
    // the LIKE wildcard.
    static QString newestId(const QString& prefix)
    {
        return value(
            QStringLiteral("SELECT MAX(Rezept_ID) FROM tab_rezepte WHERE Rezept_ID LIKE '%1%'").arg(prefix));
    }
};

} // namespace

TEST_F(RezeptDuplikationTest, CopyStartsNewWithTheUnitsLeft)
{
    addIK(7, 1, 1);
    // The source sets columns that the copy must reset, such as completion, correction,
    // termination and prices, along with some it must keep, such as the end of validity and the
    // diagnosis.
    addRezept(QStringLiteral("RR00000001"),
              QStringLiteral(
                  "FormVersion = 2, IK_lfd = 7, Anzahl = 50, EinheitenUndLaufzeit = 1, GueltigAb = "
                  "'2025-01-01', GueltigBis = '2026-06-30', istFertig = 1, FertigDatum = '2025-03-01', "
                  "korrigiert = 1, AbgebrochenAm = '2025-03-01', AR = 2, AR1_Datum = '2025-02-10 08:00:00', "
                  "BN1 = 'B1', RN = 'R9', RezeptwertGesamt1 = 12.5, Rezeptwert = 99.95, "
                  "ErfassungDatum = '2025-01-02 09:30:00', Diagnose1 = 'Rücken'"));
    // Twelve attended visits and two absences (no counted service).
    addVisits(QStringLiteral("RR00000001"), {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 0, 0});

    TFORM_DLG_Rezeptduplikation dialog;
    ASSERT_TRUE(
        dialog.Load_SRC_Rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("Mann, Max"), rdmIKChange));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rezeptduplikation - Mann, Max"));
    // The label is looked up by its object name, which yields null if the name changes, hence the
    // check before it is used.
    auto* vm = dialog.findChild<QLabel*>(QStringLiteral("DBText_Anzahl"));
    ASSERT_NE(vm, nullptr);
    // 50 units less the 12 attended visits; the two entries with Leistung 0 do not count.
    EXPECT_EQ(vm->text(), QStringLiteral("38"));

    QTest::mouseClick(dialog.Button_Duplicate_VO, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const QString id = dialog.NewRezeptID();
    ASSERT_TRUE(id.startsWith(QLatin1String("RR")));
    ASSERT_NE(id, QStringLiteral("RR00000001"));
    // CONCAT_WS skips NULL arguments, so the columns expected to be NULL are turned into '-'.
    // Otherwise they would drop out of the row and the remaining values would move up.
    const QString row = value(
        QStringLiteral(
            "SELECT CONCAT_WS('|', Anzahl, EinheitenUndLaufzeit, IK_lfd, istFertig, IFNULL(FertigDatum, "
            "'-'), korrigiert, "
            "IFNULL(AbgebrochenAm, '-'), AR, IFNULL(AR1_Datum, '-'), IFNULL(BN1, '-'), IFNULL(RN, '-'), "
            "IFNULL(RezeptwertGesamt1, '-'), IFNULL(Rezeptwert, '-'), ErfassungDatum, GueltigBis, Diagnose1, "
            "Kunden_ID) "
            "FROM tab_rezepte WHERE Rezept_ID = '%1'")
            .arg(id));
    // The copy has 38 units, no IK reference and no trace of completion, correction or
    // termination. Its entry date is new instead of the source's 2 January, while validity,
    // diagnosis and customer are carried over.
    EXPECT_EQ(row,
              QStringLiteral("38|5|0|0|-|0|-|0|-|-|-|-|-|2025-03-12 00:00:00|2026-06-30|Rücken|KN00000001"));
    // The source is untouched, and the id's reservation is gone.
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Anzahl"), QStringLiteral("50"));
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "istFertig"), QStringLiteral("1"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE ID_in_Tabellen = '%1'").arg(id)),
        QStringLiteral("0"));
}

// A visit checked in at another workstation while the dialog is open counts as well: the copy
// takes the units left when it is stored, not those shown when the dialog opened.
TEST_F(RezeptDuplikationTest, AVisitCheckedInMeanwhileLeavesOneUnitLess)
{
    addIK(7, 1, 1);
    addRezept(
        QStringLiteral("RR00000001"),
        QStringLiteral("FormVersion = 2, IK_lfd = 7, Anzahl = 50, EinheitenUndLaufzeit = 1, GueltigAb = "
                       "'2025-01-01', GueltigBis = '2026-06-30'"));
    TFORM_DLG_Rezeptduplikation dialog;
    ASSERT_TRUE(
        dialog.Load_SRC_Rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("Mann, Max"), rdmIKChange));
    // No visit exists yet, so the dialog opens with the full 50 units.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("DBText_Anzahl"))->text(), QStringLiteral("50"));
    {
        // A separate connection plays the other workstation. The block closes it again before the
        // button is clicked.
        TConnection other;
        other.Open(Params());
        other.ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                           "Leistung) VALUES ('BV00000001', 1, 'RR00000001', '2025-02-03 10:00', 2)"));
    }
    QTest::mouseClick(dialog.Button_Duplicate_VO, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // 50 less the one visit added after loading. A copy that reused the number on display would
    // store 50.
    EXPECT_EQ(rezeptValue(dialog.NewRezeptID(), "Anzahl"), QStringLiteral("49"));
    EXPECT_EQ(rezeptValue(dialog.NewRezeptID(), "EinheitenUndLaufzeit"), QStringLiteral("5"));
}

// EinheitenUndLaufzeit starts as 1 in each case and becomes 5 only where units were deducted, so
// the pair tells a reduced count from one that was kept.
TEST_F(RezeptDuplikationTest, UnitsLeftDependOnKindAndVisits)
{
    const struct
    {
        const char* id;
        int anzahl;
        QList<int> visits;
        const char* expected; // Anzahl|EinheitenUndLaufzeit of the copy
    } cases[] = {
        {"RR00000010", 50, {}, "50|1"},            // nothing attended: unchanged
        {"RR00000020", 3, {2, 2, 2, 2, 2}, "0|5"}, // more visits than units: none left, never below 0
        {"FR00000010", 20, {2, 2, 2}, "20|1"},     // Funktionstraining keeps its count
    };
    for (const auto& c : cases) {
        // Sources and copies of earlier rounds stay in the table, so each copy is looked up by the
        // id its own dialog reports.
        const QString id = QString::fromLatin1(c.id);
        addRezept(id, QStringLiteral("FormVersion = 2, Anzahl = %1, EinheitenUndLaufzeit = 1").arg(c.anzahl));
        addVisits(id, c.visits);
        TFORM_DLG_Rezeptduplikation dialog;
        ASSERT_TRUE(dialog.Load_SRC_Rezept(id, 1, QStringLiteral("Mann, Max"), rdmIKChange));
        // Calls the click handler directly; no mouse event is needed to reach the same code.
        dialog.Button_Duplicate_VOClick();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.id;
        EXPECT_EQ(
            value(QStringLiteral("SELECT CONCAT(Anzahl, '|', EinheitenUndLaufzeit) FROM tab_rezepte WHERE "
                                 "Rezept_ID = '%1'")
                      .arg(dialog.NewRezeptID())),
            QString::fromLatin1(c.expected))
            << c.id;
    }
}

TEST_F(RezeptDuplikationTest, MissingSourceAndFailedInsert)
{
    TFORM_DLG_Rezeptduplikation missing;
    EXPECT_FALSE(
        missing.Load_SRC_Rezept(QStringLiteral("RR00000009"), 1, QStringLiteral("Mann, Max"), rdmIKChange));
    // An id containing quotes is handled like any unknown id: loading returns false.
    EXPECT_FALSE(missing.Load_SRC_Rezept(QStringLiteral("RR00000009\" OR \"1"), 1, QString(), rdmIKChange));

    // This is the only prescription in the table, which the counts of 1 and 2 below rely on.
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 2, Anzahl = 50"));
    TFORM_DLG_Rezeptduplikation dialog;
    ASSERT_TRUE(
        dialog.Load_SRC_Rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("Mann, Max"), rdmIKChange));
    // The insert is refused by the server: the user is told and the dialog stays open.
    Conn().ExecSQL(QStringLiteral("CREATE TRIGGER refuse_rezepte BEFORE INSERT ON tab_rezepte FOR EACH ROW "
                                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'abgelehnt'"));
    {
        // The answer is scripted before the click, since the message appears while the handler is
        // still running.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Die Verordnung konnte nicht angelegt werden!");
        dialog.Button_Duplicate_VOClick();
        dialogs.VerifyAllUsed();
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QStringLiteral("1"));
    // The reservation of the new id must also be released when the insert fails, or it would be
    // left behind in the lock table.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    // Once the trigger is gone the same dialog can try again without loading the source anew,
    // which shows that the failure left it usable.
    Conn().ExecSQL(QStringLiteral("DROP TRIGGER refuse_rezepte"));
    dialog.Button_Duplicate_VOClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QStringLiteral("2"));
}

// Goes through the registered function instead of creating the dialog itself. It returns the id of
// the copy, or an empty string if there is none.
TEST_F(RezeptDuplikationTest, RecordHookCreatesTheCopy)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 2, Anzahl = 50"));
    // The hook must be filled before it is called, so the test stops here if nothing is
    // registered.
    ASSERT_TRUE(bool(RezeptDuplikation().Duplicate));
    // No modal step is prepared for this call: a missing source has to return without waiting for
    // input.
    EXPECT_EQ(
        RezeptDuplikation().Duplicate(nullptr, QStringLiteral("RR00000009"), 1, QStringLiteral("Mann, Max")),
        QString());
    // Prepared before the call, because Duplicate blocks until the dialog is closed.
    WhenModal<TFORM_DLG_Rezeptduplikation>(
        [](TFORM_DLG_Rezeptduplikation& d) { d.Button_Duplicate_VO->click(); });
    const QString id =
        RezeptDuplikation().Duplicate(nullptr, QStringLiteral("RR00000001"), 1, QStringLiteral("Mann, Max"));
    EXPECT_EQ(id, newestId(QStringLiteral("RR")));
    // If no copy were made, the source itself would be the newest RR id, and the comparison above
    // could not tell the difference.
    EXPECT_NE(id, QStringLiteral("RR00000001"));
}
