#pragma once
// The message pump of the wait loops needs Qt Core only; it lives with the system stand-ins.
#include "tessel/platform/system/PumpMessages.h"
