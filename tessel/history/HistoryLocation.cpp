#include "tessel/history/HistoryLocation.h"

#include "tessel/platform/system/ProgramFiles.h"

#include <QStandardPaths>

namespace tessel {

QString UserDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/tessel");
}

QString HistoryFilePath(const QString& dataFolder)
{
    const QString folder = dataFolder.isEmpty() ? UserDataFolder() : dataFolder;
    // No home folder: no history, which the opening then reports.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/history.sqlite");
}

QString EarlierHistoryFilePath(const QString& programPath)
{
    return ChangeFileExt(programPath, QStringLiteral(".history.sqlite"));
}

} // namespace tessel
