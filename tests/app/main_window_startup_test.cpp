// The start-up sequence: configuration found, made or refused; the command line; the
// language file.

#include "MainWindowFixture.h"

#include "tessel/app/MenuColumns.h"
#include "tessel/config/ConfigFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tessel;

namespace {

const QByteArray kDefaultFile =
    "Tessel Configuration File - Do Not Edit\r\n"
    "[]\r\n"
    "CAP=T\r\n"
    "PORTSPEED=1,4800\r\n"
    "BITS=8,1,0\r\n"
    "SHAKEPROTO=0,0\r\n"
    "DELAYS=0\r\n"
    "EOBCC=0,0\r\n"
    "FSPECDN=0,0,0\r\n"
    "FSPECUP=0,0,0\r\n"
    "LEADER=0,0,0\r\n";

bool Enabled(QMenu* submenu) { return submenu->menuAction()->isEnabled(); }

} // namespace

TEST_F(MainWindowTest, EmptyFolderGetsTheDefaultFileAndDisabledMachineMenus)
{
    auto form = Start();
    EXPECT_EQ(ReadFile("tessel.tesselcfg"), kDefaultFile);
    EXPECT_FALSE(QFile::exists(Path("tessel.tesselcfg.bak")));
    EXPECT_EQ(form->configPath, Path("tessel.tesselcfg"));
    EXPECT_EQ(form->binaryConfigPath, Path("tessel.cfg"));
    EXPECT_EQ(form->translationPath, Path("tessel.xlt"));
    EXPECT_EQ(form->machineTable.machineCount, 1);
    EXPECT_EQ(form->machineTable.machines[0].capability, 'T');
    EXPECT_FALSE(Enabled(form->mnuCommDownload));
    EXPECT_FALSE(Enabled(form->mnuCommUpload));
    EXPECT_FALSE(Enabled(form->mnuConfigEdit));
    EXPECT_TRUE(form->mnuCommDownload->actions().isEmpty());
    EXPECT_FALSE(form->cmdGo->isEnabled());
    EXPECT_FALSE(form->mnuFileReview->isEnabled());
    EXPECT_FALSE(form->languageLoaded);
    EXPECT_TRUE(form->session->preparedPath.isEmpty());
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MainWindowTest, TextFileWithoutASectionIsKeptAsBakBeforeTheDefaultReplacesIt)
{
    WriteFile("tessel.tesselcfg", "just a note the operator typed\r\n");
    auto form = Start();
    EXPECT_EQ(ReadFile("tessel.tesselcfg"), kDefaultFile);
    EXPECT_EQ(ReadFile("tessel.tesselcfg.bak"), QByteArray("just a note the operator typed\r\n"));
}

TEST_F(MainWindowTest, ReplacedConfigurationIsAnnouncedNamingTheFileAndItsCopy)
{
    // An edited header that starts with M reads as a binary file: no machine is left.
    const QByteArray edited = "My shop's machines\r\n[Mill]\r\nCAP=D\r\nPORTSPEED=2,9600\r\nBITS=7,2,2\r\n";
    WriteFile("tessel.tesselcfg", edited);
    auto form = Start();
    EXPECT_EQ(ReadFile("tessel.tesselcfg"), kDefaultFile);
    EXPECT_EQ(ReadFile("tessel.tesselcfg.bak"), edited);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const QString shown = dialogs.Messages().first();
    EXPECT_EQ(shown, ConfigReplacedText(Path("tessel.tesselcfg"), Path("tessel.tesselcfg.bak")));
    EXPECT_TRUE(shown.contains(Path("tessel.tesselcfg") + " ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(Path("tessel.tesselcfg.bak"))) << shown.toStdString();
    EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::None);
    // The next start reads the default file it left: nothing more to say.
    form.reset();
    dialogs.calls.clear();
    form = Start();
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MainWindowTest, MachineWithoutCapabilityIsOfferedForRepair)
{
    WriteFile("tessel.tesselcfg", "Tessel Configuration File - Do Not Edit\r\n[]\r\nCAP=T\r\nPORTSPEED=1,4800\r\n"
                                  "BITS=8,1,0\r\n[Lathe]\r\nPORTSPEED=2,9600\r\nBITS=7,2,2\r\n");
    auto form = Start();
    ASSERT_TRUE(Enabled(form->mnuConfigEdit));
    ASSERT_EQ(form->mnuConfigEdit->actions().size(), 1);
    EXPECT_EQ(form->mnuConfigEdit->actions().at(0)->text(), "Lathe");
    EXPECT_FALSE(Enabled(form->mnuCommDownload));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MainWindowTest, MachinesFillTheMenusInTableOrder)
{
    WriteConfig(Machines({{'D', "Mill 1"}, {'U', "Lathe"}, {'B', "R&D Router"}, {'X', "Spare"}}));
    auto form = Start();
    ASSERT_EQ(form->machineTable.machineCount, 5);
    EXPECT_TRUE(Enabled(form->mnuCommDownload));
    EXPECT_TRUE(Enabled(form->mnuCommUpload));
    EXPECT_TRUE(Enabled(form->mnuConfigEdit));

    auto captions = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    };
    EXPECT_EQ(captions(form->mnuCommDownload), (QStringList{"To: Mill 1", "To: R&&D Router"}));
    EXPECT_EQ(captions(form->mnuCommUpload), (QStringList{"From: Lathe", "From: R&&D Router"}));
    EXPECT_EQ(captions(form->mnuConfigEdit), (QStringList{"Mill 1", "Lathe", "R&&D Router", "Spare"}));
    EXPECT_EQ(form->mnuCommUpload->actions().at(1)->data().toInt(), 3);
    EXPECT_EQ(form->mnuConfigEdit->actions().at(3)->data().toInt(), 4);
}

