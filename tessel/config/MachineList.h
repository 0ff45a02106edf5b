#pragma once
// The machine list as the operator edits it: a private copy of the machine table in which
// machines are added, deleted, renamed and reordered, and which replaces the table only when
// the operator confirms. Settings travel with their machine: every operation moves whole
// records. The hidden first record (the terminal entry) is never shown and always kept.
//
// Rows are the machines as a list shows them: row r is record r + 1 of the copy. There is
// always at least one row; with no machine yet that row belongs to a fresh record with an
// empty name, and the list says so (ShowsPrompt) until a name is typed into it.
//
// A machine may carry the program rules a preset gave it (ProgramRules.h); they move with
// their machine like its settings, and RulesChanges says what the confirmed list does to the
// rules kept per machine name.
//
// Example (the dialog's handlers do the same):
//     MachineList list(table);
//     int row = list.Add();              // a new machine with the default settings
//     list.SetName(row, " Lathe 2 ");    // stored as "Lathe 2"
//     row = list.MoveUp(row);
//     MachineTable confirmed = list.Committed(table);   // blank names dropped

#include "tessel/config/MachineConfig.h"
#include "tessel/config/ProgramRulesStore.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace tessel {

class MachineList {
public:
    // Machines besides the terminal entry that a list may hold.
    static constexpr int kMaxRows = 48;

    // The rules kept for a machine name (nothing: none).
    using RulesLookup = std::function<std::optional<ProgramRules>(const QByteArray& name)>;

    // Copies records 0 to machineCount - 1, each machine with the rules `rulesOf` has for its
    // name. A table without any record (its file could be neither read nor written) gets the
    // terminal entry of a default file as its first record.
    explicit MachineList(const MachineTable& table, const RulesLookup& rulesOf = {});

    int RowCount() const { return count - 1; }
    // Records in the copy, the terminal entry and a prompt row's record included.
    int RecordCount() const { return count; }
    const MachineConfig& Record(int index) const { return records[index]; }
    // The machine behind a row.
    const MachineConfig& Machine(int row) const { return records[row + 1]; }
    QByteArray Name(int row) const { return Machine(row).name; }
    const std::optional<ProgramRules>& Rules(int row) const { return rules[row + 1]; }

    // The list holds no machine: its single row waits for the first name.
    bool ShowsPrompt() const { return promptShown; }
    // The list is full; Add does nothing.
    bool IsFull() const { return RowCount() >= kMaxRows; }

    // A name as typed: blanks at either end are not stored. Ends the prompt state.
    void SetName(int row, const QByteArray& typed);

    // Appends a machine with the default settings and an empty name. Returns its row, or -1
    // when the list is full.
    int Add();
    // Appends `machine` (its name trimmed) with the rules its preset gave it, and ends the
    // prompt state as a typed name does: the prompt's empty row gives way to it. Returns its
    // row, or -1 when the list is full.
    int AddMachine(const MachineConfig& machine, const ProgramRules& machineRules);
    // Drops the machine of `row` with its settings. Returns the row to select afterwards:
    // the same row (now the next machine), or the one above when the last row went. Deleting
    // the only machine leaves one empty row and the prompt state.
    int Delete(int row);
    // Exchanges the machine of `row` with its neighbour, settings and all. Returns the row the
    // machine is on afterwards; the first row cannot move up, the last not down.
    int MoveUp(int row);
    int MoveDown(int row);

    // `table` with the list in place of its records: the first record, then every machine
    // whose name is not blank, in list order and without gaps; machineCount the number kept.
    // Slots after them are emptied. The current machine index is left as it was.
    MachineTable Committed(const MachineTable& table) const;
    // The rules of the machines Committed keeps, under their names; the names of `table`'s
    // machines that are gone and of kept machines without rules lose theirs.
    ProgramRulesChanges RulesChanges(const MachineTable& table) const;

    // Whether a name may hold `c`. A name is written between '[' and ']' on a line of its own
    // and read back up to the last ']', so brackets inside it come back whole ("Mill [3]");
    // a line end would cut the file. Names are bytes, so nothing beyond Latin-1 either.
    static bool AcceptsNameCharacter(QChar c);
    static bool AcceptsName(const QString& text);

private:
    bool ValidRow(int row) const { return row >= 0 && row < RowCount(); }
    void AppendNewMachine();
    // With only the terminal entry left, a fresh record waits behind the prompt row.
    void PromptIfEmpty();

    std::array<MachineConfig, kMachineSlots> records{};
    std::array<std::optional<ProgramRules>, kMachineSlots> rules{};
    int count = 0;
    bool promptShown = false;
};

} // namespace tessel
