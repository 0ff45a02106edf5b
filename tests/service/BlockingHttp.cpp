#include "tests/service/BlockingHttp.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

namespace tessel::test {

namespace {

// A bound for a service that has stopped answering; an answering one takes milliseconds.
constexpr int kAnswerMs = 60000;

// The answer, once all of it has come: the head, and as much body as Content-Length says
// (none for a HEAD, whatever the length).
bool Parse(const QByteArray& data, bool closed, bool headOnly, HttpAnswer& answer)
{
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2)
        return false;
    HttpAnswer parsed;
    parsed.status = statusLine[1].toInt();
    qsizetype length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length" && !headOnly)
            length = value.toLongLong();
        parsed.headers.emplace_back(name, value);
    }
    parsed.body = data.mid(headEnd + 4);
    if (headOnly)
        length = 0;
    if (length >= 0 ? parsed.body.size() < length : !closed)
        return false;
    if (length >= 0)
        parsed.body.truncate(length);
    answer = parsed;
    return true;
}

} // namespace

QByteArray HttpAnswer::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key == name.toLower())
            return value;
    return QByteArray();
}

HttpAnswer AskHttp(quint16 port, const QByteArray& method, const QByteArray& target, const HttpHeaders& headers,
                   const QByteArray& body)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\n";
    bool hostGiven = false;
    for (const auto& [name, value] : headers) {
        hostGiven = hostGiven || name.toLower() == "host";
        request += name + ": " + value + "\r\n";
    }
    if (!hostGiven)
        request += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    request += "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(kAnswerMs))
        return {};
    socket.write(request);
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    HttpAnswer answer;
    while (clock.elapsed() < kAnswerMs) {
        const bool closed = socket.state() != QAbstractSocket::ConnectedState;
        data += socket.readAll();
        if (Parse(data, closed, method == "HEAD", answer) || closed)
            break;
        socket.waitForReadyRead(100);
    }
    return answer;
}

} // namespace tessel::test
