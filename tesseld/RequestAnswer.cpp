#include "tesseld/RequestAnswer.h"

namespace tessel {

namespace {

QByteArray Program(const QString& requestNumber, const char* title, const QList<QByteArray>& comments)
{
    QByteArray text = "%\nO" + requestNumber.toLatin1() + " (" + title + ")\n";
    for (const QByteArray& comment : comments)
        text += '(' + comment + ")\n";
    return text + "M30\n%\n";
}

} // namespace

QByteArray CommentText(const QString& text)
{
    QByteArray comment = text.toLatin1();
    for (char& c : comment) {
        if (c == '(' || c == ')' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    return comment.toUpper();
}

QByteArray DirListProgram(const QString& requestNumber, const std::vector<ProgramFile>& programs)
{
    QList<QByteArray> comments;
    int left = 0;
    for (const ProgramFile& program : programs) {
        if (program.name.startsWith(QLatin1Char('.')))
            continue;
        if (comments.size() < kMostListed)
            comments << CommentText(program.name);
        else
            ++left;
    }
    if (comments.isEmpty())
        comments << "NO PROGRAMS";
    if (left > 0)
        comments << QByteArray::number(left) + " MORE";
    return Program(requestNumber, "DIRLIST", comments);
}

QByteArray RefusalProgram(const QString& requestNumber, const std::vector<RefusedRequest>& refused)
{
    QList<QByteArray> comments;
    for (const RefusedRequest& request : refused)
        comments << CommentText(request.name + QStringLiteral(": ") + request.reason);
    return Program(requestNumber, "REFUSED", comments);
}

} // namespace tessel
