#include "tools/machinesim/MachineSim.h"

#include "tessel/platform/serial/PortMap.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace tessel::sim {

namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr int kSendLead = 2;          // characters the control's own UART holds ahead
constexpr int64_t kIdleWaitNs = 50'000'000;
constexpr int64_t kActiveNapNs = 100'000;     // longest sleep while the line is busy
constexpr int64_t kActiveSpanNs = 50'000'000;  // how long the line counts as busy after its last event

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Stores a received program under its name, whole or not at all. Not synced to the disk: a
// sync can take seconds on a busy computer, and the machine answers Stop with End only after
// the program is stored, as a control that first files its tape does.
bool StoreProgram(const QString& path, const QByteArray& program)
{
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(program) != program.size()
        || !file.flush()) {
        file.remove();
        return false;
    }
    file.close();
    return ::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray DecodeEscapes(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const char e = text[++i];
        switch (e) {
        case 'r': out.append('\r'); break;
        case 'n': out.append('\n'); break;
        case 't': out.append('\t'); break;
        case 'e': out.append('\x1b'); break;
        case '\\': out.append('\\'); break;
        case 'x': {
            int value = 0;
            int digits = 0;
            while (digits < 2 && i + 1 < text.size() && HexValue(text[i + 1]) >= 0) {
                value = value * 16 + HexValue(text[++i]);
                ++digits;
            }
            out.append(digits ? char(value) : 'x');
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
                    value = value * 8 + (text[++i] - '0');
                out.append(char(value));
            } else {
                out.append(e);
            }
        }
    }
    return out;
}

QByteArray SimReport::ToJson() const
{
    QByteArray list;
    for (size_t i = 0; i < afterXoff.size(); ++i)
        list += (i ? "," : "") + QByteArray::number(afterXoff[i]);
    return "{\"bytes_received\":" + QByteArray::number(bytesReceived) + ",\"data_bytes\":" +
           QByteArray::number(dataBytes) + ",\"bytes_sent\":" + QByteArray::number(bytesSent) + ",\"bytes_lost\":" + QByteArray::number(bytesLost) +
           ",\"downloads\":" + QByteArray::number(downloads) + ",\"uploads\":" + QByteArray::number(uploads) +
           ",\"xoffs\":" + QByteArray::number(xoffs) + ",\"after_xoff_max\":" + QByteArray::number(afterXoffMax) +
           ",\"after_xoff\":[" + list + "],\"utilisation\":" + QByteArray::number(utilisation, 'f', 5) +
           ",\"gaps\":" + QByteArray::number(gaps) + ",\"longest_gap_ms\":" + QByteArray::number(longestGapMs, 'f', 3) +
           ",\"busy_seconds\":" + QByteArray::number(busySeconds, 'f', 4) + ",\"window_seconds\":" +
           QByteArray::number(windowSeconds, 'f', 4) + ",\"dropped\":" + (dropped ? "true" : "false") + "}";
}

enum class Phase { Idle, Receiving, Punching };

struct MachineSim::State {
    int64_t charNs = 0;
    std::deque<char> wire;         // characters on their way down the cable
    int64_t wireNext = 0;          // when the first of them has fully arrived
    int64_t lastDelivery = 0;
    double level = 0;              // characters in the control's tape buffer
    int64_t lastDrain = 0;
    bool xoffSent = false;
    int64_t xoffAt = 0;
    int afterCount = 0;
    // Characters the PC had written before the Xoff went out: on the cable or still waiting in
    // the pseudo-terminal because this loop read late. They are not the PC's to answer for.
    int64_t beforeXoffLeft = 0;
    bool pcHold = false;           // the PC sent us Xoff
    Phase phase = Phase::Idle;
    QByteArray tail;
    int64_t outBusyUntil = 0;
    bool started = false;
    int64_t windowStart = 0;
    int64_t xoffNs = 0;
    int64_t busyNs = 0;
    int64_t punchAt = -1;
    int64_t xonAt = 0;             // when the control last asked for more
};

MachineSim::MachineSim(SimOptions options) : opt_(std::move(options)) {}

MachineSim::~MachineSim()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool MachineSim::OpenLine(QString& error)
{
    if (!line_.Open(error))
        return false;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!opt_.portMapFile.isEmpty()) {
        QMap<int, QString> ports = ReadPortMap(opt_.portMapFile);
        ports.insert(opt_.comNumber, line_.SlavePath());
        if (!WritePortMap(opt_.portMapFile, ports)) {
            error = QStringLiteral("cannot write the port map %1").arg(opt_.portMapFile);
            return false;
        }
    }
    return true;
}

void MachineSim::Wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
    }
}

void MachineSim::Stop()
{
    stop_ = true;
    Wake();
}

