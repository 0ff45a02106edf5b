#pragma once
// The machine-wide store where installers record where they put their programs, read only.
// It holds the same keys and value names as the Windows registry keys the launcher reads
// (SOFTWARE\Ardmoor, Incorporated\...), in an INI file; by default the system-scope settings
// file /etc/xdg/Tessel/tessellink.conf, or the file named by TESSELLINK_INSTALL_FILE.

#include <QSettings>
#include <QString>
#include <optional>

namespace tessellink {

class InstallStore {
public:
    // The store in `iniPath`; a missing file is an empty store.
    explicit InstallStore(const QString& iniPath);

    // The store of this machine (see above).
    static QString SystemStorePath();

    // The text of `valueName` under `key` (registry form, `\` between parts). Nothing when
    // the key or the value is missing or the value is not a single text.
    std::optional<QString> ReadText(const QString& key, const QString& valueName) const;

private:
    QSettings settings;
};

} // namespace tessellink
