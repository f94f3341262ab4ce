// Workstations of one user in the billing-runs list at the same moment, cancelling a case and
// giving it its invoice number: each worker is this executable started again with a database
// session of its own. One user's lock on an IK's cases lets each of his workstations in.
#include "billing/verordnungenrechnungsnummern.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "support/workerworkstation.h"

#include <QScopeGuard>

#include <cstdio>

namespace {

constexpr int kWorkers = 3;
constexpr int kRounds = 3;

// Answers every question Yes (else OK), gives every input box Input, and keeps the texts.
class AgreeingDialogs : public DialogService
{
public:
    explicit AgreeingDialogs(QString Input) : m_input(std::move(Input))
    {
        m_previous = SetDialogService(this);
    }
    ~AgreeingDialogs() override { SetDialogService(m_previous); }
    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        Texts << request.Text;
        return request.Buttons.testFlag(mbYes) ? mrYes : mrOk;
    }
    bool Input(TInputRequest& request) override
    {
        request.Value = m_input;
        return true;
    }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }
    QStringList Texts;

private:
    QString m_input;
    DialogService* m_previous = nullptr;
};

// The newest run's time.
const char* const runTime = "CONCAT(CURDATE() - INTERVAL 10 DAY, ' 09:00:00')";

class RacesRunsListTest : public DbTest
{
protected:
    static void addRuns()
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                           "Beschreibung, IK_ID) VALUES (1,1,1,'123456789','Rehasport',7)"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                      "BezeichnungLang) VALUES (1,'Zentrale','Zentrale','Zentrale')"));
        for (const char* id : {"RR00000001", "RR00000002"})
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                               "IK_lfd) VALUES ('%1', 1, 'KN00000001', 1, 1)")
                    .arg(QLatin1String(id)));
        // RR00000001 was billed in an earlier run too.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, BN) VALUES "
            "('RR00000001',1,CURDATE() - INTERVAL 45 DAY,'TA',CONCAT(CURDATE() - INTERVAL 40 DAY,' "
            "09:00:00'),1,"
            "'07000011')"));
        for (const char* id : {"RR00000001", "RR00000002"})
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, "
                               "AR_Datum, IK_lfd, BN) VALUES ('%1',1,CURDATE() - INTERVAL 15 DAY,'TA',%2,1,"
                               "'07%3')")
                    .arg(QLatin1String(id), QLatin1String(runTime), QLatin1String(id).right(6)));
    }

    static QStringList stagesNow()
    {
        QStringList out;
        for (const QVariantList& r :
             Conn()
                 .Select(QStringLiteral("SELECT CONCAT(Rezept_ID,' ',Stufe,' ',BN,' ',IFNULL(RN,'-')) FROM "
                                        "tab_rezepte_ar ORDER BY Rezept_ID, AR_Datum"))
                 .Rows)
            out << r.value(0).toString();
        return out;
    }
};

} // namespace

