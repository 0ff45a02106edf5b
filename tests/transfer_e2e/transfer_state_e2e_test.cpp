// The main window's state around a running transfer, over a real pseudo-terminal: a prepared
// file that reads short is reported as unreadable.

#include "TransferE2E.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace tessel::test {
namespace {

using sim::SimOptions;

// The prepared file gives fewer bytes than its size says (here a system file whose size is a
// page): that is a file that cannot be read, with the reason, and nothing goes out.
TEST_F(TransferE2E, PreparedFileThatReadsShortIsReportedUnreadable)
{
    const QString shortFile = QStringLiteral("/sys/devices/system/cpu/online");
    QFile probe(shortFile);
    if (!probe.open(QIODevice::ReadOnly) || probe.readAll().size() >= probe.size())
        GTEST_SKIP() << "no system file that reads short here";
    probe.close();
    SimOptions o;
    o.baud = 38400;
    o.xonXoff = true;
    StartSim(o);
    MachineConfig m = Machine(38400);
    m.handshake = 1;   // the own send loop reads the prepared file
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(5)));
    PressGo();
    ASSERT_EQ(form->cmdGo->text(), "Transmit");
    ASSERT_TRUE(QFile::remove(form->preparedPath));
    ASSERT_TRUE(QFile::link(shortFile, form->preparedPath));
    PressGo();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const QString text = dialogs.Messages().first();
    EXPECT_TRUE(text.startsWith("Unable to read file " + form->preparedPath + " (")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" of 4096 bytes read)")) << text.toStdString();
    EXPECT_EQ(sim->Received(), QByteArray());
    EXPECT_FALSE(form->transferRunning);
}

} // namespace
} // namespace tessel::test
