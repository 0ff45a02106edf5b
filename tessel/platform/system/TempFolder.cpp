#include "tessel/platform/system/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace tessel {

namespace {

// One folder per process; the owner removes it (QTemporaryDir creates it with mode 0700).
std::unique_ptr<QTemporaryDir>& Folder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

QString FormName(const QString& prefix, unsigned number)
{
    return QStringLiteral("%1%2.tmp").arg(prefix).arg(number, 4, 16, QLatin1Char('0'));
}

// Sessions on several threads may ask for their first temporary file at once.
std::mutex& FolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

QString PrivateTempFolder()
{
    const std::lock_guard<std::mutex> lock(FolderMutex());
    auto& folder = Folder();
    if (!folder) {
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tessel-XXXXXX"));
        if (!made->isValid())
            return QString();
        folder = std::move(made);
    }
    return folder->path();
}

QString TempFileName(const QString& prefix, unsigned unique)
{
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return QString();
    if (unique != 0)
        return folder + QLatin1Char('/') + FormName(prefix, unique & 0xFFFFu);

    // Like the system call: count up from 1 until a name is free and create it exclusively.
    for (unsigned number = 1; number <= 0xFFFFu; ++number) {
        const QString path = folder + QLatin1Char('/') + FormName(prefix, number);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!file.exists())
            return QString(); // not a name clash: the folder itself is the problem
    }
    return QString();
}

void RemovePrivateTempFolder()
{
    const std::lock_guard<std::mutex> lock(FolderMutex());
    Folder().reset();
}

} // namespace tessel
