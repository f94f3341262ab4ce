#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("OstraDevelop"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("FORM_HF"));
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
