#pragma once
// Types and fixed values shared by the protocol component, its frame and its engines.

#include <cstdint>

namespace tessel {

// Protocol types; the numbers are those stored by the protocol component.
enum class ProtocolKind : int {
    ptNoProtocol, ptXmodem, ptXmodemCRC, ptXmodem1K, ptXmodem1KG,
    ptYmodem, ptYmodemG, ptZmodem, ptKermit, ptAscii,
};

enum class CheckMethod : int { bcmNone, bcmChecksum, bcmChecksum2, bcmCrc16, bcmCrc32, bcmCrcK };

enum class EolTranslation : int { aetNone, aetStrip, aetAddCRBefore, aetAddLFAfter };

enum class WriteFailRule : int { wfWriteNone, wfWriteFail, wfWriteRename, wfWriteAnyway, wfWriteResume };

// Bit sets and event codes live in a namespace each: their names are scoped, and they still
// combine and travel as plain numbers.

// Bits of ProtocolData::options.
namespace ProtocolOption {
enum : uint32_t {
    IncludeDirectory = 0x0001,
    HonorDirectory = 0x0002,
    RTSLowForWrite = 0x0004,
    AbortNoCarrier = 0x0008,
    KermitLongPackets = 0x0010,
    KermitSWC = 0x0020,
    KermitUseFullStrings = 0x0040,
    Zmodem8K = 0x0080,
    AsciiSuppressCtrlZ = 0x0100,
};
}

// Options of a status event.
namespace StatusOption {
enum : uint16_t {
    FirstCall = 0x01,
    LastCall = 0x02,
};
}

// Codes of the log event.
namespace ProtocolLog {
enum : uint16_t {
    ReceiveStart = 0,
    ReceiveOk = 1,
    ReceiveFail = 2,
    ReceiveSkip = 3,
    TransmitStart = 4,
    TransmitOk = 5,
    TransmitFail = 6,
};
}

// Every protocol time is counted in ticks of 55 ms.
constexpr int kMsPerTick = 55;
constexpr int MsToTicks(int ms) { return ms / kMsPerTick + (ms % kMsPerTick ? 1 : 0); }
constexpr int SecondsToTicks(int seconds) { return seconds * 1675 / 92; }

// How long an engine waits for the UI thread to take an event.
constexpr int kEventWaitMs = 1000;

// The file layer's window over the file.
constexpr int kFileBufferSize = 8192;

// The end-of-file marker of the ASCII protocol and the fill byte of a short last block.
constexpr char kCtrlZ = 0x1A;

// Component defaults.
constexpr uint32_t kDefHandshakeRetry = 10;
constexpr uint32_t kDefHandshakeWait = 182;
constexpr uint32_t kDefBlockLength = 128;
constexpr int kDefTransmitTimeout = 1092;
constexpr int kDefFinishWait = 364;
constexpr int kDefStatusInterval = 10;
constexpr int kDefXYmodemBlockWait = 91;
constexpr int kDefAsciiEOFTimeout = 364;

} // namespace tessel
