#pragma once
// The tesseld program as a child of the benchmark: started on a port of its own choosing,
// asked through its HTTP API, and measured from /proc (CPU time, peak resident memory).

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <optional>

namespace tessel::bench {

class ServiceProcess {
public:
    ~ServiceProcess();

    // Starts tesseld on 127.0.0.1, port 0, and waits until it says where it listens.
    bool Start(const QString& config, const QString& service, const QString& history, QString& error);
    // The answer's JSON object, or none when the request failed.
    std::optional<QJsonObject> Get(const QString& path);
    std::optional<QJsonObject> Post(const QString& path, const QJsonObject& body);
    // utime + stime of the process so far.
    double CpuSeconds() const;
    // VmHWM: the most resident memory the process has had.
    qint64 PeakKiB() const;
    // SIGTERM, and the wait for its end; true when it ended with 0.
    bool Stop();
    // What it wrote on standard error so far.
    QByteArray Log();

private:
    std::optional<QJsonObject> Ask(const QByteArray& method, const QString& path, const QByteArray& body);

    QProcess process_;
    QNetworkAccessManager network_;
    QUrl base_;
    QByteArray log_;
};

} // namespace tessel::bench
