#include "tessel/platform/system/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace tessel {

QString ProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

QString UserConfigFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/tessel");
}

QString ChangeFileExt(const QString& path, const QString& extension)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash && dot > slash + 1)
        return path.left(dot) + extension;
    return path + extension;
}

static bool FolderWritable(const QString& folder)
{
    // access() asks the kernel, which knows about read-only mounts and ACLs.
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    return ::access(native.constData(), W_OK | X_OK) == 0;
}

QString BesideProgram(const QString& programPath, const QString& extension,
                      const QString& userFolder)
{
    const QString beside = ChangeFileExt(programPath, extension);
    const QFileInfo info(beside);
    const bool exists = info.exists();
    const bool writable = exists || FolderWritable(info.absolutePath());
    return ChooseProgramFile(beside, exists, writable,
                             userFolder.isEmpty() ? UserConfigFolder() : userFolder);
}

QString SharedDataPath(const QString& programPath, const QString& fileName)
{
    const QString bin = QFileInfo(programPath).absolutePath();
    return QDir::cleanPath(bin + QStringLiteral("/../share/tessel/") + fileName);
}

QString ShippedFile(const QString& programPath, const QString& extension,
                    const QString& userFolder)
{
    const QString chosen = BesideProgram(programPath, extension, userFolder);
    if (QFileInfo::exists(chosen))
        return chosen;
    const QString shared = SharedDataPath(programPath, QFileInfo(ChangeFileExt(programPath, extension)).fileName());
    return QFileInfo::exists(shared) ? shared : chosen;
}

QString ChooseProgramFile(const QString& besidePath, bool existsBeside, bool folderWritable,
                          const QString& userFolder)
{
    if (existsBeside || folderWritable || userFolder.isEmpty())
        return besidePath;
    return userFolder + QLatin1Char('/') + QFileInfo(besidePath).fileName();
}

bool MakeFolderFor(const QString& filePath)
{
    return QDir().mkpath(QFileInfo(filePath).absolutePath());
}

} // namespace tessel
