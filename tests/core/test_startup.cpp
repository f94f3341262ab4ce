#include "core/startup/form_login.h"
#include "core/startup/qttranslations.h"
#include "core/startup/registrysettings.h"
#include "core/startup/singleinstance.h"
#include "core/startup/startup.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include "loginfixture.h"

namespace {

class StartupTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        ASSERT_TRUE(m_guardDir.isValid());
        options.GuardFolder = m_guardDir.path();
        RegisterMainWindowFactory([this] {
            auto w = std::make_unique<FakeMainWindow>();
            created = w.get();
            if (arrangeWindow)
                arrangeWindow(*w);
            return std::unique_ptr<IMainWindow>(std::move(w));
        });
    }
    void TearDown() override
    {
        RegisterMainWindowFactory(nullptr);
        LoginTest::TearDown();
    }

    // Runs act on the login dialog once it offers the login, from the event loop of the dialog.
    void WhenLoginReady(std::function<void(TFORM_LOGIN&)> act)
    {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            // The connection step processes events while it runs: wait until it has filled the
            // locations and hands over to the user.
            if (FORM_LOGIN && FORM_LOGIN->isVisible() && !FORM_LOGIN->Timer_ConnectDB->isActive() &&
                FORM_LOGIN->StatusPanel_Text->text() == QStringLiteral("Warten auf Benutzereingabe...")) {
                timer->stop();
                timer->deleteLater();
                act(*FORM_LOGIN);
            }
        });
        timer->start();
    }

    // A second start of the program, on a thread of its own because it waits for the answer.
    TSingleInstanceGuard::TResult StartSecond()
    {
        auto result = TSingleInstanceGuard::TResult::Failed;
        QThread* thread = QThread::create([&] {
            TSingleInstanceGuard second(options.GuardName, options.GuardFolder);
            result = second.Acquire();
        });
        thread->start();
        while (!thread->wait(10))
            QCoreApplication::processEvents();
        delete thread;
        return result;
    }

    TStartupOptions options;
    FakeMainWindow* created = nullptr;
    std::function<void(FakeMainWindow&)> arrangeWindow;
    QTemporaryDir m_guardDir;
};

} // namespace

