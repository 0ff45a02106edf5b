/*
 * Builds the protocol record with the default file hooks and closes any work file still open.
 */
#include "tessel/protocol/ProtocolData.h"

#include "tessel/protocol/ProtocolFrame.h"

#include <unistd.h>

namespace tessel {

ProtocolData::ProtocolData()
{
    SetDefaultFileHooks(*this);
}

ProtocolData::~ProtocolData()
{
    if (workFile >= 0)
        ::close(workFile);
}

} // namespace tessel
