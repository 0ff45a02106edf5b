// The port component over a real pseudo-terminal; the test plays the machine on the master.
#include "tessel/platform/serial/ComPort.h"
#include "tests/support/StepRecorder.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

const char kXon = 0x11;
const char kXoff = 0x13;

QByteArray AllBytes()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    return all;
}

QByteArray Without(QByteArray bytes, std::initializer_list<char> drop)
{
    for (char c : drop)
        bytes.replace(QByteArray(1, c), QByteArray());
    return bytes;
}

} // namespace

class PtyPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        ASSERT_TRUE(line.Ok()) << line.Error().toStdString();
        port.DeviceOverride = line.SlavePath();
        port.Baud = 115200;
    }
    void OpenWith(SWFlowOptions flow)
    {
        port.SetSWFlowOptions(flow);
        ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
        ASSERT_TRUE(port.Open());
    }
    // Everything the port has received, taken with GetChar.
    QByteArray TakeInput(int expected, int waitMs = 5000)
    {
        QByteArray got;
        PumpUntil([&] {
            char c;
            while (port.GetChar(c))
                got.append(c);
            return got.size() >= expected;
        }, waitMs);
        return got;
    }

    // Declared before the port, so they outlive the calls it makes to them.
    PtyLine line;
    StepRecorder steps;
    std::vector<PortNotification> seen;
    ComPort port;
};

struct ExactCase {
    SWFlowOptions flow;
    int baud;
};

void PrintTo(const ExactCase& c, std::ostream* os)
{
    *os << (c.flow == SWFlowOptions::swfNone ? "NoFlow_" : "XonXoff_") << c.baud;
}

class BytesExact : public PtyPort, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(BytesExact, AllByteValuesPassBothWays)
{
    port.Baud = GetParam().baud;
    OpenWith(GetParam().flow);
    const bool flowOn = GetParam().flow != SWFlowOptions::swfNone;
    // Out: every value goes to the machine as it is, Xon/Xoff bytes included.
    ASSERT_TRUE(port.PutBlock(AllBytes().constData(), 256));
    EXPECT_EQ(line.Read(5000, 256), AllBytes());
    // In: with software flow on, Xon and Xoff from the machine are flow, not data.
    ASSERT_TRUE(line.Write(flowOn ? Without(AllBytes(), {kXon, kXoff}) + QByteArray(1, kXon) : AllBytes()));
    const QByteArray expected = flowOn ? Without(AllBytes(), {kXon, kXoff}) : AllBytes();
    EXPECT_EQ(TakeInput(expected.size()), expected);
    EXPECT_EQ(port.RxCount(), uint64_t(flowOn ? 255 : 256));
    EXPECT_EQ(port.TxCount(), 256u);
}

INSTANTIATE_TEST_SUITE_P(Flow, BytesExact,
                         ::testing::Values(ExactCase{SWFlowOptions::swfNone, 115200},
                                           ExactCase{SWFlowOptions::swfBoth, 115200},
                                           ExactCase{SWFlowOptions::swfNone, 14400},
                                           ExactCase{SWFlowOptions::swfBoth, 38400}));

