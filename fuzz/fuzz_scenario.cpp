// Scenario text into the reader, and whatever it accepts into a simulator: building the
// lamps (clocks, journals reaching back from them) and reading every block and journal
// page must stay within range for any accepted value.

#include "core/radio/LampProtocol.h"
#include "sim/Message.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void ReadEverything(sim::VirtualLamp& lamp, const std::array<uint8_t, 5>& sender) {
    (void)lamp.SearchReply();
    auto run = [&](Opcode op, sim::Bytes data) {
        sim::CommandMessage c;
        c.Op = op;
        c.Sender = sender;
        c.Data = std::move(data);
        (void)lamp.Execute(c);
    };
    run(Opcode::Open, {});
    for (uint8_t selector = 0; selector < 3; ++selector)
        run(Opcode::ReadBlock, {selector});
    for (Opcode op : {Opcode::ReadJournal, Opcode::ReadCriticalJournal})
        for (uint16_t first = 0; first < 5000; first += 100)
            run(op, {uint8_t(first), uint8_t(first >> 8), uint8_t(first + 100),
                     uint8_t((first + 100) >> 8)});
    run(Opcode::Close, {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Scenario scenario;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!sim::ParseScenario(text, scenario, error)) {
        if (error.empty()) __builtin_trap(); // a refusal always says why
        return 0;
    }
    VirtualClock clock;
    sim::Simulator simulator(scenario, ProtocolConstants{}, clock);
    const std::array<uint8_t, 5> sender{scenario.Identity[0], scenario.Identity[1],
                                        scenario.Identity[2], scenario.Identity[3],
                                        scenario.Identity[4]};
    for (size_t i = 0; i < simulator.LampCount(); ++i)
        ReadEverything(simulator.Lamp(i), sender);
    return 0;
}
