#include "tesseld/ServiceToken.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

constexpr int kTokenBytes = 32;

// The token is also the login cookie's value: only what a cookie's value may hold.
bool CookieSafe(const QString& token)
{
    return std::all_of(token.begin(), token.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u > 0x20 && u < 0x7F && u != u'"' && u != u',' && u != u';' && u != u'\\';
    });
}

QString Reason(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

ServiceToken Read(const QString& path, int fd)
{
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return {QString(), Reason(path, errno)};
    if (!S_ISREG(facts.st_mode))
        return {QString(), path + QStringLiteral(": not a file")};
    if ((facts.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return {QString(), Reason(path, errno)};
    QByteArray text(256, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    if (got < 0)
        return {QString(), Reason(path, errno)};
    text.truncate(got);
    const QString token = QString::fromLatin1(text).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (token.size() < 16)
        return {QString(), path + QStringLiteral(": the token in it is too short (16 characters at least)")};
    if (!CookieSafe(token))
        return {QString(), path + QStringLiteral(": the token in it may hold only visible ASCII characters, without "
                                                 "spaces, quotes, commas, semicolons or backslashes")};
    return {token, QString()};
}

ServiceToken Make(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            return {QString(), folder + QStringLiteral(": cannot be made")};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return {QString(), Reason(path, errno)};
    quint32 words[kTokenBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words), kTokenBytes).toHex();
    const QByteArray line = token + '\n';
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(path).constData());
        return {QString(), Reason(path, error)};
    }
    return {QString::fromLatin1(token), QString()};
}

} // namespace

ServiceToken LoadOrMakeToken(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        ServiceToken token = Read(path, fd);
        ::close(fd);
        return token;
    }
    if (errno != ENOENT)
        return {QString(), Reason(path, errno)};
    return Make(path);
}

QString DefaultTokenPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tessel/tesseld.token"));
}

} // namespace tessel
