#pragma once
// The one place where the GUI and the CLI turn --device into a transport.

#include "core/radio/Transport.h"
#include "core/util/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct DeviceSpec {
    enum class Kind { Hid, Sim, Tcp };
    Kind kind = Kind::Hid;
    std::string host; // Tcp only
    uint16_t port = 0;
};

// "hid" | "sim" | "tcp:HOST:PORT" (HOST may be a bracketed IPv6 address). On a bad spec
// returns nothing and says what is wrong in `error`.
std::optional<DeviceSpec> ParseDeviceSpec(const std::string& spec, std::string& error);

// The transport for `spec`: the transceiver through hidapi, the built-in simulator (its
// default lamps, in real time on `clock`), or a doroz-sim reached over TCP. Null with
// `error` on a bad spec. `clock` must outlive the transport.
std::unique_ptr<Transport> MakeTransport(const std::string& spec, Clock& clock, std::string& error);

} // namespace platform
