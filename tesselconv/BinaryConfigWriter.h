#pragma once
// The bytes of Tessel's binary configuration file: the marker 'M', then one record per
// machine, numbers little-endian, strings as a 16-bit length and their bytes.

#include "tesselconv/ConvertedMachine.h"

#include <QByteArray>
#include <vector>

namespace tesselconv {

constexpr char kBinaryConfigMarker = 'M';

// Strings longer than 60 bytes cannot be stored (Tessel refuses the whole file); they only
// come from a caller that did not take them from a release-2 file, and are cut to 60.
QByteArray FormatBinaryConfig(const std::vector<ConvertedMachine>& machines);

} // namespace tesselconv
