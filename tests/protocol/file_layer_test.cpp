// The file layer: the transmit search, receive names, and the 8 KB window both ways.
#include "tessel/protocol/ProtocolFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace tessel {
namespace {

// (i * 7) & 0xFF runs through all 256 values in every 256 bytes, and i / 256 shifts each later
// run. For example, i = 1 gives 7, and i = 256 gives 1793 & 0xFF = 1.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);   // every byte value, 0x1A too
    return bytes;
}

// Fixture for the file functions called directly on a ProtocolData record. The error hook collects
// every reported code, in order, so each test can check the whole sequence.
class FileLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        p.errorHook = [this](int code) { errors.push_back(code); };
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    void Make(const QString& name, const QByteArray& bytes)
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray Contents(const QString& path) const
    {
        QFile f(path);
        // A file that can't be opened yields "<missing>", which no written content equals, so the
        // comparison fails visibly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Reads the whole file as an engine does: blocks of `block` until the last-block flag.
    QByteArray ReadAll(uint32_t block, int* blocks = nullptr)
    {
        QByteArray out;
        std::vector<char> buffer(block);
        int count = 0;
        for (;;) {
            uint32_t size = block;
            // size goes in as the block length and comes back as the bytes actually read.
            const bool last = ReadProtocolBlock(p, buffer.data(), size);
            out.append(buffer.data(), size);
            // Only blocks that carried data are counted, so an empty file gives 0 blocks.
            if (size)
                ++count;
            // The offset moves by the full block even after a short read, as an engine moves it.
            p.fileOffset += block;
            if (last)
                break;
        }
        if (blocks)
            *blocks = count;
        return out;
    }

    QTemporaryDir dir;
    ProtocolData p;
    std::vector<int> errors;
};

