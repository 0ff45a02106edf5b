#include "tessel/config/MachineSettingsValues.h"

#include "tessel/config/CaretText.h"
#include "tessel/config/FolderText.h"

#include <algorithm>

namespace tessel {

namespace {

constexpr int kDataBitsItems = 4;    // 5 ... 8
constexpr int kStopBitsItems = 2;    // 1, 2
constexpr int kParityItems = 3;
constexpr int kHandshakeItems = 4;
constexpr int kProtocolItems = 4;
constexpr int kEobItems = 3;
constexpr int kCharCodeItems = 2;

// The list index for a stored value, or -1 when the list has no such item.
int IndexIn(int value, int offset, int items)
{
    const int index = value - offset;
    return index >= 0 && index < items ? index : -1;
}

QString Shown(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QString ShownCaret(const QByteArray& decoded)
{
    return QString::fromLatin1(EncodeCaretText(decoded));
}

QByteArray Stored(const QString& text)
{
    return text.toLatin1();
}

QByteArray StoredCaret(const QString& text)
{
    return DecodeCaretText(text.toLatin1());
}

bool OneByteEach(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

int16_t Flag(bool on)
{
    return on ? 1 : 0;
}

// Keeps the stored value when the list shows no item.
template <typename Field>
void StoreIndex(Field& field, int index, int offset)
{
    if (index >= 0)
        field = static_cast<Field>(index + offset);
}

// How a text edit's value is stored.
enum class Storage {
    Bytes,    // one byte per character
    Folder,   // a file name (FolderText.h)
    Caret,    // one byte per character, decoded through the caret notation
};

struct TextField {
    SettingsField field;
    const QString* text;
    Storage storage;
};

std::array<TextField, 14> TextFields(const MachineSettingsValues& v)
{
    return {{
        {SettingsField::ExtDn, &v.extDn, Storage::Bytes},
        {SettingsField::ExtUp, &v.extUp, Storage::Bytes},
        {SettingsField::DirDn, &v.dirDn, Storage::Folder},
        {SettingsField::DirUp, &v.dirUp, Storage::Folder},
        {SettingsField::Trigger0, &v.triggers[0], Storage::Caret},
        {SettingsField::Trigger1, &v.triggers[1], Storage::Caret},
        {SettingsField::Trigger2, &v.triggers[2], Storage::Caret},
        {SettingsField::Trigger3, &v.triggers[3], Storage::Caret},
        {SettingsField::Trigger4, &v.triggers[4], Storage::Caret},
        {SettingsField::Trigger5, &v.triggers[5], Storage::Caret},
        {SettingsField::Trigger6, &v.triggers[6], Storage::Caret},
        {SettingsField::Trigger7, &v.triggers[7], Storage::Caret},
        {SettingsField::FilterDn, &v.filterDn, Storage::Caret},
        {SettingsField::FilterUp, &v.filterUp, Storage::Caret},
    }};
}

// A folder the operator left as shown keeps its stored bytes, whichever way they were written.
void StoreFolder(QByteArray& stored, const QString& shown)
{
    if (shown != FolderPath(stored))
        stored = StoredFolder(shown);
}

} // namespace

MachineSettingsValues FillSettingsValues(const MachineConfig& m)
{
    MachineSettingsValues v;
    v.download = m.capability == 'D' || m.capability == 'B';
    v.upload = m.capability == 'U' || m.capability == 'B';
    v.extDn = Shown(m.downloadExt);
    v.extUp = Shown(m.uploadExt);
    v.dirDn = FolderPath(m.downloadDir);
    v.dirUp = FolderPath(m.uploadDir);
    v.portIndex = IndexIn(m.port, 1, kPortItems);
    const auto speed = std::find(kSpeedItems.begin(), kSpeedItems.end(), m.speed);
    v.speedIndex = speed == kSpeedItems.end() ? -1 : int(speed - kSpeedItems.begin());
    v.dataBitsIndex = IndexIn(m.dataBits, 5, kDataBitsItems);
    v.stopBitsIndex = IndexIn(m.stopBits, 1, kStopBitsItems);
    v.parityIndex = IndexIn(m.parity, 0, kParityItems);
    v.handshakeIndex = IndexIn(m.handshake, 0, kHandshakeItems);
    v.protocolIndex = IndexIn(m.protocol, 0, kProtocolItems);
    v.delay = QString::number(m.blockDelay);
    v.eobIndex = IndexIn(m.eob, 0, kEobItems);
    v.charCodeIndex = IndexIn(m.charCode, 0, kCharCodeItems);
    for (size_t i = 0; i < v.triggers.size(); ++i)
        v.triggers[i] = ShownCaret(m.triggers[i]);
    v.punchLeader = m.punchLeader != 0;
    v.punchTrailer = m.punchTrailer != 0;
    v.length = QString::number(m.leaderFeet);
    v.downNulls = m.downNulls != 0;
    v.downSpaces = m.downSpaces != 0;
    v.downComments = m.downComments != 0;
    v.upNulls = m.upNulls != 0;
    v.upSpaces = m.upSpaces != 0;
    v.upComments = m.upComments != 0;
    v.filterDn = ShownCaret(m.downFilterChars);
    v.filterUp = ShownCaret(m.upFilterChars);
    return v;
}

bool LineBitsEnabled(int protocolIndex)
{
    return protocolIndex == 0;
}

char CapabilityFor(bool download, bool upload)
{
    char capability = 'X';
    if (download)
        capability = 'D';
    if (upload)
        capability = 'U';
    if (download && upload)
        capability = 'B';
    return capability;
}

QString WithExtensionDot(const QString& extension)
{
    if (extension.isEmpty() || extension.startsWith(QLatin1Char('.')))
        return extension;
    return QLatin1Char('.') + extension;
}

SettingsField TriggerField(int index)
{
    return static_cast<SettingsField>(static_cast<int>(SettingsField::Trigger0) + index);
}

bool EndsInLoneCaret(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('^'))
            continue;
        if (i + 1 == text.size())
            return true;
        ++i;   // the caret's partner, whatever it is
    }
    return false;
}

SettingsCheck CheckSettingsValues(const MachineSettingsValues& v)
{
    const bool xmodem = v.protocolIndex > 0;
    const bool softwareHandshake = v.handshakeIndex == 1 || v.handshakeIndex == 3;
    if (xmodem && softwareHandshake)
        return {SettingsProblem::XmodemSoftwareHandshake, SettingsField::None};
    for (const TextField& f : TextFields(v)) {
        if (f.storage != Storage::Folder && !OneByteEach(*f.text))
            return {SettingsProblem::NotOneByte, f.field};
        if (f.storage != Storage::Caret && HasLineBreak(*f.text))
            return {SettingsProblem::LineBreak, f.field};
        if (f.storage == Storage::Caret && EndsInLoneCaret(*f.text))
            return {SettingsProblem::LoneCaret, f.field};
    }
    return {};
}

void WriteBackSettingsValues(MachineSettingsValues& v, MachineConfig& m)
{
    m.capability = CapabilityFor(v.download, v.upload);
    v.extDn = WithExtensionDot(v.extDn);
    v.extUp = WithExtensionDot(v.extUp);

    m.downloadExt = Stored(v.extDn);
    m.uploadExt = Stored(v.extUp);
    StoreFolder(m.downloadDir, v.dirDn);
    StoreFolder(m.uploadDir, v.dirUp);
    StoreIndex(m.port, v.portIndex, 1);
    if (v.speedIndex >= 0 && v.speedIndex < int(kSpeedItems.size()))
        m.speed = kSpeedItems[size_t(v.speedIndex)];
    StoreIndex(m.dataBits, v.dataBitsIndex, 5);
    StoreIndex(m.stopBits, v.stopBitsIndex, 1);
    StoreIndex(m.parity, v.parityIndex, 0);
    StoreIndex(m.handshake, v.handshakeIndex, 0);
    StoreIndex(m.protocol, v.protocolIndex, 0);
    if (m.IsXmodem()) {
        m.dataBits = 8;
        m.stopBits = 1;
        m.parity = 0;
    }
    m.blockDelay = v.delay.toInt();          // empty (or anything but digits) gives 0
    StoreIndex(m.eob, v.eobIndex, 0);
    StoreIndex(m.charCode, v.charCodeIndex, 0);
    for (size_t i = 0; i < m.triggers.size(); ++i)
        m.triggers[i] = StoredCaret(v.triggers[i]);
    m.punchLeader = Flag(v.punchLeader);
    m.punchTrailer = Flag(v.punchTrailer);
    m.leaderFeet = static_cast<int16_t>(v.length.toInt());
    m.downNulls = Flag(v.downNulls);
    m.downSpaces = Flag(v.downSpaces);
    m.downComments = Flag(v.downComments);
    m.upNulls = Flag(v.upNulls);
    m.upSpaces = Flag(v.upSpaces);
    m.upComments = Flag(v.upComments);
    m.downFilterChars = StoredCaret(v.filterDn);
    m.upFilterChars = StoredCaret(v.filterUp);
}

} // namespace tessel
