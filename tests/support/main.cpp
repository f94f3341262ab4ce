#include "platform/application.h"
#include "platform/applicationfont.h"
#include "platform/screenfit.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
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
    // The workstation's settings store and the developer's login file live below
    // XDG_CONFIG_HOME: a test run gets a folder of its own, so it neither reads nor changes the
    // settings of the machine it runs on.
    QTemporaryDir home;
    // Windows are shown on one screen of the smallest size the program is made for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString screens = QDir(home.path()).filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("{\"screens\": [{\"name\": \"Bildschirm\", \"x\": 0, \"y\": 0, "
                                      "\"width\": %1, \"height\": %2}]}")
                           .arg(SmallestScreen.width())
                           .arg(SmallestScreen.height())
                           .toUtf8());
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toUtf8());
    }
    // Texts, collation and number forms never follow the machine the tests run on.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    // Exceptions from event handlers meet the program's own boundary, as in the program.
    TApplication app(argc, argv);
    SetApplicationFont();
    ::testing::InitGoogleMock(&argc, argv);
    InstallUnexpectedDialogGuard();
    const int rc = RUN_ALL_TESTS();
    ReleaseTestDatabase();
    return rc;
}
