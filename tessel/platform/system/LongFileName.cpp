#include "tessel/platform/system/LongFileName.h"

#include <QFileInfo>

namespace tessel {

QString LongFileName(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    if (!info.exists())
        return path;
    return info.absoluteFilePath();
}

} // namespace tessel
