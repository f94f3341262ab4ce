#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Runs with the clock of a German workstation (TZ=Europe/Berlin, summer and winter time) for one
// scope, and restores the zone that was set before.
class BerlinTime
{
public:
    BerlinTime() : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    ~BerlinTime()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    BerlinTime(const BerlinTime&) = delete;
    BerlinTime& operator=(const BerlinTime&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};
