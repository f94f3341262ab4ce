// The participant assignment of a course date, on the database, also from two workstations.
#include "cellpaint.h"
#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/kursdb.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "coursefixture.h"
#include "platform/adoquery.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"
#include "support/workerworkstation.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Shared by the fixture and by the worker test at the end, which runs in processes of its own and
// must name the same interval.
const QString Kurs = QStringLiteral("KL00000001");
const QString Dienstag = QStringLiteral("TM00000001");

// A course of 15 places with a Tuesday interval from 3 March 2026; today is Tuesday 10 March.
class TeilnehmerTest : public CourseTest
{
protected:
    // The clock is pinned because the dialog shows the date of the current week, 10 March, and
    // gives new participants that day as their start.
    void SetUp() override
    {
        CourseTest::SetUp();
        LoadSeed(); // the names of the prescription kinds
        setToday(QStringLiteral("2026-03-10"));
        kurs(Kurs, 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        serie(Dienstag, 1, Kurs, QStringLiteral("2026-03-03"), 600);
    }

    // Opens the dialog on the fixture's course and interval. Passing a connection of one's own
    // makes the dialog act as a second workstation.
    std::unique_ptr<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN> open(TConnection* c = nullptr)
    {
        auto dlg = std::make_unique<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN>(nullptr, c);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns the dialog.
        EXPECT_TRUE(dlg->Load_KursAndIntervall(1, true, Kurs, Dienstag, 1, true, false, false, true));
        dlg->show();
        return dlg;
    }
    static void kategorie(TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg, int kind)
    {
        // Looks the entry up by its stored kind, because the position differs: the list shows kind
        // 2 before kind 1. Kind 0 is the placeholder entry. Changing the index is what loads the
        // customers.
        const int index = dlg.ComboBox_Kategorie->findData(kind);
        ASSERT_GE(index, 0);
        dlg.ComboBox_Kategorie->setCurrentIndex(index);
    }
    // Chooses customer and service as the user does and presses "Hinzufügen >>".
    static void add(TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg, const QString& kunde, const QString& rezept)
    {
        // The customer has to be located first: the services query follows the current customer,
        // so the prescription can be found only after that.
        ASSERT_TRUE(dlg.ADOQuery_Kurs_Kunden->Locate(QStringLiteral("Kunden_ID"), kunde));
        ASSERT_TRUE(dlg.ADOQuery_Kunde_Leistungen->Locate(QStringLiteral("Rezept_ID"), rezept));
        ASSERT_TRUE(dlg.Button_Hinzufuegen->isEnabled());
        QTest::mouseClick(dlg.Button_Hinzufuegen, Qt::LeftButton);
    }
    // Reads the participants as displayed, in the order of the list, for example "Bauer,
    // Bert|RR00000003". Rows added but not yet saved are included.
    static QStringList teilnehmer(TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg)
    {
        QStringList out;
        TClientDataSet& list = dlg.ClientDataSet_Kursteilnehmer;
        for (int row = 0; row < list.RecordCount(); ++row)
            out << list.RowDisplayText(row, list.FieldByName(QStringLiteral("Kunde"))) + QLatin1Char('|') +
                       list.RowDisplayText(row, list.FieldByName(QStringLiteral("RKV_ID")));
        return out;
    }
    // The free places of the current date, which are the 15 places less the participants. Pending
    // additions and removals count at once, and the number may go below zero.
    static int afp(TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg)
    {
        return dlg.ADOQuery_Kursintervalle.FieldByName(QStringLiteral("AFP")).AsInteger();
    }
    static bool afpRed(TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg)
    {
        // RecNo counts from 1 and the grid rows from 0. Column 4 is where the free places are
        // painted.
        return CellTextIsRed(*dlg.OstraDevDbGrid_Kursintervalle, dlg.ADOQuery_Kursintervalle.RecNo() - 1, 4);
    }
    // `n` customers, each with an open Rehasport prescription assigned to the interval.
    static void belegt(int n)
    {
        // Numbers start at 101, so i = 1 gives KN00000101 and RR00000101 and leaves the low
        // numbers free for the customers a test adds itself. Two-digit names keep their order when
        // sorted as text.
        for (int i = 1; i <= n; ++i) {
            const QString k = QStringLiteral("KN%1").arg(100 + i, 8, 10, QLatin1Char('0'));
            const QString r = QStringLiteral("RR%1").arg(100 + i, 8, 10, QLatin1Char('0'));
            kunde(k, 1, QStringLiteral("Teil"), QStringLiteral("Nehmer %1").arg(i, 2, 10, QLatin1Char('0')));
            rezept(r, 1, k, 1, 20);
            zuordnung(r, 1, Dienstag, QStringLiteral("2026-03-03"));
        }
    }
    static QStringList zuordnungen()
    {
        // The stored state, read past the dialog. A missing end comes out as "-", and the sorting
        // makes the result comparable as a list.
        return rows(
            QStringLiteral("SELECT RKV_ID, GueltigAb, IFNULL(GueltigBis,'-') FROM tab_kurse_zuordnungen "
                           "ORDER BY RKV_ID, GueltigAb"));
    }
};

// Covers both ways to add somebody twice: through another prescription while the first is still
// unsaved, and through the prescription already stored. Both are refused with a message that names
// the customer.
TEST_F(TeilnehmerTest, ACustomerIsListedOnceADateWhicheverPrescription)
{
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
    rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 20);
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000001"), 1, 10);
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Bauer"));
    rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000002"), 1, 20);
    zuordnung(QStringLiteral("RR00000003"), 1, Dienstag, QStringLiteral("2026-03-03"));

