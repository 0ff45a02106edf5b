#pragma once
// The short programs the service answers a request with, under the request number so that
// the control files them where the request was: the list of the folder's programs for
// (PRG=DIRLIST), and the reasons a request was refused. Each line is a comment block; the
// download turns the line ends into the machine's end of block.

#include "tesseld/ProgramList.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tessel {

// Programs past this many are counted, not listed: the answer must stay short.
inline constexpr int kMostListed = 100;

struct RefusedRequest {
    QString name;
    QString reason;
};

// %, O9999 (DIRLIST), (O1001.NC), ..., M30, %. Hidden files are left out.
QByteArray DirListProgram(const QString& requestNumber, const std::vector<ProgramFile>& programs);

// %, O9999 (REFUSED), (../ETC/PASSWD: A NAME THAT IS A PATH), ..., M30, %.
QByteArray RefusalProgram(const QString& requestNumber, const std::vector<RefusedRequest>& refused);

// What a comment block may hold, in capitals as controls show comments: no parentheses (they
// would end it early), no line ends.
QByteArray CommentText(const QString& text);

} // namespace tessel
