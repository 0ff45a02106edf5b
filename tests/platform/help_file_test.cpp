#include "tessel/platform/widgets/HelpFile.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tessel;

TEST(HelpFile, TopicsWithTitlesAndText)
{
    const QByteArray content =
        "* comment before anything\r\n"
        "stray text before the first topic\r\n"
        "[0] Contents\r\n"
        "Start here.\r\n"
        "\r\n"
        "[10]   Main window  \r\n"
        "\r\n"
        "Line one\r\n"
        "* a comment inside a topic\r\n"
        "  indented [not a header]\r\n"
        "\r\n";
    const std::vector<HelpTopic> topics = ParseHelpFile(content);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].context, 0);
    EXPECT_EQ(topics[0].title, "Contents");
    EXPECT_EQ(topics[0].text, "Start here.");
    EXPECT_EQ(topics[1].context, 10);
    EXPECT_EQ(topics[1].title, "Main window");
    EXPECT_EQ(topics[1].text, "Line one\n  indented [not a header]");
}

TEST(HelpFile, LaterTopicReplacesAnEarlierOneOfTheSameNumber)
{
    const std::vector<HelpTopic> topics = ParseHelpFile("[210] Old\nold\n[220] Comm\nc\n[210] New\nnew\n");
    ASSERT_EQ(topics.size(), 2u);
    const HelpTopic* file = FindHelpTopic(topics, 210);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title, "New");
    EXPECT_EQ(file->text, "new");
    EXPECT_EQ(FindHelpTopic(topics, 999), nullptr);
}

TEST(HelpFile, GarbageGivesNoTopicsAndNoCrash)
{
    EXPECT_TRUE(ParseHelpFile(QByteArray()).empty());
    static const char garbage[] = "\0\xff\xfe[x] y\n[12345678901] too long\n";
    EXPECT_TRUE(ParseHelpFile(QByteArray(garbage, sizeof garbage - 1)).empty());
}

TEST(HelpFile, ShippedHelpFileHasEveryContextTheProgramOpens)
{
    QFile file(TESSEL_HELP_FILE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<HelpTopic> topics = ParseHelpFile(file.readAll());
    for (int context : {0, 10, 210, 220, 230, 240, 250}) {
        const HelpTopic* topic = FindHelpTopic(topics, context);
        ASSERT_NE(topic, nullptr) << context;
        EXPECT_FALSE(topic->title.isEmpty()) << context;
        EXPECT_GT(topic->text.size(), 40) << context;
    }
}
