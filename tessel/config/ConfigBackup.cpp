// Keeping a copy of the operator's configuration file before a write replaces
// content the program did not take in.
#include "tessel/config/ConfigFile.h"
#include "tessel/config/FileReplace.h"

#include <QFile>
#include <QFileInfo>

namespace tessel {

QString ConfigBackupPath(const QString& path)
{
    return path + QStringLiteral(".bak");
}

bool BackUpConfigFile(const QString& path, QString* errorText)
{
    if (!QFileInfo(path).isFile())
        return true;  // nothing to keep
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return ReplaceFileContents(ConfigBackupPath(path), bytes, errorText);
}

} // namespace tessel
