/*
 * Table tests for two checks in core/firmware/Version: ModelsMatch, which decides whether a
 * firmware header's model suits the lamp's model, and FirmwareFamilyBit, which reads an odd or
 * even bit from a version text.
 */
#include "core/firmware/Version.h"

#include <gtest/gtest.h>

namespace {

// From the cases: the comparison is case-sensitive, an empty model on either side suits, and a
// shorter model never matches a longer one within the counted characters.
TEST(FirmwareChecks, ModelOfHeaderAgainstLamp) {
    struct Case {
        const char* lamp;
        const char* header;
        bool suits;
    } cases[] = {
        {"VLM-2256", "VLM-2256", true},
        {"VLM-2256", "VLM-2250", false},
        {"VLM-2", "VLM-2256", false},
        {"VLM-2256", "VLM-2", false},
        {"VLM-2256", "VLM-2256-XL", true}, // only the first 8 characters count
        {"", "VLM-2256", true},
        {"VLM-2256", "", true},
        {"vlm-2256", "VLM-2256", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firmware::ModelsMatch(c.lamp, c.header), c.suits) << c.lamp << " / " << c.header;
}

// Going by the cases, the two characters after the first dot must both be digits, and the second
// one's parity gives the bit. "v1.3", "v1.3a", "v1..31" and texts without a dot all read as even.
TEST(FirmwareChecks, FamilyBitOfVersionText) {
    struct Case {
        const char* version;
        bool odd;
    } cases[] = {
        {"v1.31", true}, {"v1.30", false}, {"v1.33", true},  {"v2.07", true},
        {"v1.3", false}, {"v1.3a", false}, {"v1.x1", false}, {"v1", false},
        {"", false},     {".05", true},    {"1.31.2", true}, {"v1..31", false},
        {"v1.", false},  {"v1.3", false},  {"v1.99z", true}, {"v1.-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firmware::FirmwareFamilyBit(c.version), c.odd) << c.version;
}

} // namespace
