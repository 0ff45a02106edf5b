// Uploads from the main window over a real pseudo-terminal: ASCII with and without an End
// string, upload filters, a last line without an end, XMODEM from lrzsz (also stopped part-way),
// and a permanent file that cannot be opened.

#include "TransferE2E.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace tessel::test {
namespace {

using sim::SimOptions;

TEST_F(TransferE2E, AsciiUploadWithEndStringIsSavedAtOnce)
{
    struct Case { const char* name; int16_t comments; QByteArray saved; };
    const Case cases[] = {
        {"no filter", 0, "N10 G01 X1\r\nN20 (CUT) Y2\r\nM30\r\n%\r\n"},
        {"comments", 1, "N10 G01 X1\r\nN20  Y2\r\nM30\r\n%\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        StartSim(PunchingSim("N10 G01 X1\nN20 (CUT) Y2\nM30\n", "%\n"));
        MachineConfig m = UploadMachine("%");
        m.upComments = c.comments;
        StartForm(m);
        const QString target = dir.filePath(QStringLiteral("up%1.nc").arg(c.comments));
        ChooseUpload(target);
        PressGo();
        ASSERT_EQ(form->cmdGo->text(), "&Receive");
        PressGo();
        ASSERT_TRUE(WaitFor([&] { return Status() == "End-of-data received - File Saved"; }))
            << Status().toStdString();
        EXPECT_EQ(Read(target), c.saved);
        EXPECT_TRUE(form->cmdGo->isEnabled());
        EXPECT_FALSE(form->session->SavePending());
    }
}

// A short tape from a quick machine: Ready, the program and the End string in one write, right
// after the Start string. The End string shares its % with the Ready string.
TEST_F(TransferE2E, AsciiUploadInOneBurstEndsWithoutStop)
{
    StartBareLine();
    MachineConfig m = UploadMachine("%");
    StartForm(m);
    const QString target = dir.filePath(QStringLiteral("burst.nc"));
    ChooseUpload(target);
    PressGo();
    ASSERT_EQ(form->cmdGo->text(), "&Receive");
    std::atomic<bool> started{false};
    std::thread machine([&] {
        QByteArray got;
        for (int i = 0; i < 100 && !got.contains('\x12'); ++i)
            got += bareLine->Read(100, 1);
        started = got.contains('\x12');
        bareLine->Write("%\nN10 G01 X1\nM30\n%\n");
    });
    PressGo();
    const bool saved = WaitFor([&] { return Status() == "End-of-data received - File Saved"; });
    machine.join();
    ASSERT_TRUE(started);
    ASSERT_TRUE(saved) << Status().toStdString();
    EXPECT_EQ(Read(target), "N10 G01 X1\r\nM30\r\n%\r\n");
    EXPECT_FALSE(form->session->SavePending());
}

TEST_F(TransferE2E, AsciiUploadWithoutEndStringWaitsForStop)
{
    StartSim(PunchingSim("N10 G01 X1\nM30", ""));   // the last line has no end
    StartForm(UploadMachine({}));
    const QString target = dir.filePath("up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] {
        return Status() == "Sender has stopped transmitting - End of data assumed - Press Stop to save file";
    })) << Status().toStdString();
    EXPECT_TRUE(form->session->SavePending());
    EXPECT_EQ(Read(target), "<missing>");
    PressStop();
    EXPECT_EQ(Status(), "File saved");
    EXPECT_EQ(Read(target), "N10 G01 X1\r\nM30\r\n");
}

TEST_F(TransferE2E, UnopenablePermanentFileKeepsTheSavePending)
{
    StartSim(PunchingSim("N10\n", "%\n"));
    StartForm(UploadMachine("%"));
    const QString target = dir.filePath("later/up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); })) << Status().toStdString();
    EXPECT_TRUE(dialogs.Messages().first().startsWith("Unable to open permanent output file."));
    EXPECT_EQ(Status(), "Sender has stopped transmitting - End of data assumed - Press Stop to save file");
    EXPECT_TRUE(form->session->SavePending());
    // Once the folder is there, Stop saves.
    ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
    PressStop();
    EXPECT_EQ(Status(), "File saved");
    EXPECT_EQ(Read(target), "N10\r\n%\r\n");
}

TEST_F(TransferE2E, XmodemUploadFromLrzsz)
{
    StartBareLine();
    MachineConfig m = Machine(115200);
    m.protocol = 2;
    StartForm(m);
    const QByteArray program = Program(60);
    const QString source = Write("punch.nc", program);
    const QString target = dir.filePath("up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    StartLrzsz(QStringLiteral("sx"), {source});
    ASSERT_TRUE(WaitFor([&] { return Status() == "Upload complete"; }, 30000)) << Status().toStdString();
    QByteArray expected = program;
    expected.replace("\n", "\r\n");
    EXPECT_EQ(Read(target), expected);
    EXPECT_TRUE(form->cmdGo->isEnabled());
}

TEST_F(TransferE2E, StopDuringAnXmodemUploadCancelsAndSavesNothing)
{
    StartBareLine();
    MachineConfig m = Machine(115200);
    m.protocol = 2;
    StartForm(m);
    const QString source = Write("punch.nc", Program(200000));   // many seconds even unpaced
    const QString target = dir.filePath("up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    StartLrzsz(QStringLiteral("sx"), {source});
    ASSERT_TRUE(WaitFor([&] { return form->panCharsTransferred->text().toLongLong() > 4096; }, 20000))
        << Status().toStdString();
    PressStop();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Upload cancelled"; }, 10000)) << Status().toStdString();
    EXPECT_TRUE(LrzszFinished(10000));   // the sender took the cancel sequence and gave up
    EXPECT_FALSE(form->session->SavePending());
    EXPECT_TRUE(form->cmdGo->isEnabled());
    PressStop();   // a second Stop has nothing to save
    EXPECT_EQ(Read(target), "<missing>");
}

TEST_F(TransferE2E, UploadDialogAddsTheExtensionAndANewChoiceSavesAPendingUploadFirst)
{
    StartSim(PunchingSim("N10\n", ""));
    StartForm(UploadMachine({}));
    ChooseUpload(dir.filePath("noext"));
    EXPECT_EQ(form->lblFilename->text(), dir.filePath("noext.nc"));
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return form->session->SavePending(); })) << Status().toStdString();
    // A Download choice now: the program that came is saved where the operator said, and a
    // later Stop does not write it over the program chosen for download.
    const QString program = Write("keep.nc", "KEEP\n");
    ChooseDownload(program);
    EXPECT_FALSE(form->session->SavePending());
    EXPECT_EQ(Read(dir.filePath("noext.nc")), "N10\r\n");
    PressStop();
    EXPECT_EQ(Read(program), "KEEP\n");
}

} // namespace
} // namespace tessel::test
