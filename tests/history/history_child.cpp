// Another Tessel, cut down to its history, for the tests that need a second process:
//   history_child begin <file>   starts a transfer in the history, says "ready", and waits to
//                                be killed (as a Tessel that crashes mid-transfer)
//   history_child write <file>   opens the history and starts two transfers, then says how
//                                many messages the history gave and the first one's text
//   history_child listing <program> <data folder>
//                                opens the history where Tessel keeps it, looks at every file
//                                of the program's folder as a file dialog does, says the
//                                history's path and "listed", and on a line from the test
//                                records a complete transfer, says "written" and waits to be
//                                killed

#include "tessel/history/HistoryLocation.h"
#include "tessel/history/TransferHistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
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

// A file dialog asks each file's type, reading the first bytes of those its name does not
// settle.
void ListLikeAFileDialog(const QString& folder)
{
    const QMimeDatabase types;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        (void)types.mimeTypeForFile(file);
}

int Listing(const QString& program, const QString& dataFolder)
{
    const QString path = tessel::HistoryFilePath(dataFolder);
    tessel::TransferHistory history;
    history.Open(path, QStringLiteral("Tessel ended before the transfer did"));
    if (!history.Flush(kWaitMs) || history.Broken())
        return 3;
    ListLikeAFileDialog(QFileInfo(program).absolutePath());
    std::printf("%s\nlisted\n", qPrintable(path));
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    tessel::TransferEnd end;
    end.ended = QDateTime::currentDateTimeUtc();
    end.statusText = QStringLiteral("Machine tool indicates completion");
    history.Finish(history.Begin(Start()), end);
    if (!history.Flush(kWaitMs) || history.Broken())
        return 3;
    std::printf("written\n");
    std::fflush(stdout);
    QThread::sleep(120);
    return 4;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == QLatin1String("listing"))
        return Listing(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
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
