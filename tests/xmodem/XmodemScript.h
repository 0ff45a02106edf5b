#pragma once
// A protocol component on a scripted line, with its events recorded. The test is the machine at
// the line's far end and moves the line's clock by hand: no device, no waiting on the wall clock.

#include "XmodemBytes.h"

#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/protocol/XmodemEngine.h"
#include "tests/support/ScriptedLine.h"

#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace tessel::test {

class XmodemScript {
public:
    explicit XmodemScript(ProtocolKind type);
    ~XmodemScript();

    bool Ok() const { return ready; }

    ScriptedLine machine;   // Send and Read are the machine's end of the line
    ProtocolComponent protocol;
    QTemporaryDir dir;

    std::optional<int> finishCode;
    std::vector<int> errorCodes;
    std::vector<uint16_t> logCodes;

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Writes a file of the given bytes into the work folder and returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& name) const;

    void StartTransmit(const QString& path);
    void StartReceive(const QString& path);
    // Delivers what is due on the line and the component's posted finish; true once finished.
    bool Finished();

    XmodemEngine& Engine() const { return *static_cast<XmodemEngine*>(protocol.Engine()); }
    // Delivers what is due on the line; true when the engine is then in state.
    bool InState(XmodemTransmitState state);
    bool InState(XmodemReceiveState state);
    // Moves the line's clock on.
    void Ticks(int n) { machine.AdvanceTicks(n); }

private:
    bool ready = false;
};

} // namespace tessel::test
