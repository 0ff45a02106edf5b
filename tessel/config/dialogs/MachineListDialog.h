#pragma once
// "Maintain Machine List": the modal dialog in which the operator adds, deletes, renames and
// reorders the machines. It edits a private copy of the machine table (a MachineList); Cancel,
// Esc and the close box throw the copy away, OK hands the confirmed table to its owner, which
// saves it, reads it back and rebuilds the machine menus.
//
// The grid shows one machine name per row with the cell editor always open on the selected
// row; every change typed there goes straight into the copy.
//
// Preset... (shown when the owner offers presets) adds a machine whose settings come from a
// control preset and were confirmed in the settings dialog; the program rules the preset
// gives travel with the machine and are kept, under its name, when the list is saved.

#include "tessel/config/MachineConfig.h"
#include "tessel/config/MachineList.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tessel {

class MachineNameDelegate;

class MachineListDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 407;
    static constexpr int kClientHeight = 265;
    static constexpr int kRowHeight = 18;

    // Replaces the owner's table by the confirmed one and saves it. False when it could not be
    // saved (the owner has told the operator why and kept its table); the dialog then stays
    // open with the operator's edits.
    using SaveTable = std::function<bool(const MachineTable& confirmed)>;

    // A machine from a preset, as the operator confirmed it, and the rules the preset gives.
    struct PresetMachine {
        MachineConfig machine;
        ProgramRules rules;
    };
    struct PresetHooks {
        // Lets the operator pick a preset and confirm its settings; nothing when cancelled.
        std::function<std::optional<PresetMachine>()> newFromPreset;
        // Keeps the rules of the saved list (after SaveTable succeeded).
        std::function<void(const ProgramRulesChanges&)> saveRules;
    };

    // `rulesOf` gives the rules kept for each machine of the table.
    MachineListDialog(const MachineTable& table, bool languageLoaded, SaveTable save,
                      QWidget* parent = nullptr, const MachineList::RulesLookup& rulesOf = {});

    // Offers Preset... with these hooks.
    void UsePresets(PresetHooks hooks);

    // Handlers, named as on the form.
    void FormCreate();
    void FormShow();
    void MachineGridSetEditText(int row, const QString& text);
    void cmdAddClick();
    void cmdDeleteClick();
    void cmdPresetClick();
    void cmdMoveUpClick();
    void cmdMoveDownClick();
    void cmdOKClick();
    void cmdCancelClick();

    // The private copy as edited so far.
    const MachineList& List() const { return list; }
    // The editor open on the selected row.
    QLineEdit* CellEditor() const;

    QTableWidget* MachineGrid = nullptr;
    QPushButton* cmdMoveUp = nullptr;
    QPushButton* cmdMoveDown = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdPreset = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void EnableButtons(bool enabled);
    void RefuseNewMachinesWhenFull();
    // A paste holding a line break was refused: the operator is told why.
    void TellLineEndRefused();
    QString CellText(int row) const;
    // Rows of the grid from the copy.
    void ShowRows();
    // Moves the selection to `row` and opens the editor there, focused when asked.
    void SelectRow(int row, bool focusEditor);
    void OpenEditor(bool focusEditor);
    void CloseEditor();
    void GridCurrentChanged(int row);
    void LeaveGrid(bool forward);
    int SelectedRow() const;
    int TopRow() const;
    int VisibleRows() const;
    void SetTopRow(int row);

    const MachineTable original;
    MachineList list;
    const bool languageLoaded;
    SaveTable save;
    PresetHooks presets;
    MachineNameDelegate* delegate = nullptr;
    int editorRow = -1;
    bool shownOnce = false;
    bool lineEndNoticePending = false;
};

} // namespace tessel
