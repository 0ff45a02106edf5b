// The ASCII engine against the simulated machine tool, and carrier loss on a device double.
#include "ProtocolFixture.h"

#include "tests/support/DeviceDouble.h"
#include "tests/support/TestLine.h"
#include "tests/support/TimedDevice.h"

namespace tessel {
namespace {

using test::ReadFile;
using test::WaitFor;
using test::WriteFile;

QByteArray Program(int lines)
{
    QByteArray program = "%\r\nO1000\r\n";
    for (int i = 1; i <= lines; ++i)
        program += "N" + QByteArray::number(i * 10) + "G01X" + QByteArray::number(i) + ".5Y-2.25F300\r\n";
    program += "M30\r\n%\r\n";
    return program;
}

class MachineLine : public ::testing::Test {
protected:
    void Open(const QString& device)
    {
        test::App();
        port.DeviceOverride = device;
        port.Baud = 9600;
        port.OutSize = 4096;
        ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
        protocol.SetComPort(&port);
        ASSERT_EQ(protocol.SetProtocolType(ProtocolKind::ptAscii), 0);
        protocol.SetAsciiEOFTimeout(180);
        protocol.OnProtocolFinish = [this](int code) {
            finishCode = code;
            ++finishes;
        };
    }

    void TearDown() override { port.SetOpen(false); }

