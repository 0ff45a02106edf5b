#pragma once
// The service's API and its status page, without the HTTP underneath: a request in, an answer
// out (docs/service-api.md). It lists the served machines, queues and cancels their programs,
// lists their folders and reads the transfer history; nothing it answers can change the
// configuration or reach a file outside a machine's download folder. It runs on one thread
// (the service's main thread); the machines it asks are safe to call from there.

#include "tessel/history/HistoryConnection.h"
#include "tesseld/ApiAccess.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tessel {

class ServedMachine;

struct ApiRequest {
    QByteArray method;   // "GET", "POST", ...
    QString path;        // decoded, without the query
    QUrlQuery query;
    // Header names in lower case.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString peer;        // the client's address, for the log

    QByteArray Header(const QByteArray& name) const;
};

struct ApiReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;   // besides the content's
};

class ServiceApi {
public:
    using LogLine = std::function<void(const QString&)>;

    ServiceApi(std::vector<ServedMachine*> machines, QString historyPath, ApiAccess access, LogLine log);
    ~ServiceApi();

    ApiReply Answer(const ApiRequest& request);

private:
    ApiReply Route(const ApiRequest& request);
    ApiReply Machines() const;
    ApiReply Machine(ServedMachine& machine) const;
    ApiReply Programs(ServedMachine& machine) const;
    ApiReply QueueProgram(ServedMachine& machine, const ApiRequest& request);
    ApiReply Cancel(ServedMachine& machine, const ApiRequest& request);
    ApiReply History(const ApiRequest& request);
    ApiReply PageFile(const QString& path) const;
    static ApiReply LoginPage();
    ServedMachine* Find(const QString& indexText) const;

    std::vector<ServedMachine*> machines_;
    QString historyPath_;
    ApiAccess access_;
    LogLine log_;
    std::unique_ptr<HistoryConnection> history_;   // opened at the first look
};

// {"error": text} with its status.
ApiReply ErrorReply(int status, const QString& text);

} // namespace tessel
