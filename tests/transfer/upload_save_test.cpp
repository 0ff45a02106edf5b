// Saving an upload: blocks and end of block, the upload filters and the two block-dropping
// rules, EIA tape turned into ASCII, the XMODEM fill, and a permanent file that is replaced only
// by a complete write.

#include "tessel/transfer/UploadSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessel;

namespace {

struct UploadSaveFixture : ::testing::Test {
    QTemporaryDir dir;
    MachineConfig machine;
    QString received = dir.filePath("tsl1.tmp");
    QString permanent = dir.filePath("part.nc");

    void Receive(const QByteArray& data)
    {
        QFile f(received);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray Saved() const
    {
        QFile f(permanent);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    UploadSaveResult Save(ReceivedEnd end = ReceivedEnd::AsIs)
    {
        return SaveUploadFile(machine, received, permanent, BuiltInCodeTable(), end);
    }
};

struct Case {
    const char* name;
    std::function<void(MachineConfig&)> settings;
    QByteArray received;
    QByteArray saved;
};

TEST_F(UploadSaveFixture, BlocksFiltersAndEndOfBlock)
{
    const Case cases[] = {
        {"lone LF becomes CR LF", [](MachineConfig&) {}, "%\nN10 G01\n%\n", "%\r\nN10 G01\r\n%\r\n"},
        {"eob CR", [](MachineConfig& m) { m.eob = 1; }, "%\r\nN10\r\n", "%\rN10\r"},
        {"eob LF", [](MachineConfig& m) { m.eob = 2; }, "%\rN10\r", "%\nN10\n"},
        {"last line without an end", [](MachineConfig&) {}, "%\nM30", "%\r\nM30\r\n"},
        {"empty upload", [](MachineConfig&) {}, "", "\r\n"},
        {"empty upload, comments dropped", [](MachineConfig& m) { m.upComments = 1; }, "", ""},
        {"comments", [](MachineConfig& m) { m.upComments = 1; },
         "N10 (TOOL CHANGE)\nG01 X1 (CUT)\n%\n", "G01 X1 \r\n%\r\n"},
        {"spaces alone drop number-only blocks", [](MachineConfig& m) { m.upSpaces = 1; },
         "N20   \nG0 X1\n(A B)\n", "G0X1\r\n(A B)\r\n"},
        {"without filters nothing is dropped", [](MachineConfig&) {}, "N20   \n\n", "N20   \r\n\r\n"},
        {"nulls and listed characters", [](MachineConfig& m) { m.upNulls = 1; m.upFilterChars = "/"; },
         QByteArray("G0\0\0 X/1\n", 9), "G0 X1\r\n"},
        {"high bytes pass", [](MachineConfig&) {}, "(\xE9\xFF)\n", "(\xE9\xFF)\r\n"},
        {"ASCII keeps a Ctrl-Z", [](MachineConfig&) {}, "%\n\x1A", "%\r\n\x1A\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine = MachineConfig();
        c.settings(machine);
        Receive(c.received);
        const UploadSaveResult result = Save();
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(Saved(), c.saved);
        EXPECT_EQ(result.bytesWritten, c.saved.size());
    }
}

TEST_F(UploadSaveFixture, EiaTapeIsSavedAsAscii)
{
    machine.charCode = 1;
    machine.eob = 0;
    // Blank leader, "G01 X1" and end of block, a tape delete, "%" and end of block, trailer.
    Receive(QByteArray("\0\0\0\x67\x20\x01\x10\x37\x01\x80\xFF\x0B\x80\0\0", 15));
    ASSERT_TRUE(Save().ok);
    EXPECT_EQ(Saved(), "G01 X1\r\n%\r\n");
}

TEST_F(UploadSaveFixture, EiaConversionComesBeforeTheFilters)
{
    machine.charCode = 1;
    machine.eob = 2;
    machine.upSpaces = 1;
    // "N10" and end of block, "G0 X1" and end of block.
    Receive("\x45\x01\x20\x80\x67\x20\x10\x37\x01\x80");
    ASSERT_TRUE(Save().ok);
    EXPECT_EQ(Saved(), "G0X1\n");
}

TEST_F(UploadSaveFixture, XmodemFillIsRemoved)
{
    Receive("%\nN10\n%\n" + QByteArray(121, 0x1A));
    ASSERT_TRUE(Save(ReceivedEnd::XmodemFill).ok);
    EXPECT_EQ(Saved(), "%\r\nN10\r\n%\r\n");

    // A fill that runs over more than one read from the end.
    Receive("%\nM30" + QByteArray(9000, 0x1A));
    ASSERT_TRUE(Save(ReceivedEnd::XmodemFill).ok);
    EXPECT_EQ(Saved(), "%\r\nM30\r\n");
}

TEST_F(UploadSaveFixture, TheCtrlZThatEndedAnAsciiReceiveIsDropped)
{
    struct EndCase { const char* name; QByteArray received; ReceivedEnd end; QByteArray saved; };
    const EndCase cases[] = {
        {"marker after the last line", "%\nM30\n%\n\x1A", ReceivedEnd::EndMarker, "%\r\nM30\r\n%\r\n"},
        {"marker on the last line", "%\nM30\n%\x1A", ReceivedEnd::EndMarker, "%\r\nM30\r\n%\r\n"},
        {"a Ctrl-Z inside the program stays", "N10 \x1A X1\n\x1A", ReceivedEnd::EndMarker, "N10 \x1A X1\r\n"},
        {"only the one that ended it", "N10\n\x1A\x1A", ReceivedEnd::EndMarker, "N10\r\n\x1A\r\n"},
        {"ended by silence", "N10\nM30", ReceivedEnd::EndMarker, "N10\r\nM30\r\n"},
        {"kept as it came", "%\n\x1A", ReceivedEnd::AsIs, "%\r\n\x1A\r\n"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(c.received);
        ASSERT_TRUE(Save(c.end).ok);
        EXPECT_EQ(Saved(), c.saved);
    }
}

TEST_F(UploadSaveFixture, ReplacesTheOldProgramAndLeavesNoStrayFiles)
{
    {
        QFile old(permanent);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("OLD PROGRAM\n");
    }
    ::chmod(QFile::encodeName(permanent).constData(), 0640);
    Receive("%\nNEW\n");
    ASSERT_TRUE(Save().ok);
    EXPECT_EQ(Saved(), "%\r\nNEW\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(permanent).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(UploadSaveFixture, FailuresAreReportedAndKeepTheOldFile)
{
    Receive("%\n");
    const UploadSaveResult noFolder =
        SaveUploadFile(machine, received, dir.filePath("gone/part.nc"), BuiltInCodeTable(), ReceivedEnd::AsIs);
    EXPECT_FALSE(noFolder.ok);
    EXPECT_STREQ(noFolder.message.english, "Unable to open permanent output file.");
    EXPECT_TRUE(noFolder.detail.contains("gone/part.nc"));

    const UploadSaveResult folder =
        SaveUploadFile(machine, received, dir.path(), BuiltInCodeTable(), ReceivedEnd::AsIs);
    EXPECT_FALSE(folder.ok);

    const UploadSaveResult noReceived =
        SaveUploadFile(machine, dir.filePath("missing"), permanent, BuiltInCodeTable(), ReceivedEnd::AsIs);
    EXPECT_FALSE(noReceived.ok);
    EXPECT_STREQ(noReceived.message.english, kReceivedUnreadable.english);
    EXPECT_EQ(Saved(), "<missing>");

    const UploadSaveResult none = SaveUploadFile(machine, QString(), permanent, BuiltInCodeTable(), ReceivedEnd::AsIs);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message.number, 227);
}

TEST_F(UploadSaveFixture, WriteProtectedProgramIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through file permissions";
    {
        QFile old(permanent);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("KEEP\n");
    }
    ::chmod(QFile::encodeName(permanent).constData(), 0444);
    Receive("%\n");
    EXPECT_FALSE(Save().ok);
    EXPECT_EQ(Saved(), "KEEP\n");
}

} // namespace
