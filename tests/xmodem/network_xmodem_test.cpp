// XMODEM 1K across a network line: our transmit into lrzsz's rx and sx into our receive, with
// ser2net between the port and the pseudo-terminal lrzsz holds, by raw TCP and by RFC 2217.
// Every byte value crosses, 0xFF (the Telnet escape) and Xon/Xoff among them.
#include "LrzszPeer.h"
#include "XmodemBytes.h"
#include "XmodemRecord.h"

#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tests/support/PtyLine.h"
#include "tests/support/Ser2Net.h"
#include "tests/support/TestLine.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tessel::test {
namespace {

constexpr int kBaud = 115200;
constexpr int kSize = 5000;
constexpr int kTransferMs = 60000;

using Mode = Ser2Net::Mode;

struct NetworkXmodemLine : XmodemRecord {
    explicit NetworkXmodemLine(Mode mode)
    {
        EnsureCoreApp();
        QString error;
        // A raw TCP server is set for the line; an RFC 2217 one is set by the port.
        if (!pty.Ok() || !dir.isValid()
            || !server.Start(mode, pty.SlavePath(), mode == Mode::RawTcp ? "115200n81,local" : "1200n81,local", error)) {
            problem = error;
            return;
        }
        port.DeviceOverride = server.Address();
        port.Baud = kBaud;
        port.InSize = 8192;
        port.OutSize = 8192;
        if (!port.SetOpen(true)) {
            problem = port.OpenErrorText();
            return;
        }
        // A raw TCP open ends with the connection, before the server has its line open.
        if (!PumpUntil([&] { return server.HasOpen(pty.SlavePath()); }, 10000)) {
            problem = QStringLiteral("ser2net did not open %1").arg(pty.SlavePath());
            return;
        }
        protocol.SetComPort(&port);
        opened = Prepare(protocol, ProtocolKind::ptXmodem1K);
    }
    ~NetworkXmodemLine()
    {
        if (protocol.InProgress())
            protocol.CancelProtocol();
        PumpFor(0);
        port.SetOpen(false);
    }
    bool WaitFinish(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!finishCode && clock.elapsed() < timeoutMs)
            PumpFor(2);
        return finishCode.has_value();
    }

    PtyLine pty;
    Ser2Net server;
    ComPort port;
    ProtocolComponent protocol;
    bool opened = false;
    QString problem;
};

class NetworkXmodem : public ::testing::TestWithParam<Mode> {};

INSTANTIATE_TEST_SUITE_P(BothModes, NetworkXmodem, ::testing::Values(Mode::RawTcp, Mode::Rfc2217),
                         [](const auto& info) { return info.param == Mode::Rfc2217 ? "Rfc2217" : "RawTcp"; });

TEST_P(NetworkXmodem, DownloadIntoRxArrivesWhole)
{
    ASSERT_TRUE(LrzszPeer::Available("rx")) << "lrzsz is not installed (scripts/setup.sh installs it)";
    NetworkXmodemLine line(GetParam());
    ASSERT_TRUE(line.opened) << line.problem.toStdString();
    const QByteArray data = TestBytes(kSize, 11);
    line.StartTransmit(line.protocol, line.WriteFile("send.nc", data));
    LrzszPeer rx;
    ASSERT_TRUE(rx.Start("rx", {"-q", "-b", "-c", "got.nc"}, line.pty.Master(), line.dir.path()));
    ASSERT_TRUE(line.WaitFinish(kTransferMs)) << rx.ErrorOutput().toStdString();
    ASSERT_TRUE(rx.WaitExit(10000));
    EXPECT_EQ(*line.finishCode, ProtocolError::ecOK);
    EXPECT_EQ(rx.ExitCode(), 0) << rx.ErrorOutput().toStdString();
    QByteArray padded = data;
    while (padded.size() % 1024 != 0)
        padded.append(char(0x1A));
    EXPECT_TRUE(line.ReadFile("got.nc") == padded);
}

TEST_P(NetworkXmodem, UploadFromSxArrivesWhole)
{
    ASSERT_TRUE(LrzszPeer::Available("sx")) << "lrzsz is not installed (scripts/setup.sh installs it)";
    NetworkXmodemLine line(GetParam());
    ASSERT_TRUE(line.opened) << line.problem.toStdString();
    const QByteArray data = TestBytes(kSize, 5);
    line.WriteFile("machine.nc", data);
    LrzszPeer sx;
    ASSERT_TRUE(sx.Start("sx", {"-q", "-b", "-k", "machine.nc"}, line.pty.Master(), line.dir.path()));
    line.StartReceive(line.protocol, line.Path("upload.tmp"));
    ASSERT_TRUE(line.WaitFinish(kTransferMs)) << sx.ErrorOutput().toStdString();
    ASSERT_TRUE(sx.WaitExit(10000));
    EXPECT_EQ(*line.finishCode, ProtocolError::ecOK);
    EXPECT_EQ(sx.ExitCode(), 0) << sx.ErrorOutput().toStdString();
    QByteArray padded = data;
    while (padded.size() % 128 != 0)
        padded.append(char(0x1A));
    EXPECT_TRUE(line.ReadFile("upload.tmp") == padded);
}

} // namespace
} // namespace tessel::test
