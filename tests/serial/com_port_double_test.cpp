// Hardware handshake, modem lines and line errors, which a pseudo-terminal lacks,
// through a device double at the port's device interface.
#include "tessel/platform/serial/ComPort.h"
#include "tests/support/DeviceDouble.h"
#include "tests/support/StepRecorder.h"
#include "tests/support/TestLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace tessel;
using namespace tessel::test;

class DoublePort : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        port.SetDeviceForTesting(std::make_unique<DeviceDouble>(dev));
        port.DeviceOverride = "/dev/ttyDOUBLE0";
        port.Baud = 115200;
    }
    void Open(unsigned hw)
    {
        port.SetHWFlowOptions(hw);
        ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
        port.RegisterStepFunction(steps.Function());
    }
    QByteArray SentWithin(int expected, int ms = 3000)
    {
        QByteArray sent;
        PumpUntil([&] { sent += dev->TakeSent(); return sent.size() >= expected; }, ms);
        return sent;
    }

    std::shared_ptr<DeviceDoubleState> dev = std::make_shared<DeviceDoubleState>();
    StepRecorder steps;
    std::vector<PortNotification> seen;
    ComPort port;
};

TEST_F(DoublePort, LineSettingsReachTheDevice)
{
    port.Baud = 14400;
    port.DataBits = 7;
    port.StopBits = 2;
    port.Parity = 2;
    Open(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS);
    EXPECT_EQ(dev->settings.baud, 14400);
    EXPECT_EQ(dev->settings.dataBits, 7);
    EXPECT_EQ(dev->settings.stopBits, 2);
    EXPECT_EQ(dev->settings.parity, 2);
    EXPECT_TRUE(dev->settings.hardwareFlow);
    EXPECT_EQ(dev->path, "/dev/ttyDOUBLE0");
    EXPECT_TRUE(dev->rts);
    EXPECT_TRUE(dev->dtr);
    // RTS/CTS can be switched while open.
    port.SetHWFlowOptions(0);
    EXPECT_FALSE(dev->hardwareFlow);
    port.SetHWFlowOptions(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS);
    EXPECT_TRUE(dev->hardwareFlow);
}

// The line gets exactly what it was given, or the port does not open: a frame changed into
// one the line can take would garble every character.
TEST_F(DoublePort, LineSettingsAreTakenAsGivenOrRefused)
{
    const struct { int baud, dataBits, stopBits, parity; const char* refused; } cases[] = {
        {110, 5, 1, 1, ""},
        {115200, 8, 2, 0, ""},
        {0, 8, 1, 0, "speed 0, not a line speed"},
        {-9600, 8, 1, 0, "speed -9600, not a line speed"},
        {9600, 0, 1, 0, "data bits 0, not 5 to 8"},
        {9600, 4, 1, 0, "data bits 4, not 5 to 8"},
        {9600, 9, 1, 0, "data bits 9, not 5 to 8"},
        {9600, 8, 0, 0, "stop bits 0, not 1 or 2"},
        {9600, 8, 3, 0, "stop bits 3, not 1 or 2"},
        {9600, 8, 1, 3, "parity 3, not 0 (none), 1 (odd) or 2 (even)"},
        {9600, 8, 1, -1, "parity -1, not 0 (none), 1 (odd) or 2 (even)"},
    };
    for (const auto& c : cases) {
        const std::string trace = std::to_string(c.baud) + " " + std::to_string(c.dataBits) + " "
            + std::to_string(c.stopBits) + " " + std::to_string(c.parity);
        auto device = std::make_shared<DeviceDoubleState>();
        ComPort one;
        one.SetDeviceForTesting(std::make_unique<DeviceDouble>(device));
        one.DeviceOverride = "/dev/ttyDOUBLE0";
        one.Baud = c.baud;
        one.DataBits = c.dataBits;
        one.StopBits = c.stopBits;
        one.Parity = c.parity;
        const bool usable = QByteArray(c.refused).isEmpty();
        EXPECT_EQ(one.SetOpen(true), usable) << trace;
        EXPECT_EQ(one.OpenErrorText(), QString::fromLatin1(c.refused)) << trace;
        if (usable) {
            EXPECT_EQ(device->settings.baud, c.baud) << trace;
            EXPECT_EQ(device->settings.dataBits, c.dataBits) << trace;
            EXPECT_EQ(device->settings.stopBits, c.stopBits) << trace;
            EXPECT_EQ(device->settings.parity, c.parity) << trace;
        } else {
            EXPECT_EQ(one.LastOpenError(), PortOpenError::Other) << trace;
            EXPECT_TRUE(device->path.isEmpty()) << trace;  // the device was never asked
        }
        one.SetOpen(false);
    }
}

