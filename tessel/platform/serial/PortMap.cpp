#include "tessel/platform/serial/PortMap.h"

#include "common/FileReplace.h"

#include <QFile>
#include <QFileInfo>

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

bool IsNote(const QByteArray& line)
{
    return line.isEmpty() || line.startsWith('#') || line.startsWith(';');
}

// One line of the map: "COM<n>=<device>" with n from 1 to 9. Notes, blank lines and
// anything else give false.
bool ParsePortLine(const QByteArray& rawLine, int* number, QByteArray* device)
{
    const QByteArray line = rawLine.trimmed();
    if (IsNote(line))
        return false;
    const int eq = line.indexOf('=');
    if (eq < 4 || !line.left(3).toUpper().startsWith("COM"))
        return false;
    bool ok = false;
    *number = line.mid(3, eq - 3).trimmed().toInt(&ok);
    *device = line.mid(eq + 1).trimmed();
    return ok && *number >= kFirstComNumber && *number <= kLastComNumber && !device->isEmpty();
}

// The map's lines; a missing file, or anything but a regular file (a FIFO or a device
// would never end), gives none.
QList<QByteArray> MapLines(const QString& mapPath)
{
    QList<QByteArray> lines;
    QFile file(mapPath);
    if (mapPath.isEmpty() || !QFileInfo(mapPath).isFile() || !file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd())
        lines << file.readLine();
    return lines;
}

QByteArray PortLine(int comNumber, const QByteArray& device)
{
    return "COM" + QByteArray::number(comNumber) + '=' + device;
}

} // namespace

QMap<int, QString> ReadPortMap(const QString& mapPath)
{
    QMap<int, QString> ports;
    for (const QByteArray& line : MapLines(mapPath)) {
        int number = 0;
        QByteArray device;
        if (ParsePortLine(line, &number, &device))
            ports.insert(number, QFile::decodeName(device));
    }
    return ports;
}

QStringList IgnoredPortMapLines(const QString& mapPath)
{
    QStringList ignored;
    const QList<QByteArray> lines = MapLines(mapPath);
    for (int i = 0; i < lines.size(); ++i) {
        int number = 0;
        QByteArray device;
        const QByteArray line = lines[i].trimmed();
        if (!IsNote(line) && !ParsePortLine(line, &number, &device))
            ignored << QStringLiteral("line %1: %2").arg(i + 1).arg(QFile::decodeName(line));
    }
    return ignored;
}

QString DefaultPortDevice(int comNumber)
{
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

bool PortMapNames(const QString& mapPath, int comNumber)
{
    return ReadPortMap(mapPath).contains(comNumber);
}

namespace {

// The file's lines, each with its own end, so every other line goes back exactly as it came.
QList<QByteArray> LinesWithEnds(const QByteArray& file)
{
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < file.size();) {
        const qsizetype end = file.indexOf('\n', start);
        const qsizetype next = end < 0 ? file.size() : end + 1;
        lines << file.mid(start, next - start);
        start = next;
    }
    return lines;
}

bool NamesPort(const QByteArray& line, int comNumber)
{
    int number = 0;
    QByteArray named;
    return ParsePortLine(line, &number, &named) && number == comNumber;
}

bool UsableDeviceName(const QByteArray& name)
{
    return !name.contains('\n') && !name.contains('\r') && !name.trimmed().isEmpty();
}

} // namespace

QByteArray WithPortMapEntry(const QByteArray& file, int comNumber, const QByteArray& device)
{
    QList<QByteArray> lines = LinesWithEnds(file);
    int deciding = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (NamesPort(lines[i], comNumber))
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

QByteArray WithoutPortMapEntry(const QByteArray& file, int comNumber)
{
    // Every line naming the port goes: an earlier one left behind would decide it again.
    QList<QByteArray> lines = LinesWithEnds(file);
    lines.removeIf([comNumber](const QByteArray& line) { return NamesPort(line, comNumber); });
    return lines.join();
}

bool ChangePortMap(const QString& mapPath, const PortMapChanges& changes, QString* errorText)
{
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
    QByteArray changed = old;
    for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
        if (change.value().isEmpty()) {
            changed = WithoutPortMapEntry(changed, change.key());
            continue;
        }
        const QByteArray name = QFile::encodeName(change.value());
        if (!UsableDeviceName(name)) {
            if (errorText)
                *errorText = QStringLiteral("no usable device name");
            return false;
        }
        changed = WithPortMapEntry(changed, change.key(), name);
    }
    if (changed == old)
        return true;
    return ReplaceFileContents(mapPath, changed, errorText);
}

bool SetPortMapEntry(const QString& mapPath, int comNumber, const QString& device, QString* errorText)
{
    if (device.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("no usable device name");
        return false;
    }
    return ChangePortMap(mapPath, {{comNumber, device}}, errorText);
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
    QByteArray bytes;
    for (auto it = ports.constBegin(); it != ports.constEnd(); ++it)
        bytes += "COM" + QByteArray::number(it.key()) + '=' + QFile::encodeName(it.value()) + '\n';
    return ReplaceFileContents(mapPath, bytes, nullptr);
}

} // namespace tessel
