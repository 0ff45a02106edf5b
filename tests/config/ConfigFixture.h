#pragma once
// Temporary files and sample machines for the configuration file tests.

#include "tessel/config/ConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel::test {

class ConfigFixture : public ::testing::Test {
protected:
    QString Path(const QString& name = QStringLiteral("tessel.tesselcfg")) const { return dir.filePath(name); }

    QString WriteBytes(const QByteArray& bytes, const QString& name = QStringLiteral("tessel.tesselcfg"))
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return Path(name);
    }

    QByteArray ReadBytes(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    // A text file: header plus the given lines, CR LF each.
    static QByteArray TextFile(std::initializer_list<const char*> lines)
    {
        QByteArray out = QByteArray(kConfigHeader) + "\r\n";
        for (const char* line : lines)
            out += QByteArray(line) + "\r\n";
        return out;
    }

    int Read(const QByteArray& bytes)
    {
        return ReadConfigBytes(bytes, table, reporter, &state);
    }

    QTemporaryDir dir;
    MachineTable table;
    CountingConfigReporter reporter;
    ConfigFileState state;
};

// A machine with every field set to something other than its default.
inline MachineConfig FullMachine()
{
    MachineConfig m;
    m.capability = 'B';
    m.name = "Mill 1 [Fanuc]";
    m.uploadExt = ".nc";
    m.downloadExt = ".tap";
    m.uploadDir = "/home/shop/up";
    m.downloadDir = "/home/shop/\xE9t\xE9";
    m.port = 3;
    m.speed = 9600;
    m.dataBits = 7;
    m.stopBits = 2;
    m.parity = 2;
    m.handshake = 3;
    m.protocol = 2;
    m.blockDelay = 250;
    m.eob = 1;
    m.charCode = 1;
    m.downNulls = 1;
    m.downSpaces = 0;
    m.downComments = 1;
    m.upNulls = 0;
    m.upSpaces = 1;
    m.upComments = 1;
    m.punchLeader = 1;
    m.punchTrailer = 1;
    m.leaderFeet = 4;
    m.downFilterChars = "\x7F;";
    m.upFilterChars = " ^";
    m.triggers = {"\x12", "%\r\n", "\x14", "", "\x11", "", "\x13 ", "\x80\xC0"};
    return m;
}

} // namespace tessel::test
