// The port against the simulated machine tool: handshake strings, paced reading with
// Xon/Xoff, a punched upload and a line that drops part-way.
#include "tessel/platform/serial/ComPort.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <algorithm>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::test;

namespace {

QByteArray Program(int lines)
{
    QByteArray p = "%\r\nO1000\r\n";
    for (int i = 1; i <= lines; ++i)
        p += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i % 97) + ".5 F200\r\n";
    return p + "M30\r\n%\r\n";
}

} // namespace

class SimPort : public ::testing::Test {
protected:
    void Start(sim::SimOptions options)
    {
        EnsureCoreApp();
        machine = std::make_unique<InProcessSim>(options);
        QString error;
        ASSERT_TRUE(machine->Start(error)) << error.toStdString();
        port.DeviceOverride = machine->DevicePath();
        port.Baud = options.baud;
    }
    QTemporaryDir dir;
    std::unique_ptr<InProcessSim> machine;
    std::vector<PortNotification> seen;
    ComPort port;   // closes before the machine goes
};

TEST_F(SimPort, DownloadWithHandshakeStrings)
{
    sim::SimOptions o;
    o.baud = 115200;
    o.downloadStart = "\x12";
    o.downloadReady = "READY\r\n";
    o.downloadStop = "\x14";
    o.downloadEnd = "END\r\n";
    o.saveFile = dir.path() + "/got.nc";
    Start(o);
    ASSERT_TRUE(port.SetOpen(true));
    std::vector<TriggerHandle> fired;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle h) { fired.push_back(h); });
    // Armed before the Start string goes: the machine may answer at once.
    const TriggerHandle ready = port.AddDataTrigger("READY", false);
    ASSERT_TRUE(port.PutString("\x12"));
    ASSERT_TRUE(PumpUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired.front(), ready);
    port.RemoveTrigger(ready);
    const QByteArray program = Program(300);
    ASSERT_TRUE(SendAll(port, program));
    const TriggerHandle end = port.AddDataTrigger("end", true);
    ASSERT_TRUE(PumpUntil([&] { return port.OutBuffUsed() == 0; }, 10000));   // as the send loop waits
    ASSERT_TRUE(port.PutString("\x14"));
    ASSERT_TRUE(PumpUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired.back(), end);
    EXPECT_EQ(machine->Sim().Received(), program);
    QFile saved(o.saveFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), program);
    EXPECT_EQ(machine->Sim().Report().downloads, 1);
}

TEST_F(SimPort, DripFedControlHoldsUsWithXoff)
{
    sim::SimOptions o;
    o.baud = 19200;
    o.xonXoff = true;
    o.drainCps = 1000;
    o.highWater = 150;
    o.lowWater = 50;
    Start(o);
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    ASSERT_TRUE(port.SetOpen(true));
    QByteArray data;
    for (int i = 0; i < 1500; ++i)
        data.append(char(0x20 + i % 90));
    ASSERT_TRUE(SendAll(port, data));
    ASSERT_TRUE(PumpUntil([&] { return machine->Sim().Received().size() == data.size(); }, 20000));
    machine->Finish();
    const sim::SimReport r = machine->Sim().Report();
    EXPECT_EQ(machine->Sim().Received(), data);
    EXPECT_GE(r.xoffs, 3);
    // Every Xoff holds us: what still arrives after one stays far below the kilobytes a
    // driver-held queue would let run on, however busy this computer is. The serial bench
    // measures the real figure (a handful of characters).
    EXPECT_LT(r.afterXoffMax, 1024) << r.ToJson().constData();
}

TEST_F(SimPort, UploadIsPunchedBetweenReadyAndEnd)
{
    sim::SimOptions o;
    o.baud = 38400;
    o.uploadStart = "\x11";
    o.uploadReady = "%\r\n";
    o.uploadEnd = "\x1a";
    o.punch = true;
    o.punchProgram = Program(100);
    Start(o);
    ASSERT_TRUE(port.SetOpen(true));
    std::vector<TriggerHandle> fired;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle h) { fired.push_back(h); });
    const TriggerHandle end = port.AddDataTrigger("\x1a", false);
    ASSERT_TRUE(port.PutString("\x11"));
    ASSERT_TRUE(PumpUntil([&] { return !fired.empty(); }, 20000));
    EXPECT_EQ(fired.front(), end);
    QByteArray got;
    char c;
    while (port.GetChar(c))
        got.append(c);
    EXPECT_EQ(got, "%\r\n" + o.punchProgram + "\x1a");
    EXPECT_TRUE(PumpUntil([&] { return machine->Sim().Report().uploads == 1; }));
}

TEST_F(SimPort, LineDroppedMidTransferClosesThePort)
{
    sim::SimOptions o;
    o.baud = 115200;
    o.dropAfter = 500;
    Start(o);
    port.AddNotifier(this, [&](PortNotification n) { seen.push_back(n); });
    ASSERT_TRUE(port.SetOpen(true));
    ASSERT_TRUE(port.PutString(QByteArray(3000, 'd')));
    EXPECT_TRUE(PumpUntil([&] { return !port.Open(); }, 10000));
    EXPECT_TRUE(machine->Sim().Report().dropped);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), PortNotification::Closed);
    EXPECT_FALSE(port.PutString("more"));
}

// The send loop sleeps on the port for the last stretch of a run: the wait ends as the last
// byte is handed to the line, and not while the machine holds the line by Xoff.
TEST_F(SimPort, WaitForTheEmptyOutputBufferEndsWithTheLastByteAndNotWhileHeld)
{
    sim::SimOptions o;
    o.baud = 9600;
    o.xonXoff = true;
    o.drainCps = 1;   // once past its high water the machine holds us for minutes
    o.highWater = 400;
    o.lowWater = 10;
    Start(o);
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    ASSERT_TRUE(port.SetOpen(true));

    // About a fifth of a second of line: the wait ends when it has gone, long before its limit.
    const QByteArray first(200, 'a');
    ASSERT_TRUE(port.PutBlock(first.constData(), int(first.size())));
    EXPECT_TRUE(port.WaitOutBuffEmpty(std::chrono::seconds(30)));
    EXPECT_EQ(port.OutBuffUsed(), 0);
    ASSERT_TRUE(PumpUntil([&] { return machine->Sim().Received() == first; }, 10000));

    // Past the high water the machine sends Xoff and the rest waits in our buffer.
    const QByteArray second(600, 'b');
    ASSERT_TRUE(port.PutBlock(second.constData(), int(second.size())));
    ASSERT_TRUE(PumpUntil([&] { return machine->Sim().Report().xoffs >= 1; }, 10000));
    EXPECT_FALSE(port.WaitOutBuffEmpty(std::chrono::milliseconds(300)));
    EXPECT_GT(port.OutBuffUsed(), 0);

    // Closing ends a wait at once: there is nothing left to wait for.
    ASSERT_TRUE(port.SetOpen(false));
    EXPECT_TRUE(port.WaitOutBuffEmpty(std::chrono::seconds(30)));
}
