// Network lines through the real ser2net on 127.0.0.1, the simulated machine behind it on a
// pseudo-terminal, in both of ser2net's modes: raw TCP (the server set for the machine) and
// RFC 2217 (the line set from here). Downloads and uploads arrive byte for byte, RFC 2217 puts
// the speed, frame and flow control asked for on the line, a server that goes away loses the
// line, and a port nobody listens on does not exist.
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/NetworkSerialDevice.h"
#include "tessel/transfer/PortSetup.h"
#include "tests/support/SampleMachine.h"
#include "tests/support/Ser2Net.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;
using Mode = tessel::test::Ser2Net::Mode;

namespace {

QByteArray NcProgram(int lines)
{
    QByteArray p = "%\r\nO2000\r\n";
    for (int i = 1; i <= lines; ++i)
        p += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i % 89) + ".25 F150\r\n";
    return p + "M30\r\n%\r\n";
}

// A raw TCP server is set for the machine on the server: here speed and Xon/Xoff in its UART.
QString RawServerSettings(int baud) { return QStringLiteral("%1n81,local,XONXOFF").arg(baud); }

const char* ModeName(Mode mode) { return mode == Mode::Rfc2217 ? "rfc2217" : "raw TCP"; }

} // namespace

class NetworkLine : public ::testing::TestWithParam<Mode> {
protected:
    void Start(sim::SimOptions options)
    {
        EnsureCoreApp();
        machine = std::make_unique<InProcessSim>(options);
        QString error;
        ASSERT_TRUE(machine->Start(error)) << error.toStdString();
        // With RFC 2217 the server starts on another speed: the open must set it.
        const QString settings = GetParam() == Mode::Rfc2217 ? QStringLiteral("1200n81,local") : RawServerSettings(options.baud);
        ASSERT_TRUE(server.Start(GetParam(), machine->DevicePath(), settings, error)) << error.toStdString();
        port.DeviceOverride = server.Address();
        port.Baud = options.baud;
    }
    std::unique_ptr<InProcessSim> machine;
    Ser2Net server;
    ComPort port;   // closes before the server and the machine go
};

INSTANTIATE_TEST_SUITE_P(BothModes, NetworkLine, ::testing::Values(Mode::RawTcp, Mode::Rfc2217),
                         [](const auto& info) { return info.param == Mode::Rfc2217 ? "Rfc2217" : "RawTcp"; });

TEST_P(NetworkLine, DripFedDownloadArrivesWholeThroughTheServersXonXoff)
{
    sim::SimOptions o;
    o.baud = 38400;
    o.xonXoff = true;
    o.drainCps = 2500;
    o.highWater = 600;
    o.lowWater = 200;
    Start(o);
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    ASSERT_TRUE(port.SetOpen(true)) << qPrintable(port.OpenErrorText());
    // Bytes a text program never has, 0xFF (the Telnet escape) among them, pass unchanged.
    const QByteArray program = NcProgram(250) + QByteArray("\xff\xfe\xff\xff\x00\r\n", 6) + NcProgram(10);
    ASSERT_TRUE(SendAll(port, program));
    EXPECT_TRUE(PumpUntil([&] { return machine->Sim().Received().size() >= program.size(); }, 30000))
        << ModeName(GetParam()) << ": " << machine->Sim().Received().size() << " of " << program.size()
        << " out " << port.OutBuffUsed() << " flow " << int(port.GetFlowState()) << " written " << port.DataWritten()
        << " " << machine->Sim().Report().ToJson().constData();
    machine->Finish();
    EXPECT_EQ(machine->Sim().Received(), program);
    // The machine held the line, and the server's UART kept its Xoff: none came through to us.
    EXPECT_GE(machine->Sim().Report().xoffs, 1) << machine->Sim().Report().ToJson().constData();
}

TEST_P(NetworkLine, UploadArrivesWhole)
{
    sim::SimOptions o;
    o.baud = 38400;
    o.uploadStart = "\x12";
    o.uploadReady = "%\r\n";
    o.uploadEnd = "\x1a";
    o.punch = true;
    o.punchProgram = NcProgram(120) + QByteArray("\xff\x00\xff", 3);
    Start(o);
    ASSERT_TRUE(port.SetOpen(true)) << qPrintable(port.OpenErrorText());
    std::vector<TriggerHandle> fired;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle h) { fired.push_back(h); });
    port.AddDataTrigger("\x1a", false);
    ASSERT_TRUE(port.PutString("\x12"));
    ASSERT_TRUE(PumpUntil([&] { return !fired.empty(); }, 30000));
    QByteArray got;
    char c;
    while (port.GetChar(c))
        got.append(c);
    EXPECT_EQ(got, "%\r\n" + o.punchProgram + "\x1a");
}

