/*
 * Pins Crc16 and Crc32Update to fixed check values and shows that the CRC-32 running value can be
 * carried from one piece of input to the next.
 */
#include "core/crc/Crc.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs Crc16 over the string's bytes from the given starting value.
uint16_t Crc16Of(uint16_t init, const std::string& s) {
    return Crc16(init, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Each text is checked under both starting values; an empty text must return the starting value
// unchanged.
TEST(Crc, Crc16CheckValues) {
    struct Case {
        uint16_t init;
        const char* text;
        uint16_t expected;
    } cases[] = {
        {0x6363, "123456789", 0xA16F}, {0x0000, "123456789", 0x31C3}, {0x6363, "abc", 0x0194},
        {0x0000, "abc", 0x9DD6},       {0x6363, "", 0x6363},          {0x0000, "", 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Crc16Of(c.init, c.text), c.expected) << c.text;
}

TEST(Crc, Crc32CheckValueAndChunking) {
    const std::string s = "123456789";
    auto* p = reinterpret_cast<const uint8_t*>(s.data());
    // Crc32Update takes and returns the running value; the caller starts at 0xFFFFFFFF and
    // complements the final result.
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, p, s.size()), 0xCBF43926u);
    // The running value lets a file be checked in pieces.
    uint32_t r = Crc32Update(0xFFFFFFFFu, p, 4);
    // The first 4 bytes, then the other 5 fed from that running value, must give the same result
    // as one pass over all 9.
    EXPECT_EQ(~Crc32Update(r, p + 4, s.size() - 4), 0xCBF43926u);
}

} // namespace
