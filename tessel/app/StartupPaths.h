#pragma once
// The files Tessel derives at start-up from its own path and the -c option.

#include <QString>

namespace tessel {

struct StartupPaths {
    QString configPath;         // text configuration file (.tesselcfg)
    QString binaryConfigPath;   // binary configuration file (.cfg)
    QString translationPath;    // EIA translation file: configPath with .xlt
    QString helpPath;           // help file (.hlp)
    QString languagePath;       // language file (.lan)
    QString presetsPath;        // control presets (.presets)
};

// -c names both configuration files. Otherwise each file is named after the program and
// lies beside it, or in `userFolder` when the program's folder is not writable and the file
// is not already there (empty: the user's configuration folder). The help, language and presets
// files ship with the program: an installed one finds them in <prefix>/share/tessel/.
StartupPaths DeriveStartupPaths(const QString& programPath, const QString& cmdLineConfig,
                                const QString& userFolder = QString());

} // namespace tessel
