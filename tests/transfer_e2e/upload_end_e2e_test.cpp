// How an upload ends, from the main window over a real pseudo-terminal: a tape's leading % is
// not its End string.

#include "TransferE2E.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace tessel::test {
namespace {

using sim::SimOptions;

SimOptions Tape(const QByteArray& ready, const QByteArray& program, const QByteArray& end)
{
    SimOptions o;
    o.baud = 38400;
    o.punch = true;
    o.uploadStart = "\x12";
    o.uploadReady = ready;
    o.punchProgram = program;
    o.uploadEnd = end;
    return o;
}

MachineConfig Puncher(const QByteArray& ready, const QByteArray& end, const QByteArray& stop = {})
{
    MachineConfig m = TransferE2E::Machine(38400);
    m.triggers[UploadStart] = "\x12";
    m.triggers[UploadReady] = ready;
    m.triggers[UploadStop] = stop;
    m.triggers[UploadEnd] = end;
    return m;
}

// A machine without a Ready string punches a tape that begins with % and ends with %, its End
// string: the leading % is the tape's mark, not its end. The Stop string goes out only at the
// real end, and a tape without a closing % waits for the operator's Stop.
TEST_F(TransferE2E, LeadingPercentOfTheTapeIsNotTheEndString)
{
    struct Case {
        const char* name;
        QByteArray tape;
        QString status;
        QByteArray sentToMachine;   // the Start string, and the Stop string once the End came
    };
    const Case cases[] = {
        {"tape closed by %", "%\nN10 X1\nM30\n%\n", "End-of-data received - File Saved", "\x12\x14"},
        {"tape without a closing %", "%\nN10 X1\nM30\n",
         "Sender has stopped transmitting - End of data assumed - Press Stop to save file", "\x12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        StartBareLine();
        StartForm(Puncher({}, "%", "\x14"));
        const QString target = dir.filePath("up.nc");
        ChooseUpload(target);
        PressGo();
        // The operator starts the punch once Tessel waits for the data (the discard of what
        // came before the receive is behind it then).
        After(100, [&] {
            EXPECT_EQ(Status(), "Waiting for data from machine tool");
            bareLine->Write(c.tape);
        });
        PressGo();
        ASSERT_TRUE(WaitFor([&] { return !form->transferRunning; })) << Status().toStdString();
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(bareLine->Read(300, int(c.sentToMachine.size()) + 1), c.sentToMachine);
        if (form->savePending)
            PressStop();
        EXPECT_EQ(Read(target), QByteArray(c.tape).replace("\n", "\r\n"));
    }
}

} // namespace
} // namespace tessel::test
