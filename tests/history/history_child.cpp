// Another Tessel, cut down to its history, for the tests that need a second process:
//   history_child begin <file>   starts a transfer in the history, says "ready", and waits to
//                                be killed (as a Tessel that crashes mid-transfer)
//   history_child write <file>   opens the history and starts two transfers, then says how
//                                many messages the history gave and the first one's text

#include "tessel/history/TransferHistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kWaitMs = 10000;

tessel::TransferStart Start()
{
    tessel::TransferStart start;
    start.started = QDateTime::currentDateTimeUtc();
    start.machine = QStringLiteral("Mill 1");
    start.comNumber = 1;
    start.device = QStringLiteral("/dev/ttyS0");
    start.protocol = QStringLiteral("ASCII");
    start.handshake = QStringLiteral("None");
    start.filePath = QStringLiteral("/nc/O1001.nc");
    return start;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    tessel::TransferHistory history;
    int failures = 0;
    QString first;
    QObject::connect(&history, &tessel::TransferHistory::Failed, [&](const QString& text) {
        if (failures++ == 0)
            first = text;
    });
    history.Open(QString::fromLocal8Bit(argv[2]), QStringLiteral("Tessel ended before the transfer did"));
    if (mode == QLatin1String("begin")) {
        history.Begin(Start());
        if (!history.Flush(kWaitMs))
            return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        QThread::sleep(120);
        return 4;
    }
    if (mode == QLatin1String("write")) {
        history.Begin(Start());
        history.Begin(Start());
        if (!history.Flush(kWaitMs))
            return 3;
        QCoreApplication::processEvents();
        std::printf("%d %s\n", failures, qPrintable(first));
        return 0;
    }
    return 2;
}
