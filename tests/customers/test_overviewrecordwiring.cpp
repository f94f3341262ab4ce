// The customer overview with everything the program registers: the real customer record opens
// from the list, and the deletion started from the list closes it again.
#include "adminwindow.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "customers/overview/form_dlg_kunde_loeschen.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "customers/record/kundenstammdaten.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "registration.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that runs the overview against the program's own registrations on a seeded database,
// with a real main window. Class registrations, the registry file name and the deletion dialog's
// pause and code source outlive a single test, so SetUp keeps their old state and TearDown puts it
// back.
class OverviewRecordWiring : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        // The snapshot has to come before RegisterProgramModules: TearDown unregisters just the
        // names missing from it, so a later snapshot would leave the program's classes behind.
        const QStringList before = RegisteredClasses();
        classesBefore = QSet<QString>(before.begin(), before.end());
        RegisterProgramModules();
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, &dm);
        ASSERT_TRUE(lookup->Load_LookupdataOnStart());
        window = OpenAdminMainWindow();
        // A fatal failure inside a called helper ends only that helper, so SetUp has to ask for it
        // here before it goes on with the window.
        ASSERT_FALSE(HasFailure());
        previousPause = TForm_DLG_Kunde_Loeschen::ProgressPauseMs();
        previousCode = TForm_DLG_Kunde_Loeschen::CodeSource();
        TForm_DLG_Kunde_Loeschen::ProgressPauseMs() = 0;
        // A fixed code makes the dialog's prompt predictable: the test expects "Sicherheitscode 7"
        // and types 7 back.
        TForm_DLG_Kunde_Loeschen::CodeSource() = [] { return 7; };
    }

    void TearDown() override
    {
        // The window goes first, then the lookup data, and only then the classes and hooks they
        // were opened with.
        window.reset();
        lookup.reset();
        // Later tests of this process register stand-ins of their own.
        for (const QString& name : RegisteredClasses())
            if (!classesBefore.contains(name))
                UnRegisterClass(name);
        UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
        TForm_DLG_Kunde_Loeschen::ProgressPauseMs() = previousPause;
        TForm_DLG_Kunde_Loeschen::CodeSource() = previousCode;
        SetRegistryFileName(previousRegistry);
    }

    // Writes one active customer at location 1. Master and details rows carry the same Kunden_ID
    // and StandortID, and IstAktiv=1 gives the deletion test a value that has to change to 0.
    static void addCustomer(const QString& id, const QString& surname, const QString& firstName)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden SET Kunden_ID=%1, StandortID=1, Name_2=%2, "
                                      "Name_1=%3, IstAktiv=1, Anrede_ID=1")
                           .arg(Conn().Literal(id), Conn().Literal(surname), Conn().Literal(firstName)));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden_details SET Kunden_ID=%1, StandortID=1")
                           .arg(Conn().Literal(id)));
    }

    TOstraDevFrameManager& frames() const { return *window->ActiveFrameManager(); }

    // The customer records open in the frame manager, by name.
    QStringList records() const
    {
        QStringList names;
        for (QWidget* frame : frames().FLoadedFrames())
            if (dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(frame))
                names << frame->objectName();
        return names;
    }

    // Goes through the main window's action, as a menu click would. It returns null if no such
    // frame came up; a repeated call is expected to return the frame already open.
    TFRAME_Kundenuebersicht* showOverview()
    {
        window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
        return dynamic_cast<TFRAME_Kundenuebersicht*>(
            frames().FindComponent(QStringLiteral("FRAME_Kundenuebersicht")));
    }

    // Reads the id from the query's current row, so it shows where the grid's cursor has moved to.
    static QString current(TFRAME_Kundenuebersicht* overview)
    {
        return overview->ADOQuery_Kundenuebersicht->FieldByName(QStringLiteral("Kunden_ID")).AsString();
    }

    QTemporaryDir dir;
    QString previousRegistry;
    QSet<QString> classesBefore;
    int previousPause = 0;
    std::function<int()> previousCode;
    // Members are destroyed in reverse order, so dm, which the lookup module holds a pointer to,
    // has to be declared ahead of lookup and window.
    TDM dm;
    std::unique_ptr<TDM_GlobalLookup> lookup;
    std::unique_ptr<TFORM_HF> window;
};

} // namespace