TEST_P(NetworkLine, ServerGoneMidTransferLosesTheLine)
{
    sim::SimOptions o;
    o.baud = 9600;
    Start(o);
    std::vector<PortNotification> seen;
    port.AddNotifier(this, [&](PortNotification n) { seen.push_back(n); });
    ASSERT_TRUE(port.SetOpen(true)) << qPrintable(port.OpenErrorText());
    ASSERT_TRUE(port.PutString(QByteArray(3000, 'd')));
    ASSERT_TRUE(PumpUntil([&] { return machine->Sim().Received().size() >= 100; }, 10000));
    server.Kill();
    EXPECT_TRUE(PumpUntil([&] { return !port.Open(); }, 10000)) << ModeName(GetParam());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), PortNotification::Closed);
    EXPECT_FALSE(port.PutString("more"));
}

// What the line on the pseudo-terminal is set to after an RFC 2217 open.
// A pseudo-terminal keeps 8 data bits without parity whatever it is told (the server's
// confirmation of those is checked as the port opens); the rest it keeps as set.
struct LineAsSet {
    speed_t speed;
    bool odd, twoStops, xonXoff, rtsCts;
};

LineAsSet ReadLine(const QString& device)
{
    LineAsSet line{};
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
        line.speed = ::cfgetospeed(&tio);
        line.odd = tio.c_cflag & PARODD;
        line.twoStops = tio.c_cflag & CSTOPB;
        line.xonXoff = (tio.c_iflag & IXON) && (tio.c_iflag & IXOFF);
        line.rtsCts = tio.c_cflag & CRTSCTS;
    }
    if (fd >= 0)
        ::close(fd);
    return line;
}

TEST(Rfc2217Line, TheServersLineIsSetAsAsked)
{
    EnsureCoreApp();
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    Ser2Net server;
    QString error;
    ASSERT_TRUE(server.Start(Mode::Rfc2217, line.SlavePath(), "1200n81,local", error)) << error.toStdString();
    const struct { int baud, dataBits, stopBits, parity; SWFlowOptions sw; unsigned hw; LineAsSet want; } cases[] = {
        {9600, 8, 1, 0, SWFlowOptions::swfBoth, 0, {B9600, false, false, true, false}},
        {19200, 7, 2, 2, SWFlowOptions::swfNone, 0, {B19200, false, true, false, false}},
        {4800, 7, 1, 1, SWFlowOptions::swfNone, HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS,
         {B4800, true, false, false, true}},
    };
    for (const auto& c : cases) {
        ComPort port;
        port.DeviceOverride = server.Address();
        port.Baud = c.baud;
        port.DataBits = c.dataBits;
        port.StopBits = c.stopBits;
        port.Parity = c.parity;
        port.SetSWFlowOptions(c.sw);
        port.SetHWFlowOptions(c.hw);
        ASSERT_TRUE(port.SetOpen(true)) << c.baud << ": " << qPrintable(port.OpenErrorText());
        const LineAsSet got = ReadLine(line.SlavePath());
        EXPECT_EQ(got.speed, c.want.speed) << c.baud;
        EXPECT_EQ(got.odd, c.want.odd) << c.baud;
        EXPECT_EQ(got.twoStops, c.want.twoStops) << c.baud;
        EXPECT_EQ(got.xonXoff, c.want.xonXoff) << c.baud;
        EXPECT_EQ(got.rtsCts, c.want.rtsCts) << c.baud;
        port.SetOpen(false);
    }
}

TEST(Rfc2217Line, FlowSwitchedWhileOpenReachesTheServer)
{
    // XMODEM runs without Xon/Xoff: a server that kept it would eat 0x11 and 0x13 in the blocks.
    EnsureCoreApp();
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    Ser2Net server;
    QString error;
    ASSERT_TRUE(server.Start(Mode::Rfc2217, line.SlavePath(), "9600n81,local", error)) << error.toStdString();
    ComPort port;
    port.DeviceOverride = server.Address();
    port.Baud = 9600;
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    ASSERT_TRUE(port.SetOpen(true)) << qPrintable(port.OpenErrorText());
    ASSERT_TRUE(ReadLine(line.SlavePath()).xonXoff);
    port.SetSWFlowOptions(SWFlowOptions::swfNone);
    EXPECT_TRUE(PumpUntil([&] { return !ReadLine(line.SlavePath()).xonXoff; }, 5000));
    line.Discard();
    ASSERT_TRUE(port.PutString(QByteArray("\x11\x13", 2)));
    EXPECT_EQ(line.Read(5000, 2), QByteArray("\x11\x13", 2));
}

TEST(NetworkLineOpen, NobodyListeningIsAPortThatDoesNotExist)
{
    EnsureCoreApp();
    QTemporaryDir dir;
    const int closed = FreeLoopbackPort();
    ComPort port;
    ApplyPortDesignSettings(port);
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(closed);
    port.PortMapPath = WriteTestPortMap(dir.path(), {{5, address}});
    MachineConfig machine = PlainMachine(9600);
    machine.port = 5;
    const PortOpenOutcome o = OpenPortForMachine(port, machine);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.StatusText(), "Port does not exist: COM 5 (" + address + ": connection refused)");
}
