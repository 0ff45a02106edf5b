#include "common/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

constexpr int kTempAttempts = 100;

mode_t ModeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

bool Fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

bool FailErrno(QString* errorText, int error)
{
    return Fail(errorText, QString::fromLocal8Bit(std::strerror(error)));
}

bool WriteAll(int fd, const QByteArray& bytes, int& error)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* errorText,
                         const ReplaceOptions& options)
{
    QString target = path;
    const QFileInfo named(path);
    if (named.isSymLink() && !options.replaceLink)
        target = named.symLinkTarget();   // absolute: the file the link names
    const QByteArray native = QFile::encodeName(target);

    struct stat old {};
    const bool hadFile = ::lstat(native.constData(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode) && !(S_ISLNK(old.st_mode) && options.replaceLink))
        return Fail(errorText, QStringLiteral("%1 is not a regular file").arg(target));

    // The mode the new file gets: the one asked for, else the old file's. A copy of a private
    // file is made private from the start and never readable by others, not even for a moment;
    // a file new to the folder gets the usual mode (the umask applies).
    std::optional<mode_t> mode;
    if (options.permissions)
        mode = ModeOf(*options.permissions);
    else if (hadFile && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;

    // The new file is made beside the old one, so the rename never crosses a file system.
    const QFileInfo info(target);
    const QString base = QDir(info.absolutePath()).filePath(
        QStringLiteral(".%1.new%2-").arg(info.fileName()).arg(::getpid()));
    QByteArray temp;
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < kTempAttempts && fd < 0 && error == EEXIST; ++attempt) {
        temp = QFile::encodeName(base + QString::number(attempt));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
        if (fd < 0)
            error = errno;
    }
    if (fd < 0)
        return FailErrno(errorText, error);

    bool done = !mode || ::fchmod(fd, *mode) == 0;
    if (!done)
        error = errno;
    done = done && WriteAll(fd, bytes, error);
    // A disk that fills while the data is written back says so here at the latest.
    if (done && ::fsync(fd) != 0) {
        error = errno;
        done = false;
    }
    if (::close(fd) != 0 && done) {
        error = errno;
        done = false;
    }
    if (done && ::rename(temp.constData(), native.constData()) != 0) {
        error = errno;
        done = false;
    }
    if (!done) {
        ::unlink(temp.constData());
        return FailErrno(errorText, error);
    }
    return true;
}

} // namespace tessel