struct TriggerCase {
    const char* name;
    QByteArray text;
    bool ignoreCase;
    QByteArray first, second;
    bool fires;
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class DataTriggers : public PtyPort, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(DataTriggers, FireWhenTheTextArrivesSplitAcrossReads)
{
    const TriggerCase& c = GetParam();
    OpenWith(SWFlowOptions::swfNone);
    port.RegisterStepFunction(steps.Function());
    std::vector<TriggerHandle> signalled;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle h) { signalled.push_back(h); });
    const TriggerHandle other = port.AddDataTrigger("never", false);
    const TriggerHandle h = port.AddDataTrigger(c.text, c.ignoreCase);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(line.Write(c.first));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() >= c.first.size(); }));
    PumpFor(20);
    ASSERT_TRUE(line.Write(c.second));
    const int total = int(c.first.size() + c.second.size());
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() >= total; }));
    if (c.fires) {
        EXPECT_TRUE(PumpUntil([&] { return !signalled.empty(); }));
        EXPECT_EQ(signalled, std::vector<TriggerHandle>{h});
        EXPECT_TRUE(steps.Saw(PortMessage::TriggerData, h));
    } else {
        PumpFor(50);
        EXPECT_TRUE(signalled.empty());
        EXPECT_FALSE(steps.Saw(PortMessage::TriggerData, h));
    }
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerData, other));
    EXPECT_GE(steps.Count(PortMessage::TriggerAvail), 1);
    // The trigger leaves the data in the input stream.
    EXPECT_EQ(port.InBuffUsed(), total);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DataTriggers,
    ::testing::Values(TriggerCase{"Exact", "READY", false, "xxRE", "ADYyy", true},
                      TriggerCase{"CaseMatters", "READY", false, "re", "ady", false},
                      TriggerCase{"CaseIgnored", "ReAdY", true, "rEa", "dy\r\n", true},
                      TriggerCase{"HighBytes", "\xE9\x80\xFF", false, "\xE9", "\x80\xFF", true},
                      TriggerCase{"CaseIgnoredLeavesHighBytes", "\xE9", true, "", "\xC9", false},
                      TriggerCase{"PartialThenRestart", "%%\n", false, "%", "%%\n", true}));

TEST_F(PtyPort, RemovedDataTriggerNoLongerFires)
{
    OpenWith(SWFlowOptions::swfNone);
    int fired = 0;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle) { ++fired; });
    const TriggerHandle h = port.AddDataTrigger("END", false);
    EXPECT_TRUE(port.RemoveTrigger(h));
    EXPECT_FALSE(port.RemoveTrigger(h));
    ASSERT_TRUE(line.Write("END"));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 3; }));
    PumpFor(30);
    EXPECT_EQ(fired, 0);
}

TEST_F(PtyPort, TimerTriggersCountTicks)
{
    OpenWith(SWFlowOptions::swfNone);
    port.SetManualTicks(true);
    port.RegisterStepFunction(steps.Function());
    const TriggerHandle a = port.AddTimerTrigger();
    const TriggerHandle b = port.AddTimerTrigger();
    port.SetTimerTrigger(a, 3, true);
    port.SetTimerTrigger(b, 10, true);
    port.AdvanceTicks(2);
    ASSERT_TRUE(PumpUntil([&] { return port.TimerTicksLeft(a) == 1; }));
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerTimer, a));
    port.AdvanceTicks(1);
    ASSERT_TRUE(PumpUntil([&] { return steps.Saw(PortMessage::TriggerTimer, a); }));
    EXPECT_EQ(port.TimerTicksLeft(a), 0);
    EXPECT_EQ(port.TimerTicksLeft(b), 7);
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerTimer, b));
    // Disarmed: never fires.
    port.SetTimerTrigger(b, 0, false);
    port.AdvanceTicks(20);
    PumpFor(30);
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerTimer, b));
    // Armed for no ticks: fires at once.
    port.SetTimerTrigger(b, 0, true);
    EXPECT_TRUE(PumpUntil([&] { return steps.Saw(PortMessage::TriggerTimer, b); }));
    EXPECT_EQ(steps.Count(PortMessage::TriggerTimer), 2);
}

TEST_F(PtyPort, TimerTriggerRunsOnTheClock)
{
    OpenWith(SWFlowOptions::swfNone);
    port.RegisterStepFunction(steps.Function());
    const TriggerHandle t = port.AddTimerTrigger();
    port.SetTimerTrigger(t, 2, true);
    EXPECT_TRUE(PumpUntil([&] { return steps.Saw(PortMessage::TriggerTimer, t); }, 5000));
    EXPECT_NE(steps.Thread(), std::this_thread::get_id());
}

