// A request punched at the control: the names its comments hold, how each finds its program
// in the machine's folder (and what is refused), and the short programs that answer it.

#include "tesseld/ControlRequest.h"
#include "tesseld/RequestAnswer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::test {
namespace {

// The names, DIRLIST written as "*".
std::vector<std::string> Names(const std::vector<ProgramRequest>& requests)
{
    std::vector<std::string> names;
    for (const ProgramRequest& request : requests)
        names.push_back(request.dirList ? "*" : request.name.toStdString());
    return names;
}

TEST(ControlRequest, TheCommentsNameTheProgramsWanted)
{
    using Names_ = std::vector<std::string>;
    struct Case {
        const char* program;
        Names_ names;
    } const cases[] = {
        {"%\nO9999\n(PRG=1234)\nM30\n%\n", {"1234"}},
        {"%\nO9999\n(REQ 1234)\nM30\n%\n", {"1234"}},
        {"(req=O1001.NC)", {"O1001.NC"}},
        {"(PRG = 1001)(PRG=1002)\r\n( REQ 1003 )\n", {"1001", "1002", "1003"}},
        {"(PRG=DIRLIST)", {"*"}},
        {"(prg=dirlist)", {"*"}},
        {"(PRG=../etc/passwd)", {"../etc/passwd"}},   // read as written; the match refuses it
        {"(PRG=)", {""}},
        // Comments that ask for nothing.
        {"%\nO9999 (REQUESTS)\n(PROGRAM 5)\n(PRGX=5)\nM30\n%\n", {}},
        {"PRG=1234\n", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(ParseRequests(QByteArrayView(c.program))), c.names) << c.program;
}

TEST(ControlRequest, ALongListIsReadOnlyAsFarAsTheMostRequests)
{
    QByteArray program = "%\nO9999\n";
    for (int i = 0; i < kMostRequests + 4; ++i)
        program += "(PRG=" + QByteArray::number(1000 + i) + ")\n";
    const std::vector<ProgramRequest> requests = ParseRequests(program);
    ASSERT_EQ(int(requests.size()), kMostRequests);
    EXPECT_EQ(requests.back().name, QString::number(1000 + kMostRequests - 1));
}

class RequestMatching : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QDir top(root.path());
        ASSERT_TRUE(top.mkpath("mill/sub"));
        folder = top.filePath("mill");
        for (const char* name : {"O1001.nc", "1002.nc", "O1003.NC", "SHAFT.MPF", "O1004.txt", "o1005.nc",
                                 "O1005.nc", "sub/O2000.nc"})
            Touch(QDir(folder).filePath(name));
        Touch(top.filePath("secret.nc"));
        ASSERT_TRUE(QFile::link(top.filePath("secret.nc"), QDir(folder).filePath("out.nc")));
    }

    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("%\nM30\n%\n");
    }

    QTemporaryDir root;
    QString folder;
};

