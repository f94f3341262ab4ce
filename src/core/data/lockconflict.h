#pragma once

#include "platform/connection.h"

#include <QString>

#include <optional>
#include <utility>

// Workstations that write the lock table, reserve ids and insert visits at the same moment meet
// in the server's row locks. A deadlock or lock wait timeout there is no error of the step
// itself: it is run again, as a whole, after a short pause.

inline constexpr int MaxLockConflictAttempts = 10;

// A write the user waits for at the screen (a save, a deletion, a payment entry) waits for another
// workstation's row lock at most InteractiveLockWaitSeconds a try, and tries
// InteractiveLockAttempts times: then it is refused in a German text, with nothing written, well
// within a quarter of a minute. Batch runs (the billing run) keep the server's wait: they hold
// their own locks for long and would rather wait than fail halfway.
inline constexpr int InteractiveLockWaitSeconds = 3;
inline constexpr int InteractiveLockAttempts = 3;
// No try of an interactive write, and no wait for an id-sequence lock inside it, starts later than
// InteractiveWriteSeconds after the write began: with the last statement's own wait the user has
// the answer well within a quarter of a minute, whatever the write waits for on its way.
inline constexpr int InteractiveWriteSeconds = 10;

// Milliseconds left of the interactive write (TInteractiveWrite) running on the session, 0 once
// it is over its time; -1 outside one.
qint64 InteractiveWriteRemaining(const TConnection& c);

// How often RetryOnLockConflict tries a step on the session: InteractiveLockAttempts inside a
// bound of the lock wait (an interactive write), else MaxLockConflictAttempts.
int LockConflictAttempts(const TConnection& c);

// A deadlock (1213) or a lock wait timeout (1205).
bool IsLockConflict(const EDatabaseError& e);

// An interactive write refused after its tries: another workstation holds what it needs. Its
// message is the German text for the user; nothing of the write is stored.
class ELockRefused : public Exception
{
public:
    using Exception::Exception;
};

// A deadlock or a lock wait timeout outside a caller's transaction (the server has rolled back
// only the statement's own work). Inside one, the conflict has ended the caller's transaction;
// the caller runs its write again as a whole once its scope is left.
bool IsRetryableLockConflict(const TConnection& c, const EDatabaseError& e);

// Whether a step that met e at its attempt'th try runs again: a retryable lock conflict, within
// LockConflictAttempts and the time of an interactive write.
bool TryAgainAfterLockConflict(const TConnection& c, const EDatabaseError& e, int attempt);

// A random pause that grows with the attempt, so that workstations which met do not meet again
// at once.
void LockConflictPause(int attempt);

// Runs step, again after a pause on a retryable lock conflict; the last conflict and every other
// error go to the caller. The step must leave nothing behind when it raises.
template <typename Step> auto RetryOnLockConflict(TConnection& c, Step&& step) -> decltype(step())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return step();
        } catch (const EDatabaseError& e) {
            if (!TryAgainAfterLockConflict(c, e, attempt))
                throw;
        }
        LockConflictPause(attempt);
    }
}

// An interactive write's scope: the wait cursor over all of it (the pauses between tries as well),
// the lock wait bound to InteractiveLockWaitSeconds on the session, and the write's time
// (InteractiveWriteSeconds, counted from the outermost scope on the session).
class TInteractiveWrite
{
public:
    explicit TInteractiveWrite(TConnection& c);
    ~TInteractiveWrite();
    TInteractiveWrite(const TInteractiveWrite&) = delete;
    TInteractiveWrite& operator=(const TInteractiveWrite&) = delete;

private:
    TConnection& m_conn;
    bool m_outermost = false;
    // Shown first, so that it goes also when bounding the wait fails.
    struct TCursor
    {
        TCursor();
        ~TCursor();
        bool Shown = false;
    } m_cursor;
    std::optional<TLockWaitBound> m_bound;
    void forget();
};

// Runs step once as an interactive write (TInteractiveWrite): a lock conflict that leaves it
// becomes ELockRefused with Refusal; every other error goes to the caller as it is. For a step
// that tries again by itself (within LockConflictAttempts, which the bound makes
// InteractiveLockAttempts), or that must not be run twice.
template <typename Step>
auto RefuseLockConflict(TConnection& c, const QString& Refusal, Step&& step) -> decltype(step())
{
    const TInteractiveWrite interactive(c);
    try {
        return step();
    } catch (const EDatabaseError& e) {
        if (!IsLockConflict(e))
            throw;
        throw ELockRefused(Refusal);
    }
}

