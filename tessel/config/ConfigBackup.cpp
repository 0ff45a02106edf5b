// Keeping a copy of the operator's configuration file before a write replaces
// content the program did not take in.
#include "tessel/config/ConfigFile.h"
#include "common/FileReplace.h"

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
    // The backup is a new file with the original's permissions: a link planted under its name
    // is replaced, never written through, and a private configuration gets a private copy.
    ReplaceOptions copy;
    copy.replaceLink = true;
    copy.permissions = QFileInfo(path).permissions();
    return ReplaceFileContents(ConfigBackupPath(path), bytes, errorText, copy);
}

} // namespace tessel
