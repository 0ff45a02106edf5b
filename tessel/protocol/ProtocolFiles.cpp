/*
 * Implements the file layer: the transmit file search, the naming of receive paths, and reading
 * and writing through one kFileBufferSize window held in fileBuffer. PrepareReading or
 * PrepareWriting opens workFile and allocates the window. ReadProtocolBlock or WriteProtocolBlock
 * moves the window as fileOffset advances, or goes back below lastOffset. FinishReading or
 * FinishWriting closes the file and frees the buffer. Failures are recorded on the record through
 * RecordProtocolError; only WriteProtocolBlock also reports them in its result.
 */
#include "tessel/protocol/ProtocolFiles.h"

#include "tessel/protocol/ProtocolFrame.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Only * and ? are wildcards in a file mask; a bracket is part of a name.
bool HasWildcard(const QString& pattern)
{
    return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
}

// QDir filters treat '[' as the start of a character set, and "[[]" matches one literal bracket:
// "a[1]*" becomes "a[[]1]*".
QString EscapeBrackets(QString pattern)
{
    return pattern.replace(QLatin1String("["), QLatin1String("[[]"));
}

// Leaves the record with no descriptor, no window and fileOpen false from any state, so the
// failure paths use it before a file is open; a second call closes nothing more.
void CloseWorkFile(ProtocolData& p)
{
    if (p.workFile >= 0)
        ::close(p.workFile);
    p.workFile = -1;
    p.fileOpen = false;
    p.fileBuffer.reset();
}

void EndSearch(ProtocolData& p)
{
    p.searchActive = false;
    p.searchResults.clear();
    p.fileListIndex = 0;
}

