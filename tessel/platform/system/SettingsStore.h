#pragma once
// The window settings store: key Software\Tessel of the current user, integer values
// Left, Top and State, and the program rules kept per machine (texts under their own groups).
// On Windows this is the registry key itself; on Linux a file under the user's configuration
// folder (QSettings' native format).

#include <QString>
#include <optional>

namespace tessel {

// What QSettings is given, in its native format, as the store: on Windows the key
// HKEY_CURRENT_USER\Software\Tessel itself (an organisation name without an application
// name would put the values under Software\Tessel\OrganizationDefaults); elsewhere the file
// QSettings keeps for the organisation Tessel ($XDG_CONFIG_HOME/Tessel.conf).
QString SettingsStorePath(bool windows);

class SettingsStore {
public:
    // Opens the store; tests may have pointed it at a file with UseFileForTesting.
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The value, or nothing when it is missing or not an integer.
    std::optional<int> ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int value);
    // A text value; nothing when it is missing.
    std::optional<QString> ReadText(const QString& name) const;
    void WriteText(const QString& name, const QString& value);
    // Removes a value, or a group with everything in it.
    void Remove(const QString& name);

    // Writes pending values out. False when the store cannot be written.
    [[nodiscard]] bool Flush();

    // Points every store made afterwards at an INI file (empty: back to the native store).
    static void UseFileForTesting(const QString& iniPath);

private:
    struct Impl;
    Impl* impl;
};

} // namespace tessel
