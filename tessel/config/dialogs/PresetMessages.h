#pragma once
// The numbered texts of a new machine from a control preset. The table ends at 498 and few
// numbers are left after the port's (479): these take the top ones, counting down.

#include "tessel/lang/MessageCatalogue.h"

namespace tessel::msg {

inline constexpr Message PresetButton{498, "Preset..."};
inline constexpr Message PresetCaption{497, "New Machine from Preset"};
// Headings of the preset's description beside the list.
inline constexpr Message PresetOnControl{496, "On the control:"};
inline constexpr Message PresetSource{495, "Source:"};

} // namespace tessel::msg
