#include "ServiceProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <csignal>
#include <unistd.h>

namespace tessel::bench {

namespace {

constexpr int kStartMs = 10000;
constexpr int kAnswerMs = 10000;

QByteArray ProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ServiceProcess::~ServiceProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool ServiceProcess::Start(const QString& config, const QString& service, const QString& history, QString& error)
{
    process_.start(QStringLiteral(TESSELD_PATH), {QStringLiteral("--config"), config, QStringLiteral("--service"), service,
                                                  QStringLiteral("--history"), history, QStringLiteral("--listen"),
                                                  QStringLiteral("127.0.0.1:0")});
    if (!process_.waitForStarted(kStartMs)) {
        error = process_.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("tesseld: listening on (http://[^/\\s]+/)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStartMs && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(100);
        log_ += process_.readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(log_));
        if (match.hasMatch()) {
            base_ = QUrl(match.captured(1));
            return true;
        }
    }
    error = QStringLiteral("tesseld did not say where it listens: ") + QString::fromLocal8Bit(Log());
    return false;
}

std::optional<QJsonObject> ServiceProcess::Get(const QString& path)
{
    return Ask("GET", path, QByteArray());
}

std::optional<QJsonObject> ServiceProcess::Post(const QString& path, const QJsonObject& body)
{
    return Ask("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> ServiceProcess::Ask(const QByteArray& method, const QString& path, const QByteArray& body)
{
    QNetworkRequest request(base_.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(kAnswerMs);
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray answer = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!ok || !document.isObject())
        return std::nullopt;
    return document.object();
}

double ServiceProcess::CpuSeconds() const
{
    // The fields after the program's name, which is in parentheses and may hold spaces.
    const QByteArray stat = ProcFile(process_.processId(), "stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / ticks;   // utime, stime
}

qint64 ServiceProcess::PeakKiB() const
{
    for (const QByteArray& line : ProcFile(process_.processId(), "status").split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

bool ServiceProcess::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(process_.processId()), SIGTERM);
    const bool ended = process_.waitForFinished(kAnswerMs);
    log_ += process_.readAllStandardError();
    return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QByteArray ServiceProcess::Log()
{
    log_ += process_.readAllStandardError();
    return log_;
}

} // namespace tessel::bench
