#pragma once
// The serial devices of this PC as Qt Serial Port sees them (it leaves out ttyS* ports
// without hardware behind them), each under its stable /dev/serial/by-id name when the
// system gives it one.

#include "tessel/platform/serial/SerialDeviceList.h"

namespace tessel {

class QtSerialDeviceLister : public SerialDeviceLister {
public:
    QList<SerialDeviceInfo> Devices() const override;
};

} // namespace tessel
