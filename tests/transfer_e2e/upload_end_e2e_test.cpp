// How an upload ends, from the main window over a real pseudo-terminal: Stop while the receive
// still runs saves what came, the Ctrl-Z that ends a tape is not saved, a tape's leading % is
// not its End string, and an XMODEM upload whose save fails says why.

#include "TransferE2E.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <cerrno>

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

// The machine has punched its tape and Tessel waits for the line's silence (with an End string
// seen, or without one): Stop ends the receive as the silence would and saves the program
// through the upload filters.
TEST_F(TransferE2E, StopWhileTheReceiveRunsSavesWhatCame)
{
    struct Case {
        const char* name;
        QByteArray endString;
        QByteArray tapeEnd;
        QString before;   // the status when Stop is pressed
        QString after;
        QByteArray saved;
    };
    const Case cases[] = {
        {"no End string", {}, {}, "Upload in progress", "File saved", "N10  X1\r\nM30\r\n"},
        {"End string seen", "%", "%\n", "End-of-data received from machine tool - Closing Files",
         "End-of-data received - File Saved", "N10  X1\r\nM30\r\n%\r\n"},
    };
    const QByteArray ready = "%\n";
    const QByteArray program = "N10 (CUT) X1\nM30\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        StartSim(Tape(ready, program, c.tapeEnd));
        MachineConfig m = Puncher(ready, c.endString);
        m.upComments = 1;
        StartForm(m);
        form->session->Protocol1.SetAsciiEOFTimeout(10000);   // the silence alone would take ten minutes
        const QString target = dir.filePath("up.nc");
        ChooseUpload(target);
        PressGo();
        PressGo();
        const uint64_t tape = uint64_t(ready.size() + program.size() + c.tapeEnd.size());
        ASSERT_TRUE(WaitFor([&] { return form->session->ComPort1.RxCount() >= tape && Status() == c.before; }))
            << Status().toStdString();
        PressStop();
        EXPECT_EQ(Status(), c.after);
        EXPECT_EQ(Read(target), c.saved);
        EXPECT_FALSE(form->session->SavePending());
        EXPECT_TRUE(form->cmdGo->isEnabled());
        EXPECT_TRUE(form->session->ComPort1.Open());
        EXPECT_TRUE(dialogs.Messages().isEmpty());
    }
}

// The Ctrl-Z that ends the receive is the tape's end, not a program line; the machine's upload
// filter need not list it.
TEST_F(TransferE2E, CtrlZEndingTheTapeIsNotSaved)
{
    struct Case {
        const char* name;
        QByteArray endString;
        QByteArray tapeEnd;
        bool stopSaves;
        QByteArray saved;
    };
    const Case cases[] = {
        {"End string and Ctrl-Z", "%", "%\x1a", false, "N10 X1\r\nM30\r\n%\r\n"},
        {"Ctrl-Z on a line of its own", {}, "\x1a", true, "N10 X1\r\nM30\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        StartSim(Tape("%\n", "N10 X1\nM30\n", c.tapeEnd));
        StartForm(Puncher("%\n", c.endString));
        const QString target = dir.filePath("up.nc");
        ChooseUpload(target);
        PressGo();
        PressGo();
        if (c.stopSaves) {
            ASSERT_TRUE(WaitFor([&] { return form->session->SavePending(); })) << Status().toStdString();
            PressStop();
            EXPECT_EQ(Status(), "File saved");
        } else {
            ASSERT_TRUE(WaitFor([&] { return Status() == "End-of-data received - File Saved"; }))
                << Status().toStdString();
        }
        EXPECT_EQ(Read(target), c.saved);
    }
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
        ASSERT_TRUE(WaitFor([&] { return !form->session->Running(); })) << Status().toStdString();
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(bareLine->Read(300, int(c.sentToMachine.size()) + 1), c.sentToMachine);
        if (form->session->SavePending())
            PressStop();
        EXPECT_EQ(Read(target), QByteArray(c.tape).replace("\n", "\r\n"));
    }
}

TEST_F(TransferE2E, XmodemUploadWhoseSaveFailsSaysWhy)
{
    StartBareLine();
    MachineConfig m = Machine(115200);
    m.protocol = 2;
    StartForm(m);
    const QByteArray program = Program(60);
    const QString source = Write("punch.nc", program);
    const QString target = dir.filePath("later/up.nc");   // a folder that is not there yet
    ChooseUpload(target);
    PressGo();
    PressGo();
    StartLrzsz(QStringLiteral("sx"), {source});
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }, 30000)) << Status().toStdString();
    const QString reason = QStringLiteral("%1 (%2)").arg(target, qt_error_string(ENOENT));
    EXPECT_EQ(dialogs.Messages().first(), "Unable to open permanent output file.\n" + reason);
    EXPECT_EQ(Status(), "Unable to open permanent output file. " + reason);
    EXPECT_TRUE(form->session->SavePending());
    EXPECT_TRUE(LrzszFinished(10000));
    // Once the folder is there, Stop saves the complete file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
    PressStop();
    EXPECT_EQ(Status(), "File saved");
    EXPECT_EQ(Read(target), QByteArray(program).replace("\n", "\r\n"));
}

} // namespace
} // namespace tessel::test
