/*
 * Turns the --device text into a DeviceChoice and builds the matching Transport. ParseDevice tries
 * "hid", "sim" and "sim:FILE" first, and anything else must be "tcp:HOST:PORT". The overload
 * without constants parses first, loads the effective constants only for the simulator, then calls
 * the overload that takes constants, which parses again and builds the transport. Every failure
 * returns nothing or null with `error` set.
 */
#include "platform/DeviceFactory.h"

#include "platform/HidTransport.h"
#include "platform/TcpTransport.h"
#include "platform/UserConstants.h"
#include "sim/Scenario.h"
#include "sim/SimTransport.h"
#include "sim/firmware/UpdateMode.h"

#include <charconv>

namespace platform {

namespace {

constexpr char Usage[] = "expected hid, sim, sim:SCENARIO-FILE or tcp:HOST:PORT";

} // namespace

std::optional<DeviceChoice> ParseDevice(const std::string& device, std::string& error) {
    if (device == "hid") return DeviceChoice{DeviceChoice::Kind::Hid, {}, 0, {}};
    if (device == "sim") return DeviceChoice{DeviceChoice::Kind::Sim, {}, 0, {}};
    // "sim:" with nothing after it fails this test and then the tcp prefix test, so it is reported
    // as an unknown device.
    if (device.rfind("sim:", 0) == 0 && device.size() > 4)
        return DeviceChoice{DeviceChoice::Kind::Sim, {}, 0, device.substr(4)};
    if (device.rfind("tcp:", 0) != 0) {
        error = "unknown device \"" + device + "\": " + Usage;
        return std::nullopt;
    }
    const std::string rest = device.substr(4);
    // Splitting at the last colon keeps IPv6 hosts whole: "tcp:[::1]:8080" gives host "[::1]",
    // stripped to "::1", and port "8080".
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
        error = "device \"" + device + "\" has no port: " + Usage;
        return std::nullopt;
    }
    std::string host = rest.substr(0, colon);
    const std::string portText = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    bool hostOk = !host.empty();
    // Only printable ASCII without spaces; brackets may appear only as the outer pair removed
    // above.
    for (char c : host)
        hostOk = hostOk && c > ' ' && c < 0x7F && c != '[' && c != ']';
    if (!hostOk) {
        error = "device \"" + device + "\" has no valid host: " + Usage;
        return std::nullopt;
    }
    unsigned port = 0;
    // from_chars into unsigned refuses "-1" and "+80". The end check refuses trailing text such as
    // "80x", and "70000" parses but fails the range test.
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
        port == 0 || port > 65535) {
        error = "device \"" + device + "\" has no valid port (1..65535): " + Usage;
        return std::nullopt;
    }
    return DeviceChoice{DeviceChoice::Kind::Tcp, host, static_cast<uint16_t>(port), {}};
}

std::unique_ptr<Transport> MakeTransport(const std::string& device, Clock& clock,
                                         const ProtocolConstants& constants, std::string& error) {
    auto parsed = ParseDevice(device, error);
    if (!parsed) return nullptr;
    switch (parsed->kind) {
    case DeviceChoice::Kind::Hid:
        return std::make_unique<HidTransport>();
    case DeviceChoice::Kind::Tcp:
        return std::make_unique<TcpTransport>(parsed->host, parsed->port);
    case DeviceChoice::Kind::Sim: {
        // The default lamps are replaced only when a scenario file was named; a load failure
        // leaves its reason in `error`.
        sim::Scenario scenario = sim::DefaultScenario();
        if (!parsed->scenario.empty() && !sim::LoadScenarioFile(parsed->scenario, scenario, error))
            return nullptr;
        auto t = std::make_unique<sim::SimTransport>(
            scenario, constants, clock,
            clock.IsVirtual() ? sim::DeliveryMode::Instant : sim::DeliveryMode::RealTime);
        sim::InstallUpdateMode(t->Sim()); // the built-in lamps take firmware updates too
        return t;
    }
    }
    return nullptr;
}

std::unique_ptr<Transport> MakeTransport(const std::string& device, Clock& clock,
                                         std::string& error) {
    // Parsing here first lets a bad device text fail before any constants are read.
    auto parsed = ParseDevice(device, error);
    if (!parsed) return nullptr;
    ProtocolConstants constants;
    // Only the simulator needs the constants (its lamps check the same codes).
    if (parsed->kind == DeviceChoice::Kind::Sim && !LoadEffectiveConstants(constants, error))
        return nullptr;
    return MakeTransport(device, clock, constants, error);
}

} // namespace platform
