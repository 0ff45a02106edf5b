// Opening and filtering the Transfer History window on a history of 100,000 transfers, beside
// a plain SELECT COUNT(*) on the same file as the reference of what one pass over it costs.
//
//   history_bench [rows] [--screenshot picture.png]
//
// Without a display it runs off screen. --screenshot also saves a picture of the window on the
// same history (the README's, made under Xvfb).

#include "HistorySamples.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/historyview/TransferHistoryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Odd, so the sorted times have a single middle entry: with five runs, MedianMs returns the third
// fastest.
constexpr int kRepeats = 5;

// Median of kRepeats runs, in milliseconds.
double MedianMs(const std::function<void()>& prepare, const std::function<void()>& measured)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        // prepare runs before the timer starts, so resetting state (deleting the last window,
        // clearing the filters) is never counted in a run's time.
        prepare();
        QElapsedTimer timer;
        timer.start();
        measured();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    // Sorting and taking index size / 2 picks the median; one slow run, such as the first one
    // touching a cold file, does not move it.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Row(const char* what, double ms, double reference, const QString& shown)
{
    // The factor compares each row against the median time of one COUNT(*) pass over the same
    // file.
    std::printf("%-34s %9.1f ms  %6.1f x reference   %s\n", what, ms, ms / reference, qPrintable(shown));
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so offscreen has to be set before
    // that line; a platform chosen by the user is left alone.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 100'000;
    QString screenshot;
    const QStringList arguments = QCoreApplication::arguments();
    // Anything but --screenshot counts as the row count, clamped to at least 1: "abc" gives toInt
    // 0 and so 1 row. A trailing --screenshot without a file name falls through to the same branch
    // and also yields 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--screenshot") && i + 1 < arguments.size())
            screenshot = arguments[++i];
        else
            rows = std::max(1, arguments[i].toInt());
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QElapsedTimer made;
    made.start();
    QString reason;
    if (!tessel::WriteSampleHistory(path, tessel::SampleRows(rows), &reason)) {
        std::fprintf(stderr, "history_bench: %s\n", qPrintable(reason));
        return 1;
    }
    std::printf("history of %d transfers written in %.0f ms\n\n", rows, static_cast<double>(made.elapsed()));

    tessel::HistoryConnection plain;
    if (!plain.Open(path).ok)
        return 1;
    qint64 counted = 0;
    // The reference has nothing to prepare; counted keeps the count from the last of the five
    // runs.
    const double reference = MedianMs([] {}, [&] {
        QSqlQuery query(plain.Database());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM transfers"));
        query.next();
        counted = query.value(0).toLongLong();
    });
    std::printf("%-34s %9.1f ms  (reference)          %lld rows\n", "SELECT COUNT(*) FROM transfers", reference,
                static_cast<long long>(counted));

    tessel::TransferHistoryWindow* window = nullptr;
    // Each repeat deletes the previous window before building a new one; the window from the fifth
    // run stays alive for the filter rows and the screenshot below.
    const double open = MedianMs([&] { delete window; window = nullptr; },
                                 [&] {
                                     window = new tessel::TransferHistoryWindow(path);
                                     window->show();
                                     // The time includes one pass of the event loop, so the first
                                     // page has been shown before the timer is read.
                                     QApplication::processEvents();
                                 });
    Row("open the window (first page shown)", open, reference, window->lblCount->text());

    struct Filter {
        const char* name;
        std::function<void()> reset;
        std::function<void()> apply;
    };
    // Puts every filter control back to its first entry and unchecks both date bounds, so each
    // filter is timed starting from the unfiltered history.
    const auto clear = [&] {
        window->txtFileName->clear();
        window->cboMachine->setCurrentIndex(0);
        window->cboDirection->setCurrentIndex(0);
        window->cboOutcome->setCurrentIndex(0);
        window->chkFrom->setChecked(false);
        window->chkTo->setChecked(false);
    };
    const std::vector<Filter> filters = {
        {"file name contains \"O12\"", clear, [&] { window->txtFileName->setText(QStringLiteral("O12")); }},
        {"machine \"Lathe 2\"", clear,
         [&] { window->cboMachine->setCurrentIndex(window->cboMachine->findText(QStringLiteral("Lathe 2"))); }},
        {"direction upload", clear, [&] { window->cboDirection->setCurrentIndex(2); }},
        {"outcome line lost", clear,
         [&] { window->cboOutcome->setCurrentIndex(window->cboOutcome->findData(QStringLiteral("line lost"))); }},
        {"from 2023-06-01 (a date range)", clear, [&] {
             window->dateFrom->setDate(QDate(2023, 6, 1));
             window->chkFrom->setChecked(true);
         }},
        {"machine, direction and name", clear, [&] {
             window->cboMachine->setCurrentIndex(window->cboMachine->findText(QStringLiteral("Mill 2")));
             window->cboDirection->setCurrentIndex(1);
             window->txtFileName->setText(QStringLiteral("O5"));
         }},
    };
    for (const Filter& filter : filters) {
        // Only apply and the event pass it triggers are timed. The label read afterwards shows the
        // count left by the fifth run.
        const double ms = MedianMs(filter.reset, [&] {
            filter.apply();
            QApplication::processEvents();
        });
        Row(filter.name, ms, reference, window->lblCount->text());
    }
    // The picture uses its own state: only the machine filter is set, the window has a fixed size,
    // and a row is selected with the table focused. The event pass lets layout and painting finish
    // before grab.
    if (!screenshot.isEmpty()) {
        clear();
        window->cboMachine->setCurrentIndex(window->cboMachine->findText(QStringLiteral("Mill 2")));
        window->resize(1000, 520);
        window->table->selectRow(2);
        window->table->setFocus();
        QApplication::processEvents();
        if (!window->grab().save(screenshot)) {
            std::fprintf(stderr, "history_bench: cannot write %s\n", qPrintable(screenshot));
            return 1;
        }
    }
    delete window;
    return 0;
}