void MachineSim::ReleaseHold()
{
    holdReleased_ = true;
    Wake();
}

void MachineSim::PressPunch()
{
    ++punchKeys_;
    Wake();
}

void MachineSim::Punch(const QByteArray& program)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        punches_.push_back(program);
    }
    Wake();
}

bool MachineSim::TakePunch(QByteArray& program)
{
    if (!punches_.empty()) {
        program = punches_.front();
        punches_.erase(punches_.begin());
        return true;
    }
    if (punchKeys_ > 0) {
        --punchKeys_;
        program = opt_.punchProgram;
        return true;
    }
    return false;
}

SimReport MachineSim::Report() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    SimReport r = report_;
    if (state_) {
        const State& s = *state_;
        r.busySeconds = double(s.busyNs) / 1e9;
        const int64_t open = s.xoffSent ? std::max<int64_t>(0, s.lastDelivery - s.xoffAt) : 0;
        r.windowSeconds = s.started ? double(s.lastDelivery - s.windowStart - s.xoffNs - open) / 1e9 : 0;
        r.utilisation = r.windowSeconds > 0 ? std::min(1.0, r.busySeconds / r.windowSeconds) : 0;
    }
    for (int n : r.afterXoff)
        r.afterXoffMax = std::max(r.afterXoffMax, n);
    if (state_ && state_->xoffSent)
        r.afterXoffMax = std::max(r.afterXoffMax, state_->afterCount);
    return r;
}

QByteArray MachineSim::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy of its own: the machine goes on appending to its buffer on its thread.
    return QByteArray(received_.constData(), received_.size());
}

void MachineSim::SendNow(char c)
{
    if (::write(line_.MasterFd(), &c, 1) == 1)
        ++report_.bytesSent;
}

void MachineSim::Queue(const QByteArray& bytes) { outQueue_.append(bytes); }

void MachineSim::SendXoff(State& s, int64_t at)
{
    // Characters the PC writes after the Xoff has gone out count against it; those it wrote
    // before (on the cable, or waiting for this loop to read them) do not.
    // What the PC has written so far is taken before the Xoff goes out: a PC that answers
    // at once must not have its answer counted as written before it.
    int waiting = 0;
    if (::ioctl(line_.MasterFd(), FIONREAD, &waiting) != 0)
        waiting = 0;
    s.beforeXoffLeft = int64_t(s.wire.size()) + waiting;
    report_.xoffSentNs.push_back(NowNs());
    SendNow(kXoff);
    s.xoffSent = true;
    s.xoffAt = std::max(at, NowNs());
    s.afterCount = 0;
    ++report_.xoffs;
}

void MachineSim::SendXon(State& s, int64_t now)
{
    SendNow(kXon);
    s.xoffSent = false;
    s.xonAt = now;
    s.xoffNs += now - s.xoffAt;
    report_.afterXoff.push_back(s.afterCount);
}

void MachineSim::FinishTransfer()
{
    if (opt_.once && !awaitingAnswer_)
        finishWhenSent_ = true;
}

