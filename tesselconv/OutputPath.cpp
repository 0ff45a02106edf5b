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

bool InstalledUnderSystemPrefix(const QString& folder)
{
    for (const char* prefix : {"/usr", "/opt"}) {
        if (folder == QLatin1String(prefix) || folder.startsWith(QLatin1String(prefix) + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString DefaultOutputPath(const QString& programPath, const QString& userFolder)
{
    const QString folder = QFileInfo(programPath).absolutePath();
    const QString user = userFolder.isEmpty() ? UserConfigFolder() : userFolder;
    // A packaged program's folder belongs to the package manager, root's run included.
    if (InstalledUnderSystemPrefix(folder) && !user.isEmpty())
        return ChooseOutputPath(folder + QLatin1Char('/') + QLatin1String(kOutputFileName), false, false, user);
    return TesselFilePath(programPath, QLatin1String(kOutputFileName), user);
}

QString TesselFilePath(const QString& programPath, const QString& fileName, const QString& userFolder)
{
    const QString folder = QFileInfo(programPath).absolutePath();
    const QString beside = folder + QLatin1Char('/') + fileName;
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