    ScriptedDialogs dialogs;
    auto dlg = open();
    EXPECT_EQ(teilnehmer(*dlg), QStringList{QStringLiteral("Bauer, Bert|RR00000003")});
    kategorie(*dlg, 1);
    add(*dlg, QStringLiteral("KN00000001"), QStringLiteral("RR00000001"));
    EXPECT_TRUE(dlg->DataChanged);
    // While changes are pending the user cannot move to another date, which would leave open where
    // they belong. Saving enables the grid again.
    EXPECT_FALSE(dlg->OstraDevDbGrid_Kursintervalle->isEnabled());
    // Queued in the order of the two additions that follow.
    dialogs.Answer(mrOk, "Muster, Anna ist dieser Kursdurchführung bereits zugewiesen")
        .Answer(mrOk, "Bauer, Bert ist dieser Kursdurchführung bereits zugewiesen");
    add(*dlg, QStringLiteral("KN00000001"), QStringLiteral("RR00000002"));
    add(*dlg, QStringLiteral("KN00000002"), QStringLiteral("RR00000003"));
    EXPECT_EQ(teilnehmer(*dlg), (QStringList{QStringLiteral("Bauer, Bert|RR00000003"),
                                             QStringLiteral("Muster, Anna|RR00000001")}));
    EXPECT_EQ(dlg->Label_Leistung->text(), QStringLiteral("VO Rehasport"));

    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    // The new assignment starts on the date shown, 10 March, and has no end; the earlier one keeps
    // its start of 3 March.
    EXPECT_EQ(zuordnungen(), (QStringList{QStringLiteral("RR00000001|2026-03-10|-"),
                                          QStringLiteral("RR00000003|2026-03-03|-")}));
    EXPECT_TRUE(dlg->RefreshOnClose);
    EXPECT_FALSE(dlg->DataChanged);
    EXPECT_TRUE(dlg->OstraDevDbGrid_Kursintervalle->isEnabled());
}

// The number of places is a guide and not a limit: the 16th participant goes in without a
// question, and the display alone shows the overbooking.
TEST_F(TeilnehmerTest, AFullDateTakesOneMoreAndShowsMinusOneInRed)
{
    belegt(15);
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
    rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 20);
    ScriptedDialogs dialogs;
    auto dlg = open();
    // 15 places and 15 participants. Zero free places is already painted red, not just a negative
    // number.
    EXPECT_EQ(afp(*dlg), 0);
    EXPECT_TRUE(afpRed(*dlg));
    kategorie(*dlg, 1);
    add(*dlg, QStringLiteral("KN00000001"), QStringLiteral("RR00000001"));
    EXPECT_EQ(afp(*dlg), -1);
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    // Read back from the database, not the value set while adding.
    EXPECT_TRUE(dlg->ADOQuery_Kursintervalle.FieldByName(QStringLiteral("TmpAFP")).IsNull());
    EXPECT_EQ(afp(*dlg), -1);
    EXPECT_TRUE(afpRed(*dlg));
    // The 15 from belegt() and the one added.
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 16);
    // ScriptedDialogs records the texts shown, so an empty list proves that no message came up on
    // the way.
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// Only the assignment shown goes, found by its start; an earlier period of the same prescription
// stays. A changed end is written to that one row as well.
TEST_F(TeilnehmerTest, RemovingAndChangingTouchOnlyTheAssignmentShown)
{
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
    rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 20);
    // Both customers get a period that ended in February and an open one from March on the same
    // interval. Prescription and interval are equal in both rows, so the start is what tells them
    // apart.
    zuordnung(QStringLiteral("RR00000001"), 1, Dienstag, QStringLiteral("2026-01-06"),
              QStringLiteral("2026-02-24"));
    zuordnung(QStringLiteral("RR00000001"), 1, Dienstag, QStringLiteral("2026-03-03"));
    kunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Bert"), QStringLiteral("Bauer"));
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20);
    zuordnung(QStringLiteral("RR00000002"), 1, Dienstag, QStringLiteral("2026-01-06"),
              QStringLiteral("2026-02-24"));
    zuordnung(QStringLiteral("RR00000002"), 1, Dienstag, QStringLiteral("2026-03-03"));

    ScriptedDialogs dialogs;
    auto dlg = open();
    TClientDataSet& list = dlg->ClientDataSet_Kursteilnehmer;
    // Locate makes the row current, and the edit as well as the later removal act on the current
    // row.
    ASSERT_TRUE(list.Locate(QStringLiteral("RKV_ID"), QStringLiteral("RR00000002")));
    list.Edit();
    // The end of 31 March lies after the 10th, so the customer stays a participant of the date
    // shown.
    list.FieldByName(QStringLiteral("GueltigBis")).SetAsDateTime(EncodeDate(2026, 3, 31));
    list.Post();
    ASSERT_TRUE(list.Locate(QStringLiteral("RKV_ID"), QStringLiteral("RR00000001")));
    dialogs.Answer(mrYes, "Soll der Teilnehmer aus dem Kurs entfernt werden?");
    QTest::mouseClick(dlg->Button_Entfernen, Qt::LeftButton);
    // Two took part and one was removed: 15 - 1 = 14. The changed end does not alter the count.
    EXPECT_EQ(afp(*dlg), 14);
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    // One save carried out both changes: the removed customer's March row is gone, the other one's
    // has its new end, and the two rows from January are as they were.
    EXPECT_EQ(zuordnungen(), (QStringList{QStringLiteral("RR00000001|2026-01-06|2026-02-24"),
                                          QStringLiteral("RR00000002|2026-01-06|2026-02-24"),
                                          QStringLiteral("RR00000002|2026-03-03|2026-03-31")}));
    EXPECT_EQ(teilnehmer(*dlg), QStringList{QStringLiteral("Bauer, Bert|RR00000002")});
}

