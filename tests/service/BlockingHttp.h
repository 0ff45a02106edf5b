#pragma once
// A plain HTTP/1.1 client for the service's tests: one request on a connection of its own,
// waited for without an event loop, every header as the test writes it (a Host or Origin of
// another site, a body sent as something else than JSON).

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>
#include <vector>

namespace tessel::test {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpAnswer {
    int status = 0;          // 0: no answer came
    HttpHeaders headers;     // names in lower case
    QByteArray body;

    QByteArray Header(const QByteArray& name) const;
    QJsonDocument Json() const { return QJsonDocument::fromJson(body); }
    QJsonObject Object() const { return Json().object(); }
};

// `method` `target` to 127.0.0.1:`port`. Host is 127.0.0.1:port unless `headers` name one.
HttpAnswer AskHttp(quint16 port, const QByteArray& method, const QByteArray& target, const HttpHeaders& headers = {},
                   const QByteArray& body = QByteArray());

} // namespace tessel::test
