#include "platform/application.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    SettleProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    DropTestDatabase();
    return rc;
}
