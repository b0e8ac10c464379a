#pragma once
// The one place where the GUI and the CLI turn --device into a transport.

#include "core/config/Constants.h"
#include "core/radio/Transport.h"
#include "core/util/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct DeviceChoice {
    enum class Kind { Hid, Sim, Tcp };
    Kind kind = Kind::Hid;
    std::string host; // Tcp only
    uint16_t port = 0;
    std::string scenario; // Sim only: a scenario file instead of the built-in lamps
};

// "hid" | "sim" | "sim:SCENARIO-FILE" | "tcp:HOST:PORT" (HOST may be a bracketed IPv6
// address). On anything else
// returns nothing and says what is wrong in `error`.
std::optional<DeviceChoice> ParseDevice(const std::string& device, std::string& error);

// The transport for `device`: the transceiver through hidapi, the built-in simulator, or a
// doroz-sim reached over TCP. The simulator runs its default lamps in real time on
// `clock`, or in instant mode when `clock` is virtual (tests), and its lamps use the
// shipped constants with the user's overrides. Null with `error` on a bad choice or
// unreadable constants. `clock` must outlive the transport.
std::unique_ptr<Transport> MakeTransport(const std::string& device, Clock& clock,
                                         std::string& error);

// Same, with the constants the caller already loaded.
std::unique_ptr<Transport> MakeTransport(const std::string& device, Clock& clock,
                                         const ProtocolConstants& constants, std::string& error);

} // namespace platform
