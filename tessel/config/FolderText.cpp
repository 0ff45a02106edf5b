#include "tessel/config/FolderText.h"

#include <QFile>

namespace tessel {

QString FolderPath(const QByteArray& stored)
{
    if (stored.isValidUtf8())
        return QFile::decodeName(stored);
    return QString::fromLatin1(stored);
}

QByteArray StoredFolder(const QString& folder)
{
    return QFile::encodeName(folder);
}

} // namespace tessel
