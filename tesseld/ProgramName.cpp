#include "tesseld/ProgramName.h"

#include <QDir>
#include <QFileInfo>

namespace tessel {

ProgramPath ResolveProgramName(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {QString(), QStringLiteral("no program named")};
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return {QString(), QStringLiteral("a program is named without a folder: ") + name};
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty())
        return {QString(), QStringLiteral("the machine's download folder is missing: ") + folder};
    const QFileInfo file(QDir(folder).filePath(name));
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return {QString(), QStringLiteral("no such program: ") + name};
    // A link may point anywhere: what counts is where it lands.
    if (QFileInfo(real).absolutePath() != realFolder)
        return {QString(), QStringLiteral("the program lies outside the machine's folder: ") + name};
    return {real, QString()};
}

} // namespace tessel
