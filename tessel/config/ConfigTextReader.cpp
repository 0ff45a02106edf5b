// Reading the text configuration file: a header line, then one section per machine,
// "[name]" followed by KEY=value lines.
#include "tessel/config/ConfigFile.h"
#include "tessel/config/NumberFields.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace tessel {

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

QByteArrayView Trim(QByteArrayView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlankOrControl(s[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

int FindKey(QByteArrayView key)
{
    for (int i = 0; i < kConfigKeyCount; ++i) {
        if (key == QByteArrayView(kConfigKeys[i]))
            return i;
    }
    return -1;
}

// The numeric fields each numeric key fills, in the order of its list.
std::vector<NumberField> FieldsOf(ConfigKey key)
{
    using F = NumberField;
    switch (key) {
    case ConfigKey::PortSpeed: return {F::Port, F::Speed};
    case ConfigKey::Bits: return {F::DataBits, F::StopBits, F::Parity};
    case ConfigKey::ShakeProto: return {F::Handshake, F::Protocol};
    case ConfigKey::Delays: return {F::BlockDelay};
    case ConfigKey::EobCc: return {F::Eob, F::CharCode};
    case ConfigKey::FSpecDn: return {F::DownNulls, F::DownSpaces, F::DownComments};
    case ConfigKey::FSpecUp: return {F::UpNulls, F::UpSpaces, F::UpComments};
    case ConfigKey::Leader: return {F::PunchLeader, F::PunchTrailer, F::LeaderFeet};
    default: return {};
    }
}

class TextReading {
public:
    TextReading(MachineTable& table, ConfigReporter& reporter) : table_(table), reporter_(reporter) {}

    int Read(const QByteArray& bytes, ConfigFileState* state)
    {
        if (bytes.startsWith(kBinaryConfigMarker))
            return 0;
        bool first = true;
        bool stoppedEarly = false;
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype end = start;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;
            const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
            start = end + 1;
            if (first) {
                first = false;  // the header line is not checked
                continue;
            }
            if (!TakeLine(Trim(line))) {
                stoppedEarly = true;  // what follows is not in the table
                break;
            }
        }
        EndSection();
        if (stoppedEarly && state)
            state->backupBeforeWrite = true;
        table_.machineCount = section_ + 1;
        return table_.machineCount;
    }

private:
    // False when the reading stops at this line.
    bool TakeLine(QByteArrayView line)
    {
        if (line.isEmpty())
            return true;
        if (line.front() == '[')
            return StartSection(line);
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return false;
        const int key = FindKey(line.first(equals + 1));
        if (key < 0)
            return false;
        const QByteArrayView value = line.sliced(equals + 1);
        if (value.isEmpty() || section_ < 0)
            return true;  // keeps the field; lines before the first section belong to none
        Store(table_.machines[section_], static_cast<ConfigKey>(key), value.toByteArray());
        if (key == int(ConfigKey::PortSpeed))
            hasPortSpeed_ = true;
        else if (key == int(ConfigKey::Bits))
            hasBits_ = true;
        return true;
    }

    bool StartSection(QByteArrayView line)
    {
        EndSection();
        if (section_ + 1 >= kMachineSlots) {
            Damaged();  // more machines than the table holds: the rest is not taken
            return false;
        }
        ++section_;
        hasPortSpeed_ = hasBits_ = false;
        MachineConfig& m = table_.machines[section_];
        m = MachineConfig{};  // a machine that moved up must not keep its predecessor's settings
        const qsizetype close = line.lastIndexOf(']');
        if (close >= 2)
            m.name = line.sliced(1, close - 1).toByteArray();
        return true;
    }

    void Store(MachineConfig& m, ConfigKey key, const QByteArray& value)
    {
        switch (key) {
        case ConfigKey::Cap: m.capability = value.front(); return;
        case ConfigKey::DirDn: m.downloadDir = value; return;
        case ConfigKey::DirUp: m.uploadDir = value; return;
        case ConfigKey::ExtDn: m.downloadExt = value; return;
        case ConfigKey::ExtUp: m.uploadExt = value; return;
        case ConfigKey::FilterDn: m.downFilterChars = DecodeCaretText(value); return;
        case ConfigKey::FilterUp: m.upFilterChars = DecodeCaretText(value); return;
        case ConfigKey::Action0:
        case ConfigKey::Action1:
        case ConfigKey::Action2:
        case ConfigKey::Action3:
        case ConfigKey::Action4:
        case ConfigKey::Action5:
        case ConfigKey::Action6:
        case ConfigKey::Action7:
            m.triggers[int(key) - int(ConfigKey::Action0)] = DecodeCaretText(value);
            return;
        default:
            StoreNumbers(m, key, value);
            return;
        }
    }

    void StoreNumbers(MachineConfig& m, ConfigKey key, const QByteArray& value)
    {
        std::array<int32_t, kMaxNumberListValues> values{};
        const int count = ParseNumberList(value, values) + 1;
        const std::vector<NumberField> fields = FieldsOf(key);
        if (count != int(fields.size()))
            Damaged();  // the values there are are kept all the same
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!StoreNumber(m, fields[i], values[i]))
                Damaged();
        }
    }

    // A machine without its line (a lost line, a mistyped key that ended the reading) would
    // open at whatever the empty record holds: the operator must hear of it.
    void EndSection()
    {
        if (section_ >= 0 && !(hasPortSpeed_ && hasBits_))
            Damaged();
        hasPortSpeed_ = hasBits_ = true;  // checked once
    }

    void Damaged()
    {
        if (damagedShown_)
            return;
        damagedShown_ = true;
        reporter_.ReportConfigDamaged();
    }

    MachineTable& table_;
    ConfigReporter& reporter_;
    int section_ = -1;
    bool hasPortSpeed_ = false;  // the current section has given its line settings
    bool hasBits_ = false;
    bool damagedShown_ = false;
};

} // namespace

int ReadConfigBytes(const QByteArray& bytes, MachineTable& table, ConfigReporter& reporter,
                    ConfigFileState* state)
{
    return TextReading(table, reporter).Read(bytes, state);
}

std::optional<QByteArray> ReadConfigFileBytes(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

int ReadConfigFile(const QString& path, MachineTable& table, ConfigReporter& reporter,
                   ConfigFileState* state)
{
    const std::optional<QByteArray> bytes = ReadConfigFileBytes(path);
    if (state)
        state->known = bytes;
    if (!bytes || bytes->isEmpty())
        return 0;
    return ReadConfigBytes(*bytes, table, reporter, state);
}

} // namespace tessel
