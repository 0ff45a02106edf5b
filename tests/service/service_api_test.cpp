// The service's gate without a socket: who may ask what (loopback or token, host names, another
// site's page, a change that is not JSON), the --listen address, and the token file.

#include "tesseld/ApiAccess.h"
#include "tesseld/ListenAddress.h"
#include "tesseld/ServiceToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

namespace tessel {

void PrintTo(AccessVerdict verdict, std::ostream* out)
{
    *out << (verdict == AccessVerdict::Allow ? "allow" : verdict == AccessVerdict::Login ? "login"
                                                                                          : AccessRefusalText(verdict).toStdString());
}

} // namespace tessel

namespace tessel::test {
namespace {

const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

struct JudgeCase {
    const char* what;
    bool tokenNeeded;
    AccessAsk ask;
    AccessVerdict verdict;
};

AccessAsk Get(const char* path, const char* host = "127.0.0.1:8640")
{
    AccessAsk ask;
    ask.method = "GET";
    ask.path = QString::fromLatin1(path);
    ask.host = host;
    return ask;
}

AccessAsk Post(const char* contentType)
{
    AccessAsk ask = Get("/api/machines/1/queue");
    ask.method = "POST";
    ask.contentType = contentType;
    return ask;
}

template <typename Change>
AccessAsk With(AccessAsk ask, Change change)
{
    change(ask);
    return ask;
}

TEST(ApiAccess, JudgesEachRequest)
{
    using enum AccessVerdict;
    const QByteArray bearer = "Bearer " + kToken.toLatin1();
    const QByteArray cookie = "tesseld_token=" + kToken.toLatin1();
    const JudgeCase cases[] = {
        // On loopback: only through this computer's names.
        {"localhost", false, Get("/api/machines", "localhost"), Allow},
        {"localhost with port", false, Get("/api/machines", "localhost:8640"), Allow},
        {"127.0.0.1", false, Get("/api/machines", "127.0.0.1:8640"), Allow},
        {"[::1]", false, Get("/api/machines", "[::1]:8640"), Allow},
        {"another name", false, Get("/api/machines", "evil.example"), WrongHost},
        {"another name with port", false, Get("/api/machines", "evil.example:8640"), WrongHost},
        {"a name starting as loopback", false, Get("/api/machines", "127.0.0.1.evil.example"), WrongHost},
        {"no Host", false, Get("/api/machines", ""), WrongHost},
        {"no token asked", false, Get("/"), Allow},
        // The page a request comes from.
        {"own origin", false, With(Get("/api/machines"), [](AccessAsk& a) { a.origin = "http://127.0.0.1:8640"; }), Allow},
        {"own origin on ::1", false,
         With(Get("/api/machines", "[::1]:8640"), [](AccessAsk& a) { a.origin = "http://[::1]:8640"; }), Allow},
        {"another site", false, With(Get("/api/machines"), [](AccessAsk& a) { a.origin = "http://evil.example"; }),
         ForeignOrigin},
        {"same host, another port", false,
         With(Get("/api/machines"), [](AccessAsk& a) { a.origin = "http://127.0.0.1:9000"; }), ForeignOrigin},
        {"an opaque origin", false, With(Get("/api/machines"), [](AccessAsk& a) { a.origin = "null"; }), ForeignOrigin},
        {"another site's change", false,
         With(Post("application/json"), [](AccessAsk& a) { a.origin = "http://evil.example"; }), ForeignOrigin},
        // A change is JSON.
        {"JSON", false, Post("application/json"), Allow},
        {"JSON with charset", false, Post("application/json; charset=utf-8"), Allow},
        {"JSON in capitals", false, Post("Application/JSON"), Allow},
        {"plain text", false, Post("text/plain"), NotJson},
        {"a form", false, Post("application/x-www-form-urlencoded"), NotJson},
        {"a JSON look-alike", false, Post("application/json-seq"), NotJson},
        {"no content type", false, Post(""), NotJson},
        // Beyond this computer: the token, whatever the name.
        {"no token", true, Get("/api/machines"), NoToken},
        {"right bearer", true, With(Get("/api/machines"), [&](AccessAsk& a) { a.authorization = bearer; }), Allow},
        {"right bearer, any name", true,
         With(Get("/api/machines", "tessel-pc:8640"), [&](AccessAsk& a) { a.authorization = bearer; }), Allow},
        {"bearer in small letters", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.authorization = "bearer " + kToken.toLatin1(); }), Allow},
        {"wrong bearer", true,
         With(Get("/api/machines"), [](AccessAsk& a) { a.authorization = "Bearer 0123456789abcdef0123456789abcdee"; }),
         NoToken},
        {"bearer cut short", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.authorization = bearer.chopped(1); }), NoToken},
        {"bearer with more", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.authorization = bearer + "0"; }), NoToken},
        {"another scheme", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.authorization = "Basic " + kToken.toLatin1(); }), NoToken},
        {"the cookie", true, With(Get("/api/machines"), [&](AccessAsk& a) { a.cookie = cookie; }), Allow},
        {"the cookie among others", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.cookie = "theme=dark; " + cookie + "; lang=de"; }), Allow},
        {"a cookie of a longer name", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.cookie = "x" + cookie; }), NoToken},
        {"a wrong cookie", true,
         With(Get("/api/machines"), [](AccessAsk& a) { a.cookie = "tesseld_token=nothing"; }), NoToken},
        {"another site with the token", true,
         With(Get("/api/machines"), [&](AccessAsk& a) { a.authorization = bearer; a.origin = "http://evil.example"; }),
         ForeignOrigin},
        {"a change with the token, not JSON", true,
         With(Post("text/plain"), [&](AccessAsk& a) { a.authorization = bearer; }), NotJson},
        {"a change without the token", true, Post("text/plain"), NoToken},
        // ?token= logs in on GET / only.
        {"login", true, With(Get("/"), [](AccessAsk& a) { a.queryToken = kToken; }), Login},
        {"login, wrong token", true, With(Get("/"), [](AccessAsk& a) { a.queryToken = "nothing"; }), NoToken},
        {"login on another path", true, With(Get("/api/machines"), [](AccessAsk& a) { a.queryToken = kToken; }), NoToken},
        {"login by POST", true,
         With(Post("application/json"), [](AccessAsk& a) { a.path = "/"; a.queryToken = kToken; }), NoToken},
        {"login while logged in", true,
         With(Get("/"), [&](AccessAsk& a) { a.queryToken = kToken; a.cookie = cookie; }), Allow},
    };
    const ApiAccess loopback;
    const ApiAccess token(kToken);
    for (const JudgeCase& c : cases)
        EXPECT_EQ((c.tokenNeeded ? token : loopback).Judge(c.ask), c.verdict) << c.what;
}

