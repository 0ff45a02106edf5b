#include "tessel/config/ProgramRules.h"

#include <array>
#include <utility>

namespace tessel {

namespace {

constexpr std::array<std::pair<ProgramCharacters, const char*>, 4> kCharacterNames = {{
    {ProgramCharacters::Any, "any"},
    {ProgramCharacters::Ascii, "ascii"},
    {ProgramCharacters::Iso840, "iso840"},
    {ProgramCharacters::Eia, "eia"},
}};

constexpr std::array<std::pair<ControlBlockEnd, const char*>, 3> kBlockEndNames = {{
    {ControlBlockEnd::Any, "any"},
    {ControlBlockEnd::Lf, "lf"},
    {ControlBlockEnd::CrLf, "crlf"},
}};

template <typename Kind, std::size_t N>
QString NameOf(const std::array<std::pair<Kind, const char*>, N>& names, Kind kind)
{
    for (const auto& [k, name] : names) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    return QString();
}

template <typename Kind, std::size_t N>
bool KindOf(const std::array<std::pair<Kind, const char*>, N>& names, const QString& name, Kind& kind)
{
    for (const auto& [k, n] : names) {
        if (name == QLatin1String(n)) {
            kind = k;
            return true;
        }
    }
    return false;
}

} // namespace

ProgramRules DefaultProgramRules(const MachineConfig& machine)
{
    ProgramRules rules;
    rules.characters = machine.IsEia() ? ProgramCharacters::Eia : ProgramCharacters::Ascii;
    return rules;
}

QString ProgramCharactersName(ProgramCharacters characters)
{
    return NameOf(kCharacterNames, characters);
}

bool ProgramCharactersFromName(const QString& name, ProgramCharacters& characters)
{
    return KindOf(kCharacterNames, name, characters);
}

QString ControlBlockEndName(ControlBlockEnd end)
{
    return NameOf(kBlockEndNames, end);
}

bool ControlBlockEndFromName(const QString& name, ControlBlockEnd& end)
{
    return KindOf(kBlockEndNames, name, end);
}

} // namespace tessel
