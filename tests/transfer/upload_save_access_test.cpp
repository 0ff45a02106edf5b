// Saving an upload where the folder, the program or a link to it is not simply the operator's:
// a folder that refuses new files, a program that belongs to another user, and a symbolic link
// named as the program. Cases that need an unprivileged operator run the save as "nobody" in a
// child process when the tests run as root; cases that need other users' files need root.

#include "tessel/transfer/UploadSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessel;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr uid_t kThirdUser = 1;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

struct SaveSeen {
    bool ok = false;
    QString text;   // the message and its detail
};

SaveSeen Seen(const UploadSaveResult& r)
{
    return {r.ok, Text(r.message) + QLatin1Char('|') + r.detail};
}

// Runs the save as an operator without privileges: in this process when the tests do not run
// as root, otherwise in a child that has given root up.
SaveSeen SaveUnprivileged(const std::function<UploadSaveResult()>& save)
{
    if (::geteuid() != 0)
        return Seen(save());
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const SaveSeen seen = Seen(save());
        const QByteArray out = QByteArray(seen.ok ? "1" : "0") + seen.text.toUtf8();
        const bool written = ::write(pipeFds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.isEmpty())
        return {false, QStringLiteral("child failed")};
    return {got.at(0) == '1', QString::fromUtf8(got.mid(1))};
}

struct UploadSaveAccess : ::testing::Test {
    QTemporaryDir dir;
    MachineConfig machine;
    QString received = dir.filePath("tsl1.tmp");

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // "nobody" must reach the files of the cases that run as it.
        ::chmod(Native(dir.path()).constData(), 0755);
        WriteFile(received, "%\nNEW\n", 0644);
    }

    static void WriteFile(const QString& path, const QByteArray& data, mode_t mode)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.close();
        ::chmod(Native(path).constData(), mode);
    }
    static QByteArray Content(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    UploadSaveResult Save(const QString& target) const
    {
        return SaveUploadFile(machine, received, target, BuiltInCodeTable(), ReceivedEnd::AsIs);
    }
};

// The operator may write the program but not its folder: the program is written in place,
// completely; only when that is refused too is the save reported as failed.
TEST_F(UploadSaveAccess, FolderThatRefusesANewFileGetsTheProgramInPlace)
{
    const QString folder = dir.filePath("shop");
    ASSERT_TRUE(QDir(dir.path()).mkdir("shop"));
    const QString program = folder + "/part.nc";
    WriteFile(program, "OLD PROGRAM, LONGER THAN THE NEW ONE\n", 0666);
    ::chmod(Native(folder).constData(), 0555);

    const SaveSeen inPlace = SaveUnprivileged([&] { return Save(program); });
    EXPECT_TRUE(inPlace.ok) << inPlace.text.toStdString();
    EXPECT_EQ(Content(program), "%\r\nNEW\r\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

    ::chmod(Native(program).constData(), 0444);
    const SaveSeen refused = SaveUnprivileged([&] { return Save(program); });
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.text.contains(program)) << refused.text.toStdString();
    EXPECT_EQ(Content(program), "%\r\nNEW\r\n");

    ::chmod(Native(folder).constData(), 0755);
}

TEST_F(UploadSaveAccess, ReplacingKeepsOwnerGroupAndPermissions)
{
    const QString program = dir.filePath("part.nc");
    WriteFile(program, "OLD\n", 0640);
    uid_t owner = ::geteuid();
    gid_t group = kNogroup;
    if (::geteuid() == 0) {
        owner = kNobody;
    } else {
        // Without root, only a group the operator belongs to can be kept.
        gid_t groups[64];
        const int n = ::getgroups(64, groups);
        group = 0;
        for (int i = 0; i < n && group == 0; ++i)
            group = groups[i] != ::getegid() ? groups[i] : 0;
        if (group == 0)
            GTEST_SKIP() << "the operator belongs to no second group";
    }
    ASSERT_EQ(::chown(Native(program).constData(), owner, group), 0);

    const UploadSaveResult result = Save(program);
    ASSERT_TRUE(result.ok) << result.detail.toStdString();
    EXPECT_EQ(Content(program), "%\r\nNEW\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Native(program).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A link is written through only when it belongs to the operator or to the folder's owner,
// as the kernel's protected-symlink rule has it; otherwise the save is refused and both the
// link and the file it names stay as they were.
TEST_F(UploadSaveAccess, LinkIsWrittenThroughOnlyWhenItsOwnerMayRedirect)
{
    const uid_t me = ::geteuid();
    struct Case {
        const char* name;
        uid_t folderOwner;
        uid_t linkOwner;
        bool writtenThrough;
    };
    const Case cases[] = {
        {"the operator's link", me, me, true},
        {"the folder owner's link", kNobody, kNobody, true},
        {"another user's link in a shared folder", kNobody, kThirdUser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (me != 0 && (c.folderOwner != me || c.linkOwner != me)) {
            std::printf("skipped without root: %s\n", c.name);
            continue;
        }
        QTemporaryDir base(dir.filePath("case-XXXXXX"));
        ASSERT_TRUE(base.isValid());
        const QString shared = base.filePath("shared");
        ASSERT_TRUE(QDir(base.path()).mkdir("shared"));
        ASSERT_EQ(::chown(Native(shared).constData(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        ::chmod(Native(shared).constData(), 01777);
        const QString other = base.filePath("other.nc");
        WriteFile(other, "OTHER\n", 0644);
        const QString link = shared + "/part.nc";
        ASSERT_EQ(::symlink(Native(other).constData(), Native(link).constData()), 0);
        ASSERT_EQ(::lchown(Native(link).constData(), c.linkOwner, static_cast<gid_t>(-1)), 0);

        const UploadSaveResult result = Save(link);
        EXPECT_EQ(result.ok, c.writtenThrough) << result.detail.toStdString();
        EXPECT_EQ(Content(other), c.writtenThrough ? QByteArray("%\r\nNEW\r\n") : QByteArray("OTHER\n"));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        if (!c.writtenThrough) {
            EXPECT_STREQ(result.message.english, "Unable to open permanent output file.");
            EXPECT_EQ(result.detail, link + " (a link that belongs to another user)");
        }
    }
}

} // namespace
