#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// Process settings the program runs with; main() calls it before anything else.
// - glibc hands large freed blocks back to the system until a large mmapped block has been freed
//   once; from then on they land in reused pages. Which of the two a run saw changed the speed of
//   reading results by a factor of three, so the allocator starts settled.
// - Without TZ, the C library looks at the zone file again at every local-time conversion (one
//   file system call per date-time value read); TZ=":/etc/localtime" reads the same zone once.
//   A TZ given to the program is kept.
void SettleProcess();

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
