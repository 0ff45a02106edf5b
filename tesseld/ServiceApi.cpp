#include "tesseld/ServiceApi.h"

#include "tessel/history/HistoryQuery.h"
#include "tesseld/ApiJson.h"
#include "tesseld/ProgramList.h"
#include "tesseld/ServedMachine.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace tessel {

namespace {

constexpr int kDefaultHistoryRows = 100;
constexpr int kMostHistoryRows = 1000;
// The status page's files, built into the program.
const QString kPageFolder = QStringLiteral(":/tesseld/web");

ApiReply JsonReply(int status, const QJsonObject& object)
{
    return ApiReply{status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

QByteArray PageType(const QString& path)
{
    if (path.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (path.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (path.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (path.endsWith(QLatin1String(".svg")))
        return "image/svg+xml";
    if (path.endsWith(QLatin1String(".png")))
        return "image/png";
    return "application/octet-stream";
}

// The object a change sends; empty, with `error` said, when the body is not one.
QJsonObject BodyObject(const ApiRequest& request, QString& error)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("the body must be a JSON object");
        return {};
    }
    return document.object();
}

} // namespace

QByteArray ApiRequest::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return QByteArray();
}

ApiReply ErrorReply(int status, const QString& text)
{
    return JsonReply(status, QJsonObject{{QStringLiteral("error"), text}});
}

ServiceApi::ServiceApi(std::vector<ServedMachine*> machines, QString historyPath, ApiAccess access, LogLine log)
    : machines_(std::move(machines)), historyPath_(std::move(historyPath)), access_(std::move(access)),
      log_(std::move(log))
{
}

ServiceApi::~ServiceApi() = default;

ApiReply ServiceApi::Answer(const ApiRequest& request)
{
    const AccessAsk ask{request.method, request.path, request.query.queryItemValue(QStringLiteral("token")),
                        request.Header("authorization"), request.Header("cookie"), request.Header("origin"),
                        request.Header("host"), request.Header("content-type")};
    const AccessVerdict verdict = access_.Judge(ask);
    switch (verdict) {
    case AccessVerdict::Allow:
        return Route(request);
    case AccessVerdict::Login:
        // The token leaves the address bar: the browser keeps it as a cookie from here on.
        return ApiReply{303, "text/plain; charset=utf-8", QByteArray(),
                        {{"Set-Cookie", access_.LoginCookie()}, {"Location", "/"}}};
    default:
        break;
    }
    const QString reason = AccessRefusalText(verdict);
    if (log_)
        log_(QStringLiteral("tesseld: refused ") + QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path
             + QStringLiteral(" from ") + request.peer + QStringLiteral(": ") + reason);
    const int status = verdict == AccessVerdict::NoToken ? 401 : verdict == AccessVerdict::NotJson ? 415 : 403;
    if (verdict == AccessVerdict::NoToken && !request.path.startsWith(QLatin1String("/api/")))
        return LoginPage();
    return ErrorReply(status, reason);
}

ApiReply ServiceApi::LoginPage()
{
    // A browser's first visit: the page says how to get in instead of showing bare JSON.
    static const QByteArray page = QByteArrayLiteral(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Tessel lines: token needed</title></head><body>"
        "<h1>This service needs its token</h1>"
        "<p>Open this address once with <code>?token=</code> and the service's token after it, "
        "for example <code>http://HOST:8640/?token=...</code>. The token is in the service's token file "
        "(<code>/var/lib/tessel/tesseld.token</code> for the system service); the browser keeps it from then on.</p>"
        "</body></html>");
    ApiReply reply{401, "text/html; charset=utf-8", page, {}};
    reply.headers.push_back({"Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'"});
    return reply;
}

ServedMachine* ServiceApi::Find(const QString& indexText) const
{
    bool ok = false;
    const int index = indexText.toInt(&ok);
    if (!ok)
        return nullptr;
    for (ServedMachine* machine : machines_)
        if (machine->Index() == index)
            return machine;
    return nullptr;
}

ApiReply ServiceApi::Route(const ApiRequest& request)
{
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (parts.isEmpty() || parts.first() != QLatin1String("api")) {
        if (!get)
            return ErrorReply(405, QStringLiteral("the status page is only read"));
        return PageFile(parts.isEmpty() ? QStringLiteral("index.html") : parts.join(QLatin1Char('/')));
    }
    if (parts.size() == 2 && parts[1] == QLatin1String("machines"))
        return get ? Machines() : ErrorReply(405, QStringLiteral("machines are only listed"));
    if (parts.size() == 2 && parts[1] == QLatin1String("history"))
        return get ? History(request) : ErrorReply(405, QStringLiteral("the history is only read"));
    if (parts.size() >= 3 && parts.size() <= 4 && parts[1] == QLatin1String("machines")) {
        ServedMachine* machine = Find(parts[2]);
        if (!machine)
            return ErrorReply(404, QStringLiteral("no served machine ") + parts[2]);
        const QString what = parts.size() == 4 ? parts[3] : QString();
        if (what.isEmpty())
            return get ? Machine(*machine) : ErrorReply(405, QStringLiteral("a machine is only read"));
        if (what == QLatin1String("programs"))
            return get ? Programs(*machine) : ErrorReply(405, QStringLiteral("programs are only listed"));
        if (what == QLatin1String("queue"))
            return post ? QueueProgram(*machine, request) : ErrorReply(405, QStringLiteral("a program is queued by POST"));
        if (what == QLatin1String("cancel"))
            return post ? Cancel(*machine, request) : ErrorReply(405, QStringLiteral("a program is cancelled by POST"));
    }
    return ErrorReply(404, QStringLiteral("no such request: ") + request.path);
}

ApiReply ServiceApi::Machines() const
{
    QJsonArray list;
    for (ServedMachine* machine : machines_)
        list.append(MachineJson(machine->Index(), machine->Name(), machine->Snapshot()));
    return JsonReply(200, QJsonObject{{QStringLiteral("machines"), list}});
}

ApiReply ServiceApi::Machine(ServedMachine& machine) const
{
    return JsonReply(200, MachineJson(machine.Index(), machine.Name(), machine.Snapshot()));
}

ApiReply ServiceApi::Programs(ServedMachine& machine) const
{
    return JsonReply(200, QJsonObject{{QStringLiteral("programs"), ProgramsJson(ListPrograms(machine.DownloadFolder()))}});
}

ApiReply ServiceApi::QueueProgram(ServedMachine& machine, const ApiRequest& request)
{
    QString error;
    const QJsonObject body = BodyObject(request, error);
    if (!error.isEmpty())
        return ErrorReply(400, error);
    const QJsonValue program = body.value(QStringLiteral("program"));
    if (!program.isString())
        return ErrorReply(400, QStringLiteral("\"program\" must name a program of the machine's folder"));
    const ServedMachine::Queued queued = machine.Queue(program.toString());
    if (queued.id == 0)
        return ErrorReply(400, queued.refusal);
    return JsonReply(202, QJsonObject{{QStringLiteral("id"), qint64(queued.id)}});
}

ApiReply ServiceApi::Cancel(ServedMachine& machine, const ApiRequest& request)
{
    QString error;
    const QJsonObject body = BodyObject(request, error);
    if (!error.isEmpty())
        return ErrorReply(400, error);
    quint64 id = 0;
    const QJsonValue given = body.value(QStringLiteral("id"));
    if (given.isDouble() && given.toDouble() >= 1)
        id = quint64(given.toDouble());
    else if (!given.isUndefined())
        return ErrorReply(400, QStringLiteral("\"id\" must be a queue number"));
    else
        id = machine.Snapshot().current.id;
    if (id != 0)
        machine.Cancel(id);
    return JsonReply(200, QJsonObject{});
}

ApiReply ServiceApi::History(const ApiRequest& request)
{
    const QUrlQuery& query = request.query;
    auto value = [&](const char* key) { return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
    HistoryFilter filter;
    filter.machine = value("machine");
    filter.fileText = value("file");
    if (const QString direction = value("direction"); !direction.isEmpty()) {
        filter.direction = DirectionFromCode(direction);
        if (!filter.direction)
            return ErrorReply(400, QStringLiteral("no direction ") + direction);
    }
    if (const QString outcome = value("outcome"); !outcome.isEmpty()) {
        filter.outcome = OutcomeFromCode(outcome);
        if (!filter.outcome)
            return ErrorReply(400, QStringLiteral("no outcome ") + outcome);
    }
    for (auto [key, date] : {std::pair{"from", &filter.from}, std::pair{"to", &filter.to}}) {
        const QString text = value(key);
        if (text.isEmpty())
            continue;
        *date = QDate::fromString(text, Qt::ISODate);
        if (!date->isValid())
            return ErrorReply(400, QString::fromLatin1(key) + QStringLiteral(" must be a date, YYYY-MM-DD"));
    }
    int limit = kDefaultHistoryRows;
    if (const QString text = value("limit"); !text.isEmpty()) {
        bool ok = false;
        limit = text.toInt(&ok);
        if (!ok || limit < 1)
            return ErrorReply(400, QStringLiteral("limit must be a number of rows"));
        limit = std::min(limit, kMostHistoryRows);
    }

    QJsonArray rows;
    if (!history_ && QFileInfo::exists(historyPath_)) {
        auto connection = std::make_unique<HistoryConnection>();
        if (connection->Open(historyPath_, HistoryConnection::Access::ReadOnly).ok)
            history_ = std::move(connection);
    }
    if (history_) {
        QSqlQuery select(history_->Database());
        if (!SelectHistoryRows(select, filter))
            return ErrorReply(500, QStringLiteral("the history cannot be read"));
        while (rows.size() < limit && select.next())
            rows.append(HistoryRowJson(HistoryRowAt(select)));
    }
    return JsonReply(200, QJsonObject{{QStringLiteral("rows"), rows}});
}

ApiReply ServiceApi::PageFile(const QString& path) const
{
    // Resource names cannot climb out of the page's folder, but say so plainly.
    if (path.contains(QLatin1String("..")))
        return ErrorReply(404, QStringLiteral("no such page"));
    QFile file(kPageFolder + QLatin1Char('/') + path);
    if (!file.open(QIODevice::ReadOnly))
        return ErrorReply(404, QStringLiteral("no such page: /") + path);
    ApiReply reply{200, PageType(path), file.readAll(), {}};
    // The page runs only its own scripts and asks only its own service.
    reply.headers.push_back({"Content-Security-Policy",
                             "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"});
    reply.headers.push_back({"X-Content-Type-Options", "nosniff"});
    return reply;
}

} // namespace tessel
