/*
 * Exercises the data module against a live test database: server time and its cache, table and
 * enum lookups, the payment interval list, the keep-alive timer and the reaction to a lost
 * connection. The fixture opens the module's own ADOConnection, while DbTest::Conn() is a separate
 * session that prepares tables and supplies reference values. Time-dependent tests replace
 * TickCountSource with a lambda over a local variable, so the tick stored with the cached time can
 * be compared exactly. The reconnect dialog and the grid colours are tested at the end without the
 * fixture.
 */
#include "core/data/dm.h"
#include "core/data/form_dlg_reconnectdb.h"
#include "loginstandin.h"
#include "platform/clientdataset.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// GoogleTest builds a new fixture object for each test, so the cached time, the table list and the
// termination flag of dm start fresh and no test depends on the one before it.
class DataModuleTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm.ADOConnection.Open(Params());
    }
    TDM dm;
};

// Answers the lost-connection dialog as soon as it is shown modally and records its texts.
struct ReconnectDialogCloser
{
    // A modal dialog blocks its caller but runs a nested event loop, and that loop still delivers
    // this timer. The closer therefore has to exist before the statement that makes the dialog
    // appear, otherwise nothing would close it.
    ReconnectDialogCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null both when no modal widget is open and when a different one is,
            // so such ticks do nothing.
            auto* dialog = qobject_cast<TFORM_DLG_ReConnectDB*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Counter and texts are taken before the click, because the click ends the dialog. One
            // showing thus counts once.
            ++shown;
            caption = dialog->windowTitle();
            text = dialog->Label_Text->text();
            button = dialog->Button_Beenden->text();
            dialog->Button_Beenden->click();
        });
        timer.start();
    }
    QTimer timer;
    int shown = 0;
    QString caption, text, button;
};

} // namespace

TEST_F(DataModuleTest, ServerTimeIsReadAndCached)
{
    quint32 tick = 123456;
    dm.TickCountSource = [&tick] { return tick; };
    const TDateTime server = VariantToDateTime(DbTest::Conn().SelectValue(QStringLiteral("SELECT NOW()")));
    const TDateTime t = dm.GetServerTime();
    // TDateTime counts in days, so 5.0 / 86400 is five seconds, enough for the time that passes
    // between the two queries.
    EXPECT_NEAR(t, server, 5.0 / 86400);
    // The cache must hold exactly the value that was returned, together with the tick read from
    // the replaced source.
    EXPECT_EQ(dm.CacheTimestamp(), t);
    EXPECT_EQ(dm.CacheTickCount(), 123456u);
}

TEST_F(DataModuleTest, TableNamesOnlyForTheLoginDialog)
{
    // Until the list has been loaded, TableExists answers false even for a table that is in the
    // database, as the same name further down shows.
    EXPECT_FALSE(dm.TableExists(QStringLiteral("systab_benutzer")));

    QObject stranger;
    {
        ScriptedDialogs dialogs;
        // A caller that is not the login dialog gets a message and false. The list then stays
        // unset, which is different from a loaded but empty list.
        dialogs.Answer(mrOk, "unerlaubter Aufruf im Datenmodul");
        EXPECT_FALSE(dm.LoadTablenameList(&stranger));
    }
    EXPECT_FALSE(dm.TablenameList().has_value());

    TFORM_LOGIN login;
    EXPECT_TRUE(dm.LoadTablenameList(&login));
    EXPECT_TRUE(dm.TableExists(QStringLiteral("systab_benutzer")));
    EXPECT_TRUE(dm.TableExists(QStringLiteral("tab_besuchsverlauf_diabwerte")));
    // The lookup is case-sensitive: the name just found in lower case is not found in capitals.
    EXPECT_FALSE(dm.TableExists(QStringLiteral("SYSTAB_BENUTZER")));
    EXPECT_FALSE(dm.TableExists(QStringLiteral("tab_gibtsnicht")));
}

TEST_F(DataModuleTest, EnumValuesOfAColumn)
{
    // Clears a table that an aborted earlier run may have left behind, so that CREATE TABLE cannot
    // fail on it.
    DbTest::Conn().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS tmp_enumtest"));
    DbTest::Conn().ExecSQL(QStringLiteral("CREATE TABLE tmp_enumtest (e ENUM('a','b''c'), n INT)"));
    // In SQL 'b''c' is the value b'c. The result a,bc shows that the apostrophe inside a value is
    // dropped along with the enclosing quotes.
    EXPECT_EQ(dm.DbEnumToCommaText(QStringLiteral("tmp_enumtest"), QStringLiteral("e")),
              QStringLiteral("a,bc"));
    EXPECT_EQ(dm.DbEnumToCommaText(QStringLiteral("tab_vertrag_leistungen"), QStringLiteral("DPZ_Art")),
              QStringLiteral("Einheiten,Tag,Woche,Monat,Flatrate"));
    // Not an enum: empty without a message (the scripted service fails on any dialog).
    {
        ScriptedDialogs dialogs;
        EXPECT_EQ(dm.DbEnumToCommaText(QStringLiteral("tmp_enumtest"), QStringLiteral("n")), QString());
    }
    {
        // A missing table, unlike a column of another type, does raise an error dialog that names
        // the table. The result is an empty string in both cases.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "tmp_fehlt");
        EXPECT_EQ(dm.DbEnumToCommaText(QStringLiteral("tmp_fehlt"), QStringLiteral("e")), QString());
    }
    DbTest::Conn().ExecSQL(QStringLiteral("DROP TABLE tmp_enumtest"));
}

