#pragma once
// Where the converted file goes unless the user names another: tessel.cfg where Tessel
// looks for it. Tessel and tesselconv are installed in one folder, and Tessel keeps its
// files beside its program when that folder is writable (or already holds the file), else
// in the user's configuration folder.

#include <QString>

namespace tesselconv {

inline constexpr char kOutputFileName[] = "tessel.cfg";

// The user's configuration folder Tessel falls back to (~/.config/tessel, following
// XDG_CONFIG_HOME).
QString UserConfigFolder();

// True for a folder under /usr or /opt, where a package puts the program.
bool InstalledUnderSystemPrefix(const QString& folder);

// tessel.cfg beside `programPath` when it is already there or that folder is writable,
// otherwise in `userFolder` (empty: UserConfigFolder()). Never beside a program installed
// under a system prefix.
QString DefaultOutputPath(const QString& programPath, const QString& userFolder = QString());

// Where Tessel, installed beside `programPath`, keeps its file `fileName`: beside its
// program when the file is there or that folder is writable, else in `userFolder` (empty:
// UserConfigFolder()). Tessel chooses so for each of its files on its own.
QString TesselFilePath(const QString& programPath, const QString& fileName,
                       const QString& userFolder = QString());

// The choice itself, on what the caller found out about the program's folder.
QString ChooseOutputPath(const QString& besidePath, bool existsBeside, bool folderWritable,
                         const QString& userFolder);

} // namespace tesselconv
