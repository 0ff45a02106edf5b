#include "tests/support/DeviceDouble.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

namespace tessel::test {

void DeviceDoubleState::Feed(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    toPort += bytes;
}

QByteArray DeviceDoubleState::TakeSent()
{
    std::lock_guard<std::mutex> lock(mutex);
    QByteArray sent = fromPort;
    fromPort.clear();
    return sent;
}

void DeviceDoubleState::SetLine(unsigned line, bool on)
{
    if (on)
        modem |= line;
    else
        modem &= ~unsigned(line);
}

void DeviceDoubleState::AddErrors(uint64_t framing, uint64_t parity, uint64_t overrun, uint64_t breaks)
{
    std::lock_guard<std::mutex> lock(mutex);
    counts.framing += framing;
    counts.parity += parity;
    counts.overrun += overrun;
    counts.breaks += breaks;
}

void DeviceDoubleState::HoldWrites()
{
    std::lock_guard<std::mutex> lock(mutex);
    holdWrites = true;
}

void DeviceDoubleState::ReleaseWrites()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdWrites = false;
    }
    writeGate.notify_all();
}

int DeviceDoubleState::WritesHeld()
{
    std::lock_guard<std::mutex> lock(mutex);
    return writesHeld;
}

PortOpenError DeviceDouble::Open(const QString& path, const LineSettings& settings, QString& reason)
{
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->path = path;
    s_->settings = settings;
    if (s_->openResult != PortOpenError::None) {
        reason = s_->openReason;
        return s_->openResult;
    }
    s_->hardwareFlow = settings.hardwareFlow;
    s_->hangup = false;
    s_->open = true;
    return PortOpenError::None;
}

void DeviceDouble::Close() { s_->open = false; }

unsigned DeviceDouble::Wait(int wakeFd, bool wantRead, int64_t timeoutNs)
{
    if (timeoutNs == 0)
        ++s_->immediateWaits;
    {
        std::lock_guard<std::mutex> lock(s_->mutex);
        if (s_->hangup)
            return Hangup;
        if (wantRead && !s_->toPort.isEmpty())
            return Readable;
    }
    // Test input is not a descriptor: look again at least every millisecond.
    const int64_t capped = timeoutNs < 0 || timeoutNs > 1000000 ? 1000000 : timeoutNs;
    pollfd p{wakeFd, POLLIN, 0};
    timespec ts{0, long(capped)};
    if (::ppoll(&p, 1, &ts, nullptr) > 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t r = ::read(wakeFd, &count, sizeof count);
    }
    std::lock_guard<std::mutex> lock(s_->mutex);
    unsigned result = s_->hangup ? unsigned(Hangup) : 0u;
    if (wantRead && !s_->toPort.isEmpty())
        result |= Readable;
    return result;
}

int DeviceDouble::Read(char* buffer, int maxLength)
{
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->hangup)
        return -1;
    const int n = std::min<int>(maxLength, int(s_->toPort.size()));
    std::copy_n(s_->toPort.constData(), n, buffer);
    s_->toPort.remove(0, n);
    return n;
}

int DeviceDouble::Write(const char* data, int length)
{
    std::unique_lock<std::mutex> lock(s_->mutex);
    ++s_->writesHeld;
    s_->writeGate.wait(lock, [this] { return !s_->holdWrites; });
    --s_->writesHeld;
    if (s_->hangup)
        return -1;
    s_->fromPort.append(data, length);
    s_->largestWrite = std::max(s_->largestWrite, length);
    return length;
}

void DeviceDouble::DiscardInput()
{
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->toPort.clear();
}

bool DeviceDouble::ReadLineErrors(LineErrorCounts& counts)
{
    std::lock_guard<std::mutex> lock(s_->mutex);
    counts = s_->counts;
    return true;
}

} // namespace tessel::test
