// From a release-2 file to Tessel's menus: the real tesselconv program converts on its
// command line, then Tessel's main window starts on the result with -c.

#include "FileHelpers.h"
#include "MainWindowFixture.h"
#include "Release2Bytes.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using testfiles::Read;
using testfiles::Write;

namespace {

struct ConverterRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ConverterRun RunConverter(const QStringList& arguments, const QString& home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The command-line form needs no display; make sure it does not try to open one.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    process.setProcessEnvironment(environment);
    process.start(TESSELCONV_PROGRAM, arguments);
    ConverterRun run;
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    return captions;
}

} // namespace

using ConvEndToEnd = MainWindowTest;

TEST_F(ConvEndToEnd, TesselOffersTheConvertedMachines)
{
    std::vector<tesselconv::Release2Record> shop = release2::ShopWithADeletedMachine();
    shop.push_back(release2::Machine('U', "Punch", 5));
    ASSERT_TRUE(Write(Path("zencomm.cfg"), release2::FileBytes(shop)));
    const QString converted = Path("migrated/tessel.cfg");

    const ConverterRun run = RunConverter({"--input", Path("zencomm.cfg"), "--output", converted}, Path("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "4 entries were converted.\n");
    EXPECT_TRUE(run.err.isEmpty());
    const QByteArray written = Read(converted);
    ASSERT_TRUE(written.startsWith('M'));

    auto form = Start({"-c", converted});
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(dialogs.calls.empty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Captions(form->mnuCommDownload), QStringList({"To: Mill 1", "To: Lathe 2"}));
    EXPECT_EQ(Captions(form->mnuCommUpload), QStringList({"From: Lathe 2", "From: Punch"}));
    EXPECT_EQ(form->machineTable.machineCount, 4);
    EXPECT_EQ(form->machineTable.machines[0].capability, 'T');
    // Tessel read the file and did not write a default file over it.
    EXPECT_EQ(Read(converted), written);
}

// Tessel's first start writes its text file with the terminal entry alone, which it reads
// before a converted file: the converter says so, and once the text file is moved aside
// Tessel offers the converted machines.
TEST_F(ConvEndToEnd, AfterTesselsFirstStartTheTextFileIsNamedAndMovedAside)
{
    Start().reset();
    const QString text = Path("tessel.tesselcfg");
    ASSERT_TRUE(QFileInfo(text).isFile());
    ASSERT_TRUE(Write(Path("zencomm.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine())));
    const QStringList convert{"--input", Path("zencomm.cfg"), "--output", Path("tessel.cfg")};

    ConverterRun run = RunConverter(convert, Path("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("Warning: Tessel reads the text configuration " + text.toUtf8() + " before "
                                   + Path("tessel.cfg").toUtf8()))
        << run.err.toStdString();
    EXPECT_TRUE(Start()->mnuCommDownload->actions().isEmpty()) << "the text file still wins";

    run = RunConverter(convert + QStringList{"--no-backup", "--move-text-config"}, Path("home"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(text));
    auto form = Start();
    EXPECT_EQ(Captions(form->mnuCommDownload), QStringList({"To: Mill 1", "To: Lathe 2"}));
}

TEST_F(ConvEndToEnd, ADamagedFileEndsTheConverterWithoutWritingAndNonZero)
{
    ASSERT_TRUE(Write(Path("zencomm.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine()).chopped(2)));
    const ConverterRun run = RunConverter({"--input", Path("zencomm.cfg"), "--output", Path("tessel.cfg")}, Path("home"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, "Error reading input file. Conversion can not be performed.\n");
    EXPECT_FALSE(QFileInfo::exists(Path("tessel.cfg")));
}

// Help and version need no display; Qt's own options are left to the window, and what Qt
// does not take is refused before any window opens.
TEST_F(ConvEndToEnd, HelpWithoutADisplayAndQtsOptionsForTheWindow)
{
    ConverterRun run = RunConverter({"--help"}, Path("home"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Usage: tesselconv [options]\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("--input <file>"));

    run = RunConverter({"-platform", "offscreen", "stray"}, Path("home"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Usage: tesselconv")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("platform")) << run.err.toStdString();
}
