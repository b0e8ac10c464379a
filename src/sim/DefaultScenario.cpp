/*
 * Supplies the built-in scenario as one raw string literal: a transceiver identity, every fault
 * rate at zero, and six lamps that differ in settings layout, PIN, busy or failure state,
 * maintenance and firmware.
 */
#include "sim/Scenario.h"

namespace sim {

// Kept identical to data/scenarios/default.txt (a test compares them).
const char* DefaultScenarioText() {
    // The raw string keeps the comment lines and the non-ASCII descriptions byte for byte; a
    // string literal has static storage, so callers may keep the returned pointer for the whole
    // run.
    return R"(# Demo lamps of the simulator (doroz-sim, doroz --device sim). Format: README.md here.

[transceiver]
# 12 bytes; the first five are the identity the program puts in every command.
identity = 4B5258030124061500000001

[faults]
piece_loss = 0
ack_loss = 0
answer_loss = 0
crc_corruption = 0

# A newer lamp: 230-byte settings, zone names, a few journal records not yet fetched.
[lamp]
address = 2111090401
model = VLM-2256
description = Ул. Ленина, 12
layout = new
journal = 60
critical = 3
new_records = 2

# An older lamp (142-byte settings, 148-byte information block) behind a PIN.
[lamp]
address = 2111090402
model = VLM-2250
description = Parking lot B
layout = old
info = 148
pin = 2468
firmware = v1.24
power1 = 65
power2 = 65
timezone = 2

# Held by another transceiver.
[lamp]
address = 2111090403
model = VLM-2256
description = Мост через Оку
busy = yes

# Failure state; the sensor of matrix 2 is broken.
[lamp]
address = 2111090404
model = VLM-2
description = Склад №3
layout = old
state = failure
sensor_fault = 2
firmware = v1.30
critical = 9

# Maintenance is due.
[lamp]
address = 2111090405
model = VLM-2256
description = Школа № 5
state = maintenance
next_service = 2024-05-01
used_hours = 41000

# Takes its firmware update at another address.
[lamp]
address = 211109040E
model = VLM-2
description = Депо
firmware = v1.31
)";
}

} // namespace sim
