// The machine settings dialog's values for a record, the checks before OK and the write
// back: no display needed.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/FolderText.h"
#include "tessel/config/MachineSettingsValues.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tessel;

namespace {

MachineConfig Rich()
{
    MachineConfig m = NewMachineConfig();
    m.capability = 'B';
    m.name = "Mill";
    m.downloadExt = ".nc";
    m.uploadExt = ".TAP";
    m.downloadDir = "/shop/progs";
    m.uploadDir = "/shop/in";
    m.port = 3;
    m.speed = 9600;
    m.dataBits = 7;
    m.stopBits = 2;
    m.parity = 2;
    m.handshake = 3;
    m.blockDelay = 250;
    m.eob = 1;
    m.charCode = 1;
    m.downComments = 1;
    m.upSpaces = 1;
    m.punchLeader = 1;
    m.leaderFeet = 6;
    m.downFilterChars = "\x7f(";
    m.upFilterChars = " ^";
    m.triggers = {"\x12", "READY\r\n", "\x14", "END", "%\x80\xC5", " x ", {}, "^"};
    return m;
}

} // namespace

TEST(SettingsValues, FillShowsTheStoredRecord)
{
    const MachineSettingsValues v = FillSettingsValues(Rich());
    EXPECT_TRUE(v.download);
    EXPECT_TRUE(v.upload);
    EXPECT_EQ(v.extUp, ".TAP");
    EXPECT_EQ(v.dirDn, "/shop/progs");
    EXPECT_EQ(v.portIndex, 2);
    EXPECT_EQ(v.speedIndex, 6);
    EXPECT_EQ(v.dataBitsIndex, 2);
    EXPECT_EQ(v.stopBitsIndex, 1);
    EXPECT_EQ(v.parityIndex, 2);
    EXPECT_EQ(v.handshakeIndex, 3);
    EXPECT_EQ(v.delay, "250");
    EXPECT_EQ(v.length, "6");
    EXPECT_EQ(v.triggers[1], "READY^M^J");   // a stored CR shows as ^M
    EXPECT_EQ(v.triggers[0], "^R");
    EXPECT_TRUE(v.downComments);
    EXPECT_FALSE(v.downNulls);
}

TEST(SettingsValues, CapabilityLettersBothWays)
{
    const struct { char stored; bool down, up; } shown[] = {
        {'B', true, true}, {'D', true, false}, {'U', false, true}, {'X', false, false}, {'T', false, false},
    };
    for (const auto& c : shown) {
        MachineConfig m;
        m.capability = c.stored;
        const MachineSettingsValues v = FillSettingsValues(m);
        EXPECT_EQ(v.download, c.down) << c.stored;
        EXPECT_EQ(v.upload, c.up) << c.stored;
    }
    EXPECT_EQ(CapabilityFor(false, false), 'X');
    EXPECT_EQ(CapabilityFor(true, false), 'D');
    EXPECT_EQ(CapabilityFor(false, true), 'U');
    EXPECT_EQ(CapabilityFor(true, true), 'B');
}

TEST(SettingsValues, StoredValuesTheListsDoNotOfferShowNoItem)
{
    MachineConfig m = NewMachineConfig();
    m.speed = 4801;
    m.port = 12;          // kept as read from a damaged file
    const MachineSettingsValues v = FillSettingsValues(m);
    EXPECT_EQ(v.speedIndex, -1);
    EXPECT_EQ(v.portIndex, -1);
    m.speed = 4800;
    EXPECT_EQ(FillSettingsValues(m).speedIndex, 5);
    m.speed = 115200;
    EXPECT_EQ(FillSettingsValues(m).speedIndex, 11);
}

TEST(SettingsValues, OkWithoutChangesKeepsEveryValue)
{
    const MachineConfig stored = Rich();
    for (int32_t speed : {9600, 4801}) {
        for (int16_t port : {int16_t(3), int16_t(0), int16_t(12)}) {
            MachineConfig m = stored;
            m.speed = speed;
            m.port = port;
            const MachineConfig before = m;
            MachineSettingsValues v = FillSettingsValues(m);
            ASSERT_TRUE(CheckSettingsValues(v).ok());
            WriteBackSettingsValues(v, m);
            EXPECT_EQ(m, before) << "speed " << speed << " port " << port;
        }
    }
}

