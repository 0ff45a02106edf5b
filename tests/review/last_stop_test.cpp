// Where a download that stopped part-way stood in its program: the characters that left the PC
// counted through the download as it was prepared, back to the line to resume at; and the
// newest download of a program to a machine that lost its line or was reset, from the history.

#include "tessel/history/HistoryStore.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/review/LastStop.h"
#include "tessel/review/SentBlocks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel {
namespace {

MachineConfig PlainMachine()
{
    MachineConfig m;
    m.name = "Mill";
    return m;
}

// Lines 0 "%" (3 bytes with CR LF), 1 to 3 "N10 X1" and so on (8 bytes each), 4 "%".
const QByteArray kProgram = "%\nN10 X1\nN20 X2\nN30 X3\n%\n";

struct ResumeCase {
    const char* name;
    QByteArray program;
    MachineConfig machine;
    SentRestart restart;
    qint64 chars;
    int back;
    qint64 line;
};

TEST(ResumeLine, TheBlockOfTheLastCharacterSentMovedBack)
{
    MachineConfig leader = PlainMachine();
    leader.punchLeader = 1;
    leader.leaderFeet = 1;   // 120 NULs
    MachineConfig comments = PlainMachine();
    comments.downComments = 1;
    MachineConfig cr = PlainMachine();
    cr.eob = 1;
    const QByteArray commented = "%\n(ROUGHING)\nN10 X1\n%\n";
    const ResumeCase cases[] = {
        {"nothing sent", kProgram, PlainMachine(), {}, 0, 0, 0},
        {"the first character", kProgram, PlainMachine(), {}, 1, 0, 0},
        {"the first block's line end", kProgram, PlainMachine(), {}, 3, 0, 0},
        {"one into the next block", kProgram, PlainMachine(), {}, 4, 0, 1},
        {"the last of a block", kProgram, PlainMachine(), {}, 11, 0, 1},
        {"the last block", kProgram, PlainMachine(), {}, 30, 0, 4},
        {"more than the program", kProgram, PlainMachine(), {}, 1000, 0, 4},
        {"two blocks back", kProgram, PlainMachine(), {}, 20, 2, 1},
        {"never before the first block", kProgram, PlainMachine(), {}, 20, 9, 0},
        {"leader and prefix go first", kProgram, leader, {0, "G28\r\n"}, 125, 0, 0},
        {"leader and prefix, then the first block", kProgram, leader, {0, "G28\r\n"}, 128, 0, 0},
        {"leader and prefix, then the second", kProgram, leader, {0, "G28\r\n"}, 129, 0, 1},
        {"a restart sends from its block", kProgram, PlainMachine(), {3, {}}, 1, 0, 2},
        {"a restart, its second block", kProgram, PlainMachine(), {3, {}}, 9, 0, 3},
        {"a restart, not back before its block", kProgram, PlainMachine(), {3, {}}, 9, 3, 2},
        {"a dropped comment sends nothing", commented, comments, {}, 4, 0, 2},
        {"moving back skips the dropped comment", commented, comments, {}, 4, 1, 0},
        {"CR alone ends the blocks", kProgram, cr, {}, 3, 0, 1},
        {"the prefix gets the machine's line ends", kProgram, cr, {0, "G28\r\nM08\r\n"}, 9, 0, 0},
        {"a UTF-8 mark is not sent", "\xEF\xBB\xBF" + kProgram, PlainMachine(), {}, 4, 0, 1},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResumeLine(c.program, c.machine, c.restart, c.chars, c.back), c.line);
    }
    // A restart beyond the program sends no block.
    EXPECT_EQ(ResumeLine(kProgram, PlainMachine(), {40, {}}, 10, 0), -1);
}

class LastStopTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("history.sqlite");
    HistoryStore store;
    ProgramText program;
    QDateTime clock = QDateTime(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);

    void SetUp() override
    {
        ASSERT_TRUE(store.Open(path).ok);
        program.SetBytes(kProgram);
    }

    void Row(const QString& machine, const QString& file, TransferOutcome outcome, qint64 chars,
             HistoryDirection direction = HistoryDirection::Download, int restartBlock = 0, bool prefix = false)
    {
        TransferStart start;
        clock = clock.addSecs(60);
        start.started = clock;
        start.machine = machine;
        start.direction = direction;
        start.filePath = file;
        start.restartBlock = restartBlock;
        start.prefixSent = prefix;
        qint64 id = 0;
        ASSERT_TRUE(store.Begin(start, &id).ok);
        TransferEnd end;
        end.ended = clock.addSecs(30);
        end.chars = chars;
        end.outcome = outcome;
        ASSERT_TRUE(store.Finish(id, end).ok);
    }

    LastStop Find(const QString& file = "/nc/part.nc", std::optional<QByteArray> prefix = std::nullopt, int back = 0)
    {
        LastStopQuery query;
        query.historyPath = path;
        query.machine = PlainMachine();
        query.filePath = file;
        query.sentPrefix = prefix;
        query.blocksBack = back;
        return FindLastStop(query, program);
    }
};

TEST_F(LastStopTest, TheNewestLostOrResetDownloadOfThisProgramToThisMachine)
{
    EXPECT_EQ(Find().status, LastStop::Status::NotInHistory);
    Row("Mill", "/nc/part.nc", TransferOutcome::LineLost, 4);     // block 1
    Row("Mill", "/nc/part.nc", TransferOutcome::Reset, 12);       // block 2: the newest
    Row("Mill", "/nc/part.nc", TransferOutcome::Complete, 30);
    Row("Mill", "/nc/part.nc", TransferOutcome::Cancelled, 20);
    Row("Lathe", "/nc/part.nc", TransferOutcome::LineLost, 20);
    Row("Mill", "/nc/other.nc", TransferOutcome::LineLost, 20);
    Row("Mill", "/nc/part.nc", TransferOutcome::LineLost, 20, HistoryDirection::Upload);
    const LastStop stop = Find();
    EXPECT_EQ(stop.status, LastStop::Status::Found);
    EXPECT_EQ(stop.line, 2);
    EXPECT_FALSE(stop.prefixUnknown);
    EXPECT_EQ(Find("/nc/third.nc").status, LastStop::Status::NotInHistory);
}

TEST_F(LastStopTest, CountsFromTheRestartBlockBehindThePrefixItSent)
{
    Row("Mill", "/nc/part.nc", TransferOutcome::LineLost, 5 + 8 + 4, HistoryDirection::Download, 3, true);
    // The prefix known: five characters of it, then line 2 (8) and four of line 3.
    LastStop stop = Find("/nc/part.nc", QByteArray("G28\r\n"));
    EXPECT_EQ(stop.line, 3);
    EXPECT_FALSE(stop.prefixUnknown);
    stop = Find("/nc/part.nc", QByteArray("G28\r\n"), 1);
    EXPECT_EQ(stop.line, 2);
    // Not known: counted as none, and said so.
    stop = Find();
    EXPECT_EQ(stop.status, LastStop::Status::Found);
    EXPECT_EQ(stop.line, 4);
    EXPECT_TRUE(stop.prefixUnknown);
}

TEST_F(LastStopTest, AHistoryThatCannotBeReadSaysWhy)
{
    const QString notHistory = dir.filePath("notes.txt");
    QFile file(notHistory);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database, and long enough that SQLite reads its header as one.............");
    file.close();
    path = notHistory;
    const LastStop stop = Find();
    EXPECT_EQ(stop.status, LastStop::Status::HistoryUnreadable);
    EXPECT_TRUE(stop.failure.startsWith(notHistory)) << stop.failure.toStdString();
}

TEST(ResumeBlocksBack, TwoUntilSetAndKeptWithinItsRange)
{
    QTemporaryDir dir;
    SettingsStore::UseFileForTesting(dir.filePath("window.ini"));
    EXPECT_EQ(ResumeBlocksBack(), kDefaultResumeBlocksBack);
    KeepResumeBlocksBack(5);
    EXPECT_EQ(ResumeBlocksBack(), 5);
    KeepResumeBlocksBack(0);
    EXPECT_EQ(ResumeBlocksBack(), 0);
    KeepResumeBlocksBack(1000);
    EXPECT_EQ(ResumeBlocksBack(), kMostResumeBlocksBack);
    SettingsStore::UseFileForTesting(QString());
}

} // namespace
} // namespace tessel
