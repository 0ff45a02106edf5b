// Reading the binary configuration file that tesselconv writes: the marker 'M', then
// records of little-endian numbers and length-prefixed strings up to the end of the file.
#include "tessel/config/ConfigFile.h"
#include "tessel/config/NumberFields.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace tessel {

namespace {

// Reads one field after another; once anything is missing or wrong it stays failed.
class RecordCursor {
public:
    explicit RecordCursor(const QByteArray& bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    bool Failed() const { return failed_; }
    void Skip(qsizetype n) { Take(n); }

    char Char()
    {
        const char* p = Take(1);
        return p ? *p : 0;
    }
    int16_t Short()
    {
        const char* p = Take(2);
        return p ? qFromLittleEndian<int16_t>(p) : 0;
    }
    int32_t Long()
    {
        const char* p = Take(4);
        return p ? qFromLittleEndian<int32_t>(p) : 0;
    }
    QByteArray String()
    {
        const int16_t length = Short();
        if (length < 0 || length > kMaxBinaryStringLength) {
            failed_ = true;
            return {};
        }
        const char* p = Take(length);
        return p ? QByteArray(p, length) : QByteArray();
    }

private:
    const char* Take(qsizetype n)
    {
        if (failed_ || bytes_.size() - pos_ < n) {
            failed_ = true;
            return nullptr;
        }
        const char* p = bytes_.constData() + pos_;
        pos_ += n;
        return p;
    }

    const QByteArray& bytes_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

MachineConfig ReadRecord(RecordCursor& in)
{
    MachineConfig m;
    m.capability = in.Char();
    m.name = in.String();
    m.uploadExt = in.String();
    m.downloadExt = in.String();
    m.uploadDir = in.String();
    m.downloadDir = in.String();
    m.port = in.Short();
    m.speed = in.Long();
    m.dataBits = in.Short();
    m.stopBits = in.Short();
    m.parity = in.Short();
    m.handshake = in.Short();
    m.protocol = in.Short();
    m.blockDelay = in.Long();
    for (int16_t* field : {&m.eob, &m.charCode, &m.downNulls, &m.downSpaces, &m.downComments,
                           &m.upNulls, &m.upSpaces, &m.upComments, &m.punchLeader,
                           &m.punchTrailer, &m.leaderFeet})
        *field = in.Short();
    m.downFilterChars = in.String();
    m.upFilterChars = in.String();
    for (QByteArray& trigger : m.triggers)
        trigger = in.String();
    return m;
}

void AppendShort(QByteArray& out, int16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void AppendLong(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void AppendString(QByteArray& out, const QByteArray& s)
{
    const QByteArray text = s.left(kMaxBinaryStringLength);
    AppendShort(out, int16_t(text.size()));
    out.append(text);
}

} // namespace

int ReadBinaryConfigBytes(const QByteArray& bytes, MachineTable& table, ConfigReporter& reporter)
{
    table.machineCount = 0;
    if (!bytes.startsWith(kBinaryConfigMarker))
        return kConfigNotOpened;  // not written by tesselconv: must not be taken apart as one
    RecordCursor in(bytes);
    in.Skip(1);
    std::vector<MachineConfig> records;
    bool damaged = false;
    while (!in.AtEnd()) {
        if (int(records.size()) == kMachineSlots) {
            damaged = true;  // more machines than the table holds
            break;
        }
        MachineConfig m = ReadRecord(in);
        if (in.Failed()) {
            reporter.ConfigReadFailed();
            return kConfigUnreadable;
        }
        if (!RepairNumbers(m))
            damaged = true;
        records.push_back(m);
    }
    for (size_t i = 0; i < records.size(); ++i)
        table.machines[i] = records[i];
    table.machineCount = int(records.size());
    if (damaged)
        reporter.ReportConfigDamaged();
    return table.machineCount;
}

int ReadBinaryConfigFile(const QString& path, MachineTable& table, ConfigReporter& reporter,
                         ConfigFileState* state)
{
    table.machineCount = 0;
    if (!QFileInfo(path).isFile())
        return kConfigNotOpened;  // a device or FIFO would be read for ever
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kConfigNotOpened;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return kConfigNotOpened;
    const int count = ReadBinaryConfigBytes(bytes, table, reporter);
    if (count > 0 && state)
        state->backupBeforeWrite = true;
    return count;
}

QByteArray FormatBinaryConfig(const MachineTable& table)
{
    QByteArray out(1, kBinaryConfigMarker);
    const int count = std::clamp(table.machineCount, 0, kMachineSlots);
    for (int i = 0; i < count; ++i) {
        const MachineConfig& m = table.machines[i];
        out.append(m.capability);
        for (const QByteArray* s : {&m.name, &m.uploadExt, &m.downloadExt, &m.uploadDir, &m.downloadDir})
            AppendString(out, *s);
        AppendShort(out, m.port);
        AppendLong(out, m.speed);
        for (int16_t v : {m.dataBits, m.stopBits, m.parity, m.handshake, m.protocol})
            AppendShort(out, v);
        AppendLong(out, m.blockDelay);
        for (int16_t v : {m.eob, m.charCode, m.downNulls, m.downSpaces, m.downComments, m.upNulls,
                          m.upSpaces, m.upComments, m.punchLeader, m.punchTrailer, m.leaderFeet})
            AppendShort(out, v);
        AppendString(out, m.downFilterChars);
        AppendString(out, m.upFilterChars);
        for (const QByteArray& trigger : m.triggers)
            AppendString(out, trigger);
    }
    return out;
}

} // namespace tessel
