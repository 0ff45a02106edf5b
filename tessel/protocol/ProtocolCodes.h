#pragma once
// Status and error codes of the protocol engines, and their texts.

#include <QString>

namespace tessel {

// Values of ProtocolStatus. Codes travel as plain numbers (an error may be a negative errno), so
// the names are scoped by a namespace rather than an enum class.
namespace ProtocolStatus {
enum Code : int {
    psOK = 4700,
    psProtocolHandshake = 4701,
    psFileRejected = 4703,
    psCantWriteFile = 4707,
    psTimeout = 4708,
    psBlockCheckError = 4709,
    psDuplicateBlock = 4711,
    psProtocolError = 4712,
    psCancelRequested = 4713,
    psEndFile = 4714,
    psSequenceError = 4716,
    psAbortNoCarrier = 4717,
};
}

// Values of ProtocolError and of the error and finish events. File and I/O failures carry the
// negative of the system's errno (ENOTDIR as ProtocolError::ecPathNotFound, a full disk or short write as
// ProtocolError::ecDiskFull).
namespace ProtocolError {
enum Code : int {
    ecOK = 0,
    ecFileNotFound = -2,
    ecPathNotFound = -3,
    ecDiskFull = -101,
    ecNotOpen = -103,
    ecPortNotAssigned = -1005,
    ecInternal = -1006,
    ecOutputBufferTooSmall = -3006,
    ecNoMoreTriggers = -5001,
    ecNoSearchMask = -6002,
    ecNoMatchingFiles = -6003,
    ecDirNotFound = -6004,
    ecCancelRequested = -6005,
    ecTimeout = -6006,
    ecProtocolError = -6007,
    ecTooManyErrors = -6008,
    ecSequenceError = -6009,
    ecNoFilename = -6010,
    ecFileRejected = -6011,
    ecCantWriteFile = -6012,
    ecAbortNoCarrier = -6014,
    ecBadProtocolFunction = -6015,
};
}

// Text of a status or error code, found by its magnitude. A code the table lacks takes the
// system's message for that number, with control characters turned into blanks and runs of
// blanks reduced to one.
QString ProtocolCodeText(int code);

// A system message made fit for the status line: control characters become blanks and runs of
// blanks one blank.
QString CleanMessageText(const QByteArray& text);

// The error code for a failed system call: the negative errno, with the two mappings above.
int ErrnoToProtocolError(int err);

} // namespace tessel