// Runs step as RetryOnLockConflict does, as an interactive write (TInteractiveWrite). A lock
// conflict after the last try, or inside a caller's transaction, which it has ended, becomes
// ELockRefused with Refusal; every other error goes to the caller as it is. The step must leave
// nothing behind when it raises.
template <typename Step>
auto RetryInteractiveWrite(TConnection& c, const QString& Refusal, Step&& step) -> decltype(step())
{
    return RefuseLockConflict(c, Refusal, [&] { return RetryOnLockConflict(c, std::forward<Step>(step)); });
}

// The refusal of an interactive write that another workstation kept from a row: Wird names the
// row with its verb ("Der Vertrag wird"), the rest is the same for every kind of row.
QString GesperrtText(const QString& Wird);

// Shows an interactive write's refusal to the user: a warning with its German text.
void ShowLockRefusal(const ELockRefused& e);

// Runs save, which holds interactive writes; a refusal is shown (ShowLockRefusal) and gives
// false, so that the caller leaves the screen as it is, the user's changes with it, for a later
// save. Every other error goes to the caller.
template <typename Save> bool ShowingLockRefusal(Save&& save)
{
    try {
        save();
        return true;
    } catch (const ELockRefused& e) {
        ShowLockRefusal(e);
        return false;
    }
}

// A save from the screen: step run as RetryInteractiveWrite runs it, a refusal shown; false when
// refused.
template <typename Step> bool InteractiveSave(TConnection& c, const QString& Refusal, Step&& step)
{
    return ShowingLockRefusal([&] { RetryInteractiveWrite(c, Refusal, std::forward<Step>(step)); });
}

// The same on a session that may be missing (a dataset without one): the step then runs as it
// is.
template <typename Step> bool InteractiveSave(TConnection* c, const QString& Refusal, Step&& step)
{
    if (!c) {
        step();
        return true;
    }
    return InteractiveSave(*c, Refusal, std::forward<Step>(step));
}

// The server named lock of one number sequence (a table at a location, or a table over all
// locations when scope is AllLocationsScope), held while an id of it is computed and written.
// Workstations making ids of one sequence so take turns instead of all computing the same next
// number. Not had within the wait, the caller goes on without it: unique keys, reservations and
// retries still keep ids apart, only with more tries.
//
// A lock that the session already holds through another TSequenceLock is not asked for again and
// stays with that one, which gives it back: a step that has taken the locks it will need in one
// statement spares the inner steps their own two round trips.
class TSequenceLock
{
public:
    static constexpr int AllLocationsScope = -1;

    struct TSequence
    {
        QString Table;
        int Scope = AllLocationsScope;
    };

    TSequenceLock(TConnection& c, const QString& database, const QString& table, int scope);
    // Several sequences taken in one statement, in the order given, and given back together.
    TSequenceLock(TConnection& c, const QString& database, const QList<TSequence>& sequences);
    // The same, and in the same round trip the reading statement select (one SELECT, not a union
    // at its top), which the server runs after the locks are taken (one compound statement): it
    // sees what a holder of the locks wrote before giving them back. Its rows go to rows. When the
    // compound statement fails (a server without them, a refused lock, an error of the
    // statement), the locks are asked for on their own and the statement runs after them.
    TSequenceLock(TConnection& c, const QString& database, const QList<TSequence>& sequences,
                  const QString& select, TSqlRows& rows);
    ~TSequenceLock();
    TSequenceLock(const TSequenceLock&) = delete;
    TSequenceLock& operator=(const TSequenceLock&) = delete;

    // The statement giving back what the end of this lock would give back (empty when nothing),
    // for a caller that sends it in one round trip after its own last statement. Once it has run,
    // Released() forgets those sequences, and the end of the lock sends nothing for them.
    QString ReleaseStatement() const;
    void Released();

    // Every sequence of the lock is held (by this one or by one taken before on the session).
    bool Held() const { return m_held; }
    // How long a workstation waits for its turn (tests that play a workstation racing another
    // one in the same thread set 0). Inside an interactive write the wait is that of a row lock
    // (the session's LockWaitBound) at most, and ends with the write's time.
    static inline int WaitSeconds = 10;
    // The seconds a sequence lock is waited for on the session now.
    static int WaitSecondsOn(const TConnection& c);
    static QString Name(const QString& database, const QString& table, int scope);

private:
    void take(const QString& database, const QList<TSequence>& sequences, const QString* select,
              TSqlRows* rows);
    // Gives back the sequences whose count ends with this lock (send false: they are given back
    // already).
    void release(bool send = true);
    TConnection& m_conn;
    // The names this lock counts on the session; it gives back those whose count ends with it.
    QStringList m_names;
    bool m_held = false;
};

// The database a connection works in (for the names of server locks).
QString ConnectionDatabase(TConnection& c);
