// The network line device against a scripted COM port server on 127.0.0.1, for what ser2net
// never does: a server that does not confirm the flow control asked for, one that refuses
// the COM port option, one that reports its modem lines and line errors, and a server that
// never answers a connection.
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/ComPortOption.h"
#include "tessel/platform/serial/NetworkSerialDevice.h"
#include "tessel/platform/serial/TelnetCodec.h"
#include "tessel/transfer/PortSetup.h"
#include "tests/support/SampleMachine.h"
#include "tests/support/Ser2Net.h"
#include "tests/support/TestLine.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

int ListenOnLoopback(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// Answers one client as a COM port server would, with the changes a test asks for.
class ScriptedServer {
public:
    struct Script {
        bool comPort = true;                  // takes the COM port option
        std::optional<uint8_t> flowAnswer;    // answers every flow request with this
        std::optional<uint8_t> modemState;    // notified once the line is set
        std::optional<uint8_t> lineState;     // notified when RTS is raised after the open
    };

    explicit ScriptedServer(Script script) : script_(script)
    {
        listener_ = ListenOnLoopback(1, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    QString Address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }

private:
    void Serve()
    {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 20) == 0) {
        }
        if (stop_)
            return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        using namespace telnet;
        QByteArray greeting = Command(DO, kBinary) + Command(WILL, kBinary) + Command(DO, kSuppressGoAhead)
            + Command(WILL, kSuppressGoAhead) + Command(script_.comPort ? DO : DONT, kComPort);
        Put(fd, greeting);
        Reader reader;
        char buffer[1024];
        while (!stop_) {
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            std::vector<Event> events;
            reader.Feed(buffer, int(n), buffer, events);
            for (const Event& e : events) {
                if (e.kind != Event::Kind::Sub || e.option != kComPort || e.payload.isEmpty())
                    continue;
                QByteArray answer = e.payload;
                answer[0] = char(uint8_t(answer[0]) + comport::kServerOffset);
                const bool flow = uint8_t(e.payload[0]) == comport::SetControl && e.payload.size() == 2
                    && uint8_t(e.payload[1]) <= comport::FlowHardware;
                if (flow && script_.flowAnswer)
                    answer[1] = char(*script_.flowAnswer);
                Put(fd, Subnegotiation(kComPort, answer));
                if (flow && script_.modemState)
                    Put(fd, comport::Message(comport::NotifyModemState + comport::kServerOffset, *script_.modemState));
                // Errors that come once the port is open: those before are the line's past.
                const bool rts = uint8_t(e.payload[0]) == comport::SetControl && e.payload.size() == 2
                    && uint8_t(e.payload[1]) == comport::RtsOn;
                if (rts && script_.lineState)
                    Put(fd, comport::Message(comport::NotifyLineState + comport::kServerOffset, *script_.lineState));
            }
        }
        ::close(fd);
    }
    static void Put(int fd, const QByteArray& bytes) { ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

PortOpenOutcome OpenOnCom6(ComPort& port, const QString& address, int handshake)
{
    static QTemporaryDir dir;
    port.PortMapPath = WriteTestPortMap(dir.path(), {{6, address}});
    MachineConfig machine = PlainMachine(9600);
    machine.port = 6;
    machine.handshake = handshake;
    return OpenPortForMachine(port, machine);
}

} // namespace

TEST(NetworkDevice, FlowControlTheServerDoesNotConfirmRefusesTheOpen)
{
    EnsureCoreApp();
    // The machine's Xon/Xoff (handshake 1) and RTS/CTS (2), each answered "no flow control".
    const struct { int handshake; const char* flow; } cases[] = {
        {1, "Xon/Xoff flow control"}, {2, "RTS/CTS flow control"},
    };
    for (const auto& c : cases) {
        ScriptedServer::Script script;
        script.flowAnswer = comport::FlowNone;
        ScriptedServer server(script);
        ComPort port;
        const PortOpenOutcome o = OpenOnCom6(port, server.Address(), c.handshake);
        EXPECT_FALSE(o.ok) << c.flow;
        EXPECT_FALSE(port.Open()) << c.flow;
        EXPECT_EQ(o.StatusText(), QStringLiteral("Unknown error opening port (the serial server did not set %1: the "
                                                 "server answered no flow control): COM 6 (%2)")
                                      .arg(QString::fromLatin1(c.flow), server.Address()));
    }
    // The same server opens a line that needs no flow control.
    ScriptedServer::Script script;
    script.flowAnswer = comport::FlowNone;
    ScriptedServer server(script);
    ComPort port;
    EXPECT_TRUE(OpenOnCom6(port, server.Address(), 0).ok);
}

TEST(NetworkDevice, AServerWithoutTheComPortOptionIsNamed)
{
    EnsureCoreApp();
    ScriptedServer::Script script;
    script.comPort = false;
    ScriptedServer server(script);
    ComPort port;
    const PortOpenOutcome o = OpenOnCom6(port, server.Address(), 0);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.StatusText(), "Unknown error opening port (the server does not take the COM port option (RFC 2217)): COM 6 ("
                                  + server.Address() + ")");
}

TEST(NetworkDevice, ModemLinesAndLineErrorsTheServerNotifiesReachTheLamps)
{
    EnsureCoreApp();
    ScriptedServer::Script script;
    script.modemState = uint8_t(ModemLine::CTS | ModemLine::DCD | 0x01);   // with a change bit
    script.lineState = uint8_t(comport::LineFraming | comport::LineParity);
    ScriptedServer server(script);
    ComPort port;
    std::vector<uint16_t> errors;
    QObject::connect(&port, &ComPort::OnTriggerLineError, [&](uint16_t e) { errors.push_back(e); });
    ASSERT_TRUE(OpenOnCom6(port, server.Address(), 0).ok) << qPrintable(port.OpenErrorText());
    EXPECT_TRUE(port.ModemLinesKnown());
    EXPECT_TRUE(port.CTS());
    EXPECT_TRUE(port.DCD());
    EXPECT_FALSE(port.DSR());
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }, 5000));
    EXPECT_EQ(errors.front(), LineErrorBit::Framing | LineErrorBit::Parity);
}

TEST(NetworkDevice, RawTcpLineHasStandInModemLines)
{
    // A raw TCP server tells nothing of its lines: they read as a looped-back DNC cable's.
    EnsureCoreApp();
    int port = 0;
    const int listener = ListenOnLoopback(1, port);
    ASSERT_GE(listener, 0);
    ComPort line;
    line.DeviceOverride = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    ASSERT_TRUE(line.SetOpen(true)) << qPrintable(line.OpenErrorText());
    EXPECT_FALSE(line.ModemLinesKnown());
    EXPECT_TRUE(line.CTS() && line.DSR() && line.DCD());
    line.SetOpen(false);
    ::close(listener);
}

TEST(NetworkDevice, AServerThatNeverAnswersGivesUpWithinTheConnectTime)
{
    // A listener whose queue is full lets new connections wait unanswered, as a host behind a
    // firewall that drops them does.
    int port = 0;
    const int listener = ListenOnLoopback(0, port);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    const auto limit = std::chrono::milliseconds(300);
    NetworkSerialDevice device(limit);
    QString reason;
    const auto start = std::chrono::steady_clock::now();
    const PortOpenError error = device.Open(QStringLiteral("tcp://127.0.0.1:%1").arg(port), LineSettings{}, reason);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, PortOpenError::NoSuchDevice);
    EXPECT_EQ(reason, "no answer within 0.3 s");
    EXPECT_GE(took, limit / 2);   // given up by the limit, not refused at once
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}
