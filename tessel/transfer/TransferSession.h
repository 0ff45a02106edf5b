#pragma once
// TransferSession: one line's transfer sequence. A choice names the machine, the direction and
// the file; Connect opens the port (and prepares a download); Transmit or Receive runs the
// handshakes and the transfer; Stop ends the running transfer and keeps the port and the
// choice; Reset abandons everything and closes the port.
//
// The session owns everything of its line: the port, the protocol component, the machine's
// record as chosen, the prepared file and the code table. Its owner gives it the commands and
// shows what it reports through the signals below; what it must ask goes to TransferQuestions.
// Its wait loops pump the events of the thread it lives on, so it runs the same on a window's
// thread and on a worker thread with an event loop of its own, one session per line.
//
// Source files: TransferSession.cpp (commands and state), TransferSessionDownload.cpp,
// TransferSessionUpload.cpp, TransferSessionEvents.cpp (protocol and port events, timers,
// time display), TransferSessionHistory.cpp (the transfer history's rows).

#include "tessel/config/MachineConfig.h"
#include "tessel/history/TransferRecord.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/transfer/CodeTable.h"
#include "tessel/transfer/FinishOutcome.h"
#include "tessel/transfer/TransferClock.h"
#include "tessel/transfer/TransferFlags.h"
#include "tessel/transfer/TransferQuestions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace tessel {

class ComPortLine;
class MachineHandshake;
class TransferRecorder;

// Where a transfer stands. Phases that run (Handshaking, Sending, Receiving) disable
// everything that would change the machine's record or the port under them.
enum class TransferPhase {
    Idle,          // nothing chosen (start-up, Reset)
    Chosen,        // a machine and direction chosen, with or without a file
    Connected,     // the port is open (and a download prepared): Transmit or Receive waits
    Handshaking,   // waiting for the machine: CTS, Ready, or End after a download
    Sending,       // the program goes out
    Receiving,     // the machine's program comes in
    AwaitingStop,  // a received program waits for Stop to be saved
    Finished,      // the transfer ended; Go runs it again
};

// What the Go command does next; the window shows it as the button's caption.
enum class GoAction { Connect, Transmit, Receive };

// The figures of the transfer display.
enum class TransferFigure { CharsTotal, CharsTransferred, ElapsedTime, RemainingTime, Cps };

// The line lamps: following the port, still, or still and dark.
enum class LampMode { Monitoring, Still, Dark };

// What went wrong with the last transfer, for the operator at the machine: shown where the
// lamps are until the next choice or the next transfer.
enum class TransferAlarm { None, LineLost, Failed };

// What the owner may offer now.
struct SessionCommands {
    GoAction go = GoAction::Connect;
    bool goEnabled = false;
    bool reviewEnabled = false;   // the program may be reviewed for a restart
    bool running = false;         // from Transmit or Receive to the end of the transfer
};

struct SessionOptions {
    // The number of the upload's temporary file: 1 gives the fixed name a single line uses;
    // 0 a unique name, for sessions that run side by side in one process.
    unsigned uploadTempNumber = 1;
    // Who gives the session its commands, as its history rows say.
    StartedBy startedBy = StartedBy::Window;
};

class TransferSession : public QObject {
    Q_OBJECT
public:
    // The timer intervals of the design: block-delay pacing, send-loop status, time display.
    static constexpr int kTimer1Interval = 1000;
    static constexpr int kTimer2Interval = 250;
    static constexpr int kTimer3Interval = 1000;

    explicit TransferSession(TransferQuestions& questions, SessionOptions options = {},
                             QObject* parent = nullptr);
    ~TransferSession() override;

    // The port map the line's port number is looked up in, and the EIA translation file.
    void SetPaths(const QString& portMapPath, const QString& translationPath);
    // The transfer history's rows go here; null: none are kept.
    void SetRecorder(TransferRecorder* recorder) { recorder_ = recorder; }