TEST_F(OverviewRecordWiring, EnterOpensTheRowsRecordOnceAndDeletingTheCustomerClosesItAndSearchesAgain)
{
    addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"));
    addCustomer(QStringLiteral("KN00000002"), QStringLiteral("Amsel"), QStringLiteral("Alma"));
    addCustomer(QStringLiteral("KN00000003"), QStringLiteral("Arndt"), QStringLiteral("Bernd"));
    // On screen, as the user sees it: the list repeats its search only while it is visible.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TFRAME_Kundenuebersicht* overview = showOverview();
    ASSERT_TRUE(overview);
    TOstraDevDbGrid* grid = overview->OstraDevDbGrid_Masterdata;
    grid->setFocus();
    ASSERT_EQ(current(overview), QStringLiteral("KN00000001"));
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(current(overview), QStringLiteral("KN00000002"));

    QTest::keyClick(grid, Qt::Key_Return);
    const QString name = QStringLiteral("FRAME_KundenstammdatenEx_KN00000002");
    // The QPointer turns null once the widget is destroyed, which lets the end of the test tell a
    // deleted record from one merely taken off the list.
    QPointer<QWidget> record = qobject_cast<QWidget*>(frames().FindComponent(name));
    auto* customer = dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(record.data());
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->GetKunden_ID(), QStringLiteral("KN00000002"));
    EXPECT_EQ(records(), QStringList{name});
    EXPECT_EQ(frames().FActiveFrame(), record.data());

    // Back in the list, Enter on the same row brings the same record forward.
    ASSERT_EQ(showOverview(), overview);
    ASSERT_EQ(current(overview), QStringLiteral("KN00000002"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(records(), QStringList{name});
    EXPECT_EQ(frames().FActiveFrame(), record.data());
    EXPECT_EQ(customer->GetKunden_ID(), QStringLiteral("KN00000002"));

    // The deletion from the list's menu runs the dialog through the main window.
    ASSERT_EQ(showOverview(), overview);
    ASSERT_EQ(current(overview), QStringLiteral("KN00000002"));
    ScriptedDialogs dialogs;
    // The answers follow the order of the deletion: confirmation, security code, success message.
    dialogs.Answer(mrYes, "Amsel Alma wirklich löschen?")
        .AnswerInput(QStringLiteral("7"), "Geben Sie den Sicherheitscode 7 ein")
        .Answer(mrOk, "Amsel Alma erfolgreich gelöscht!");
    QString deleted;
    // Queued before the trigger, because the dialog's modal loop keeps trigger() from returning;
    // the timer fires inside that loop. If the delete button stays disabled for five seconds, the
    // dialog is aborted so that the test fails instead of hanging.
    QTimer::singleShot(0, [&deleted] {
        auto* dialog = dynamic_cast<TForm_DLG_Kunde_Loeschen*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        deleted = dialog->FKunden_ID;
        // The checks run a second after the dialog is shown.
        if (QTest::qWaitFor([dialog] { return dialog->Button_Loeschen->isEnabled(); }, 5000))
            QTest::mouseClick(dialog->Button_Loeschen, Qt::LeftButton);
        else
            dialog->Button_Abort->click();
    });
    // Returns only after the dialog has closed, so deleted is already filled when the next line
    // compares it.
    overview->Action_Kunde_Loeschen->trigger();
    EXPECT_EQ(deleted, QStringLiteral("KN00000002"));
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT IstAktiv FROM tab_kunden WHERE Kunden_ID='KN00000002'"))
                  .toInt(),
              0);

    // Its record is closed and the list searched again: the customer is inactive now.
    EXPECT_TRUE(records().isEmpty());
    // The frame can leave the manager's list before the widget itself is destroyed, so this waits
    // up to two seconds with events running.
    EXPECT_TRUE(QTest::qWaitFor([&record] { return record.isNull(); }, 2000));
    QStringList listed;
    TADOQuery& q = *overview->ADOQuery_Kundenuebersicht;
    // Walks from the first row, since the position after the repeated search is not known. Of the
    // three customers 1 and 3 remain.
    for (q.First(); !q.Eof(); q.Next())
        listed << q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("KN00000001"), QStringLiteral("KN00000003")}));
}
