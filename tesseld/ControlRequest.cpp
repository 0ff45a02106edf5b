#include "tesseld/ControlRequest.h"

#include "tesseld/ProgramId.h"
#include "tesseld/ProgramList.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tessel {

namespace {

// The list has placed it already.
MatchedProgram Found(const ProgramFile& program)
{
    return {program.name, program.path, QString()};
}

bool SameExtension(const QString& file, const QString& extension)
{
    const QString wanted = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    return wanted.isEmpty() || QFileInfo(file).suffix().compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

std::vector<ProgramRequest> ParseRequests(QByteArrayView program)
{
    // (PRG=1234), (PRG = O1234.NC), (REQ 1234), (REQ=1234): one name per comment.
    static const QRegularExpression request(
        QStringLiteral("\\(\\s*(?:PRG\\s*=|REQ\\s*=|REQ\\s)\\s*([^()]*?)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<ProgramRequest> requests;
    const QString text = QString::fromLatin1(program);
    for (QRegularExpressionMatchIterator it = request.globalMatch(text); it.hasNext();) {
        if (int(requests.size()) >= kMostRequests)
            break;
        const QString name = it.next().captured(1);
        requests.push_back({name, name.compare(QLatin1String("DIRLIST"), Qt::CaseInsensitive) == 0});
    }
    return requests;
}

MatchedProgram MatchRequest(const QString& folder, const QString& name, RequestMatch rule,
                            const QString& extension)
{
    if (name.isEmpty())
        return {QString(), QString(), QStringLiteral("no program named")};
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String(".."))
        || name.contains(QChar(0)))
        return {QString(), QString(), QStringLiteral("a name that is a path")};

    const std::vector<ProgramFile> programs = ListPrograms(folder);
    for (const ProgramFile& program : programs) {
        if (program.name == name)
            return Found(program);
    }
    // Controls often write capitals only.
    const ProgramFile* other = nullptr;
    int others = 0;
    for (const ProgramFile& program : programs) {
        if (program.name.compare(name, Qt::CaseInsensitive) == 0) {
            other = &program;
            ++others;
        }
    }
    if (others == 1)
        return Found(*other);

    if (rule == RequestMatch::Number) {
        const ProgramId wanted = ProgramIdOfNumberText(name);
        if (wanted.Found()) {
            for (const ProgramFile& program : programs) {
                if (SameExtension(program.name, extension) && ProgramIdOfFileName(program.name).number == wanted.number)
                    return Found(program);
            }
        }
    }
    return {QString(), QString(), QStringLiteral("no program matches")};
}

} // namespace tessel
