// XMODEM 1K throughput on a line with a real rate. A pacing cable (each direction delivered at
// the baud rate's pace, as a real cable does) joins the two ends; on the same cable, in one run:
//   1. lrzsz sx -k -> rx -c          (the reference pair)
//   2. our 1K transmit -> rx -c
//   3. sx -k -> our 1K receive
// at 115200 and 9600 baud. Printed: each run's time and rate, the rate against the reference,
// and against the line's payload capacity with 1K blocks (1024 data bytes in every 1029
// characters, the replies not counted).
//
// Usage: xmodem_bench [--quick] [--baud RATE] [--size BYTES]
//   default 1 MiB at 115200 and 64 KiB at 9600 (about eight minutes); --quick a quarter of that.
#include "LrzszPeer.h"
#include "PacedCable.h"
#include "XmodemLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;
using tessel::bench::PacedCable;

namespace {

constexpr int kBitsPerChar = 10;
constexpr double kFrame1K = 1029.0;   // SOH, block number, its complement, 1024 bytes, CRC-16

struct Result {
    const char* name;
    bool ok = false;
    double seconds = 0;
};

// Two connected sockets: one end for a program's relay, the other for the cable.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
};

bool SameStart(const QByteArray& got, const QByteArray& sent)
{
    if (got.size() < sent.size() || got.left(sent.size()) != sent)
        return false;
    for (qsizetype i = sent.size(); i < got.size(); ++i) {
        if (got[i] != char(0x1A))
            return false;
    }
    return true;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Result ReferencePair(const QByteArray& data, int baud)
{
    Result r {"lrzsz sx -k -> rx -c"};
    QTemporaryDir dir;
    QFile f(dir.filePath("send.bin"));
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return r;
    f.close();
    SocketPair sender;
    SocketPair receiver;
    PacedCable cable(sender.fd[1], receiver.fd[1], baud, kBitsPerChar);
    QElapsedTimer clock;
    clock.start();
    LrzszPeer rx;
    LrzszPeer sx;
    rx.Start("rx", {"-q", "-b", "-c", "got.bin"}, receiver.fd[0], dir.path());
    sx.Start("sx", {"-q", "-b", "-k", "send.bin"}, sender.fd[0], dir.path());
    const bool exited = sx.WaitExit(3600000) && rx.WaitExit(3600000);
    r.seconds = clock.elapsed() / 1000.0;
    r.ok = exited && sx.ExitCode() == 0 && rx.ExitCode() == 0 && SameStart(ReadAll(dir.filePath("got.bin")), data);
    return r;
}

Result OurTransmit(const QByteArray& data, int baud)
{
    Result r {"our 1K transmit -> rx -c"};
    XmodemLine line(ProtocolKind::ptXmodem1K, false, baud);
    if (!line.Ok())
        return r;
    const QString source = line.WriteFile("send.bin", data);
    SocketPair receiver;
    PacedCable cable(line.pty.Master(), receiver.fd[1], baud, kBitsPerChar);
    QElapsedTimer clock;
    clock.start();
    LrzszPeer rx;
    rx.Start("rx", {"-q", "-b", "-c", "got.bin"}, receiver.fd[0], line.dir.path());
    line.StartTransmit(source);
    const bool finished = line.WaitFinish(3600000) && rx.WaitExit(3600000);
    r.seconds = clock.elapsed() / 1000.0;
    r.ok = finished && *line.finishCode == ProtocolError::ecOK && rx.ExitCode() == 0
        && SameStart(line.ReadFile("got.bin"), data);
    return r;
}

Result OurReceive(const QByteArray& data, int baud)
{
    Result r {"sx -k -> our 1K receive"};
    XmodemLine line(ProtocolKind::ptXmodem1K, false, baud);
    if (!line.Ok())
        return r;
    line.WriteFile("send.bin", data);
    SocketPair sender;
    PacedCable cable(line.pty.Master(), sender.fd[1], baud, kBitsPerChar);
    QElapsedTimer clock;
    clock.start();
    LrzszPeer sx;
    sx.Start("sx", {"-q", "-b", "-k", "send.bin"}, sender.fd[0], line.dir.path());
    line.StartReceive(line.Path("got.bin"));
    const bool finished = line.WaitFinish(3600000) && sx.WaitExit(3600000);
    r.seconds = clock.elapsed() / 1000.0;
    r.ok = finished && *line.finishCode == ProtocolError::ecOK && sx.ExitCode() == 0
        && SameStart(line.ReadFile("got.bin"), data);
    return r;
}

bool RunAt(int baud, int size)
{
    const QByteArray data = TestBytes(size, 42);
    const double capacity = baud / double(kBitsPerChar) * 1024.0 / kFrame1K;   // payload bytes per second
    std::printf("XMODEM 1K, %d bytes at %d baud on a pacing cable; payload capacity %.1f bytes/s\n", size, baud,
                capacity);
    const Result results[] = {ReferencePair(data, baud), OurTransmit(data, baud), OurReceive(data, baud)};
    bool met = true;
    for (const Result& r : results) {
        const double rate = r.seconds > 0 ? size / r.seconds : 0.0;
        const double againstReference = r.seconds > 0 ? results[0].seconds / r.seconds : 0.0;
        std::printf("  %-28s %-4s %9.2f s %9.1f bytes/s  %5.3fx the reference  %6.2f %% of capacity\n", r.name,
                    r.ok ? "ok" : "FAIL", r.seconds, rate, againstReference, 100.0 * rate / capacity);
        if (&r != &results[0])
            met = met && r.ok && againstReference >= 0.98 && rate >= 0.95 * capacity;
    }
    std::printf("  goals (ours >= 0.98x the reference and >= 95 %% of capacity): %s\n\n", met ? "met" : "NOT met");
    std::fflush(stdout);
    return met && results[0].ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool quick = false;
    int onlyBaud = 0;
    int onlySize = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray opt(argv[i]);
        if (opt == "--quick")
            quick = true;
        else if (opt == "--baud" && i + 1 < argc)
            onlyBaud = std::atoi(argv[++i]);
        else if (opt == "--size" && i + 1 < argc)
            onlySize = std::atoi(argv[++i]);
    }
    if (!LrzszPeer::Available("sx") || !LrzszPeer::Available("rx")) {
        std::fprintf(stderr, "lrzsz (sx, rx) is not installed\n");
        return 2;
    }
    const struct { int baud; int size; } cases[] = {{115200, 1 << 20}, {9600, 64 << 10}};
    bool ok = true;
    for (const auto& c : cases) {
        if (onlyBaud != 0 && c.baud != onlyBaud)
            continue;
        ok = RunAt(c.baud, onlySize > 0 ? onlySize : quick ? c.size / 4 : c.size) && ok;
    }
    if (onlyBaud != 0 && onlyBaud != 115200 && onlyBaud != 9600)
        ok = RunAt(onlyBaud, onlySize > 0 ? onlySize : 256 << 10);
    return ok ? 0 : 1;
}
