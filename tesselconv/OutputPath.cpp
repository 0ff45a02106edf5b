#include "tesselconv/OutputPath.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace tesselconv {

QString UserConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/tessel");
}

QString DefaultOutputPath(const QString& programPath, const QString& userFolder)
{
    const QString folder = QFileInfo(programPath).absolutePath();
    const QString beside = folder + QLatin1Char('/') + QLatin1String(kOutputFileName);
    // access() asks the kernel, which knows about read-only mounts and ACLs.
    const bool writable = ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
    return ChooseOutputPath(beside, QFileInfo::exists(beside), writable,
                            userFolder.isEmpty() ? UserConfigFolder() : userFolder);
}

QString ChooseOutputPath(const QString& besidePath, bool existsBeside, bool folderWritable,
                         const QString& userFolder)
{
    if (existsBeside || folderWritable || userFolder.isEmpty())
        return besidePath;
    return userFolder + QLatin1Char('/') + QFileInfo(besidePath).fileName();
}

} // namespace tesselconv
