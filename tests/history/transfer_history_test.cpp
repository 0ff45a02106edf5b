// The history as the program uses it: written on its own thread, one message for the first
// failure and nothing more after it, digests of the files, the recorder's outcomes and the
// line about the last transfer, and where the file lives.

#include "tessel/history/FileDigest.h"
#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryLocation.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/history/HistoryStore.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecorder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

namespace tessel {
namespace {

constexpr int kWaitMs = 20000;

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

std::vector<HistoryRow> Rows(const QString& path)
{
    HistoryConnection look;
    EXPECT_TRUE(look.Open(path).ok);
    return ReadHistoryRows(look.Database());
}

TransferStart Start(HistoryDirection direction, const QString& file)
{
    TransferStart start;
    start.machine = QStringLiteral("Mill 1");
    start.comNumber = 1;
    start.device = QStringLiteral("/dev/ttyS0");
    start.direction = direction;
    start.protocol = QStringLiteral("ASCII");
    start.handshake = QStringLiteral("None");
    start.filePath = file;
    return start;
}

TEST(FileDigest, SizeAndSha256OfAFileReadInPieces)
{
    QTemporaryDir dir;
    QByteArray large(200'000, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString sha256;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"longer than one piece", large,
         QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex())},
    };
    for (const Case& c : cases) {
        const std::optional<FileFacts> facts = DigestFile(WriteFile(dir, QString::fromLatin1(c.name), c.bytes));
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->size, c.bytes.size()) << c.name;
        EXPECT_EQ(facts->sha256, c.sha256) << c.name;
    }
    EXPECT_FALSE(DigestFile(dir.filePath(QStringLiteral("missing"))));
}

TEST(TransferHistory, RowsAreWrittenOnTheHistorysThreadWithTheDigestOfTheProgram)
{
    QTemporaryDir dir;
    const QByteArray text = "%\nN10 G00 X0\nM30\n%\n";
    const QString program = WriteFile(dir, QStringLiteral("O1001.nc"), text);
    const QString path = dir.filePath(QStringLiteral("sub/history.sqlite"));   // the folder is made
    TransferHistory history;
    QSignalSpy written(&history, &TransferHistory::Written);
    history.Open(path, QStringLiteral("interrupted"));
    const quint64 handle = history.Begin(Start(HistoryDirection::Download, program), program);
    EXPECT_NE(handle, 0u);
    TransferEnd end;
    end.ended = QDateTime::currentDateTimeUtc();
    end.durationMs = 1500;
    end.chars = 30;
    end.outcome = TransferOutcome::Complete;
    end.statusText = QStringLiteral("Download complete");
    history.Finish(handle, end);
    ASSERT_TRUE(history.Flush(kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(history.Broken());
    EXPECT_GE(written.count(), 2);

    const std::vector<HistoryRow> rows = Rows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("complete"));
    EXPECT_EQ(rows[0].fileSize, text.size());
    EXPECT_EQ(rows[0].sha256, DigestFile(program)->sha256);
    EXPECT_EQ(rows[0].chars, 30);
    EXPECT_EQ(rows[0].charsPerSecond, 20);
}

TEST(TransferHistory, TheFirstFailureGivesOneMessageAndNothingIsWrittenAfterIt)
{
    struct Case {
        const char* name;
        // Makes the history fail: before Open (returns the path) or once it is open.
        std::function<QString(const QTemporaryDir&)> path;
        std::function<void(const QString&, HistoryConnection&)> afterOpen;
        const char* reason;
    };
    const Case cases[] = {
        {"a corrupt file",
         [](const QTemporaryDir& dir) { return WriteFile(dir, QStringLiteral("h.sqlite"), QByteArray(4096, '\x5a')); },
         [](const QString&, HistoryConnection&) {}, "not a database"},
        {"a folder in the file's place",
         [](const QTemporaryDir& dir) {
             EXPECT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("h.sqlite")));
             return dir.filePath(QStringLiteral("h.sqlite"));
         },
         [](const QString&, HistoryConnection&) {}, "h.sqlite ("},
        // Another program keeps the file locked longer than the history waits for it.
        {"a file another program holds",
         [](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("h.sqlite")); },
         [](const QString& path, HistoryConnection& holder) {
             EXPECT_TRUE(holder.Open(path).ok);
             QSqlQuery lock(holder.Database());
             EXPECT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) << SqlReason(lock.lastError()).toStdString();
         },
         "database is locked"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = c.path(dir);
        HistoryConnection holder;
        TransferHistory history;
        QSignalSpy failed(&history, &TransferHistory::Failed);
        history.Open(path, QStringLiteral("interrupted"));
        ASSERT_TRUE(history.Flush(kWaitMs)) << c.name;
        c.afterOpen(path, holder);
        for (int i = 0; i < 3; ++i) {
            const quint64 handle = history.Begin(Start(HistoryDirection::Upload, QStringLiteral("/nc/up.nc")));
            history.Finish(handle, TransferEnd{QDateTime::currentDateTimeUtc(), 10, 10, TransferOutcome::Saved, {}, {}});
            ASSERT_TRUE(history.Flush(kWaitMs)) << c.name;
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(failed.count(), 1) << c.name;
        const QString text = failed.at(0).at(0).toString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("The transfer history cannot be written; Tessel goes on without it. ")
                                    + path)) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(history.Broken()) << c.name;
        EXPECT_EQ(history.Begin(Start(HistoryDirection::Upload, QStringLiteral("/nc/up.nc"))), 0u) << c.name;
    }
}