// Two ways of not saving: the discard button, which leaves the dialog open with its old list, and
// closing with a "no" to the question about saving.
TEST_F(TeilnehmerTest, DiscardingAndClosingKeepTheDatabaseAsItWas)
{
    belegt(2);
    ScriptedDialogs dialogs;
    auto dlg = open();
    dialogs.Answer(mrYes, "Soll der Teilnehmer").Answer(mrYes, "Soll der Teilnehmer");
    QTest::mouseClick(dlg->Button_Entfernen, Qt::LeftButton);
    // Works without choosing a row again, as after a removal the next participant is the current
    // one.
    QTest::mouseClick(dlg->Button_Entfernen, Qt::LeftButton);
    EXPECT_TRUE(teilnehmer(*dlg).isEmpty());
    QTest::mouseClick(dlg->Button_Verwerfen, Qt::LeftButton);
    EXPECT_EQ(teilnehmer(*dlg).size(), 2);
    // Back to 15 - 2 = 13, so discarding restores the count along with the list.
    EXPECT_EQ(afp(*dlg), 13);
    EXPECT_FALSE(dlg->DataChanged);

    // The first answer is for the removal, the second for the question that closing asks while
    // changes are pending.
    dialogs.Answer(mrYes, "Soll der Teilnehmer").Answer(mrNo, "Änderungen speichern?");
    QTest::mouseClick(dlg->Button_Entfernen, Qt::LeftButton);
    QTest::mouseClick(dlg->Button_Schliessen, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    // The result is mrOk although nothing was saved, so it does not tell a caller whether there
    // was a change.
    EXPECT_EQ(dlg->result(), mrOk);
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 2);
}

