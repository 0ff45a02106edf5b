#include "tesseld/ReceivedName.h"

namespace tessel {

namespace {

QString Extension(const QString& extension)
{
    if (extension.isEmpty() || extension == QLatin1String("."))
        return QString();
    const QString safe = SafeFileName(extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension);
    return QLatin1Char('.') + safe;
}

} // namespace

QString SafeFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe = name;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString ReceivedFileName(const ProgramId& id, const NamingPattern& pattern, const QString& machine,
                         const QDateTime& when)
{
    QString stem;
    if (!id.number.isEmpty())
        stem = pattern.prefix + id.number.rightJustified(pattern.padding, QLatin1Char('0'));
    else if (!id.name.isEmpty())
        stem = id.name;
    else
        stem = QStringLiteral("UNNAMED_%1_%2").arg(machine, when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return SafeFileName(stem) + Extension(pattern.extension);
}

} // namespace tessel
