#include "tesseld/HttpFront.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace tessel {

namespace {

QByteArray MethodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
    }
}

ApiRequest ToApiRequest(const QHttpServerRequest& request)
{
    ApiRequest ask;
    ask.method = MethodName(request.method());
    ask.path = request.url().path(QUrl::FullyDecoded);
    ask.query = request.query();
    for (const auto& [name, value] : request.headers())
        ask.headers.emplace_back(name.toLower(), value);
    ask.body = request.body();
    ask.peer = request.remoteAddress().toString();
    return ask;
}

} // namespace

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const ApiReply reply = api_.Answer(ToApiRequest(request));
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    // A HEAD answer has the headers only; writing the body is what sends them.
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : reply.body);
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace tessel
