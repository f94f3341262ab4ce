/*
 * Runs SQL saves in a loop on a thread and session of its own, so a test can see how long another
 * session's locks hold them up and which are refused. The constructor opens the session and Start
 * launches run, which writes each outcome to m_result under m_mutex. Finish sets m_stop, joins the
 * thread and returns a copy of the result.
 */
#include "support/savingdesk.h"

#include "platform/exceptions.h"

#include <QElapsedTimer>

#include <chrono>

TSavingDesk::TSavingDesk(const TConnectionParams& Params, TPlace Place, int WaitSeconds)
    : m_place(std::move(Place))
{
    m_conn.Open(Params);
    m_conn.ExecSQL(
        QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1").arg(WaitSeconds));
}

TSavingDesk::~TSavingDesk()
{
    // A std::thread destroyed while still joinable ends the program, so the thread is joined
    // before the members go.
    Finish();
}

void TSavingDesk::Start()
{
    m_thread = std::thread([this] { run(); });
}

TSavingDesk::TResult TSavingDesk::Finish()
{
    // The flag stays set, so a later Start would run no round.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

void TSavingDesk::run()
{
    // The flag is read only between rounds, so a round once begun sends all its statements and
    // takes its pause first.
    for (int n = 1; !m_stop; ++n) {
        const QString number = QString::number(n).rightJustified(8, QLatin1Char('0'));
        QStringList saves;
        // The remainder walks the list in a circle: with two customers, round 1 takes index 1 and
        // round 2 index 0.
        if (!m_place.Customers.isEmpty())
            saves << QStringLiteral("UPDATE tab_kunden SET Name_2 = 'Theke%1' WHERE Kunden_ID = %2 AND "
                                    "StandortID = 1")
                         .arg(n)
                         .arg(m_conn.Literal(m_place.Customers.at(n % m_place.Customers.size())));
        saves << QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Strasse, "
                                "IstAktiv) VALUES ('%1%2', 1, 'Neu', 'Kundin %3', 'Am Tresen %3', 1)")
                     .arg(m_place.Prefix, number)
                     .arg(n);
        if (!m_place.Prescriptions.isEmpty())
            saves << QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                                    "Leistung) VALUES ('%1%2', 1, %3, '2024-03-01 08:00:00' + INTERVAL %4 "
                                    "MINUTE, 2)")
                         .arg(m_place.Prefix, number,
                              m_conn.Literal(m_place.Prescriptions.at(n % m_place.Prescriptions.size())))
                         .arg(n);
        for (const QString& sql : saves) {
            QElapsedTimer took;
            took.start();
            QString error;
            try {
                m_conn.ExecSQL(sql);
            } catch (const EDatabaseError& e) {
                error = QStringLiteral("%1: %2").arg(e.NativeError()).arg(e.Message());
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_result.Saves;
            if (took.elapsed() > m_result.LongestMs) {
                m_result.LongestMs = took.elapsed();
                m_result.Longest = sql;
            }
            if (!error.isEmpty())
                m_result.Refused << error;
            ++m_saves;
        }
        if (m_place.PauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_place.PauseMs));
    }
}
