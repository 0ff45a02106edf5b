// The conversion window driven as a user drives it: mouse and keyboard on its buttons,
// the dialogs answered by the test's script.

#include "FileHelpers.h"
#include "Release2Bytes.h"
#include "ScriptedDialogs.h"

#include "tesselconv/BinaryConfigWriter.h"
#include "tesselconv/ConversionWindow.h"
#include "tesselconv/ConvertedMachine.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tesselconv;
using testfiles::Read;
using testfiles::Write;
using Kind = ScriptedDialogs::Kind;

namespace {

// The exact title the window must carry; the first test compares it character for character.
const QString kCaption = "Campora Tessel Conversion Utility - Release 2 to Tessel32";

// Each test gets a fresh temporary folder holding an empty bin/ and a release-2 zencomm.cfg, plus
// a shown window whose dialogs are answered from the queues in dialogs.
class ConversionWindowTest : public ::testing::Test {
protected:
    // Every path the tests build through Path lies inside this folder, which is removed when the
    // fixture is destroyed.
    QTemporaryDir dir;
    // Open and save dialogs take their answers from files, and questions take theirs from answers,
    // in the order they were pushed. Each call is recorded in calls. A click with nothing queued
    // in files acts as a cancelled dialog, as the first click in StepOneAsksForTheReleaseTwoFile
    // shows.
    ScriptedDialogs dialogs;
    // Counts calls of the environment's terminate callback, so a test can see that the program
    // would have ended without the test process exiting.
    int terminated = 0;
    // Declared last so it is destroyed first, while dialogs and the temporary folder it refers to
    // still exist.
    std::unique_ptr<ConversionWindow> window;

