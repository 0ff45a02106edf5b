// tesseld.conf switches transfers started at the control on per machine; a value that cannot
// be used leaves the default and is said in the log.

#include "tesseld/ControlOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel::test {
namespace {

class ControlSettings : public ::testing::Test {
protected:
    // The options of a section holding `lines`, for an ASCII machine with upload extension nc.
    ControlOptions Read(const char* lines, QStringList& notes, TransferProtocol protocol = TransferProtocol::Ascii)
    {
        // A file of its own each time: QSettings keeps what it read of a path.
        const QString path = dir.filePath(QStringLiteral("tesseld-%1.conf").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Mill 1]\nserved=true\n") + lines);
        file.close();
        MachineConfig machine;
        machine.name = "Mill 1";
        machine.uploadExt = "nc";
        machine.SetProtocol(protocol);
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup("Mill 1");
        return ReadControlOptions(settings, machine, notes);
    }

    QTemporaryDir dir;
    int files = 0;
};

TEST_F(ControlSettings, NothingSetLeavesTheControlOutAndTheDefaultsReady)
{
    QStringList notes;
    const ControlOptions options = Read("", notes);
    EXPECT_FALSE(options.autoReceive);
    EXPECT_FALSE(options.remoteRequest);
    EXPECT_FALSE(options.Listening());
    EXPECT_EQ(options.naming.prefix, "O");
    EXPECT_EQ(options.naming.padding, 4);
    EXPECT_EQ(options.naming.extension, "nc");   // the machine's upload extension
    EXPECT_EQ(options.backups, 5);
    EXPECT_EQ(options.requestNumber, "9999");
    EXPECT_EQ(options.match, RequestMatch::Number);
    EXPECT_FALSE(options.answerRefusals);
    EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
}

TEST_F(ControlSettings, EveryKeyIsRead)
{
    QStringList notes;
    const ControlOptions options = Read(
        "auto_receive=true\nremote_request=yes\nname_prefix=P\nname_padding=6\nname_extension=.MPF\n"
        "backups=0\nrequest_number=O0900\nrequest_match=exact\nrequest_delay_ms=2500\n"
        "answer_refusals=true\nend_of_file_ms=1000\n", notes);
    EXPECT_TRUE(options.autoReceive);
    EXPECT_TRUE(options.remoteRequest);
    EXPECT_EQ(options.naming.prefix, "P");
    EXPECT_EQ(options.naming.padding, 6);
    EXPECT_EQ(options.naming.extension, ".MPF");
    EXPECT_EQ(options.backups, 0);
    EXPECT_EQ(options.requestNumber, "900");
    EXPECT_EQ(options.match, RequestMatch::Exact);
    EXPECT_EQ(options.requestDelayMs, 2500);
    EXPECT_TRUE(options.answerRefusals);
    EXPECT_EQ(options.endOfFileMs, 1000);
    EXPECT_TRUE(notes.isEmpty()) << notes.join("\n").toStdString();
}

TEST_F(ControlSettings, AValueThatCannotBeUsedKeepsTheDefaultAndIsSaid)
{
    struct Case {
        const char* line;
        const char* key;
    } const cases[] = {
        {"auto_receive=sometimes", "auto_receive"},
        {"name_padding=12", "name_padding"},
        {"backups=-1", "backups"},
        {"request_number=NEXT", "request_number"},
        {"request_match=fuzzy", "request_match"},
        {"request_delay_ms=soon", "request_delay_ms"},
        {"end_of_file_ms=0", "end_of_file_ms"},
    };
    const ControlOptions defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QStringList notes;
        const ControlOptions options = Read(c.line, notes);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].startsWith(QStringLiteral("Mill 1: %1=").arg(c.key))) << notes[0].toStdString();
        EXPECT_FALSE(options.autoReceive);
        EXPECT_EQ(options.naming.padding, defaults.naming.padding);
        EXPECT_EQ(options.backups, defaults.backups);
        EXPECT_EQ(options.requestNumber, defaults.requestNumber);
        EXPECT_EQ(options.match, defaults.match);
        EXPECT_EQ(options.requestDelayMs, defaults.requestDelayMs);
        EXPECT_EQ(options.endOfFileMs, defaults.endOfFileMs);
    }
}

// An XMODEM sender waits for its receiver: nothing ever arrives on its own.
TEST_F(ControlSettings, AnXmodemMachineCannotStartTransfersItself)
{
    QStringList notes;
    const ControlOptions options = Read("auto_receive=true\nremote_request=true\n", notes, TransferProtocol::XmodemCrc);
    EXPECT_FALSE(options.Listening());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("ASCII")) << notes[0].toStdString();
}

} // namespace
} // namespace tessel::test