TEST_F(FileLayer, ReadsWholeFileThroughTheWindow)
{
    struct Case { int size; uint32_t block; int blocks; };
    const Case cases[] = {
        {0, 60, 0},          // empty: the first read is the last, with no data
        {120, 60, 2},        // a multiple of the block: the block that reaches the end is the last
        {100, 60, 2},
        {8192, 1024, 8},     // exactly one window
        {20000, 60, 334},    // many windows, blocks straddling their edges
        {20000, 1024, 20},
        {9000, 128, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray content = Pattern(c.size);
        Make("send.nc", content);
        p.pathName = Path("send.nc");
        PrepareReading(p);
        // A prepared read opens the file, and both the length and the bytes remaining start at the
        // file size.
        ASSERT_TRUE(p.fileOpen);
        EXPECT_EQ(p.fileLength.load(), c.size);
        EXPECT_EQ(p.bytesRemaining.load(), c.size);
        int blocks = 0;
        EXPECT_EQ(ReadAll(c.block, &blocks), content);
        EXPECT_EQ(blocks, c.blocks);
        FinishReading(p);
        EXPECT_FALSE(p.fileOpen);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLayer, ShortLastBlockIsFilledWithCtrlZ)
{
    Make("short.nc", QByteArray(72, 'A'));
    p.pathName = Path("short.nc");
    PrepareReading(p);
    char block[128];
    uint32_t size = 128;
    // 72 bytes in a 128-byte block: the read is the last one, reports 72, and pads the other 56
    // bytes with 0x1A.
    EXPECT_TRUE(ReadProtocolBlock(p, block, size));
    EXPECT_EQ(size, 72u);
    EXPECT_EQ(QByteArray(block + 72, 56), QByteArray(56, '\x1A'));
    FinishReading(p);
}

TEST_F(FileLayer, BlockReadAgainAfterGoingBack)
{
    const QByteArray content = Pattern(5000);
    Make("again.nc", content);
    p.pathName = Path("again.nc");
    PrepareReading(p);
    char block[1024];
    uint32_t size = 1024;
    p.fileOffset = 0;
    ReadProtocolBlock(p, block, size);
    p.fileOffset = 1024;
    size = 1024;
    ReadProtocolBlock(p, block, size);
    // By now 2048 bytes have been read.
    p.fileOffset = 128;   // a transmitter falling back re-reads from the first byte not yet taken
    size = 128;
    // Going back still returns the right bytes, and 256 is far from the end of 5000, so this isn't
    // the last block.
    EXPECT_FALSE(ReadProtocolBlock(p, block, size));
    EXPECT_EQ(QByteArray(block, 128), content.mid(128, 128));
    FinishReading(p);
}

TEST_F(FileLayer, ReadingFailures)
{
    // An empty path and a missing file both report ecFileNotFound. A folder reports -EISDIR. No
    // case leaves a file or buffer open.
    p.pathName.clear();
    PrepareReading(p);
    p.pathName = Path("missing.nc");
    PrepareReading(p);
    p.pathName = dir.path();   // a folder is no file to send
    PrepareReading(p);
    EXPECT_EQ(errors, (std::vector<int>{ProtocolError::ecFileNotFound, ProtocolError::ecFileNotFound, -EISDIR}));
    EXPECT_FALSE(p.fileOpen);
    EXPECT_EQ(p.fileBuffer, nullptr);
}

TEST_F(FileLayer, WritesBlocksThroughTheWindow)
{
    struct Case { int size; uint32_t block; };
    const Case cases[] = {{0, 60}, {59, 60}, {8192, 60}, {20000, 61}, {20000, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray content = Pattern(c.size);
        p.pathName = Path("recv.nc");
        // Each case writes the same path, so the overwrite rule lets the file from the previous
        // case be replaced.
        p.writeFailAction = WriteFailRule::wfWriteAnyway;
        PrepareWriting(p);
        ASSERT_TRUE(p.fileOpen);
        // The caller moves the offset after each block. With 61-byte blocks, 20000 bytes are 327
        // full blocks plus a final 53.
        for (int at = 0; at < c.size; at += static_cast<int>(c.block)) {
            const uint32_t n = static_cast<uint32_t>(std::min<int>(c.block, c.size - at));
            ASSERT_EQ(WriteProtocolBlock(p, content.constData() + at, n), BlockWrite::Written);
            p.fileOffset += n;
        }
        FinishWriting(p);
        EXPECT_FALSE(p.fileOpen);
        // After FinishWriting, the length equals every byte written, and the window has been
        // flushed.
        EXPECT_EQ(p.fileLength.load(), c.size);
        EXPECT_EQ(Contents(Path("recv.nc")), content);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLayer, WriteFailActions)
{
    struct Case { WriteFailRule action; const char* written; int status; };
    const Case cases[] = {
        {WriteFailRule::wfWriteRename, "$ART.NC", ProtocolStatus::psOK},         // the old file stays; the data goes beside it
        {WriteFailRule::wfWriteFail, nullptr, ProtocolStatus::psCantWriteFile},  // nothing is written
        {WriteFailRule::wfWriteAnyway, "PART.NC", ProtocolStatus::psOK},
        {WriteFailRule::wfWriteNone, "PART.NC", ProtocolStatus::psOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Both files are recreated and the status is reset for every case, because a refusing case
        // sets psCantWriteFile and renaming overwrites $ART.NC.
        Make("PART.NC", "old program");
        Make("$ART.NC", "older rename");
        p.status = ProtocolStatus::psOK;
        p.pathName = Path("PART.NC");
        p.writeFailAction = c.action;
        PrepareWriting(p);
        EXPECT_EQ(p.status.load(), c.status);
        if (!c.written) {
            EXPECT_FALSE(p.fileOpen);
            EXPECT_EQ(Contents(Path("PART.NC")), "old program");
            continue;
        }
        ASSERT_TRUE(p.fileOpen);
        EXPECT_EQ(p.pathName, Path(c.written));
        ASSERT_EQ(WriteProtocolBlock(p, "new", 3), BlockWrite::Written);
        p.fileOffset += 3;
        FinishWriting(p);
        EXPECT_EQ(Contents(Path(c.written)), "new");
        // The rename rule writes the new data to the '$' name and leaves the old file as it was.
        if (c.action == WriteFailRule::wfWriteRename) {
            EXPECT_EQ(Contents(Path("PART.NC")), "old program");
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLayer, WritingFailures)
{
    // A write with no open file fails and reports ecNotOpen.
    EXPECT_EQ(WriteProtocolBlock(p, "x", 1), BlockWrite::Failed);   // no open file
    Make("plain", "x");
    // A plain file used as a folder gives ecPathNotFound. A missing folder gives ecFileNotFound.
    p.pathName = Path("plain/inside.nc");            // a file used as a folder
    PrepareWriting(p);
    p.pathName = Path("nofolder/inside.nc");
    PrepareWriting(p);
    EXPECT_EQ(errors, (std::vector<int>{ProtocolError::ecNotOpen, ProtocolError::ecPathNotFound, ProtocolError::ecFileNotFound}));
    EXPECT_FALSE(p.fileOpen);
    EXPECT_EQ(p.fileBuffer, nullptr);
}

TEST_F(FileLayer, WriteToFullDiskIsDiskFull)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    p.pathName = "/dev/full";
    p.writeFailAction = WriteFailRule::wfWriteAnyway;
    PrepareWriting(p);
    ASSERT_TRUE(p.fileOpen);
    const QByteArray block(1024, 'A');
    bool failed = false;
    // Up to ten 1024-byte blocks, 10240 bytes, exceed the 8 KB window, so a flush has to happen.
    // The offset only moves when a write succeeds.
    for (int i = 0; i < 10 && !failed; ++i) {
        failed = WriteProtocolBlock(p, block.constData(), 1024) == BlockWrite::Failed;
        p.fileOffset += failed ? 0 : 1024;
    }
    EXPECT_TRUE(failed);
    // The failure is reported exactly once, as ecDiskFull.
    EXPECT_EQ(errors, (std::vector<int>{ProtocolError::ecDiskFull}));
    FinishWriting(p);
}

TEST(ReceiveNames, RenamedPath)
{
    // The first character of the file name becomes '$', and the folder part stays. A path ending
    // in a slash has no name and comes back unchanged.
    EXPECT_EQ(RenamedReceivePath("/in/PART.NC"), "/in/$ART.NC");
    EXPECT_EQ(RenamedReceivePath("PART.NC"), "$ART.NC");
    EXPECT_EQ(RenamedReceivePath("/in/"), "/in/");
}

TEST(ReceiveNames, DestinationDirectory)
{
    struct Case { const char* dest; const char* name; const char* path; };
    const Case cases[] = {
        {"/in", "PART.NC", "/in/PART.NC"},
        {"/in/", "PART.NC", "/in/PART.NC"},
        {"", "PART.NC", "PART.NC"},
        {"/in", "/tmp/x/PART.NC", "/tmp/x/PART.NC"},   // a path is used unchanged
        {"/in", "", ""},                               // no name stays no name
    };
    for (const Case& c : cases) {
        ProtocolData p;
        p.destDirectory = c.dest;
        // A name without a folder is joined to the destination folder with one slash, whether or
        // not the folder ends in one. An empty destination leaves the name bare.
        SetReceiveFilename(p, c.name);
        EXPECT_EQ(p.pathName.toStdString(), c.path) << c.dest << " + " << c.name;
    }
    ProtocolData p;
    p.pathName = "/busy.nc";
    p.fileOpen = true;
    SetReceiveFilename(p, "/other.nc");   // ignored while the file is being written
    EXPECT_EQ(p.pathName, "/busy.nc");
}

TEST_F(FileLayer, TransmitSearch)
{
    Make("a.nc", "a");
    Make("b.nc", "b");
    Make("odd[1].nc", "c");
    Make("plain", "d");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.nc"));
    struct Case { QString mask; QStringList found; int error; };
    const Case cases[] = {
        {Path("a.nc"), {Path("a.nc")}, 0},
        {Path("odd[1].nc"), {Path("odd[1].nc")}, 0},   // no wildcard: taken literally
        {Path("*.nc"), {Path("a.nc"), Path("b.nc"), Path("odd[1].nc")}, 0},   // folders are skipped
        {Path("*.*"), {Path("a.nc"), Path("b.nc"), Path("odd[1].nc"), Path("plain")}, 0},
        {Path("missing.nc"), {}, ProtocolError::ecFileNotFound},
        {Path("sub.nc"), {}, ProtocolError::ecFileNotFound},
        {Path("*.xyz"), {}, ProtocolError::ecNoMatchingFiles},
        {Path("nofolder/a.nc"), {}, ProtocolError::ecDirNotFound},
        {Path("nofolder/*.nc"), {}, ProtocolError::ecDirNotFound},
        {"", {}, ProtocolError::ecNoSearchMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        ProtocolData q;
        int error = 0;
        q.errorHook = [&](int code) { error = code; };
        q.searchMask = c.mask;
        // searchPending starts a new search. NextFileMask then returns one name per true result,
        // and the search is no longer active once it returns false.
        q.searchPending = true;
        QStringList found;
        QString name;
        while (NextFileMask(q, name))
            found.append(name);
        EXPECT_EQ(found, c.found);
        // Only the error reported last is kept, and 0 means the search reported none.
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(q.searchActive);
    }
}

} // namespace
} // namespace tessel
