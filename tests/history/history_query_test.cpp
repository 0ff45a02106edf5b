// Reading the history: what each filter selects, newest first, and the CSV export of it.

#include "tessel/history/HistoryCsv.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/history/HistoryStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel {
namespace {

struct Given {
    const char* file;
    const char* machine;
    HistoryDirection direction;
    TransferOutcome outcome;
    QDateTime started;   // local time
};

QDateTime Local(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute));
}

class HistoryQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Open(dir.filePath(QStringLiteral("history.sqlite"))).ok);
        const Given given[] = {
            {"O1001.nc", "Mill 1", HistoryDirection::Download, TransferOutcome::Complete, Local(3, 1, 0, 0)},
            {"o1002.NC", "Mill 1", HistoryDirection::Upload, TransferOutcome::Saved, Local(3, 1, 23, 59)},
            {"O2001.nc", "Lathe", HistoryDirection::Download, TransferOutcome::LineLost, Local(3, 2, 0, 0)},
            {"50%_OFF.nc", "Lathe", HistoryDirection::Download, TransferOutcome::Complete, Local(3, 3, 8)},
            {"500_OFF.nc", "Mill 10", HistoryDirection::Upload, TransferOutcome::NotSaved, Local(3, 4, 8)},
        };
        for (const Given& g : given) {
            TransferStart start;
            start.started = g.started;
            start.machine = QString::fromLatin1(g.machine);
            start.direction = g.direction;
            start.filePath = QStringLiteral("/shop/programs/") + QString::fromLatin1(g.file);
            qint64 id = 0;
            ASSERT_TRUE(store.Begin(start, &id).ok);
            TransferEnd end;
            end.ended = g.started.addSecs(2);
            end.durationMs = 2000;
            end.chars = 1000;
            end.outcome = g.outcome;
            end.statusText = QStringLiteral("Done, \"really\"\nsecond line");
            ASSERT_TRUE(store.Finish(id, end).ok);
        }
    }

    QStringList Files(const HistoryFilter& filter)
    {
        QStringList files;
        for (const HistoryRow& row : ReadHistoryRows(store.Database(), filter))
            files << QFileInfo(row.filePath).fileName();
        return files;
    }

    QTemporaryDir dir;
    HistoryStore store;
};

TEST_F(HistoryQueryTest, EachFilterSelectsItsRowsNewestFirst)
{
    struct Case {
        const char* name;
        HistoryFilter filter;
        QStringList files;
    };
    const auto filter = [](auto change) {
        HistoryFilter f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"everything", {}, {"500_OFF.nc", "50%_OFF.nc", "O2001.nc", "o1002.NC", "O1001.nc"}},
        {"a machine, not one whose name starts the same", filter([](HistoryFilter& f) { f.machine = "Mill 1"; }),
         {"o1002.NC", "O1001.nc"}},
        {"uploads", filter([](HistoryFilter& f) { f.direction = HistoryDirection::Upload; }),
         {"500_OFF.nc", "o1002.NC"}},
        {"an outcome", filter([](HistoryFilter& f) { f.outcome = TransferOutcome::LineLost; }), {"O2001.nc"}},
        {"one local day, from its midnight to the last minute",
         filter([](HistoryFilter& f) { f.from = QDate(2024, 3, 1); f.to = QDate(2024, 3, 1); }),
         {"o1002.NC", "O1001.nc"}},
        {"from a day on", filter([](HistoryFilter& f) { f.from = QDate(2024, 3, 3); }), {"500_OFF.nc", "50%_OFF.nc"}},
        {"up to a day", filter([](HistoryFilter& f) { f.to = QDate(2024, 3, 2); }),
         {"O2001.nc", "o1002.NC", "O1001.nc"}},
        {"part of a name in any letter case", filter([](HistoryFilter& f) { f.fileText = "o100"; }),
         {"o1002.NC", "O1001.nc"}},
        {"the folder is no part of the name", filter([](HistoryFilter& f) { f.fileText = "programs"; }), {}},
        {"% and _ are letters, not wildcards", filter([](HistoryFilter& f) { f.fileText = "0%_"; }), {"50%_OFF.nc"}},
        {"filters together", filter([](HistoryFilter& f) {
             f.machine = "Lathe";
             f.direction = HistoryDirection::Download;
             f.outcome = TransferOutcome::Complete;
             f.fileText = "off";
         }), {"50%_OFF.nc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Files(c.filter), c.files) << c.name;
        EXPECT_EQ(CountHistory(store.Database(), c.filter), c.files.size()) << c.name;
    }
    EXPECT_EQ(HistoryMachines(store.Database()), (QStringList{"Lathe", "Mill 1", "Mill 10"}));
}

TEST(HistoryCsv, FieldsAreQuotedAsRfc4180SaysAndFormulasStayText)
{
    struct Case {
        QString text;
        QByteArray field;
    };
    const Case cases[] = {
        {"O1001.nc", "O1001.nc"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Fräse", "Fr\xC3\xA4se"},
        // Cells a spreadsheet would run as a formula stay text.
        {"=HYPERLINK(\"http://x\",\"Mill\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"Mill\"\")\""},
        {"+1", "'+1"},
        {"-1+2", "'-1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"a=b", "a=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text.toStdString();
    EXPECT_EQ(CsvRecord({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST_F(HistoryQueryTest, CsvExportWritesTheFilteredRowsUnderTheColumnNames)
{
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    HistoryFilter lathe;
    lathe.machine = QStringLiteral("Lathe");
    const CsvExportResult result = ExportHistoryCsv(store.Database(), lathe, path);
    ASSERT_TRUE(result.ok) << result.detail.toStdString();
    EXPECT_EQ(result.rows, 2);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    const QList<QByteArray> records = csv.split('\n');
    EXPECT_EQ(records[0], "id,started_local,started_utc,ended_local,ended_utc,machine,com_port,device,direction,"
                          "protocol,handshake,file_path,file_size,file_sha256,restart_block,prefix_sent,chars,"
                          "duration_ms,chars_per_second,outcome,status_text,started_by,backup_path,"
                          "differs_from_download,parity_errors,framing_errors,overrun_errors\r");
    const std::vector<HistoryRow> rows = ReadHistoryRows(store.Database(), lathe);
    ASSERT_EQ(rows.size(), 2u);
    const QByteArray expected = CsvRecord(CsvFields(rows[0]));
    EXPECT_TRUE(csv.contains(expected));
    EXPECT_TRUE(expected.startsWith(QByteArray::number(rows[0].id) + ','));
    EXPECT_TRUE(expected.contains(",\"/shop/programs/50%_OFF.nc\",") || expected.contains(",/shop/programs/50%_OFF.nc,"));
    EXPECT_TRUE(expected.contains(QByteArray(",") + UtcTimeText(rows[0].startedUtc).toLatin1() + ','));
    EXPECT_TRUE(expected.endsWith(",complete,\"Done, \"\"really\"\"\nsecond line\",window,,,,,\r\n")) << expected.toStdString();
    // Header, two records, nothing after the last CR LF.
    EXPECT_EQ(csv.count("\r\n"), 3);
    EXPECT_TRUE(csv.endsWith("\r\n"));
}

TEST_F(HistoryQueryTest, AnExportThatCannotBeWrittenSaysWhyAndLeavesNoFile)
{
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = blocker + QStringLiteral("/export.csv");
    const CsvExportResult result = ExportHistoryCsv(store.Database(), {}, path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(QString::fromLatin1(result.message.english), QStringLiteral("Unable to write file "));
    EXPECT_TRUE(result.detail.startsWith(path + QStringLiteral(" ("))) << result.detail.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace tessel