TEST(TransferRecorder, OutcomesSummariesAndAnUploadSavedAfterItEnded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    TransferHistory history;
    history.Open(path, QStringLiteral("interrupted"));
    TransferRecorder recorder(&history);

    // Nothing open: an End (a Reset at rest) writes nothing.
    EXPECT_FALSE(recorder.End(TransferOutcome::Reset, QStringLiteral("Reset"), 0));

    recorder.Start(Start(HistoryDirection::Upload, dir.filePath(QStringLiteral("up.nc"))));
    EXPECT_TRUE(recorder.Recording());
    EXPECT_EQ(recorder.ReceivedOutcome(), TransferOutcome::NotSaved);
    std::optional<TransferSummary> summary =
        recorder.End(recorder.ReceivedOutcome(), QStringLiteral("Press Stop to save file"), 1234);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(SummaryText(*summary).startsWith(QStringLiteral("Last transfer: Upload, Mill 1: Not saved, 1234 characters in 00:00:0")));
    EXPECT_FALSE(recorder.End(TransferOutcome::Reset, QStringLiteral("Reset"), 0));   // already ended

    // Stop saves the received program later: the row and the line say so.
    const QString saved = WriteFile(dir, QStringLiteral("up.nc"), "N10\r\n");
    summary = recorder.UploadSaved(true, saved, QStringLiteral("File saved"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->outcome, TransferOutcome::Saved);
    EXPECT_FALSE(recorder.UploadSaved(true, saved, QStringLiteral("File saved")));   // once

    // A download never digests a save; a failed save during an upload leaves it not saved.
    recorder.Start(Start(HistoryDirection::Upload, saved));
    EXPECT_FALSE(recorder.UploadSaved(false, saved, QString()));
    EXPECT_EQ(recorder.ReceivedOutcome(), TransferOutcome::NotSaved);
    EXPECT_TRUE(recorder.End(TransferOutcome::NotSaved, QStringLiteral("Press Stop"), 5));

    ASSERT_TRUE(history.Flush(kWaitMs));
    const std::vector<HistoryRow> rows = Rows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].outcome, QStringLiteral("saved"));
    EXPECT_EQ(rows[1].statusText, QStringLiteral("File saved"));
    EXPECT_EQ(rows[1].chars, 1234);
    EXPECT_EQ(rows[1].sha256, DigestFile(saved)->sha256);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("not saved"));
    EXPECT_TRUE(rows[0].sha256.isEmpty());
}

