#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/screenfit.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <QtGlobal>

#include <malloc.h>
#include <time.h>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program is German whatever language the workstation is set to: Qt's own widgets and
    // dialogs (calendar pop-ups, date and number edits) name months and days and write numbers
    // the German way from the start, the login included.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Every window comes up inside its screen, once it has placed itself (a dialog over its
    // owner) and before the window system shows it.
    QPointer<QWidget> window;
    if (event->type() == QEvent::Show && !event->spontaneous() && receiver->isWidgetType() &&
        static_cast<QWidget*>(receiver)->isWindow())
        window = static_cast<QWidget*>(receiver);
    bool handled = false;
    CallGuarded([&] { handled = QApplication::notify(receiver, event); });
    if (window)
        FitWindowToScreen(window);
    return handled;
}

QString TApplication::Title() const
{
    return applicationDisplayName();
}

void TApplication::SetTitle(const QString& title)
{
    setApplicationDisplayName(title);
}

QString ExceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

void ShowException(const std::exception& e)
{
    TMessageRequest request;
    request.Type = mtError;
    request.Text = ExceptionMessage(e);
    request.Buttons = mbOK;
    Dialogs().Message(request);
}

void HandleException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    ShowException(e);
}

void HandleCurrentException()
{
    if (!std::current_exception())
        return;
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            HandleException(e);
        } catch (...) {
            TMessageRequest request;
            request.Type = mtError;
            request.Text = QStringLiteral("Unbekannter Fehler");
            request.Buttons = mbOK;
            Dialogs().Message(request);
        }
    } catch (const std::exception& e) {
        // Showing the error failed as well: nothing may leave the event loop.
        qWarning("Fehler beim Anzeigen eines Fehlers: %s", e.what());
    } catch (...) {
        qWarning("Fehler beim Anzeigen eines Fehlers");
    }
}

bool CallGuarded(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

void SettleProcess()
{
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}