TEST_F(PtyPort, OutputStatusTriggersFireWhenTheBufferDrains)
{
    port.Baud = 9600;
    port.OutSize = 1024;
    OpenWith(SWFlowOptions::swfBoth);
    port.RegisterStepFunction(steps.Function());
    ASSERT_TRUE(line.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcXOutHold; }));
    ASSERT_TRUE(port.PutBlock(QByteArray(100, 'A').constData(), 100));
    EXPECT_EQ(port.OutBuffUsed(), 100);
    EXPECT_EQ(port.OutBuffFree(), 924);
    const TriggerHandle empty = port.AddStatusTrigger(StatusTriggerKind::OutBuffUsed);
    const TriggerHandle room = port.AddStatusTrigger(StatusTriggerKind::OutBuffFree);
    port.SetStatusTrigger(empty, 0, true);
    port.SetStatusTrigger(room, 1000, true);
    PumpFor(60);
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerStatus, empty));
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerStatus, room));
    ASSERT_TRUE(line.Write(QByteArray(1, kXon)));
    EXPECT_TRUE(PumpUntil([&] { return steps.Saw(PortMessage::TriggerStatus, room); }));
    EXPECT_TRUE(PumpUntil([&] { return steps.Saw(PortMessage::TriggerStatus, empty); }));
    EXPECT_EQ(port.OutBuffUsed(), 0);
    EXPECT_EQ(line.Read(3000, 100), QByteArray(100, 'A'));
    // One-shot: they fire again only when re-armed.
    EXPECT_EQ(steps.Count(PortMessage::TriggerStatus), 2);
    port.SetStatusTrigger(empty, 0, true);
    EXPECT_TRUE(PumpUntil([&] { return steps.Count(PortMessage::TriggerStatus) == 3; }));
}

TEST_F(PtyPort, XoffHoldsAndXonReleasesTheOutput)
{
    port.Baud = 9600;
    OpenWith(SWFlowOptions::swfBoth);
    EXPECT_EQ(port.GetFlowState(), FlowState::fcOn);
    QByteArray data;
    for (int i = 0; i < 400; ++i)
        data.append(char('0' + i % 40));
    ASSERT_TRUE(port.PutString(data));
    const QByteArray before = line.Read(100);
    ASSERT_TRUE(line.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcXOutHold; }));
    // What was already on its way may still come (a few characters, more only when the
    // Xoff itself was slow to reach us); then the line stays quiet.
    const QByteArray inFlight = line.Read(100);
    EXPECT_LE(inFlight.size(), 64);
    EXPECT_TRUE(line.Read(300).isEmpty());
    const int held = port.OutBuffUsed();
    EXPECT_GT(held, 0);
    ASSERT_TRUE(line.Write(QByteArray(1, kXon)));
    EXPECT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcOn; }));
    const QByteArray rest = line.Read(5000, held);
    EXPECT_EQ(before + inFlight + rest, data);
    // Flow switched off while held: the hold goes with it.
    ASSERT_TRUE(line.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcXOutHold; }));
    port.SetSWFlowOptions(SWFlowOptions::swfNone);
    EXPECT_EQ(port.GetFlowState(), FlowState::fcOff);
    ASSERT_TRUE(port.PutString("abc"));
    EXPECT_EQ(line.Read(2000, 3), QByteArray("abc"));
}

TEST_F(PtyPort, FlushOutBufferSilencesTheLine)
{
    port.Baud = 2400;
    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(port.PutString(QByteArray(2000, 'N')));
    QByteArray got = line.Read(200, 1);
    ASSERT_FALSE(got.isEmpty());
    port.FlushOutBuffer();
    EXPECT_EQ(port.OutBuffUsed(), 0);
    PumpFor(20);
    // Whatever was handed to the line before the flush still arrives; nothing after it.
    const uint64_t handed = port.TxCount();
    got += line.Read(300);
    EXPECT_EQ(uint64_t(got.size()), handed);
    EXPECT_LT(handed, 2000u);
    EXPECT_TRUE(line.Read(200).isEmpty());
    EXPECT_EQ(port.TxCount(), handed);
    // Held and flushed: Xon brings nothing.
    ASSERT_TRUE(line.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcXOutHold; }));
    ASSERT_TRUE(port.PutString(QByteArray(500, 'H')));
    port.FlushOutBuffer();
    ASSERT_TRUE(line.Write(QByteArray(1, kXon)));
    EXPECT_TRUE(line.Read(300).isEmpty());
}

