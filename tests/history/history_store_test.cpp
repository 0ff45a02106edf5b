// The history file as the program writes it: schema and version, a row from start to end,
// the rows a dead process left open, and files that are not a usable history.

#include "tessel/history/HistoryQuery.h"
#include "tessel/history/HistorySchema.h"
#include "tessel/history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace tessel {
namespace {

TransferStart SomeStart(const QString& file = QStringLiteral("/nc/O1001.nc"))
{
    TransferStart start;
    start.started = QDateTime(QDate(2024, 5, 6), QTime(12, 3, 7), Qt::UTC);
    start.machine = QStringLiteral("Fräse 1");
    start.comNumber = 3;
    start.device = QStringLiteral("/dev/ttyUSB0");
    start.direction = HistoryDirection::Download;
    start.protocol = QStringLiteral("ASCII");
    start.handshake = QStringLiteral("Xon/Xoff");
    start.filePath = file;
    start.restartBlock = 120;
    start.prefixSent = true;
    return start;
}

QVariant Scalar(QSqlDatabase db, const QString& sql)
{
    QSqlQuery query(db);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

// A process id that no process has now: a child that has ended.
qint64 DeadPid()
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    child.waitForFinished(10000);
    return child.processId() > 0 ? child.processId() : 999999;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QStringLiteral("history.sqlite")); }
};

TEST_F(HistoryStoreTest, NewFileGetsTheCurrentSchemaInWriteAheadMode)
{
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    QSqlDatabase db = store.Database();
    EXPECT_EQ(Scalar(db, QStringLiteral("PRAGMA user_version")).toInt(), kHistorySchemaVersion);
    EXPECT_EQ(Scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // Indexes that keep a long history quick to open and filter.
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'"
                                        " AND name IN ('transfers_by_time', 'transfers_by_machine')")).toInt(), 2);
}