TEST(SettingsValues, ExtensionsGetTheirDot)
{
    const struct { const char* typed; const char* stored; } cases[] = {
        {"nc", ".nc"}, {".nc", ".nc"}, {"", ""}, {"..x", "..x"}, {"tap.1", ".tap.1"},
    };
    for (const auto& c : cases) {
        MachineConfig m;
        MachineSettingsValues v = FillSettingsValues(m);
        v.extDn = c.typed;
        v.extUp = c.typed;
        WriteBackSettingsValues(v, m);
        EXPECT_EQ(m.downloadExt, c.stored) << c.typed;
        EXPECT_EQ(m.uploadExt, c.stored) << c.typed;
        EXPECT_EQ(v.extDn, c.stored) << "the dialog shows the dot too";
    }
}

TEST(SettingsValues, CaretTextsAreDecodedOnOk)
{
    const struct { const char* typed; QByteArray stored; } cases[] = {
        {"%^M^J", QByteArray("%\r\n")},
        {"^j", QByteArray("\n")},
        {"^J", QByteArray("\n")},
        {"^[", QByteArray("\x1b")},
        {"^^", QByteArray("\x1e")},
        {"", QByteArray()},
        {"READY", QByteArray("READY")},
        {"^@", QByteArray(1, '\0')},
    };
    for (const auto& c : cases) {
        MachineConfig m;
        MachineSettingsValues v = FillSettingsValues(m);
        v.triggers[DownloadReady] = c.typed;
        v.filterUp = c.typed;
        ASSERT_TRUE(CheckSettingsValues(v).ok()) << c.typed;
        WriteBackSettingsValues(v, m);
        EXPECT_EQ(m.triggers[DownloadReady], c.stored) << c.typed;
        EXPECT_EQ(m.upFilterChars, c.stored) << c.typed;
    }
}

TEST(SettingsValues, XmodemRunsOnEightBitsOneStopNoParity)
{
    MachineConfig m = Rich();
    m.handshake = 2;
    MachineSettingsValues v = FillSettingsValues(m);
    v.protocolIndex = 3;   // Xmodem 1K while the lists show 7, 2, Even
    ASSERT_TRUE(CheckSettingsValues(v).ok());
    WriteBackSettingsValues(v, m);
    EXPECT_EQ(m.protocol, 3);
    EXPECT_EQ(m.dataBits, 8);
    EXPECT_EQ(m.stopBits, 1);
    EXPECT_EQ(m.parity, 0);
    EXPECT_TRUE(LineBitsEnabled(0));
    for (int p : {1, 2, 3})
        EXPECT_FALSE(LineBitsEnabled(p));
}

TEST(SettingsValues, XmodemRefusesSoftwareHandshake)
{
    for (int protocol = 0; protocol < 4; ++protocol) {
        for (int handshake = 0; handshake < 4; ++handshake) {
            MachineSettingsValues v = FillSettingsValues(NewMachineConfig());
            v.protocolIndex = protocol;
            v.handshakeIndex = handshake;
            const bool refused = protocol != 0 && (handshake == 1 || handshake == 3);
            EXPECT_EQ(CheckSettingsValues(v).problem,
                      refused ? SettingsProblem::XmodemSoftwareHandshake : SettingsProblem::None)
                << "protocol " << protocol << " handshake " << handshake;
        }
    }
}

TEST(SettingsValues, EmptyNumbersStoreZero)
{
    MachineConfig m = Rich();
    MachineSettingsValues v = FillSettingsValues(m);
    v.delay.clear();
    v.length.clear();
    WriteBackSettingsValues(v, m);
    EXPECT_EQ(m.blockDelay, 0);
    EXPECT_EQ(m.leaderFeet, 0);
    v.delay = "99999";
    v.length = "9";
    WriteBackSettingsValues(v, m);
    EXPECT_EQ(m.blockDelay, 99999);
    EXPECT_EQ(m.leaderFeet, 9);
}