TEST_F(MainWindowTest, LongMenusBreakIntoTwoColumns)
{
    struct Case { int machines; size_t firstColumn; size_t secondColumn; };
    const Case cases[] = {{25, 25, 0}, {26, 13, 13}, {27, 14, 13}, {30, 15, 15}};
    for (const Case& c : cases) {
        WriteConfig(ManyMachines(c.machines, 'B'));
        auto form = Start();
        for (QMenu* menu : {form->mnuCommDownload, form->mnuCommUpload, form->mnuConfigEdit}) {
            const auto columns = MenuColumns(menu);
            ASSERT_EQ(columns.size(), c.secondColumn ? 2u : 1u) << c.machines;
            EXPECT_EQ(columns[0].size(), c.firstColumn) << c.machines;
            if (c.secondColumn) {
                EXPECT_EQ(columns[1].size(), c.secondColumn) << c.machines;
                EXPECT_TRUE(StartsColumn(columns[1][0]));
                // Item b (0-based) begins the second column.
                EXPECT_EQ(columns[1][0]->data().toInt(), static_cast<int>(c.firstColumn) + 1);
            }
        }
    }
}

TEST_F(MainWindowTest, ThirtyMachinesShowTwoColumnsOfFifteenWithTheBarBetween)
{
    WriteConfig(ManyMachines(30, 'B'));
    auto form = Start();
    const QList<QAction*> items = form->mnuCommDownload->actions();
    ASSERT_EQ(items.size(), 31); // 30 machines and the column bar
    EXPECT_TRUE(items.at(15)->isSeparator());
    EXPECT_EQ(items.at(16)->text(), "To: M16");
    EXPECT_TRUE(StartsColumn(items.at(16)));
    EXPECT_FALSE(StartsColumn(items.at(0)));
}

TEST_F(MainWindowTest, MachineOptionAndFileChooseAMachine)
{
    WriteFile("part.nc", "%\r\nG0X0\r\n%\r\n");
    struct Case {
        std::vector<std::pair<char, QByteArray>> machines;
        QStringList arguments;
        int chosen;
    };
    const QString part = Path("part.nc");
    const Case cases[] = {
        {{{'D', "Mill 1"}, {'D', "Lathe"}}, {"-m", "mi", part}, 1},
        {{{'D', "Mill 1"}, {'D', "Lathe"}}, {part, "-M", "LA"}, 2},
        {{{'D', "Mill 1"}, {'D', "Mill 2"}}, {"-m", "mi", part}, 0},   // ambiguous
        {{{'U', "Mill 1"}, {'D', "Lathe"}}, {"-m", "mi", part}, 0},    // upload only
        {{{'D', "Mill 1"}, {'D', "Lathe"}}, {"-m", "mi"}, 0},          // no file
        {{{'D', "Mill 1"}}, {"-m", "mi", Path("missing.nc")}, 0},      // file not there
    };
    for (const Case& c : cases) {
        WriteConfig(Machines(c.machines));
        auto form = Start(c.arguments);
        const std::string where = c.arguments.join(' ').toStdString();
        EXPECT_EQ(form->machineTable.currentMachine, c.chosen) << where;
        EXPECT_EQ(form->cmdGo->isEnabled(), c.chosen != 0) << where;
        EXPECT_EQ(form->mnuFileReview->isEnabled(), c.chosen != 0) << where;
        if (c.chosen) {
            EXPECT_EQ(form->lblMachine->text(), QString::fromLatin1(c.machines[c.chosen - 1].second)) << where;
            EXPECT_EQ(form->lblOperation->text(), "Download") << where;
            EXPECT_EQ(form->lblStatus->text(), "Ready") << where;
            EXPECT_EQ(form->lblFilename->text(), part) << where;
            EXPECT_EQ(form->session->Direction(), TransferDirection::Download) << where;
            EXPECT_EQ(form->cmdLineFile, part) << where;
        } else {
            EXPECT_TRUE(form->lblMachine->text().isEmpty()) << where;
            EXPECT_EQ(form->session->Direction(), TransferDirection::None) << where;
        }
    }
}

