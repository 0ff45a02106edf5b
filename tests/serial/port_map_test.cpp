#include "tessel/platform/serial/OpenErrors.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/serial/PortMapEdits.h"
#include "tessel/platform/serial/SerialDeviceList.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace tessel;

TEST(PortMapPath, FollowsTheConfigurationFile)
{
    EXPECT_EQ(PortMapPathFor("/opt/tessel/tessel.tesselcfg"), "/opt/tessel/tessel.ports");
    EXPECT_EQ(PortMapPathFor("shop/lathe.cfg"), "shop/lathe.ports");
    EXPECT_EQ(PortMapPathFor("tessel.tesselcfg"), "tessel.ports");
    EXPECT_EQ(PortMapPathFor("/a.b/noext"), "/a.b/noext.ports");
}

class PortMapFile : public ::testing::Test {
protected:
    QString Write(const QByteArray& text)
    {
        const QString path = dir.path() + "/tessel.ports";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(PortMapFile, ReadsEntriesAndSkipsNotes)
{
    const QString path = Write("# shop floor\n"
                               "COM1=/dev/ttyUSB0\n"
                               "  com2 = /dev/serial/by-id/usb-FTDI_A1\r\n"
                               "; old\n"
                               "COM3=\n"
                               "COMX=/dev/ttyS9\n"
                               "garbage\n"
                               "COM4 = /dev/ttyACM0 \n");
    const auto map = ReadPortMap(path);
    EXPECT_EQ(map.value(1), "/dev/ttyUSB0");
    EXPECT_EQ(map.value(2), "/dev/serial/by-id/usb-FTDI_A1");
    EXPECT_FALSE(map.contains(3));
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(map.value(4), "/dev/ttyACM0");
}

TEST_F(PortMapFile, OnlyComOneToNineAndTheIgnoredLinesAreNamed)
{
    const QString path = Write("COM1=/dev/a\nCOM10=/dev/b\nCOM0=/dev/c\n# note\n\n"
                               "  COM9 = /dev/d\ngarbage\r\nCOM3=\n");
    const auto map = ReadPortMap(path);
    EXPECT_EQ(map.keys(), (QList<int>{1, 9}));
    EXPECT_EQ(IgnoredPortMapLines(path), (QStringList{"line 2: COM10=/dev/b", "line 3: COM0=/dev/c",
                                                      "line 7: garbage", "line 8: COM3="}));
    EXPECT_EQ(IgnoredPortMapLines(dir.path() + "/missing.ports"), QStringList());
}

TEST_F(PortMapFile, OnlyARegularFileIsRead)
{
    // A FIFO would keep the reader waiting for a writer that never comes.
    const QString fifo = dir.path() + "/fifo.ports";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        return ReadPortMap(fifo).size() + IgnoredPortMapLines(fifo).size();
    });
    const bool finished = reading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!finished) {
        // Let a waiting reader see the end of the stream, so the test ends either way.
        QFile writer(fifo);
        while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (writer.open(QIODevice::WriteOnly))
                writer.close();
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(reading.get(), 0);
    EXPECT_EQ(PortDevice(fifo, 2), "/dev/ttyS1");
}

TEST_F(PortMapFile, UnnamedPortOpensTheStandardDevice)
{
    const QString path = Write("COM1=/dev/ttyUSB0\n");
    EXPECT_EQ(PortDevice(path, 1), "/dev/ttyUSB0");
    EXPECT_EQ(PortDevice(path, 2), "/dev/ttyS1");
    EXPECT_EQ(PortDevice(dir.path() + "/missing.ports", 9), "/dev/ttyS8");
    EXPECT_EQ(PortDevice(QString(), 1), "/dev/ttyS0");
}

TEST_F(PortMapFile, WriteThenRead)
{
    const QString path = dir.path() + "/x.ports";
    ASSERT_TRUE(WritePortMap(path, {{1, "/dev/pts/3"}, {9, "/dev/ttyACM0"}}));
    const auto map = ReadPortMap(path);
    EXPECT_EQ(map.value(1), "/dev/pts/3");
    EXPECT_EQ(map.value(9), "/dev/ttyACM0");
    EXPECT_FALSE(WritePortMap(dir.path() + "/no/such/dir/x.ports", {{1, "a"}}));
}

