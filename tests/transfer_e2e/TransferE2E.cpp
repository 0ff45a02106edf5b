#include "TransferE2E.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/review/ReviewWindow.h"
#include "tests/support/MainWindowStart.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel::test {

MachineConfig TransferE2E::Machine(int baud)
{
    return PlainMachine(baud);
}

sim::SimOptions TransferE2E::PunchingSim(const QByteArray& program, const QByteArray& end)
{
    sim::SimOptions o;
    o.baud = 38400;
    o.punch = true;
    o.uploadStart = "\x12";
    o.uploadReady = "%\n";
    o.punchProgram = program;
    o.uploadEnd = end;
    return o;
}

MachineConfig TransferE2E::UploadMachine(const QByteArray& end)
{
    MachineConfig m = Machine(38400);
    m.triggers[UploadStart] = "\x12";
    m.triggers[UploadReady] = "%\n";
    m.triggers[UploadEnd] = end;
    return m;
}

QByteArray TransferE2E::LinesFrom(const QByteArray& program, int first, const QByteArray& eob)
{
    QList<QByteArray> lines = program.split('\n');
    lines.removeLast();   // after the last line end
    QByteArray out;
    for (qsizetype i = first - 1; i < lines.size(); ++i) {
        if (lines[i].startsWith('(') && lines[i].endsWith(')'))
            continue;
        out += lines[i] + eob;
    }
    return out;
}

void TransferE2E::TearDown()
{
    if (form) {
        form->session->ComPort1.SetOpen(false);
        form.reset();
    }
    SettingsStore::UseFileForTesting(QString());
    if (simLine)
        simLine->Finish();
    if (lrzsz) {
        lrzsz->kill();
        lrzsz->waitForFinished(3000);
    }
    relayStop = true;
    for (std::thread* t : {&relayToProgram, &relayFromProgram}) {
        if (t->joinable())
            t->join();
    }
    if (relaySocket >= 0)
        ::close(relaySocket);
    relaySocket = -1;
    scopedDialogs.reset();
}

void TransferE2E::StartSim(sim::SimOptions options)
{
    options.portMapFile = dir.filePath("tessel.ports");
    options.comNumber = 1;
    simLine = std::make_unique<InProcessSim>(options);
    sim = &simLine->Sim();
    QString error;
    ASSERT_TRUE(simLine->Start(error)) << error.toStdString();
}

void TransferE2E::StartBareLine()
{
    bareLine = std::make_unique<PtyLine>();
    ASSERT_TRUE(bareLine->Ok()) << bareLine->Error().toStdString();
    ASSERT_TRUE(WritePortMap(dir.filePath("tessel.ports"), {{1, bareLine->SlavePath()}}));
}

// Carries bytes from one descriptor to the other until the test ends. Once the program has
// ended, what the line still brings goes nowhere (and must not raise SIGPIPE in the test).
void TransferE2E::Carry(int from, int to, bool toSocket, const std::function<void(const char*, ssize_t)>& tally)
{
    char buf[4096];
    while (!relayStop) {
        pollfd in{from, POLLIN, 0};
        if (::poll(&in, 1, 20) <= 0)
            continue;
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0) {
            ::usleep(1000);   // a hung-up end keeps reporting itself readable
            continue;
        }
        tally(buf, n);
        for (ssize_t done = 0; done < n && !relayStop;) {
            const ssize_t written = toSocket ? ::send(to, buf + done, size_t(n - done), MSG_NOSIGNAL | MSG_DONTWAIT)
                                             : ::write(to, buf + done, size_t(n - done));   // the master does not block
            if (written > 0) {
                done += written;
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            } else {
                pollfd out{to, POLLOUT, 0};
                ::poll(&out, 1, 20);
            }
        }
    }
}

