// The simulated control itself: escapes on its command line, water marks, its report.
#include "tests/support/TestLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

TEST(SimEscapes, DecodeAsDocumented)
{
    const struct { QByteArray in, out; } cases[] = {
        {"plain", "plain"},
        {"\\r\\n\\t\\e", "\r\n\t\x1b"},
        {"\\x12\\x1", QByteArray("\x12\x01", 2)},
        {"\\0\\101", QByteArray("\0A", 2)},
        {"a\\\\b", "a\\b"},
        {"\\q", "q"},
        {"end\\", "end\\"},
        {"\\xZ", "xZ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::DecodeEscapes(c.in), c.out) << c.in.constData();
}

TEST(SimControl, WaterMarksAndCharactersAfterXoff)
{
    // A sender that ignores Xoff: the control still takes everything, says Xoff at its
    // high-water mark and counts what the sender wrote after it, not what was already on
    // its way.
    sim::SimOptions o;
    o.baud = 115200;
    o.xonXoff = true;
    o.drainCps = 1;   // so slow that no Xon comes before the sender has written again
    o.highWater = 100;
    o.lowWater = 20;
    InProcessSim machine(o);
    QString error;
    ASSERT_TRUE(machine.Start(error)) << error.toStdString();
    const int fd = ::open(machine.DevicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const QByteArray before(300, 'x');
    ASSERT_EQ(::write(fd, before.constData(), size_t(before.size())), before.size());
    char got[8] = {};
    ASSERT_GE(::read(fd, got, sizeof got), 1);   // blocks until the control says Xoff
    EXPECT_EQ(got[0], 0x13);
    const QByteArray after(300, 'y');
    ASSERT_EQ(::write(fd, after.constData(), size_t(after.size())), after.size());
    ASSERT_TRUE(PumpUntil([&] { return machine.Sim().Received().size() == 600; }, 10000));
    ::close(fd);
    machine.Finish();
    const sim::SimReport r = machine.Sim().Report();
    EXPECT_EQ(r.xoffs, 1);
    EXPECT_EQ(r.afterXoffMax, 300);
    EXPECT_EQ(r.bytesReceived, 600u);
    EXPECT_TRUE(r.ToJson().contains("\"xoffs\":"));
}
