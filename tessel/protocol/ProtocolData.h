#pragma once
// The protocol record: one per protocol component, shared by the frame, the file layer and the
// selected engine. Every step runs under `lock`; the UI thread reads the atomic fields without it.

#include "tessel/protocol/EngineLine.h"
#include "tessel/protocol/ProtocolCodes.h"
#include "tessel/protocol/ProtocolTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tessel {

class ProtocolEngine;
struct ProtocolData;

// A step function of the selected engine, and its prepare function.
using StepProc = void (ProtocolEngine::*)(ProtocolData& p, unsigned message, TriggerHandle handle);
using PrepareProc = void (ProtocolEngine::*)(ProtocolData& p);

// What became of a block handed to the file layer; Failed has its error recorded already.
enum class [[nodiscard]] BlockWrite { Written, Failed };

// File hooks (the frame's own unless an engine replaces them).
using FileProc = void (*)(ProtocolData& p);
using ReadBlockProc = bool (*)(ProtocolData& p, char* block, uint32_t& size);            // last block
using WriteBlockProc = BlockWrite (*)(ProtocolData& p, const char* block, uint32_t size);

struct ProtocolData {
    ProtocolData();
    ~ProtocolData();
    ProtocolData(const ProtocolData&) = delete;
    ProtocolData& operator=(const ProtocolData&) = delete;

    // --- triggers added on the line for one transfer (0: none) ---
    TriggerHandle timeoutTrigger = 0;
    TriggerHandle statusTrigger = 0;
    TriggerHandle outBuffFreeTrigger = 0;
    TriggerHandle outBuffUsedTrigger = 0;
    TriggerHandle outputSentTrigger = 0;
    TriggerHandle modemTrigger = 0;

    // --- the line the transfer runs on (the component's) ---
    EngineLine* line = nullptr;

    // --- transfer ---
    bool timingStarted = false;
    std::atomic<ProtocolKind> protocolType{ProtocolKind::ptNoProtocol};     // follows the XMODEM handshake
    std::atomic<CheckMethod> blockCheckMethod{CheckMethod::bcmNone};
    uint32_t handshakeRetry = kDefHandshakeRetry;
    uint32_t handshakeWait = kDefHandshakeWait;
    uint32_t handshakeAttempts = 0;
    std::atomic<uint32_t> blockLength{kDefBlockLength};
    std::atomic<int32_t> blockNumber{0};
    uint32_t options = 0;                            // ProtocolOption bits
    int transmitTimeout = kDefTransmitTimeout;       // ticks
    int finishWait = kDefFinishWait;                 // ticks
    int eofTimeout = kDefAsciiEOFTimeout;            // ticks
    std::atomic<int> status{ProtocolStatus::psOK};
    std::atomic<int> error{ProtocolError::ecOK};
    uint32_t lastBlockSize = 0;
    std::atomic<int64_t> fileLength{0};
    int64_t fileDate = 0;                            // seconds since the epoch
    uint32_t blockCheck = 0;
    bool running = false;                            // between StartProtocol and StopProtocol
    ProtocolEngine* engine = nullptr;                // the selected engine (owned by the component)
    StepProc step = nullptr;                         // the engine's step for this transfer
    std::recursive_mutex lock;                       // held for the whole of every step
    bool forceStatus = false;
    bool timerPending = false;
    std::atomic<int> inProgress{0};
    std::atomic<uint32_t> blockErrors{0};
    std::atomic<uint32_t> totalErrors{0};
    int actualCPS = 0;
    int overhead = 0;
    int turnDelay = 0;
    int statusInterval = kDefStatusInterval;         // ticks
    std::atomic<int64_t> bytesRemaining{0};
    std::atomic<int64_t> bytesTransferred{0};
    std::atomic<int32_t> elapsedTicks{0};
    int64_t clockStartMs = 0;                        // elapsed clock, monotonic milliseconds
    int64_t clockEndMs = 0;

    // --- file layer ---
    uint32_t blockIndex = 0;                         // bytes collected into the current block
    bool endPending = false;
    bool fileOpen = false;
    bool lastBlock = false;
    WriteFailRule writeFailAction = WriteFailRule::wfWriteRename;
    int64_t windowStart = 0;
    int64_t windowEnd = 0;
    int64_t lastOffset = 0;
    int64_t fileOffset = 0;
    int64_t endOfData = 0;
    std::unique_ptr<char[]> fileBuffer;              // kFileBufferSize bytes while a file is open
    bool upcaseFileNames = true;                     // kept, but not applied on a case-sensitive system
    bool searchPending = false;                      // the transmit file search has not begun
    bool searchActive = false;
    int fileListIndex = 0;
    QStringList searchResults;                       // the running file search
    QString pathName;                                // the file being sent or received
    QString searchMask = QStringLiteral("*.*");
    QString destDirectory;
    int workFile = -1;                               // descriptor of the open file

    // --- event senders (set by the component) ---
    std::function<void(uint16_t options)> statusHook;
    std::function<void(uint16_t log)> logHook;
    std::function<bool(QString& name)> nextFileHook;     // false: no file
    std::function<bool(QString& name)> acceptFileHook;   // false: refused
    std::function<void(int code)> errorHook;             // waits for the UI thread
    std::function<void(int code)> finishHook;            // posted

    // --- file access hooks ---
    FileProc prepareReading = nullptr;
    ReadBlockProc readProtocolBlock = nullptr;
    FileProc finishReading = nullptr;
    FileProc prepareWriting = nullptr;
    WriteBlockProc writeProtocolBlock = nullptr;
    FileProc finishWriting = nullptr;

    // Inline pause of a step, in milliseconds (a sleep; tests record it instead).
    std::function<void(int ms)> inlinePause;
};

} // namespace tessel