TEST_F(DataModuleTest, PaymentIntervalNamesAreBuiltOnce)
{
    TClientDataSet cds;
    TDataSetProvider dsp;
    dsp.Name = QStringLiteral("DSP");
    // Without a provider the call reports false and shows no message box of its own that the test
    // would have to answer.
    EXPECT_FALSE(dm.GetKostenZahlungsIntervallBezeichnungen(&cds, nullptr));
    ASSERT_TRUE(dm.GetKostenZahlungsIntervallBezeichnungen(&cds, &dsp));
    // The repeated call must succeed without appending the entries again: the count below stays at
    // 10 instead of growing to 20.
    ASSERT_TRUE(dm.GetKostenZahlungsIntervallBezeichnungen(&cds, &dsp));
    ASSERT_EQ(cds.RecordCount(), 10);
    cds.First();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("IntervallBez")).AsString(), QStringLiteral("--------------"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("IntervallWertJetzt")).AsInteger(), 0);
    // An entry carries two separate numbers for the same name: halbjährlich has 14 in
    // IntervallWertJetzt and 24 in IntervallWertVoraus.
    ASSERT_TRUE(cds.Locate(QStringLiteral("IntervallBez"), QStringLiteral("halbjährlich")));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("IntervallWertJetzt")).AsInteger(), 14);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("IntervallWertVoraus")).AsInteger(), 24);
    cds.Last();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("IntervallBez")).AsString(), QStringLiteral("4 wöchentlich"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("IntervallWertJetzt")).AsInteger(), 18);
    // Nothing went to the server.
    EXPECT_EQ(DbTest::Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_kosten")).toInt(),
              0);
}

TEST_F(DataModuleTest, KeepAliveTimerIsOffUntilLoginAndSurvivesAFailedPing)
{
    // Opening the connection in SetUp does not start the timer; the test has to start it itself.
    EXPECT_FALSE(dm.Timer_AutoSelect->isActive());
    EXPECT_EQ(dm.Timer_AutoSelect->interval(), 50000);

    quint32 tick = 1000;
    dm.TickCountSource = [&tick] { return tick; };
    dm.Timer_AutoSelect->start();
    // Calling the handler directly avoids an event loop and the wait of 50 seconds.
    dm.Timer_AutoSelectTimer();
    EXPECT_TRUE(dm.Timer_AutoSelect->isActive());
    const TDateTime cached = dm.CacheTimestamp();
    EXPECT_NE(cached, 0);

    // A ping that fails for any reason other than a lost server leaves the cache alone.
    dm.ADOConnection.OnConnectionLost = nullptr;
    // The lost-connection handler was cleared first, so the closed connection makes the ping fail
    // without opening a dialog.
    dm.ADOConnection.Close();
    // The tick source now gives 51000. Had the failed ping touched the cache, CacheTickCount would
    // show that instead of the 1000 expected below.
    tick += 50000;
    dm.Timer_AutoSelectTimer();
    EXPECT_TRUE(dm.Timer_AutoSelect->isActive());
    EXPECT_EQ(dm.CacheTimestamp(), cached);
    EXPECT_EQ(dm.CacheTickCount(), 1000u);
    // A direct request reports the failure as 0 and does not hand out the older cached time.
    EXPECT_EQ(dm.GetServerTime(), 0);
}