TEST(ApiAccess, TheLoginCookieOpensTheApi)
{
    const ApiAccess access(kToken);
    const QByteArray cookie = access.LoginCookie();
    EXPECT_TRUE(cookie.contains("; HttpOnly")) << cookie.constData();
    EXPECT_TRUE(cookie.contains("; SameSite=Strict")) << cookie.constData();
    EXPECT_TRUE(cookie.contains("; Path=/")) << cookie.constData();
    // What a browser sends back: the name and value before the first attribute.
    AccessAsk ask = Get("/api/machines", "tessel-pc:8640");
    ask.cookie = cookie.split(';').first();
    EXPECT_EQ(access.Judge(ask), AccessVerdict::Allow);
}

TEST(ListenAddress, ReadsAddressAndPort)
{
    const struct {
        const char* text;
        const char* address;
        quint16 port;
        bool loopback;
    } good[] = {
        {"127.0.0.1:8640", "127.0.0.1", 8640, true},
        {"0.0.0.0:0", "0.0.0.0", 0, false},
        {"[::1]:8640", "::1", 8640, true},
        {"localhost:8640", "127.0.0.1", 8640, true},
        {"192.168.1.20:80", "192.168.1.20", 80, false},
        {"127.0.0.1:65535", "127.0.0.1", 65535, true},
    };
    for (const auto& c : good) {
        const std::optional<ListenAddress> listen = ParseListenAddress(QString::fromLatin1(c.text));
        ASSERT_TRUE(listen.has_value()) << c.text;
        EXPECT_EQ(listen->address, QHostAddress(QString::fromLatin1(c.address))) << c.text;
        EXPECT_EQ(listen->port, c.port) << c.text;
        EXPECT_EQ(listen->Loopback(), c.loopback) << c.text;
    }
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", ":8640", "127.0.0.1:70000", "127.0.0.1:-1", "127.0.0.1:80x",
                            "::1:8640", "[::1]", "words", "words:8640", ""})
        EXPECT_FALSE(ParseListenAddress(QString::fromLatin1(bad)).has_value()) << bad;
}

mode_t Mode(const QString& path)
{
    struct stat facts {};
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 0777 : 0;
}

void WriteFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(ServiceToken, IsMadePrivateOnceAndReused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("data/tessel");
    const QString path = folder + "/tesseld.token";

    const ServiceToken made = LoadOrMakeToken(path);
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    EXPECT_EQ(made.token.size(), 64);
    EXPECT_TRUE(QByteArray::fromHex(made.token.toLatin1()).toHex() == made.token.toLatin1()) << made.token.toStdString();
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(folder), 0700u);

    const ServiceToken again = LoadOrMakeToken(path);
    EXPECT_TRUE(again.error.isEmpty()) << again.error.toStdString();
    EXPECT_EQ(again.token, made.token);
    EXPECT_NE(LoadOrMakeToken(dir.filePath("other.token")).token, made.token);
}

TEST(ServiceToken, AFileOthersMayReadIsMadePrivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tesseld.token");
    WriteFile(path, kToken.toLatin1() + "\n", 0644);
    const ServiceToken token = LoadOrMakeToken(path);
    EXPECT_TRUE(token.error.isEmpty()) << token.error.toStdString();
    EXPECT_EQ(token.token, kToken);
    EXPECT_EQ(Mode(path), 0600u);
}

TEST(ServiceToken, FilesThatHoldNoUsableTokenAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"short", "0123456789abcde\n"},
        {"empty", ""},
        // The token becomes the login cookie's value: these would cut it short or break it.
        {"a semicolon", "0123456789;abcdef0123456789\n"},
        {"a space", "0123456789 abcdef0123456789\n"},
        {"a comma", "0123456789,abcdef0123456789\n"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        WriteFile(path, c.content, 0600);
        const ServiceToken token = LoadOrMakeToken(path);
        EXPECT_FALSE(token.error.isEmpty()) << c.what;
        EXPECT_TRUE(token.token.isEmpty()) << c.what;
    }
    // A link is not followed, a folder is no token.
    WriteFile(dir.filePath("real.token"), kToken.toLatin1(), 0600);
    ASSERT_TRUE(QFile::link(dir.filePath("real.token"), dir.filePath("link.token")));
    EXPECT_FALSE(LoadOrMakeToken(dir.filePath("link.token")).error.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.token"));
    EXPECT_FALSE(LoadOrMakeToken(dir.filePath("folder.token")).error.isEmpty());
}

} // namespace
} // namespace tessel::test
