#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <memory>

// Messages between parts of the program keep their numbers (WM_USER + n) and travel as
// posted QEvents. The event type is QEvent::User + message number.
constexpr int WM_USER = 0x400;

class TMessageEvent : public QEvent
{
public:
    explicit TMessageEvent(int msg, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(EventType(msg)), m_msg(msg), m_wParam(wParam), m_lParam(lParam)
    {
    }

    int Msg() const { return m_msg; }
    qintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }

    static QEvent::Type EventType(int msg) { return QEvent::Type(QEvent::User + msg); }
    // The message number of a posted message event, or 0 for any other event.
    static int MessageOf(const QEvent* e)
    {
        const int t = int(e->type()) - int(QEvent::User);
        return (t >= WM_USER && t < 0x8000) ? t : 0;
    }

private:
    int m_msg;
    qintptr m_wParam;
    qintptr m_lParam;
};

// A message that hands over an object: the receiver takes it, otherwise it dies with the event.
template <class T> class TPayloadEvent : public TMessageEvent
{
public:
    TPayloadEvent(int msg, std::unique_ptr<T> payload) : TMessageEvent(msg), m_payload(std::move(payload)) {}

    T* Payload() const { return m_payload.get(); }
    std::unique_ptr<T> TakePayload() { return std::move(m_payload); }

private:
    std::unique_ptr<T> m_payload;
};

inline void PostMessage(QObject* target, int msg, qintptr wParam = 0, qintptr lParam = 0)
{
    QCoreApplication::postEvent(target, new TMessageEvent(msg, wParam, lParam));
}

template <class T> void PostOwned(QObject* target, int msg, std::unique_ptr<T> payload)
{
    QCoreApplication::postEvent(target, new TPayloadEvent<T>(msg, std::move(payload)));
}

// Delivers a message at once, as SendMessage did; returns whether the target accepted it.
inline bool SendMessage(QObject* target, int msg, qintptr wParam = 0, qintptr lParam = 0)
{
    TMessageEvent e(msg, wParam, lParam);
    return QCoreApplication::sendEvent(target, &e);
}