TEST_F(StartupTest, LoginThenMessageLoopWithTheWindowShownAndASecondStartRestoresIt)
{
    WriteDevelopLogin(QStringLiteral("admin"), QStringLiteral("admin"));
    StoreConnection(QStringLiteral("Praxis"), true);
    WriteRegString(QString(), QStringLiteral("StandortID"), QStringLiteral("1"));
    bool disabledDuringLogin = false;
    bool hiddenDuringLogin = false;
    QStringList windowCalls;
    WhenLoginReady([&](TFORM_LOGIN& login) {
        disabledDuringLogin = !created->isEnabled();
        hiddenDuringLogin = !created->isVisible();
        login.BitBtn_Login->click();
    });
    arrangeWindow = [&](FakeMainWindow& w) {
        w.onShow = [&] {
            QTimer::singleShot(0, [&] {
                EXPECT_EQ(StartSecond(), TSingleInstanceGuard::TResult::SecondInstance);
                for (int i = 0; i < 50 && !created->calls.contains(QStringLiteral("Restore")); ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                windowCalls = created->calls;
                RequestTermination();
            });
        };
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(disabledDuringLogin);
    EXPECT_TRUE(hiddenDuringLogin);
    EXPECT_EQ(windowCalls,
              (QStringList{QStringLiteral("SetUserID BitBtn_Login 1"), QStringLiteral("Rights 1"),
                           QStringLiteral("LoadStandort 1 Standort 1"), QStringLiteral("DSig"),
                           QStringLiteral("Show"), QStringLiteral("Restore")}));
    EXPECT_EQ(FORM_LOGIN, nullptr);
    EXPECT_EQ(MainWindow(), nullptr);

    // The guard is free again for the next start.
    TSingleInstanceGuard next(options.GuardName, options.GuardFolder);
    EXPECT_EQ(next.Acquire(), TSingleInstanceGuard::TResult::First);
}

TEST_F(StartupTest, SecondStartCreatesNothingAndAsksTheFirstToRestore)
{
    TSingleInstanceGuard first(options.GuardName, options.GuardFolder);
    int restores = 0;
    first.OnRestoreRequest = [&](TSingleInstanceGuard*) { ++restores; };
    ASSERT_EQ(first.Acquire(), TSingleInstanceGuard::TResult::First);

    int exitCode = -1;
    QThread* thread = QThread::create([&] {
        // Only the guard runs before a second start ends; nothing on this thread touches widgets.
        TSingleInstanceGuard second(options.GuardName, options.GuardFolder);
        exitCode = second.Acquire() == TSingleInstanceGuard::TResult::SecondInstance ? 0 : 1;
    });
    thread->start();
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
    for (int i = 0; i < 50 && restores == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(restores, 1);

    // The start-up itself ends at once and builds no window.
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(created, nullptr);
}

TEST_F(StartupTest, CancelledOrEndedLoginEndsWithoutTheMainWindow)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    const std::function<void(TFORM_LOGIN&)> ends[] = {
        [](TFORM_LOGIN& login) { login.BitBtn_Abort->click(); },
        // "Programm beenden" from the tray while the login runs asks nothing.
        [](TFORM_LOGIN&) {
            EXPECT_TRUE(IsLoginRunning());
            RequestTermination();
        },
    };
    for (const auto& end : ends) {
        created = nullptr;
        WhenLoginReady(end);
        EXPECT_EQ(RunProgram(options), 0);
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(TerminationRequested());
        EXPECT_FALSE(ShowMainForm());
        EXPECT_FALSE(IsLoginRunning());
    }
    // The guard was released each time.
    TSingleInstanceGuard next(options.GuardName, options.GuardFolder);
    EXPECT_EQ(next.Acquire(), TSingleInstanceGuard::TResult::First);
}

TEST_F(StartupTest, GuardThatCannotBeCreatedIsReportedAndTheProgramStillStarts)
{
    options.GuardFolder = QStringLiteral("/proc/nicht/anlegbar");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtWarning,
                   "Die Sperre gegen einen zweiten Programmstart konnte nicht angelegt werden");
    WhenLoginReady([](TFORM_LOGIN& login) { login.BitBtn_Abort->click(); });
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_NE(created, nullptr);
}

TEST_F(StartupTest, ASecondStartDuringTheLoginBringsBackTheLoginDialog)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    bool restored = false;
    bool windowCreated = false;
    QStringList windowCalls;
    WhenLoginReady([&](TFORM_LOGIN& login) {
        login.showMinimized();
        EXPECT_EQ(StartSecond(), TSingleInstanceGuard::TResult::SecondInstance);
        for (int i = 0; i < 50 && login.isMinimized(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        restored = !login.isMinimized();
        // The main window is gone once the program has ended: ask it now.
        windowCreated = created != nullptr;
        if (created)
            windowCalls = created->calls;
        login.BitBtn_Abort->click();
    });
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(restored);
    // The hidden main window was not asked.
    EXPECT_TRUE(windowCreated);
    EXPECT_TRUE(windowCalls.isEmpty()) << windowCalls.join(QLatin1Char(',')).toStdString();
}

namespace {

QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

// Qt's own dialogs and buttons speak German while the program runs; a workstation without Qt's
// German catalogue keeps Qt's English texts and starts all the same.
TEST_F(StartupTest, QtsOwnButtonsAreGermanWhileTheProgramRuns)
{
    ASSERT_EQ(cancelText(), QStringLiteral("Cancel"));
    StoreConnection(QStringLiteral("Praxis"), true);
    QString duringLogin;
    WhenLoginReady([&](TFORM_LOGIN& login) {
        duringLogin = cancelText();
        login.BitBtn_Abort->click();
    });
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(duringLogin, QStringLiteral("Abbrechen"));
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel")) << "the program takes its catalogue off again";

    QTemporaryDir empty;
    EXPECT_EQ(InstallQtTranslations(empty.path()), nullptr);
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}
