/*
 * Drives the program from a timer that ticks every 100 ms: first it presses the login button, then
 * it waits for the start page, saves the picture and requests termination. A step that is not
 * ready yet simply returns and is tried again at the next tick. Success is remembered in g_saved,
 * which main turns into the exit code.
 */
#include "screenshot.h"

#include "core/mainwindow/form_hf.h"
#include "core/startup/form_login.h"
#include "core/mainwindow/startpage.h"
#include "core/startup/startup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Becomes true only after the picture was written; a timeout or a failed save leaves it false, so
// the program ends with exit code 1.
bool g_saved = false;

void fail(const QString& why)
{
    std::fprintf(stderr, "screenshot: %s\n", qPrintable(why));
    RequestTermination();
}

// Clicks "Login" once the dialog has read the connections and waits for the user.
void driveLogin(TFORM_LOGIN& login, bool& clicked)
{
    // Returning with clicked still false makes the next tick try again.
    if (!login.isVisible() || login.Timer_ConnectDB->isActive() ||
        login.StatusText() != QStringLiteral("Warten auf Benutzereingabe..."))
        return;
    // The login processes events while it runs: this is the only click.
    clicked = true;
    if (!login.BitBtn_Login->isEnabled()) {
        fail(QStringLiteral("keine Datenbankverbindung im Anmeldedialog"));
        return;
    }
    if (login.ComboBox_Standort->currentIndex() < 0)
        login.ComboBox_Standort->setCurrentIndex(0);
    login.BitBtn_Login->click();
}

// Returns false while the start page is not ready, to be called again, and true when the attempt
// is over, even if saving failed.
bool saveMainWindow(const QString& target)
{
    if (!FORM_HF || !FORM_HF->FormShown() || !dynamic_cast<TFRAME_QuorvelNews*>(FORM_HF->ActiveFrame()))
        return false;
    // What the display server shows, not only what the widgets would paint.
    QPixmap picture;
    if (QScreen* screen = FORM_HF->screen())
        picture = screen->grabWindow(FORM_HF->winId());
    // The screen grab can come back empty; the widgets are then painted into the picture instead.
    if (picture.isNull())
        picture = FORM_HF->grab();
    if (!picture.save(target, "PNG")) {
        fail(QStringLiteral("Bild konnte nicht gespeichert werden: ") + target);
        return true;
    }
    g_saved = true;
    std::printf("screenshot: %s (%dx%d)\n", qPrintable(QFileInfo(target).absoluteFilePath()), picture.width(),
                picture.height());
    std::fflush(stdout);
    RequestTermination();
    return true;
}

} // namespace

void InstallScreenshotDriver()
{
    const QString target = qEnvironmentVariable("QV_SCREENSHOT");
    if (target.isEmpty())
        return;
    if (!QFileInfo::exists(TFORM_LOGIN::DevelopLoginFileName())) {
        std::fprintf(stderr, "screenshot: die Entwickler-Anmeldedatei %s fehlt\n",
                     qPrintable(TFORM_LOGIN::DevelopLoginFileName()));
        return;
    }
    bool ok = false;
    int timeout = qEnvironmentVariableIntValue("QV_SCREENSHOT_TIMEOUT", &ok);
    // Unset, not a number, zero or negative: 90 seconds.
    if (!ok || timeout <= 0)
        timeout = 90;

    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    // The lambda's own copies are const and its ticks must share this state, hence the shared
    // pointers.
    auto loginClicked = std::make_shared<bool>(false);
    // The start page needs a moment to be painted after the first show.
    auto shownSince = std::make_shared<QElapsedTimer>();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        // Checked before both phases, so the limit covers login and start page together.
        if (clock->elapsed() > qint64(timeout) * 1000) {
            timer->stop();
            fail(QStringLiteral("Zeit abgelaufen"));
            return;
        }
        if (FORM_LOGIN && !*loginClicked) {
            driveLogin(*FORM_LOGIN, *loginClicked);
            return;
        }
        if (FORM_HF && FORM_HF->FormShown() && FORM_HF->isVisible()) {
            if (!shownSince->isValid())
                shownSince->start();
            // The second counts from the first tick that saw the window visible, not from the
            // login.
            if (shownSince->elapsed() >= 1000 && saveMainWindow(target))
                timer->stop();
        }
    });
    timer->start();
}

bool ScreenshotSaved()
{
    return g_saved;
}
