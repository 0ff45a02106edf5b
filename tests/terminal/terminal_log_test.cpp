// The entries of the terminal's log and its file in the private temporary folder.
#include "tessel/lang/MessageTable.h"
#include "tessel/terminal/TerminalLog.h"
#include "tests/support/FileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tessel;

namespace {

LoggedLineSettings Line()
{
    return LoggedLineSettings{3, 9600, 7, 2, QStringLiteral("Even"), QStringLiteral("Xon/Xoff")};
}

TEST(TerminalLogEntries, OpeningEntryNamesTheLineSettings)
{
    ClearMessageTable();
    EXPECT_EQ(OpeningEntry("1/2/24 10:11:12", Line()),
              QByteArray("\r\n-----1/2/24 10:11:12 Port Opened-----\r\n"
                         "Port: 3 Speed: 9600 Data Bits: 7 Stop Bits: 2\r\n"
                         "Parity: Even Handshaking: Xon/Xoff\r\n"));
    EXPECT_EQ(ClosingEntry("1/2/24 10:11:13"), QByteArray("\r\n-----1/2/24 10:11:13 Port Closed-----"));
    EXPECT_EQ(MarkerEntry("In-->"), QByteArray("\r\nIn-->"));
}

TEST(TerminalLogEntries, LabelsComeFromTheLanguageFile)
{
    LoadLanguageBytes("319,Anschluss\n320,Tempo\n328,Offen\n303,Stopbits\n");
    const QByteArray entry = OpeningEntry("x", Line());
    ClearMessageTable();
    EXPECT_TRUE(entry.contains("-----xOffen-----")) << entry.constData();
    EXPECT_TRUE(entry.contains("Anschluss: 3 Tempo: 9600 Data Bits: 7 Stopbits: 2")) << entry.constData();
}

TEST(TerminalLogEntries, TimeStampIsShortDateAndLongTime)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(LogTimeStamp(when, locale),
              locale.toString(when.date(), QLocale::ShortFormat) + " " + locale.toString(when.time(), QLocale::LongFormat));
    EXPECT_TRUE(LogTimeStamp(when, locale).contains("2:07:09"));
}

TEST(TerminalLogFile, LivesInThePrivateFolderAndHoldsWhatWasWritten)
{
    TerminalLog log;
    ASSERT_TRUE(log.Create());
    EXPECT_TRUE(QFileInfo(log.Path()).fileName().startsWith("log"));
    log.Write("one\r\n");
    log.Write(QByteArray("\0\xff", 2));
    log.Close();
    QFile file(log.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one\r\n\0\xff", 7));
    file.close();
    EXPECT_FALSE(log.WriteFailed());
    const QString path = log.Path();
    log.Remove();
    EXPECT_FALSE(QFile::exists(path));
}

// The temporary folder fills while the terminal runs: the log keeps what it could write and
// says why the rest is missing.
TEST(TerminalLogFile, AFullDiskIsRememberedWithItsReason)
{
    TerminalLog log;
    ASSERT_TRUE(log.Create());
    {
        test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        for (int i = 0; i < 10; ++i)
            log.Write(QByteArray(1000, 'x'));
    }
    log.Write("\r\n-----closed-----");   // room again: a later entry is still written
    log.Close();
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_FALSE(log.Failure().isEmpty());
    EXPECT_EQ(QFileInfo(log.Path()).size(), 4096 + 18);
    log.Remove();
}

} // namespace
