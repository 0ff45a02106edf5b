#include "tessel/protocol/ProtocolData.h"

#include "tessel/protocol/ProtocolFrame.h"

#include <unistd.h>

namespace tessel {

TProtocolData::TProtocolData()
{
    apSetDefaultFileHooks(*this);
}

TProtocolData::~TProtocolData()
{
    if (workFile >= 0)
        ::close(workFile);
}

} // namespace tessel
