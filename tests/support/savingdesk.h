#pragma once

// A workstation at the desk that saves customers and visits while something else runs on the
// database (an upgrade step): a session of its own, whose waits for another session's row and
// table locks are bounded to seconds as the program's saves at a screen are, and which tries each
// save once.

#include "platform/connection.h"

#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

class TSavingDesk
{
public:
    struct TPlace
    {
        // Customers (Kunden_ID) it renames, and prescriptions (RKV_ID) it books visits for, all
        // at location 1; each round takes the next of each list.
        QStringList Customers;
        QStringList Prescriptions;
        // Begins the ids of the customers and visits it adds (two letters: the rest is a number).
        QString Prefix = QStringLiteral("DS");
        // Milliseconds between two rounds; 0 saves round after round, as fast as the server lets it.
        int PauseMs = 0;
    };
    struct TResult
    {
        int Saves = 0;
        qint64 LongestMs = 0;
        // The statement of the longest save.
        QString Longest;
        // The server's error of every save that failed: a lock waited for in vain (1205), a
        // deadlock (1213), anything else.
        QStringList Refused;
    };

    TSavingDesk(const TConnectionParams& Params, TPlace Place, int WaitSeconds);
    ~TSavingDesk();
    TSavingDesk(const TSavingDesk&) = delete;
    TSavingDesk& operator=(const TSavingDesk&) = delete;

    // Starts saving, round after round: a customer renamed, a customer added, a visit booked.
    void Start();
    // Ends after the save under way and tells what the saves met.
    TResult Finish();
    int Saves() const { return m_saves; }

private:
    void run();

    TConnection m_conn;
    TPlace m_place;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_saves = 0;
    std::mutex m_mutex;
    TResult m_result;
};
