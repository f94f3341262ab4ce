#include "platform/application.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exceptions from event handlers meet the program's own boundary, as in the program.
    TApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    InstallUnexpectedDialogGuard();
    const int rc = RUN_ALL_TESTS();
    DropTestDatabase();
    return rc;
}