TEST_F(HistoryStoreTest, ARowFromStartToEndKeepsEveryFigure)
{
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    qint64 id = 0;
    ASSERT_TRUE(store.Begin(SomeStart(), &id).ok);
    std::vector<HistoryRow> rows = ReadHistoryRows(store.Database());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("running"));
    EXPECT_FALSE(rows[0].endedUtc.isValid());

    TransferEnd end;
    end.ended = SomeStart().started.addSecs(65);
    end.durationMs = 65'000;
    end.chars = 130'000;
    end.outcome = TransferOutcome::Complete;
    end.statusText = QStringLiteral("Machine tool indicates completion");
    ASSERT_TRUE(store.Finish(id, end).ok);
    ASSERT_TRUE(store.SetFileFacts(id, FileFacts{4711, QStringLiteral("ab12")}).ok);

    rows = ReadHistoryRows(store.Database());
    ASSERT_EQ(rows.size(), 1u);
    const HistoryRow& row = rows[0];
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.startedUtc, SomeStart().started);
    EXPECT_EQ(row.startedLocal, LocalTimeText(SomeStart().started));
    EXPECT_EQ(row.endedUtc, end.ended);
    EXPECT_EQ(row.machine, QStringLiteral("Fräse 1"));
    EXPECT_EQ(row.comNumber, 3);
    EXPECT_EQ(row.device, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(row.direction, QStringLiteral("download"));
    EXPECT_EQ(row.protocol, QStringLiteral("ASCII"));
    EXPECT_EQ(row.handshake, QStringLiteral("Xon/Xoff"));
    EXPECT_EQ(row.filePath, QStringLiteral("/nc/O1001.nc"));
    EXPECT_EQ(row.fileSize, 4711);
    EXPECT_EQ(row.sha256, QStringLiteral("ab12"));
    EXPECT_EQ(row.restartBlock, 120);
    EXPECT_TRUE(row.prefixSent);
    EXPECT_EQ(row.chars, 130'000);
    EXPECT_EQ(row.durationMs, 65'000);
    EXPECT_EQ(row.charsPerSecond, 2000);
    EXPECT_EQ(row.outcome, QStringLiteral("complete"));
    EXPECT_EQ(row.statusText, QStringLiteral("Machine tool indicates completion"));
}

TEST_F(HistoryStoreTest, OpenRowsOfProcessesThatAreGoneBecomeInterrupted)
{
    const HistoryWriterIdentity self = HistoryWriterIdentity::ThisProcess();
    struct Case {
        const char* who;
        HistoryWriterIdentity writer;
        bool interrupted;
    };
    const Case cases[] = {
        {"a process that died", {self.host, DeadPid(), QStringLiteral("dead")}, true},
        {"this process in an earlier session (its pid reused)", {self.host, self.pid, QStringLiteral("earlier")}, true},
        {"another Tessel still running", {self.host, static_cast<qint64>(::getppid()), QStringLiteral("alive")}, false},
        {"a Tessel on another PC sharing the file", {QStringLiteral("other-pc"), DeadPid(), QStringLiteral("far")}, false},
        {"this session itself", self, false},
    };
    for (const Case& c : cases) {
        HistoryStore writer(c.writer);
        ASSERT_TRUE(writer.Open(Path()).ok);
        qint64 id = 0;
        ASSERT_TRUE(writer.Begin(SomeStart(QString::fromLatin1(c.who)), &id).ok);
    }
    HistoryStore next(self);
    ASSERT_TRUE(next.Open(Path()).ok);
    int marked = -1;
    ASSERT_TRUE(next.MarkInterrupted(QStringLiteral("Tessel ended before the transfer did"), &marked).ok);
    EXPECT_EQ(marked, 2);
    for (const HistoryRow& row : ReadHistoryRows(next.Database())) {
        const auto it = std::find_if(std::begin(cases), std::end(cases),
                                     [&](const Case& c) { return row.filePath == QString::fromLatin1(c.who); });
        ASSERT_NE(it, std::end(cases));
        EXPECT_EQ(row.outcome, it->interrupted ? QStringLiteral("interrupted") : QStringLiteral("running")) << it->who;
        if (it->interrupted) {
            EXPECT_EQ(row.statusText, QStringLiteral("Tessel ended before the transfer did"));
        }
    }
}

TEST_F(HistoryStoreTest, ReopeningKeepsTheRowsAndAnEmptyDatabaseIsBroughtUpToDate)
{
    {
        HistoryStore store;
        ASSERT_TRUE(store.Open(Path()).ok);
        qint64 id = 0;
        ASSERT_TRUE(store.Begin(SomeStart(), &id).ok);
    }
    HistoryStore again;
    ASSERT_TRUE(again.Open(Path()).ok);
    EXPECT_EQ(ReadHistoryRows(again.Database()).size(), 1u);

    // An SQLite file of version 0 (made by hand, no tables yet) gets the tables.
    const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));
    {
        HistoryConnection raw;
        ASSERT_TRUE(raw.Open(empty).ok);
        QSqlQuery query(raw.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
    }
    HistoryStore upgraded;
    ASSERT_TRUE(upgraded.Open(empty).ok);
    EXPECT_EQ(Scalar(upgraded.Database(), QStringLiteral("PRAGMA user_version")).toInt(), kHistorySchemaVersion);
    qint64 id = 0;
    EXPECT_TRUE(upgraded.Begin(SomeStart(), &id).ok);
}

TEST_F(HistoryStoreTest, AVersionOneFileKeepsItsRowsAndTheyReadStartedByTheWindow)
{
    // The file as the Tessel before started_by left it: a finished row and one still open.
    {
        HistoryConnection old;
        ASSERT_TRUE(old.Open(Path()).ok);
        QSqlDatabase db = old.Database();
        ASSERT_TRUE(MigrateHistory(db, 1).ok);
        ASSERT_EQ(HistorySchemaVersion(db), 1);
        QSqlQuery insert(db);
        for (const char* outcome : {"complete", "running"}) {
            insert.prepare(QStringLiteral(
                "INSERT INTO transfers (started_utc, started_local, machine, com_port, device, direction,"
                " protocol, handshake, file_path, file_name, chars, outcome, host, pid, session)"
                " VALUES (1714996987000, '2024-05-06T14:03:07+02:00', 'Mill 1', 2, '/dev/ttyS1', 'download',"
                " 'ASCII', 'None', '/nc/O1001.nc', 'O1001.nc', 4711, ?, 'old-pc', 1, 'old')"));
            insert.addBindValue(QString::fromLatin1(outcome));
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
    }
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    QSqlDatabase db = store.Database();
    EXPECT_EQ(HistorySchemaVersion(db), kHistorySchemaVersion);
    const std::vector<HistoryRow> rows = ReadHistoryRows(db);
    ASSERT_EQ(rows.size(), 2u);
    for (const HistoryRow& row : rows) {
        EXPECT_EQ(row.startedBy, QStringLiteral("window"));
        EXPECT_EQ(row.machine, QStringLiteral("Mill 1"));
        EXPECT_EQ(row.filePath, QStringLiteral("/nc/O1001.nc"));
        EXPECT_EQ(row.startedLocal, QStringLiteral("2024-05-06T14:03:07+02:00"));
    }
    EXPECT_EQ(rows[0].outcome, QStringLiteral("running"));
    EXPECT_EQ(rows[1].outcome, QStringLiteral("complete"));
    EXPECT_EQ(rows[1].chars, 4711);

    // New rows into the carried file say who started them.
    TransferStart start = SomeStart();
    start.startedBy = StartedBy::Service;
    qint64 id = 0;
    ASSERT_TRUE(store.Begin(start, &id).ok);
    const std::optional<HistoryRow> added = ReadHistoryRow(db, id);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->startedBy, QStringLiteral("service"));
}

TEST_F(HistoryStoreTest, AVersionTwoFileKeepsItsRowsWithoutPlacements)
{
    {
        HistoryConnection old;
        ASSERT_TRUE(old.Open(Path()).ok);
        QSqlDatabase db = old.Database();
        ASSERT_TRUE(MigrateHistory(db, 2).ok);
        ASSERT_EQ(HistorySchemaVersion(db), 2);
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.exec(QStringLiteral(
            "INSERT INTO transfers (started_utc, started_local, machine, com_port, device, direction,"
            " protocol, handshake, file_path, file_name, outcome, host, pid, session, started_by)"
            " VALUES (1714996987000, '2024-05-06T14:03:07+02:00', 'Mill 1', 2, '/dev/ttyS1', 'upload',"
            " 'ASCII', 'None', '/nc/O1001.nc', 'O1001.nc', 'saved', 'old-pc', 1, 'old', 'service')")))
            << insert.lastError().text().toStdString();
    }
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    QSqlDatabase db = store.Database();
    EXPECT_EQ(HistorySchemaVersion(db), kHistorySchemaVersion);
    const std::vector<HistoryRow> rows = ReadHistoryRows(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, QStringLiteral("/nc/O1001.nc"));
    EXPECT_EQ(rows[0].startedBy, QStringLiteral("service"));
    EXPECT_TRUE(rows[0].backupPath.isEmpty());
    EXPECT_FALSE(rows[0].differsFromDownload);
}

