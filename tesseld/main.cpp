// tesseld: every served machine's line held at once, each on its own thread, with an HTTP API
// and a status page.
//     tesseld --config FILE [--service FILE] [--listen ADDR:PORT] [--history FILE] [--token-file FILE]
// Every transfer goes into the transfer history the window keeps (the user's, unless named).

#include "tessel/history/HistoryLocation.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/system/SignalClose.h"
#include "tesseld/HttpFront.h"
#include "tesseld/ListenAddress.h"
#include "tesseld/ServedList.h"
#include "tesseld/ServedMachine.h"
#include "tesseld/ServiceApi.h"
#include "tesseld/ServiceToken.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QMutex logLock;

// One line per event on standard error, as the journal keeps it.
void LogLine(const QString& line)
{
    QMutexLocker lock(&logLock);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString BesideConfig(const QString& configPath, const QString& name)
{
    return QFileInfo(configPath).absoluteDir().filePath(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesseld"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves every machine that tesseld.conf marks served: each on its own line, with a queue of\n"
        "downloads, an HTTP API and a status page (docs/service-api.md)."));
    parser.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The machine configuration."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption service(QStringLiteral("service"),
                                     QStringLiteral("The service settings (default: tesseld.conf beside the configuration)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Where the API and the status page answer (default: 127.0.0.1:8640)."),
                                    QStringLiteral("ADDR:PORT"));
    const QCommandLineOption historyFile(QStringLiteral("history"), QStringLiteral("The transfer history."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption tokenFile(QStringLiteral("token-file"),
                                       QStringLiteral("The token a client shows when the service listens beyond this computer."),
                                       QStringLiteral("FILE"));
    parser.addOptions({config, service, listen, historyFile, tokenFile});
    parser.process(app);
    if (!parser.isSet(config)) {
        LogLine(QStringLiteral("tesseld: --config FILE is needed"));
        return 2;
    }
    const QString configPath = parser.value(config);
    const QString listenText = parser.isSet(listen) ? parser.value(listen)
                                                    : QStringLiteral("127.0.0.1:%1").arg(tessel::kDefaultListenPort);
    const std::optional<tessel::ListenAddress> address = tessel::ParseListenAddress(listenText);
    if (!address) {
        LogLine(QStringLiteral("tesseld: --listen ") + listenText + QStringLiteral(": not an address and port"));
        return 2;
    }

    const QString servicePath = parser.isSet(service) ? parser.value(service) : BesideConfig(configPath, QStringLiteral("tesseld.conf"));
    const tessel::ServedList served = tessel::ReadServedMachines(configPath, servicePath);
    if (!served.error.isEmpty()) {
        LogLine(QStringLiteral("tesseld: ") + served.error);
        return 1;
    }
    for (const QString& note : served.notes)
        LogLine(QStringLiteral("tesseld: ") + note);
    if (served.machines.empty())
        LogLine(QStringLiteral("tesseld: no machine is marked served"));

    // Beyond this computer every request shows the token.
    tessel::ApiAccess access;
    if (!address->Loopback()) {
        const QString path = parser.isSet(tokenFile) ? parser.value(tokenFile) : tessel::DefaultTokenPath();
        const tessel::ServiceToken token = tessel::LoadOrMakeToken(path);
        if (!token.error.isEmpty()) {
            LogLine(QStringLiteral("tesseld: no token: ") + token.error);
            return 1;
        }
        access = tessel::ApiAccess(token.token);
        LogLine(QStringLiteral("tesseld: requests need the token in ") + path);
    }

    const QString historyPath = parser.isSet(historyFile) ? parser.value(historyFile) : tessel::HistoryFilePath();
    tessel::TransferHistory history;
    QObject::connect(&history, &tessel::TransferHistory::Failed, &history,
                     [](const QString& text) { LogLine(QStringLiteral("tesseld: ") + text); });
    history.Open(historyPath, tessel::Text(tessel::msg::EndedDuringTransfer));

    tessel::QueueSetup setup;
    setup.portMapPath = tessel::PortMapPathFor(configPath);
    setup.history = &history;
    std::vector<std::unique_ptr<tessel::ServedMachine>> machines;
    std::vector<tessel::ServedMachine*> servedMachines;
    for (const tessel::ServedEntry& entry : served.machines) {
        tessel::QueueSetup own = setup;
        own.deviceOverride = entry.line;
        own.control = entry.control;
        machines.push_back(std::make_unique<tessel::ServedMachine>(entry.machine, entry.index, own,
                                                                   tessel::ServedCallbacks{LogLine, {}}));
        servedMachines.push_back(machines.back().get());
    }

    tessel::ServiceApi api(servedMachines, historyPath, access, LogLine);
    tessel::HttpFront front(api);
    const quint16 port = front.listen(address->address, address->port);
    if (port == 0) {
        LogLine(QStringLiteral("tesseld: cannot listen on ") + listenText);
        return 1;
    }
    const QString shown = address->address.protocol() == QAbstractSocket::IPv6Protocol
                              ? QLatin1Char('[') + address->address.toString() + QLatin1Char(']')
                              : address->address.toString();
    LogLine(QStringLiteral("tesseld: listening on http://%1:%2/").arg(shown).arg(port));

    const bool signalsRouted = tessel::CloseOnTerminationSignals([] { QCoreApplication::quit(); });
    if (!signalsRouted)
        LogLine(QStringLiteral("tesseld: termination signals cannot be caught"));
    for (auto& machine : machines)
        machine->Start();
    const int code = app.exec();
    // Every transfer ends as Reset does, each line is released: all lines at once.
    for (auto& machine : machines)
        machine->BeginStop();
    for (auto& machine : machines)
        machine->Stop();
    LogLine(QStringLiteral("tesseld: ended"));
    return code;
}