    // --- commands ---
    // A download to the machine at `index`: the file waiting from the command line, else the
    // one the owner chooses.
    void ChooseDownload(int index, const MachineConfig& machine);
    // A download chosen at start-up (-m): the command line's file, no question, no Reset.
    void ChooseCommandLineDownload(int index, const MachineConfig& machine);
    void ChooseUpload(int index, const MachineConfig& machine);
    // An upload the machine began by itself (its operator pressed punch) while the port was
    // open with its settings: what has arrived is the start of the program, so the port is
    // not opened again and no Start string goes out; a Ready string is looked for in what
    // comes. The program is saved into the owner's ChooseUploadFile answer as a Receive saves
    // it. False when nothing was started: a transfer runs, the port is closed, the machine
    // speaks XMODEM (its sender never starts by itself), or no file was named.
    [[nodiscard]] bool ReceiveFromMachine(int index, const MachineConfig& machine);
    // Who gives the session its next commands, as the history rows say.
    void SetStartedBy(StartedBy startedBy) { options_.startedBy = startedBy; }
    // A file named on the command line, used by the first download choice.
    void OfferCommandLineFile(const QString& file);
    void Go();
    void Reset();
    void Stop();
    // The record at `index` was edited: a transfer chosen for that machine uses the new
    // settings from its next Connect.
    void MachineEdited(int index, const MachineConfig& machine);
    // The owner goes away: every wait ends, the port closes, the prepared file goes.
    void Shutdown();
    // Opens the port with a record's line settings (the terminal's).
    [[nodiscard]] bool OpenPortWithSettings(const MachineConfig& settings);
    // A received program that waits for Stop is saved before a command goes on that would
    // drop it; false when the save failed (the owner has heard why, Stop tries again).
    [[nodiscard]] bool KeepReceivedProgram();
    // Ends the open history row (the program closes under a transfer).
    void RecordTransferEnd(TransferOutcome outcome, const QString& statusText = QString());

    // --- state ---
    TransferPhase Phase() const { return phase_; }
    TransferDirection Direction() const { return direction_; }
    SessionCommands Commands() const;
    bool Running() const { return running_; }
    bool SavePending() const { return flags.savePending; }
    const MachineConfig& Machine() const { return machine_; }
    int MachineIndex() const { return machineIndex_; }
    // The chosen machine's name; empty while nothing is chosen.
    QString MachineName() const;
    // The program to send or the file to save to; before a choice, the command line's file.
    QString File() const { return transferFile_.isEmpty() ? pendingFile_ : transferFile_; }
    QString StatusText() const { return statusText_; }
    TransferAlarm Alarm() const { return alarm_; }

    // --- the line and the transfer's working members ---
    ComPort ComPort1;
    ProtocolComponent Protocol1;   // declared after the port: it goes first at exit
    TransferFlags flags;
    QString preparedPath;          // the prepared program, or where an upload is received
    int startBlock = 0;            // restart settings of the review window
    QByteArray downloadPrefix;
    bool restartChanged = false;   // the restart settings changed after preparation
    qint64 totalChars = 0;
    qint64 sentChars = 0;
    CodeTable codeTable{};
    char eolChar = '\n';
    QTimer Timer1;   // block-delay pacing
    QTimer Timer2;   // send-loop status
    QTimer Timer3;   // time display

