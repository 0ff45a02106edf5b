#pragma once
// The HTTP underneath the service's API: Qt HttpServer parses each request, ServiceApi answers
// it, and the answer goes back on the same connection.

#include "tesseld/ServiceApi.h"

#include <QAbstractHttpServer>

namespace tessel {

class HttpFront final : public QAbstractHttpServer {
public:
    explicit HttpFront(ServiceApi& api, QObject* parent = nullptr) : QAbstractHttpServer(parent), api_(api) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    ServiceApi& api_;
};

} // namespace tessel
