/*
 * Lets login code run without the real main window or daily run. The fake window and the daily-run
 * services write each call as a text into a list, so a test can compare what happened and in which
 * order. LoginTest installs them in the process-wide places where the login looks, along with a
 * user, a settings file and environment variables, and TearDown takes them out again. A test
 * stores a connection or a develop login first and then starts the login.
 */
#pragma once

// The login's surroundings for tests: the seeded database as a stored connection, a settings
// store and configuration folder of the test's own, a main window that records what the login
// asks of it, and daily-run services that record their calls.

#include "core/startup/dailyrun.h"
#include "core/startup/dbconnections.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/mainwindow/mainwindowiface.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/startup/startup.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "support/dbfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

class FakeMainWindow : public QWidget, public IMainWindow
{
public:
    QStringList calls;
    // Makes LoadStandort() throw before it records anything, so a failed call leaves no entry in
    // calls.
    bool failLoadStandort = false;
    std::function<void()> onShow;

    QWidget* Widget() override { return this; }
    void SetUserID(QObject* Sender, int UserID) override
    {
        // Without a sender the name is empty and two spaces remain: user 1 gives "SetUserID  1".
        calls << QStringLiteral("SetUserID %1 %2").arg(Sender ? Sender->objectName() : QString()).arg(UserID);
    }
    void SetRightsAdministrationAllowed(bool Allowed) override
    {
        calls << QStringLiteral("Rights %1").arg(int(Allowed));
    }
    bool LoadStandort(int StandortID, const QString& Standortname) override
    {
        if (failLoadStandort)
            throw Exception(QStringLiteral("Standort gesperrt"));
        calls << QStringLiteral("LoadStandort %1 %2").arg(StandortID).arg(Standortname);
        return true;
    }
    bool LoadDSigZertifikat() override
    {
        calls << QStringLiteral("DSig");
        // The call is recorded, but the caller is told that no certificate was loaded.
        return false;
    }
    void ShowAfterLogin() override
    {
        calls << QStringLiteral("Show");
        // Runs after "Show" is recorded and before the login gets control back, so a test can look
        // at the state at that very moment.
        if (onShow)
            onShow();
    }
    void RestoreFromSecondInstance() override { calls << QStringLiteral("Restore"); }
};

// The services hold a pointer to this object, so it must outlive their use. LoginTest therefore
// empties DailyRunServices() before its members are destroyed.
struct RecordingDailyRun
{
    QStringList calls;
    std::function<void()> inEndetMitVO;

    TDailyRunServices Services()
    {
        TDailyRunServices s;
        s.CheckVertraegeEndetMitVO = [this](const TDailyRunProgress&, QWidget*) {
            calls << QStringLiteral("EndetMitVO");
            if (inEndetMitVO)
                inEndetMitVO();
            return true;
        };
        s.CheckVertraegeLaufzeit = [this](const TDailyRunProgress& progress, QWidget*) {
            calls << QStringLiteral("Laufzeit");
            // Calls the progress callback once, so that the caller's handling of it runs too.
            progress(0, 0);
            return true;
        };
        s.CreateBatchrunQuorvel = [this](TDateTime) -> std::unique_ptr<TBatchrunQuorvelBase> {
            calls << QStringLiteral("Batch");
            // A local struct cannot reach the lambda's captured this, so it gets a pointer to the
            // list. Its entries therefore follow "Batch" in the same sequence.
            struct Batch : TBatchrunQuorvelBase
            {
                QStringList* calls;
                explicit Batch(QStringList* c) : calls(c) {}
                bool FunktionstrainingVRE() override
                {
                    *calls << QStringLiteral("FktVRE");
                    return true;
                }
            };
            return std::make_unique<Batch>(&calls);
        };
        return s;
    }
};

class LoginTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        LoadSeed();
        ASSERT_TRUE(m_dir.isValid());
        m_previousRegistry = SetRegistryFileName(m_dir.filePath(QStringLiteral("Quorvel.ini")));
        for (const char* name : {"XDG_CONFIG_HOME", "QV_DB_SOCKET", "QV_DB_NAME"}) {
            // Keeps both the value and whether the variable was set, because an empty variable is
            // not the same as a missing one when it is restored.
            m_env.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        // Comes after the loop, which has just removed this variable. From here on the
        // configuration folder lies inside the test's own directory.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        SetLoggedInUser(&user);
        helper = new TOstraHelperClass(nullptr);
        // Starts disabled, so a window found enabled later was enabled by the code under test.
        window.setEnabled(false);
        SetMainWindow(&window);
        SetShowMainForm(false);
        DailyRunServices() = services.Services();
    }

    // Clears the global pointers to window, user and services first, since those are members that
    // end with this object. The lookup module is deleted before the data module; deleting a null
    // pointer does nothing.
    void TearDown() override
    {
        DailyRunServices() = TDailyRunServices();
        SetMainWindow(nullptr);
        SetLoggedInUser(nullptr);
        delete helper;
        delete DM_GlobalLookup;
        delete DM;
        for (const auto& e : m_env) {
            if (e.wasSet)
                qputenv(e.name, e.value);
            else
                qunsetenv(e.name);
        }
        SetRegistryFileName(m_previousRegistry);
    }

    // A stored connection to the test database (or to the given socket).
    static void StoreConnection(const QString& identifier, bool isDefault, const QString& host = QString())
    {
        const TConnectionParams p = Params();
        TDBConnectionDataArray list;
        ParseQuorvelRegistryKey(list);
        list.push_back(std::make_unique<TDBConnectionData>(
            DriverODBC51, identifier, QString(),
            host.isEmpty() ? (p.Socket.isEmpty() ? p.Host : p.Socket) : host,
            p.Port ? QString::number(p.Port) : QString(), p.Database, p.User, p.Password, isDefault));
        ASSERT_TRUE(WriteDBConnections(list));
    }

    // Writes into the folder that SetUp made the configuration home. A second call replaces the
    // file, because opening it with WriteOnly truncates it.
    void WriteDevelopLogin(const QString& name, const QString& password)
    {
        const QString folder = m_dir.filePath(QStringLiteral("config/OstraDevelop"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/develop.login"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[DEBUG]\nUSER=%1\nPASSWD=%2\n").arg(name, password).toUtf8());
    }

    TOstraBenutzerClass user;
    TOstraHelperClass* helper = nullptr;
    FakeMainWindow window;
    RecordingDailyRun services;

private:
    struct SavedEnv
    {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir m_dir;
    QString m_previousRegistry;
    QList<SavedEnv> m_env;
};
