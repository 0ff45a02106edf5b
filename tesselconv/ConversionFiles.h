#pragma once
// The file work of a conversion, shared by the window and the command line: reading the
// release-2 file, keeping a copy of the file about to be replaced, writing the new file.
// Nothing here shows anything; failures come back with a text for the user.

#include "tesselconv/Release2File.h"

#include <QString>
#include <vector>

namespace tesselconv {

enum class InputStatus {
    Read,            // at least two records: something to convert
    NotOpened,       // missing, no regular file, or not readable
    Unreadable,      // damaged: the conversion must not go on
    TooFewRecords,   // the first record alone (or none): no machine to convert
};

struct InputFile {
    InputStatus status = InputStatus::NotOpened;
    std::vector<Release2Record> records;
    QString reason;  // the system's reason when not opened
};

InputFile LoadRelease2File(const QString& path);

// The message for an input that cannot be converted (empty for InputStatus::Read).
QString InputFailureText(const InputFile& input, const QString& path);
// The message of a damaged release-2 file; the program ends after it.
QString ReadErrorText();

// `path` with the extension of its file name replaced by `extension` (".cfgbak"), or added
// when it has none. Only the last dot counts, whatever its case: a shop file may come from
// a DOS machine as TESSEL.CFG.
QString ChangeExtension(const QString& path, const QString& extension);

// The output path with its extension replaced by ".cfgbak"; empty when the output path
// already ends in ".cfgbak" (it is a backup itself, and no copy of it is kept).
QString BackupPathFor(const QString& outputPath);
// The question asked before an existing output is replaced.
QString BackupQuestion(const QString& outputPath);
// Copies the output file to its backup name, replacing an older backup only once the new
// copy is complete. The output itself stays where it is until the new one replaces it.
bool BackUpOutput(const QString& outputPath, QString* reason);

// Writes `bytes` to a new file beside `outputPath` and renames it over the old one only
// when all of it was written; makes the folder first when it is missing (the user's
// configuration folder on a first run).
bool WriteOutputFile(const QString& outputPath, const QByteArray& bytes, QString* reason);
QString WriteFailureText(const QString& outputPath, const QString& reason);
// The message for an output that exists and is no regular file (a folder, a pipe, a
// device), which no conversion can replace; empty for a file or a name not yet taken.
QString OutputRefusal(const QString& outputPath);
QString BackupFailureText(const QString& backupPath, const QString& reason);

struct ConversionOutcome {
    bool written = false;
    int converted = 0;   // records read minus those marked deleted
    QString failure;     // what went wrong, for the user; nothing was replaced
};

// Steps after the input was read: the output checked, the backup when asked for and the
// output exists, the mapping, the write. Each failure stops before anything of the old
// files is lost.
ConversionOutcome WriteConversion(const std::vector<Release2Record>& records,
                                  const QString& outputPath, bool keepBackup);

// True when keeping a backup of an existing `outputPath` would write it over `inputPath`
// (--input old.cfgbak --output old.cfg): the release-2 file would be gone.
bool BackupWouldReplaceInput(const QString& inputPath, const QString& outputPath);
QString BackupOverInputText(const QString& inputPath);

// "3 entries were converted."
QString ConvertedCountText(int converted);

} // namespace tesselconv
