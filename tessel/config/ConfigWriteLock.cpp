#include "tessel/config/ConfigWriteLock.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessel {

namespace {

// Another Tessel holds it for one small write; a folder held longer is a stuck process.
constexpr int kAttempts = 50;
constexpr int kAttemptMs = 100;

QString ReasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ConfigWriteLock::ConfigWriteLock(const QString& configPath)
{
    // A configuration kept as a link is written at its target: lock the target's folder.
    const QFileInfo info(configPath);
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = ReasonOf(errno);
        return;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without locks (some network mounts): write as before.
            held = errno == ENOLCK || errno == EOPNOTSUPP;
            reason = ReasonOf(errno);
            return;
        }
        QThread::msleep(kAttemptMs);
    }
    reason = QStringLiteral("another Tessel is writing the configuration");
}

ConfigWriteLock::~ConfigWriteLock()
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace tessel