// The service names a punched program from its content after the upload saved it: the row then
// names that file, with its digest, the backup made and whether it came back changed.
TEST(TransferRecorder, AnUploadPlacedByItsOwnerNamesWhereItIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    TransferHistory history;
    history.Open(path, QStringLiteral("interrupted"));
    TransferRecorder recorder(&history);
    const QString staged = WriteFile(dir, QStringLiteral(".received.tmp"), "N10\r\n");
    recorder.Start(Start(HistoryDirection::Upload, staged));
    EXPECT_FALSE(recorder.UploadSaved(true, staged, QStringLiteral("File saved")));
    EXPECT_TRUE(recorder.End(recorder.ReceivedOutcome(), QStringLiteral("End-of-data received - File Saved"), 5));
    const QString kept = dir.filePath(QStringLiteral("O1001.nc"));
    ASSERT_TRUE(QFile::rename(staged, kept));

    recorder.UploadPlaced({kept, kept + QStringLiteral(".1"), true}, TransferOutcome::Saved,
                          QStringLiteral("Saved as O1001.nc"));

    ASSERT_TRUE(history.Flush(kWaitMs));
    const std::vector<HistoryRow> rows = Rows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, kept);
    EXPECT_EQ(rows[0].backupPath, kept + QStringLiteral(".1"));
    EXPECT_EQ(rows[0].differsFromDownload, true);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("saved"));
    EXPECT_EQ(rows[0].statusText, QStringLiteral("Saved as O1001.nc"));
    EXPECT_EQ(rows[0].sha256, DigestFile(kept)->sha256);
}

TEST(HistoryLocation, AlwaysInTheUsersDataFolderWhateverFolderTheProgramRunsFrom)
{
    EXPECT_EQ(HistoryFilePath(QStringLiteral("/data/tessel")), QStringLiteral("/data/tessel/history.sqlite"));
    EXPECT_EQ(HistoryFilePath(), UserDataFolder() + QStringLiteral("/history.sqlite"));
    EXPECT_TRUE(UserDataFolder().endsWith(QStringLiteral("/tessel")));
    EXPECT_EQ(EarlierHistoryFilePath(QStringLiteral("/opt/cnc/tessel")), QStringLiteral("/opt/cnc/tessel.history.sqlite"));
}

// A transfer that has started, as an earlier Tessel wrote it.
void BeginRow(HistoryStore& store, const QString& file)
{
    qint64 id = 0;
    TransferStart start;
    start.started = QDateTime::currentDateTimeUtc();
    start.filePath = file;
    ASSERT_TRUE(store.Begin(start, &id).ok);
}

TEST(HistoryLocation, AnEarlierHistoryIsCopiedOnceWithItsRowsAndLeftAsItWas)
{
    QTemporaryDir dir;
    const QString earlier = dir.filePath(QStringLiteral("tessel.history.sqlite"));
    const QString path = dir.filePath(QStringLiteral("data/history.sqlite"));
    {
        // The earlier Tessel still runs: its last row is in the write-ahead log only.
        HistoryStore old;
        ASSERT_TRUE(old.Open(earlier).ok);
        BeginRow(old, QStringLiteral("/nc/O1001.nc"));
        ASSERT_TRUE(QFileInfo::exists(earlier + QStringLiteral("-wal")));
        // Looked at without opening it: closing a descriptor of it would drop `old`'s locks.
        const auto facts = [&] {
            const QFileInfo main(earlier), log(earlier + QStringLiteral("-wal"));
            return std::tuple(main.size(), main.lastModified(), log.size(), log.lastModified());
        };
        const auto before = facts();

        TransferHistory history;
        history.Open(path, QStringLiteral("interrupted"), earlier);
        ASSERT_TRUE(history.Flush(kWaitMs));
        EXPECT_FALSE(history.Broken());
        EXPECT_EQ(facts(), before);
    }
    std::vector<HistoryRow> rows = Rows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, QStringLiteral("/nc/O1001.nc"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("*.importing*")}).size(), 0);

    // Once the history exists, the earlier one is never copied over it again.
    {
        HistoryStore old;
        ASSERT_TRUE(old.Open(earlier).ok);
        BeginRow(old, QStringLiteral("/nc/O1002.nc"));
    }
    TransferHistory again;
    again.Open(path, QStringLiteral("interrupted"), earlier);
    ASSERT_TRUE(again.Flush(kWaitMs));
    EXPECT_EQ(Rows(path).size(), 1u);
}

} // namespace
} // namespace tessel
