#pragma once
// Files that live beside the program and are named after it (tessel.tesselcfg, tessel.cfg,
// tessel.lan, tessel.hlp, tessel.ports).
//
// A shop PC often runs the program from a folder the operator may not write to. So a file is
// taken beside the executable when it is already there or when that folder is writable;
// otherwise it lives in the user's configuration folder (~/.config/tessel/).

#include <QString>

namespace tessel {

// Full path of the running executable (QCoreApplication's view of it).
QString ProgramPath();

// The user's configuration folder for Tessel (~/.config/tessel, following XDG_CONFIG_HOME).
// Not created here; WithFolderFor creates it on demand.
QString UserConfigFolder();

// `programPath` with its extension replaced by `extension` (".lan"): a name without a dot
// just gets the extension appended. Only the last path component is looked at.
QString ChangeFileExt(const QString& path, const QString& extension);

// Where the file named after `programPath` with `extension` is used:
//   beside the program when it exists there or that folder is writable,
//   else in `userFolder` under the same file name.
// `userFolder` empty means UserConfigFolder().
QString BesideProgram(const QString& programPath, const QString& extension,
                      const QString& userFolder = QString());

// A file that ships with the program (help, language): where BesideProgram puts it when it
// is there; else, for a program installed under a prefix (<prefix>/bin/tessel), the copy in
// <prefix>/share/tessel/ when that exists; else BesideProgram's choice.
QString ShippedFile(const QString& programPath, const QString& extension,
                    const QString& userFolder = QString());

// <prefix>/share/tessel/<name> for a program at <prefix>/bin/<program>.
QString SharedDataPath(const QString& programPath, const QString& fileName);

// The choice itself, on what the caller found out about the folder beside the program.
QString ChooseProgramFile(const QString& besidePath, bool existsBeside, bool folderWritable,
                          const QString& userFolder);

// Makes sure the folder that holds `filePath` exists (for the user folder case).
// Returns false when it cannot be created.
[[nodiscard]] bool MakeFolderFor(const QString& filePath);

} // namespace tessel
