#pragma once
// The serial devices present on this PC, as the port picker offers them: stable names
// first (/dev/serial/by-id/..., which stay with the adapter whatever order it was plugged
// in), then the built-in ports (ttyS*), USB adapters (ttyUSB*) and modems (ttyACM*).
// Where the list comes from is behind SerialDeviceLister, so tests can offer
// pseudo-terminals instead.

#include <QList>
#include <QString>

namespace tessel {

struct SerialDeviceInfo {
    QString path;           // what the port map names: the stable link when there is one
    QString systemPath;     // the kernel's device, e.g. /dev/ttyUSB0
    QString description;    // as the adapter reports them; may be empty
    QString manufacturer;
    QString serialNumber;

    bool operator==(const SerialDeviceInfo&) const = default;
};

class SerialDeviceLister {
public:
    virtual ~SerialDeviceLister() = default;
    // The devices present now, in any order.
    virtual QList<SerialDeviceInfo> Devices() const = 0;
};

// Stable names, then ttyS*, ttyUSB*, ttyACM*, then anything else; numbers in number order
// (ttyS2 before ttyS10).
void OrderSerialDevices(QList<SerialDeviceInfo>& devices);

// One line for a list: the path, the kernel name when it differs, and what the adapter
// says of itself ("/dev/serial/by-id/usb-FTDI_A1 (ttyUSB0) - FT232R USB UART, FTDI, A1").
QString SerialDeviceLabel(const SerialDeviceInfo& device);

} // namespace tessel
