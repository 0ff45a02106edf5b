#include "tessel/platform/serial/OpenErrors.h"
#include "tessel/platform/serial/PortMap.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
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

TEST(OpenErrors, SystemErrorsMapToTheFourRows)
{
    const struct { int error; PortOpenError row; } cases[] = {
        {ENOENT, PortOpenError::NoSuchDevice}, {ENODEV, PortOpenError::NoSuchDevice},
        {ENXIO, PortOpenError::NoSuchDevice},  {ENOTTY, PortOpenError::NoSuchDevice},
        {EISDIR, PortOpenError::NoSuchDevice}, {EBUSY, PortOpenError::InUse},
        {EWOULDBLOCK, PortOpenError::InUse},   {EACCES, PortOpenError::AccessDenied},
        {EPERM, PortOpenError::AccessDenied}, {EIO, PortOpenError::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyOpenErrno(c.error), c.row) << "errno " << c.error;
}
