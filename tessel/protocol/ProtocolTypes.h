#pragma once
// Types and fixed values shared by the protocol component, its frame and its engines.

#include <cstdint>

namespace tessel {

enum TProtocolType : int {
    ptNoProtocol, ptXmodem, ptXmodemCRC, ptXmodem1K, ptXmodem1KG,
    ptYmodem, ptYmodemG, ptZmodem, ptKermit, ptAscii,
};

enum TBlockCheckMethod : int { bcmNone, bcmChecksum, bcmChecksum2, bcmCrc16, bcmCrc32, bcmCrcK };

enum TAsciiEOLTranslation : int { aetNone, aetStrip, aetAddCRBefore, aetAddLFAfter };

enum TWriteFailAction : int { wfWriteNone, wfWriteFail, wfWriteRename, wfWriteAnyway, wfWriteResume };

// Bits of TProtocolData::options.
enum ProtocolOption : uint32_t {
    apIncludeDirectory = 0x0001,
    apHonorDirectory = 0x0002,
    apRTSLowForWrite = 0x0004,
    apAbortNoCarrier = 0x0008,
    apKermitLongPackets = 0x0010,
    apKermitSWC = 0x0020,
    apKermitUseFullStrings = 0x0040,
    apZmodem8K = 0x0080,
    apAsciiSuppressCtrlZ = 0x0100,
};

// Options of a status event.
enum StatusOption : uint16_t {
    apFirstCall = 0x01,
    apLastCall = 0x02,
};

// Codes of the log event.
enum ProtocolLog : uint16_t {
    lfReceiveStart = 0,
    lfReceiveOk = 1,
    lfReceiveFail = 2,
    lfReceiveSkip = 3,
    lfTransmitStart = 4,
    lfTransmitOk = 5,
    lfTransmitFail = 6,
};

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