TEST_F(PtyPort, InputAtBufferFullSendsXoffAndAtResumeXon)
{
    port.InSize = 64;
    port.BufferFull = 48;
    port.BufferResume = 16;
    OpenWith(SWFlowOptions::swfBoth);
    const QByteArray data = QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ").repeated(3).left(60);
    ASSERT_TRUE(line.Write(data));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 60; }));
    EXPECT_EQ(line.Read(500, 1), QByteArray(1, kXoff));
    EXPECT_EQ(port.GetFlowState(), FlowState::fcXInHold);
    QByteArray got;
    char c;
    while (port.InBuffUsed() > 17 && port.GetChar(c))
        got.append(c);
    EXPECT_TRUE(line.Read(100).isEmpty());   // not yet down to BufferResume
    ASSERT_TRUE(port.GetChar(c));
    got.append(c);
    EXPECT_EQ(line.Read(2000, 1), QByteArray(1, kXon));
    EXPECT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcOn; }));
    got += TakeInput(int(data.size() - got.size()));
    EXPECT_EQ(got, data);
}

TEST_F(PtyPort, MachineThatOverrunsAFullBufferLosesNothing)
{
    // No flow control at all: the port stops reading when full and the line holds the rest.
    port.InSize = 64;
    OpenWith(SWFlowOptions::swfNone);
    QByteArray data;
    for (int i = 0; i < 3000; ++i)
        data.append(char(i * 7));
    ASSERT_TRUE(line.Write(data));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 64; }));
    PumpFor(20);
    EXPECT_EQ(port.InBuffFree(), 0);
    EXPECT_EQ(TakeInput(int(data.size())), data);
}

// A download reads nothing the machine sends: dropped once the triggers have seen it, it never
// fills the input, so the machine's Xon/Xoff and its End string are seen however much it talks,
// and we never hold it back with an Xoff of our own.
TEST_F(PtyPort, DroppedInputStillMeetsTriggersAndFlow)
{
    port.InSize = 64;
    port.BufferFull = 48;
    port.BufferResume = 16;
    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(line.Write("waiting"));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 7; }));
    port.SetDropInput(true);
    EXPECT_EQ(port.InBuffUsed(), 0);   // what waited is dropped too
    std::vector<TriggerHandle> fired;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle h) { fired.push_back(h); });
    const TriggerHandle end = port.AddDataTrigger("END", false);

    QByteArray chatter;
    for (int i = 0; i < 3000; ++i)
        chatter.append(char('a' + i % 26));
    ASSERT_TRUE(line.Write(chatter + kXoff + "END"));
    ASSERT_TRUE(PumpUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<TriggerHandle>{end});
    EXPECT_EQ(port.GetFlowState(), FlowState::fcXOutHold);
    EXPECT_EQ(port.InBuffUsed(), 0);
    EXPECT_TRUE(line.Read(100).isEmpty());   // no Xoff of ours
    ASSERT_TRUE(port.PutString("held"));
    EXPECT_TRUE(line.Read(100).isEmpty());
    ASSERT_TRUE(line.Write(QByteArray(1, kXon)));
    EXPECT_EQ(line.Read(2000, 4), "held");

    // Kept again once switched off; a new opening starts with it off.
    port.SetDropInput(false);
    ASSERT_TRUE(line.Write("kept"));
    EXPECT_EQ(TakeInput(4), "kept");
    port.SetDropInput(true);
    port.SetOpen(false);
    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(line.Write("new"));
    EXPECT_EQ(TakeInput(3), "new");
}

TEST_F(PtyPort, PeekAndFlushInput)
{
    OpenWith(SWFlowOptions::swfNone);
    ASSERT_TRUE(line.Write("abc"));
    ASSERT_TRUE(PumpUntil([&] { return port.CharReady() && port.InBuffUsed() == 3; }));
    char c = 0;
    EXPECT_TRUE(port.PeekChar(2, c));
    EXPECT_EQ(c, 'c');
    EXPECT_FALSE(port.PeekChar(3, c));
    port.FlushInBuffer();
    EXPECT_FALSE(port.CharReady());
    EXPECT_FALSE(port.GetChar(c));
}