// One rule decides which records are open: a category's count, its customers and each
// customer's services agree.
TEST_F(TeilnehmerTest, CategoryCountsCustomersAndServicesAgree)
{
    // Each row is a customer with the record that makes them count or not. The callback gets the
    // customer's ID and runs after the customer has been inserted, as the record refers to it.
    const struct
    {
        const char* kunde;
        const char* name;
        bool aktiv;
        std::function<void(const QString&)> record;
    } table[] = {
        {"KN00000001", "Anna", true, [](const QString& k) { rezept("RR00000001", 1, k, 1, 20); }},
        {"KN00000002", "Bert", true,
         [](const QString& k) { rezept("RR00000002", 1, k, 1, 20, QString(), 1); }},
        {"KN00000003", "Cora", true,
         [](const QString& k) { rezept("RR00000003", 1, k, 1, 20, QString(), 0, "2026-02-01 10:00:00"); }},
        {"KN00000004", "Dora", true,
         [](const QString& k) { rezept("RR00000004", 1, k, 1, 20, "2026-03-09"); }},
        {"KN00000005", "Emil", true,
         [](const QString& k) {
             // Three units prescribed and three visits made: nothing is left, so the prescription
             // no longer counts as open.
             rezept("RR00000005", 1, k, 1, 3);
             besuche("RR00000005", 1, 3, "2026-02-02");
         }},
        {"KN00000006", "Fritz", true,
         [](const QString& k) { rezept("FR00000006", 1, k, 2, 20, "2026-03-10"); }},
        {"KN00000007", "Gina", true, [](const QString& k) { vertrag("VG00000007", 1, k, "2026-01-01"); }},
        {"KN00000008", "Hans", true,
         [](const QString& k) { vertrag("VG00000008", 1, k, "2025-01-01", "2026-03-09"); }},
        {"KN00000009", "Ida", true,
         [](const QString& k) { vertrag("VG00000009", 1, k, "2025-01-01", "2026-03-10"); }},
        {"KN00000010", "Jörg", false, [](const QString& k) { rezept("RR00000010", 1, k, 1, 20); }},
        {"KN00000011", "Karl", true, [](const QString& k) { vertrag("VG00000011", 1, k, QString()); }},
        {"KN00000012", "Lena", true,
         [](const QString& k) {
             // One open prescription and one with the flag that rules Bert out. Lena must
             // therefore count once and show just the first of the two.
             rezept("RR00000012", 1, k, 1, 20);
             rezept("RR00000013", 1, k, 1, 20, QString(), 1);
         }},
    };
    for (const auto& row : table) {
        // The names go through UTF-8 because of Jörg; the IDs are plain ASCII.
        kunde(QLatin1String(row.kunde), 1, QString::fromUtf8(row.name), QStringLiteral("Test"), row.aktiv);
        row.record(QLatin1String(row.kunde));
    }
    ScriptedDialogs dialogs;
    auto dlg = open();
    QStringList kategorien;
    for (int i = 0; i < dlg->ComboBox_Kategorie->count(); ++i)
        kategorien << dlg->ComboBox_Kategorie->itemText(i);
    // The numbers count customers: Fritz for kind 2, Anna and Lena for kind 1, Gina and Ida for
    // the contracts. An end on 10 March still counts and one on 9 March does not; the inactive
    // Jörg and the contract without a start are left out.
    EXPECT_EQ(kategorien, (QStringList{QStringLiteral("--- Kundenkategorie auswählen ---"),
                                       QStringLiteral("Funktionstraining (1)"),
                                       QStringLiteral("Rehabilitationssport (2)"),
                                       QStringLiteral("Vertragskunden (2)")}));
    const struct
    {
        int kind;
        QStringList kunden;
        QStringList leistungen;
    } expected[] = {
        {1,
         {QStringLiteral("Test, Anna"), QStringLiteral("Test, Lena")},
         {QStringLiteral("RR00000001"), QStringLiteral("RR00000012")}},
        {2, {QStringLiteral("Test, Fritz")}, {QStringLiteral("FR00000006")}},
        {4,
         {QStringLiteral("Test, Gina"), QStringLiteral("Test, Ida")},
         {QStringLiteral("VG00000007"), QStringLiteral("VG00000009")}},
    };
    // Compares the lists behind the counts above. They are written out by hand, so an error shared
    // by count and list would still be noticed.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.kind);
        kategorie(*dlg, e.kind);
        TADOQuery& kunden = *dlg->ADOQuery_Kurs_Kunden;
        QStringList names, services;
        // Moving to a customer brings up that customer's services, so the inner loop has to run at
        // each stop of the outer one and not after it.
        for (kunden.First(); !kunden.Eof(); kunden.Next()) {
            names << kunden.FieldByName(QStringLiteral("Kunde")).AsString();
            TADOQuery& l = *dlg->ADOQuery_Kunde_Leistungen;
            for (l.First(); !l.Eof(); l.Next())
                services << l.FieldByName(QStringLiteral("Rezept_ID")).AsString();
        }
        EXPECT_EQ(names, e.kunden);
        EXPECT_EQ(services, e.leistungen);
    }
    // The search narrows the list.
    kategorie(*dlg, 1);
    // The search ignores case and matches part of a name: "len" keeps Lena and drops Anna.
    dlg->Edit_Suche->setText(QStringLiteral("len"));
    EXPECT_EQ(dlg->ADOQuery_Kurs_Kunden->RecordCount(), 1);

    // A location without open records.
    kurs(QStringLiteral("KL00000002"), 2, QStringLiteral("Nord"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000002"), 2, QStringLiteral("KL00000002"), QStringLiteral("2026-03-03"), 600);
    // Built directly because open() is tied to location 1 and the fixture's course. It need not be
    // shown, since only the entries of the box are read.
    TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN other;
    other.Load_KursAndIntervall(2, true, QStringLiteral("KL00000002"), QStringLiteral("TM00000002"), 0, true,
                                false, false, true);
    // A single entry is left, the placeholder with another wording. The ASSERT protects the access
    // to entry 0 below.
    ASSERT_EQ(other.ComboBox_Kategorie->count(), 1);
    EXPECT_EQ(other.ComboBox_Kategorie->itemText(0), QStringLiteral("--- Keine Daten vorhanden ---"));
}

// A date without participants: "Teilnahme ab:" and "Teilnahme bis:" belong to nobody and take no
// click and no key, so no row of nobody comes up and "Übernehmen" stays off. Once a participant
// is listed, a date typed there follows the entry rule: an impossible one is refused by what was
// typed, a real one is stored.
TEST_F(TeilnehmerTest, ThePeriodFieldsTakeInputOnlyForAParticipant)
{
    // Anna has a prescription but is not assigned, so the date starts without participants and she
    // can be added halfway through.
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
    rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 20);
    ScriptedDialogs dialogs;
    auto dlg = open();
    // The test sends its keys to QApplication::focusWidget(), which is null as long as no window
    // of the program is active.
    QApplication::setActiveWindow(dlg.get());
    TClientDataSet& list = dlg->ClientDataSet_Kursteilnehmer;
    // The list must be open and empty; a closed one would let the checks below pass without
    // proving anything.
    ASSERT_TRUE(list.Active());
    ASSERT_TRUE(list.IsEmpty());
    // The keys go where the focus is, as the keyboard's do; it starts on the participants' list.
    dlg->OstraDevDbGrid_Kursteilnehmer->setFocus();
    for (TOstraDevDbDateTimePicker* field :
         {dlg->DBDateTimePicker_TeilnahmeAb, dlg->DBDateTimePicker_TeilnahmeBis}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The picker contains a line edit, and a real click lands on that child and not on the
        // picker itself.
        QLineEdit* text = field->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
        EXPECT_FALSE(field->hasFocus());
        // Sent to whatever has the focus, not to the field: after the click that is still the list
        // of participants, and the digits must not start a row there either.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31022027"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // dsBrowse means that neither an insert nor an edit was begun, which the record count
        // alone would not show.
        EXPECT_EQ(list.State(), dsBrowse);
        EXPECT_EQ(list.RecordCount(), 0);
        EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());
    }
    EXPECT_TRUE(dialogs.Texts().isEmpty()) << dialogs.Texts().join(QLatin1Char('\n')).toStdString();

    kategorie(*dlg, 1);
    add(*dlg, QStringLiteral("KN00000001"), QStringLiteral("RR00000001"));
    // The start is preset to the date shown. This is the value that has to return after the
    // refused entry.
    ASSERT_EQ(dlg->DBDateTimePicker_TeilnahmeAb->text(), QStringLiteral("10.03.2026"));
    // The message quotes the day as it was typed, in date form, and not a corrected one such as 3
    // March.
    dialogs.Answer(mrOk, mtError, "„31.02.2027“ ist kein gültiges Datum.");
    TypeOverPicker(dlg->DBDateTimePicker_TeilnahmeAb, "31022027");
    // Refused when the typing ends.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Checked here so that the refusal is tied to this one entry and not to a later one.
    dialogs.VerifyAllUsed();
    EXPECT_EQ(dlg->DBDateTimePicker_TeilnahmeAb->text(), QStringLiteral("10.03.2026"));
    // The end is typed first and the start second. Going to the other field ends the first entry,
    // and the Tab after it ends the second, so both dates are in the row before saving.
    TypeOverPicker(dlg->DBDateTimePicker_TeilnahmeBis, "30062026");
    TypeOverPicker(dlg->DBDateTimePicker_TeilnahmeAb, "17032026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    EXPECT_EQ(zuordnungen(), QStringList{QStringLiteral("RR00000001|2026-03-17|2026-06-30")});

    // She takes part from the next week on; taking her away leaves the fields to nobody again.
    EXPECT_TRUE(list.IsEmpty());
    // Saved with a start of 17 March, she is no participant of the 10th any more. The list is
    // therefore empty and the fields are off again.
    EXPECT_FALSE(dlg->DBDateTimePicker_TeilnahmeAb->isEnabled());
    // One week on is 17 March, the day of her start, so she appears there.
    QTest::mouseClick(dlg->UpDown_WocheVor, Qt::LeftButton);
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_TRUE(dlg->DBDateTimePicker_TeilnahmeAb->isEnabled());
    dialogs.Answer(mrYes, "Soll der Teilnehmer aus dem Kurs entfernt werden?");
    QTest::mouseClick(dlg->Button_Entfernen, Qt::LeftButton);
    // The fields follow the list at once, before the removal has been saved.
    EXPECT_FALSE(dlg->DBDateTimePicker_TeilnahmeAb->isEnabled());
    EXPECT_FALSE(dlg->DBDateTimePicker_TeilnahmeBis->isEnabled());
    dialogs.VerifyAllUsed();
}

