/*
 * Checks that a message posted with PostOwned arrives only once the posted events are sent, with
 * its number and its payload intact. Receiver records the number and, if takeIt is set, moves the
 * payload out of the event. Payload raises a flag in its destructor, which shows whether the
 * payload outlived its event or died with it.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

struct Payload
{
    explicit Payload(bool* destroyed) : destroyed(destroyed) {}
    ~Payload() { *destroyed = true; }
    bool* destroyed;
};

class Receiver : public QObject
{
public:
    int lastMsg = 0;
    std::unique_ptr<Payload> taken;
    bool takeIt = true;

protected:
    bool event(QEvent* e) override
    {
        if (const int msg = TMessageEvent::MessageOf(e)) {
            lastMsg = msg;
            if (auto* p = dynamic_cast<TPayloadEvent<Payload>*>(e); p && takeIt)
                taken = p->TakePayload();
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

TEST(Events, PostedMessageKeepsNumberAndHandsOverPayload)
{
    Receiver r;
    bool destroyed = false;
    PostOwned(&r, WM_USER + 12, std::make_unique<Payload>(&destroyed));
    EXPECT_EQ(r.lastMsg, 0);
    QCoreApplication::sendPostedEvents(&r);
    // WM_USER is 0x400, so adding 12 gives 0x40C.
    EXPECT_EQ(r.lastMsg, 0x40C);
    ASSERT_TRUE(r.taken);
    EXPECT_FALSE(destroyed);
    // Released here because destroyed goes out of scope before r, and ~Payload writes to it.
    r.taken.reset();
    EXPECT_TRUE(destroyed);
}

TEST(Events, PayloadNotTakenDiesWithEvent)
{
    Receiver r;
    r.takeIt = false;
    bool destroyed = false;
    PostOwned(&r, WM_USER + 1, std::make_unique<Payload>(&destroyed));
    QCoreApplication::sendPostedEvents(&r);
    EXPECT_EQ(r.lastMsg, WM_USER + 1);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(SendMessage(&r, WM_USER + 2));
    EXPECT_EQ(r.lastMsg, WM_USER + 2);
}