TEST_F(HistoryStoreTest, APlacementNamesTheFileTheBackupAndWhetherItDiffers)
{
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    const ReceivedPlacement cases[] = {
        {QStringLiteral("/nc/O1001.nc"), QStringLiteral("/nc/O1001.nc.1"), true},
        {QStringLiteral("/nc/O1002.nc"), QString(), false},
        {QStringLiteral("/nc/UNNAMED_Mill 1_20261217-100307.nc"), QString(), std::nullopt},
    };
    for (const ReceivedPlacement& placement : cases) {
        SCOPED_TRACE(placement.filePath.toStdString());
        TransferStart start = SomeStart();
        start.direction = HistoryDirection::Upload;
        start.filePath = QStringLiteral("/nc/.received.tmp");
        qint64 id = 0;
        ASSERT_TRUE(store.Begin(start, &id).ok);
        ASSERT_TRUE(store.SetPlacement(id, placement).ok);
        const std::optional<HistoryRow> row = ReadHistoryRow(store.Database(), id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->filePath, placement.filePath);
        EXPECT_EQ(Scalar(store.Database(), QStringLiteral("SELECT file_name FROM transfers WHERE id = %1").arg(id)).toString(),
                  QFileInfo(placement.filePath).fileName());
        EXPECT_EQ(row->backupPath, placement.backupPath);
        EXPECT_EQ(row->differsFromDownload, placement.differs);
    }
}

// The errors the port counted stay with their row; a line whose driver counts none leaves them
// empty, not 0.
TEST_F(HistoryStoreTest, LineErrorsAreKeptOnlyWhereTheyWereCounted)
{
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    const std::optional<TransferLineErrors> cases[] = {TransferLineErrors{2, 1, 5}, TransferLineErrors{}, std::nullopt};
    for (const std::optional<TransferLineErrors>& errors : cases) {
        qint64 id = 0;
        ASSERT_TRUE(store.Begin(SomeStart(), &id).ok);
        TransferEnd end;
        end.lineErrors = errors;
        ASSERT_TRUE(store.Finish(id, end).ok);
        const std::optional<HistoryRow> row = ReadHistoryRow(store.Database(), id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->parityErrors, errors ? std::optional<qint64>(errors->parity) : std::nullopt);
        EXPECT_EQ(row->framingErrors, errors ? std::optional<qint64>(errors->framing) : std::nullopt);
        EXPECT_EQ(row->overrunErrors, errors ? std::optional<qint64>(errors->overrun) : std::nullopt);
    }
}

