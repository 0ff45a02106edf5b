#pragma once
// What both XMODEM test lines share: a work folder, the component's events as recorded, and the
// protocol settings the main window gives an XMODEM transfer.

#include "tessel/protocol/ProtocolComponent.h"

#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace tessel::test {

struct XmodemRecord {
    QTemporaryDir dir;

    std::optional<int> finishCode;
    std::vector<int> errorCodes;
    std::vector<uint16_t> logCodes;

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Writes a file of the given bytes into the work folder and returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& name) const;

    // Gives the protocol the main window's XMODEM settings and the type, and records its
    // events here. False when the type is refused.
    bool Prepare(ProtocolComponent& protocol, ProtocolKind type);
    void StartTransmit(ProtocolComponent& protocol, const QString& path);
    void StartReceive(ProtocolComponent& protocol, const QString& path);
};

} // namespace tessel::test