TEST_F(MainWindowTest, MissingOrNonRegularFileIsReportedAndDropped)
{
    QDir().mkpath(Path("folder.nc"));
    for (const QString& name : {Path("missing.nc"), Path("folder.nc")}) {
        auto form = Start({name});
        EXPECT_EQ(form->lblStatus->text(), "File not found: " + name);
        EXPECT_TRUE(form->cmdLineFile.isEmpty());
        EXPECT_TRUE(form->lblFilename->text().isEmpty());
    }
}

// Reading a FIFO waits for a writer that never comes (and a device such as /dev/zero never
// ends): a configuration must be a regular file, and one that is not is "File not found".
// Nothing is written in its place.
TEST_F(MainWindowTest, ConfigurationThatIsNoRegularFileIsNotFound)
{
    const QString fifo = Path("shop.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(Path("folder.tesselcfg"));
    // Should the reader wait on the FIFO after all, a writer that opens and closes it ends
    // the wait, so the test fails instead of hanging.
    std::atomic<bool> finished{false}, waited{false};
    std::thread unblock([&] {
        for (int i = 0; i < 300 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!finished) {
            // Opening the writing end succeeds only while a reader waits on the other.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                waited = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (const QString& config : {fifo, Path("folder.tesselcfg")}) {
        auto form = Start({"-c", config});
        EXPECT_EQ(form->lblStatus->text(), "File not found: " + config);
        EXPECT_EQ(form->machineTable.machineCount, 1);
        EXPECT_EQ(form->machineTable.machines[0].capability, 'T');
        EXPECT_FALSE(Enabled(form->mnuConfigEdit));
        EXPECT_TRUE(dialogs.calls.empty());
        EXPECT_FALSE(QFileInfo(config).isFile());
        EXPECT_FALSE(QFile::exists(config + ".bak"));
    }
    finished = true;
    unblock.join();
    EXPECT_FALSE(waited);
}

TEST_F(MainWindowTest, ConfigOptionLoadsABinaryFile)
{
    MachineTable table = Machines({{'D', "Mill 1"}, {'U', "Lathe"}});
    table.machines[1].triggers[0] = "\x12";
    const QByteArray binary = FormatBinaryConfig(table);
    WriteFile("shop.cfg", binary);
    auto form = Start({"-c", Path("shop.cfg")});
    EXPECT_EQ(form->configPath, Path("shop.cfg"));
    EXPECT_EQ(form->binaryConfigPath, Path("shop.cfg"));
    EXPECT_EQ(form->translationPath, Path("shop.xlt"));
    ASSERT_EQ(form->machineTable.machineCount, 3);
    EXPECT_EQ(form->machineTable.machines[1].name, "Mill 1");
    EXPECT_EQ(form->machineTable.machines[1].triggers[0], "\x12");
    EXPECT_TRUE(Enabled(form->mnuCommDownload));
    EXPECT_EQ(form->mnuCommUpload->actions().at(0)->text(), "From: Lathe");
    EXPECT_EQ(ReadFile("shop.cfg"), binary);               // read only, never rewritten
    EXPECT_FALSE(QFile::exists(Path("tessel.tesselcfg")));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MainWindowTest, BinaryFileBesideTheProgramIsReadWhenThereIsNoTextFile)
{
    WriteFile("tessel.cfg", FormatBinaryConfig(Machines({{'B', "Router"}})));
    auto form = Start();
    EXPECT_EQ(form->machineTable.machineCount, 2);
    EXPECT_TRUE(Enabled(form->mnuConfigEdit));
    EXPECT_FALSE(QFile::exists(Path("tessel.tesselcfg")));
}

TEST_F(MainWindowTest, DamagedBinaryFileShowsTheFatalMessageAndEnds)
{
    // Marker, capability, then a name length of 61.
    WriteFile("shop.cfg", QByteArray("MD\x3d\x00", 4) + QByteArray(61, 'x'));
    auto form = Start({"-c", Path("shop.cfg")});
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, "Error reading configuration file. Tessel can not proceed.");
    EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::Error);
    EXPECT_EQ(terminated, 1);
    // Nothing was written over the operator's file, and closing saves nothing.
    EXPECT_EQ(ReadFile("shop.cfg").size(), 65);
    form->close();
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

TEST_F(MainWindowTest, DamagedTextFileShowsMessage200OnceWithoutIcon)
{
    WriteFile("tessel.tesselcfg",
              "Tessel Configuration File - Do Not Edit\r\n[]\r\nCAP=T\r\nBITS=8,1\r\n[Mill]\r\nCAP=D\r\nBITS=7\r\n");
    auto form = Start();
    ASSERT_EQ(dialogs.Messages(), QStringList{"Tessel configuration file is damaged. Machine parameters may be incorrect."});
    EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::None);
    EXPECT_EQ(form->machineTable.machineCount, 2);
    EXPECT_EQ(terminated, 0);
}

TEST_F(MainWindowTest, DebugOptionShowsTheCommandLineAndIgnoresTheFile)
{
    WriteFile("part.nc", "G0\r\n");
    auto form = Start({"-d", Path("part.nc")});
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages().first(), Program() + " -d " + Path("part.nc") + " ");
    EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::None);
    EXPECT_TRUE(form->cmdLineFile.isEmpty());
    EXPECT_TRUE(form->lblFilename->text().isEmpty());
}

