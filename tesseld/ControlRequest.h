#pragma once
// A request from the control: a program punched under the machine's request number whose
// comments name the programs the operator wants, (PRG=1234) or (REQ 1234), several one after
// another; (PRG=DIRLIST) asks for the list of what there is. A name is looked for in the
// machine's download folder only: one that holds a path, "..", or matches nothing is refused.

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace tessel {

struct ProgramRequest {
    QString name;          // as the operator wrote it
    bool dirList = false;  // (PRG=DIRLIST)
};

// Requests past this many in one program are not read: a tape is not a queue of hundreds.
inline constexpr int kMostRequests = 16;

// The requests in `program`, in order. The keywords may be in any letter case.
std::vector<ProgramRequest> ParseRequests(QByteArrayView program);

// How a requested name finds its program.
enum class RequestMatch {
    Exact,    // the file's own name
    Number,   // the file's name, or the program number with the folder's extension
};

struct MatchedProgram {
    QString file;      // its name in the folder
    QString path;      // the file itself
    QString refusal;   // why nothing matched; empty when something did
    bool Ok() const { return refusal.isEmpty(); }
};

// Finds `name` in `folder`. With Number, 1234, O1234 and O01234 all find O1234<extension> or
// 1234<extension> (letter case ignored in the extension; an empty extension takes any file).
// A name the folder holds in another letter case is found too, when only one does.
MatchedProgram MatchRequest(const QString& folder, const QString& name, RequestMatch rule,
                            const QString& extension);

} // namespace tessel
