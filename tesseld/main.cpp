// tesseld: every served machine's line held at once, each on its own thread.
//     tesseld --config FILE --service FILE [--history FILE]
// Every transfer goes into the transfer history the window keeps (the user's, unless named).

#include "tessel/history/HistoryLocation.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/system/SignalClose.h"
#include "tesseld/ServedList.h"
#include "tesseld/ServedMachine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesseld"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The machine configuration."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption service(QStringLiteral("service"), QStringLiteral("The service settings (tesseld.conf)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption historyFile(QStringLiteral("history"), QStringLiteral("The transfer history."),
                                         QStringLiteral("FILE"));
    parser.addOptions({config, service, historyFile});
    parser.process(app);
    if (!parser.isSet(config) || !parser.isSet(service)) {
        LogLine(QStringLiteral("tesseld: --config FILE and --service FILE are both needed"));
        return 2;
    }

    const tessel::ServedList served = tessel::ReadServedMachines(parser.value(config), parser.value(service));
    if (!served.error.isEmpty()) {
        LogLine(QStringLiteral("tesseld: ") + served.error);
        return 1;
    }
    if (served.machines.empty())
        LogLine(QStringLiteral("tesseld: no machine is marked served"));

    tessel::TransferHistory history;
    QObject::connect(&history, &tessel::TransferHistory::Failed, &history,
                     [](const QString& text) { LogLine(QStringLiteral("tesseld: ") + text); });
    history.Open(parser.isSet(historyFile) ? parser.value(historyFile) : tessel::HistoryFilePath(),
                 tessel::Text(tessel::msg::EndedDuringTransfer));

    tessel::QueueSetup setup;
    setup.portMapPath = tessel::PortMapPathFor(parser.value(config));
    setup.history = &history;
    std::vector<std::unique_ptr<tessel::ServedMachine>> machines;
    for (const tessel::ServedEntry& entry : served.machines)
        machines.push_back(std::make_unique<tessel::ServedMachine>(entry.machine, entry.index, setup,
                                                                   tessel::ServedCallbacks{LogLine, {}}));
    const bool signalsRouted = tessel::CloseOnTerminationSignals([] { QCoreApplication::quit(); });
    if (!signalsRouted)
        LogLine(QStringLiteral("tesseld: termination signals cannot be caught"));
    for (auto& machine : machines)
        machine->Start();
    const int code = app.exec();
    // Every transfer ends as Reset does, each line is released.
    for (auto& machine : machines)
        machine->Stop();
    LogLine(QStringLiteral("tesseld: ended"));
    return code;
}