TEST(PortMapEntry, ChangesOnlyThePortsOwnLine)
{
    const struct { const char* name; QByteArray before; int port; QByteArray device; QByteArray after; } cases[] = {
        {"replaced in place, notes and CR LF kept",
         "# shop floor\r\nCOM1=/dev/ttyUSB0\r\n; lathe below\r\n  com2 = /dev/ttyS1  \r\n",
         2, "/dev/ttyACM0",
         "# shop floor\r\nCOM1=/dev/ttyUSB0\r\n; lathe below\r\nCOM2=/dev/ttyACM0\r\n"},
        {"the deciding (last) line of a port named twice",
         "COM3=/dev/a\nCOM3=/dev/b\nCOM4=/dev/c\n", 3, "/dev/d",
         "COM3=/dev/a\nCOM3=/dev/d\nCOM4=/dev/c\n"},
        {"added in the file's LF style", "COM1=/dev/x\n", 5, "/dev/y", "COM1=/dev/x\nCOM5=/dev/y\n"},
        {"added after a last line without its end", "; note\r\nCOM1=/dev/x", 2, "/dev/y",
         "; note\r\nCOM1=/dev/x\r\nCOM2=/dev/y\r\n"},
        {"an empty file", "", 1, "/dev/pts/4", "COM1=/dev/pts/4\n"},
        {"a commented-out line is a note, not the port", "#COM1=/dev/old\n", 1, "/dev/new",
         "#COM1=/dev/old\nCOM1=/dev/new\n"},
        {"a last line without its end replaced", "COM1=/dev/x", 1, "/dev/y", "COM1=/dev/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithPortMapEntry(c.before, c.port, c.device), c.after) << c.name;
}

TEST_F(PortMapFile, SetEntryWritesTheFileAndReadsBack)
{
    const QString path = Write("# COM ports of the shop\nCOM1=/dev/ttyUSB0\n\n;spare\n");
    QString reason;
    ASSERT_TRUE(SetPortMapEntry(path, 3, "/dev/serial/by-id/usb-FTDI_A1", &reason)) << reason.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "# COM ports of the shop\nCOM1=/dev/ttyUSB0\n\n;spare\nCOM3=/dev/serial/by-id/usb-FTDI_A1\n");
    EXPECT_TRUE(PortMapNames(path, 3));
    EXPECT_FALSE(PortMapNames(path, 2));
    EXPECT_EQ(PortDevice(path, 3), "/dev/serial/by-id/usb-FTDI_A1");

    // A missing file is made; a folder that does not exist or a device with a line break is refused.
    const QString fresh = dir.path() + "/fresh.ports";
    ASSERT_TRUE(SetPortMapEntry(fresh, 1, "/dev/pts/7", &reason));
    EXPECT_EQ(PortDevice(fresh, 1), "/dev/pts/7");
    EXPECT_FALSE(SetPortMapEntry(dir.path() + "/no/such/x.ports", 1, "/dev/a", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(SetPortMapEntry(path, 1, "/dev/a\nCOM2=/dev/b", &reason));
    EXPECT_EQ(PortDevice(path, 1), "/dev/ttyUSB0");
}

TEST(PortMapEntry, RemovingAPortTakesOutEveryLineNamingIt)
{
    const struct { const char* name; QByteArray before; int port; QByteArray after; } cases[] = {
        {"its line goes, notes and other ports stay", "# shop\r\nCOM1=/dev/a\r\n; spare\r\nCOM2=/dev/b\r\n", 1,
         "# shop\r\n; spare\r\nCOM2=/dev/b\r\n"},
        {"an earlier line would decide the port again", "COM3=/dev/a\n  com3 = /dev/b\nCOM4=/dev/c\n", 3,
         "COM4=/dev/c\n"},
        {"a commented-out line is a note", "#COM1=/dev/old\nCOM1=/dev/x", 1, "#COM1=/dev/old\n"},
        {"a port the map does not name", "COM1=/dev/x\n", 2, "COM1=/dev/x\n"},
        {"an empty file", "", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutPortMapEntry(c.before, c.port), c.after) << c.name;
}

TEST_F(PortMapFile, SeveralChangesGoToTheFileAtOnce)
{
    const QString path = Write("; wiring\nCOM1=/dev/ttyUSB0\nCOM2=/dev/ttyUSB1\n");
    QString reason;
    ASSERT_TRUE(ChangePortMap(path, {{1, QString()}, {2, "/dev/pts/5"}, {7, "/dev/ttyACM0"}}, &reason))
        << reason.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "; wiring\nCOM2=/dev/pts/5\nCOM7=/dev/ttyACM0\n");
    f.close();

    // Nothing to change: no file is made; a blank device name is refused, the file kept.
    const QString missing = dir.path() + "/missing.ports";
    EXPECT_TRUE(ChangePortMap(missing, {{4, QString()}}, &reason));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(ChangePortMap(path, {{1, "/dev/x"}, {2, "  "}}, &reason));
    EXPECT_EQ(PortDevice(path, 1), "/dev/ttyS0");
}

// The settings dialog's changes wait until it is confirmed: the file is untouched before.
TEST_F(PortMapFile, EditsWaitUntilWritten)
{
    const QByteArray before = "COM1=/dev/ttyUSB0\n";
    const QString path = Write(before);
    PortMapEdits edits(path);
    EXPECT_FALSE(edits.HasChanges());
    edits.Set(3, "/dev/pts/4");
    edits.Remove(1);
    EXPECT_EQ(edits.Device(3), "/dev/pts/4");
    EXPECT_TRUE(edits.Names(3));
    EXPECT_EQ(edits.Device(1), "/dev/ttyS0");
    EXPECT_FALSE(edits.Names(1));
    EXPECT_EQ(edits.Device(2), "/dev/ttyS1");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    QString reason;
    ASSERT_TRUE(edits.Write(&reason)) << reason.toStdString();
    EXPECT_FALSE(edits.HasChanges());
    EXPECT_EQ(ReadPortMap(path), (QMap<int, QString>{{3, "/dev/pts/4"}}));
}

TEST(SerialDevices, StableNamesFirstThenBuiltInUsbAndModems)
{
    auto device = [](const char* path, const char* system = "") {
        SerialDeviceInfo d;
        d.path = path;
        d.systemPath = *system ? system : path;
        return d;
    };
    QList<SerialDeviceInfo> devices = {
        device("/dev/ttyACM0"), device("/dev/ttyUSB1"), device("/dev/ttyS10"), device("/dev/pts/3"),
        device("/dev/serial/by-id/usb-FTDI_B2", "/dev/ttyUSB0"), device("/dev/ttyS2"),
        device("/dev/serial/by-id/usb-FTDI_A1", "/dev/ttyUSB2"),
    };
    OrderSerialDevices(devices);
    QStringList order;
    for (const SerialDeviceInfo& d : devices)
        order << d.path;
    EXPECT_EQ(order, QStringList({"/dev/serial/by-id/usb-FTDI_A1", "/dev/serial/by-id/usb-FTDI_B2", "/dev/ttyS2",
                                  "/dev/ttyS10", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/pts/3"}));
}

TEST(SerialDevices, LabelNamesTheKernelDeviceAndWhatTheAdapterSays)
{
    SerialDeviceInfo d;
    d.path = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
    d.systemPath = "/dev/ttyUSB0";
    d.description = "FT232R USB UART";
    d.manufacturer = "FTDI";
    d.serialNumber = "A1";
    EXPECT_EQ(SerialDeviceLabel(d), "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0 (ttyUSB0) - FT232R USB UART, FTDI, A1");
    SerialDeviceInfo plain;
    plain.path = plain.systemPath = "/dev/ttyS0";
    EXPECT_EQ(SerialDeviceLabel(plain), "/dev/ttyS0");
}

TEST(OpenErrors, SystemErrorsMapToTheirRows)
{
    const struct { int error; PortOpenError row; } cases[] = {
        {ENOENT, PortOpenError::NoSuchDevice}, {ENODEV, PortOpenError::NoSuchDevice},
        {ENXIO, PortOpenError::NoSuchDevice},  {ENOTTY, PortOpenError::NoSuchDevice},
        {EISDIR, PortOpenError::NotASerialDevice}, {EBUSY, PortOpenError::InUse},
        {EWOULDBLOCK, PortOpenError::InUse},   {EACCES, PortOpenError::AccessDenied},
        {EPERM, PortOpenError::AccessDenied}, {EIO, PortOpenError::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyOpenErrno(c.error), c.row) << "errno " << c.error;
}
