#include "tesseld/ProgramList.h"

#include "tesseld/ProgramName.h"

#include <QDir>
#include <QFileInfo>

namespace tessel {

std::vector<ProgramFile> ListPrograms(const QString& folder)
{
    std::vector<ProgramFile> programs;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const ProgramPath program = ResolveProgramName(folder, name);
        if (!program.Ok())
            continue;
        const QFileInfo facts(program.path);
        programs.push_back({name, facts.size(), facts.lastModified().toUTC(), program.path});
    }
    return programs;
}

} // namespace tessel