TEST(SettingsValues, RefusalsNameTheField)
{
    const struct { const char* name; void (*change)(MachineSettingsValues&); SettingsProblem problem; SettingsField field; } cases[] = {
        {"lone caret in a trigger", [](MachineSettingsValues& v) { v.triggers[5] = "GO^"; },
         SettingsProblem::LoneCaret, SettingsField::Trigger5},
        {"three carets end lone", [](MachineSettingsValues& v) { v.triggers[0] = "^^^"; },
         SettingsProblem::LoneCaret, SettingsField::Trigger0},
        {"a caret alone", [](MachineSettingsValues& v) { v.filterDn = "^"; },
         SettingsProblem::LoneCaret, SettingsField::FilterDn},
        {"line break in a folder", [](MachineSettingsValues& v) { v.dirUp = "/shop\nx"; },
         SettingsProblem::LineBreak, SettingsField::DirUp},
        {"CR in an extension", [](MachineSettingsValues& v) { v.extDn = "nc\r"; },
         SettingsProblem::LineBreak, SettingsField::ExtDn},
        {"a character of no byte", [](MachineSettingsValues& v) { v.triggers[2] = QString::fromUtf8("\xe2\x82\xac"); },
         SettingsProblem::NotOneByte, SettingsField::Trigger2},
    };
    for (const auto& c : cases) {
        MachineSettingsValues v = FillSettingsValues(NewMachineConfig());
        c.change(v);
        const SettingsCheck check = CheckSettingsValues(v);
        EXPECT_EQ(check.problem, c.problem) << c.name;
        EXPECT_EQ(check.field, c.field) << c.name;
    }
    // Two carets are an escaped pair, not a lone one; a caret inside is no problem.
    for (const char* fine : {"^^", "a^Mb", "^M", "x^^y"})
        EXPECT_FALSE(EndsInLoneCaret(fine)) << fine;
}

// A folder is a file name: whatever the folder picker can show is saved in the file-name
// encoding and shown back as it was, and the record's other values keep their bytes.
TEST(SettingsValues, AnyFolderIsSavedAndShownBack)
{
    const QString folders[] = {
        "/shop/progs",
        QString::fromUtf8("/home/user/Cz\xC4\x99\xC5\x9B""ci"),        // Części
        QString::fromUtf8("/srv/\xC5\x81\xC3\xB3""d\xC5\xBA/\xE6\x97\xA5"),  // Łódź, a CJK sign
        QString::fromUtf8("/home/shop/B\xC3\xB6gen"),                   // Bögen
    };
    for (const QString& folder : folders) {
        const MachineConfig before = Rich();
        MachineConfig m = before;
        MachineSettingsValues v = FillSettingsValues(m);
        v.dirDn = folder;
        v.dirUp = folder + "/in";
        ASSERT_TRUE(CheckSettingsValues(v).ok()) << folder.toStdString();
        WriteBackSettingsValues(v, m);
        EXPECT_EQ(m.downloadDir, QFile::encodeName(folder));
        EXPECT_EQ(FolderPath(m.uploadDir), folder + "/in");
        EXPECT_EQ(FillSettingsValues(m).dirDn, folder);
        MachineConfig others = m;
        others.downloadDir = before.downloadDir;
        others.uploadDir = before.uploadDir;
        EXPECT_EQ(others, before) << folder.toStdString();
    }
    // A line break would still break the file.
    MachineSettingsValues v = FillSettingsValues(Rich());
    v.dirDn = QString::fromUtf8("/home/Cz\xC4\x99\nx");
    EXPECT_EQ(CheckSettingsValues(v).problem, SettingsProblem::LineBreak);
}

// Files written before kept a folder one byte per character: it still names the same
// folder, and OK without touching it keeps its bytes.
TEST(SettingsValues, AnOldOneBytePerCharacterFolderReadsTheSame)
{
    MachineConfig m = Rich();
    m.downloadDir = "/home/shop/B\xF6gen";
    const MachineConfig before = m;
    EXPECT_EQ(FolderPath(m.downloadDir), QString::fromUtf8("/home/shop/B\xC3\xB6gen"));
    MachineSettingsValues v = FillSettingsValues(m);
    EXPECT_EQ(v.dirDn, QString::fromUtf8("/home/shop/B\xC3\xB6gen"));
    WriteBackSettingsValues(v, m);
    EXPECT_EQ(m, before);
    for (const QString& folder : {QString("/shop"), QString::fromUtf8("/B\xC3\xB6gen/\xC4\x99")})
        EXPECT_EQ(FolderPath(StoredFolder(folder)), folder) << folder.toStdString();
}
