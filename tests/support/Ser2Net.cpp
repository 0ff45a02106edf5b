#include "tests/support/Ser2Net.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel::test {

namespace {

constexpr int kStartTries = 5;
constexpr int kListenWaitMs = 10000;

QString Ser2NetProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

} // namespace

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

Ser2Net::~Ser2Net() { Stop(); }

bool Ser2Net::Start(Mode mode, const QString& device, const QString& serialOptions, QString& error)
{
    const QString program = Ser2NetProgram();
    if (program.isEmpty()) {
        error = QStringLiteral("ser2net is not installed (scripts/setup.sh installs it)");
        return false;
    }
    mode_ = mode;
    // Another test may take the free port between our look and ser2net's bind: try another.
    for (int attempt = 0; attempt < kStartTries; ++attempt) {
        port_ = FreeLoopbackPort();
        const QString accepter = QStringLiteral("%1tcp,127.0.0.1,%2")
                                     .arg(mode == Mode::Rfc2217 ? QStringLiteral("telnet(rfc2217),") : QString())
                                     .arg(port_);
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = file.errorString();
            return false;
        }
        file.write(QStringLiteral("%YAML 1.1\n---\nconnection: &line\n  accepter: %1\n  connector: serialdev,%2,%3\n"
                                  "  options:\n    kickolduser: true\n")
                       .arg(accepter, device, serialOptions)
                       .toUtf8());
        file.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // -d: in the foreground, its log on standard output for the test's failure text.
        process_.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), config});
        if (!process_.waitForStarted(kListenWaitMs)) {
            error = QStringLiteral("ser2net did not start: %1").arg(process_.errorString());
            return false;
        }
        QDeadlineTimer deadline(kListenWaitMs);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running && !Listening())
            QThread::msleep(10);
        if (Listening())
            return true;
        error = QStringLiteral("ser2net did not listen on port %1: %2")
                    .arg(port_)
                    .arg(QString::fromLocal8Bit(process_.readAll()));
        Stop();
    }
    return false;
}

bool Ser2Net::Listening() const
{
    // The kernel's table, not a connection: ser2net would open the line for a connection.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

bool Ser2Net::HasOpen(const QString& device) const
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == device)
            return true;
    }
    return false;
}

QString Ser2Net::Address() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(mode_ == Mode::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp")).arg(port_);
}

void Ser2Net::Kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

void Ser2Net::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

} // namespace tessel::test
