#include "tessel/config/ControlPresets.h"

#include "tessel/config/CaretText.h"
#include "tessel/config/ConfigFile.h"
#include "tessel/config/JsonRecordLines.h"
#include "tessel/config/MachineList.h"
#include "tessel/config/MachineSettingsValues.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace tessel {

namespace {

// The handshake strings' keys, in MachineConfig::triggers order.
constexpr std::array<const char*, 8> kTriggerKeys = {
    "downloadStart", "downloadReady", "downloadStop", "downloadEnd",
    "uploadStart", "uploadReady", "uploadStop", "uploadEnd",
};

constexpr std::array<const char*, 14> kRequiredKeys = {
    "id", "name", "source", "speed", "dataBits", "stopBits", "parity", "handshake", "endOfBlock",
    "code", "characters", "percent", "checkBeforeSend", "control",
};

constexpr std::array<const char*, 4> kOptionalKeys = {
    "programNumber", "programNumberText", "blockLimit", "controlBlockEnd",
};

constexpr int kMaxBlockLimit = 99999;

struct Choice {
    const char* name;
    int16_t value;
};

constexpr std::array<Choice, 3> kParities = {{{"none", 0}, {"odd", 1}, {"even", 2}}};
constexpr std::array<Choice, 4> kHandshakes = {{{"none", 0}, {"xon/xoff", 1}, {"rts/cts", 2}, {"both", 3}}};
constexpr std::array<Choice, 3> kEndsOfBlock = {{{"CR LF", 0}, {"CR", 1}, {"LF", 2}}};
constexpr std::array<Choice, 2> kCodes = {{{"ISO", 0}, {"EIA", 1}}};

bool KnownKey(const QString& key)
{
    const auto is = [&](const char* k) { return key == QLatin1String(k); };
    return std::any_of(kRequiredKeys.begin(), kRequiredKeys.end(), is)
        || std::any_of(kOptionalKeys.begin(), kOptionalKeys.end(), is)
        || std::any_of(kTriggerKeys.begin(), kTriggerKeys.end(), is);
}

// A value as the file writes it, for a refusal.
QString ValueText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isString())
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isArray())
        return QStringLiteral("a list");
    return v.isObject() ? QStringLiteral("a record") : QStringLiteral("null");
}

