#pragma once
// The configuration files: the text file Tessel reads and writes, and the binary file
// tesselconv writes and Tessel only reads. Both fill a MachineTable.
//
// Keeping the operator's file: a text reading that stopped early (a key it does not know,
// more sections than the table holds) did not take the rest of the file, so the next write
// would lose it. The reader notes that in a ConfigFileState; the caller keeps one state
// per configuration file (the main window holds it as a member) and passes it to both the
// reader and the writer, and the writer then copies the file to "<file>.bak" before it
// replaces it. Example:
//     ConfigFileState configState;                    // member of the main window
//     ReadConfigFile(configPath, table, reporter, &configState);
//     ...
//     int n = WriteConfigFile(configPath, table, &configState, &reason);

#include "tessel/config/CaretText.h"
#include "tessel/config/ConfigReporter.h"
#include "tessel/config/MachineConfig.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace tessel {

// The key table: fixed order, index 0-22, each key with its '='.
enum class ConfigKey : int {
    Cap, DirDn, DirUp, ExtDn, ExtUp, PortSpeed, Bits, ShakeProto, Delays, EobCc,
    FSpecDn, FSpecUp, Leader, FilterDn, FilterUp,
    Action0, Action1, Action2, Action3, Action4, Action5, Action6, Action7,
};
constexpr int kConfigKeyCount = 23;
inline constexpr std::array<const char*, kConfigKeyCount> kConfigKeys = {
    "CAP=", "DIRDN=", "DIRUP=", "EXTDN=", "EXTUP=", "PORTSPEED=", "BITS=", "SHAKEPROTO=",
    "DELAYS=", "EOBCC=", "FSPECDN=", "FSPECUP=", "LEADER=", "FILTERDN=", "FILTERUP=",
    "ACTION0=", "ACTION1=", "ACTION2=", "ACTION3=", "ACTION4=", "ACTION5=", "ACTION6=", "ACTION7=",
};

inline constexpr char kConfigHeader[] = "Tessel Configuration File - Do Not Edit";
constexpr char kBinaryConfigMarker = 'M';
constexpr int kMaxBinaryStringLength = 60;
constexpr int kMaxNumberListValues = 5;
// ReadBinaryConfigFile: the file cannot be opened or is no binary configuration file.
constexpr int kConfigNotOpened = -1;
// ReadBinaryConfigFile: the file is damaged (after ConfigReadFailed returned).
constexpr int kConfigUnreadable = -2;

// What the caller keeps between reading and writing one configuration file.
struct ConfigFileState {
    // The file the next write replaces holds what the table does not: copy it to
    // "<file>.bak" first. Set by a text reading that stopped before the end of the file
    // and by a binary reading; cleared by a successful WriteConfigFile.
    bool backupBeforeWrite = false;
    // The file's bytes as this program last read or wrote them (empty: there was no file).
    // Another Tessel on the same file may have saved since: the next write compares and
    // refuses rather than drop that one's machines. Unset: nothing to compare with.
    std::optional<QByteArray> known;
};

// WriteConfigFile: the file is no longer the one `state` knows; nothing was written.
constexpr int kConfigChangedSinceRead = -2;

// Reads a text configuration file into table.machines and sets table.machineCount.
// Returns the number of sections read (at most kMachineSlots); `state` then knows the file's
// bytes (or that there is no file). Returns 0, table untouched,
// when the file cannot be opened, is no regular file (a device or FIFO would never end) or
// is a binary file (first byte 'M'); a file without a
// section gives 0 with machineCount 0. Each section header resets its record first.
// Wrong value counts, values out of range (replaced by the new-machine defaults; a port
// number is kept), a section without PORTSPEED or BITS and surplus sections report
// ReportConfigDamaged once per reading.
[[nodiscard]] int ReadConfigFile(const QString& path, MachineTable& table, ConfigReporter& reporter,
                   ConfigFileState* state = nullptr);
// The bytes of the configuration file at `path`: empty when there is none, unset when it
// cannot be read or is no regular file (a device or FIFO would be read for ever).
std::optional<QByteArray> ReadConfigFileBytes(const QString& path);
// The same reading on the file's bytes (tests, fuzzing); 0 for bytes starting with 'M'.
[[nodiscard]] int ReadConfigBytes(const QByteArray& bytes, MachineTable& table, ConfigReporter& reporter,
                    ConfigFileState* state = nullptr);

// Writes records 0 to machineCount-1 whose capability is not '?' as a text configuration
// file (CR LF lines). The file is replaced atomically: on any failure the old file is left
// as it was and -1 is returned, with the system's reason in *errorText. A raw text (name,
// folders, extensions) holding a CR or LF is refused the same way, since the line would
// break the file, and so is a negative machineCount (a table whose count was lost would
// empty the file). When `state` knows the file and it changed since (another Tessel saved
// it), nothing is written and kConfigChangedSinceRead is returned; the check and the write
// are made under a ConfigWriteLock. Returns machineCount (at most kMachineSlots) on success
// and `state` then knows the new file. Shows no message.
[[nodiscard]] int WriteConfigFile(const QString& path, const MachineTable& table,
                    ConfigFileState* state = nullptr, QString* errorText = nullptr);
// The file's bytes as WriteConfigFile writes them.
QByteArray FormatConfigFile(const MachineTable& table);

// Writes the default file (header and the terminal entry) over `path`. An existing file
// there is first copied to "<file>.bak", so a file that yielded no section is kept.
// Returns false, with the reason, when the copy or the write fails.
[[nodiscard]] bool WriteDefaultConfigFile(const QString& path, QString* errorText = nullptr);
// The default file's bytes.
QByteArray DefaultConfigFileBytes();

// Copies the file at `path` to "<path>.bak", replacing an older copy. True when copied or
// when there is no file to copy.
[[nodiscard]] bool BackUpConfigFile(const QString& path, QString* errorText = nullptr);
QString ConfigBackupPath(const QString& path);

// Reads a binary configuration file into table.machines and sets table.machineCount.
// Returns the number of records (at most kMachineSlots; a marker alone gives 0).
// Returns kConfigNotOpened with machineCount 0 when the file cannot be opened, is no regular
// file or does not start with the marker 'M'. A string length outside 0-60, or a file ending inside a record,
// calls reporter.ConfigReadFailed() and returns kConfigUnreadable with machineCount 0.
// When records were read and `state` is given, the next WriteConfigFile keeps a copy of
// the file it replaces: with -c that is the binary file itself, otherwise a text file
// that yielded no section.
[[nodiscard]] int ReadBinaryConfigFile(const QString& path, MachineTable& table, ConfigReporter& reporter,
                         ConfigFileState* state = nullptr);
[[nodiscard]] int ReadBinaryConfigBytes(const QByteArray& bytes, MachineTable& table, ConfigReporter& reporter);
// A binary file's bytes for the given records (tests and tools; tesselconv has its own).
QByteArray FormatBinaryConfig(const MachineTable& table);

// Splits a comma list into at most five integers (missing or invalid ones 0).
// Returns the number of values taken minus one: "1,4800" gives 1, "0" gives 0.
[[nodiscard]] int ParseNumberList(const QByteArray& text, std::array<int32_t, kMaxNumberListValues>& values);

// The settings of a machine added in the machine list: COM2, 4800 baud, 8 data bits,
// 1 stop bit, extensions ".ncc", capability 'D', everything else 0 or empty.
// Also the source of the replacements for values out of range.
MachineConfig NewMachineConfig();
// The terminal entry of the default file: capability 'T', COM1, 4800, 8, 1.
MachineConfig DefaultTerminalEntry();

} // namespace tessel
