#include "tessel/config/ProgramRulesStore.h"

#include "tessel/platform/system/SettingsStore.h"

namespace tessel {

namespace {

QString Group(const QByteArray& machineName)
{
    return QStringLiteral("ProgramRules/") + QString::fromLatin1(machineName.toPercentEncoding());
}

QString Key(const QByteArray& machineName, const char* key)
{
    return Group(machineName) + QLatin1Char('/') + QLatin1String(key);
}

void WriteProgramRules(SettingsStore& store, const QByteArray& machineName, const ProgramRules& rules)
{
    store.Remove(Group(machineName));
    store.WriteText(Key(machineName, "Characters"), ProgramCharactersName(rules.characters));
    store.WriteInteger(Key(machineName, "Percent"), rules.percentFrame ? 1 : 0);
    store.WriteText(Key(machineName, "ProgramNumber"), rules.programNumber);
    store.WriteText(Key(machineName, "ProgramNumberText"), rules.programNumberText);
    store.WriteInteger(Key(machineName, "BlockLimit"), rules.blockLimit);
    store.WriteText(Key(machineName, "BlockEnd"), ControlBlockEndName(rules.blockEnd));
    store.WriteInteger(Key(machineName, "CheckBeforeSend"), rules.checkBeforeSend ? 1 : 0);
}

} // namespace

std::optional<ProgramRules> ReadProgramRules(const SettingsStore& store, const QByteArray& machineName)
{
    const std::optional<QString> characters = store.ReadText(Key(machineName, "Characters"));
    const std::optional<QString> blockEnd = store.ReadText(Key(machineName, "BlockEnd"));
    const std::optional<int> percent = store.ReadInteger(Key(machineName, "Percent"));
    const std::optional<int> blockLimit = store.ReadInteger(Key(machineName, "BlockLimit"));
    const std::optional<int> check = store.ReadInteger(Key(machineName, "CheckBeforeSend"));
    ProgramRules rules;
    if (!characters || !blockEnd || !percent || !blockLimit || !check || *blockLimit < 0
        || !ProgramCharactersFromName(*characters, rules.characters)
        || !ControlBlockEndFromName(*blockEnd, rules.blockEnd))
        return std::nullopt;
    rules.percentFrame = *percent != 0;
    rules.blockLimit = *blockLimit;
    rules.checkBeforeSend = *check != 0;
    rules.programNumber = store.ReadText(Key(machineName, "ProgramNumber")).value_or(QString());
    rules.programNumberText = store.ReadText(Key(machineName, "ProgramNumberText")).value_or(QString());
    return rules;
}

ProgramRules ProgramRulesFor(const SettingsStore& store, const MachineConfig& machine)
{
    return ReadProgramRules(store, machine.name).value_or(DefaultProgramRules(machine));
}

void ApplyProgramRulesChanges(SettingsStore& store, const ProgramRulesChanges& changes)
{
    for (const QByteArray& name : changes.removed)
        store.Remove(Group(name));
    for (const auto& [name, rules] : changes.written)
        WriteProgramRules(store, name, rules);
}

} // namespace tessel
