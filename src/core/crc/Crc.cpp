/*
 * Table-driven forms of the two checksums declared in Crc.h, with both 256-entry tables built at
 * compile time.
 */
#include "core/crc/Crc.h"

#include <array>

namespace {

// Entry i is the register after byte i, placed in the high byte, passes through eight MSB-first
// shift-and-XOR steps.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int b = 0; b < 8; ++b)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kCrc16 = MakeCrc16Table();
constexpr auto kCrc32 = MakeCrc32Table();

} // namespace

// Each byte is XORed with the register's top byte to pick a table entry. With no final XOR, a
// result can be passed back as `initial` to continue over more bytes; a count of 0 returns
// `initial`.
uint16_t Crc16(uint16_t initial, const uint8_t* bytes, size_t count) {
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(kCrc16[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

// The reflected form indexes the table by the low byte and shifts right.
uint32_t Crc32Update(uint32_t running, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        running = kCrc32[(running ^ bytes[i]) & 0xFF] ^ (running >> 8);
    return running;
}
