#pragma once

#include <QString>

#include <functional>

// The scheduler's error messages by number: 100 to 104 sound a beep and show an error box,
// every other number shows nothing.
class TOstraDevSchedulerMessages
{
public:
    // The text of a number; empty for the numbers without a message.
    static QString MessageText(int MessageID);

    int MessageID() const { return m_messageID; }
    // Stores the number and shows its message.
    void SetMessageID(int value);
    void ShowSchedulerMessage(int MessageID);

    // The system's simple beep; tests listen here.
    std::function<void()> Beep;

private:
    int m_messageID = 0;
};
