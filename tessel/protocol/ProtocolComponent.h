#pragma once
// The file-transfer component: runs one transfer at a time on its serial port (or on a line of
// the caller's own) with the selected engine and reports through its events on the thread that
// owns it (the UI thread).
//
// Events: next-file, accept and error wait at most 1000 ms for the owner thread; status and log
// are posted to it without waiting; all of them run at once when raised on it. Finish is always
// posted. A handler may be left empty.

#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ProtocolData.h"
#include "tessel/protocol/ProtocolEngine.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace tessel {

class ComPortEngineLine;

class ProtocolComponent : public QObject {
    Q_OBJECT
public:
    explicit ProtocolComponent(QObject* parent = nullptr);
    ~ProtocolComponent() override;

    // --- events -------------------------------------------------------------------------
    std::function<void(uint16_t options)> OnProtocolStatus;      // StatusOption bits
    std::function<void(uint16_t log)> OnProtocolLog;             // ProtocolLog codes
    std::function<void(QString& fileName)> OnProtocolNextFile;   // empty name: no more files
    std::function<void(bool& accept, QString& fileName)> OnProtocolAccept;
    std::function<void(int errorCode)> OnProtocolFinish;
    std::function<void(int errorCode)> OnProtocolError;          // ProtocolError still holds the old code

    // --- operations ------------------------------------------------------------------------
    // 0, or ProtocolError::ecPortNotAssigned without a port or line. Nothing happens with ProtocolKind::ptNoProtocol.
    int StartTransmit();
    int StartReceive();
    // Ends a running transfer (finish follows with ProtocolError::ecCancelRequested); nothing otherwise.
    void CancelProtocol();
    // Ends a running ASCII receive as the end-of-file time would: what has come, what waits
    // in the port included, is written and the finish follows with 0. False, and nothing
    // happens, when no ASCII receive runs or nothing has arrived yet.
    bool EndReceive();

    // --- properties --------------------------------------------------------------------------
    ComPort* GetComPort() const { return port.data(); }
    void SetComPort(ComPort* comPort);
    // Runs the transfers on a line that is not a serial port (a scripted one in tests) instead
    // of the port; the caller keeps it alive while it is set. Closing such a line is the
    // caller's to report with CancelProtocol.
    void SetLine(EngineLine* line);

    ProtocolKind ProtocolType() const { return type; }
    // 0, or the engine's refusal (the previous type stays selected).
    int SetProtocolType(ProtocolKind newType);

    QString FileMask() const;
    void SetFileMask(const QString& mask);
    QString FileName() const;
    void SetFileName(const QString& name);
    QString DestinationDirectory() const;
    void SetDestinationDirectory(const QString& dir);

    CheckMethod BlockCheckMethod() const;
    void SetBlockCheckMethod(CheckMethod method);

    uint32_t HandshakeRetry() const;
    void SetHandshakeRetry(uint32_t value);
    uint32_t HandshakeWait() const;
    void SetHandshakeWait(uint32_t ticks);
    int TransmitTimeout() const;
    void SetTransmitTimeout(int ticks);
    int FinishWait() const;
    void SetFinishWait(int ticks);
    int TurnDelay() const;
    void SetTurnDelay(int ms);
    int Overhead() const;
    void SetOverhead(int bytes);
    WriteFailRule WriteFailAction() const;
    void SetWriteFailAction(WriteFailRule action);
    int StatusInterval() const;
    void SetStatusInterval(int ticks);
    bool UpcaseFileNames() const;
    void SetUpcaseFileNames(bool on);
    bool AbortNoCarrier() const;
    void SetAbortNoCarrier(bool on);

    // Engine settings: kept here across a change of type, applied to the engine when it is ours.
    int XYmodemBlockWait() const { return keptBlockWait; }
    void SetXYmodemBlockWait(int ticks);
    int AsciiCharDelay() const { return keptCharDelay; }
    void SetAsciiCharDelay(int ms);
    int AsciiLineDelay() const { return keptLineDelay; }
    void SetAsciiLineDelay(int ms);
    char AsciiEOLChar() const { return keptEOLChar; }
    void SetAsciiEOLChar(char c);
    EolTranslation AsciiCRTranslation() const { return keptCRTranslation; }
    void SetAsciiCRTranslation(EolTranslation t);
    EolTranslation AsciiLFTranslation() const { return keptLFTranslation; }
    void SetAsciiLFTranslation(EolTranslation t);
    int AsciiEOFTimeout() const { return keptEOFTimeout; }
    void SetAsciiEOFTimeout(int ticks);
    bool AsciiSuppressCtrlZ() const;
    void SetAsciiSuppressCtrlZ(bool on);

    // Read-only, safe to read while a transfer runs.
    int ProtocolStatus() const;
    int ProtocolError() const;
    int64_t BytesTransferred() const;
    int64_t BytesRemaining() const;
    int64_t FileLength() const;
    int32_t BlockNumber() const;
    uint32_t BlockLength() const;
    uint32_t BlockErrors() const;
    uint32_t TotalErrors() const;
    int32_t ElapsedTicks() const;
    bool InProgress() const;

    // Takes the record lock. On the owner thread the engine's waiting events are delivered
    // meanwhile, so that a step waiting for the owner and the owner waiting for the lock never
    // hold each other up.
    std::unique_lock<std::recursive_mutex> LockRecord() const;

    // The protocol record and the selected engine (tests look inside).
    ProtocolData& Data() { return *data; }
    ProtocolEngine* Engine() const { return engine.get(); }

private:
    int Start(bool transmit);
    void ApplyKeptSettings();
    void OnPortNotification(PortNotification n);
    void InstallHooks();
    EngineLine* CurrentLine() const;
    // Runs fn on the owner thread and waits at most kEventWaitMs; false when it did not run in time.
    bool SendToOwner(std::function<void()> fn);
    // Runs fn on the owner thread without waiting for it: at once on that thread, else queued.
    void PostToOwner(std::function<void()> fn);

    QObject* sentEvents = nullptr;      // receives the events raised on the port's thread
    std::unique_ptr<ProtocolData> data;
    std::unique_ptr<ProtocolEngine> engine;
    QPointer<ComPort> port;             // the port may go before the component
    std::unique_ptr<ComPortEngineLine> portLine;   // the port as the engines' line
    EngineLine* ownLine = nullptr;      // the caller's line, used without a port
    QPointer<ComPort> listeningTo;      // the port whose notifications we hear
    ProtocolKind type = ProtocolKind::ptNoProtocol;
    bool cpsComputed = false;

    int keptBlockWait = kDefXYmodemBlockWait;
    int keptCharDelay = 0;
    int keptLineDelay = 0;
    char keptEOLChar = '\r';
    EolTranslation keptCRTranslation = EolTranslation::aetNone;
    EolTranslation keptLFTranslation = EolTranslation::aetNone;
    int keptEOFTimeout = kDefAsciiEOFTimeout;
};

} // namespace tessel