    QTemporaryDir dir;
    ComPort port;
    ProtocolComponent protocol;
    int finishCode = 1;
    int finishes = 0;
};

TEST_F(MachineLine, DownloadToTheMachine)
{
    sim::SimOptions options;
    options.baud = 9600;
    test::InProcessSim machine(options);
    QString error;
    ASSERT_TRUE(machine.Start(error)) << error.toStdString();
    Open(machine.DevicePath());

    const QByteArray program = Program(60);
    ASSERT_TRUE(WriteFile(dir.filePath("O1000.NC"), program + "\x1A"));
    protocol.SetAsciiLineDelay(20);   // a short block delay, kept inside the step
    protocol.SetFileMask(dir.filePath("O1000.NC"));
    ASSERT_EQ(protocol.StartTransmit(), 0);
    ASSERT_TRUE(WaitFor([this] { return finishes > 0; }, 60000));
    EXPECT_EQ(finishCode, 0);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psEndFile);
    ASSERT_TRUE(WaitFor([&] { return machine.Sim().Received().size() >= program.size(); }));
    EXPECT_EQ(machine.Sim().Received(), program);
}

// A block delay is a pause on the line after every block, however short: the machine sees the
// whole delay before each block's first character. The port's device notes when it was given
// each run of characters; laid on the line at its pace they give the gaps a real wire carries
// (the simulated machine, reading a pseudo-terminal, may itself be late on a busy computer).
TEST_F(MachineLine, BlockDelayFollowsEveryBlockOnTheLine)
{
    for (const int delayMs : {50, 100, 200}) {
        SCOPED_TRACE(delayMs);
        sim::SimOptions options;
        options.baud = 9600;
        test::InProcessSim machine(options);
        QString error;
        ASSERT_TRUE(machine.Start(error)) << error.toStdString();
        auto handed = std::make_shared<test::HandedRuns>();
        port.SetDeviceForTesting(std::make_unique<test::TimedDevice>(handed));
        Open(machine.DevicePath());

        const QByteArray program = Program(14);   // blocks of 2 to 27 characters, CR LF
        ASSERT_TRUE(WriteFile(dir.filePath("O1000.NC"), program));
        protocol.SetAsciiLineDelay(delayMs);
        protocol.SetAsciiEOLChar('\n');
        protocol.SetFileMask(dir.filePath("O1000.NC"));
        finishes = 0;
        ASSERT_EQ(protocol.StartTransmit(), 0);
        ASSERT_TRUE(WaitFor([this] { return finishes > 0; }, 60000));
        EXPECT_EQ(finishCode, 0);
        ASSERT_TRUE(WaitFor([&] { return machine.Sim().Received().size() >= program.size(); }));
        EXPECT_EQ(machine.Sim().Received(), program);
        ASSERT_EQ(handed->Bytes(), program);

        const int64_t charNs = int64_t(1000000000) * 10 / options.baud;
        const std::vector<int64_t> starts = handed->LineStarts(charNs);
        int gaps = 0;
        for (qsizetype end = program.indexOf('\n'); end >= 0 && end + 1 < program.size();
             end = program.indexOf('\n', end + 1), ++gaps) {
            // From the end of the block's LF to the start of the next block's first character.
            const int64_t gapNs = starts[size_t(end + 1)] - (starts[size_t(end)] + charNs);
            EXPECT_GE(gapNs, int64_t(delayMs) * 1000000) << "before block " << gaps + 2;
        }
        EXPECT_EQ(gaps, program.count('\n') - 1);
        protocol.SetComPort(nullptr);
        port.SetOpen(false);
        machine.Finish();
    }
}

TEST_F(MachineLine, UploadFromTheMachine)
{
    sim::SimOptions options;
    options.baud = 9600;
    options.punch = true;
    options.punchProgram = Program(40);
    options.uploadStart = "\x12";   // the machine punches when told to (DC2)
    test::InProcessSim machine(options);
    QString error;
    ASSERT_TRUE(machine.Start(error)) << error.toStdString();
    Open(machine.DevicePath());
    port.SetManualTicks(true);

    protocol.SetFileName(dir.filePath("UP.NC"));
    ASSERT_EQ(protocol.StartReceive(), 0);
    ASSERT_TRUE(port.PutString(options.uploadStart));
    // The machine has punched its program; then the line stays quiet.
    ASSERT_TRUE(WaitFor([&] { return machine.Sim().Report().bytesSent >= uint64_t(options.punchProgram.size()); }, 60000));
    ASSERT_TRUE(WaitFor([this] { return port.InBuffUsed() == 0; }));
    auto blockIndex = [this] {
        auto hold = protocol.LockRecord();
        return protocol.Data().blockIndex;
    };
    const uint32_t partBlock = uint32_t(options.punchProgram.size() % AsciiEngine::kBlockLength);
    ASSERT_TRUE(WaitFor([&] { return blockIndex() == partBlock; }));
    port.AdvanceTicks(180);
    ASSERT_TRUE(WaitFor([this] { return finishes > 0; }));
    EXPECT_EQ(finishCode, 0);
    EXPECT_EQ(ReadFile(dir.filePath("UP.NC")), options.punchProgram);
}

class CarrierLine : public MachineLine {
protected:
    void SetUp() override
    {
        state = std::make_shared<test::DeviceDoubleState>();
        port.SetDeviceForTesting(std::make_unique<test::DeviceDouble>(state));
        Open(QStringLiteral("/dev/ttyDOUBLE"));
        port.SetManualTicks(true);
        protocol.SetAbortNoCarrier(true);
    }

    std::shared_ptr<test::DeviceDoubleState> state;
};

TEST_F(CarrierLine, NoCarrierAtTheStart)
{
    state->SetLine(ModemLine::DCD, false);
    protocol.SetFileName(dir.filePath("UP.NC"));
    ASSERT_EQ(protocol.StartReceive(), 0);
    ASSERT_TRUE(WaitFor([this] { return finishes > 0; }));
    EXPECT_EQ(finishCode, ProtocolError::ecAbortNoCarrier);
    EXPECT_FALSE(protocol.InProgress());
}

TEST_F(CarrierLine, CarrierLostDuringTheTransfer)
{
    protocol.SetFileName(dir.filePath("UP.NC"));
    ASSERT_EQ(protocol.StartReceive(), 0);
    state->Feed("N10G0X1\r\n");
    ASSERT_TRUE(WaitFor([this] { return port.InBuffUsed() == 0; }));
    state->SetLine(ModemLine::DCD, false);
    ASSERT_TRUE(WaitFor([this] { return finishes > 0; }));
    EXPECT_EQ(finishCode, ProtocolError::ecAbortNoCarrier);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psAbortNoCarrier);
    EXPECT_FALSE(protocol.InProgress());
}

} // namespace
} // namespace tessel