void TransferE2E::StartLrzsz(const QString& program, const QStringList& arguments)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    relaySocket = pair[0];
    const int fd = pair[1];
    const int master = bareLine->Master();
    relayStop = false;
    // One thread for each direction, as on a cable: a side that stops reading (Tessel after a
    // Reset) must never hold up what goes the other way (the cancel on its way to the program).
    relayToProgram = std::thread([this, master] {
        Carry(master, relaySocket, true, [this](const char* bytes, ssize_t n) {
            relayedTo += n;
            relayedAcks += std::count(bytes, bytes + n, '\x06');
        });
    });
    relayFromProgram = std::thread([this, master] {
        Carry(relaySocket, master, false, [this](const char*, ssize_t n) { relayedFrom += n; });
    });
    lrzsz = std::make_unique<QProcess>();
    lrzsz->setWorkingDirectory(dir.path());
    lrzsz->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lrzsz->setChildProcessModifier([fd] {
        ::dup2(fd, 0);
        ::dup2(fd, 1);
    });
    lrzsz->setStandardOutputFile(QProcess::nullDevice());
    lrzsz->start(program, arguments);
    ASSERT_TRUE(lrzsz->waitForStarted(5000));
    ::close(fd);
}

std::string TransferE2E::LineSince(const RelayCounts& mark) const
{
    const RelayCounts now = Relayed();
    return "since then the line carried " + std::to_string(now.toProgram - mark.toProgram) + " bytes to the program ("
           + std::to_string(now.acks - mark.acks) + " ACK) and " + std::to_string(now.fromProgram - mark.fromProgram)
           + " from it; port " + (form && form->session->ComPort1.Open() ? "open" : "closed") + ", protocol "
           + (form && form->session->Protocol1.InProgress() ? "running" : "not running");
}

bool TransferE2E::LrzszFinished(int waitMs)
{
    return WaitFor([this] { return lrzsz->state() == QProcess::NotRunning; }, waitMs);
}

void TransferE2E::StartForm(const MachineConfig& machine)
{
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    table.machines[1] = machine;
    table.machineCount = 2;
    const QString config = dir.filePath("tessel.tesselcfg");
    ASSERT_EQ(WriteConfigFile(config, table), 2);
    scopedDialogs = std::make_unique<ScopedDialogs>(dialogs);
    // The window keeps its place in a file of the test's own, never in the user's settings.
    SettingsStore::UseFileForTesting(dir.filePath("window.ini"));
    form = test::StartMainWindow(dir.path(), config);
    ASSERT_TRUE(WaitFor([this] { return form->machineTable.machineCount == 2; }, 5000));
    // The end of an ASCII receive after a short silence keeps the tests short.
    form->session->Protocol1.SetAsciiEOFTimeout(20);
}

void TransferE2E::ChooseDownload(const QString& file)
{
    dialogs.answers.push_back(file);
    form->mnuCommDownloadClick(form->mnuCommDownload->actions().at(0));
}

void TransferE2E::ChooseUpload(const QString& file)
{
    dialogs.answers.push_back(file);
    form->mnuCommUploadClick(form->mnuCommUpload->actions().at(0));
}

void TransferE2E::PressGo() { form->cmdGo->click(); }
void TransferE2E::PressStop() { form->cmdStop->click(); }
void TransferE2E::PressReset() { form->cmdReset->click(); }

bool TransferE2E::WaitFor(const std::function<bool()>& pred, int waitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return true;
}

void TransferE2E::After(int delayMs, std::function<void()> action)
{
    QTimer::singleShot(delayMs, form.get(), std::move(action));
}

bool TransferE2E::DriveReview(QAction* command, const std::function<void(ReviewWindow&)>& drive)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* review = qobject_cast<ReviewWindow*>(QApplication::activeModalWidget());
        if (!review)
            return;
        opened = true;
        drive(*review);
        QTest::mouseClick(review->cmdClose, Qt::LeftButton);
    });
    command->trigger();
    return opened;
}

QString TransferE2E::Status() const
{
    return form->lblStatus->text();
}

QString TransferE2E::Write(const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

QByteArray TransferE2E::Read(const QString& path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray TransferE2E::Prepared() const
{
    return Read(form->session->preparedPath);
}

} // namespace tessel::test
