#include "tessel/history/HistoryLocation.h"

#include "tessel/platform/system/ProgramFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace tessel {

QString UserDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/tessel");
}

QString HistoryFilePath(const QString& programPath, const QString& dataFolder)
{
    const QString beside = ChangeFileExt(programPath, QStringLiteral(".history.sqlite"));
    const QFileInfo info(beside);
    // access() asks the kernel, which knows read-only mounts and ACLs.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (info.exists() || ::access(folder.constData(), W_OK | X_OK) == 0)
        return beside;
    const QString folderForUser = dataFolder.isEmpty() ? UserDataFolder() : dataFolder;
    return folderForUser.isEmpty() ? beside : folderForUser + QStringLiteral("/history.sqlite");
}

} // namespace tessel