TEST_F(DoublePort, CtsLowHoldsOutputUntilItRises)
{
    dev->SetLine(ModemLine::CTS, false);
    Open(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS);
    EXPECT_FALSE(port.CTS());
    ASSERT_TRUE(port.PutString("G01 X10\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcCtsHold; }));
    PumpFor(50);
    EXPECT_TRUE(dev->TakeSent().isEmpty());
    EXPECT_EQ(port.OutBuffUsed(), 9);
    dev->SetLine(ModemLine::CTS, true);
    EXPECT_TRUE(port.CTS());
    EXPECT_EQ(SentWithin(9), QByteArray("G01 X10\r\n"));
    EXPECT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcOn; }));
}

TEST_F(DoublePort, CtsIsIgnoredWithoutHardwareFlow)
{
    dev->SetLine(ModemLine::CTS, false);
    Open(0);
    ASSERT_TRUE(port.PutString("abc"));
    EXPECT_EQ(SentWithin(3), QByteArray("abc"));
    EXPECT_EQ(port.GetFlowState(), FlowState::fcOff);
}

TEST_F(DoublePort, DsrRequiredHoldsOutput)
{
    dev->SetLine(ModemLine::DSR, false);
    Open(HWFlowOption::hwfRequireDSR);
    ASSERT_TRUE(port.PutString("x"));
    ASSERT_TRUE(PumpUntil([&] { return port.GetFlowState() == FlowState::fcDsrHold; }));
    EXPECT_TRUE(dev->TakeSent().isEmpty());
    dev->SetLine(ModemLine::DSR, true);
    EXPECT_EQ(SentWithin(1), QByteArray("x"));
}

TEST_F(DoublePort, RtsDropsAtBufferFullAndRisesAtResume)
{
    port.InSize = 64;
    port.BufferFull = 32;
    port.BufferResume = 8;
    Open(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS);
    dev->Feed(QByteArray(40, 'r'));
    ASSERT_TRUE(PumpUntil([&] { return port.InBuffUsed() == 40; }));
    EXPECT_TRUE(PumpUntil([&] { return !dev->rts; }));
    char c;
    while (port.InBuffUsed() > 9)
        ASSERT_TRUE(port.GetChar(c));
    PumpFor(20);
    EXPECT_FALSE(dev->rts);
    ASSERT_TRUE(port.GetChar(c));
    EXPECT_TRUE(PumpUntil([&] { return dev->rts.load(); }));
    EXPECT_TRUE(port.RTS());
}

TEST_F(DoublePort, DtrFlowLikewise)
{
    port.InSize = 32;
    port.BufferFull = 20;
    port.BufferResume = 4;
    Open(HWFlowOption::hwfUseDTR);
    dev->Feed(QByteArray(25, 'd'));
    EXPECT_TRUE(PumpUntil([&] { return !dev->dtr; }));
    port.FlushInBuffer();
    EXPECT_TRUE(PumpUntil([&] { return dev->dtr.load(); }));
}

TEST_F(DoublePort, ModemChangeTriggerWatchesItsLines)
{
    Open(0);
    EXPECT_TRUE(port.DSR());
    EXPECT_TRUE(port.DCD());
    const TriggerHandle carrier = port.AddStatusTrigger(StatusTriggerKind::ModemChange);
    port.SetStatusTrigger(carrier, ModemLine::DCD, true);
    dev->SetLine(ModemLine::CTS, false);   // not watched
    PumpFor(60);
    EXPECT_FALSE(steps.Saw(PortMessage::TriggerStatus, carrier));
    dev->SetLine(ModemLine::DCD, false);
    EXPECT_TRUE(PumpUntil([&] { return steps.Saw(PortMessage::TriggerStatus, carrier); }));
    EXPECT_FALSE(port.DCD());
    EXPECT_EQ(steps.Count(PortMessage::TriggerStatus), 1);
}

