// Writing the text configuration file, and the default file of a first start.
#include "tessel/config/ConfigFile.h"
#include "tessel/config/ConfigWriteLock.h"
#include "common/FileReplace.h"

#include <algorithm>

namespace tessel {

namespace {

const QByteArray kLineEnd("\r\n");

void Line(QByteArray& out, ConfigKey key, const QByteArray& value)
{
    out.append(kConfigKeys[int(key)]).append(value).append(kLineEnd);
}

void OptionalLine(QByteArray& out, ConfigKey key, const QByteArray& value)
{
    if (!value.isEmpty())
        Line(out, key, value);
}

QByteArray List(std::initializer_list<long long> values)
{
    QByteArray text;
    for (long long v : values) {
        if (!text.isEmpty())
            text.append(',');
        text.append(QByteArray::number(v));
    }
    return text;
}

void AppendSection(QByteArray& out, const MachineConfig& m)
{
    out.append('[').append(m.name).append(']').append(kLineEnd);
    Line(out, ConfigKey::Cap, QByteArray(1, m.capability));
    OptionalLine(out, ConfigKey::DirDn, m.downloadDir);
    OptionalLine(out, ConfigKey::DirUp, m.uploadDir);
    OptionalLine(out, ConfigKey::ExtDn, m.downloadExt);
    OptionalLine(out, ConfigKey::ExtUp, m.uploadExt);
    Line(out, ConfigKey::PortSpeed, List({m.port, m.speed}));
    Line(out, ConfigKey::Bits, List({m.dataBits, m.stopBits, m.parity}));
    Line(out, ConfigKey::ShakeProto, List({m.handshake, m.protocol}));
    Line(out, ConfigKey::Delays, List({m.blockDelay}));
    Line(out, ConfigKey::EobCc, List({m.eob, m.charCode}));
    Line(out, ConfigKey::FSpecDn, List({m.downNulls, m.downSpaces, m.downComments}));
    Line(out, ConfigKey::FSpecUp, List({m.upNulls, m.upSpaces, m.upComments}));
    Line(out, ConfigKey::Leader, List({m.punchLeader, m.punchTrailer, m.leaderFeet}));
    OptionalLine(out, ConfigKey::FilterDn, EncodeCaretText(m.downFilterChars));
    OptionalLine(out, ConfigKey::FilterUp, EncodeCaretText(m.upFilterChars));
    for (int i = 0; i < int(m.triggers.size()); ++i)
        OptionalLine(out, ConfigKey(int(ConfigKey::Action0) + i), EncodeCaretText(m.triggers[i]));
}

int RecordsInUse(const MachineTable& table)
{
    return std::clamp(table.machineCount, 0, kMachineSlots);
}

bool Writes(const MachineConfig& m) { return m.capability != '?'; }

// Names, folders and extensions are written as they are: a line end in one would
// cut the file, and the reading would lose every machine after it.
bool HoldsLineEnd(const MachineConfig& m)
{
    for (const QByteArray* text : {&m.name, &m.downloadDir, &m.uploadDir, &m.downloadExt, &m.uploadExt}) {
        if (text->contains('\r') || text->contains('\n'))
            return true;
    }
    return false;
}

void SetError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

} // namespace

QByteArray FormatConfigFile(const MachineTable& table)
{
    QByteArray out;
    out.append(kConfigHeader).append(kLineEnd);
    const int count = RecordsInUse(table);
    for (int i = 0; i < count; ++i) {
        if (Writes(table.machines[i]))
            AppendSection(out, table.machines[i]);
    }
    return out;
}

int WriteConfigFile(const QString& path, const MachineTable& table, ConfigFileState* state,
                    QString* errorText)
{
    if (table.machineCount < 0) {
        // A count left at -1 by a failed write would empty the operator's file.
        SetError(errorText, QStringLiteral("The machine table holds no valid count"));
        return -1;
    }
    const int count = RecordsInUse(table);
    for (int i = 0; i < count; ++i) {
        const MachineConfig& m = table.machines[i];
        if (Writes(m) && HoldsLineEnd(m)) {
            SetError(errorText, QStringLiteral("A name, folder or extension of machine %1 holds a line break")
                                    .arg(QString::fromLatin1(m.name)));
            return -1;
        }
    }
    const ConfigWriteLock lock(path);
    if (!lock.Held()) {
        SetError(errorText, lock.Reason());
        return -1;
    }
    if (state && state->known && ReadConfigFileBytes(path) != state->known) {
        SetError(errorText, QStringLiteral("The file was changed by another program since Tessel read it"));
        return kConfigChangedSinceRead;
    }
    if (state && state->backupBeforeWrite && !BackUpConfigFile(path, errorText))
        return -1;
    const QByteArray bytes = FormatConfigFile(table);
    if (!ReplaceFileContents(path, bytes, errorText))
        return -1;
    if (state) {
        state->backupBeforeWrite = false;
        state->known = bytes;
    }
    return count;
}

QByteArray DefaultConfigFileBytes()
{
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    table.machineCount = 1;
    return FormatConfigFile(table);
}

bool WriteDefaultConfigFile(const QString& path, QString* errorText)
{
    if (!BackUpConfigFile(path, errorText))
        return false;
    return ReplaceFileContents(path, DefaultConfigFileBytes(), errorText);
}

} // namespace tessel