    // The steps of the sequence, for the owner and the tests.
    [[nodiscard]] bool OpenMachinePort();
    [[nodiscard]] bool SelectProtocol();
    [[nodiscard]] bool PrepareDownload();
    [[nodiscard]] bool StartDownload();
    void SendPreparedFile();
    [[nodiscard]] bool StartUpload();
    [[nodiscard]] bool SaveUpload();
    void UpdateTransferTimes(qint64 total, qint64 sent);
    void Protocol1ProtocolStatus(uint16_t options);
    void Protocol1ProtocolFinish(int errorCode);
    void Protocol1ProtocolError(int errorCode);
    void ComPort1TriggerLineError(uint16_t errors);
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

signals:
    // The status line: a numbered message's text (0 for texts without a number).
    void StatusChanged(int number, const QString& text);
    // A new choice (the operation's word), or None when Reset cleared it.
    void OperationChosen(TransferDirection direction);
    // The machine or the file changed.
    void ChoiceChanged();
    void CommandsChanged();
    void PhaseChanged(TransferPhase phase);
    // Empty text: the figure is cleared.
    void FigureChanged(TransferFigure figure, const QString& text);
    void ProgressChanged(int percent);
    void LampsChanged(LampMode mode);
    // The line about the last transfer; empty: none to show.
    void SummaryChanged(const QString& text);
    // A history row was opened (true) or closed (false).
    void RecordingChanged(bool recording);
    // The last transfer failed or lost its line (the status line says why), or None again.
    void AlarmChanged(TransferAlarm alarm);

private:
    // Display.
    void SetStatus(const Message& message);
    void SetStatus(const Message& message, const QString& rest);
    void SetStatusText(const QString& text, int number = 0);
    void SetFigure(TransferFigure figure, const QString& text);
    void SetProgress(int percent);
    void SetPhase(TransferPhase phase);
    void SetGoAction(GoAction action);
    void SetGoEnabled(bool enabled);
    void SetReviewEnabled(bool enabled);
    void SetTransferRunning(bool running);
    void SetLights(bool monitoring);
    void SetAlarm(TransferAlarm alarm);
    void LightsOff();
    void ShowSendProgress();

    // Sequence.
    void Choose(TransferDirection direction, int index, const MachineConfig& machine);
    // After a choice: Go when there is a file, Review too for a download, and the status.
    void ShowChoiceReady(bool reviewable);
    [[nodiscard]] bool EndHandshake(bool ignoreCase, bool ownLoop);
    // Ends what runs on the line and closes the port, for Reset and a lost line; the choice
    // stays for the caller to keep or clear.
    void CloseTransfer();
    void LineLost();
    void UploadEndArrived();
    void ComPort1TriggerData(TriggerHandle handle);
    // On failure the owner hears of it, and `failure` (when given) gets its text on one line.
    [[nodiscard]] bool SaveUploadNow(bool removeXmodemFill, QString* failure = nullptr);
    CodeTable MachineCodeTable() const;

    // History (TransferSessionHistory.cpp).
    void RecordTransferStart();
    void RecordFinish(FinishText text);
    void RecordUploadSave(bool saved, const QString& file);

    TransferQuestions& questions_;
    SessionOptions options_;
    TransferRecorder* recorder_ = nullptr;
    QString portMapPath_;
    QString translationPath_;
    std::unique_ptr<ComPortLine> comLine_;
    std::unique_ptr<MachineHandshake> handshake_;
    TransferClock transferClock_;

    TransferPhase phase_ = TransferPhase::Idle;
    TransferDirection direction_ = TransferDirection::None;
    MachineConfig machine_;
    int machineIndex_ = 0;
    QString transferFile_;   // the program to download, or the file an upload is saved to
    QString pendingFile_;    // the command line's file, until a download choice takes it
    QString statusText_;
    TransferAlarm alarm_ = TransferAlarm::None;
    GoAction goAction_ = GoAction::Connect;
    bool goEnabled_ = false;
    bool reviewEnabled_ = false;
    bool running_ = false;
    bool saveRemovesFill_ = false;
    bool machineStarted_ = false;   // the upload being started was begun by the machine
    bool historyOwnLoop_ = false;   // the history row's download goes out through the own loop
    // The port's count of bytes handed to the line when the own loop began with the program;
    // none before it began.
    std::optional<uint64_t> programStartWritten_;
    // The port's error counts when the history row opened: the row keeps what came after.
    std::optional<LineErrorCounts> lineErrorsAtStart_;
    // What the port counted since the row opened; none where the driver keeps no counts or the
    // port closed meanwhile.
    std::optional<TransferLineErrors> LineErrorsSinceStart() const;
};

} // namespace tessel
