#include "tessel/platform/serial/PortMap.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tessel {

QString PortMapPathFor(const QString& configPath)
{
    const QFileInfo info(configPath);
    const QString stem = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString name = stem + QStringLiteral(".ports");
    if (!configPath.contains(QLatin1Char('/')))
        return name;
    return info.path() + QLatin1Char('/') + name;
}

QMap<int, QString> ReadPortMap(const QString& mapPath)
{
    QMap<int, QString> ports;
    QFile file(mapPath);
    if (mapPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return ports;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 4 || !line.left(3).toUpper().startsWith("COM"))
            continue;
        bool ok = false;
        const int number = line.mid(3, eq - 3).trimmed().toInt(&ok);
        const QByteArray device = line.mid(eq + 1).trimmed();
        if (ok && number > 0 && !device.isEmpty())
            ports.insert(number, QFile::decodeName(device));
    }
    return ports;
}

QString PortDevice(const QString& mapPath, int comNumber)
{
    const QMap<int, QString> ports = ReadPortMap(mapPath);
    const auto found = ports.constFind(comNumber);
    if (found != ports.constEnd())
        return found.value();
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

bool WritePortMap(const QString& mapPath, const QMap<int, QString>& ports)
{
    QSaveFile file(mapPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (auto it = ports.constBegin(); it != ports.constEnd(); ++it) {
        const QByteArray line = "COM" + QByteArray::number(it.key()) + '=' + QFile::encodeName(it.value()) + '\n';
        if (file.write(line) != line.size())
            return false;
    }
    return file.commit();
}

} // namespace tessel
