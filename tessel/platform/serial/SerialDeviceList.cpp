#include "tessel/platform/serial/SerialDeviceList.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace tessel {

namespace {

int Rank(const SerialDeviceInfo& d)
{
    if (d.path.startsWith(QLatin1String("/dev/serial/by-id/")))
        return 0;
    const QString name = QFileInfo(d.systemPath.isEmpty() ? d.path : d.systemPath).fileName();
    if (name.startsWith(QLatin1String("ttyS")))
        return 1;
    if (name.startsWith(QLatin1String("ttyUSB")))
        return 2;
    if (name.startsWith(QLatin1String("ttyACM")))
        return 3;
    return 4;
}

// "ttyS10" -> ("ttyS", 10); a name without a trailing number gets -1.
std::pair<QString, long long> SplitNumber(const QString& path)
{
    qsizetype digits = path.size();
    while (digits > 0 && path[digits - 1].isDigit())
        --digits;
    if (digits == path.size())
        return {path, -1};
    return {path.left(digits), path.mid(digits).toLongLong()};
}

} // namespace

void OrderSerialDevices(QList<SerialDeviceInfo>& devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) {
        const int ra = Rank(a), rb = Rank(b);
        if (ra != rb)
            return ra < rb;
        const auto [stemA, numberA] = SplitNumber(a.path);
        const auto [stemB, numberB] = SplitNumber(b.path);
        if (stemA != stemB)
            return stemA < stemB;
        return numberA < numberB;
    });
}

QString SerialDeviceLabel(const SerialDeviceInfo& device)
{
    QString label = device.path;
    if (!device.systemPath.isEmpty() && device.systemPath != device.path)
        label += QStringLiteral(" (") + QFileInfo(device.systemPath).fileName() + QLatin1Char(')');
    QStringList about;
    for (const QString& part : {device.description, device.manufacturer, device.serialNumber}) {
        if (!part.isEmpty() && !about.contains(part))
            about << part;
    }
    if (!about.isEmpty())
        label += QStringLiteral(" - ") + about.join(QStringLiteral(", "));
    return label;
}

} // namespace tessel
