#pragma once
// The numbered texts of a new machine from a control preset, in the later slots (506-509).

#include "tessel/lang/MessageCatalogue.h"

namespace tessel::msg {

inline constexpr Message PresetButton{509, "Preset..."};
inline constexpr Message PresetCaption{508, "New Machine from Preset"};
// Headings of the preset's description beside the list.
inline constexpr Message PresetOnControl{507, "On the control:"};
inline constexpr Message PresetSource{506, "Source:"};

} // namespace tessel::msg