// "Übernehmen" with nothing to write (a participant's date typed as it was) says so.
TEST_F(TeilnehmerTest, ASaveWithNothingToWriteSaysWhy)
{
    // One participant whose assignment starts on 3 March, which is the very date typed below.
    belegt(1);
    ScriptedDialogs dialogs;
    auto dlg = open();
    TypeOverPicker(dlg->DBDateTimePicker_TeilnahmeAb, "03032026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Typing alone turns the button on, even if the value is the same. Whether there is anything
    // to write is found out when saving.
    ASSERT_TRUE(dlg->Button_Uebernehmen->isEnabled());
    dialogs.Answer(
        mrOk, mtInformation,
        "Es wurde nichts gespeichert: An den Teilnehmern dieses Kurstermins wurde nichts geändert.");
    QTest::mouseClick(dlg->Button_Uebernehmen, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // The save without a change also ends the pending state, so the button goes off again.
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());
    EXPECT_EQ(zuordnungen(), QStringList{QStringLiteral("RR00000101|2026-03-03|-")});
}

// "Suchen:" looks among the customers of the chosen category only: until one is chosen a hint
// says so, whole; at a location without open records it says why nobody can be found.
TEST_F(TeilnehmerTest, TheSearchSaysItNeedsACategory)
{
    // The text searched for below fits this customer, so finding nobody can come only from the
    // missing category.
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
    rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 20);
    const QString waehlen = QStringLiteral(
        "„Suchen:“ findet nur Kunden der gewählten Kundenkategorie. Wählen Sie zuerst oben eine "
        "Kundenkategorie.");
    ScriptedDialogs dialogs;
    auto dlg = open();
    dlg->resize(1000, 700);
    QLabel* hint = dlg->Label_KategorieHinweis;
    // A word-wrapped label that is too low cuts off its last lines while still counting as
    // visible. heightForWidth() gives the height the text needs at the present width; the events
    // are processed first so that the layout has settled.
    const auto shownWhole = [](QLabel* label) {
        QApplication::processEvents();
        return label->isVisible() && label->height() >= label->heightForWidth(label->width());
    };
    EXPECT_EQ(hint->text(), waehlen);
    EXPECT_TRUE(shownWhole(hint));
    dlg->Edit_Suche->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mus"));
    // The query is not even open: without a category there is no list to narrow.
    EXPECT_FALSE(dlg->ADOQuery_Kurs_Kunden->Active());
    EXPECT_TRUE(hint->isVisible());

    kategorie(*dlg, 1);
    EXPECT_FALSE(hint->isVisible());
    // The search text typed before is still in the field, and the customer it fits is the current
    // one.
    EXPECT_EQ(dlg->ADOQuery_Kurs_Kunden->FieldByName(QStringLiteral("Kunde")).AsString(),
              QStringLiteral("Muster, Anna"));
    // Kind 0 is the placeholder, so the user goes back to having no category, and the hint must
    // return.
    kategorie(*dlg, 0);
    EXPECT_EQ(hint->text(), waehlen);
    EXPECT_TRUE(hint->isVisible());

    kurs(QStringLiteral("KL00000002"), 2, QStringLiteral("Nord"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000002"), 2, QStringLiteral("KL00000002"), QStringLiteral("2026-03-03"), 600);
    TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN other;
    // Location 2 has a course but no customers, so the hint gives that as the reason and does not
    // ask for a category that does not exist.
    other.Load_KursAndIntervall(2, true, QStringLiteral("KL00000002"), QStringLiteral("TM00000002"), 0, true,
                                false, false, true);
    other.show();
    EXPECT_EQ(
        other.Label_KategorieHinweis->text(),
        QStringLiteral("Kein aktiver Kunde dieses Standorts hat eine offene Verordnung oder einen offenen "
                       "Vertrag, daher findet „Suchen:“ niemanden."));
    EXPECT_TRUE(shownWhole(other.Label_KategorieHinweis));
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// The box starts with the opened course alone and is filled when its list drops down. Filling it
// must not change the course that is chosen.
TEST_F(TeilnehmerTest, ADialogForOneCourseOffersTheOthersOnceItsListOpens)
{
    kurs(QStringLiteral("KL00000002"), 1, QStringLiteral("Nacken"), QStringLiteral("2026-01-01"));
    // This course has an interval from 5 March and is offered; the one without an interval below
    // is not, which makes two entries and not three.
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000002"), QStringLiteral("2026-03-05"), 600);
    kurs(QStringLiteral("KL00000003"), 1, QStringLiteral("Ohne Intervall"), QStringLiteral("2026-01-01"));
    ScriptedDialogs dialogs;
    auto dlg = open();
    EXPECT_EQ(dlg->ComboBox_Kurs->count(), 1);
    // showPopup() is what fills the box. It is closed again at once so that the later clicks reach
    // the dialog.
    dlg->ComboBox_Kurs->showPopup();
    dlg->ComboBox_Kurs->hidePopup();
    EXPECT_EQ(dlg->ComboBox_Kurs->count(), 2);
    EXPECT_EQ(dlg->ComboBox_Kurs->currentData().toString(), Kurs);
    // The week moves by seven days either way.
    QTest::mouseClick(dlg->UpDown_WocheVor, Qt::LeftButton);
    EXPECT_TRUE(SameDate(dlg->Woche(), EncodeDate(2026, 3, 17)));
    // The interval's own date has to move with the week, not just the value returned by Woche():
    // 10 March becomes 17 March.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm."),
                             dlg->ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Beginn")).AsDateTime()),
              QStringLiteral("17.03."));
}

// Two workstations book the last place of a date at once: both are stored and each shows the
// free places as stored after its own save. The same customer is never stored twice.
TEST_F(TeilnehmerTest, TwoWorkstationsBookingTheLastPlace)
{
    // 14 of the 15 places are taken, so one is left for the two dialogs.
    belegt(14);
    // The ID doubles as the surname, which is why a message further down names "KN00000003,
    // Kunde".
    for (const char* k : {"KN00000001", "KN00000002", "KN00000003"})
        kunde(QLatin1String(k), 1, QStringLiteral("Kunde"), QLatin1String(k));
    rezept(QStringLiteral("RR00000001"), 1, QStringLiteral("KN00000001"), 1, 20);
    rezept(QStringLiteral("RR00000002"), 1, QStringLiteral("KN00000002"), 1, 20);
    rezept(QStringLiteral("RR00000003"), 1, QStringLiteral("KN00000003"), 1, 20);
    rezept(QStringLiteral("RR00000004"), 1, QStringLiteral("KN00000003"), 1, 20);
    TConnection second;
    second.Open(Params());
    // A pinned timestamp holds for one session, so the second connection needs its own. Without it
    // that dialog would open in the week of the real date.
    second.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-03-10 12:00:00')"));

    ScriptedDialogs dialogs;
    auto a = open();
    auto b = open(&second);
    kategorie(*a, 1);
    kategorie(*b, 1);
    add(*a, QStringLiteral("KN00000001"), QStringLiteral("RR00000001"));
    add(*b, QStringLiteral("KN00000002"), QStringLiteral("RR00000002"));
    // Each dialog knows the 14 stored and its own addition, 15 - 15 = 0, and nothing yet of the
    // other's.
    EXPECT_EQ(afp(*a), 0);
    EXPECT_EQ(afp(*b), 0);
    QTest::mouseClick(a->Button_Uebernehmen, Qt::LeftButton);
    // Unchanged for the first to save, as 15 are stored now.
    EXPECT_EQ(afp(*a), 0);
    QTest::mouseClick(b->Button_Uebernehmen, Qt::LeftButton);
    // The second save reads the count again and finds the other workstation's booking too: 15 - 16
    // = -1.
    EXPECT_EQ(afp(*b), -1);
    EXPECT_TRUE(afpRed(*b));
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 16);

    // The same customer through two prescriptions: the second save is refused and keeps its row.
    kategorie(*a, 1);
    kategorie(*b, 1);
    // Both additions are accepted at first, because neither dialog can see the other's unsaved
    // row. The conflict comes to light when saving.
    add(*a, QStringLiteral("KN00000003"), QStringLiteral("RR00000003"));
    add(*b, QStringLiteral("KN00000003"), QStringLiteral("RR00000004"));
    QTest::mouseClick(a->Button_Uebernehmen, Qt::LeftButton);
    // Queued after the first save, which has to go through without a message.
    dialogs.Answer(mrOk, "KN00000003, Kunde ist dieser Kursdurchführung bereits zugewiesen");
    QTest::mouseClick(b->Button_Uebernehmen, Qt::LeftButton);
    // count() is given the table together with a condition. One row means that the first save was
    // stored and the second was not.
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen WHERE RKV_ID IN ('RR00000003','RR00000004')")), 1);
    // The refused row stays pending, so the user can see it and take it out.
    EXPECT_TRUE(b->HasChanges());
    // 17 assignments are stored by now: 14, the two from the first round and this one, so 15 - 17
    // = -2.
    EXPECT_EQ(afp(*a), -2);
}

// Twelve customers booked meanwhile at another workstation: the refused save names ten of them and
// counts the rest, so that the message keeps its button on the screen.
TEST_F(TeilnehmerTest, ManyCustomersBookedMeanwhileAreNamedUpToTen)
{
    // Every customer gets two prescriptions, for example RR00000001 and RR00000101 for the first,
    // so that each workstation can book the same person through a different one.
    for (int i = 1; i <= 12; ++i) {
        const QString k = QStringLiteral("KN%1").arg(i, 8, 10, QLatin1Char('0'));
        kunde(k, 1, QStringLiteral("Kunde"), QStringLiteral("Doppelt %1").arg(i, 2, 10, QLatin1Char('0')));
        rezept(QStringLiteral("RR%1").arg(i, 8, 10, QLatin1Char('0')), 1, k, 1, 20);
        rezept(QStringLiteral("RR%1").arg(100 + i, 8, 10, QLatin1Char('0')), 1, k, 1, 20);
    }
    TConnection second;
    second.Open(Params());
    // The second session needs the same pinned day as the first, or the two dialogs would show
    // different dates.
    second.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-03-10 12:00:00')"));
    ScriptedDialogs dialogs;
    auto a = open();
    auto b = open(&second);
    // Fills both dialogs before either saves. The offset picks the prescription: 0 for the first
    // workstation, 100 for the second.
    for (const auto& [dlg, offset] : {std::pair{a.get(), 0}, std::pair{b.get(), 100}}) {
        kategorie(*dlg, 1);
        for (int i = 1; i <= 12; ++i)
            add(*dlg, QStringLiteral("KN%1").arg(i, 8, 10, QLatin1Char('0')),
                QStringLiteral("RR%1").arg(offset + i, 8, 10, QLatin1Char('0')));
    }
    QTest::mouseClick(a->Button_Uebernehmen, Qt::LeftButton);
    // A fragment is enough here, as the full text is taken apart below.
    dialogs.Answer(mrOk, mtInformation, "bereits zugewiesen");
    QTest::mouseClick(b->Button_Uebernehmen, Qt::LeftButton);
    // All conflicts have to come in one message, not in twelve.
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
    const QStringList lines = dialogs.ShownDialogs().back().Text.split(QLatin1Char('\n'));
    // Ten names and one line for the rest. The ASSERT also protects the indexing in the loop.
    ASSERT_EQ(lines.size(), 11) << dialogs.ShownDialogs().back().Text.toStdString();
    // The pattern takes any two digits, so the test does not depend on which ten customers are
    // named or in what order.
    for (qsizetype i = 0; i < 10; ++i)
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^Doppelt \\d\\d, Kunde ist dieser Kursdurchführung bereits "
                                              "zugewiesen$"))
                .match(lines[i])
                .hasMatch())
            << lines[i].toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("… und 2 weitere"));
    // The first workstation's 12 rows and none of the second's: one save is either stored or
    // refused as a whole.
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 12);
}

