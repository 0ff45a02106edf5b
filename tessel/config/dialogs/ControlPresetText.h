#pragma once
// What the preset list shows beside a family: the settings the machine gets, in the words of
// the settings dialog, then what to set on the control and where the values come from.
// No display needed.

#include "tessel/config/ControlPresets.h"

#include <QString>

namespace tessel {

QString ControlPresetDescription(const ControlPreset& preset);

} // namespace tessel
