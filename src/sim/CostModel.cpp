/*
 * Estimates, in microseconds, how long the simulated radio link and lamp take. It covers a
 * packet's airtime from its payload and data rate, the retries that SETUP_RETR allows, lamp
 * processing per opcode, and how many reply slots fit in the window. SetKey fills the fields from
 * text, scaling millisecond keys to microseconds. HardwareCosts is the default model with costs
 * turned on.
 */
#include "sim/CostModel.h"

#include "core/radio/LampProtocol.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

// Fixed bytes sent around the payload; the control field adds 9 bits more.
constexpr int kPacketOverheadBytes = 1 + 5 + 2; // preamble, address, CRC
constexpr int kControlFieldBits = 9;

// Accepts only a decimal number that uses the whole text, within lo..hi inclusive. strtoll sets
// errno when the number overflows, and that is refused too.
bool ParseWhole(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || !end || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

} // namespace

// Bit 0x20 wins over 0x08, so 0x28 gives 250 kbit/s.
int CostModel::RateKbps(uint8_t rfSetup) {
    if (rfSetup & 0x20) return 250;
    return (rfSetup & 0x08) ? 2000 : 1000;
}

// Example: a 32-byte payload at 2000 kbit/s gives (8+32)*8+9 = 329 bits. 329000/2000 is 164.5,
// which rounds up to 165 us, plus SettleUs.
int64_t CostModel::PacketUs(size_t payload, int rateKbps) const {
    const int64_t bits = int64_t(kPacketOverheadBytes + payload) * 8 + kControlFieldBits;
    // kbit/s = bits per millisecond: rounded up to whole microseconds.
    return SettleUs + (bits * 1000 + rateKbps - 1) / rateKbps;
}

int64_t CostModel::AttemptUs(size_t payload, int rateKbps, bool wantAck) const {
    // The acknowledgement is timed as a packet with no payload.
    return PacketUs(payload, rateKbps) + (wantAck ? PacketUs(0, rateKbps) : 0);
}

// Example: setupRetr 0x13 gives a delay of (1+1)*250 = 500 us and 3+1 = 4 attempts. The total is
// 4*attempt + 3*500.
int64_t CostModel::TransmitUs(size_t payload, int rateKbps, bool wantAck, bool acked,
                              uint8_t setupRetr) const {
    const int64_t attempt = AttemptUs(payload, rateKbps, wantAck);
    if (!wantAck || acked) return attempt;
    // SETUP_RETR: bits 7..4 ARD in steps of 250 us from 250 us, bits 3..0 ARC.
    const int64_t delay = (int64_t((setupRetr >> 4) & 0x0F) + 1) * 250;
    const int64_t count = (setupRetr & 0x0F) + 1;
    return count * attempt + (count - 1) * delay;
}

int64_t CostModel::ProcessingUs(uint8_t opcode) const {
    if (opcode == OpcodeByte(Opcode::Save)) return LampSaveUs;
    if (opcode == OpcodeByte(Opcode::FirmwareFrame)) return LampFlashWriteUs;
    return LampCommandUs;
}

// Example: a 10000 us window with 3000 us slots gives 3. A window shorter than one slot still
// gives 1.
size_t CostModel::ReplySlots() const {
    if (ReplySlotUs <= 0) return 1;
    const int64_t n = ReplyWindowUs / ReplySlotUs;
    return n > 0 ? size_t(n) : 1;
}

// `why` is set only when the call returns false. Ranges are checked in the file's unit before
// scaling, so command_ms=5 is stored as 5000 us.
bool CostModel::SetKey(const std::string& key, const std::string& value, std::string& why) {
    if (key == "enabled") {
        if (value == "yes" || value == "on" || value == "true" || value == "1") {
            Enabled = true;
            return true;
        }
        if (value == "no" || value == "off" || value == "false" || value == "0") {
            Enabled = false;
            return true;
        }
        why = "enabled must be yes or no";
        return false;
    }
    struct Field {
        const char* name;
        int64_t* target;
        int64_t lo, hi, scale; // value in the file's unit; scale to microseconds
    } fields[] = {
        {"usb_frame_us", &UsbFrameUs, 0, 100000, 1},
        {"settle_us", &SettleUs, 0, 100000, 1},
        {"command_ms", &LampCommandUs, 0, 10000, 1000},
        {"save_ms", &LampSaveUs, 0, 10000, 1000},
        {"flash_write_ms", &LampFlashWriteUs, 0, 10000, 1000},
        {"answer_gap_us", &LampAnswerGapUs, 0, 1000000, 1},
        {"reply_window_ms", &ReplyWindowUs, 1, 10000, 1000},
        {"reply_slot_us", &ReplySlotUs, 100, 1000000, 1},
    };
    for (const Field& f : fields) {
        if (key != f.name) continue;
        int64_t v = 0;
        if (!ParseWhole(value, f.lo, f.hi, v)) {
            why = key + " must be a whole number from " + std::to_string(f.lo) + " to " +
                  std::to_string(f.hi);
            return false;
        }
        *f.target = v * f.scale;
        return true;
    }
    if (key == "rx_buffer") {
        int64_t v = 0;
        if (!ParseWhole(value, 1, 4096, v)) {
            why = "rx_buffer must be a whole number from 1 to 4096";
            return false;
        }
        RxBufferPayloads = size_t(v);
        return true;
    }
    // Any name not matched above fails, and no field changes.
    why = "unknown name '" + key + "'";
    return false;
}

// The field defaults come from the class, and only Enabled changes here.
CostModel HardwareCosts() {
    CostModel m;
    m.Enabled = true;
    return m;
}

} // namespace sim
