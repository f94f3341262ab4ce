#pragma once

// Another workstation that keeps rows locked while this one saves, and the German refusal of a
// save it holds off.

#include "platform/connection.h"
#include "support/scripteddialogs.h"

#include <QElapsedTimer>
#include <QString>

// A session of its own that locks the rows Select reads (FOR UPDATE, in an open transaction)
// until Release or its end, as a workstation in the middle of a write does.
class THeldRows
{
public:
    explicit THeldRows(const QString& Select);
    ~THeldRows();
    THeldRows(const THeldRows&) = delete;
    THeldRows& operator=(const THeldRows&) = delete;
    void Release();
    // Whether another session waits for a lock within WaitMs, as a save held off by these rows
    // does. Asked through this session's own connection, so it may be called from another thread
    // while the program's thread waits.
    bool SomeoneWaits(int WaitMs, int* Polls = nullptr);

private:
    TConnection m_other;
    bool m_held = false;
};

// Scripted dialogs that answer the warning Text whenever it comes, besides what is scripted on
// them, and note when it first came: Verify fails the test unless it came once, as a warning,
// within a quarter of a minute of the script's start, with the wait cursor gone (the user can
// click it away), and unless the refused action is over within that quarter of a minute too.
class TRefusalExpected : public ScriptedDialogs
{
public:
    explicit TRefusalExpected(const QString& Text);
    TModalResult Message(const TMessageRequest& Request) override;
    void Verify();
    // The texts of the other dialogs shown before the refusal first came, in order.
    const QStringList& ShownBefore() const { return m_before; }

private:
    QString m_text;
    QStringList m_before;
    QElapsedTimer m_timer;
    qint64 m_elapsed = -1;
    int m_shown = 0;
    bool m_warning = true;
    bool m_cursorAtTheMessage = false;
};
