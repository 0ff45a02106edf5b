#include "tessel/config/FileReplace.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tessel {

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* errorText)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        if (errorText)
            *errorText = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    bool done = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    if (!done) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace tessel