void MachineSim::Deliver(State& s, char c, int64_t at)
{
    ++report_.bytesReceived;
    if (opt_.xonXoff && (c == kXon || c == kXoff)) {
        s.pcHold = c == kXoff;
        return;
    }
    // Idle time on the line while the control wanted data: since the last character, or since
    // the Xon that asked for more. Half a character of jitter is not counted.
    const int64_t idleNs = at - std::max(s.lastDelivery, s.xonAt) - s.charNs;
    if (s.started && !s.xoffSent && idleNs > s.charNs / 2) {
        ++report_.gaps;
        report_.longestGapMs = std::max(report_.longestGapMs, double(idleNs) / 1e6);
    }
    if (!s.started) {
        s.started = true;
        s.windowStart = at - s.charNs;
    }
    if (s.xoffSent) {
        if (s.beforeXoffLeft > 0)
            --s.beforeXoffLeft;
        else if (at > s.xoffAt)
            ++s.afterCount;
    } else {
        s.busyNs += s.charNs;
    }
    if (opt_.drainCps > 0)
        s.level += 1;
    if (opt_.echo)
        Queue(QByteArray(1, c));
    s.tail.append(c);
    if (s.tail.size() > 1024)
        s.tail.remove(0, 512);

    switch (s.phase) {
    case Phase::Idle:
        if (!opt_.downloadStart.isEmpty() && s.tail.endsWith(opt_.downloadStart)) {
            // The tape reader is armed: tell the PC to go ahead.
            Queue(opt_.downloadReady);
            s.phase = Phase::Receiving;
            received_.clear();
            s.tail.clear();
        } else if (opt_.punch && !opt_.uploadStart.isEmpty() && s.tail.endsWith(opt_.uploadStart)) {
            Queue(opt_.uploadReady + opt_.punchProgram + opt_.uploadEnd);
            s.phase = Phase::Punching;
            s.tail.clear();
        } else if (opt_.downloadStart.isEmpty() && !(opt_.punch && !opt_.uploadStart.isEmpty())) {
            s.phase = Phase::Receiving;
            received_ = QByteArray(1, c);
            ++report_.dataBytes;
        }
        break;
    case Phase::Receiving:
        received_.append(c);
        ++report_.dataBytes;
        if (!opt_.downloadStop.isEmpty() && received_.endsWith(opt_.downloadStop)) {
            received_.chop(opt_.downloadStop.size());
            report_.dataBytes -= uint64_t(opt_.downloadStop.size());
            Queue(opt_.downloadEnd);
            ++report_.downloads;
            if (!opt_.saveFile.isEmpty() && !StoreProgram(opt_.saveFile, received_))
                report_.saveError = QStringLiteral("cannot write %1").arg(opt_.saveFile);
            s.phase = Phase::Idle;
            s.tail.clear();
            awaitingAnswer_ = false;
            FinishTransfer();
        }
        break;
    case Phase::Punching:
        break;
    }

    if (opt_.dropAfter >= 0 && int64_t(report_.bytesReceived) >= opt_.dropAfter && !report_.dropped) {
        report_.dropped = true;
        line_.Close();
        finished_ = true;
        return;
    }
    // Buffer nearly full: stop the PC.
    if (opt_.xonXoff && opt_.drainCps > 0 && !s.xoffSent && s.level >= opt_.highWater)
        SendXoff(s, at);
    if (opt_.xonXoff && opt_.holdAfter >= 0 && !holding_ && !holdReleased_ && !s.xoffSent
        && int64_t(report_.bytesReceived) >= opt_.holdAfter) {
        SendXoff(s, at);
        holding_ = true;
    }
}

