#include "tessel/config/ConfigSave.h"

#include "tessel/config/TableMerge.h"

namespace tessel {

namespace {

// Another Tessel that saves again while the operator reads the question is asked about
// again; one that never stops is not followed for ever.
constexpr int kMaxQuestions = 5;

MachineTable TableOf(const QByteArray& bytes, ConfigFileState* state = nullptr)
{
    MachineTable table;
    CountingConfigReporter quiet;
    (void)ReadConfigBytes(bytes, table, quiet, state);
    return table;
}

} // namespace

ConfigSaveResult SaveConfigFile(const QString& path, const MachineTable& table, ConfigFileState& state,
                                const std::function<ConfigConflictAnswer()>& ask)
{
    ConfigSaveResult result;
    result.table = table;
    for (int question = 0; question <= kMaxQuestions; ++question) {
        result.written = WriteConfigFile(path, result.table, &state, &result.reason);
        if (result.written != kConfigChangedSinceRead)
            return result;
        result.written = -1;
        if (question == kMaxQuestions)
            break;
        const ConfigConflictAnswer answer = ask();
        if (answer == ConfigConflictAnswer::Cancel) {
            result.cancelled = true;
            return result;
        }
        const std::optional<QByteArray> now = ReadConfigFileBytes(path);
        if (answer == ConfigConflictAnswer::Reload) {
            const MachineTable base = TableOf(state.known.value_or(QByteArray()));
            const MachineTable theirs = TableOf(now.value_or(QByteArray()), &state);
            const std::optional<MachineTable> merged = MergeTableChanges(base, result.table, theirs);
            if (!merged) {
                result.reason = QStringLiteral("The machines of both would not fit into one configuration");
                return result;
            }
            result.table = *merged;
            result.merged = true;
        }
        state.known = now;
    }
    return result;
}

} // namespace tessel
