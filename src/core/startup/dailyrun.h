#pragma once

#include "platform/datetime.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TConnection;

// The once-a-day run at login: the contracts' two daily checks and the Funktionstraining batch
// run. Those modules sit above the core; the program fills DailyRunServices() at start-up.

// Called with the number of contracts and the number done.
using TDailyRunProgress = std::function<void(int Count, int Done)>;

// The batch run over the prescriptions of one day.
class TBatchrunQuorvelBase
{
public:
    virtual ~TBatchrunQuorvelBase() = default;
    // Recounts the Funktionstraining units; false reports a failed run.
    virtual bool FunktionstrainingVRE() = 0;
};

struct TDailyRunServices
{
    // Ends the contracts bound to a finished prescription; errors propagate.
    std::function<bool(const TDailyRunProgress& Progress, QWidget* LoginDialog)> CheckVertraegeEndetMitVO;
    // Renews, expires, pauses and reactivates contracts; absorbs its own errors.
    std::function<bool(const TDailyRunProgress& Progress, QWidget* LoginDialog)> CheckVertraegeLaufzeit;
    // Creates the batch run for the day (may raise, also silently).
    std::function<std::unique_ptr<TBatchrunQuorvelBase>(TDateTime AToday)> CreateBatchrunQuorvel;
};

// The services of the running program; a step nobody registered is left out.
TDailyRunServices& DailyRunServices();

inline const QString DailyRunDateName = QStringLiteral("VertraegeLaufzeitCheckDate");

// The stored date of the last run ("yyyy-mm-dd", also with one-digit month and day); an empty
// or unreadable text gives the earliest date.
TDateTime ParseDailyRunDate(const QString& Text);

// "Verträge werden überprüft [ %3d%% ]" for the progress of the contract check.
QString DailyRunProgressText(int Count, int Done);

// Runs the steps when Now's day lies after the stored date and stores the day. The day is
// taken with an atomic update before the steps run, so of several workstations logging in at
// once exactly one runs them; when the steps fail the earlier date is put back and the error is
// shown. True when done or not due (or taken by another workstation), false after an error.
bool RunDailyRunAtLogin(TConnection& Connection, TDateTime Now, const TDailyRunServices& Services,
                        const TDailyRunProgress& Progress, QWidget* LoginDialog);
