#pragma once
// A protocol component on a scripted line, with its events recorded. The test is the machine at
// the line's far end and moves the line's clock by hand: no device, no waiting on the wall clock.

#include "XmodemBytes.h"
#include "XmodemRecord.h"

#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/protocol/XmodemEngine.h"
#include "tests/support/ScriptedLine.h"


namespace tessel::test {

class XmodemScript : public XmodemRecord {
public:
    explicit XmodemScript(ProtocolKind type);
    ~XmodemScript();

    bool Ok() const { return ready; }

    ScriptedLine machine;   // Send and Read are the machine's end of the line
    ProtocolComponent protocol;

    void StartTransmit(const QString& path) { XmodemRecord::StartTransmit(protocol, path); }
    void StartReceive(const QString& path) { XmodemRecord::StartReceive(protocol, path); }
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
