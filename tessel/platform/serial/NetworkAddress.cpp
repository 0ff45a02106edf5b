#include "tessel/platform/serial/NetworkAddress.h"

namespace tessel {

namespace {

const QString kTcpScheme = QStringLiteral("tcp://");
const QString kRfc2217Scheme = QStringLiteral("rfc2217://");

bool Fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

QString NetworkAddress::ServerText() const
{
    return QStringLiteral("server %1, port %2").arg(host).arg(port);
}

QString NetworkAddress::LineText() const
{
    return ServerText() + (mode == Mode::Rfc2217 ? QStringLiteral(" (RFC 2217)") : QStringLiteral(" (raw TCP)"));
}

bool IsNetworkLine(const QString& device)
{
    const QString text = device.trimmed();
    return text.startsWith(kTcpScheme, Qt::CaseInsensitive) || text.startsWith(kRfc2217Scheme, Qt::CaseInsensitive);
}

bool ParseNetworkAddress(const QString& device, NetworkAddress& address, QString* reason)
{
    const QString text = device.trimmed();
    QString rest;
    if (text.startsWith(kTcpScheme, Qt::CaseInsensitive)) {
        address.mode = NetworkAddress::Mode::RawTcp;
        rest = text.mid(kTcpScheme.size());
    } else if (text.startsWith(kRfc2217Scheme, Qt::CaseInsensitive)) {
        address.mode = NetworkAddress::Mode::Rfc2217;
        rest = text.mid(kRfc2217Scheme.size());
    } else {
        return Fail(reason, QStringLiteral("not tcp:// or rfc2217://"));
    }
    // A trailing slash is what people copy from a browser's address bar.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    qsizetype colon = -1;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Fail(reason, QStringLiteral("no ] after the IPv6 address"));
        address.host = rest.mid(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] != QLatin1Char(':'))
            return Fail(reason, QStringLiteral("no : between the address and the port"));
        colon = close + 1 < rest.size() ? close + 1 : -1;
    } else {
        colon = rest.lastIndexOf(QLatin1Char(':'));
        address.host = colon < 0 ? rest : rest.left(colon);
        if (address.host.contains(QLatin1Char(':')))
            return Fail(reason, QStringLiteral("an IPv6 address goes in brackets"));
    }
    if (address.host.isEmpty())
        return Fail(reason, QStringLiteral("no host"));
    if (colon < 0 || colon + 1 >= rest.size())
        return Fail(reason, QStringLiteral("no port after the host"));
    const QString portText = rest.mid(colon + 1);
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return Fail(reason, QStringLiteral("port %1, not 1 to 65535").arg(portText));
    address.port = port;
    return true;
}

} // namespace tessel
