#pragma once
// Extension point of a virtual lamp for its firmware update mode. The lamp offers opcodes
// 21 (switch to update mode), 22 (open) and 112 (one firmware frame) to its handler first,
// and every other opcode too while the handler says the lamp is in update mode. A handler
// changes the lamp through VirtualLamp's public operations (address, firmware version,
// restart, silence). It runs under the simulator's lock: it must not call back into
// Simulator or a transport.

#include "core/radio/LampProtocol.h"
#include "core/util/Bytes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class VirtualLamp;

// What a lamp answers to one command.
struct LampReply {
    uint16_t Status = 0;          // status word of the answer
    std::vector<uint8_t> Payload; // answer data (a status answer when empty)
    bool NoAnswer = false;        // the lamp acknowledged the pieces but answers nothing

    static LampReply Ok() { return {}; }
    static LampReply WithStatus(uint16_t status) { return {status, {}, false}; }
    static LampReply Data(std::vector<uint8_t> payload) { return {0, std::move(payload), false}; }
    static LampReply None() { return {0, {}, true}; }
};

class FirmwareHandler {
  public:
    virtual ~FirmwareHandler() = default;
    // Returns the reply, or std::nullopt to let the lamp handle the command itself (22 then
    // opens a session; 21 and 112 are refused). `data` is valid only during the call.
    virtual std::optional<LampReply> HandleCommand(VirtualLamp& lamp, Opcode opcode,
                                                   ByteView data) = 0;
    // While true, every command goes to HandleCommand first.
    virtual bool InUpdateMode() const { return false; }
};

} // namespace sim
