#include "tessel/transfer/UploadSave.h"

#include "tessel/transfer/BlockFilter.h"

#include <QFileInfo>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

constexpr qint64 kTailChunk = 4096;

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int get() const { return fd_; }
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
    int Close()
    {
        int result = 0;
        if (fd_ >= 0)
            result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

UploadSaveResult Failed(const Message& message, const QString& file, int error)
{
    UploadSaveResult result;
    result.message = message;
    result.failure = FileFailureFromErrno(file, error);
    result.detail = QStringLiteral("%1 (%2)").arg(file, result.failure.reason);
    return result;
}

// Bytes of Ctrl-Z fill at the end of the file.
qint64 TrailingFill(int fd, qint64 size)
{
    qint64 fill = 0;
    char chunk[kTailChunk];
    while (fill < size) {
        const qint64 length = std::min(kTailChunk, size - fill);
        const qint64 at = size - fill - length;
        if (::pread(fd, chunk, static_cast<size_t>(length), at) != length)
            return fill;
        for (qint64 i = length - 1; i >= 0; --i) {
            if (chunk[i] != kXmodemFill)
                return fill;
            ++fill;
        }
    }
    return fill;
}

// Error of Open() for a link that is not written through (errno values are positive).
constexpr int kLinkRefused = -1;

// The new content goes to a fresh file in the same folder, so the rename is atomic. When the
// folder refuses that file but the program itself may be written, the content is held until it
// is complete and then written into the program.
class ReplacementFile {
public:
    explicit ReplacementFile(const QString& target) : target_(target) {}
    ~ReplacementFile()
    {
        if (fd_.get() >= 0 && !inPlace_) {
            fd_.Close();
            ::unlink(temp_.constData());
        }
    }

    // 0, an errno, or kLinkRefused.
    int Open()
    {
        if (const int refused = FollowLink(); refused != 0)
            return refused;
        QFileInfo info(target_);
        if (info.exists() && !info.isFile())
            return EISDIR;
        // A write-protected program is not replaced behind the operator's back.
        if (info.exists() && ::access(Native(target_).constData(), W_OK) != 0)
            return errno;
        struct stat old {};
        const bool hadFile = ::stat(Native(target_).constData(), &old) == 0;
        const QString base = QDir(info.absolutePath()).filePath(
            QStringLiteral(".%1.tsl%2-").arg(info.fileName()).arg(::getpid()));
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            temp_ = Native(base + QString::number(attempt));
            const int fd = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_.Reset(fd);
                error = 0;
            } else {
                error = errno;
            }
        }
        if (error != 0) {
            if (hadFile && (error == EACCES || error == EPERM))
                return OpenInPlace();
            return error;
        }
        if (hadFile) {
            // Another user's program stays theirs. A process that may not give a file away
            // keeps at least the group where it may; failing both, the file is the process's.
            const bool owned = ::fchown(fd_.get(), old.st_uid, old.st_gid) == 0
                               || ::fchown(fd_.get(), static_cast<uid_t>(-1), old.st_gid) == 0;
            Q_UNUSED(owned);
            // After the owner: a change of owner clears the set-id bits.
            ::fchmod(fd_.get(), old.st_mode & 07777);
        }
        return 0;
    }

    bool Write(const char* data, qint64 size)
    {
        if (inPlace_) {
            held_.append(data, size);
            return true;
        }
        return WriteToFile(data, size);
    }

    // Makes the new content the target's; 0 or the errno of the failing step.
    int Commit()
    {
        if (inPlace_)
            return CommitInPlace();
        if (::fsync(fd_.get()) != 0)
            return errno;
        if (fd_.Close() != 0) {
            const int error = errno;
            ::unlink(temp_.constData());
            return error;
        }
        if (::rename(temp_.constData(), Native(target_).constData()) != 0) {
            const int error = errno;
            ::unlink(temp_.constData());
            return error;
        }
        return 0;
    }

    int Error() const { return error_; }