// --- several workstations at once, each a process of its own ---

TEST(TeilnehmerWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    TConnection& c = ws.Conn();
    QStringList results;
    // Two rounds, each waiting for its own start signal, so the workers begin together both times.
    // The parent has to call StartTogether() as often.
    for (int round = 1; round <= 2; ++round) {
        ws.WaitForStart();
        TKursTeilnehmerAenderungen changes;
        changes.StandortID = 1;
        changes.Serien_ID = Dienstag;
        // Round 1: everybody books the same customer, each through a prescription of their own;
        // round 2: everybody books a customer of their own.
        const QString rezeptID =
            QStringLiteral("RR%1").arg(round * 100 + 200 + number, 8, 10, QLatin1Char('0'));
        const QString kundeID = round == 1
                                    ? QStringLiteral("KN00000001")
                                    : QStringLiteral("KN%1").arg(400 + number, 8, 10, QLatin1Char('0'));
        // The customer's ID also serves as the name. The start is the pinned date, and NullDate
        // leaves the end open.
        changes.Neu << TKursTeilnehmerNeu{rezeptID, kundeID, kundeID, EncodeDate(2026, 3, 10), NullDate};
        QStringList doppelt;
        // Stays false if the save throws. The round is then counted as not booked and the reason
        // goes to stderr, which the parent prints with a failed check.
        bool ok = false;
        try {
            ok = SpeichereKursTeilnehmer(c, changes, doppelt);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
        }
        results << (ok ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // One line with a 1 or 0 for each round, such as "BOOKED 0 1". The parent finds it by its
    // first word, so the two have to be changed together.
    std::printf("BOOKED %s\n", qPrintable(results.join(QLatin1Char(' '))));
    std::fflush(stdout);
}

// Sequential clicks cannot make two saves overlap, so real processes do it here. When all book the
// same customer exactly one may succeed, and when they book different ones nobody may be turned
// away.
TEST_F(TeilnehmerTest, WorkstationsBookingAtOnceNeverListACustomerTwice)
{
    constexpr int kWorkers = 4;
    // The date is already full, so the second round also shows that overbooking goes through when
    // several save at the same moment.
    belegt(15);
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Muster"));
    for (int w = 1; w <= kWorkers; ++w) {
        // RR00000301 to RR00000304 all belong to Anna. The prescriptions differ, so it must be the
        // customer that is recognised as the duplicate.
        rezept(QStringLiteral("RR%1").arg(300 + w, 8, 10, QLatin1Char('0')), 1, QStringLiteral("KN00000001"),
               1, 20);
        const QString k = QStringLiteral("KN%1").arg(400 + w, 8, 10, QLatin1Char('0'));
        kunde(k, 1, QStringLiteral("Eigen"), k);
        rezept(QStringLiteral("RR%1").arg(400 + w, 8, 10, QLatin1Char('0')), 1, k, 1, 20);
    }
    TWorkerProcesses workers(QStringLiteral("TeilnehmerWorker.DISABLED_Run"), kWorkers, {}, 2);
    // Called twice, once for each round of the worker's loop.
    ASSERT_TRUE(workers.StartTogether());
    ASSERT_TRUE(workers.StartTogether());
    int firstRound = 0, secondRound = 0;
    for (const TWorkerRun& run : workers.Finish()) {
        // The worker's error output is attached, as a crash or a failed connection in another
        // process would otherwise leave no trace here.
        ASSERT_TRUE(run.Finished) << run.Err.toStdString();
        const QStringList booked = run.Line(QStringLiteral("BOOKED"));
        ASSERT_EQ(booked.size(), 2) << run.Out.toStdString() << run.Err.toStdString();
        firstRound += booked.at(0).toInt();
        secondRound += booked.at(1).toInt();
    }
    // The sum over the workers, so neither a double booking nor a round in which all of them
    // failed can pass.
    EXPECT_EQ(firstRound, 1);
    EXPECT_EQ(secondRound, kWorkers);
    // Asks the same question the save has to answer, so the winner's row really is found for that
    // customer and day.
    EXPECT_TRUE(
        KundeIstZugewiesen(conn(), 1, Dienstag, QStringLiteral("KN00000001"), EncodeDate(2026, 3, 10)));
    // 15 from belegt(), Anna's single row and one for each of the four workers make 20.
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 15 + 1 + kWorkers);
}

} // namespace
