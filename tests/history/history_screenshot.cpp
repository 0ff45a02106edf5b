// Draws the Transfer History window on a made-up history of 100,000 transfers and saves it as
// a PNG (for the documentation). Run on a display, e.g. under xvfb-run:
//   history_screenshot docs/transfer-history.png
#include "HistorySamples.h"

#include "tessel/historyview/TransferHistoryWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: history_screenshot <png>\n");
        return 2;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    QString reason;
    if (!tessel::WriteSampleHistory(path, tessel::SampleRows(100'000), &reason)) {
        std::fprintf(stderr, "history_screenshot: %s\n", qPrintable(reason));
        return 1;
    }
    tessel::TransferHistoryWindow window(path);
    window.resize(1100, 560);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(300);
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
