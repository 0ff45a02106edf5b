// The one writer of the files an operator cares about: a failing write never empties the old
// file or passes for success, and a backup is a new, equally private file, whatever link is
// planted under its name.

#include "common/FileReplace.h"
#include "tessel/config/ConfigFile.h"
#include "tessel/platform/serial/PortMap.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tessel {
namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class FileReplaceTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QStringList Leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

// Each writer that replaces a file, with more to write than the disk takes: the old file
// stays whole and the failure is reported.
TEST_F(FileReplaceTest, AFullDiskLeavesTheOldFileWholeAndSaysSo)
{
    const QByteArray old(3000, 'o');
    const QByteArray large(10000, 'n');   // less than a write buffer: it fails only as it is flushed
    struct Writer {
        const char* what;
        QString file;
        std::function<bool(QString* reason)> write;
    };
    MachineTable table;
    table.machineCount = 1;
    table.machines[0].capability = 'T';
    table.machines[0].name = QByteArray(12000, 'M');   // a configuration too large for the disk
    QMap<int, QString> ports;
    for (int com = 1; com <= 9; ++com)
        ports[com] = QStringLiteral("/dev/") + QString(1500, QLatin1Char('x'));
    const Writer writers[] = {
        {"writer", Path("part.nc"), [&](QString* reason) { return ReplaceFileContents(Path("part.nc"), large, reason); }},
        {"configuration", Path("tessel.tesselcfg"),
         [&](QString* reason) { return WriteConfigFile(Path("tessel.tesselcfg"), table, nullptr, reason) >= 0; }},
        {"port map", Path("tessel.ports"), [&](QString*) { return WritePortMap(Path("tessel.ports"), ports); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        WriteBytes(w.file, old);
        bool written = true;
        QString reason;
        {
            test::FileSizeLimit limit(8192);
            ASSERT_TRUE(limit.Ok());
            written = w.write(&reason);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadBytes(w.file), old);
        if (std::string(w.what) != "port map") {   // the port map's writer reports no reason
            EXPECT_FALSE(reason.isEmpty());
        }
        EXPECT_EQ(Leftovers().size(), 1) << Leftovers().join(' ').toStdString();   // no half-written new file
        QFile::remove(w.file);
    }
}

TEST_F(FileReplaceTest, ReplacesWholeAndKeepsTheOldFilesPermissions)
{
    WriteBytes(Path("cfg"), "old");
    ASSERT_TRUE(QFile::setPermissions(Path("cfg"), QFile::ReadOwner | QFile::WriteOwner));
    QString reason;
    ASSERT_TRUE(ReplaceFileContents(Path("cfg"), "new content", &reason)) << reason.toStdString();
    EXPECT_EQ(ReadBytes(Path("cfg")), "new content");
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(Path("cfg")) & everyone, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(Leftovers(), QStringList{"cfg"});
}

// A link at the path: an ordinary write goes through it to its target (a configuration kept
// as a link stays one); a backup replaces the link and leaves the target alone.
TEST_F(FileReplaceTest, ALinkIsFollowedOrReplacedAsAsked)
{
    for (const bool replaceLink : {false, true}) {
        SCOPED_TRACE(replaceLink ? "replaced" : "followed");
        WriteBytes(Path("target"), "target");
        QFile::remove(Path("name"));
        ASSERT_TRUE(QFile::link(Path("target"), Path("name")));
        ReplaceOptions options;
        options.replaceLink = replaceLink;
        QString reason;
        ASSERT_TRUE(ReplaceFileContents(Path("name"), "written", &reason, options)) << reason.toStdString();
        EXPECT_EQ(QFileInfo(Path("name")).isSymLink(), !replaceLink);
        EXPECT_EQ(ReadBytes(Path("name")), "written");
        EXPECT_EQ(ReadBytes(Path("target")), replaceLink ? "target" : "written");
    }
}

// A link planted as the configuration's backup, aimed at another of the user's files: the
// backup is a new file with the configuration's own (private) permissions.
TEST_F(FileReplaceTest, TheConfigurationsBackupIsANewPrivateFile)
{
    const QString config = Path("tessel.tesselcfg");
    WriteBytes(config, "[Terminal]\r\n");
    ASSERT_TRUE(QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner));
    WriteBytes(Path("precious"), "precious");
    ASSERT_TRUE(QFile::link(Path("precious"), ConfigBackupPath(config)));

    QString reason;
    ASSERT_TRUE(BackUpConfigFile(config, &reason)) << reason.toStdString();

    EXPECT_EQ(ReadBytes(Path("precious")), "precious");
    const QFileInfo backup(ConfigBackupPath(config));
    EXPECT_FALSE(backup.isSymLink());
    EXPECT_EQ(ReadBytes(backup.filePath()), "[Terminal]\r\n");
    EXPECT_EQ(QFile::permissions(backup.filePath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_F(FileReplaceTest, OnlyARegularFileIsReplaced)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    QString reason;
    EXPECT_FALSE(ReplaceFileContents(Path("folder"), "x", &reason));
    EXPECT_TRUE(reason.contains("not a regular file")) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
}

} // namespace
} // namespace tessel
