// The simulated control itself: escapes on its command line, water marks, a feed hold, its
// report.
#include "tests/support/TestLine.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

// The PC's end of the control's line, raw.
int OpenRaw(const QString& device)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fd;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// The next character the control sends within waitMs; -1 when none comes.
int ReadOne(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, waitMs) != 1 || ::read(fd, &c, 1) != 1)
        return -1;
    return static_cast<unsigned char>(c);
}

} // namespace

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
    const int fd = OpenRaw(machine.DevicePath());
    ASSERT_GE(fd, 0);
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

TEST(SimControl, AFeedHoldKeepsItsXoffUntilReleased)
{
    // The buffer drains at once and stays far below its high-water mark: only the hold may
    // say Xoff, and only the release may end it.
    sim::SimOptions o;
    o.baud = 115200;
    o.xonXoff = true;
    o.drainCps = 100000;
    o.highWater = 1000;
    o.lowWater = 10;
    o.holdAfter = 50;
    InProcessSim machine(o);
    QString error;
    ASSERT_TRUE(machine.Start(error)) << error.toStdString();
    const int fd = OpenRaw(machine.DevicePath());
    ASSERT_GE(fd, 0);
    const QByteArray first(100, 'x');
    ASSERT_EQ(::write(fd, first.constData(), size_t(first.size())), first.size());
    EXPECT_EQ(ReadOne(fd, 10000), 0x13);
    // What was on its way still comes in; the Xoff stands however long the buffer is empty.
    ASSERT_TRUE(PumpUntil([&] { return machine.Sim().Received().size() == 100; }, 10000));
    EXPECT_TRUE(machine.Sim().Holding());
    EXPECT_EQ(ReadOne(fd, 300), -1);

    machine.Sim().ReleaseHold();
    EXPECT_EQ(ReadOne(fd, 10000), 0x11);
    EXPECT_FALSE(machine.Sim().Holding());
    // The hold comes once.
    ASSERT_EQ(::write(fd, first.constData(), size_t(first.size())), first.size());
    ASSERT_TRUE(PumpUntil([&] { return machine.Sim().Received().size() == 200; }, 10000));
    ::close(fd);
    machine.Finish();
    EXPECT_EQ(machine.Sim().Report().xoffs, 1);
}

namespace {

// The far end of a simulated machine's line, raw, as the PC's side reads it.
class RawEnd {
public:
    explicit RawEnd(const QString& device) : fd_(OpenRaw(device)) {}
    ~RawEnd() { ::close(fd_); }
    bool Ok() const { return fd_ >= 0; }

    // What comes, up to `count` characters; a pause of ten seconds ends it early.
    QByteArray Read(qsizetype count)
    {
        QByteArray got;
        for (int c = 0; got.size() < count && (c = ReadOne(fd_, 10000)) >= 0;)
            got.append(char(c));
        return got;
    }
    void Write(const QByteArray& bytes) { ASSERT_EQ(::write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size()); }

private:
    int fd_;
};

sim::SimOptions PunchingControl()
{
    sim::SimOptions o;
    o.baud = 115200;
    o.punchOnKey = true;
    o.punch = true;
    o.punchProgram = "O1000\nM30\n";
    o.uploadReady = "%\n";
    o.uploadEnd = "%\n";
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    o.downloadStop = "\x14";
    o.downloadEnd = "END";
    return o;
}

} // namespace

// The operator presses punch at the control, or punches another program: each goes out framed
// by Ready and End once the machine is idle, also after it has taken a download.
TEST(SimControl, PunchesWhenTheOperatorPressesPunch)
{
    InProcessSim machine(PunchingControl());
    QString error;
    ASSERT_TRUE(machine.Start(error)) << error.toStdString();
    RawEnd pc(machine.DevicePath());
    ASSERT_TRUE(pc.Ok());

    machine.Sim().PressPunch();
    EXPECT_EQ(pc.Read(14), "%\nO1000\nM30\n%\n");
    ASSERT_TRUE(PumpUntil([&] { return machine.Sim().Report().uploads == 1; }));

    pc.Write("\x12");
    EXPECT_EQ(pc.Read(5), "READY");
    pc.Write("O2000\n\x14");
    EXPECT_EQ(pc.Read(3), "END");
    machine.Sim().Punch("O3000 (CHANGED)\n");
    EXPECT_EQ(pc.Read(20), "%\nO3000 (CHANGED)\n%\n");
    ASSERT_TRUE(PumpUntil([&] { return machine.Sim().Report().uploads == 2; }));
    machine.Finish();
    EXPECT_EQ(machine.Sim().Received(), "O2000\n");
    EXPECT_EQ(machine.Sim().Report().downloads, 1);
}

// A request punched once: the machine finishes with the download that answers it.
TEST(SimControl, ARequestWaitsForItsAnswerBeforeTheMachineFinishes)
{
    sim::SimOptions o = PunchingControl();
    o.once = true;
    o.punchAwaitsAnswer = true;
    o.punchProgram = "O9999\n(PRG=1000)\nM30\n";
    InProcessSim machine(o);
    QString error;
    ASSERT_TRUE(machine.Start(error)) << error.toStdString();
    RawEnd pc(machine.DevicePath());
    ASSERT_TRUE(pc.Ok());

    machine.Sim().PressPunch();
    EXPECT_EQ(pc.Read(25), "%\nO9999\n(PRG=1000)\nM30\n%\n");
    ASSERT_TRUE(PumpUntil([&] { return machine.Sim().Report().uploads == 1; }));
    EXPECT_FALSE(machine.Finished());

    pc.Write("\x12");
    EXPECT_EQ(pc.Read(5), "READY");
    pc.Write("O1000\nM30\n\x14");
    EXPECT_EQ(pc.Read(3), "END");
    ASSERT_TRUE(PumpUntil([&] { return machine.Finished(); }));
    machine.Finish();
    EXPECT_EQ(machine.Sim().Received(), "O1000\nM30\n");
}