private:
    bool WriteToFile(const char* data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd_.get(), data, static_cast<size_t>(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    // A link is followed only when it belongs to the user or to the folder's owner; one whose
    // target does not exist is replaced as a file would be.
    int FollowLink()
    {
        const QByteArray path = Native(target_);
        struct stat link {};
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return 0;
        struct stat folder {};
        if (::stat(Native(QFileInfo(target_).absolutePath()).constData(), &folder) != 0)
            return errno;
        if (link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
            return kLinkRefused;
        const QFileInfo info(target_);
        if (info.exists())
            target_ = info.canonicalFilePath();
        return 0;
    }

    int OpenInPlace()
    {
        const int fd = ::open(Native(target_).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        fd_.Reset(fd);
        inPlace_ = true;
        return 0;
    }

    // The content is complete and checked: only now is the program overwritten.
    int CommitInPlace()
    {
        if (!WriteToFile(held_.constData(), held_.size()))
            return error_ != 0 ? error_ : ENOSPC;
        if (::ftruncate(fd_.get(), held_.size()) != 0 || ::fsync(fd_.get()) != 0)
            return errno;
        return fd_.Close() != 0 ? errno : 0;
    }

    QString target_;
    QByteArray temp_;
    Fd fd_;
    int error_ = 0;
    bool inPlace_ = false;
    QByteArray held_;
};

} // namespace

BlockRules UploadBlockRules(const MachineConfig& machine)
{
    BlockRules rules;
    rules.filter.nulls = machine.upNulls != 0;
    rules.filter.spaces = machine.upSpaces != 0;
    rules.filter.comments = machine.upComments != 0;
    rules.filter.chars = machine.upFilterChars;
    // The saved program is ASCII whatever the machine's code: its blocks end as eob says.
    rules.endOfBlock = EndOfBlockSequence(machine.Eob(), false);
    rules.dropEmpty = rules.filter.comments || rules.filter.spaces;
    return rules;
}

UploadSaveResult SaveUploadFile(const MachineConfig& machine, const QString& receivedPath,
                                const QString& permanentPath, const CodeTable& codeTable,
                                ReceivedEnd end)
{
    if (receivedPath.isEmpty()) {
        UploadSaveResult result;
        result.message = msg::NoUploadedFile;
        return result;
    }

    Fd in(::open(Native(receivedPath).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return Failed(kReceivedUnreadable, receivedPath, errno);
    qint64 left = st.st_size;
    switch (end) {
    case ReceivedEnd::AsIs: break;
    case ReceivedEnd::XmodemFill: left -= TrailingFill(in.get(), left); break;
    case ReceivedEnd::EndMarker: left -= std::min<qint64>(TrailingFill(in.get(), left), 1); break;
    }

    ReplacementFile out(permanentPath);
    if (const int error = out.Open(); error == kLinkRefused) {
        UploadSaveResult result;
        result.message = kPermanentUnopenable;
        result.failure = FileFailure{permanentPath, Text(kForeignLink), -EACCES};
        result.detail = QStringLiteral("%1 (%2)").arg(permanentPath, result.failure.reason);
        return result;
    } else if (error != 0) {
        return Failed(kPermanentUnopenable, permanentPath, error);
    }

    const bool eia = machine.IsEia();
    const EiaDecodeTable decode = EiaToAsciiTable(codeTable);
    int readError = 0;
    const BlockSource source = [&](char* buffer, qint64 room) -> qint64 {
        for (;;) {
            if (left <= 0)
                return 0;
            const ssize_t n = ::read(in.get(), buffer, static_cast<size_t>(std::min(room, left)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                readError = errno;
                return -1;
            }
            if (n == 0)
                return 0;
            left -= n;
            // Blank tape and tape delete leave nothing; read on rather than report an end.
            const qint64 kept = eia ? DecodeEia(buffer, n, decode) : n;
            if (kept > 0)
                return kept;
        }
    };
    const BlockSink sink = [&](const char* data, qint64 size) { return out.Write(data, size); };

    const StreamResult streamed = RebuildBlocks(UploadBlockRules(machine), source, sink);
    switch (streamed.status) {
    case StreamStatus::Done: break;
    case StreamStatus::ReadFailed: return Failed(kReceivedUnreadable, receivedPath, readError);
    case StreamStatus::WriteFailed: return Failed(kPermanentUnwritable, permanentPath, out.Error());
    case StreamStatus::OutOfMemory: {
        UploadSaveResult result;
        result.message = msg::FilterMemory;
        return result;
    }
    }
    if (const int error = out.Commit(); error != 0)
        return Failed(kPermanentUnwritable, permanentPath, error);

    UploadSaveResult result;
    result.ok = true;
    result.bytesWritten = streamed.bytesWritten;
    return result;
}

} // namespace tessel