// A file of the version before the line errors keeps its rows; they read as not counted.
TEST_F(HistoryStoreTest, AVersionTwoFileKeepsItsRowsWithoutLineErrors)
{
    qint64 old = 0;
    {
        HistoryConnection connection;
        ASSERT_TRUE(connection.Open(Path()).ok);
        QSqlDatabase db = connection.Database();
        ASSERT_TRUE(MigrateHistory(db, 2).ok);
        ASSERT_EQ(HistorySchemaVersion(db), 2);
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.exec(QStringLiteral(
            "INSERT INTO transfers (started_utc, started_local, machine, com_port, device, direction,"
            " protocol, handshake, file_path, file_name, chars, outcome, host, pid, session, started_by)"
            " VALUES (1714996987000, '2024-05-06T14:03:07+02:00', 'Mill 1', 2, '/dev/ttyS1', 'download',"
            " 'ASCII', 'None', '/nc/O1001.nc', 'O1001.nc', 4711, 'complete', 'old-pc', 1, 'old', 'service')")))
            << insert.lastError().text().toStdString();
        old = insert.lastInsertId().toLongLong();
    }
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    QSqlDatabase db = store.Database();
    EXPECT_EQ(HistorySchemaVersion(db), kHistorySchemaVersion);
    const std::optional<HistoryRow> row = ReadHistoryRow(store.Database(), old);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->chars, 4711);
    EXPECT_EQ(row->startedBy, QStringLiteral("service"));
    EXPECT_FALSE(row->parityErrors.has_value());
    EXPECT_FALSE(row->framingErrors.has_value());
    EXPECT_FALSE(row->overrunErrors.has_value());
}

TEST_F(HistoryStoreTest, EveryStartedByIsKeptAsItsCode)
{
    HistoryStore store;
    ASSERT_TRUE(store.Open(Path()).ok);
    for (const StartedBy startedBy : kAllStartedBy) {
        TransferStart start = SomeStart();
        start.startedBy = startedBy;
        qint64 id = 0;
        ASSERT_TRUE(store.Begin(start, &id).ok) << StartedByCode(startedBy).toStdString();
        const std::optional<HistoryRow> row = ReadHistoryRow(store.Database(), id);
        ASSERT_TRUE(row);
        EXPECT_EQ(StartedByFromCode(row->startedBy), startedBy) << row->startedBy.toStdString();
    }
    EXPECT_EQ(StartedByFromCode(QStringLiteral("elsewhere")), std::nullopt);
}

TEST_F(HistoryStoreTest, TwoTesselsStartingTogetherOnANewFileBothGetIt)
{
    // Started together (at log-in, say), both find no tables: the second must not try to make
    // them again. Many rounds, since which one gets there first is the machine's choice.
    for (int round = 0; round < 20; ++round) {
        const QString path = dir.filePath(QStringLiteral("new%1.sqlite").arg(round));
        std::atomic<int> ready{0};
        Outcome opened[2];
        const auto start = [&](int which) {
            HistoryStore store;
            ++ready;
            while (ready.load() < 2) {
            }
            opened[which] = store.Open(path);
        };
        std::thread first(start, 0), second(start, 1);
        first.join();
        second.join();
        for (const Outcome& outcome : opened)
            ASSERT_TRUE(outcome.ok) << "round " << round << ": " << outcome.detail.toStdString();
    }
}

TEST_F(HistoryStoreTest, FilesThatAreNoUsableHistoryAreRefusedWithTheReason)
{
    struct Case {
        const char* name;
        std::function<QString()> make;   // returns the path to open
        QString reason;                  // part of the detail
    };
    const Case cases[] = {
        {"not a database", [&] {
             const QString path = dir.filePath(QStringLiteral("garbage.sqlite"));
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(8192, 'x'));
             return path;
         }, "not a database"},
        {"a folder", [&] {
             const QString path = dir.filePath(QStringLiteral("folder.sqlite"));
             EXPECT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.sqlite")));
             return path;
         }, "folder.sqlite"},
        {"written by a newer Tessel", [&] {
             const QString path = dir.filePath(QStringLiteral("newer.sqlite"));
             HistoryConnection raw;
             EXPECT_TRUE(raw.Open(path).ok);
             QSqlQuery query(raw.Database());
             EXPECT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = 99")));
             return path;
         }, "newer Tessel, version 99"},
        {"written by the next Tessel", [&] {
             const QString path = dir.filePath(QStringLiteral("next.sqlite"));
             HistoryConnection raw;
             EXPECT_TRUE(raw.Open(path).ok);
             QSqlQuery query(raw.Database());
             EXPECT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kHistorySchemaVersion + 1)));
             return path;
         }, QStringLiteral("newer Tessel, version %1").arg(kHistorySchemaVersion + 1)},
    };
    for (const Case& c : cases) {
        const QString path = c.make();
        HistoryStore store;
        const Outcome opened = store.Open(path);
        EXPECT_FALSE(opened.ok) << c.name;
        EXPECT_EQ(opened.message.number, 432) << c.name;
        EXPECT_TRUE(opened.detail.startsWith(path)) << c.name << ": " << opened.detail.toStdString();
        EXPECT_TRUE(opened.detail.contains(c.reason)) << c.name << ": " << opened.detail.toStdString();
    }
}

} // namespace
} // namespace tessel
