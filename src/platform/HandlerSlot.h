#pragma once
// The transports' handler slot is the core's (see core/util/HandlerSlot.h).

#include "core/util/HandlerSlot.h"

namespace platform {

using ::HandlerSlot;

} // namespace platform
