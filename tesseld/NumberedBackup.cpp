#include "tesseld/NumberedBackup.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessel {

namespace {

QString Numbered(const QString& target, int n)
{
    return target + QLatin1Char('.') + QString::number(n);
}

// rename(2): replaces what is there, where QFile::rename refuses to.
QString Move(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return QStringLiteral("%1 -> %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PlacedFile PlaceWithBackup(const QString& staged, const QString& target, int keep)
{
    PlacedFile placed;
    // Nothing is moved for a file that is not there.
    if (!QFileInfo(staged).isFile())
        return {QString(), staged + QStringLiteral(": no such file")};
    if (keep > 0 && QFileInfo(target).isFile()) {
        // The oldest goes first, so that every older one has room to move up.
        for (int n = keep - 1; n >= 1; --n) {
            if (QFileInfo::exists(Numbered(target, n))) {
                if (const QString error = Move(Numbered(target, n), Numbered(target, n + 1)); !error.isEmpty())
                    return {QString(), error};
            }
        }
        if (const QString error = Move(target, Numbered(target, 1)); !error.isEmpty())
            return {QString(), error};
        placed.backup = Numbered(target, 1);
    }
    placed.error = Move(staged, target);
    return placed;
}

} // namespace tessel
