#pragma once
// The fixed texts of the launcher: the CNC editor's two title formats and the words of the
// one message box. The product words are the editor's and the DNC program's own.

#include <QStringView>

namespace tessellink {

// The editor shows the file it is editing in brackets after this text. The demo edition
// adds "Demo" to its name.
inline constexpr QStringView kEditorTitleText = u"Harrow CNC Editor for Campora - [";
inline constexpr QStringView kDemoEditorTitleText = u"Harrow CNC Editor for Campora Demo - [";

inline constexpr QStringView kMessageCaption = u"Campora DNC";
inline constexpr QStringView kCannotFindMessage = u"Error: Cannot find Campora DNC";

} // namespace tessellink
