#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object: every event passes the exception boundary in notify().
class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    QString Title() const;
    void SetTitle(const QString& title);
};

// A silent abort ends the action; any other exception is shown in an error box.
void HandleException(const std::exception& e);
// Shows the exception's message in an error box (also for a silent abort).
void ShowException(const std::exception& e);
// For catch (...) blocks: handles whatever is being caught.
void HandleCurrentException();
// The message an error box shows for the exception.
QString ExceptionMessage(const std::exception& e);

// Runs fn behind the boundary; false when it ended with an exception (shown or silent).
bool CallGuarded(const std::function<void()>& fn);
