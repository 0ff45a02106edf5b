// The own send loop: how the prepared file is cut into runs, that a run goes out only onto an
// empty output buffer, and how Reset, Stop and a vanished port end it.

#include "FakeTransferLine.h"
#include "tessel/transfer/SendLoop.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace tessel;
using tessel::test::FakeTransferLine;

namespace {

QByteArray Blocks(int count, char eol = '\n')
{
    QByteArray data;
    for (int i = 1; i <= count; ++i)
        data += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i) + eol;
    return data;
}

QByteArray BlockText(int number, char eol = '\n')
{
    return "N" + QByteArray::number(number * 10) + " G01 X" + QByteArray::number(number) + eol;
}

QByteArray BlockRange(int first, int last)
{
    QByteArray data;
    for (int i = first; i <= last; ++i)
        data += BlockText(i);
    return data;
}

struct SendFixture : ::testing::Test {
    FakeTransferLine line;
    TransferFlags flags;
    int pumps = 0;
    std::function<void(int)> onPump;   // runs at every pump with its number
    QList<qint64> progress;
    int delaysStarted = 0;
    int delayPumpsLeft = 0;
    int delayPumpsPerRun = 0;

    SendHooks Hooks()
    {
        SendHooks hooks;
        hooks.pump = [this](std::chrono::microseconds) {
            ++pumps;
            if (delayPumpsLeft > 0 && --delayPumpsLeft == 0)
                flags.delayPending = false;
            line.Drain();
            if (onPump)
                onPump(pumps);
        };
        hooks.startBlockDelay = [this] {
            ++delaysStarted;
            flags.delayPending = true;
            delayPumpsLeft = delayPumpsPerRun;
        };
        hooks.progress = [this](qint64 sent) { progress.append(sent); };
        return hooks;
    }

    SendResult Send(const QByteArray& data, int blockDelay = 0, char eol = '\n')
    {
        return SendPreparedData(line, flags, data, eol, blockDelay, Hooks());
    }
};

TEST(SendLoopRuns, FirstRunIsOneBlockThenRunsOfFive)
{
    const QByteArray data = Blocks(12);
    const qint64 first = FirstRunEnd(data, '\n');
    EXPECT_EQ(data.left(first + 1), BlockText(1));
    const qint64 second = NextRunEnd(data, first + 1, '\n', 5);
    EXPECT_EQ(data.mid(first + 1, second - first), BlockRange(2, 6));
}

TEST(SendLoopRuns, LastByteIsLeftForTheFinalPiece)
{
    const QByteArray data = Blocks(2);
    // The second block's end is the last byte: no run ends there.
    EXPECT_EQ(NextRunEnd(data, BlockText(1).size(), '\n', 5), -1);
    EXPECT_EQ(FirstRunEnd("abc", '\n'), -1);
}

TEST(SendLoopRuns, BlocksPerRunFollowsTheDelay)
{
    EXPECT_EQ(BlocksPerRun(0), 5);
    EXPECT_EQ(BlocksPerRun(1), 1);
    EXPECT_EQ(BlocksPerRun(200), 1);
}

TEST_F(SendFixture, TwelveBlocksGoAsOneFiveFiveAndAFinalPiece)
{
    const QByteArray data = Blocks(12);
    ASSERT_EQ(Send(data), SendResult::Complete);
    ASSERT_EQ(line.pieces.size(), 4);
    EXPECT_EQ(line.pieces[0], BlockText(1));
    EXPECT_EQ(line.pieces[1], BlockRange(2, 6));
    EXPECT_EQ(line.pieces[2], BlockRange(7, 11));
    EXPECT_EQ(line.pieces[3], BlockText(12));
    EXPECT_EQ(line.sent, data);
    EXPECT_EQ(line.putWhileBusy, 0);
    EXPECT_TRUE(flags.sendActive);   // the end handshake clears it
}

TEST_F(SendFixture, TrailerIsTheFinalPieceAfterTheLastBlock)
{
    const QByteArray trailer(360, '\0');
    const QByteArray data = Blocks(12) + trailer;
    ASSERT_EQ(Send(data), SendResult::Complete);
    ASSERT_EQ(line.pieces.size(), 5);
    EXPECT_EQ(line.pieces[3], BlockText(12));
    EXPECT_EQ(line.pieces[4], trailer);
    EXPECT_EQ(line.sent, data);
}

