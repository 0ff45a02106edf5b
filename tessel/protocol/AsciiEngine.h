#pragma once
// The ASCII engine: a file as plain characters, no blocks or replies on the line. A transmit is
// paced by pauses after characters and after end-of-line characters; a receive runs until a
// Ctrl-Z arrives or the line stays quiet for the end-of-file timeout.

#include "tessel/protocol/ProtocolEngine.h"

#include <array>

namespace tessel {

enum class TAsciiState : uint8_t {
    taInitial, taGetBlock, taWaitFreeSpace, taSendBlock, taSendDelay, taFinishDrain, taFinished, taDone,
    raInitial, raCollectBlock, raProcessBlock, raFinished, raDone,
};

class AsciiEngine final : public ProtocolEngine {
public:
    static constexpr uint32_t kBlockLength = 60;
    static constexpr int kInlineDelayLimitMs = 250;
    static constexpr int kMinOutSize = 1024;   // the selection needs an output buffer this large
    static constexpr int kBufferSize = 1024;

    int Init(TProtocolData& p) override;
    void Release(TProtocolData& p) override;
    void PrepareTransmit(TProtocolData& p) override;
    void PrepareReceive(TProtocolData& p) override;
    void TransmitStep(TProtocolData& p, unsigned message, TriggerHandle handle) override;
    void ReceiveStep(TProtocolData& p, unsigned message, TriggerHandle handle) override;
    int SetSetting(TProtocolData& p, EngineSetting setting, int value) override;

    TAsciiState State() const { return state; }
    int CharDelayTicks() const { return charDelayTicks; }
    int LineDelayTicks() const { return lineDelayTicks; }

private:
    enum class SendResult { BlockDone, Paused, WaitRoom };
    SendResult SendLoop(TProtocolData& p);
    bool Pause(TProtocolData& p, int ms, int ticks, int& total);
    bool Collect(TProtocolData& p);
    void Store(TProtocolData& p, char c);

    bool eofFlag = false;
    int charDelay = 0;
    int lineDelay = 0;
    int charDelayTicks = 0;
    int lineDelayTicks = 0;
    int inlineDelayLimit = kInlineDelayLimitMs;
    uint32_t sendIndex = 0;
    int crTranslation = aetNone;
    int lfTranslation = aetNone;
    char eolChar = '\r';
    TAsciiState state = TAsciiState::taInitial;
    uint32_t blockSize = 0;                          // bytes of the current transmit block
    std::array<char, kBufferSize> buffer{};
};

} // namespace tessel
