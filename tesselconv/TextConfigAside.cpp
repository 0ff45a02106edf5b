#include "tesselconv/TextConfigAside.h"

#include "tesselconv/ConversionFiles.h"
#include "tesselconv/OutputPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesselconv {

namespace {

QString Cleaned(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString InTheWayText(const QString& textPath, const QString& outputPath)
{
    return QStringLiteral("Tessel reads the text configuration %1 before %2, so it will not show the "
                          "converted machines while that file is there.").arg(textPath, outputPath);
}

} // namespace

QString TextConfigInTheWay(const QString& outputPath, const QString& programPath, const QString& userFolder)
{
    const QString textName = ChangeExtension(QLatin1String(kOutputFileName), QLatin1String(kTextConfigExtension));
    const QString text = Cleaned(outputPath) == Cleaned(DefaultOutputPath(programPath, userFolder))
        ? TesselFilePath(programPath, textName, userFolder)
        : ChangeExtension(outputPath, QLatin1String(kTextConfigExtension));
    return QFileInfo(text).isFile() ? text : QString();
}

QString TextConfigAsidePath(const QString& textPath)
{
    return textPath + QStringLiteral(".bak");
}

bool MoveTextConfigAside(const QString& textPath, QString* reason)
{
    // rename() replaces an older copy in one step; the text file is never half moved.
    if (std::rename(QFile::encodeName(textPath).constData(),
                    QFile::encodeName(TextConfigAsidePath(textPath)).constData()) == 0)
        return true;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QString TextConfigQuestion(const QString& textPath, const QString& outputPath)
{
    const QString name = QFileInfo(textPath).fileName();
    return InTheWayText(textPath, outputPath) + QStringLiteral(" Move %1 aside as %2?")
        .arg(name, QFileInfo(TextConfigAsidePath(textPath)).fileName());
}

QString TextConfigWarning(const QString& textPath, const QString& outputPath)
{
    return QStringLiteral("Warning: ") + InTheWayText(textPath, outputPath)
        + QStringLiteral(" --move-text-config moves it aside as %1.").arg(TextConfigAsidePath(textPath));
}

QString TextConfigMovedText(const QString& textPath)
{
    return QStringLiteral("The text configuration %1 was moved aside as %2.")
        .arg(textPath, TextConfigAsidePath(textPath));
}

QString TextConfigMoveFailureText(const QString& textPath, const QString& reason)
{
    return QStringLiteral("The text configuration %1 could not be moved aside (%2). Tessel will not "
                          "show the converted machines while it is there.").arg(textPath, reason);
}

} // namespace tesselconv