    void SetUp() override
    {
        // The window's default output is bin/tessel.cfg, beside programPath, and the save dialog
        // opens in bin. Both are checked against this folder, so it must exist before the window
        // is built.
        ASSERT_TRUE(QDir().mkpath(Path("bin")));
        // The same records feed Converted(), so the expected output always matches whatever this
        // input file holds.
        ASSERT_TRUE(Write(Path("zencomm.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine())));
        ConversionEnvironment environment;
        environment.programPath = Path("bin/tesselconv");
        environment.userFolder = Path("user");
        environment.dialogs = &dialogs;
        // Captures this so the counter lives in the fixture; the window calls it instead of ending
        // the process.
        environment.terminate = [this] { ++terminated; };
        window = std::make_unique<ConversionWindow>(environment);
        // Shown so mouse and key events reach the buttons, so the frame geometry is real for the
        // centring check, and so CloseEndsTheProgram can see it being hidden.
        window->show();
    }

    // Joins with a plain '/', with no normalisation, so paths compare as strings exactly as the
    // window reports them.
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    QString Output() const { return Path("bin/tessel.cfg"); }
    // The expected bytes come from the library's own conversion of the fixture's records, not from
    // a fixed byte list, so the window is checked against ConvertRecords and FormatBinaryConfig.
    static QByteArray Converted()
    {
        return FormatBinaryConfig(ConvertRecords(release2::ShopWithADeletedMachine()).machines);
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The keyboard way: the button has the focus and the user presses Space.
    void Press(QPushButton* button)
    {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
    // Step 1 with the given answer of the open dialog.
    void LocateInput(const QString& path)
    {
        dialogs.files.push_back(path);
        Click(window->cmdStep1);
    }
};

} // namespace

TEST_F(ConversionWindowTest, StartsWithNothingChosenAndTheOutputWhereTesselLooks)
{
    EXPECT_EQ(window->windowTitle(), kCaption);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window->lblFilein->text(), "Input cfg file: None specified");
    EXPECT_EQ(window->lblFileout->text(), "Output cfg file: " + Output());
    EXPECT_TRUE(window->lblFilein->font().bold());
    EXPECT_TRUE(window->lblFileout->font().bold());
    EXPECT_EQ(window->cmdStep1->text(), "Locate Current File");
    EXPECT_EQ(window->cmdStep2->text(), "Specify New File");
    EXPECT_EQ(window->cmdConvert->text(), "Convert");
    EXPECT_EQ(window->cmdClose->text(), "Close");
    EXPECT_EQ(window->Label1->text(),
              "Find the Tessel Release 2 configuration file to be converted. It is usually named zencomm.cfg.");
    EXPECT_EQ(window->Label2->text(),
              "Specify the directory and file name for the new configuration file. It is usually named "
              "tessel.cfg. Using any other name requires modification of Tessel start-up procedures.");
    EXPECT_EQ(window->Label3->text(), "Convert to new configuration file format.");
    EXPECT_FALSE(window->cmdConvert->isEnabled());
    EXPECT_TRUE(window->inputPath.isEmpty());
    EXPECT_EQ(window->outputPath, Output());
    EXPECT_TRUE(dialogs.calls.empty());

    // Manhattan length sums |dx| and |dy|, so the frame's centre may be off the screen's available
    // centre by at most 4 pixels in total.
    const QPoint centre = window->screen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 4);
}

TEST_F(ConversionWindowTest, StepOneAsksForTheReleaseTwoFile)
{
    // Nothing is queued in files, so the open dialog returns no file and the label and Convert
    // must stay as they were.
    Click(window->cmdStep1);  // cancelled
    ASSERT_EQ(dialogs.Count(Kind::OpenFile), 1);
    const FileRequest request = dialogs.calls.at(0).request;
    EXPECT_EQ(request.title, "Locate current file");
    EXPECT_EQ(request.fileName, "zencomm.cfg");
    EXPECT_EQ(request.defaultSuffix, "cfg");
    EXPECT_EQ(request.filters, QStringList({"Tessel R2 cfg file (zencomm.cfg ZENCOMM.CFG)", "All files (*)"}));
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_EQ(window->lblFilein->text(), "Input cfg file: None specified");
    EXPECT_FALSE(window->cmdConvert->isEnabled());

    dialogs.files.push_back(Path("zencomm.cfg"));
    Press(window->cmdStep1);
    EXPECT_EQ(dialogs.Count(Kind::OpenFile), 2);
    EXPECT_EQ(window->inputPath, Path("zencomm.cfg"));
    EXPECT_EQ(window->lblFilein->text(), "Input cfg file: " + Path("zencomm.cfg"));
    EXPECT_TRUE(window->cmdConvert->isEnabled());
    // After step 1, Label3 takes the shorter wording without "file". Later tests compare against
    // this wording, and the conversion count is appended to it.
    EXPECT_EQ(window->Label3->text(), "Convert to new configuration format.");
}

TEST_F(ConversionWindowTest, StepTwoNamesTheNewFile)
{
    // new/ and elsewhere/ are never created by the test, so only the dialog's answer is checked
    // here; nothing is written.
    dialogs.files.push_back(Path("elsewhere/shop.cfg"));
    Press(window->cmdStep2);
    ASSERT_EQ(dialogs.Count(Kind::SaveFile), 1);
    const FileRequest request = dialogs.calls.at(0).request;
    EXPECT_EQ(request.title, "New cfg file");
    EXPECT_EQ(request.directory, Path("bin"));
    EXPECT_EQ(request.fileName, "tessel.cfg");
    EXPECT_EQ(request.defaultSuffix, "cfg");
    EXPECT_EQ(request.filters, QStringList({"Tessel32 cfg files (*.cfg *.CFG)", "All files (*)"}));
    EXPECT_EQ(window->outputPath, Path("elsewhere/shop.cfg"));
    EXPECT_EQ(window->lblFileout->text(), "Output cfg file: " + Path("elsewhere/shop.cfg"));
    EXPECT_FALSE(window->cmdConvert->isEnabled());  // step 2 alone enables nothing

    Click(window->cmdStep2);  // cancelled: the name stays
    EXPECT_EQ(window->outputPath, Path("elsewhere/shop.cfg"));
}

TEST_F(ConversionWindowTest, ThreeStepsIntoANewFile)
{
    LocateInput(Path("zencomm.cfg"));
    dialogs.files.push_back(Path("new/tessel.cfg"));
    Click(window->cmdStep2);
    Click(window->cmdConvert);

    // new/ did not exist, so the conversion also had to create the folder and found no file to
    // back up.
    EXPECT_EQ(dialogs.Count(Kind::Question), 0);  // nothing to replace
    EXPECT_EQ(dialogs.Count(Kind::Message), 0);
    EXPECT_EQ(Read(Path("new/tessel.cfg")), Converted());
    EXPECT_FALSE(QFileInfo::exists(Path("new/tessel.cfgbak")));
    EXPECT_EQ(window->Label3->text(), "Convert to new configuration format.\n3 entries were converted.");
    // The three converted entries plus this one skipped record make up the four records of the
    // shop file.
    EXPECT_EQ(window->skippedCount, 1);
    EXPECT_FALSE(window->cmdConvert->isEnabled());

    // Convert stays off until the next step 1; the next conversion starts a fresh line.
    LocateInput(Path("zencomm.cfg"));
    EXPECT_TRUE(window->cmdConvert->isEnabled());
    EXPECT_EQ(window->Label3->text(), "Convert to new configuration format.");
}

TEST_F(ConversionWindowTest, EachAnswerToTheBackupQuestion)
{
    struct Case {
        const char* what;
        BoxAnswer answer;
        QByteArray outputAfter;
        QByteArray backupAfter;
        bool converted;
    };
    // Yes: the old output becomes the backup, replacing the older backup. No: the older backup is
    // kept and the output is still replaced. Cancel: both files stay and Convert stays enabled for
    // another try.
    const Case cases[] = {
        {"Yes", BoxAnswer::Yes, Converted(), "old tessel.cfg", true},
        {"No", BoxAnswer::No, Converted(), "older backup", true},
        {"Cancel", BoxAnswer::Cancel, "old tessel.cfg", "older backup", false},
    };
    // Every round rewrites both files and repeats step 1, because a finished conversion leaves
    // Convert disabled.
    for (const Case& c : cases) {
        ASSERT_TRUE(Write(Output(), "old tessel.cfg"));
        ASSERT_TRUE(Write(Path("bin/tessel.cfgbak"), "older backup"));
        // Cleared so that Count and calls.back() see this round's dialogs only.
        dialogs.calls.clear();
        LocateInput(Path("zencomm.cfg"));
        dialogs.answers.push_back(c.answer);
        Press(window->cmdConvert);

        ASSERT_EQ(dialogs.Count(Kind::Question), 1) << c.what;
        EXPECT_EQ(dialogs.calls.back().text,
                  "File tessel.cfg exists. Backup as tessel.cfgbak before replacing the existing file?");
        EXPECT_EQ(window->backupAnswer, c.answer) << c.what;
        EXPECT_EQ(Read(Output()), c.outputAfter) << c.what;
        EXPECT_EQ(Read(Path("bin/tessel.cfgbak")), c.backupAfter) << c.what;
        EXPECT_EQ(window->cmdConvert->isEnabled(), !c.converted) << c.what;
        EXPECT_EQ(window->Label3->text().endsWith("\n3 entries were converted."), c.converted) << c.what;
        EXPECT_EQ(dialogs.Count(Kind::Message), 0) << c.what;
    }
}

TEST_F(ConversionWindowTest, ADamagedFileEndsTheProgramWritingNothing)
{
    ASSERT_TRUE(Write(Output(), "old tessel.cfg"));
    QByteArray damaged = release2::FileBytes(release2::ShopWithADeletedMachine());
    // Offset 2 follows the leading byte and the first record's capability byte. 61 is one past the
    // 60-byte longest name, so the reader refuses the file.
    qToLittleEndian<int16_t>(61, damaged.data() + 2);  // the terminal entry's name length
    ASSERT_TRUE(Write(Path("damaged.cfg"), damaged));
    LocateInput(Path("damaged.cfg"));
    Click(window->cmdConvert);

    ASSERT_EQ(dialogs.Count(Kind::Message), 1);
    EXPECT_EQ(dialogs.calls.back().text, "Error reading input file. Conversion can not be performed.");
    EXPECT_EQ(dialogs.calls.back().icon, BoxIcon::Error);
    // A damaged input ends the program through terminate, once, before any backup question and
    // before the old output is touched.
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(dialogs.Count(Kind::Question), 0);
    EXPECT_EQ(Read(Output()), "old tessel.cfg");
}

TEST_F(ConversionWindowTest, AnInputThatCannotBeConvertedIsNamed)
{
    ASSERT_TRUE(Write(Path("terminal.cfg"), release2::FileBytes({release2::Terminal()})));
    // A missing file and a file with only the terminal entry both give a plain message with no
    // icon. Convert stays enabled, nothing is written and terminate is not called.
    const std::pair<QString, QString> cases[] = {
        {Path("gone.cfg"), "The input file " + Path("gone.cfg") + " could not be opened ("},
        {Path("terminal.cfg"), "The input file " + Path("terminal.cfg") + " holds no machine to convert."},
    };
    for (const auto& [input, message] : cases) {
        dialogs.calls.clear();
        LocateInput(input);
        Click(window->cmdConvert);
        ASSERT_EQ(dialogs.Count(Kind::Message), 1) << input.toStdString();
        // Only the start is compared, because the reason in parentheses comes from the file
        // system.
        EXPECT_TRUE(dialogs.calls.back().text.startsWith(message)) << dialogs.calls.back().text.toStdString();
        EXPECT_EQ(dialogs.calls.back().icon, BoxIcon::None);
        EXPECT_TRUE(window->cmdConvert->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(Output()));
    }
    EXPECT_EQ(terminated, 0);
}

TEST_F(ConversionWindowTest, AFailedWriteSaysSoAndLetsTheUserTryAgain)
{
    // plainfile is a regular file, so a path beneath it cannot be created and the write fails.
    ASSERT_TRUE(Write(Path("plainfile"), "x"));
    LocateInput(Path("zencomm.cfg"));
    dialogs.files.push_back(Path("plainfile/tessel.cfg"));
    Click(window->cmdStep2);
    Click(window->cmdConvert);

    ASSERT_EQ(dialogs.Count(Kind::Message), 1);
    EXPECT_TRUE(dialogs.calls.back().text.startsWith("The new file " + Path("plainfile/tessel.cfg")
                                                     + " could not be written ("));
    EXPECT_TRUE(window->cmdConvert->isEnabled());
    EXPECT_EQ(window->Label3->text(), "Convert to new configuration format.");

    // Choosing the default output again is enough; Convert stayed enabled after the failure, so no
    // new step 1 is needed.
    dialogs.files.push_back(Output());
    Click(window->cmdStep2);
    Click(window->cmdConvert);
    EXPECT_EQ(Read(Output()), Converted());
}

// Tessel's text file beside the new file would be read instead of it: after the conversion
// the window names it and offers to move it aside.
TEST_F(ConversionWindowTest, ATextConfigurationTesselWouldReadFirstCanBeMovedAside)
{
    const QString text = Path("bin/tessel.tesselcfg");
    const QString question = "Tessel reads the text configuration " + text + " before " + Output()
        + ", so it will not show the converted machines while that file is there. Move tessel.tesselcfg "
          "aside as tessel.tesselcfg.bak?";
    // Yes moves the text file to its .bak name. No leaves it where it is. Either way the converted
    // file is already written.
    const std::pair<BoxAnswer, bool> cases[] = {{BoxAnswer::Yes, false}, {BoxAnswer::No, true}};
    for (const auto& [answer, textStays] : cases) {
        ASSERT_TRUE(Write(text, "[Terminal]\r\n"));
        // Removing the output keeps the backup question away, so the text-file question is the
        // only question asked.
        QFile::remove(Output());
        dialogs.calls.clear();
        LocateInput(Path("zencomm.cfg"));
        dialogs.answers.push_back(answer);
        Click(window->cmdConvert);

        ASSERT_EQ(dialogs.Count(Kind::Question), 1);
        EXPECT_EQ(dialogs.calls.back().text, question);
        EXPECT_EQ(Read(Output()), Converted());  // written before the question
        EXPECT_EQ(QFileInfo::exists(text), textStays);
        EXPECT_EQ(Read(textStays ? text : text + ".bak"), "[Terminal]\r\n");
        EXPECT_EQ(dialogs.Count(Kind::Message), 0);
    }

    // The move fails: the window says why, the text file stays.
    ASSERT_TRUE(QFile::remove(text + ".bak"));
    // A folder holding the .bak name blocks the move, which makes the rename fail.
    ASSERT_TRUE(QDir().mkpath(text + ".bak/inside"));
    QFile::remove(Output());
    dialogs.calls.clear();
    LocateInput(Path("zencomm.cfg"));
    dialogs.answers.push_back(BoxAnswer::Yes);
    Click(window->cmdConvert);
    ASSERT_EQ(dialogs.Count(Kind::Message), 1);
    EXPECT_TRUE(dialogs.calls.back().text.startsWith("The text configuration " + text + " could not be moved aside ("))
        << dialogs.calls.back().text.toStdString();
    EXPECT_TRUE(QFileInfo(text).isFile());
}

// A folder chosen as the output: no backup question about it, and the message names it.
TEST_F(ConversionWindowTest, AnOutputThatIsAFolderIsNamedWithoutTheBackupQuestion)
{
    // A folder stands where the output would go. It gets no backup question, no .cfgbak copy, and
    // a message ending "(not a file)."
    ASSERT_TRUE(QDir().mkpath(Path("bin/tessel.cfg/inside")));
    LocateInput(Path("zencomm.cfg"));
    Click(window->cmdConvert);

    EXPECT_EQ(dialogs.Count(Kind::Question), 0);
    ASSERT_EQ(dialogs.Count(Kind::Message), 1);
    EXPECT_TRUE(dialogs.calls.back().text.startsWith("The new file " + Output() + " could not be written (not a file)."))
        << dialogs.calls.back().text.toStdString();
    EXPECT_TRUE(window->cmdConvert->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(Path("bin/tessel.cfgbak")));
}

TEST_F(ConversionWindowTest, CloseEndsTheProgram)
{
    // The spy counts emissions of closed, so the test sees that the program is told to end exactly
    // once.
    QSignalSpy closed(window.get(), &ConversionWindow::closed);
    Click(window->cmdClose);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
}
