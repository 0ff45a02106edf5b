#pragma once
// The ASCII engine: a file as plain characters, no blocks or replies on the line. A transmit is
// paced by pauses after characters and after end-of-line characters; a receive runs until a
// Ctrl-Z arrives or the line stays quiet for the end-of-file timeout.
//
// A pause belongs on the line: it starts once the line has sent the character it follows
// (taLineDrain), so the machine sees every block followed by its whole delay. A pause kept in
// the step holds the port's thread, which is why nothing may wait in the port's buffer then.

#include "tessel/protocol/ProtocolEngine.h"

#include <array>

namespace tessel {

enum class AsciiState : uint8_t {
    taInitial, taGetBlock, taWaitFreeSpace, taSendBlock, taLineDrain, taSendDelay, taFinishDrain, taFinished,
    taDone,
    raInitial, raCollectBlock, raProcessBlock, raFinished, raDone,
};

class AsciiEngine final : public ProtocolEngine {
public:
    static constexpr uint32_t kBlockLength = 60;
    static constexpr int kInlineDelayLimitMs = 250;
    static constexpr int kMinOutSize = 1024;   // the selection needs an output buffer this large
    static constexpr int kBufferSize = 1024;

    int Init(ProtocolData& p) override;
    void Release(ProtocolData& p) override;
    void PrepareTransmit(ProtocolData& p) override;
    void PrepareReceive(ProtocolData& p) override;
    void TransmitStep(ProtocolData& p, unsigned message, TriggerHandle handle) override;
    void ReceiveStep(ProtocolData& p, unsigned message, TriggerHandle handle) override;
    int SetSetting(ProtocolData& p, EngineSetting setting, int value) override;

    AsciiState State() const { return state; }
    int CharDelayTicks() const { return charDelayTicks; }
    int LineDelayTicks() const { return lineDelayTicks; }

private:
    enum class SendResult { BlockDone, Paused, WaitRoom };
    SendResult SendLoop(ProtocolData& p);
    // The pauses due after the character the line has just sent; false when one was left to
    // the timer (taSendDelay).
    bool PauseAfterSent(ProtocolData& p);
    bool Pause(ProtocolData& p, int ms, int ticks, int& total);
    bool Collect(ProtocolData& p);
    void Store(ProtocolData& p, char c);

    bool eofFlag = false;
    bool endOfDataAsked = false;   // the operator ended the receive (ProtocolEndOfData)
    int charDelay = 0;
    int lineDelay = 0;
    int charDelayTicks = 0;
    int lineDelayTicks = 0;
    int inlineDelayLimit = kInlineDelayLimitMs;
    uint32_t sendIndex = 0;
    bool linePausePending = false;                   // the character waiting to be sent ends a line
    EolTranslation crTranslation = EolTranslation::aetNone;
    EolTranslation lfTranslation = EolTranslation::aetNone;
    char eolChar = '\r';
    AsciiState state = AsciiState::taInitial;
    uint32_t blockSize = 0;                          // bytes of the current transmit block
    std::array<char, kBufferSize> buffer{};
};

} // namespace tessel
