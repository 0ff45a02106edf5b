#include "tessel/config/FileReplace.h"

#include <QSaveFile>

namespace tessel {

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* errorText)
{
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
