// Two workstations changing one contract's runtime one after the other, in both orders: the runtime
// dialog of the services overview at this desk (the program's session), the daily checks at another
// (a session of its own). A change made on a runtime that was changed since is refused; a check
// goes on from the runtime as it is stored when it takes the contract row's lock.
#include "components/ostradevdbctrls.h"
#include "contractfixture.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/pruefevertraege.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using Dialog = TFORM_DLG_VERTRAG_LAUFZEIT;

class LaufzeitSperreTest : public ContractTest
{
protected:
    void SetUp() override
    {
        ContractTest::SetUp();
        setToday("2025-06-10");
        Conn().ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-06-10 12:00:00')"));
    }
    void TearDown() override
    {
        Conn().ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));
        ContractTest::TearDown();
    }

    // The user gives the contract a new end in the runtime dialog and confirms.
    static void newEnd(Dialog& d, const char* end)
    {
        TOstraDevDbDateTimePicker* picker = d.DBDateTimePicker_GueltigBis;
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(4, picker->height() / 2));
        QTest::keyClicks(picker, QString::fromLatin1(end));
        QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
    }
    static bool edit() { return VertragLaufzeitBearbeiten(QStringLiteral("VG00000001"), 1, QString()); }

    // The other workstation's daily checks, Then run once each has read which contracts it looks at.
    static bool laufzeitElsewhere(const std::function<void()>& Then = {})
    {
        return CheckVertraegeLaufzeit(Conn(), EncodeDate(2025, 6, 10), afterSelection(Then));
    }
    static void endetMitVOElsewhere(const std::function<void()>& Then = {})
    {
        CheckVertraegeEndetMitVO(Conn(), EncodeDate(2025, 6, 10), afterSelection(Then));
    }
    static TDailyRunProgress afterSelection(const std::function<void()>& Then)
    {
        return [Then](int, int done) {
            if (done == 0 && Then)
                Then();
        };
    }

    // An active contract whose pause begins today, and one bound to a used-up prescription.
    static void addPausingContract()
    {
        addContract("VG00000001", "2025-01-01", "2025-12-31");
        addRow("VG00000001", 1, {.ab = "2025-01-01", .bis = "2025-12-31", .pb = "2025-06-10"});
    }
    static void addBoundContract()
    {
        addPrescription("RR00000001", 2, "2025-12-31");
        addVisit("BV00000001", "RR00000001", "2025-05-20 10:00:00");
        addVisit("BV00000002", "RR00000001", "2025-06-02 10:00:00");
        addContract("VG00000001", "2025-01-01", "2025-12-31", 0, 1, "RR00000001", 1);
        addRow("VG00000001", 1, {.ab = "2025-01-01", .bis = "2025-12-31", .vi = "0013"});
        addService("VG00000001", 1, nullptr);
    }
};

// The dialog is open while the other desk's daily check pauses the contract: its Ok would write
// the term it was opened with over the check's rows.
TEST_F(LaufzeitSperreTest, TheDialogOpenWhileTheDailyCheckPausesStoresNothing)
{
    addPausingContract();
    ScriptedDialogs dialogs;
    QStringList afterCheck;
    WhenModal<Dialog>([&](Dialog& d) {
        EXPECT_TRUE(laufzeitElsewhere());
        afterCheck = everything();
        dialogs.Answer(mrOk, mtError,
                       "Die Laufzeit dieses Vertrags wurde inzwischen an anderer Stelle geändert. Es wurde "
                       "nichts gespeichert.");
        newEnd(d, "31.12.2026");
    });
    EXPECT_FALSE(edit());
    dialogs.VerifyAllUsed();
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("2 2025-01-01 2025-12-31 -"));
    EXPECT_EQ(everything(), afterCheck);

    // Opened again, it shows the runtime as stored.
    WhenModal<Dialog>([&](Dialog& d) {
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag pausiert"));
        EXPECT_EQ(d.DBDateTimePicker_PauseBeginn->date(), QDate(2025, 6, 10));
        QTest::mouseClick(d.BitBtn_Abbrechen, Qt::LeftButton);
    });
    EXPECT_FALSE(edit());
}

// The other desk's check has chosen its contracts when the dialog stores a new end (and, as the
// pause begins today, pauses the contract itself): the check finds nothing left to do, where it
// would have paused the contract once more with the end it had read.
TEST_F(LaufzeitSperreTest, TheDailyCheckGoesOnFromAChangeStoredAfterItsSelection)
{
    addPausingContract();
    QStringList afterDialog;
    EXPECT_TRUE(laufzeitElsewhere([&] {
        WhenModal<Dialog>([](Dialog& d) { newEnd(d, "31.12.2026"); });
        EXPECT_TRUE(edit());
        afterDialog = everything();
    }));
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("2 2025-01-01 2026-12-31 -"));
    EXPECT_EQ(rows("VG00000001").size(), 2);
    EXPECT_EQ(everything(), afterDialog);
}

// Ending bound contracts: the dialog opened before the check ended the contract refuses; a pause
// stored after the check chose the contract keeps it from being ended (only active contracts end
// with their prescription).
TEST_F(LaufzeitSperreTest, EndingBoundContractsAndTheDialogInBothOrders)
{
    addBoundContract();
    ScriptedDialogs dialogs;
    QStringList afterCheck;
    WhenModal<Dialog>([&](Dialog& d) {
        endetMitVOElsewhere();
        afterCheck = everything();
        dialogs.Answer(mrOk, mtError, "wurde inzwischen an anderer Stelle geändert");
        newEnd(d, "31.12.2026");
    });
    EXPECT_FALSE(edit());
    dialogs.VerifyAllUsed();
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("1 2025-01-01 2025-06-02 2025-06-02"));
    EXPECT_EQ(rows("VG00000001"), QStringList{"1 1 2025-01-01 2025-06-02 - - - - - 3"});
    EXPECT_EQ(everything(), afterCheck);

    exec(QStringLiteral("DELETE FROM tab_vertraege"));
    exec(QStringLiteral("DELETE FROM tab_vertraege_laufzeit"));
    exec(QStringLiteral("DELETE FROM tab_vertrag_leistungen"));
    exec(QStringLiteral("DELETE FROM tab_rezepte"));
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
    addBoundContract();
    QStringList afterDialog;
    endetMitVOElsewhere([&] {
        WhenModal<Dialog>([](Dialog& d) {
            TOstraDevDbDateTimePicker* picker = d.DBDateTimePicker_PauseBeginn;
            QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(4, picker->height() / 2));
            QTest::keyClicks(picker, QStringLiteral("10.06.2025"));
            QTest::mouseClick(d.BitBtn_OK, Qt::LeftButton);
        });
        EXPECT_TRUE(edit());
        afterDialog = everything();
    });
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("2 2025-01-01 2025-12-31 -"));
    EXPECT_EQ(everything(), afterDialog);
}

} // namespace
