#include "platform/application.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>

// Under the sanitizers (scripts/test --sanitize) every finding ends the test with a stack; leaks
// are not looked for, the toolkit keeps caches until exit. ASAN_OPTIONS and UBSAN_OPTIONS still
// override these.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif

int main(int argc, char** argv)
{
    SettleProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Texts, collation and number forms never follow the machine the tests run on.
    qputenv("LC_ALL", "C.UTF-8");
    // The workstation's settings store and the developer's login file live below
    // XDG_CONFIG_HOME: a test run gets a folder of its own, so it neither reads nor changes the
    // settings of the machine it runs on.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    // Exceptions from event handlers meet the program's own boundary, as in the program.
    TApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    InstallUnexpectedDialogGuard();
    const int rc = RUN_ALL_TESTS();
    ReleaseTestDatabase();
    return rc;
}
