#include "tesseld/ApiAccess.h"

#include <QHostAddress>
#include <QUrl>

namespace tessel {

namespace {

// The host of a Host header ("127.0.0.1:8640", "[::1]:8640", "localhost").
QString HostName(const QByteArray& host)
{
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(host));
    return url.isValid() ? url.host() : QString();
}

bool LoopbackName(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray CookieValue(const QByteArray& cookies, const QByteArray& name)
{
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(name + '='))
            return pair.mid(name.size() + 1);
    }
    return QByteArray();
}

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

bool ApiAccess::Matches(const QByteArray& offered) const
{
    return !offered.isEmpty() && SameBytes(offered, token_.toLatin1());
}

AccessVerdict ApiAccess::Judge(const AccessAsk& ask) const
{
    if (!TokenNeeded() && !LoopbackName(HostName(ask.host)))
        return AccessVerdict::WrongHost;
    if (!ask.origin.isEmpty()) {
        // A browser names the page a request comes from; only the service's own pages may ask.
        const QUrl origin(QString::fromLatin1(ask.origin));
        const QUrl own(QStringLiteral("http://") + QString::fromLatin1(ask.host));
        if (!origin.isValid() || !own.isValid() || origin.host().compare(own.host(), Qt::CaseInsensitive) != 0
            || origin.port(80) != own.port(80))
            return AccessVerdict::ForeignOrigin;
    }
    if (TokenNeeded()) {
        QByteArray offered;
        // HTTP reads the scheme's name in any case.
        if (ask.authorization.left(7).toLower() == "bearer ")
            offered = ask.authorization.mid(7).trimmed();
        else
            offered = CookieValue(ask.cookie, kCookieName);
        if (!Matches(offered)) {
            if (ask.method == "GET" && ask.path == QLatin1String("/") && Matches(ask.queryToken.toLatin1()))
                return AccessVerdict::Login;
            return AccessVerdict::NoToken;
        }
    }
    if (ask.method != "GET" && ask.method != "HEAD") {
        const QByteArray type = ask.contentType.split(';').first().trimmed().toLower();
        if (type != "application/json")
            return AccessVerdict::NotJson;
    }
    return AccessVerdict::Allow;
}

QByteArray ApiAccess::LoginCookie() const
{
    return QByteArray(kCookieName) + '=' + token_.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict";
}

QString AccessRefusalText(AccessVerdict verdict)
{
    switch (verdict) {
    case AccessVerdict::Allow:
    case AccessVerdict::Login: return QString();
    case AccessVerdict::NoToken: return QStringLiteral("no token, or not the service's");
    case AccessVerdict::WrongHost: return QStringLiteral("asked through a name that is not this computer's");
    case AccessVerdict::ForeignOrigin: return QStringLiteral("sent by another site's page");
    case AccessVerdict::NotJson: return QStringLiteral("a change must be sent as application/json");
    }
    return QString();
}

} // namespace tessel
