#pragma once
// The XMODEM family: a file in numbered blocks of 128 or 1,024 bytes, each answered by the other
// side with ACK or NAK, checked by an 8-bit checksum or CRC-16. One engine serves ProtocolKind::ptXmodem,
// ProtocolKind::ptXmodemCRC, ProtocolKind::ptXmodem1K and the streaming ProtocolKind::ptXmodem1KG, in both directions.

#include "tessel/protocol/ProtocolEngine.h"

#include <atomic>
#include <memory>

namespace tessel {

// The states of the two directions. A switch over one of them names every state, so the
// compiler points at a state that a new step forgets.
enum class XmodemTransmitState : uint8_t {
    txInitial, txHandshake, txGetBlock, txWaitFreeSpace, txSendBlock, txDraining, txReplyPending,
    txEndDrain, txFirstEndOfTransmit, txRestEndOfTransmit, txEotReply, txFinished, txDone,
};

enum class XmodemReceiveState : uint8_t {
    rxInitial, rxWaitForHSReply, rxWaitForBlockStart, rxCollectBlock, rxProcessBlock,
    rxFinishedSkip, rxFinished, rxDone,
};

// What the character at a block start turned out to be.
enum class BlockStart : uint8_t { pbsNone, pbs128, pbs1024, pbsCancel, pbsEOT };

// Characters on the line.
namespace xm {
constexpr char SOH = 0x01;   // starts a 128-byte block
constexpr char STX = 0x02;   // starts a 1,024-byte block
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char BS = 0x08;
constexpr char NAK = 0x15;   // checksum handshake; block or EOT refused
constexpr char CAN = 0x18;
constexpr char CrcRequest = 'C';
constexpr char StreamRequest = 'G';
} // namespace xm

class XmodemEngine final : public ProtocolEngine {
public:
    static constexpr uint32_t kShortBlock = 128;
    static constexpr uint32_t kLongBlock = 1024;
    static constexpr uint32_t kBlockErrorLimit = 5;
    static constexpr int kDrainWaitTicks = 1092;      // fixed: a block has a minute to leave
    static constexpr uint32_t kTransmitBufferSize = 1024;
    static constexpr uint32_t kReceiveBufferSize = 1029;
    static constexpr int kMinOutSize = 1029;          // a whole 1K block with its frame
    static constexpr int kFrameBytes = 5;             // start, number, complement, two check bytes
    static constexpr int kTurnDelayMs = 1000;
    static constexpr uint32_t kEotNakLimit = 3;       // the third NAK to EOT ends the transfer
    static constexpr uint32_t kCrcHandshakeTries = 3; // C goes out this many times more, then NAK
    static constexpr uint32_t kCancelsToAbort = 3;
    // Bytes of a received block besides its data: number, complement and the check.
    static constexpr uint32_t kCrcOverhead = 4;
    static constexpr uint32_t kChecksumOverhead = 3;
    static constexpr int kTicksPerTenSeconds = 182;

    explicit XmodemEngine(ProtocolKind type);

    int Init(ProtocolData& p) override;
    void Release(ProtocolData& p) override;
    void PrepareTransmit(ProtocolData& p) override;
    void PrepareReceive(ProtocolData& p) override;
    void TransmitStep(ProtocolData& p, unsigned message, TriggerHandle handle) override;
    void ReceiveStep(ProtocolData& p, unsigned message, TriggerHandle handle) override;
    int SetSetting(ProtocolData& p, EngineSetting setting, int value) override;

    // Safe to read from any thread (tests watch them). Each direction is at its done state
    // while the other one runs.
    XmodemTransmitState TransmitState() const { return txState.load(); }
    XmodemReceiveState ReceiveState() const { return rxState.load(); }
    bool CrcMode() const { return crcMode; }
    bool OneKMode() const { return oneKMode; }
    bool GMode() const { return gMode; }
    int BlockWait() const { return blockWait; }
    uint32_t BlockErrorLimit() const { return blockErrorLimit; }

private:
    // The type's own settings; every transfer starts from them again.
    void ApplyTypeSettings(ProtocolData& p);
    void SendCancelSequence(ProtocolData& p);
    // The start of every step of a running direction: true when a cancel (answered with the
    // cancel sequence) or a lost carrier ends it, and the direction goes to its finished state.
    // Data available travels with handle 0.
    bool AbortRequested(ProtocolData& p, unsigned message, TriggerHandle& handle);
    void ArmTimeout(ProtocolData& p, int ticks);
    static void CountBlockError(ProtocolData& p);
    static bool Fired(TriggerHandle handle, TriggerHandle trigger) { return handle != 0 && handle == trigger; }

    // transmit
    void PrepareHandshake(ProtocolData& p);
    bool ProcessHandshake(ProtocolData& p, char c);
    void CheckFreeSpace(ProtocolData& p);
    enum class SendOutcome { Sent, Failed, Cancel };
    SendOutcome SendBlock(ProtocolData& p);
    int StreamDrainTicks(const ProtocolData& p) const;
    bool TakeReply(ProtocolData& p);
    void AcceptBlock(ProtocolData& p);
    void EotReply(ProtocolData& p, char c);
    void SendEot(ProtocolData& p);

    // receive
    char HandshakeChar() const;
    bool CountTimeoutError(ProtocolData& p);
    BlockStart ScanBlockStart(ProtocolData& p);
    BlockStart BlockStartOutcome(ProtocolData& p, char c);
    bool Collect(ProtocolData& p);
    void CheckBlock(ProtocolData& p);
    void FinishReceive(ProtocolData& p, uint16_t log);

    const ProtocolKind type;
    bool crcMode = false;
    bool oneKMode = false;
    bool gMode = false;
    uint32_t blockErrorLimit = kBlockErrorLimit;
    int blockWait = kDefXYmodemBlockWait;
    char startChar = xm::SOH;
    char replyChar = xm::NAK;
    uint32_t eotNakCount = 0;
    uint32_t eotCount = 0;
    uint32_t canCount = 0;
    bool senderStarted = false;   // receive: a block or EOT has come; before it the handshake never runs out
    uint32_t overheadLength = 0;
    std::atomic<XmodemTransmitState> txState{XmodemTransmitState::txDone};
    std::atomic<XmodemReceiveState> rxState{XmodemReceiveState::rxDone};
    std::unique_ptr<char[]> buffer;
};

std::unique_ptr<ProtocolEngine> MakeXmodemEngine(ProtocolKind type);

} // namespace tessel