QString Quoted(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// Reads one record; the first fault stops it with the key it lies at.
class RecordReader {
public:
    RecordReader(const QJsonObject& record, const QSet<QString>& idsSoFar) : record_(record), ids_(idsSoFar) {}

    std::optional<ControlPreset> Read()
    {
        ControlPreset p;
        p.settings = NewMachineConfig();
        if (!Keys() || !Names(p) || !Line(p) || !Data(p) || !Triggers(p) || !Rules(p) || !Control(p))
            return std::nullopt;
        p.settings.name = p.name.toLatin1();
        return p;
    }

    QString faultKey;
    QString reason;

private:
    bool Refuse(const QString& key, const QString& why)
    {
        faultKey = key;
        reason = why;
        return false;
    }

    bool Keys()
    {
        for (auto it = record_.begin(); it != record_.end(); ++it) {
            if (!KnownKey(it.key()))
                return Refuse(it.key(), QStringLiteral("\"%1\" is no key of a preset").arg(it.key()));
        }
        for (const char* key : kRequiredKeys) {
            if (!record_.contains(QLatin1String(key)))
                return Refuse(QString(), QStringLiteral("the preset has no \"%1\"").arg(QLatin1String(key)));
        }
        return true;
    }

    bool Text(const char* key, QString& out, bool mayBeEmpty = false)
    {
        const QJsonValue v = record_.value(QLatin1String(key));
        if (!v.isString()) {
            return Refuse(QLatin1String(key), QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        }
        out = v.toString();
        if (out.trimmed().isEmpty() && !mayBeEmpty) {
            return Refuse(QLatin1String(key), QStringLiteral("\"%1\" is empty").arg(QLatin1String(key)));
        }
        return true;
    }

    bool Number(const char* key, int low, int high, int& out)
    {
        const QJsonValue v = record_.value(QLatin1String(key));
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d != static_cast<int>(d) || d < low || d > high) {
            return Refuse(QLatin1String(key), QStringLiteral("\"%1\" is %2, not a whole number from %3 to %4")
                                         .arg(QLatin1String(key), ValueText(v))
                                         .arg(low).arg(high));
        }
        out = static_cast<int>(d);
        return true;
    }

    bool Flag(const char* key, bool& out)
    {
        const QJsonValue v = record_.value(QLatin1String(key));
        if (!v.isBool()) {
            return Refuse(QLatin1String(key), QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
        }
        out = v.toBool();
        return true;
    }

    template <std::size_t N>
    bool Pick(const char* key, const std::array<Choice, N>& choices, int16_t& out)
    {
        QString text;
        if (!Text(key, text))
            return false;
        QStringList names;
        for (const Choice& c : choices) {
            if (text == QLatin1String(c.name)) {
                out = c.value;
                return true;
            }
            names << QLatin1String(c.name);
        }
        return Refuse(QLatin1String(key), QStringLiteral("\"%1\" is \"%2\", not one of %3").arg(QLatin1String(key), text, Quoted(names)));
    }

    bool Names(ControlPreset& p)
    {
        if (!Text("id", p.id) || !Text("name", p.name) || !Text("source", p.source))
            return false;
        static const QRegularExpression idForm(QStringLiteral("^[a-z0-9-]+$"));
        if (!idForm.match(p.id).hasMatch())
            return Refuse(QStringLiteral("id"), QStringLiteral("the id \"%1\" is not lower-case letters, digits and -").arg(p.id));
        if (ids_.contains(p.id))
            return Refuse(QStringLiteral("id"), QStringLiteral("the id \"%1\" is taken by an earlier preset").arg(p.id));
        // The name becomes the machine's name: a line of the configuration file, in Latin-1.
        if (!MachineList::AcceptsName(p.name) || p.name.size() > kMaxFolderLength)
            return Refuse(QStringLiteral("name"), QStringLiteral("the name \"%1\" cannot be a machine's name").arg(p.name));
        return true;
    }

    bool Line(ControlPreset& p)
    {
        int speed = 0, dataBits = 0, stopBits = 0;
        if (!Number("speed", 1, kSpeedItems.back(), speed) || !Number("dataBits", 5, 8, dataBits)
            || !Number("stopBits", 1, 2, stopBits))
            return false;
        if (std::find(kSpeedItems.begin(), kSpeedItems.end(), speed) == kSpeedItems.end())
            return Refuse(QStringLiteral("speed"), QStringLiteral("%1 is not a line speed the settings offer").arg(speed));
        p.settings.speed = speed;
        p.settings.dataBits = static_cast<int16_t>(dataBits);
        p.settings.stopBits = static_cast<int16_t>(stopBits);
        return Pick("parity", kParities, p.settings.parity) && Pick("handshake", kHandshakes, p.settings.handshake);
    }

    bool Data(ControlPreset& p)
    {
        return Pick("endOfBlock", kEndsOfBlock, p.settings.eob) && Pick("code", kCodes, p.settings.charCode);
    }

    bool Triggers(ControlPreset& p)
    {
        for (std::size_t i = 0; i < kTriggerKeys.size(); ++i) {
            const char* key = kTriggerKeys[i];
            if (!record_.contains(QLatin1String(key)))
                continue;
            QString text;
            if (!Text(key, text, true))
                return false;
            if (!MachineList::AcceptsName(text) || EndsInLoneCaret(text))
                return Refuse(QLatin1String(key), QStringLiteral("\"%1\" is no handshake string in caret notation").arg(QLatin1String(key)));
            p.settings.triggers[i] = DecodeCaretText(text.toLatin1());
        }
        return true;
    }

    bool Rules(ControlPreset& p)
    {
        ProgramRules& r = p.rules;
        QString characters;
        if (!Text("characters", characters))
            return false;
        if (!ProgramCharactersFromName(characters, r.characters))
            return Refuse(QStringLiteral("characters"), QStringLiteral("\"characters\" is \"%1\", not one of %2")
                                                          .arg(characters, Quoted({"any", "ascii", "iso840", "eia"})));
        if (!Flag("percent", r.percentFrame) || !Flag("checkBeforeSend", r.checkBeforeSend))
            return false;
        const bool number = record_.contains(QStringLiteral("programNumber"));
        if (number != record_.contains(QStringLiteral("programNumberText")))
            return Refuse(number ? QStringLiteral("programNumber") : QStringLiteral("programNumberText"),
                        QStringLiteral("\"programNumber\" and \"programNumberText\" go together"));
        if (number) {
            if (!Text("programNumber", r.programNumber) || !Text("programNumberText", r.programNumberText))
                return false;
            const QRegularExpression form(r.programNumber);
            if (!form.isValid())
                return Refuse(QStringLiteral("programNumber"), QStringLiteral("\"programNumber\" is no regular expression: %1")
                                                                 .arg(form.errorString()));
        }
        if (record_.contains(QStringLiteral("blockLimit")) && !Number("blockLimit", 0, kMaxBlockLimit, r.blockLimit))
            return false;
        if (record_.contains(QStringLiteral("controlBlockEnd"))) {
            QString end;
            if (!Text("controlBlockEnd", end))
                return false;
            if (!ControlBlockEndFromName(end, r.blockEnd))
                return Refuse(QStringLiteral("controlBlockEnd"), QStringLiteral("\"controlBlockEnd\" is \"%1\", not one of %2")
                                                                   .arg(end, Quoted({"any", "lf", "crlf"})));
        }
        return true;
    }

    bool Control(ControlPreset& p)
    {
        const QJsonValue v = record_.value(QStringLiteral("control"));
        const QJsonArray lines = v.toArray();
        if (!v.isArray() || lines.isEmpty())
            return Refuse(QStringLiteral("control"), QStringLiteral("\"control\" is not a list of texts"));
        for (const QJsonValue& line : lines) {
            if (!line.isString() || line.toString().trimmed().isEmpty())
                return Refuse(QStringLiteral("control"), QStringLiteral("\"control\" holds something that is not a text"));
            p.controlSide << line.toString();
        }
        return true;
    }

    const QJsonObject& record_;
    const QSet<QString>& ids_;
};

ControlPresetFile Refused(int line, const QString& reason)
{
    ControlPresetFile file;
    file.line = line;
    file.reason = reason;
    return file;
}

} // namespace

QString ControlPresetFile::Refusal() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(reason) : reason;
}

