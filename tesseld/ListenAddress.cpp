#include "tesseld/ListenAddress.h"

namespace tessel {

std::optional<ListenAddress> ParseListenAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt;   // an IPv6 address takes brackets, or its last part reads as the port
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    ListenAddress listen;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        listen.address = QHostAddress(QHostAddress::LocalHost);
    else if (!listen.address.setAddress(host))
        return std::nullopt;
    listen.port = quint16(port);
    return listen;
}

} // namespace tessel
