// The Transfer History window on a made-up history of 100,000 transfers, driven as an operator
// drives it: filters set with the keyboard, a double-click for the details, Export CSV...
// answered through the Dialogs recorder. The counts a filter must give come from the made-up
// rows themselves.

#include "HistorySamples.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryTableModel.h"
#include "tessel/historyview/TransferHistoryWindow.h"
#include "tests/support/DialogsRecorder.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace tessel {
namespace {

constexpr int kRows = 100'000;

class HistoryWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        rows = new std::vector<SampleRow>(SampleRows(kRows));
        QString reason;
        ASSERT_TRUE(WriteSampleHistory(Path(), *rows, &reason)) << reason.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete rows;
        delete folder;
    }
    static QString Path() { return folder->filePath(QStringLiteral("history.sqlite")); }

    void SetUp() override
    {
        window = std::make_unique<TransferHistoryWindow>(Path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    static qint64 Matching(const std::function<bool(const SampleRow&)>& keep)
    {
        return std::count_if(rows->begin(), rows->end(), keep);
    }
    QString Shown(qint64 count) const { return QStringLiteral("Transfers: %1").arg(count); }

    // Picks an item of a combo box with the keyboard: to the top, then down to it.
    static void Choose(QComboBox* combo, const QString& text)
    {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < combo->count() && combo->currentText() != text; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), text);
    }

    static QTemporaryDir* folder;
    static std::vector<SampleRow>* rows;
    DialogsRecorder dialogs;
    ScopedDialogs scoped{dialogs};
    std::unique_ptr<TransferHistoryWindow> window;
};

QTemporaryDir* HistoryWindowTest::folder = nullptr;
std::vector<SampleRow>* HistoryWindowTest::rows = nullptr;