void MachineSim::Run()
{
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    {
        // Short scheduler slices: the control answers within microseconds, as hardware does.
        struct { uint32_t size, policy; uint64_t flags; int32_t nice; uint32_t priority; uint64_t runtime, deadline, period; } attr{};
        attr.size = sizeof attr;
        attr.runtime = 100000;
        ::syscall(SYS_sched_setattr, 0, &attr, 0u);
    }
    if (opt_.realtime) {
        // Best effort: without the right to it the machine simply runs at normal priority.
        sched_param param{};
        param.sched_priority = 10;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    }
    State s;
    s.charNs = int64_t(1'000'000'000) * std::max(opt_.bitsPerChar, 1) / std::max(opt_.baud, 1);
    const int64_t start = NowNs();
    s.lastDrain = start;
    s.lastDelivery = start;
    s.outBusyUntil = start;
    if (opt_.punch && opt_.uploadStart.isEmpty() && !opt_.punchOnKey)
        s.punchAt = start + int64_t(std::max(opt_.punchDelayMs, 0)) * 1'000'000;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = &s;
    }
    const double drainPerNs = opt_.drainCps / 1e9;

    while (!stop_ && !finished_ && line_.IsOpen()) {
        const int64_t now = NowNs();
        int64_t wakeAt = now + kIdleWaitNs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Characters whose last bit has arrived by now.
            while (!s.wire.empty() && s.wireNext <= now && line_.IsOpen()) {
                const int64_t at = s.wireNext;
                const char c = s.wire.front();
                s.wire.pop_front();
                if (drainPerNs > 0) {
                    s.level = std::max(0.0, s.level - drainPerNs * double(at - s.lastDrain));
                    s.lastDrain = at;
                }
                Deliver(s, c, at);
                s.lastDelivery = at;
                s.wireNext = at + s.charNs;
            }
            if (!line_.IsOpen())
                break;
            // New characters from the PC enter the cable.
            char buffer[4096];
            const ssize_t n = ::read(line_.MasterFd(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (s.wire.empty())
                    s.wireNext = std::max(now, s.lastDelivery) + s.charNs;
                s.wire.push_back(buffer[i]);
            }
            // The hold ends; a buffer still above its low-water mark keeps the Xoff until it is not.
            if (holding_ && holdReleased_) {
                holding_ = false;
                if (drainPerNs <= 0)
                    SendXon(s, now);
            }
            // The control works its buffer off; at the low-water mark it asks for more.
            if (drainPerNs > 0) {
                s.level = std::max(0.0, s.level - drainPerNs * double(now - s.lastDrain));
                s.lastDrain = now;
                if (s.xoffSent && !holding_ && s.level <= opt_.lowWater)
                    SendXon(s, now);
                if (s.xoffSent && !holding_)
                    wakeAt = std::min(wakeAt, s.lastDrain + int64_t((s.level - opt_.lowWater) / drainPerNs) + 1);
            }
            QByteArray pressed;
            if (s.punchAt >= 0 && now >= s.punchAt && s.phase == Phase::Idle) {
                Queue(opt_.uploadReady + opt_.punchProgram + opt_.uploadEnd);
                s.phase = Phase::Punching;
                s.punchAt = -1;
            } else if (s.punchAt >= 0) {
                wakeAt = std::min(wakeAt, s.punchAt);
            } else if (s.phase == Phase::Idle && s.wire.empty() && outQueue_.isEmpty() && TakePunch(pressed)) {
                // Pressed at the control: nothing from the PC is on its way, nothing of ours waits.
                Queue(opt_.uploadReady + pressed + opt_.uploadEnd);
                s.phase = Phase::Punching;
            }
            // Our own sending, at the line's pace, held while the PC says Xoff.
            const bool held = opt_.xonXoff && s.pcHold;
            if (!outQueue_.isEmpty() && !held) {
                const int64_t ahead = std::max<int64_t>(0, s.outBusyUntil - now) / s.charNs;
                if (ahead < kSendLead) {
                    const int count = int(std::min<qsizetype>(kSendLead + 1 - ahead, outQueue_.size()));
                    const ssize_t w = ::write(line_.MasterFd(), outQueue_.constData(), size_t(count));
                    // Without room at the PC the characters still cross the line, and are lost.
                    const int gone = opt_.overrunLoses ? count : int(std::max<ssize_t>(w, 0));
                    if (gone > 0) {
                        outQueue_.remove(0, gone);
                        report_.bytesSent += uint64_t(gone);
                        report_.bytesLost += uint64_t(gone - std::max<ssize_t>(w, 0));
                        s.outBusyUntil = std::max(s.outBusyUntil, now) + s.charNs * gone;
                    }
                }
                wakeAt = std::min(wakeAt, std::max(now + 1000, s.outBusyUntil - s.charNs));
            }
            if (outQueue_.isEmpty() && s.phase == Phase::Punching) {
                ++report_.uploads;
                s.phase = Phase::Idle;
                awaitingAnswer_ = opt_.punchAwaitsAnswer;
                FinishTransfer();
            }
            if (outQueue_.isEmpty() && finishWhenSent_)
                finished_ = true;
            // Wake exactly when the next character lands if it might cross the high-water mark;
            // otherwise when the cable is empty.
            if (!s.wire.empty()) {
                const bool nearMark = opt_.xonXoff && drainPerNs > 0 && !s.xoffSent &&
                                      s.level + double(s.wire.size()) >= opt_.highWater;
                const int64_t last = s.wireNext + s.charNs * int64_t(s.wire.size() - 1);
                wakeAt = std::min(wakeAt, nearMark ? s.wireNext : last);
            }
            // A control's UART never sleeps. While the line is busy, or the control has just
            // asked for more, short naps keep this thread's core from falling asleep: a late
            // wake-up would read the PC's characters late and shift the whole line's timing
            // against the PC.
            if (!s.wire.empty() || now - std::max(s.lastDelivery, s.xonAt) < kActiveSpanNs)
                wakeAt = std::min(wakeAt, now + kActiveNapNs);
        }
        if (finished_ || stop_)
            break;
        const int64_t waitNs = std::max<int64_t>(0, wakeAt - NowNs());
        pollfd fds[2] = {{line_.MasterFd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        timespec ts{time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
        const int r = ::ppoll(fds, 2, &ts, nullptr);
        if (r > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t rr = ::read(wakeFd_, &count, sizeof count);
        }
        if (r > 0 && (fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN)) {
            timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    // Whatever came without a Stop string is kept too.
    if (s.phase == Phase::Receiving && !opt_.saveFile.isEmpty() && report_.downloads == 0) {
        if (!StoreProgram(opt_.saveFile, received_))
            report_.saveError = QStringLiteral("cannot write %1").arg(opt_.saveFile);
    }
    // An Xoff never answered by Xon: its window ends with the last character.
    if (s.xoffSent) {
        report_.afterXoff.push_back(s.afterCount);
        s.xoffNs += std::max<int64_t>(0, s.lastDelivery - s.xoffAt);
        s.xoffSent = false;
    }
    // Keep the figures once the loop's state is gone.
    report_.busySeconds = double(s.busyNs) / 1e9;
    report_.windowSeconds = s.started ? double(s.lastDelivery - s.windowStart - s.xoffNs) / 1e9 : 0;
    report_.utilisation =
        report_.windowSeconds > 0 ? std::min(1.0, report_.busySeconds / report_.windowSeconds) : 0;
    state_ = nullptr;
}

} // namespace tessel::sim