TEST_F(SendFixture, EdgeSizedFilesAreSentWhole)
{
    struct Case { const char* name; QByteArray data; int pieces; };
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"one byte", QByteArray("%"), 1},
        {"one block", QByteArray("%\n"), 1},
        {"no end of block", QByteArray("G01 X1"), 1},
        {"two blocks", QByteArray("%\nM30\n"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        ASSERT_EQ(Send(c.data), SendResult::Complete);
        EXPECT_EQ(line.sent, c.data);
        EXPECT_EQ(line.pieces.size(), c.pieces);
    }
}

TEST_F(SendFixture, EolCharOfTheMachineCutsTheRuns)
{
    const QByteArray data = "%\rN10\rN20\r";
    ASSERT_EQ(Send(data, 0, '\r'), SendResult::Complete);
    ASSERT_EQ(line.pieces.size(), 3);
    EXPECT_EQ(line.pieces[0], "%\r");
    EXPECT_EQ(line.pieces[1], "N10\r");
    EXPECT_EQ(line.sent, data);
}

TEST_F(SendFixture, EveryRunWaitsForTheLineToTakeThePreviousOne)
{
    line.drainPerPump = 7;   // a slow line: several pumps per run
    const QByteArray data = Blocks(40);
    ASSERT_EQ(Send(data), SendResult::Complete);
    EXPECT_EQ(line.putWhileBusy, 0);
    EXPECT_EQ(line.sent, data);
    EXPECT_EQ(line.used, 0);
}

// The line keeps well under a millisecond of output beyond the port's buffer: a wait for the
// empty buffer that sleeps until the bytes should be out (or later) leaves the line idle.
TEST_F(SendFixture, EmptyOutputWaitWakesBeforeTheLineRunsDry)
{
    using std::chrono::microseconds;
    line.charTime = microseconds(87);   // 115200 baud
    line.drainPerPump = 23;             // about 2 ms of line per pump
    QList<std::pair<microseconds, microseconds>> waits;   // (sleep asked, line time left)
    SendHooks hooks = Hooks();
    const auto drain = hooks.pump;
    hooks.pump = [&](microseconds maxWait) {
        waits.append({maxWait, line.charTime * line.used});
        drain(maxWait);
    };
    const QByteArray data = Blocks(40);
    ASSERT_EQ(SendPreparedData(line, flags, data, '\n', 0, hooks), SendResult::Complete);
    ASSERT_FALSE(waits.isEmpty());
    for (const auto& [asked, left] : waits) {
        EXPECT_LE(asked, kPollInterval);
        EXPECT_TRUE(asked <= left - kWakeMargin || asked <= kFineStep)
            << asked.count() << " us asked with " << left.count() << " us of line left";
    }
    EXPECT_EQ(line.sent, data);
}

// Near the end of a run the wait sleeps on the port, which wakes it as the buffer empties,
// instead of looking in short steps through the event loop.
TEST_F(SendFixture, TheLastStretchOfEachRunIsSleptOnThePort)
{
    using std::chrono::microseconds;
    line.charTime = microseconds(87);   // 115200 baud
    line.drainPerPump = 60;             // one long sleep leaves the last stretch of a run
    line.waitDrains = true;
    QList<microseconds> asked;
    SendHooks hooks = Hooks();
    const auto drain = hooks.pump;
    hooks.pump = [&](microseconds maxWait) {
        asked.append(maxWait);
        drain(maxWait);
    };
    const QByteArray data = Blocks(40);
    ASSERT_EQ(SendPreparedData(line, flags, data, '\n', 0, hooks), SendResult::Complete);
    EXPECT_EQ(line.sent, data);
    EXPECT_EQ(line.putWhileBusy, 0);
    EXPECT_GE(line.lineWaits, 7);   // the first block alone, then five to a run
    for (const microseconds m : asked)
        EXPECT_GT(m, kFineStep) << "a short step through the event loop";
}

