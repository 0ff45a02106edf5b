#include "tessel/platform/serial/NetworkSerialDevice.h"

#include "tessel/platform/serial/LineWait.h"

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kOpenReadChunk = 1024;
// What the socket itself may hold beyond what the server took: it cannot be called back either.
constexpr int kSendBufferBytes = 16384;
constexpr uint8_t kReportedLineErrors =
    comport::LineOverrun | comport::LineParity | comport::LineFraming | comport::LineBreak;

} // namespace

NetworkSerialDevice::NetworkSerialDevice(std::chrono::milliseconds answerTime) : answerTime_(answerTime) {}

NetworkSerialDevice::~NetworkSerialDevice() { Close(); }

PortOpenError NetworkSerialDevice::Fail(PortOpenError row, const QString& text, QString& reason)
{
    reason = text;
    Close();
    return row;
}

PortOpenError NetworkSerialDevice::Open(const QString& path, const LineSettings& settings, QString& reason)
{
    Close();
    QString bad;
    if (!ParseNetworkAddress(path, address_, &bad))
        return Fail(PortOpenError::NoSuchDevice, bad, reason);
    const TcpConnection connection = ConnectTcp(address_.host, address_.port, answerTime_);
    if (connection.fd < 0)
        return Fail(connection.error, connection.reason, reason);
    fd_ = connection.fd;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    reader_ = telnet::Reader();
    negotiation_ = telnet::Negotiation();
    confirmed_ = comport::Confirmed();
    inbox_.clear();
    unsent_.clear();
    modem_ = 0;
    modemKnown_ = false;
    suspended_ = false;
    counts_ = LineErrorCounts();
    if (!Telnet())
        return PortOpenError::None;

    const QString seconds = QString::number(double(answerTime_.count()) / 1000.0);
    Send(negotiation_.Start());
    if (!AwaitServer([this] { return !negotiation_.Waiting(); }))
        return Fail(PortOpenError::Other,
                    fd_ < 0 ? QStringLiteral("the server closed the connection")
                            : QStringLiteral("the server did not answer the Telnet options within %1 s").arg(seconds),
                    reason);
    if (!negotiation_.LocalOn(telnet::kComPort))
        return Fail(PortOpenError::Other, QStringLiteral("the server does not take the COM port option (RFC 2217)"), reason);
    if (!negotiation_.LocalOn(telnet::kBinary) || !negotiation_.RemoteOn(telnet::kBinary))
        return Fail(PortOpenError::Other, QStringLiteral("the server does not take binary data"), reason);
    Send(comport::LineMessages(settings)
         + comport::Message(comport::SetLineStateMask, kReportedLineErrors));
    AwaitServer([this] { return confirmed_.Complete(); });
    const QString mismatch = comport::Mismatch(settings, confirmed_);
    if (!mismatch.isEmpty())
        return Fail(PortOpenError::Other, QStringLiteral("the serial server did not set %1").arg(mismatch), reason);
    return PortOpenError::None;
}

bool NetworkSerialDevice::AwaitServer(const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + answerTime_;
    char buffer[kOpenReadChunk];
    while (fd_ >= 0 && !done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        short events = POLLIN;
        {
            std::lock_guard<std::mutex> lock(sendMutex_);
            if (!unsent_.isEmpty())
                events |= POLLOUT;
        }
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno != EINTR)
            return false;
        if (n <= 0)
            continue;
        if (p.revents & POLLOUT) {
            std::lock_guard<std::mutex> lock(sendMutex_);
            FlushLocked();
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const int got = Receive(buffer, int(sizeof buffer));
            if (got < 0) {
                ::close(fd_);
                fd_ = -1;
                return false;
            }
            inbox_.append(buffer, got);
        }
    }
    return fd_ >= 0;
}

bool NetworkSerialDevice::Apply(const LineSettings& settings)
{
    if (fd_ < 0)
        return false;
    // The server's answers are read by the dispatch thread as they come; a server that keeps
    // another setting leaves the line as it was, which the next open reports.
    if (Telnet())
        Send(comport::LineMessages(settings));
    return true;
}

void NetworkSerialDevice::Close()
{
    if (fd_ < 0)
        return;
    // What the server already took goes to the machine; nothing waits for it here.
    ::close(fd_);
    fd_ = -1;
    std::lock_guard<std::mutex> lock(sendMutex_);
    unsent_.clear();
}

unsigned NetworkSerialDevice::Wait(int wakeFd, bool wantRead, int64_t timeoutNs)
{
    if (wantRead && !inbox_.isEmpty())
        return Readable;
    short events = wantRead ? POLLIN : 0;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (!unsent_.isEmpty())
            events |= POLLOUT;
    }
    const short revents = WaitOnLine(fd_, events, wakeFd, timeoutNs);
    unsigned result = WaitResultOf(revents);
    if (revents & POLLOUT) {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (!FlushLocked())
            result |= Hangup;
    }
    return result;
}