// Reads up to `length` bytes at `offset`; the count, or -1 with errno set.
int64_t ReadAt(int fd, char* buffer, int64_t length, int64_t offset)
{
    // pread may return fewer bytes than asked, so it loops, retrying on EINTR; a 0 return is end
    // of file, so the count can be below length.
    int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buffer + done, static_cast<size_t>(length - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Writes the window's bytes below the file offset to the disk; 0 or an error code.
int FlushWindow(ProtocolData& p)
{
    // Only the bytes below fileOffset are written, so a block copied in reaches the disk once
    // fileOffset has moved past it; windowStart 8192 and fileOffset 9216 write 1024 bytes at 8192,
    // and a length of 0 or less writes nothing.
    int64_t length = p.fileOffset - p.windowStart;
    const char* from = p.fileBuffer.get();
    int64_t at = p.windowStart;
    while (length > 0) {
        const ssize_t n = ::pwrite(p.workFile, from, static_cast<size_t>(length), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToProtocolError(errno);
        }
        if (n == 0)
            return ProtocolError::ecDiskFull;   // the disk took nothing: a short write
        from += n;
        at += n;
        length -= n;
    }
    return ProtocolError::ecOK;
}

void MoveWindowToOffset(ProtocolData& p)
{
    // The new window starts empty at fileOffset and covers kFileBufferSize bytes from it.
    p.windowStart = p.fileOffset;
    p.windowEnd = p.fileOffset + kFileBufferSize;
}

} // namespace

QString RenamedReceivePath(const QString& path)
{
    // Only the first character of the last component changes: "/rx/data.bin" becomes
    // "/rx/$ata.bin"; a path ending in '/' or an empty one comes back unchanged.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int first = slash + 1;
    if (first >= path.size())
        return path;
    QString renamed = path;
    renamed[first] = QLatin1Char('$');
    return renamed;
}

bool NextFileMask(ProtocolData& p, QString& name)
{
    if (p.searchMask.isEmpty()) {
        RecordProtocolError(p, ProtocolError::ecNoSearchMask);
        return false;
    }

    // The first call builds the whole list at once; later calls hand out its entries in order.
    if (p.searchPending) {
        p.searchPending = false;
        EndSearch(p);
        const int slash = p.searchMask.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash >= 0 ? p.searchMask.left(slash + 1) : QString();
        const QString pattern = p.searchMask.mid(slash + 1);

        if (!folder.isEmpty()) {
            struct stat st {};
            if (::stat(Native(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                RecordProtocolError(p, ProtocolError::ecDirNotFound);
                return false;
            }
        }

        if (!HasWildcard(pattern)) {
            // One file, taken literally: a name may hold any character.
            struct stat st {};
            if (::stat(Native(p.searchMask).constData(), &st) != 0) {
                const int err = errno;
                RecordProtocolError(p, err == ENOENT ? ProtocolError::ecFileNotFound : ErrnoToProtocolError(err));
                return false;
            }
            // Directories and special files are refused like a missing file.
            if (!S_ISREG(st.st_mode)) {
                RecordProtocolError(p, ProtocolError::ecFileNotFound);
                return false;
            }
            p.searchResults = {p.searchMask};
        } else {
            // "*.*" meant every file where it was written; on this system it would skip names
            // without a dot.
            const QString filter = pattern == QLatin1String("*.*") ? QStringLiteral("*") : EscapeBrackets(pattern);
            QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
            // Names beginning with a dot are included, subdirectories are not, and files go out
            // sorted by name.
            const QStringList found = dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            if (found.isEmpty()) {
                RecordProtocolError(p, ProtocolError::ecNoMatchingFiles);
                return false;
            }
            for (const QString& entry : found)
                p.searchResults.append(folder + entry);
        }
        p.searchActive = true;
        p.fileListIndex = 0;
    }

    // Also ends a call made when no search was ever begun; the end of the list records no error.
    if (!p.searchActive || p.fileListIndex >= p.searchResults.size()) {
        EndSearch(p);
        return false;
    }
    name = p.searchResults.at(p.fileListIndex++);
    return true;
}

void SetReceiveFilename(ProtocolData& p, const QString& name)
{
    if (p.fileOpen)
        return;
    // An empty name stays empty, which PrepareReading refuses; "log.txt" with destDirectory "/in"
    // gives "/in/log.txt".
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        p.pathName = name;
        return;
    }
    QString dir = p.destDirectory;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    p.pathName = dir + name;
}

void PrepareReading(ProtocolData& p)
{
    if (p.fileOpen)
        return;
    if (p.pathName.isEmpty()) {
        RecordProtocolError(p, ProtocolError::ecFileNotFound);
        return;
    }
    // The buffer comes before the open and is freed on each failure, so the function returns
    // either with the file open and a window or with neither.
    p.fileBuffer = std::make_unique<char[]>(kFileBufferSize);
    const int fd = ::open(Native(p.pathName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        p.fileBuffer.reset();
        RecordProtocolError(p, ErrnoToProtocolError(err));
        return;
    }
    struct stat st {};
    // When fstat fails the file still opens, with length and date 0, so the first read returns an
    // empty last block.
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        p.fileBuffer.reset();
        RecordProtocolError(p, ErrnoToProtocolError(EISDIR));
        return;
    }
    p.workFile = fd;
    p.fileLength = known ? static_cast<int64_t>(st.st_size) : 0;
    // bytesRemaining is set before MsgStatus, so that status shows the full length.
    p.bytesRemaining = p.fileLength.load();
    MsgStatus(p, 0);
    p.fileDate = known ? static_cast<int64_t>(st.st_mtime) : 0;
    p.fileOffset = 0;
    p.windowStart = 0;
    // windowEnd 0 makes the first ReadProtocolBlock fill the window.
    p.windowEnd = 0;
    p.lastOffset = 0;
    p.endPending = false;
    p.fileOpen = true;
}

bool ReadProtocolBlock(ProtocolData& p, char* block, uint32_t& size)
{
    if (!p.fileOpen) {
        RecordProtocolError(p, ProtocolError::ecNotOpen);
        size = 0;
        return true;
    }
    // At or past the end, and for an empty file, no bytes come back and the last-block flag is
    // set.
    if (p.fileOffset >= p.fileLength) {
        size = 0;
        return true;
    }
    // Clamping after a skip ahead keeps keep from going negative.
    if (p.windowEnd < p.fileOffset)
        p.windowEnd = p.fileOffset;
    // Setting windowEnd to fileOffset makes keep 0, so the region is read again from the disk.
    if (p.fileOffset < p.lastOffset)   // a block is read again
        p.windowEnd = p.fileOffset;

    char* window = p.fileBuffer.get();
    // With 10000 bytes and 1024-byte blocks, fileOffset 7680 keeps 512 bytes, reads 1808 of the
    // 7680 wanted, and sets endOfData to 10000; size must not exceed kFileBufferSize.
    if (p.fileOffset + size > p.windowEnd) {
        const int64_t keep = p.windowEnd - p.fileOffset;
        if (keep > 0)
            std::memmove(window, window + (p.fileOffset - p.windowStart), static_cast<size_t>(keep));
        const int64_t wanted = kFileBufferSize - keep;
        const int64_t got = ReadAt(p.workFile, window + keep, wanted, p.windowEnd);
        if (got < 0) {
            RecordProtocolError(p, ErrnoToProtocolError(errno));
            size = 0;
            return true;
        }
        p.windowStart = p.fileOffset;
        p.windowEnd = p.fileOffset + kFileBufferSize;
        if (got < wanted) {
            p.endOfData = p.windowStart + keep + got;
            // The kCtrlZ fill is the padding the last block carries past its data bytes.
            std::memset(window + keep + got, kCtrlZ, static_cast<size_t>(wanted - got));
            p.endPending = true;
        } else {
            p.endPending = false;
        }
    }

    std::memcpy(block, window + (p.fileOffset - p.windowStart), size);
    p.lastOffset = p.fileOffset;
    // In the example, the block at 9216 returns true with size cut to 784.
    if (p.endPending && p.fileOffset + size >= p.endOfData) {
        size = static_cast<uint32_t>(p.endOfData - p.fileOffset);
        return true;
    }
    return false;
}

void FinishReading(ProtocolData& p)
{
    if (p.fileOpen)
        CloseWorkFile(p);
}

void PrepareWriting(ProtocolData& p)
{
    if (p.fileOpen)
        return;
    p.fileBuffer = std::make_unique<char[]>(kFileBufferSize);

    struct stat st {};
    bool exists = true;
    if (::stat(Native(p.pathName).constData(), &st) != 0) {
        const int err = errno;
        if (err != ENOENT) {
            CloseWorkFile(p);
            RecordProtocolError(p, ErrnoToProtocolError(err));
            return;
        }
        exists = false;
    }

    // An existing file is refused with a forced status, not an error, and nothing is opened; any
    // rule other than fail or rename truncates the file.
    if (exists && p.writeFailAction == WriteFailRule::wfWriteFail) {
        p.status = ProtocolStatus::psCantWriteFile;
        p.forceStatus = true;
        CloseWorkFile(p);
        return;
    }
    if (exists && p.writeFailAction == WriteFailRule::wfWriteRename)
        p.pathName = RenamedReceivePath(p.pathName);

    MsgStatus(p, 0);
    const int fd = ::open(Native(p.pathName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        CloseWorkFile(p);
        RecordProtocolError(p, ErrnoToProtocolError(err));
        return;
    }
    p.workFile = fd;
    p.fileOffset = 0;
    p.windowStart = 0;
    p.lastOffset = 0;
    // The window starts empty at offset 0.
    p.windowEnd = kFileBufferSize;
    p.fileOpen = true;
}

BlockWrite WriteProtocolBlock(ProtocolData& p, const char* block, uint32_t size)
{
    // Clearing error first means a Written result leaves no earlier error on the record.
    p.error = ProtocolError::ecOK;
    if (!p.fileOpen) {
        RecordProtocolError(p, ProtocolError::ecNotOpen);
        return BlockWrite::Failed;
    }

    // Bytes at and above the new offset are dropped from the window, to be overwritten by the
    // resent blocks.
    if (p.fileOffset < p.lastOffset) {
        // The engine went back: keep what lies below the new offset, then start a window there.
        if (p.windowStart < p.fileOffset) {
            if (const int code = FlushWindow(p)) {
                RecordProtocolError(p, code);
                return BlockWrite::Failed;
            }
        }
        MoveWindowToOffset(p);
    }
    // With a window at 0, fileOffset 7680 and size 1024, 7680 bytes are flushed and the window
    // moves to 7680.
    if (p.fileOffset + size > p.windowEnd) {
        if (const int code = FlushWindow(p)) {
            RecordProtocolError(p, code);
            return BlockWrite::Failed;
        }
        MoveWindowToOffset(p);
    }
    std::memcpy(p.fileBuffer.get() + (p.fileOffset - p.windowStart), block, size);
    p.lastOffset = p.fileOffset + size;
    return BlockWrite::Written;
}

void FinishWriting(ProtocolData& p)
{
    if (!p.fileOpen)
        return;
    // A flush failure is recorded, but the file is still closed and its length and date are still
    // read.
    if (const int code = FlushWindow(p))
        RecordProtocolError(p, code);
    struct stat st {};
    if (::fstat(p.workFile, &st) == 0) {
        p.fileLength = static_cast<int64_t>(st.st_size);
        p.fileDate = static_cast<int64_t>(st.st_mtime);
    }
    const int fd = p.workFile;
    // workFile is reset before close so that CloseWorkFile does not close the descriptor a second
    // time.
    p.workFile = -1;
    if (::close(fd) != 0)
        RecordProtocolError(p, ErrnoToProtocolError(errno));
    CloseWorkFile(p);
}

} // namespace tessel
