// The history between processes: a Tessel killed mid-transfer leaves a row the next start
// marks "interrupted"; a history the user may only read gives one message, however many
// transfers try to write to it; a second process that opens and closes the file never costs
// the first one a row, whatever the first one's file dialogs looked at.

#include "tessel/history/HistoryLocation.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/history/HistoryStore.h"
#include "tessel/history/TransferHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {
namespace {

constexpr int kWaitMs = 20000;
// The user every process may be, and who owns nothing here.
constexpr uid_t kNobody = 65534;

QString Child() { return QStringLiteral(TESSEL_HISTORY_CHILD); }

// A Tessel that dies as a crash or a power cut ends it: no chance to finish anything.
void KillHard(QProcess& process)
{
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
}

std::vector<HistoryRow> RowsIn(const QString& path)
{
    HistoryConnection look;
    EXPECT_TRUE(look.Open(path).ok);
    return ReadHistoryRows(look.Database());
}

TEST(HistoryProcesses, ARowOfAKilledTesselIsMarkedInterruptedAtTheNextStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QProcess crashing;
    crashing.start(Child(), {QStringLiteral("begin"), path});
    ASSERT_TRUE(crashing.waitForStarted(kWaitMs));
    ASSERT_TRUE(crashing.waitForReadyRead(kWaitMs)) << crashing.readAllStandardError().toStdString();
    ASSERT_EQ(crashing.readLine().trimmed(), "ready");
    KillHard(crashing);
    {
        const std::vector<HistoryRow> rows = RowsIn(path);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].outcome, QStringLiteral("running"));
    }

    TransferHistory next;
    next.Open(path, QStringLiteral("Tessel ended before the transfer did"));
    ASSERT_TRUE(next.Flush(kWaitMs));
    EXPECT_FALSE(next.Broken());
    const std::vector<HistoryRow> rows = RowsIn(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("interrupted"));
    EXPECT_EQ(rows[0].statusText, QStringLiteral("Tessel ended before the transfer did"));
    EXPECT_EQ(rows[0].filePath, QStringLiteral("/nc/O1001.nc"));
}

TEST(HistoryProcesses, AHistoryTheUserMayOnlyReadGivesOneMessageAndStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        HistoryStore store;
        ASSERT_TRUE(store.Open(path).ok);
        qint64 id = 0;
        TransferStart start;
        start.started = QDateTime::currentDateTimeUtc();
        start.filePath = QStringLiteral("/nc/kept.nc");
        ASSERT_TRUE(store.Begin(start, &id).ok);
    }
    // The root user writes through any file mode: the child then runs as a user who owns
    // neither the file nor its folder. Anyone else may simply lose the write permission.
    const bool root = ::geteuid() == 0;
    QProcess writer;
    QString child = Child();
    if (root) {
        // The other user may not reach the build folder (a private temporary folder, say).
        child = dir.filePath(QStringLiteral("history_child"));
        ASSERT_TRUE(QFile::copy(Child(), child));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        writer.setChildProcessModifier([] {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(5);
        });
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    }
    writer.start(child, {QStringLiteral("write"), path});
    ASSERT_TRUE(writer.waitForFinished(kWaitMs)) << writer.errorString().toStdString();
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    const QString said = QString::fromLocal8Bit(writer.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(said.startsWith(QStringLiteral("1 The transfer history cannot be written; Tessel goes on without it. ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(path)) << said.toStdString();

    const std::vector<HistoryRow> rows = RowsIn(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, QStringLiteral("/nc/kept.nc"));
}

TEST(HistoryProcesses, ACompletedRowSurvivesAKillAfterAnotherProcessOpenedAndClosedTheFile)
{
    // A program folder that takes files, as a build folder or a copy on a USB stick does.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    const QString program = dir.filePath(QStringLiteral("bin/tessel"));
    QFile(program).open(QIODevice::WriteOnly);
    QProcess first;
    first.start(Child(), {QStringLiteral("listing"), program, dir.filePath(QStringLiteral("data"))});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    QString path;
    while (first.canReadLine() || first.waitForReadyRead(kWaitMs)) {
        const QString line = QString::fromLocal8Bit(first.readLine()).trimmed();
        if (line == QLatin1String("listed"))
            break;
        if (!line.isEmpty())
            path = line;
    }
    ASSERT_FALSE(path.isEmpty()) << first.readAllStandardError().toStdString();

    // A second Tessel's history window, or sqlite3 run by hand: it reads and goes.
    {
        HistoryConnection second;
        ASSERT_TRUE(second.Open(path).ok);
        EXPECT_TRUE(ReadHistoryRows(second.Database()).empty());
    }
    first.write("write\n");
    ASSERT_TRUE(first.waitForReadyRead(kWaitMs));
    ASSERT_EQ(first.readLine().trimmed(), "written") << first.readAllStandardError().toStdString();
    KillHard(first);

    const std::vector<HistoryRow> rows = RowsIn(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("complete"));
}

} // namespace
} // namespace tessel