TEST_F(DataModuleTest, KeepAliveTimerRenewsTheCacheByItself)
{
    quint32 tick = 5000;
    dm.TickCountSource = [&tick] { return tick; };
    // The real timer, only faster: each tick asks the server and renews the cache.
    dm.Timer_AutoSelect->setInterval(20);
    dm.Timer_AutoSelect->start();
    // Processing events is what lets the timer fire at all. The loop gives up after 5000 ms, and
    // the final comparison turns a timeout into false, so a broken timer fails the test instead of
    // hanging it.
    auto waitForCacheAt = [this](quint32 expected) {
        QElapsedTimer clock;
        clock.start();
        while (dm.CacheTickCount() != expected && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return dm.CacheTickCount() == expected;
    };
    ASSERT_TRUE(waitForCacheAt(5000));
    const TDateTime first = dm.CacheTimestamp();
    // Day 40000 lies in the year 2009, so a larger value shows that a real date arrived and not
    // zero.
    EXPECT_GT(first, 40000);
    // The lambda reads tick by reference, so the cache can reach 60000 just through a later timer
    // tick that renews it.
    tick = 60000;
    ASSERT_TRUE(waitForCacheAt(60000));
    // Equality is allowed because NOW() has whole seconds and both renewals may fall into the same
    // one.
    EXPECT_GE(dm.CacheTimestamp(), first);
    EXPECT_TRUE(dm.Timer_AutoSelect->isActive());
}

TEST_F(DataModuleTest, ConnectionKilledFromAnotherSessionShowsTheDialogAndEndsTheProgram)
{
    int terminations = 0;
    // Replaces the end of the program with a counter, so the test process goes on and can check
    // that it was requested once.
    dm.OnTerminateApplication = [&terminations] { ++terminations; };
    dm.Timer_AutoSelect->start();
    // Fills the cache while the session is still alive, giving a value to compare after the loss.
    ASSERT_NE(dm.GetServerTime(), 0);
    const TDateTime cached = dm.CacheTimestamp();

    Workstation other;
    // KILL needs the server's thread id of the module's connection and has to come from another
    // session.
    other.conn().ExecSQL(QStringLiteral("KILL ") + QString::number(dm.ADOConnection.ThreadId()));

    ReconnectDialogCloser closer;
    // A statement of a module: the error still reaches its caller.
    try {
        dm.ADOConnection.ExecSQL(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "statement on a killed session succeeded";
    } catch (const EDatabaseError& e) {
        // MySQL reports a killed session as 2006 (server has gone away) or 2013 (connection lost
        // during the query), depending on when the client notices.
        EXPECT_TRUE(e.NativeError() == 2006 || e.NativeError() == 2013) << e.NativeError();
    }
    EXPECT_EQ(closer.shown, 1);
    EXPECT_EQ(closer.caption, QStringLiteral("Verbindungsabbruch"));
    const QStringList lines = closer.text.split(QLatin1Char('\n'));
    // Has to be an ASSERT, since the next lines index into the list.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen."));
    EXPECT_EQ(lines[1], QStringLiteral("Das Programm wird nun beendet und nicht gespeicherte Daten"));
    EXPECT_EQ(lines[2], QStringLiteral("gehen verloren. Sollte es öfter zu Verbindungsabbrüchen kommen"));
    EXPECT_EQ(closer.button, QStringLiteral("Programm beenden"));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(dm.TerminationRequested());

    // The keep-alive keeps ticking and keeps the last time; no second dialog.
    dm.Timer_AutoSelectTimer();
    EXPECT_TRUE(dm.Timer_AutoSelect->isActive());
    EXPECT_EQ(dm.CacheTimestamp(), cached);
    EXPECT_EQ(closer.shown, 1);
    EXPECT_EQ(terminations, 1);
}

TEST(ReconnectDialog, OnlyButtonAborts)
{
    TFORM_DLG_ReConnectDB dialog;
    // The classic size at least; its text decides how wide it is.
    EXPECT_GE(dialog.width(), 346);
    EXPECT_GE(dialog.height(), 197);
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.Label_Link->text().contains(TFORM_DLG_ReConnectDB::SupportWebAddress()));
    // Queued before ShowModal, the click runs as soon as the dialog's event loop starts; without
    // it ShowModal would not return.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.Button_Beenden->click(); });
    EXPECT_EQ(dialog.ShowModal(), mrAbort);
}

TEST(DataModuleDesigners, SharedLookOfTheGrids)
{
    TDM dm;
    const TOstraDevDbGridDesigner& global = dm.OstraDevDbGridDesigner_Global;
    const TOstraDevDbGridDesignerOptions all = doShowBitmaps | doShowIndices | doShowCheckBoxes |
                                               doFlatCheckBoxes | doShowRowColors | doShowActiveRow |
                                               doFlatTitles;
    // Comparing the whole set makes an extra option fail as well as a missing one.
    EXPECT_EQ(global.Options(), all);
    const TOstraDevRowColors& c = global.RowColors();
    EXPECT_EQ(c.EvenRowColor(), clWhite);
    EXPECT_EQ(c.EvenRowTextColor(), clBlack);
    EXPECT_EQ(c.OddRowColor(), TColor(16577259));
    EXPECT_EQ(c.OddRowTextColor(), clBlack);
    EXPECT_EQ(c.FixedCellTextColor(), clBlack);
    EXPECT_EQ(c.FixedCellColor(), clBtnFace);
    EXPECT_EQ(c.GridlineColorFixed(), clGray);
    EXPECT_EQ(c.GridlineColorCells(), TColor(14139033));
    EXPECT_EQ(c.ActiveRowColor(), clHighlight);

    const TOstraDevDbGridDesigner& old = dm.OstraDevDbGridDesigner_Global_Old;
    // The old look lacks the row indices and uses another colour for even rows, while odd rows
    // keep the same colour.
    EXPECT_EQ(old.Options(), all & ~TOstraDevDbGridDesignerOptions(doShowIndices));
    EXPECT_EQ(old.RowColors().EvenRowColor(), clInfoBk);
    EXPECT_EQ(old.RowColors().OddRowColor(), TColor(16577259));
}
