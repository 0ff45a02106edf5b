/*
 * Carries out the file side of a conversion. It reads the release-2 file whole, within a size
 * limit, and classifies it by whether it holds a machine. It writes the backup and the new file
 * through ReplaceFileContents, after checking that the target is a regular file or absent and
 * making sure its folder exists. WriteConversion runs the output check before the backup and the
 * backup before the write, and each step returns a text for the user when it fails. The backup
 * path is made by swapping the extension for .cfgbak, and the message builders give the window and
 * the command line the same wording.
 */
#include "tesselconv/ConversionFiles.h"

#include "tesselconv/BinaryConfigWriter.h"
#include "tesselconv/ConvertedMachine.h"
#include "common/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tesselconv {

namespace {

using tessel::ReplaceFileContents;
using tessel::ReplaceOptions;

// A device or pipe under that name would be replaced by a plain file, not written to; missing
// folders are made.
bool WriteFile(const QString& path, const QByteArray& bytes, QString* reason, const ReplaceOptions& options)
{
    const QFileInfo existing(path);
    // An existing path that is not a regular file is refused, for example a folder named
    // tessel.cfg. A link passes this check only when the options allow the link itself to be
    // replaced.
    if (existing.exists() && !existing.isFile() && !(existing.isSymLink() && options.replaceLink)) {
        *reason = QStringLiteral("not a file");
        return false;
    }
    const QString folder = existing.absolutePath();
    // mkpath also succeeds when the folder already exists, so this fails only when the folder
    // cannot be created.
    if (!QDir().mkpath(folder)) {
        *reason = QStringLiteral("the folder %1 could not be made").arg(folder);
        return false;
    }
    return ReplaceFileContents(path, bytes, reason, options);
}

const QString kBackupExtension = QStringLiteral(".cfgbak");

bool ReadWhole(const QString& path, QByteArray& bytes, QString* reason)
{
    const QFileInfo info(path);
    // A missing path passes this check and reaches open, which fails with the system's reason.
    if (info.exists() && !info.isFile()) {
        *reason = QStringLiteral("not a file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    bytes = file.readAll();
    // readAll reports no failure by itself. The device error is checked afterwards, so a read cut
    // short is not taken for a short file.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString ChangeExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character ends the stem, so a name like .profile keeps its whole
    // name and becomes .profile.cfgbak.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // The folder part of the path is kept as given. For example, /cfg/TESSEL.CFG with ".cfgbak"
    // gives the stem TESSEL and the result /cfg/TESSEL.cfgbak.
    return path.left(path.size() - name.size()) + stem + extension;
}

InputFile LoadRelease2File(const QString& path)
{
    InputFile input;
    // A larger file cannot be one: refused before a byte of it is read.
    if (const QFileInfo info(path); info.isFile() && info.size() > kMaxRelease2FileBytes) {
        input.status = InputStatus::Unreadable;
        return input;
    }
    QByteArray bytes;
    if (!ReadWhole(path, bytes, &input.reason)) {
        input.status = InputStatus::NotOpened;
        return input;
    }
    Release2Reading reading = ReadRelease2Bytes(bytes);
    if (!reading.readable) {
        input.status = InputStatus::Unreadable;
        return input;
    }
    // The first record is the terminal entry; a file without a second one, or whose every
    // machine is marked deleted, holds no machine.
    const std::vector<Release2Record>& records = reading.records;
    // The size test comes before begin() + 1 is formed. For example, two records whose second is
    // marked deleted give TooFewRecords.
    const bool anyMachine = records.size() > 1 && std::any_of(records.begin() + 1, records.end(), [](const Release2Record& r) {
        return r.capability != kDeletedCapability;
    });
    if (!anyMachine) {
        input.status = InputStatus::TooFewRecords;
        return input;
    }
    input.status = InputStatus::Read;
    input.records = std::move(reading.records);
    return input;
}

QString InputFailureText(const InputFile& input, const QString& path)
{
    switch (input.status) {
    case InputStatus::Read:
        return QString();
    case InputStatus::NotOpened:
        return QStringLiteral("The input file %1 could not be opened (%2).").arg(path, input.reason);
    case InputStatus::Unreadable:
        return ReadErrorText();
    case InputStatus::TooFewRecords:
        return QStringLiteral("The input file %1 holds no machine to convert. Nothing was converted.")
            .arg(path);
    }
    return QString();
}

QString ReadErrorText()
{
    return QStringLiteral("Error reading input file. Conversion can not be performed.");
}

QString BackupPathFor(const QString& outputPath)
{
    // The check ignores case, so old.CFGBAK also gets no backup path.
    if (outputPath.endsWith(kBackupExtension, Qt::CaseInsensitive))
        return QString();
    return ChangeExtension(outputPath, kBackupExtension);
}

QString BackupQuestion(const QString& outputPath)
{
    const QString name = QFileInfo(outputPath).fileName();
    const QString backup = BackupPathFor(outputPath);
    const QString backupName = backup.isEmpty() ? name + QStringLiteral("bak") : QFileInfo(backup).fileName();
    return QStringLiteral("File ") + name + QStringLiteral(" exists. Backup as ") + backupName
        + QStringLiteral(" before replacing the existing file?");
}

bool BackUpOutput(const QString& outputPath, QString* reason)
{
    const QString backup = BackupPathFor(outputPath);
    // For a .cfgbak output no copy is made, and this counts as success.
    if (backup.isEmpty())
        return true;
    QByteArray bytes;
    if (!ReadWhole(outputPath, bytes, reason))
        return false;
    // A new file with the original's permissions: a link planted under the backup's name is
    // replaced, never written through, and a private configuration keeps a private copy.
    ReplaceOptions copy;
    copy.replaceLink = true;
    copy.permissions = QFileInfo(outputPath).permissions();
    return WriteFile(backup, bytes, reason, copy);
}

bool WriteOutputFile(const QString& outputPath, const QByteArray& bytes, QString* reason)
{
    // Default options, unlike the backup's, which set replaceLink.
    return WriteFile(outputPath, bytes, reason, ReplaceOptions());
}

QString WriteFailureText(const QString& outputPath, const QString& reason)
{
    return QStringLiteral("The new file %1 could not be written (%2). A file of that name that was "
                          "there before is left as it was.").arg(outputPath, reason);
}

QString OutputRefusal(const QString& outputPath)
{
    const QFileInfo output(outputPath);
    // A missing path or a regular file gets no refusal.
    if (!output.exists() || output.isFile())
        return QString();
    return WriteFailureText(outputPath, QStringLiteral("not a file"));
}

QString BackupFailureText(const QString& backupPath, const QString& reason)
{
    return QStringLiteral("The backup %1 could not be written (%2). Nothing was converted.")
        .arg(backupPath, reason);
}

ConversionOutcome WriteConversion(const std::vector<Release2Record>& records,
                                  const QString& outputPath, bool keepBackup)
{
    ConversionOutcome outcome;
    // Checked before the backup, which would otherwise be blamed for the output's fault.
    outcome.failure = OutputRefusal(outputPath);
    if (!outcome.failure.isEmpty())
        return outcome;
    QString reason;
    // The backup is made only when asked for and when the output exists; a failed backup stops
    // before the output is touched.
    if (keepBackup && QFileInfo::exists(outputPath) && !BackUpOutput(outputPath, &reason)) {
        outcome.failure = BackupFailureText(BackupPathFor(outputPath), reason);
        return outcome;
    }
    const ConvertedTable table = ConvertRecords(records);
    if (!WriteOutputFile(outputPath, FormatBinaryConfig(table.machines), &reason)) {
        outcome.failure = WriteFailureText(outputPath, reason);
        return outcome;
    }
    outcome.written = true;
    // For example, 5 records with 1 skipped gives a count of 4.
    outcome.converted = int(records.size()) - table.skipped;
    return outcome;
}

bool BackupWouldReplaceInput(const QString& inputPath, const QString& outputPath)
{
    const QString backup = BackupPathFor(outputPath);
    // With no backup path, or no existing output, no backup is written, so nothing can clash with
    // the input.
    if (backup.isEmpty() || !QFileInfo::exists(outputPath))
        return false;
    // Canonical paths resolve links and relative parts. A missing file has an empty canonical
    // path, so a backup that does not exist yet never matches the input.
    const QString input = QFileInfo(inputPath).canonicalFilePath();
    return !input.isEmpty() && QFileInfo(backup).canonicalFilePath() == input;
}

QString BackupOverInputText(const QString& inputPath)
{
    return QStringLiteral("The backup would replace the input file %1. Nothing was converted; "
                          "choose another output file, or convert without a backup.").arg(inputPath);
}

QString ConvertedCountText(int converted)
{
    return QString::number(converted) + QStringLiteral(" entries were converted.");
}

} // namespace tesselconv
