#include "tessel/platform/system/LongFileName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;

TEST(LongFileName, ExistingFileGetsItsFullPathWithCaseKept)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Parts");
    QFile file(dir.path() + "/Parts/Bracket.NC");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(LongFileName("Parts/Bracket.NC"), dir.path() + "/Parts/Bracket.NC");
    EXPECT_EQ(LongFileName("Parts/../Parts/./Bracket.NC"), dir.path() + "/Parts/Bracket.NC");
    QDir::setCurrent(saved);
}

TEST(LongFileName, MissingFileIsReturnedUnchanged)
{
    EXPECT_EQ(LongFileName("no/such/../file.nc"), QString("no/such/../file.nc"));
    EXPECT_EQ(LongFileName(QString()), QString());
}
