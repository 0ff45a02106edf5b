#include "tessellink/TesselSearch.h"

#include <QDir>
#include <QFileInfo>

namespace tessellink {

namespace {

// A file that cannot be run is no program: the operator gets the box that says the DNC
// program was not found, not a silent failure to start it.
bool IsProgramFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

} // namespace

QString JoinInstallPath(const QString& installFolder, const QString& relativePath)
{
    QString path = installFolder;
    if (!path.endsWith(u'/') && !path.endsWith(u'\\'))
        path += path.contains(u'\\') ? u'\\' : u'/';
    return path + relativePath;
}

std::optional<QString> FindTesselProgram(const InstallStore& store, const QString& launcherFolder)
{
    for (const InstallRow& row : kInstallRows) {
        const std::optional<QString> folder =
            store.ReadText(QString::fromUtf16(row.key), QString::fromUtf16(row.valueName));
        // An empty value names no folder; joined it would point at the root of the disk.
        if (!folder || folder->isEmpty())
            continue;
        const QString program = JoinInstallPath(*folder, QString::fromUtf16(row.relativePath));
        if (IsProgramFile(program))
            return program;
    }
    if (!launcherFolder.isEmpty()) {
        const QString program = QDir(launcherFolder).filePath(kProgramBesideLauncher.toString());
        if (IsProgramFile(program))
            return program;
    }
    return std::nullopt;
}

} // namespace tessellink