TEST_F(DoublePort, LineErrorsAreReportedAndClearedByReading)
{
    Open(0);
    std::vector<uint16_t> events;
    QObject::connect(&port, &ComPort::OnTriggerLineError, [&](uint16_t e) { events.push_back(e); });
    dev->AddErrors(1, 2, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.front(), uint16_t(LineErrorBit::Framing | LineErrorBit::Parity));
    EXPECT_TRUE(steps.Saw(PortMessage::TriggerLineError, 0));
    EXPECT_EQ(port.LineError(), uint16_t(LineErrorBit::Framing | LineErrorBit::Parity));
    EXPECT_EQ(port.LineError(), 0);
    dev->AddErrors(0, 0, 1, 1);
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(port.LineError(), uint16_t(LineErrorBit::Overrun | LineErrorBit::Break));
}

// A transfer keeps the errors counted while it ran: the totals since the port opened, without
// what the driver had counted before.
TEST_F(DoublePort, ErrorCountsSinceTheOpeningAndNoneWhileClosed)
{
    EXPECT_FALSE(port.LineErrorsSinceOpen().has_value());
    dev->AddErrors(5, 5, 5, 5);   // another program's errors, before this opening
    Open(0);
    std::vector<uint16_t> events;
    QObject::connect(&port, &ComPort::OnTriggerLineError, [&](uint16_t e) { events.push_back(e); });
    EXPECT_EQ(port.LineErrorsSinceOpen(), LineErrorCounts{});
    dev->AddErrors(1, 3, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    LineErrorCounts expected;
    expected.framing = 1;
    expected.parity = 3;
    expected.overrun = 2;
    EXPECT_EQ(port.LineErrorsSinceOpen(), expected);
    port.SetOpen(false);
    EXPECT_FALSE(port.LineErrorsSinceOpen().has_value());
}

TEST_F(DoublePort, HangupClosesThroughTheOwnerThread)
{
    port.AddNotifier(this, [&](PortNotification n) { seen.push_back(n); });
    Open(0);
    {
        std::lock_guard<std::mutex> lock(dev->mutex);
        dev->hangup = true;
    }
    EXPECT_TRUE(PumpUntil([&] { return !port.Open(); }));
    EXPECT_FALSE(dev->open);
    EXPECT_EQ(seen, (std::vector<PortNotification>{PortNotification::Opened, PortNotification::Closing,
                                                   PortNotification::Closed}));
}

TEST_F(DoublePort, OpenFailureKeepsTheSystemReason)
{
    dev->openResult = PortOpenError::Other;
    dev->openReason = "Permission denied";
    EXPECT_FALSE(port.SetOpen(true));
    EXPECT_EQ(port.LastOpenError(), PortOpenError::Other);
    EXPECT_EQ(port.OpenErrorText(), "Permission denied");
    dev->openResult = PortOpenError::None;
    EXPECT_TRUE(port.SetOpen(true));
    EXPECT_EQ(port.LastOpenError(), PortOpenError::None);
}

// A machine that sends Xoff can take only a few more characters, however fast the line; a line
// without Xoff is handed whole runs, so a fast transfer is not held to a few characters a wake-up.
TEST_F(DoublePort, FastLineIsHandedFewCharactersAheadOnlyWhileXoffIsHonoured)
{
    constexpr int kCharsAfterXoff = 12;
    const struct {
        SWFlowOptions flow;
        bool few;
    } cases[] = {{SWFlowOptions::swfBoth, true}, {SWFlowOptions::swfTransmit, true},
                 {SWFlowOptions::swfReceive, false}, {SWFlowOptions::swfNone, false}};
    const QByteArray data(4000, 'D');
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flow));
        port.Baud = 4000000;
        port.SetSWFlowOptions(c.flow);
        Open(0);
        {
            std::lock_guard<std::mutex> lock(dev->mutex);
            dev->largestWrite = 0;
        }
        ASSERT_TRUE(port.PutString(data));
        EXPECT_EQ(SentWithin(int(data.size())), data);
        int largest = 0;
        {
            std::lock_guard<std::mutex> lock(dev->mutex);
            largest = dev->largestWrite;
        }
        if (c.few)
            EXPECT_LE(largest, kCharsAfterXoff);
        else
            EXPECT_GT(largest, kCharsAfterXoff);
        port.SetOpen(false);
    }
}

