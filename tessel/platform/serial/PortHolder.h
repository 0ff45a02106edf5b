#pragma once
// Who holds a line we were refused: the process whose flock lock is on the device, found in
// /proc/locks, and its program's name from /proc/<pid>/comm. Every user may read both, so the
// window can tell the service (its own system user) by them, and the service the window. Only
// looked up after a refusal; an open that works never reads them.

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessel {

struct PortHolder {
    qint64 pid = 0;
    QString program;   // as the system lists the process (at most 15 characters); empty when gone

    bool operator==(const PortHolder&) const = default;
};

// The holder of the flock lock on the file open at fd.
std::optional<PortHolder> FindFlockHolder(int fd);
// The same for the file at path: a device opened exclusively by another program refuses our
// open(), so there is no descriptor to ask with.
std::optional<PortHolder> FindFlockHolder(const QString& path);

// The process of the first FLOCK lock of /proc/locks text that is on the file (its file
// system's device major and minor, its inode). POSIX and OFD locks and the "->" lines of
// waiters are passed over.
std::optional<qint64> FlockHolderPid(const QByteArray& locks, unsigned major, unsigned minor, quint64 inode);

} // namespace tessel