// Ctrl-C or a shutdown while a start-up box is open closes the window: the start-up stops
// there and writes nothing more (the program then ends instead of entering its main loop).
TEST_F(MainWindowTest, ClosedWhileAStartUpBoxIsOpenTheStartUpStops)
{
    struct ClosingDialogs : DialogsRecorder {
        void Message(const QString& text, MessageIcon icon) override
        {
            DialogsRecorder::Message(text, icon);
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<MainWindow*>(window))
                    main->close();
        }
    } closing;
    const ScopedDialogs routed(closing);
    auto form = Start({"-d", "x"});
    EXPECT_EQ(closing.Messages().size(), 1);
    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(form->ExitCode(), 0);
    EXPECT_TRUE(QFile::exists(SettingsFile()));              // the placement is saved
    EXPECT_FALSE(QFile::exists(Path("tessel.tesselcfg")));   // nothing after the box ran
}

TEST_F(MainWindowTest, LanguageFileReplacesTheCaptionsItNames)
{
    WriteFile("tessel.lan",
              "* German captions, some of them\r\n"
              "11,\"Nach: \"\r\n"
              "13,Verbinden\r\n"
              "21,Vorgang:\r\n"
              "30,DSR*\r\n"
              "250,&Datei\r\n"
              "253,&Senden\r\n"
              "264,&Maschinenliste...\r\n"
              "176,Bereit\r\n"
              "18,Senden\r\n");
    WriteFile("part.nc", "G0\r\n");
    WriteConfig(Machines({{'D', "Mill 1"}}));
    auto form = Start({"-m", "mill", Path("part.nc")});
    EXPECT_TRUE(form->languageLoaded);
    EXPECT_EQ(form->cmdGo->text(), "Verbinden");
    EXPECT_EQ(form->lblOperationWord->text(), "Vorgang:");
    EXPECT_EQ(form->lblDSR->text(), "DSR*");
    EXPECT_EQ(form->mnuFile->title(), "&Datei");
    EXPECT_EQ(form->mnuCommDownload->title(), "&Senden");
    EXPECT_EQ(form->mnuMachineList->text(), "&Maschinenliste...");
    // Captions the file does not name keep their designed English.
    EXPECT_EQ(form->cmdReset->text(), "Reset");
    EXPECT_EQ(form->lblMachineWord->text(), "Machine:");
    EXPECT_EQ(form->mnuHelp->title(), "&Help");
    // Texts shown later take the file's texts too.
    EXPECT_EQ(form->mnuCommDownload->actions().at(0)->text(), "Nach: Mill 1");
    EXPECT_EQ(form->lblStatus->text(), "Bereit");
    EXPECT_EQ(form->lblOperation->text(), "Senden");
}

TEST_F(MainWindowTest, ConfigOptionNamingATextFileReadsIt)
{
    const MachineTable table = Machines({{'D', "Cell 2 Mill"}});
    ASSERT_EQ(WriteConfigFile(Path("cell2.tesselcfg"), table), 2);
    auto form = Start({"-c", Path("cell2.tesselcfg")});
    EXPECT_EQ(form->machineTable.machineCount, 2);
    EXPECT_EQ(form->mnuCommDownload->actions().at(0)->text(), "To: Cell 2 Mill");
    EXPECT_FALSE(QFile::exists(Path("tessel.tesselcfg")));
}

TEST_F(MainWindowTest, DefaultFileThatCannotBeWrittenIsReported)
{
    WriteFile("blocker", "");
    const QString config = Path("blocker/tessel.tesselcfg");
    auto form = Start({"-c", config});
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages().first().contains(config));
    EXPECT_EQ(form->machineTable.machineCount, 0);
    EXPECT_FALSE(Enabled(form->mnuCommDownload));
    EXPECT_FALSE(Enabled(form->mnuConfigEdit));
    EXPECT_EQ(terminated, 0);
}