ControlPresetFile ParseControlPresets(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Refused(LineOfOffset(bytes, error.offset), error.errorString());
    const QJsonValue list = document.object().value(QStringLiteral("presets"));
    if (!document.isObject() || !list.isArray())
        return Refused(0, QStringLiteral("the file holds no \"presets\" list"));

    const std::vector<qsizetype> offsets = ArrayRecordOffsets(bytes, QStringLiteral("presets"));
    ControlPresetFile file;
    QSet<QString> ids;
    const QJsonArray records = list.toArray();
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Only records have a place the scan finds; a list of anything else is refused as a whole.
        if (!records[i].isObject() || offsets.size() != size_t(records.size()))
            return Refused(0, QStringLiteral("preset %1 is not a record").arg(i + 1));
        const qsizetype offset = offsets[size_t(i)];
        RecordReader reader(records[i].toObject(), ids);
        std::optional<ControlPreset> preset = reader.Read();
        if (!preset) {
            const int line = reader.faultKey.isEmpty() ? LineOfOffset(bytes, offset) : LineOfKey(bytes, offset, reader.faultKey);
            return Refused(line, reader.reason);
        }
        ids.insert(preset->id);
        file.presets.push_back(std::move(*preset));
    }
    if (file.presets.empty())
        return Refused(0, QStringLiteral("the \"presets\" list is empty"));
    file.ok = true;
    return file;
}

ControlPresetFile ReadControlPresets(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(0, QStringLiteral("%1 (%2)").arg(path, file.errorString()));
    return ParseControlPresets(file.readAll());
}

MachineConfig MachineFromPreset(const ControlPreset& preset)
{
    return preset.settings;
}

} // namespace tessel