// A watch is handed what waits when it is installed, then every data byte as it is taken in,
// before any reader can have it; the machine's Xon and Xoff are flow, not data. Closing the
// port ends it.
TEST_F(PtyPort, WatchSeesEveryDataByteBeforeAReaderCan)
{
    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(line.Write("ab"));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 2; }));
    std::mutex watchedLock;
    QByteArray watched;
    const auto Watched = [&] {
        std::lock_guard<std::mutex> hold(watchedLock);
        return watched;
    };
    port.WatchReceived([&](const char* data, int length) {
        std::lock_guard<std::mutex> hold(watchedLock);
        watched.append(data, length);
    });
    EXPECT_EQ(Watched(), "ab");

    ASSERT_TRUE(line.Write(QByteArray("cd") + kXoff + "ef" + kXon + "gh"));
    QByteArray got;
    bool watchedFirst = true;
    PumpUntil([&] {
        char c;
        while (port.GetChar(c)) {
            got.append(c);
            watchedFirst = watchedFirst && Watched().startsWith(got);
        }
        return got.size() >= 8;
    });
    EXPECT_EQ(got, "abcdefgh");
    EXPECT_TRUE(watchedFirst);
    EXPECT_EQ(Watched(), "abcdefgh");

    port.SetOpen(false);
    OpenWith(SWFlowOptions::swfNone);
    ASSERT_TRUE(line.Write("x"));
    EXPECT_EQ(TakeInput(1), "x");
    EXPECT_EQ(Watched(), "abcdefgh");
}

TEST_F(PtyPort, OutputThatDoesNotFitIsRefusedWhole)
{
    port.OutSize = 100;
    port.Baud = 300;
    OpenWith(SWFlowOptions::swfNone);
    EXPECT_TRUE(port.PutBlock(QByteArray(90, 'x').constData(), 90));
    EXPECT_FALSE(port.PutBlock(QByteArray(20, 'y').constData(), 20));
    EXPECT_LE(port.OutBuffUsed(), 90);
    port.SetOpen(false);
    EXPECT_FALSE(port.PutChar('z'));
}

TEST_F(PtyPort, OpenAndCloseNotificationsInOrder)
{
    port.AddNotifier(this, [&](PortNotification n) { seen.push_back(n); });
    OpenWith(SWFlowOptions::swfNone);
    EXPECT_TRUE(port.SetOpen(true));   // already open: nothing happens
    port.SetOpen(false);
    port.SetOpen(false);               // already closed: no error, no notice
    EXPECT_EQ(seen, (std::vector<PortNotification>{PortNotification::Opened, PortNotification::Closing,
                                                   PortNotification::Closed}));
    port.RemoveNotifier(this);
    OpenWith(SWFlowOptions::swfNone);
    EXPECT_EQ(seen.size(), 3u);
}

// The line is ours alone while open, and no longer once closed: a machine that keeps its end
// open (a simulated machine, a port redirector) must not keep the next open out.
TEST_F(PtyPort, ExclusiveUseEndsWithTheClose)
{
    const int probe = ::open(QFile::encodeName(line.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    auto exclusive = [&] {
        int on = -1;
        return ::ioctl(probe, TIOCGEXCL, &on) == 0 ? on : -1;
    };
    OpenWith(SWFlowOptions::swfNone);
    EXPECT_EQ(exclusive(), 1);
    port.SetOpen(false);
    EXPECT_EQ(exclusive(), 0);
    ::close(probe);
}

TEST_F(PtyPort, TriggerHandlesAreNeverReused)
{
    std::set<TriggerHandle> handles;
    for (int opening = 0; opening < 3; ++opening) {
        OpenWith(SWFlowOptions::swfNone);
        for (int i = 0; i < 5; ++i) {
            const TriggerHandle a = port.AddDataTrigger("x", false);
            const TriggerHandle b = port.AddTimerTrigger();
            const TriggerHandle c = port.AddStatusTrigger(StatusTriggerKind::OutBuffUsed);
            EXPECT_TRUE(port.RemoveTrigger(b));
            for (TriggerHandle h : {a, b, c}) {
                EXPECT_NE(h, 0u);
                EXPECT_TRUE(handles.insert(h).second) << "handle " << h << " reused";
            }
        }
        port.SetOpen(false);
        EXPECT_EQ(port.AddTimerTrigger(), 0u);   // closed: no triggers
    }
    OpenWith(SWFlowOptions::swfNone);
    EXPECT_FALSE(port.RemoveTrigger(*handles.begin()));   // gone with its opening
}

TEST_F(PtyPort, StepCallsComeOneAtATimeOffTheOwnerThread)
{
    OpenWith(SWFlowOptions::swfNone);
    port.SetManualTicks(true);
    port.RegisterStepFunction(steps.Function());
    std::vector<TriggerHandle> timers;
    for (int i = 0; i < 20; ++i) {
        timers.push_back(port.AddTimerTrigger());
        port.SetTimerTrigger(timers.back(), 1, true);
    }
    port.AddDataTrigger("z", false);
    ASSERT_TRUE(line.Write(QByteArray(50, 'z')));
    port.AdvanceTicks(1);
    ASSERT_TRUE(PumpUntil([&] { return steps.Count(PortMessage::TriggerTimer) == 20 && steps.Count(PortMessage::TriggerData) == 50; }));
    EXPECT_EQ(steps.MaxConcurrent(), 1);
    EXPECT_NE(steps.Thread(), std::this_thread::get_id());
    port.RegisterStepFunction({});
    steps.Clear();
    ASSERT_TRUE(line.Write("z"));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 51; }));
    PumpFor(20);
    EXPECT_EQ(steps.Count(PortMessage::TriggerData), 0);
}

