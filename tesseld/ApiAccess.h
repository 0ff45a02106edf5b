#pragma once
// Who may ask the service what. On a loopback address anyone on this computer may, but only
// through a loopback host name, so that a web page from elsewhere cannot reach the service by
// pointing a name of its own at 127.0.0.1. On any other address every request shows the token,
// as a bearer header (scripts) or the cookie the status page gets by opening /?token=... once.
// A request that changes something must be JSON and must not come from another site's page.

#include <QByteArray>
#include <QString>

namespace tessel {

struct AccessAsk {
    QByteArray method;          // "GET", "POST", ...
    QString path;
    QString queryToken;         // ?token= on the status page's address
    QByteArray authorization;   // the headers, as sent; empty when missing
    QByteArray cookie;
    QByteArray origin;
    QByteArray host;
    QByteArray contentType;
};

enum class AccessVerdict {
    Allow,
    Login,          // the right token in /?token=: set the cookie, send the browser on to /
    NoToken,        // 401
    WrongHost,      // 403: a loopback service asked through another name
    ForeignOrigin,  // 403: another site's page
    NotJson,        // 415: a change that is not JSON
};

class ApiAccess {
public:
    // `token` empty: loopback, no token asked.
    explicit ApiAccess(QString token = QString()) : token_(std::move(token)) {}

    bool TokenNeeded() const { return !token_.isEmpty(); }
    AccessVerdict Judge(const AccessAsk& ask) const;
    // The cookie a browser keeps after a login.
    QByteArray LoginCookie() const;

    static constexpr const char* kCookieName = "tesseld_token";

private:
    bool Matches(const QByteArray& offered) const;

    QString token_;
};

// The reason a refusal gives, for the log and the answer.
QString AccessRefusalText(AccessVerdict verdict);

} // namespace tessel
