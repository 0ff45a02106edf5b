#include "tessel/transfer/DownloadPreparation.h"

#include "tessel/transfer/FileRead.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the error a delayed write may only show here.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes all of data; false with errno on failure (errno 0: the write stopped short).
bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, static_cast<size_t>(size));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0) {
            errno = 0;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

PreparationResult& FileFailed(PreparationResult& result, const Message& message, const QString& file, int error)
{
    result.ok = false;
    result.message = message;
    result.failure = FileFailureFromErrno(file, error);
    result.detail = QStringLiteral("%1 (%2)").arg(file, result.failure.reason);
    return result;
}

PreparationResult& OutOfMemory(PreparationResult& result)
{
    result.ok = false;
    result.message = msg::FilterMemory;
    return result;
}

// Enough to hold the first line of any program worth looking at.
constexpr qint64 kStartProbeSize = 4096;

// Reads the start of the program (up to its first line end or kStartProbeSize bytes);
// false with errno on a read failure.
bool ReadStart(int fd, QByteArray& start)
{
    start.resize(kStartProbeSize);
    qint64 got = 0;
    while (got < kStartProbeSize) {
        const qint64 n = ReadSome(fd, start.data() + got, kStartProbeSize - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
        if (QByteArrayView(start.constData(), got).contains('\n'))
            break;
    }
    start.resize(got);
    return true;
}

// NULs in one half of the bytes and none in the other: two-byte characters of which one
// byte is zero, as UTF-16 stores plain text. A NUL leader has NULs in both halves.
bool AlternatesNul(QByteArrayView line)
{
    if (line.size() < 2)
        return false;
    bool evenNul = true, evenChar = true, oddNul = true, oddChar = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool nul = line[i] == '\0';
        bool& isNul = (i % 2 == 0) ? evenNul : oddNul;
        bool& isChar = (i % 2 == 0) ? evenChar : oddChar;
        isNul = isNul && nul;
        isChar = isChar && !nul;
    }
    return (evenNul && oddChar) || (oddNul && evenChar);
}

} // namespace

ProgramText ProgramTextOf(const QByteArray& start)
{
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        return ProgramText::Utf16;
    if (start.startsWith("\xEF\xBB\xBF"))
        return ProgramText::Utf8Bom;
    const qsizetype end = start.indexOf('\n');
    if (AlternatesNul(QByteArrayView(start).first(end < 0 ? start.size() : end)))
        return ProgramText::Utf16;
    return ProgramText::Plain;
}

BlockRules DownloadBlockRules(const MachineConfig& machine, qint32 startBlock, const CodeTable& codeTable)
{
    BlockRules rules;
    rules.filter.nulls = machine.downNulls != 0;
    rules.filter.spaces = machine.downSpaces != 0;
    rules.filter.comments = machine.downComments != 0;
    rules.filter.chars = machine.downFilterChars;
    rules.endOfBlock = EndOfBlockSequence(machine.Eob(), machine.IsEia());
    rules.outputCode = machine.IsEia() ? &codeTable : nullptr;
    // On a download only the comment filter empties blocks worth dropping.
    rules.dropEmpty = rules.filter.comments;
    rules.firstLine = startBlock;
    return rules;
}

QByteArray ConvertPrefix(const QByteArray& prefix, const MachineConfig& machine, const CodeTable& codeTable)
{
    QByteArray converted = prefix;
    switch (machine.Eob()) {
    case EndOfBlock::Cr:
        converted.removeIf([](char c) { return c == '\n'; });
        break;
    case EndOfBlock::Lf:
        converted.removeIf([](char c) { return c == '\r'; });
        break;
    case EndOfBlock::CrLf:
        break;
    }
    if (machine.IsEia()) {
        for (char& c : converted)
            c = static_cast<char>(codeTable[static_cast<unsigned char>(c)]);
    }
    return converted;
}

char DownloadEolChar(const MachineConfig& machine, const CodeTable& codeTable)
{
    // An EIA machine's blocks always end in the code of CR, whatever eob says.
    if (machine.IsEia())
        return static_cast<char>(codeTable['\r']);
    return machine.Eob() == EndOfBlock::Cr ? '\r' : '\n';
}

PreparationResult PrepareDownloadFile(const MachineConfig& machine, const QString& sourcePath,
                                      const QString& preparedPath, const RestartSettings& restart,
                                      const CodeTable& codeTable)
{
    PreparationResult result;

    Fd source(::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        return FileFailed(result, kSourceUnreadable, sourcePath, errno);
    // A UTF-16 file would go out with a NUL after every character, which the control takes
    // for garbage; a UTF-8 mark is never program data and controls reject it.
    QByteArray start;
    if (!ReadStart(source.get(), start))
        return FileFailed(result, kSourceUnreadable, sourcePath, errno);
    switch (ProgramTextOf(start)) {
    case ProgramText::Utf16:
        result.ok = false;
        result.message = kSourceUtf16;
        result.detail = sourcePath;
        return result;
    case ProgramText::Utf8Bom:
        start.remove(0, 3);
        break;
    case ProgramText::Plain:
        break;
    }
    Fd prepared(::open(QFile::encodeName(preparedPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                       S_IRUSR | S_IWUSR));
    if (prepared.get() < 0)
        return FileFailed(result, kPreparedUnwritable, preparedPath, errno);

    auto put = [&](const char* data, qint64 size) {
        if (!WriteAll(prepared.get(), data, size))
            return false;
        result.charsTotal += size;
        return true;
    };
    const QByteArray tape(qMax<qint64>(0, machine.leaderFeet) * kLeaderBytesPerFoot, '\0');

    if (machine.punchLeader && !put(tape.constData(), tape.size()))
        return FileFailed(result, kPreparedUnwritable, preparedPath, errno);
    if (!restart.downloadPrefix.isEmpty()) {
        const QByteArray prefix = ConvertPrefix(restart.downloadPrefix, machine, codeTable);
        if (!put(prefix.constData(), prefix.size()))
            return FileFailed(result, kPreparedUnwritable, preparedPath, errno);
    }

    int readError = 0;
    int writeError = 0;
    qsizetype startServed = 0;
    const BlockSource read = [&](char* buffer, qint64 room) {
        if (startServed < start.size()) {
            const qint64 n = qMin<qint64>(room, start.size() - startServed);
            std::memcpy(buffer, start.constData() + startServed, size_t(n));
            startServed += n;
            return n;
        }
        const qint64 got = ReadSome(source.get(), buffer, room);
        if (got < 0)
            readError = errno;
        return got;
    };
    const BlockSink write = [&](const char* data, qint64 size) {
        if (put(data, size))
            return true;
        writeError = errno;
        return false;
    };
    const StreamResult blocks =
        RebuildBlocks(DownloadBlockRules(machine, restart.startBlock, codeTable), read, write);
    result.sourceLines = blocks.lines;
    switch (blocks.status) {
    case StreamStatus::Done:
        break;
    case StreamStatus::ReadFailed:
        return FileFailed(result, kSourceUnreadable, sourcePath, readError);
    case StreamStatus::WriteFailed:
        return FileFailed(result, kPreparedUnwritable, preparedPath, writeError);
    case StreamStatus::OutOfMemory:
        return OutOfMemory(result);
    }

    if (machine.punchTrailer && !put(tape.constData(), tape.size()))
        return FileFailed(result, kPreparedUnwritable, preparedPath, errno);
    if (!prepared.Close())
        return FileFailed(result, kPreparedUnwritable, preparedPath, errno);

    result.eolChar = DownloadEolChar(machine, codeTable);
    result.ok = true;
    return result;
}

} // namespace tessel