// Started by RacesRunsListTest only, never in a normal run. Round 1 opens the newest run; in
// round 2 every workstation cancels the case of RR00000001 (and the list is read again, as after
// the menu item); in round 3 every workstation gives the case shown an invoice number.
TEST(RacesRunsListWorker, DISABLED_Run)
{
    TWorkerWorkstation ws(TWorkerWorkstation::Administrator);
    AgreeingDialogs dialogs(QStringLiteral("R-99"));
    QStringList result;
    {
        TFRAME_VerordnungenRechnungsnummern_Liste list;
        const TDateTime run =
            VariantToDateTime(ws.Conn().SelectValue(QStringLiteral("SELECT ") + QLatin1String(runTime)));
        ws.WaitForStart();
        list.Load_VerordnungenRechnungsnummern_Liste();
        ASSERT_TRUE(list.ADOQuery_Liste->Locate(QStringLiteral("ARD"), ToQDateTime(run)));
        if (list.ADOQuery_ListItem->Active()) {
            ASSERT_TRUE(list.ADOQuery_ListItem->Locate(QStringLiteral("QRI"), QStringLiteral("RR00000001")));
        }
        ws.WaitForStart();
        result << (list.Action_ListItemUndoRecordExecute() ? QStringLiteral("1") : QStringLiteral("0"));
        list.Action_RefreshList();
        ws.WaitForStart();
        list.Action_EditRNExecute();
        result << (list.Action_ListItemSaveExecute() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    std::printf("RESULT %s\nDIALOGS %s\n", qPrintable(result.join(QLatin1Char(' '))),
                dialogs.Texts.join(QStringLiteral(" | ")).simplified().toUtf8().constData());
    std::fflush(stdout);
}

// Three workstations open the run and cancel the same case at once: the one that has the run's
// cases cancels it once, the others are told there are no cases; then each gives the case it
// shows an invoice number, which only a billing that stands gets.
TEST_F(RacesRunsListTest, OneWorkstationCancelsACaseAndTheOthersAreRefused)
{
    addRuns();
    TWorkerProcesses workers(QStringLiteral("RacesRunsListWorker.DISABLED_Run"), kWorkers, {}, kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether()) << "round " << round + 1;
    QStringList results;
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        const QStringList r = run.Line(QStringLiteral("RESULT"));
        results << r.join(QLatin1Char(' '));
        if (r.value(0) == QLatin1String("0")) {
            EXPECT_TRUE(run.Out.contains(QStringLiteral("Keine Datensätze vorhanden.")))
                << run.Out.toStdString();
        }
    }
    results.sort();
    // The losers have nothing to save.
    EXPECT_EQ(results, (QStringList{"0 1", "0 1", "1 1"}));
    const QStringList stages = stagesNow();
    EXPECT_EQ(stages.mid(0, 2), (QStringList{"RR00000001 TA 07000011 -", "RR00000001 storno 07000001 -"}));
    EXPECT_EQ(stages.size(), 3);
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}

// A list that still shows a case cancelled since it was read (Ctrl+Delete reads nothing again):
// cancelling it again cancels nothing, not the billing before it, and its invoice number is
// refused rather than written on the cancelled row.
TEST_F(RacesRunsListTest, ACancelledCaseStillShownIsNeitherCancelledAgainNorNumbered)
{
    addRuns();
    TDM dm;
    dm.ADOConnection.Open(Params());
    TOstraBenutzerClass user;
    user.i_BenutzerID = 1;
    user.b_istAdmin = true;
    SetLoggedInUser(&user);
    const auto loggedOut = qScopeGuard([] { SetLoggedInUser(nullptr); });
    TOstraHelperClass helper(nullptr, &dm);
    AgreeingDialogs dialogs(QStringLiteral("R-99"));
    TFRAME_VerordnungenRechnungsnummern_Liste list;
    list.Load_VerordnungenRechnungsnummern_Liste();
    const TDateTime run =
        VariantToDateTime(Conn().SelectValue(QStringLiteral("SELECT ") + QLatin1String(runTime)));
    ASSERT_TRUE(list.ADOQuery_Liste->Locate(QStringLiteral("ARD"), ToQDateTime(run)));
    ASSERT_TRUE(list.ADOQuery_ListItem->Locate(QStringLiteral("QRI"), QStringLiteral("RR00000001")));
    EXPECT_TRUE(list.Action_ListItemUndoRecordExecute());
    EXPECT_FALSE(list.Action_ListItemUndoRecordExecute());
    EXPECT_EQ(dialogs.Texts.value(dialogs.Texts.size() - 1),
              QStringLiteral("Der Abrechnungsfall ist bereits storniert."));
    list.Action_EditRNExecute();
    EXPECT_FALSE(list.Action_ListItemSaveExecute());
    EXPECT_TRUE(dialogs.Texts.last().startsWith(
        QStringLiteral("Die Rechnungsnummern konnten nicht gespeichert werden")))
        << dialogs.Texts.last().toStdString();
    EXPECT_EQ(stagesNow(), (QStringList{"RR00000001 TA 07000011 -", "RR00000001 storno 07000001 -",
                                        "RR00000002 TA 07000002 -"}));
    // Left unsaved: the list asks no more.
    list.ADOQuery_ListItem->Cancel();
}
