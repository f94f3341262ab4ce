#include "platform/application.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("OstraDevelop"));
    app.SetTitle(QStringLiteral("Quorvel"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("FORM_HF"));
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