TEST(SendLoopRuns, EmptyOutputSleepTable)
{
    using std::chrono::microseconds;
    struct Case { microseconds left; microseconds charTime; microseconds sleep; };
    const microseconds at115200(87);
    const microseconds at9600(1042);
    const Case cases[] = {
        {microseconds(0), at115200, kFineStep},
        {microseconds(50), at115200, kFineStep},
        {kWakeMargin, at115200, kFineStep},
        {kWakeMargin + kFineStep, at115200, kFineStep},
        {microseconds(5000), at115200, microseconds(3000)},
        {microseconds(700000), at115200, microseconds(698000)},
        // Slower lines look every half character near the end.
        {microseconds(0), at9600, microseconds(521)},
        {kWakeMargin + microseconds(521), at9600, microseconds(521)},
        {microseconds(208000), at9600, microseconds(206000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmptyOutputSleep(c.left, c.charTime).count(), c.sleep.count())
            << c.left.count() << " us left, " << c.charTime.count() << " us a character";
}

TEST_F(SendFixture, BlockDelayMakesEveryBlockARunAndHoldsTheNext)
{
    delayPumpsPerRun = 3;
    int putsDuringDelay = 0;
    SendHooks hooks = Hooks();
    hooks.progress = [&](qint64) {
        // A piece queued while the delay still ran would be a fault.
        if (flags.delayPending)
            ++putsDuringDelay;
    };
    const QByteArray data = Blocks(4);
    ASSERT_EQ(SendPreparedData(line, flags, data, '\n', 200, hooks), SendResult::Complete);
    ASSERT_EQ(line.pieces.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(line.pieces[i], BlockText(i + 1));
    EXPECT_EQ(delaysStarted, 3);
    EXPECT_GE(pumps, 9);
    EXPECT_EQ(putsDuringDelay, 0);
}

TEST_F(SendFixture, DelayOfOneMakesSingleBlockRunsWithoutPause)
{
    const QByteArray data = Blocks(3);
    ASSERT_EQ(Send(data, 1), SendResult::Complete);
    EXPECT_EQ(line.pieces.size(), 3);
    EXPECT_EQ(delaysStarted, 0);
}

TEST_F(SendFixture, RunsLongerThanTheOutputBufferGoInPieces)
{
    line.outSize = 100;
    line.drainPerPump = 30;
    const QByteArray longBlock = QByteArray(250, 'X') + '\n';
    const QByteArray data = "%\n" + longBlock + QByteArray(230, '\0');
    ASSERT_EQ(Send(data), SendResult::Complete);
    EXPECT_EQ(line.sent, data);
    EXPECT_EQ(line.putWhileBusy, 0);
    for (const QByteArray& piece : line.pieces)
        EXPECT_LE(piece.size(), 100);
}

TEST_F(SendFixture, ProgressReportsTheBytesSentBeforeEachRun)
{
    const QByteArray data = Blocks(12);
    ASSERT_EQ(Send(data), SendResult::Complete);
    const qint64 second = BlockText(1).size();
    const qint64 third = second + BlockRange(2, 6).size();
    const qint64 fourth = third + BlockRange(7, 11).size();
    EXPECT_EQ(progress, (QList<qint64>{0, second, third, fourth}));
}

TEST_F(SendFixture, ResetAndStopEndTheLoopAndSilenceTheLine)
{
    struct Case { const char* name; bool stop; SendResult result; };
    const Case cases[] = {
        {"reset", false, SendResult::Cancelled},
        {"stop", true, SendResult::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        line.drainPerPump = 10;
        pumps = 0;
        onPump = [&](int n) {
            if (n == 5) {
                flags.stopRequested = c.stop;
                flags.cancelRequested = true;
            }
        };
        const QByteArray data = Blocks(50);
        EXPECT_EQ(Send(data), c.result);
        EXPECT_FALSE(flags.sendActive);
        EXPECT_FALSE(flags.cancelRequested);
        EXPECT_GE(line.flushes, 1);
        EXPECT_EQ(line.used, 0);
        EXPECT_LT(line.sent.size(), data.size());
    }
}

TEST_F(SendFixture, ResetDuringAnXoffHoldEndsTheWait)
{
    line.held = true;
    onPump = [&](int n) {
        if (n == 100)
            flags.cancelRequested = true;
    };
    EXPECT_EQ(Send(Blocks(20)), SendResult::Cancelled);
    EXPECT_EQ(pumps, 101);   // the pass after the cancel lets a pending Reset run
    EXPECT_EQ(line.used, 0);
}

TEST_F(SendFixture, ResetDuringTheBlockDelayEndsIt)
{
    delayPumpsPerRun = 1000000;
    onPump = [&](int n) {
        if (n == 20)
            flags.cancelRequested = true;
    };
    EXPECT_EQ(Send(Blocks(5), 500), SendResult::Cancelled);
    EXPECT_EQ(line.pieces.size(), 1);
}

TEST_F(SendFixture, AVanishedPortEndsTheLoop)
{
    line.drainPerPump = 10;
    onPump = [&](int n) {
        if (n == 3)
            line.open = false;
    };
    EXPECT_EQ(Send(Blocks(30)), SendResult::LineLost);
    EXPECT_FALSE(flags.sendActive);
}

TEST_F(SendFixture, StaleFlagsOfAnEarlierSendDoNotHoldThisOne)
{
    flags.cancelRequested = true;
    flags.stopRequested = true;
    flags.delayPending = true;
    const QByteArray data = Blocks(3);
    ASSERT_EQ(Send(data), SendResult::Complete);
    EXPECT_EQ(line.sent, data);
}

// A device that fails after a number of bytes, as a file on a failing disk does.
class FailingDevice : public QIODevice {
public:
    FailingDevice(const QByteArray& data, qint64 failAt) : data_(data), failAt_(failAt) {}
    qint64 size() const override { return data_.size(); }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 at = pos();
        if (at >= failAt_)
            return -1;
        const qint64 n = std::min({max, failAt_ - at, qint64(data_.size()) - at});
        std::memcpy(out, data_.constData() + at, size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 failAt_;
};

// The program is read as it goes out, through a window far smaller than a large program:
// runs that cross the window's edge, a block longer than the window and the final piece all
// go out exactly as from memory.
TEST_F(SendFixture, ProgramLargerThanTheReadWindowGoesOutExactly)
{
    QByteArray data = Blocks(30000);                             // about 600 KB
    data.insert(300000, QByteArray(400 * 1024, 'L') + '\n');     // one block longer than the window
    data += QByteArray(5000, '\0');                              // a trailer
    QBuffer device;
    device.setData(data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    ASSERT_EQ(SendPreparedData(line, flags, device, '\n', 0, Hooks()), SendResult::Complete);
    EXPECT_EQ(line.sent.size(), data.size());
    EXPECT_TRUE(line.sent == data);
    EXPECT_EQ(line.putWhileBusy, 0);
    // Runs of whole blocks; only a block longer than the buffer is cut, and the trailer follows
    // the last block as the final piece.
    for (qsizetype i = 0; i + 1 < line.pieces.size(); ++i) {
        const QByteArray& piece = line.pieces[i];
        ASSERT_LE(piece.size(), line.outSize);
        if (piece.size() < line.outSize)
            ASSERT_TRUE(piece.endsWith('\n')) << "piece " << i;
        else
            ASSERT_TRUE(piece.endsWith('\n') || piece.contains('L')) << "piece " << i;
    }
    EXPECT_EQ(line.pieces.last(), QByteArray(5000, '\0'));
}

TEST_F(SendFixture, ProgramThatCannotBeReadEndsTheSendAndSilencesTheLine)
{
    const QByteArray data = Blocks(40000);   // larger than the read window
    struct Case { const char* name; qint64 failAt; };
    const Case cases[] = {
        {"at the start", 0},
        {"past the first window", 300 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        FailingDevice device(data, c.failAt);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        EXPECT_EQ(SendPreparedData(line, flags, device, '\n', 0, Hooks()), SendResult::ProgramUnreadable);
        EXPECT_FALSE(flags.sendActive);
        EXPECT_GE(line.flushes, 1);
        EXPECT_EQ(line.used, 0);
        EXPECT_LE(line.sent.size(), c.failAt);
        EXPECT_TRUE(data.startsWith(line.sent));
    }
}

} // namespace
