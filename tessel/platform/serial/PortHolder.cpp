#include "tessel/platform/serial/PortHolder.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tessel {

namespace {

struct FileId {
    unsigned major = 0;
    unsigned minor = 0;
    quint64 inode = 0;
};

// "MAJ:MIN:INODE": the device in hex, the inode in decimal.
std::optional<FileId> ParseFileId(const QByteArray& token)
{
    const QList<QByteArray> parts = token.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    bool majorOk = false, minorOk = false, inodeOk = false;
    FileId id{parts[0].toUInt(&majorOk, 16), parts[1].toUInt(&minorOk, 16), parts[2].toULongLong(&inodeOk, 10)};
    if (!majorOk || !minorOk || !inodeOk)
        return std::nullopt;
    return id;
}

QString ProgramOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

std::optional<PortHolder> HolderOf(const struct stat& file)
{
    // /proc/locks reports a size of 0: read to its end rather than by its size.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<qint64> pid = FlockHolderPid(locks.readAll(), major(file.st_dev), minor(file.st_dev),
                                                     quint64(file.st_ino));
    if (!pid)
        return std::nullopt;
    return PortHolder{*pid, ProgramOf(*pid)};
}

} // namespace

std::optional<qint64> FlockHolderPid(const QByteArray& locks, unsigned major, unsigned minor, quint64 inode)
{
    for (const QByteArray& line : locks.split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 12345 00:1a:3 0 EOF"; a waiter's is "1: -> FLOCK ...".
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        for (qsizetype i = 2; i < fields.size(); ++i) {
            const std::optional<FileId> id = ParseFileId(fields[i]);
            if (!id)
                continue;
            bool pidOk = false;
            const qint64 pid = fields[i - 1].toLongLong(&pidOk);
            if (pidOk && pid > 0 && id->major == major && id->minor == minor && id->inode == inode)
                return pid;
            break;
        }
    }
    return std::nullopt;
}

std::optional<PortHolder> FindFlockHolder(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return std::nullopt;
    return HolderOf(file);
}

std::optional<PortHolder> FindFlockHolder(const QString& path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return std::nullopt;
    return HolderOf(file);
}

} // namespace tessel
