#include "tessel/transfer/FileFailure.h"

#include <cerrno>

namespace tessel {

FileFailure FileFailureFromErrno(const QString& file, int error)
{
    if (error == 0)
        error = ENOSPC;
    FileFailure failure{file, qt_error_string(error), -error};
    if (error == ENOTDIR)
        failure.code = kErrorNotADirectory;
    else if (error == ENOSPC || error == EDQUOT)
        failure.code = kErrorDiskFull;
    return failure;
}

} // namespace tessel
