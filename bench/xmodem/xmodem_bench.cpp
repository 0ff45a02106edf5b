// XMODEM 1K throughput on one pseudo-terminal pair, in one run:
//   1. lrzsz sx -k -> rx -c          (the reference pair)
//   2. our 1K transmit -> rx -c
//   3. sx -k -> our 1K receive
// Usage: xmodem_bench [--size BYTES] [--baud RATE]
// Our port paces its output to the line speed it was opened with (a pseudo-terminal has none of
// its own), so --baud sets how fast our transmit may go; lrzsz writes as fast as the pty takes.
#include "LrzszPeer.h"
#include "XmodemLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

constexpr int kOneBlock = 1024;

struct Result {
    const char* name;
    bool ok = false;
    double seconds = 0;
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

Result ReferencePair(const QByteArray& data)
{
    Result r {"lrzsz sx -k -> rx -c"};
    PtyLine pty;
    QTemporaryDir dir;
    QFile f(dir.filePath("send.bin"));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    f.close();
    const int slave = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QElapsedTimer clock;
    clock.start();
    LrzszPeer rx;
    LrzszPeer sx;
    rx.Start("rx", {"-q", "-b", "-c", "got.bin"}, slave, dir.path());
    sx.Start("sx", {"-q", "-b", "-k", "send.bin"}, pty.Master(), dir.path());
    const bool exited = sx.WaitExit(600000) && rx.WaitExit(600000);
    r.seconds = clock.elapsed() / 1000.0;
    r.ok = exited && sx.ExitCode() == 0 && rx.ExitCode() == 0 && SameStart(ReadAll(dir.filePath("got.bin")), data);
    ::close(slave);
    return r;
}

Result OurTransmit(const QByteArray& data, int baud)
{
    Result r {"our 1K transmit -> rx -c"};
    XmodemLine line(ProtocolKind::ptXmodem1K, false, baud);
    if (!line.Ok())
        return r;
    const QString source = line.WriteFile("send.bin", data);
    QElapsedTimer clock;
    clock.start();
    line.StartTransmit(source);
    LrzszPeer rx;
    rx.Start("rx", {"-q", "-b", "-c", "got.bin"}, line.pty.Master(), line.dir.path());
    const bool finished = line.WaitFinish(600000) && rx.WaitExit(600000);
    r.seconds = clock.elapsed() / 1000.0;
    r.ok = finished && *line.finishCode == ProtocolError::ecOK && rx.ExitCode() == 0 && SameStart(line.ReadFile("got.bin"), data);
    return r;
}

Result OurReceive(const QByteArray& data, int baud)
{
    Result r {"sx -k -> our 1K receive"};
    XmodemLine line(ProtocolKind::ptXmodem1K, false, baud);
    if (!line.Ok())
        return r;
    line.WriteFile("send.bin", data);
    QElapsedTimer clock;
    clock.start();
    LrzszPeer sx;
    sx.Start("sx", {"-q", "-b", "-k", "send.bin"}, line.pty.Master(), line.dir.path());
    line.StartReceive(line.Path("got.bin"));
    const bool finished = line.WaitFinish(600000) && sx.WaitExit(600000);
    r.seconds = clock.elapsed() / 1000.0;
    r.ok = finished && *line.finishCode == ProtocolError::ecOK && sx.ExitCode() == 0 && SameStart(line.ReadFile("got.bin"), data);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int size = 2 * 1000 * 1000;
    int baud = 4000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray opt(argv[i]);
        if (opt == "--size")
            size = std::atoi(argv[i + 1]);
        else if (opt == "--baud")
            baud = std::atoi(argv[i + 1]);
    }
    if (!LrzszPeer::Available("sx") || !LrzszPeer::Available("rx")) {
        std::fprintf(stderr, "lrzsz (sx, rx) is not installed\n");
        return 2;
    }
    const QByteArray data = TestBytes(size, 42);
    std::printf("XMODEM 1K, %d bytes, one pseudo-terminal pair; our port opened at %d baud\n", size, baud);
    const Result results[] = {ReferencePair(data), OurTransmit(data, baud), OurReceive(data, baud)};
    for (const Result& r : results) {
        std::printf("  %-28s %-4s %8.2f s %10.1f KB/s  (%.2fx the reference)\n", r.name, r.ok ? "ok" : "FAIL",
                    r.seconds, r.seconds > 0 ? size / 1024.0 / r.seconds : 0.0,
                    r.seconds > 0 ? results[0].seconds / r.seconds : 0.0);
    }
    // rx spends about a second of its own on a transfer of any size, in both runs that use it; a
    // one-block transfer of the reference pair measures it, so the rates of the data alone show.
    const Result fixed = ReferencePair(TestBytes(kOneBlock, 7));
    const double rxFixed = fixed.ok ? fixed.seconds : 0.0;
    std::printf("  rx's own time on a one-block transfer: %.2f s; without it:\n", rxFixed);
    for (int i = 0; i < 2; ++i) {
        const double data = results[i].seconds - rxFixed;
        const double reference = results[0].seconds - rxFixed;
        std::printf("  %-28s %8.2f s %10.1f KB/s  (%.2fx the reference)\n", results[i].name, data,
                    data > 0 ? size / 1024.0 / data : 0.0, data > 0 ? reference / data : 0.0);
    }
    // What the paced port cannot beat: every 1K block with its 5 frame bytes at the line's speed.
    const double lineSeconds = double(size) * 1029 / 1024 / (baud / 10.0);
    std::printf("  line time of the data at %d baud: %.2f s (our transmit cannot be faster)\n", baud, lineSeconds);
    bool allOk = true;
    for (const Result& r : results)
        allOk = allOk && r.ok;
    return allOk ? 0 : 1;
}