TEST_F(PtyPort, LineWithoutModemSignalsReadsThemAsOn)
{
    EXPECT_FALSE(port.CTS());   // closed
    OpenWith(SWFlowOptions::swfNone);
    EXPECT_TRUE(port.CTS());
    EXPECT_TRUE(port.DSR());
    EXPECT_TRUE(port.DCD());
    EXPECT_EQ(port.LineError(), 0);
}

TEST_F(PtyPort, AvailEventCarriesTheWaitingCount)
{
    OpenWith(SWFlowOptions::swfNone);
    int lastCount = 0;
    QObject::connect(&port, &ComPort::OnTriggerAvail, [&](int count) { lastCount = count; });
    ASSERT_TRUE(line.Write("hello"));
    EXPECT_TRUE(PumpUntil([&] { return lastCount == 5; }));
}

// --- open failures ------------------------------------------------------------------

TEST_F(PtyPort, MissingDeviceIsNoSuchPort)
{
    port.DeviceOverride = "/dev/tessel-no-such-port";
    EXPECT_FALSE(port.SetOpen(true));
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LastOpenError(), PortOpenError::NoSuchDevice);
}

TEST_F(PtyPort, SomethingThatIsNotATerminalIsNotASerialDevice)
{
    QTemporaryDir dir;
    QFile file(dir.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& path : {file.fileName(), dir.path(), QStringLiteral("/dev/null")}) {
        port.DeviceOverride = path;
        EXPECT_FALSE(port.SetOpen(true)) << path.toStdString();
        EXPECT_EQ(port.LastOpenError(), PortOpenError::NotASerialDevice) << path.toStdString();
        EXPECT_EQ(port.OpenErrorText(), "not a serial device") << path.toStdString();
    }
}