// A driver may still hold more than the port's lead when the port's clock says the line has
// sent it (a USB adapter whose transfers complete late, a UART a little slower than its nominal
// speed). The port hands it nothing more and sleeps at the line's pace until it has caught up,
// rather than asking it again and again; then everything goes out.
TEST_F(DoublePort, ADriverHoldingMoreThanTheLeadIsWaitedForAtTheLinesPace)
{
    for (const SWFlowOptions flow : {SWFlowOptions::swfBoth, SWFlowOptions::swfNone}) {
        SCOPED_TRACE(int(flow));
        port.SetSWFlowOptions(flow);
        Open(0);
        dev->pendingOutput = 200;   // 17 ms of line at 115200, more than either lead
        const QByteArray data = QByteArray("N10 G01 X1.5 Y2.5\r\n").repeated(20);
        ASSERT_TRUE(port.PutString(data));
        dev->immediateWaits = 0;
        PumpFor(100);
        EXPECT_LE(dev->immediateWaits.load(), 10);
        EXPECT_TRUE(dev->TakeSent().isEmpty());
        dev->pendingOutput = 0;
        EXPECT_EQ(SentWithin(int(data.size())), data);
        port.SetOpen(false);
    }
}

// A driver can take its time over a write (a USB adapter that is busy, a line held by its
// hardware). The port's members are called by the windows and by the engines meanwhile and
// must not wait for it.
TEST_F(DoublePort, CallsOnThePortDoNotWaitForAWriteInTheDriver)
{
    Open(0);
    dev->HoldWrites();
    ASSERT_TRUE(port.PutString("G01 X1\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return dev->WritesHeld() == 1; }));

    std::atomic<bool> answered{false};
    std::thread caller([&] {
        char c;
        port.PutString("G01 X2\r\n");
        port.OutBuffUsed();
        port.InBuffUsed();
        port.GetChar(c);
        port.GetFlowState();
        port.SetSWFlowOptions(SWFlowOptions::swfBoth);
        port.SetTimerTrigger(port.AddTimerTrigger(), 1, true);
        answered = true;
    });
    const bool answeredWhileHeld = PumpUntil([&] { return answered.load(); }, 10000);
    const int stillHeld = dev->WritesHeld();
    dev->ReleaseWrites();
    caller.join();
    EXPECT_TRUE(answeredWhileHeld);
    EXPECT_EQ(stillHeld, 1);
    EXPECT_EQ(SentWithin(16), QByteArray("G01 X1\r\nG01 X2\r\n"));
}

// FlushOutBuffer while the driver is still taking the front of the old output: what is
// queued after the flush goes out whole, nothing of it is counted as already sent.
TEST_F(DoublePort, OutputQueuedAfterAFlushIsNotLostToAWriteInProgress)
{
    Open(0);
    dev->HoldWrites();
    ASSERT_TRUE(port.PutString("OLD"));
    ASSERT_TRUE(PumpUntil([&] { return dev->WritesHeld() == 1; }));
    port.FlushOutBuffer();
    ASSERT_TRUE(port.PutString("NEW"));
    dev->ReleaseWrites();
    const QByteArray sent = SentWithin(6);
    EXPECT_TRUE(sent.endsWith("NEW")) << sent.toStdString();
    EXPECT_TRUE(PumpUntil([&] { return port.OutBuffUsed() == 0; }));
}
