#pragma once
// A file that could not be read or written, as the operator is told about it: which file,
// the system's reason, and the error code the transfer engine records.

#include <QString>

namespace tessel {

// Error codes recorded for file failures that have their own code.
constexpr int kErrorNotADirectory = -3;   // a folder in the path is a file
constexpr int kErrorDiskFull = -101;      // no space left, quota, or a short write

struct FileFailure {
    QString file;     // the path as given
    QString reason;   // the system's text for the failure
    int code = 0;     // negative errno, or one of the codes above
};

// The failure described by an errno value; 0 (a write that stopped short without an error)
// counts as a full disk.
FileFailure FileFailureFromErrno(const QString& file, int error);

} // namespace tessel