TEST_F(RequestMatching, ANameFindsItsProgramByTheRule)
{
    struct Case {
        const char* name;
        RequestMatch rule;
        const char* extension;
        const char* file;   // null: refused
    } const cases[] = {
        {"O1001.nc", RequestMatch::Number, "nc", "O1001.nc"},
        {"O1001.NC", RequestMatch::Number, "nc", "O1001.nc"},   // capitals, as a control writes
        {"1001", RequestMatch::Number, "nc", "O1001.nc"},
        {"O1001", RequestMatch::Number, ".nc", "O1001.nc"},
        {"O01001", RequestMatch::Number, "nc", "O1001.nc"},
        {"1002", RequestMatch::Number, "nc", "1002.nc"},
        {"1003", RequestMatch::Number, "nc", "O1003.NC"},      // the extension in any case
        {"1004", RequestMatch::Number, "nc", nullptr},         // another extension
        {"1004", RequestMatch::Number, "", "O1004.txt"},       // none set: any
        {"SHAFT.MPF", RequestMatch::Number, "nc", "SHAFT.MPF"},
        {"shaft.mpf", RequestMatch::Exact, "nc", "SHAFT.MPF"},
        {"O1005.NC", RequestMatch::Number, "nc", nullptr},     // two in other cases: which one?
        {"o1005.nc", RequestMatch::Number, "nc", "o1005.nc"},
        {"O1001.nc", RequestMatch::Exact, "nc", "O1001.nc"},
        {"1001", RequestMatch::Exact, "nc", nullptr},
        {"9999", RequestMatch::Number, "nc", nullptr},
        // Paths and what leads out of the folder.
        {"../etc/passwd", RequestMatch::Number, "nc", nullptr},
        {"/etc/passwd", RequestMatch::Exact, "nc", nullptr},
        {"sub/O2000.nc", RequestMatch::Number, "nc", nullptr},
        {"..\\secret.nc", RequestMatch::Number, "nc", nullptr},
        {"..", RequestMatch::Number, "nc", nullptr},
        {"out.nc", RequestMatch::Number, "nc", nullptr},
        {"sub", RequestMatch::Number, "nc", nullptr},
        {"", RequestMatch::Number, "nc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.rule == RequestMatch::Exact ? " exact" : " number"));
        const MatchedProgram match = MatchRequest(folder, c.name, c.rule, c.extension);
        if (c.file) {
            EXPECT_TRUE(match.Ok()) << match.refusal.toStdString();
            EXPECT_EQ(match.file, c.file);
            EXPECT_EQ(match.path, QDir(folder).canonicalPath() + "/" + c.file);
        } else {
            EXPECT_FALSE(match.Ok());
            EXPECT_TRUE(match.path.isEmpty()) << match.path.toStdString();
        }
    }
}

TEST_F(RequestMatching, APathIsRefusedAsAPathAndAnUnknownNameAsUnmatched)
{
    EXPECT_EQ(MatchRequest(folder, "../etc/passwd", RequestMatch::Number, "nc").refusal, "a name that is a path");
    EXPECT_EQ(MatchRequest(folder, "4711", RequestMatch::Number, "nc").refusal, "no program matches");
}

TEST(RequestAnswer, DirListNamesTheFolderInCommentBlocks)
{
    const std::vector<ProgramFile> programs{
        {"O1001.nc", 10, {}, {}}, {".received.tmp", 5, {}, {}}, {"A(B).nc", 3, {}, {}}};
    EXPECT_EQ(DirListProgram("9999", programs), "%\nO9999 (DIRLIST)\n(O1001.NC)\n(A_B_.NC)\nM30\n%\n");
    EXPECT_EQ(DirListProgram("9999", {}), "%\nO9999 (DIRLIST)\n(NO PROGRAMS)\nM30\n%\n");

    std::vector<ProgramFile> many;
    for (int i = 0; i < kMostListed + 2; ++i)
        many.push_back({QStringLiteral("O%1.nc").arg(1000 + i), 1, {}, {}});
    const QList<QByteArray> lines = DirListProgram("9999", many).split('\n');
    EXPECT_EQ(lines.count("(O1000.NC)"), 1);
    EXPECT_EQ(lines.count(QByteArray("(O") + QByteArray::number(1000 + kMostListed) + ".NC)"), 0);
    EXPECT_EQ(lines.count("(2 MORE)"), 1);
}

TEST(RequestAnswer, ARefusalSaysWhyForEachName)
{
    const std::vector<RefusedRequest> refused{{"../etc/passwd", "a name that is a path"}, {"4711", "no program matches"}};
    EXPECT_EQ(RefusalProgram("9999", refused),
              "%\nO9999 (REFUSED)\n(../ETC/PASSWD: A NAME THAT IS A PATH)\n(4711: NO PROGRAM MATCHES)\nM30\n%\n");
}

} // namespace
} // namespace tessel::test
