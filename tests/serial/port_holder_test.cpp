// Who holds a line we were refused: /proc/locks read as text, and the lookup against a line or a
// file that another process holds, by our open descriptor and by path; and the port component
// naming the holder whether the system refuses our open() itself or only our lock.

#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/PortHolder.h"
#include "tests/support/LineHolder.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <optional>
#include <ostream>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace tessel {
void PrintTo(const PortHolder& holder, std::ostream* os)
{
    *os << "process " << holder.pid << " (" << holder.program.toStdString() << ")";
}
} // namespace tessel

namespace {

struct LocksCase {
    const char* name;
    QByteArray locks;
    std::optional<qint64> pid;
};

TEST(FlockHolderPid, TheFirstFlockLockOnTheFileNamesItsProcess)
{
    // The file asked about is on device 0xfd:0x1b, inode 123456.
    const LocksCase cases[] = {
        {"the only lock", "1: FLOCK  ADVISORY  WRITE 12345 fd:1b:123456 0 EOF\n", 12345},
        {"a shared lock holds it too", "1: FLOCK  ADVISORY  READ  12345 fd:1b:123456 0 EOF\n", 12345},
        {"no newline at the end", "1: FLOCK  ADVISORY  WRITE 12345 fd:1b:123456 0 EOF", 12345},
        {"past the other kinds and files",
         "1: POSIX  ADVISORY  WRITE 101 fd:1b:123456 0 EOF\n"
         "2: OFDLCK ADVISORY  WRITE -1 fd:1b:123456 0 EOF\n"
         "3: LEASE  ACTIVE    READ  102 fd:1b:123456 0 EOF\n"
         "4: FLOCK  ADVISORY  WRITE 103 fd:1b:123457 0 EOF\n"
         "5: FLOCK  ADVISORY  WRITE 104 fd:1c:123456 0 EOF\n"
         "6: FLOCK  ADVISORY  WRITE 105 fe:1b:123456 0 EOF\n"
         "7: FLOCK  ADVISORY  WRITE 106 fd:1b:1e240 0 EOF\n"
         "8: FLOCK  ADVISORY  WRITE 4242 fd:1b:123456 0 EOF\n"
         "9: FLOCK  ADVISORY  WRITE 107 fd:1b:123456 0 EOF\n",
         4242},
        {"waiters hold nothing",
         "1: FLOCK  ADVISORY  WRITE 201 fd:1b:99 0 EOF\n"
         "1: -> FLOCK  ADVISORY  WRITE 202 fd:1b:123456 0 EOF\n"
         "1:  -> FLOCK  ADVISORY  WRITE 203 fd:1b:123456 0 EOF\n"
         "2: FLOCK  ADVISORY  WRITE 204 fd:1b:123456 0 EOF\n",
         204},
        {"only other kinds of lock", "1: POSIX  ADVISORY  WRITE 301 fd:1b:123456 0 EOF\n", std::nullopt},
        {"a process we cannot see", "1: FLOCK  ADVISORY  WRITE 0 fd:1b:123456 0 EOF\n", std::nullopt},
        {"a holder that is no number", "1: FLOCK  ADVISORY  WRITE x1 fd:1b:123456 0 EOF\n", std::nullopt},
        {"a line cut short", "1: FLOCK  ADVISORY  WRITE 401\n", std::nullopt},
        {"no locks at all", "", std::nullopt},
    };
    for (const LocksCase& c : cases)
        EXPECT_EQ(FlockHolderPid(c.locks, 0xfd, 0x1b, 123456), c.pid) << c.name;
}

TEST(FindFlockHolder, NamesTheProcessHoldingALineOrAFile)
{
    PtyLine line;
    ASSERT_TRUE(line.Ok()) << line.Error().toStdString();
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& path : {line.SlavePath(), plain.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        const int ours = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(ours, 0);
        EXPECT_EQ(FindFlockHolder(ours), std::nullopt);
        {
            LineHolder holder(path, "holder-child");
            ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
            const PortHolder expected{holder.Pid(), "holder-child"};
            EXPECT_EQ(FindFlockHolder(ours), expected);
            EXPECT_EQ(FindFlockHolder(path), expected);
        }
        EXPECT_EQ(FindFlockHolder(ours), std::nullopt);
        EXPECT_EQ(FindFlockHolder(path), std::nullopt);
        ::close(ours);
    }
    EXPECT_EQ(FindFlockHolder(dir.filePath("no-such-file")), std::nullopt);
    EXPECT_EQ(FindFlockHolder(-1), std::nullopt);
}

// While it lives, this thread goes without CAP_SYS_ADMIN: a line another program opened
// exclusively then refuses our open() itself, as it does for every user but root.
class WithoutDeviceAdmin {
public:
    WithoutDeviceAdmin()
    {
        if (::syscall(SYS_capget, &header_, data_) != 0)
            return;
        had_ = data_[0].effective & kBit;
        data_[0].effective &= ~kBit;
        if (had_)
            ::syscall(SYS_capset, &header_, data_);
    }
    ~WithoutDeviceAdmin()
    {
        if (!had_)
            return;
        data_[0].effective |= kBit;
        ::syscall(SYS_capset, &header_, data_);
    }

private:
    static constexpr unsigned kBit = 1u << CAP_SYS_ADMIN;
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[_LINUX_CAPABILITY_U32S_3]{};
    bool had_ = false;
};

TEST(ComPortHolder, ALineRefusedAsInUseNamesItsHolder)
{
    EnsureCoreApp();
    PtyLine line;
    ASSERT_TRUE(line.Ok()) << line.Error().toStdString();
    ComPort port;
    port.DeviceOverride = line.SlavePath();
    {
        LineHolder holder(line.SlavePath(), "tesseld");
        ASSERT_TRUE(holder.Ok()) << holder.Error().toStdString();
        // Root gets past the exclusive use and is stopped by the lock; anyone else is refused
        // the open() itself.
        for (bool mayOverrideExclusive : {true, false}) {
            SCOPED_TRACE(mayOverrideExclusive ? "past the exclusive use" : "refused the open");
            std::optional<WithoutDeviceAdmin> plainUser;
            if (!mayOverrideExclusive)
                plainUser.emplace();
            EXPECT_FALSE(port.SetOpen(true));
            EXPECT_EQ(port.LastOpenError(), PortOpenError::InUse) << port.OpenErrorText().toStdString();
            EXPECT_EQ(port.OpenHolder(), (PortHolder{holder.Pid(), "tesseld"}));
        }
        // A refusal of another kind names nobody, also after one that did.
        port.DeviceOverride = line.SlavePath() + "-gone";
        EXPECT_FALSE(port.SetOpen(true));
        EXPECT_EQ(port.LastOpenError(), PortOpenError::NoSuchDevice);
        EXPECT_EQ(port.OpenHolder(), std::nullopt);
        port.DeviceOverride = line.SlavePath();
    }
    ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
    EXPECT_EQ(port.OpenHolder(), std::nullopt);
}

} // namespace
