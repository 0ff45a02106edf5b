#pragma once
// Finding the DNC program: the places its own installer and the CAM products' installers
// record, in order, then the folder of the launcher itself.

#include "tessellink/InstallStore.h"

#include <QString>
#include <array>
#include <optional>

namespace tessellink {

struct InstallRow {
    const char16_t* key;
    const char16_t* valueName;
    const char16_t* relativePath;
};

// In the order tried: the DNC program's own installation, then the CAM product that bundles
// it, then the four editions of the older CAM installer.
inline constexpr std::array<InstallRow, 6> kInstallRows{{
    {u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{D0417E9B-62C8-4A3F-B715-6E08A4C93B2D}",
     u"InstallLocation", u"tessel"},
    {u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3F6A2C10-8D44-4E1B-9A07-C2B5E91D0F36}",
     u"InstallLocation", u"CoraSplus/Tessel/tessel"},
    {u"SOFTWARE\\Ardmoor, Incorporated\\Campora Plus\\Install Information", u"Path",
     u"CoraSplus/Tessel/tessel"},
    {u"SOFTWARE\\Ardmoor, Incorporated\\Campora Standard\\Install Information", u"Path",
     u"CoraS/Tessel/tessel"},
    {u"SOFTWARE\\Ardmoor, Incorporated\\Campora Lite\\Install Information", u"Path",
     u"CoraS/Tessel/tessel"},
    {u"SOFTWARE\\Ardmoor, Incorporated\\Campora Classic\\Install Information", u"Path",
     u"CoraC/Tessel/tessel"},
}};

// The program's name beside the launcher, where the build and a package put both.
inline constexpr QStringView kProgramBesideLauncher = u"tessel";

// `installFolder` and `relativePath` joined: a separator is added unless the folder already
// ends in one, a backslash when the folder is written with backslashes, else a slash.
QString JoinInstallPath(const QString& installFolder, const QString& relativePath);

// The first program file that exists and may be run: each row of kInstallRows whose value can be read,
// then `tessel` in `launcherFolder` (skipped when empty). Nothing when none exists.
std::optional<QString> FindTesselProgram(const InstallStore& store, const QString& launcherFolder);

} // namespace tessellink