TEST_F(PtyPort, LineHeldByAnotherProgramIsInUse)
{
    // Another program holds the line with its lock (as we do).
    const int other = ::open(line.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(port.SetOpen(true));
    EXPECT_EQ(port.LastOpenError(), PortOpenError::InUse);
    ::close(other);
    EXPECT_TRUE(port.SetOpen(true));
}

TEST_F(PtyPort, SecondPortOnTheSameLineIsAlreadyOpen)
{
    OpenWith(SWFlowOptions::swfNone);
    QTemporaryDir dir;
    const QString link = dir.path() + "/machine1";
    ASSERT_TRUE(QFile::link(line.SlavePath(), link));
    ComPort second;
    for (const QString& path : {line.SlavePath(), link}) {
        second.DeviceOverride = path;
        EXPECT_FALSE(second.SetOpen(true));
        EXPECT_EQ(second.LastOpenError(), PortOpenError::AlreadyOpen);
    }
    port.SetOpen(false);
    EXPECT_TRUE(second.SetOpen(true));
}

TEST_F(PtyPort, PortNumberOpensThroughThePortMap)
{
    QTemporaryDir dir;
    port.DeviceOverride.clear();
    port.PortMapPath = WriteTestPortMap(dir.path(), {{3, line.SlavePath()}});
    port.ComNumber = 3;
    ASSERT_TRUE(port.SetOpen(true));
    EXPECT_EQ(port.DevicePath(), line.SlavePath());
    port.SetOpen(false);
    port.ComNumber = 9;
    port.SetOpen(true);
    EXPECT_EQ(port.DevicePath(), "/dev/ttyS8");
    port.SetOpen(false);
    // Only COM 1 to COM 9 are ports; no other number is ever opened as some device.
    for (int number : {0, 10, -1}) {
        port.ComNumber = number;
        EXPECT_FALSE(port.SetOpen(true)) << number;
        EXPECT_EQ(port.LastOpenError(), PortOpenError::NoSuchDevice) << number;
        EXPECT_EQ(port.DevicePath(), QString()) << number;
    }
}

// --- the line going away, closing ---------------------------------------------------

TEST_F(PtyPort, VanishedLineIsClosedAndReported)
{
    port.AddNotifier(this, [&](PortNotification n) { seen.push_back(n); });
    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(port.PutString(QByteArray(3000, 'v')));
    line.Close();   // the adapter is pulled
    EXPECT_TRUE(PumpUntil([&] { return !port.Open(); }));
    EXPECT_EQ(seen, (std::vector<PortNotification>{PortNotification::Opened, PortNotification::Closing,
                                                   PortNotification::Closed}));
    EXPECT_FALSE(port.PutChar('x'));
    // The line is free again for another opening once it exists.
    ASSERT_TRUE(line.Reopen()) << line.Error().toStdString();
    port.DeviceOverride = line.SlavePath();
    EXPECT_TRUE(port.SetOpen(true));
}

TEST_F(PtyPort, ClosingAPortHeldByXoffReturnsAtOnce)
{
    port.Baud = 300;
    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(line.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcXOutHold; }));
    ASSERT_TRUE(port.PutString(QByteArray(port.OutBuffFree(), 'h')));
    port.SetOpen(false);   // a hang here fails the test by its time limit
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.OutBuffUsed(), 0);
    // Also with plenty queued on a slow line and no hold.
    OpenWith(SWFlowOptions::swfNone);
    ASSERT_TRUE(port.PutString(QByteArray(4000, 's')));
    port.SetOpen(false);
    EXPECT_FALSE(port.Open());
}

// Closing gives what is queued a moment to reach the machine (an XMODEM cancel queued just
// before, say); on a line the machine holds by Xoff it is dropped and never goes out.
TEST_F(PtyPort, ClosingLetsQueuedOutputReachTheLineUnlessHeld)
{
    const QByteArray cancel("\x18\x18\x18\x08\x08\x08", 6);
    for (const int baud : {2400, 115200}) {
        SCOPED_TRACE(baud);
        port.Baud = baud;
        OpenWith(SWFlowOptions::swfBoth);
        ASSERT_TRUE(port.PutBlock(cancel.constData(), int(cancel.size())));
        port.SetOpen(false);
        EXPECT_EQ(line.Read(5000, int(cancel.size())).toHex(), cancel.toHex());
    }

    OpenWith(SWFlowOptions::swfBoth);
    ASSERT_TRUE(line.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcXOutHold; }));
    ASSERT_TRUE(port.PutBlock(cancel.constData(), int(cancel.size())));
    port.SetOpen(false);
    EXPECT_EQ(line.Read(300), QByteArray());
}

TEST_F(PtyPort, StepMayCloseThePort)
{
    OpenWith(SWFlowOptions::swfNone);
    port.RegisterStepFunction([this](unsigned message, TriggerHandle) {
        if (message == PortMessage::TriggerAvail)
            port.SetOpen(false);
    });
    ASSERT_TRUE(line.Write("bye"));
    EXPECT_TRUE(PumpUntil([&] { return !port.Open(); }));
    PumpFor(20);
    port.RegisterStepFunction({});
    EXPECT_TRUE(port.SetOpen(true));
}
