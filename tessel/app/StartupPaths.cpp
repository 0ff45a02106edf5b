#include "tessel/app/StartupPaths.h"

#include "tessel/platform/system/ProgramFiles.h"

namespace tessel {

StartupPaths DeriveStartupPaths(const QString& programPath, const QString& cmdLineConfig,
                                const QString& userFolder)
{
    StartupPaths paths;
    if (!cmdLineConfig.isEmpty()) {
        paths.configPath = cmdLineConfig;
        paths.binaryConfigPath = cmdLineConfig;
    } else {
        paths.binaryConfigPath = BesideProgram(programPath, QStringLiteral(".cfg"), userFolder);
        paths.configPath = BesideProgram(programPath, QStringLiteral(".tesselcfg"), userFolder);
    }
    paths.translationPath = ChangeFileExt(paths.configPath, QStringLiteral(".xlt"));
    paths.helpPath = ShippedFile(programPath, QStringLiteral(".hlp"), userFolder);
    paths.languagePath = ShippedFile(programPath, QStringLiteral(".lan"), userFolder);
    paths.presetsPath = ShippedFile(programPath, QStringLiteral(".presets"), userFolder);
    return paths;
}

} // namespace tessel
