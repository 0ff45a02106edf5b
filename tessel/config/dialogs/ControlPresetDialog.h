#pragma once
// "New Machine from Preset": the control families of the presets file in a list, and beside
// the chosen one the settings the machine gets, what to set on the control's own pages and
// where the values come from. OK (or Enter, or a double click) takes the chosen family;
// nothing is saved here, the settings dialog opens on the preset's values next.

#include "tessel/config/ControlPresets.h"

#include <QDialog>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tessel {

class ControlPresetDialog : public QDialog {
    Q_OBJECT
public:
    explicit ControlPresetDialog(const std::vector<ControlPreset>& presets, QWidget* parent = nullptr);

    // The family chosen (an index into the presets); -1 with none.
    int Chosen() const;

    void lstPresetsChange();

    QListWidget* lstPresets = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    const std::vector<ControlPreset>& presets;
};

} // namespace tessel