int NetworkSerialDevice::Receive(char* data, int maxLength)
{
    const ssize_t n = ::recv(fd_, data, size_t(maxLength), 0);
    if (n == 0)
        return -1;   // the server closed the connection
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    if (!Telnet())
        return int(n);
    std::vector<telnet::Event> events;
    const int got = reader_.Feed(data, int(n), data, events);
    for (const telnet::Event& event : events)
        Handle(event);
    return got;
}

void NetworkSerialDevice::Handle(const telnet::Event& event)
{
    if (event.kind != telnet::Event::Kind::Sub) {
        const QByteArray answer = negotiation_.Answer(event);
        if (!answer.isEmpty())
            Send(answer);
        return;
    }
    if (event.option != telnet::kComPort)
        return;
    const std::optional<comport::Reply> reply = comport::ParseReply(event.payload);
    if (!reply)
        return;
    switch (reply->command) {
    case comport::NotifyModemState:
        modem_ = reply->value & comport::kModemLinesMask;
        modemKnown_ = true;
        break;
    case comport::NotifyLineState: {
        std::lock_guard<std::mutex> lock(countsMutex_);
        if (reply->value & comport::LineOverrun) ++counts_.overrun;
        if (reply->value & comport::LineParity) ++counts_.parity;
        if (reply->value & comport::LineFraming) ++counts_.framing;
        if (reply->value & comport::LineBreak) ++counts_.breaks;
        break;
    }
    case comport::FlowControlSuspend: suspended_ = true; break;
    case comport::FlowControlResume: suspended_ = false; break;
    default: confirmed_.Take(*reply); break;
    }
}

int NetworkSerialDevice::Read(char* buffer, int maxLength)
{
    if (!inbox_.isEmpty()) {
        const int n = int(std::min<qsizetype>(maxLength, inbox_.size()));
        std::memcpy(buffer, inbox_.constData(), size_t(n));
        inbox_.remove(0, n);
        return n;
    }
    return fd_ < 0 ? -1 : Receive(buffer, maxLength);
}

bool NetworkSerialDevice::FlushLocked()
{
    while (!unsent_.isEmpty()) {
        const ssize_t n = ::send(fd_, unsent_.constData(), size_t(unsent_.size()), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        unsent_.remove(0, n);
    }
    return true;
}

void NetworkSerialDevice::Send(const QByteArray& wire)
{
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (fd_ < 0)
        return;
    unsent_.append(wire);
    FlushLocked();
}

int NetworkSerialDevice::Write(const char* data, int length)
{
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (!FlushLocked())
        return -1;
    // Messages and escaped bytes that did not fit go first; until then the data waits.
    if (!unsent_.isEmpty() || suspended_)
        return 0;
    const QByteArray wire = Telnet() ? telnet::EscapeData(data, length) : QByteArray::fromRawData(data, length);
    const ssize_t n = ::send(fd_, wire.constData(), size_t(wire.size()), MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    if (!Telnet())
        return int(n);
    // An escaped 0xFF cannot be sent by halves: what the socket left of the wire bytes waits
    // here, and the data counts as taken.
    if (n < wire.size())
        unsent_ = wire.mid(n);
    return length;
}

int NetworkSerialDevice::PendingOutput()
{
    int unsentInSocket = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQNSD, &unsentInSocket) != 0)
        unsentInSocket = 0;
    std::lock_guard<std::mutex> lock(sendMutex_);
    return unsentInSocket + int(unsent_.size());
}

bool NetworkSerialDevice::FarEndHoldsOutput()
{
    // The server's window stays closed while its buffer does not drain: what we send stays here.
    return fd_ >= 0 && (suspended_ || PendingOutput() > 0);
}

void NetworkSerialDevice::DiscardOutput()
{
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        unsent_.clear();
    }
    if (Telnet())
        Send(comport::Message(comport::PurgeData, comport::PurgeToSend));
}

void NetworkSerialDevice::DiscardInput()
{
    inbox_.clear();
    if (Telnet())
        Send(comport::Message(comport::PurgeData, comport::PurgeReceived));
}

unsigned NetworkSerialDevice::ModemStatus()
{
    // Until the server tells, the lines read as a looped-back DNC cable's.
    if (!modemKnown_)
        return ModemLine::CTS | ModemLine::DSR | ModemLine::DCD;
    return modem_;
}

void NetworkSerialDevice::SetRTS(bool on)
{
    if (Telnet())
        Send(comport::Message(comport::SetControl, on ? comport::RtsOn : comport::RtsOff));
}

void NetworkSerialDevice::SetDTR(bool on)
{
    if (Telnet())
        Send(comport::Message(comport::SetControl, on ? comport::DtrOn : comport::DtrOff));
}

bool NetworkSerialDevice::ReadLineErrors(LineErrorCounts& counts)
{
    if (!Telnet())
        return false;
    std::lock_guard<std::mutex> lock(countsMutex_);
    counts = counts_;
    return true;
}

} // namespace tessel