TEST_F(HistoryWindowTest, OpensOnEveryRowNewestFirstAndFetchesThemAsTheTableScrolls)
{
    EXPECT_EQ(window->lblCount->text(), Shown(kRows));
    EXPECT_LT(window->model->rowCount(), kRows);   // a page, not the whole file
    EXPECT_EQ(window->model->data(window->model->index(0, HistoryTableModel::File)).toString(), rows->back().fileName);
    EXPECT_EQ(window->model->data(window->model->index(0, HistoryTableModel::Started)).toString(),
              LocalMomentText(QDateTime::fromMSecsSinceEpoch(rows->back().startedUtcMs, Qt::UTC)));
    EXPECT_TRUE(window->table->isColumnHidden(HistoryTableModel::Id));
    EXPECT_EQ(window->model->headerData(HistoryTableModel::Outcome, Qt::Horizontal).toString(), QStringLiteral("Outcome"));

    const int before = window->model->rowCount();
    window->table->setFocus();
    QTest::keyClick(window->table, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(window->table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(window->model->rowCount(), before);
}

TEST_F(HistoryWindowTest, EachFilterShowsTheRowsItMustFind)
{
    const QDate june(2023, 6, 1);
    const QDate july(2023, 7, 31);
    const auto localDay = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().date(); };
    struct Case {
        const char* name;
        std::function<void()> drive;
        std::function<bool(const SampleRow&)> keep;
    };
    const Case cases[] = {
        {"machine", [&] { Choose(window->cboMachine, QStringLiteral("Lathe 2")); },
         [](const SampleRow& r) { return r.machine == QLatin1String("Lathe 2"); }},
        {"machine with a letter beyond ASCII", [&] { Choose(window->cboMachine, QStringLiteral("Fräse 5")); },
         [](const SampleRow& r) { return r.machine == QStringLiteral("Fräse 5"); }},
        {"direction", [&] { Choose(window->cboDirection, QStringLiteral("Upload")); },
         [](const SampleRow& r) { return r.direction == HistoryDirection::Upload; }},
        {"outcome", [&] { Choose(window->cboOutcome, QStringLiteral("Line lost")); },
         [](const SampleRow& r) { return r.outcome == TransferOutcome::LineLost; }},
        {"date range", [&] {
             window->chkFrom->setFocus();
             QTest::keyClick(window->chkFrom, Qt::Key_Space);
             window->dateFrom->setDate(june);
             window->chkTo->setFocus();
             QTest::keyClick(window->chkTo, Qt::Key_Space);
             window->dateTo->setDate(july);
         },
         [&](const SampleRow& r) { return localDay(r.startedUtcMs) >= june && localDay(r.startedUtcMs) <= july; }},
        {"part of the file name", [&] {
             window->txtFileName->setFocus();
             QTest::keyClicks(window->txtFileName, QStringLiteral("o12"));
         },
         [](const SampleRow& r) { return r.fileName.contains(QStringLiteral("O12"), Qt::CaseInsensitive); }},
        {"all of them at once", [&] {
             Choose(window->cboMachine, QStringLiteral("Mill 2"));
             Choose(window->cboDirection, QStringLiteral("Download"));
             Choose(window->cboOutcome, QStringLiteral("Complete"));
             window->txtFileName->setFocus();
             QTest::keyClicks(window->txtFileName, QStringLiteral("O5"));
         },
         [](const SampleRow& r) {
             return r.machine == QLatin1String("Mill 2") && r.direction == HistoryDirection::Download
                 && r.outcome == TransferOutcome::Complete && r.fileName.contains(QLatin1String("O5"));
         }},
    };
    for (const Case& c : cases) {
        window = std::make_unique<TransferHistoryWindow>(Path());
        window->show();
        c.drive();
        const qint64 expected = Matching(c.keep);
        ASSERT_GT(expected, 0) << c.name;
        EXPECT_EQ(window->lblCount->text(), Shown(expected)) << c.name;
        // Every row the table holds so far passes the filter.
        for (int row = 0; row < std::min(window->model->rowCount(), 20); ++row) {
            const QString file = window->model->data(window->model->index(row, HistoryTableModel::File)).toString();
            const QString machine = window->model->data(window->model->index(row, HistoryTableModel::Machine)).toString();
            const bool any = std::any_of(rows->begin(), rows->end(), [&](const SampleRow& r) {
                return r.fileName == file && r.machine == machine && c.keep(r);
            });
            ASSERT_TRUE(any) << c.name << ": row " << row << " " << file.toStdString();
        }
    }
}

TEST_F(HistoryWindowTest, ADoubleClickShowsEverythingAboutTheTransfer)
{
    const QRect cell = window->table->visualRect(window->model->index(0, HistoryTableModel::File));
    // A double-click as the mouse makes it: a click, then the second press.
    QTest::mouseClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window->table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(window->details);
    EXPECT_TRUE(window->details->isVisible());
    const QString text = window->txtDetails->toPlainText();
    const SampleRow& newest = rows->back();
    EXPECT_TRUE(text.contains(QStringLiteral("File: /nc/programs/") + newest.fileName)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Machine: ") + newest.machine)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SHA-256: %1").arg(newest.startedUtcMs, 64, 16, QLatin1Char('0'))));
    EXPECT_TRUE(text.contains(QStringLiteral("Port: COM 1 (/dev/ttyS0)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Characters: %1").arg(newest.chars)));
    EXPECT_TRUE(text.contains(QStringLiteral("Started by: window")));
}

TEST_F(HistoryWindowTest, ExportCsvWritesTheFilteredRows)
{
    Choose(window->cboOutcome, QStringLiteral("Interrupted"));
    const QString path = folder->filePath(QStringLiteral("interrupted.csv"));
    dialogs.answers.push_back(path);
    QTest::mouseClick(window->cmdExport, Qt::LeftButton);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, DialogsRecorder::Kind::SaveFile);
    EXPECT_EQ(dialogs.calls[0].request.defaultSuffix, QStringLiteral("csv"));
    EXPECT_TRUE(dialogs.calls[0].request.overwritePrompt);

    const qint64 expected = Matching([](const SampleRow& r) { return r.outcome == TransferOutcome::Interrupted; });
    EXPECT_EQ(window->lblCount->text(), QStringLiteral("%1 transfers exported to %2").arg(expected).arg(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_EQ(csv.count("\r\n"), expected + 1);
    EXPECT_EQ(csv.count(",interrupted,"), expected);

    // While a transfer runs the file dialog would hold it up: no export then.
    window->SetExportAllowed(false);
    EXPECT_FALSE(window->cmdExport->isEnabled());
    window->ExportCsvClick();
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

} // namespace
} // namespace tessel
