#include "core/mainwindowiface.h"
#include "core/ostrabenutzerclass.h"
#include "core/ostrahelperclass.h"
#include "core/startup.h"
#include "platform/application.h"

#include <QLabel>
#include <QMainWindow>

namespace {

// Stands in for the main window until the real one is registered here.
class PlaceholderMainWindow : public QMainWindow, public IMainWindow
{
public:
    PlaceholderMainWindow()
    {
        setObjectName(QStringLiteral("FORM_HF"));
        setWindowTitle(QStringLiteral("Quorvel"));
        setMinimumSize(1016, 768);
        m_label = new QLabel(this);
        m_label->setAlignment(Qt::AlignCenter);
        setCentralWidget(m_label);
        m_user.SetStandortID(1);
        SetLoggedInUser(&m_user);
        new TOstraHelperClass(this);
    }
    ~PlaceholderMainWindow() override
    {
        if (LoggedInUser() == &m_user)
            SetLoggedInUser(nullptr);
    }

    QWidget* Widget() override { return this; }
    void SetUserID(QObject* Sender, int UserID) override
    {
        if (Sender && Sender->objectName() == QLatin1String("BitBtn_Login"))
            m_userId = UserID;
    }
    void SetRightsAdministrationAllowed(bool) override {}
    bool LoadStandort(int StandortID, const QString& Standortname) override
    {
        m_user.SetStandortID(StandortID);
        setWindowTitle(QStringLiteral("Quorvel - ") + Standortname);
        m_label->setText(QStringLiteral("Angemeldet: %1 (%2) am Standort %3")
                             .arg(m_user.Benutzername())
                             .arg(m_userId)
                             .arg(Standortname));
        return true;
    }
    bool LoadDSigZertifikat() override { return false; }
    void ShowAfterLogin() override { showMaximized(); }
    void RestoreFromSecondInstance() override
    {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }

private:
    TOstraBenutzerClass m_user;
    QLabel* m_label = nullptr;
    int m_userId = 0;
};

} // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("OstraDevelop"));
    app.SetTitle(QStringLiteral("Quorvel"));

    RegisterMainWindowFactory([] { return std::make_unique<PlaceholderMainWindow>(); });
    return RunProgram();
}
