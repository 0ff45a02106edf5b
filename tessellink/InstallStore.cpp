#include "tessellink/InstallStore.h"

#include <QMetaType>

namespace tessellink {

InstallStore::InstallStore(const QString& iniPath)
    : settings(iniPath, QSettings::IniFormat)
{
}

QString InstallStore::SystemStorePath()
{
    const QString chosen = qEnvironmentVariable("TESSELLINK_INSTALL_FILE");
    if (!chosen.isEmpty())
        return chosen;
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Tessel"),
                     QStringLiteral("tessellink"))
        .fileName();
}

std::optional<QString> InstallStore::ReadText(const QString& key, const QString& valueName) const
{
    // QSettings separates groups with '/'; the registry's names use '\'.
    QString path = key + u'\\' + valueName;
    path.replace(u'\\', u'/');
    const QVariant value = settings.value(path);
    // An unquoted comma makes the INI reader split a value into a list; that is not a path.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace tessellink
