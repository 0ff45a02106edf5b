// Which machines tesseld serves, and on which line: tesseld.conf beside the configuration.

#include "tessel/config/ConfigFile.h"
#include "tesseld/ServedList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tessel::test {
namespace {

TEST(ServedList, TheMarkedMachinesAreServedOnTheLinesTheSettingsName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto table = std::make_unique<MachineTable>();
    table->machineCount = 4;
    table->machines[0] = DefaultTerminalEntry();
    for (int index = 1; index < 4; ++index)
        table->machines[size_t(index)] = DefaultTerminalEntry();
    table->machines[1].name = "Mill 1";
    table->machines[2].name = "Lathe";
    table->machines[3].name = "Mill 12";
    const QString config = dir.filePath("tessel.tesselcfg");
    ASSERT_GT(WriteConfigFile(config, *table), 0);
    const QString service = dir.filePath("tesseld.conf");
    QFile settings(service);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Mill 1]\nserved=true\n"
                   "[Lathe]\nserved=false\nline=/dev/ttyUSB3\n"
                   "[Mill 12]\nserved=true\nline= /dev/ttyUSB11 \n");
    settings.close();

    const ServedList served = ReadServedMachines(config, service);
    ASSERT_TRUE(served.error.isEmpty()) << served.error.toStdString();
    ASSERT_EQ(served.machines.size(), 2u);
    EXPECT_EQ(served.machines[0].index, 1);
    EXPECT_EQ(served.machines[0].line, QString());   // the port map's, for its COM number
    EXPECT_EQ(served.machines[1].index, 3);
    EXPECT_EQ(QString::fromLatin1(served.machines[1].machine.name), "Mill 12");
    EXPECT_EQ(served.machines[1].line, "/dev/ttyUSB11");

    EXPECT_FALSE(ReadServedMachines(config, dir.filePath("missing.conf")).error.isEmpty());
    EXPECT_FALSE(ReadServedMachines(dir.filePath("missing.tesselcfg"), service).error.isEmpty());
}

} // namespace
} // namespace tessel::test
