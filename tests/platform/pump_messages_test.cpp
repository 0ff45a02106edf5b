#include "tessel/platform/system/PumpMessages.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessel;

namespace {
int argc = 1;
char name[] = "pump_messages_test";
char* argv[] = {name, nullptr};
QCoreApplication& App()
{
    static QCoreApplication app(argc, argv);
    return app;
}
} // namespace

TEST(PumpMessages, DeliversQueuedCallsAndTimers)
{
    App();
    bool queued = false;
    QMetaObject::invokeMethod(&App(), [&] { queued = true; }, Qt::QueuedConnection);
    PumpMessages();
    EXPECT_TRUE(queued);

    // A wait loop the way the transfer engine writes them: pump, then test the flag.
    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    int rounds = 0;
    while (!fired && rounds < 10000) {
        PumpMessages();
        ++rounds;
    }
    EXPECT_TRUE(fired);
    // Each round without an event sleeps rather than spins: far fewer rounds than a busy loop.
    EXPECT_LT(rounds, 1000);
}

TEST(PumpMessages, ReturnsWhenNothingHappens)
{
    App();
    for (int i = 0; i < 3; ++i)
        PumpMessages(1);
    SUCCEED();
}
