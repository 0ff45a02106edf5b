#include "tessel/platform/system/SettingsStore.h"

#include <QSettings>

namespace tessel {

namespace {
QString& TestFile()
{
    static QString path;
    return path;
}

#ifdef Q_OS_WIN
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif
} // namespace

QString SettingsStorePath(bool windows)
{
    if (windows)
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Tessel");
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessel")).fileName();
}

struct SettingsStore::Impl {
    QSettings settings;
    Impl()
        : settings(SettingsStorePath(kOnWindows), QSettings::NativeFormat)
    {
    }
    explicit Impl(const QString& ini)
        : settings(ini, QSettings::IniFormat)
    {
    }
};

SettingsStore::SettingsStore()
    : impl(TestFile().isEmpty() ? new Impl() : new Impl(TestFile()))
{
}

SettingsStore::~SettingsStore()
{
    delete impl;
}

std::optional<int> SettingsStore::ReadInteger(const QString& name) const
{
    const QVariant value = impl->settings.value(name);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void SettingsStore::WriteInteger(const QString& name, int value)
{
    impl->settings.setValue(name, value);
}

std::optional<QString> SettingsStore::ReadText(const QString& name) const
{
    const QVariant value = impl->settings.value(name);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsStore::WriteText(const QString& name, const QString& value)
{
    impl->settings.setValue(name, value);
}

void SettingsStore::Remove(const QString& name)
{
    impl->settings.remove(name);
}

bool SettingsStore::Flush()
{
    impl->settings.sync();
    return impl->settings.status() == QSettings::NoError && impl->settings.isWritable();
}

void SettingsStore::UseFileForTesting(const QString& iniPath)
{
    TestFile() = iniPath;
}

} // namespace tessel
