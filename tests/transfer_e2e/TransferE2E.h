#pragma once
// The fixture of the end-to-end transfer tests: a main window with one machine on COM1, the
// line a pseudo-terminal whose far end is the simulated machine or an lrzsz program, and file
// dialogs and message boxes answered by the test.

#include "tessel/app/MainWindow.h"
#include "tests/support/DialogsRecorder.h"
#include "tests/support/SampleMachine.h"
#include "tests/support/TestLine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QAction;

namespace tessel {
class ReviewWindow;
}

namespace tessel::test {

class TransferE2E : public ::testing::Test {
public:
    // A machine on COM1 with the given line speed and everything else plain.
    static MachineConfig Machine(int baud);
    // An upload at 38400: the machine waits for ^R, answers "%\n" and punches `program`,
    // then `end`; the machine's settings in Tessel to match.
    static sim::SimOptions PunchingSim(const QByteArray& program, const QByteArray& end);
    static MachineConfig UploadMachine(const QByteArray& end);
    // A program's lines (LF ends) from `first` (counted from 1) on, each ended by `eob`, as a
    // restarted download sends them; lines whose whole text is a comment are left out, as the
    // machine's comment filter drops them.
    static QByteArray LinesFrom(const QByteArray& program, int first, const QByteArray& eob);

protected:
    void TearDown() override;

    void StartSim(sim::SimOptions options);
    // A bare line whose far end the test (or an lrzsz program) holds.
    void StartBareLine();
    // Runs an lrzsz program with the line's far end as its standard input and output.
    void StartLrzsz(const QString& program, const QStringList& arguments);
    bool LrzszFinished(int waitMs);

    void StartForm(const MachineConfig& machine);
    void ChooseDownload(const QString& file);
    void ChooseUpload(const QString& file);
    void PressGo();
    void PressStop();
    void PressReset();
    // Pumps events until pred holds or waitMs passed.
    bool WaitFor(const std::function<bool()>& pred, int waitMs = 20000);
    // Runs action after delayMs, from inside whatever wait loop is running then.
    void After(int delayMs, std::function<void()> action);
    // Triggers `command`, which opens the review window (modal), drives the window with
    // `drive` and closes it; returns once it has closed, false when none opened.
    bool DriveReview(QAction* command, const std::function<void(ReviewWindow&)>& drive);

    QString Status() const;
    QString Write(const QString& name, const QByteArray& data);
    QByteArray Read(const QString& path) const;
    QByteArray Prepared() const;   // the prepared file as it is now

    QTemporaryDir dir;
    DialogsRecorder dialogs;
    std::unique_ptr<ScopedDialogs> scopedDialogs;
    std::unique_ptr<InProcessSim> simLine;
    sim::MachineSim* sim = nullptr;   // the machine on simLine
    std::unique_ptr<PtyLine> bareLine;
    std::unique_ptr<QProcess> lrzsz;
    // lrzsz talks through a socket that two threads relay to the line: on the terminal itself
    // it would change the line's modes under the port.
    int relaySocket = -1;
    std::atomic<bool> relayStop{false};
    std::thread relayToProgram;
    std::thread relayFromProgram;
    void Carry(int from, int to, bool toSocket, const std::function<void(const char*, ssize_t)>& tally);
    // What the relay carried, for a failing test to say what the line still did.
    struct RelayCounts {
        long toProgram = 0;    // bytes from Tessel to the lrzsz program
        long acks = 0;         // ACK bytes among them
        long fromProgram = 0;  // bytes from the program to Tessel
    };
    RelayCounts Relayed() const { return {relayedTo.load(), relayedAcks.load(), relayedFrom.load()}; }
    // The relay's counts since `mark`, the port's state and whether a protocol runs.
    std::string LineSince(const RelayCounts& mark) const;
    std::atomic<long> relayedTo{0}, relayedAcks{0}, relayedFrom{0};
    std::unique_ptr<MainWindow> form;
};


} // namespace tessel::test
