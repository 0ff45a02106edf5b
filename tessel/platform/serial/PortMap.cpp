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

namespace {

// One line of the map: "COM<n>=<device>". Notes, blank lines and anything else give false.
bool ParsePortLine(const QByteArray& rawLine, int* number, QByteArray* device)
{
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
        return false;
    const int eq = line.indexOf('=');
    if (eq < 4 || !line.left(3).toUpper().startsWith("COM"))
        return false;
    bool ok = false;
    *number = line.mid(3, eq - 3).trimmed().toInt(&ok);
    *device = line.mid(eq + 1).trimmed();
    return ok && *number > 0 && !device->isEmpty();
}

QByteArray PortLine(int comNumber, const QByteArray& device)
{
    return "COM" + QByteArray::number(comNumber) + '=' + device;
}

} // namespace

QMap<int, QString> ReadPortMap(const QString& mapPath)
{
    QMap<int, QString> ports;
    QFile file(mapPath);
    if (mapPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return ports;
    while (!file.atEnd()) {
        int number = 0;
        QByteArray device;
        if (ParsePortLine(file.readLine(), &number, &device))
            ports.insert(number, QFile::decodeName(device));
    }
    return ports;
}

QString DefaultPortDevice(int comNumber)
{
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

bool PortMapNames(const QString& mapPath, int comNumber)
{
    return ReadPortMap(mapPath).contains(comNumber);
}

QByteArray WithPortMapEntry(const QByteArray& file, int comNumber, const QByteArray& device)
{
    // Lines with their own ends, so every other line goes back exactly as it came.
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < file.size();) {
        const qsizetype end = file.indexOf('\n', start);
        const qsizetype next = end < 0 ? file.size() : end + 1;
        lines << file.mid(start, next - start);
        start = next;
    }
    int deciding = -1;
    for (int i = 0; i < lines.size(); ++i) {
        int number = 0;
        QByteArray named;
        if (ParsePortLine(lines[i], &number, &named) && number == comNumber)
            deciding = i;
    }
    const QByteArray lineEnd = file.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    if (deciding >= 0) {
        const QByteArray& old = lines[deciding];
        const QByteArray oldEnd = old.endsWith("\r\n") ? QByteArray("\r\n") : old.endsWith('\n') ? QByteArray("\n") : QByteArray();
        lines[deciding] = PortLine(comNumber, device) + oldEnd;
        return lines.join();
    }
    QByteArray out = file;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += lineEnd;
    return out + PortLine(comNumber, device) + lineEnd;
}

bool SetPortMapEntry(const QString& mapPath, int comNumber, const QString& device, QString* errorText)
{
    const QByteArray name = QFile::encodeName(device);
    if (name.contains('\n') || name.contains('\r') || name.trimmed().isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("no usable device name");
        return false;
    }
    QByteArray old;
    QFile current(mapPath);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            if (errorText)
                *errorText = current.errorString();
            return false;
        }
        old = current.readAll();
        current.close();
    }
    QSaveFile file(mapPath);
    const QByteArray bytes = WithPortMapEntry(old, comNumber, name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

QString PortDevice(const QString& mapPath, int comNumber)
{
    const QMap<int, QString> ports = ReadPortMap(mapPath);
    const auto found = ports.constFind(comNumber);
    if (found != ports.constEnd())
        return found.value();
    return DefaultPortDevice(comNumber);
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
