#pragma once
// The programs a client may queue for a machine: the files right inside its download folder
// that a queue would take (a link that leads out of the folder is left out).

#include <QDateTime>
#include <QString>
#include <vector>

namespace tessel {

struct ProgramFile {
    QString name;
    qint64 size = 0;
    QDateTime modified;
    QString path;   // where it lies, links followed: what a queue sends
};

// By name; none when the folder cannot be read.
std::vector<ProgramFile> ListPrograms(const QString& folder);

} // namespace tessel
