// The --log trace of doroz-cli: the conversation is there, the codes are not.

#include "CliRun.h"
#include "TestConstants.h"

#include "core/log/Log.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CliLog, TracesTheConversationWithoutAnyAccessCode) {
    const ProtocolConstants k = testrig::TestConstants();
    // Categories are comma-separated. The lamp needs --pin, so the access code really goes out and
    // can be looked for.
    const auto r = testrig::RunCliCaptured(
        {"--log", "radio,worker,sim", "--device", "sim", "info", "2111090402", "--pin", "2468"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("doroz.radio: send op 22"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("doroz.radio: answer op 17"), std::string::npos);
    // From idle (classic pacing) or from the search that fast pacing starts at once.
    EXPECT_TRUE(r.err.find("doroz.worker: state 0 -> 3") != std::string::npos ||
                r.err.find("doroz.worker: state 2 -> 3") != std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("doroz.sim: lamp 2111090402 op 56 data [<redacted>]"), std::string::npos);

    // Each secret is turned into the hex form that HexBytes gives, so a pin or either constant
    // code that leaked into a data dump would show up.
    const uint8_t pin[] = {'2', '4', '6', '8'};
    for (const std::string& secret : {HexBytes(pin, sizeof pin), HexBytes(k.UserCode.data(), 8),
                                      HexBytes(k.ServiceCode.data(), 8)})
        EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
}

TEST(CliLog, IsSilentWithoutTheOptionAndRefusesUnknownCategories) {
    auto r = testrig::RunCliCaptured({"--device", "sim", "info", "2111090401"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A misspelt category is a usage error, code 2, like other bad arguments.
    r = testrig::RunCliCaptured({"--log", "radoi", "--device", "sim", "scan"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown log category \"radoi\""), std::string::npos);
}

} // namespace
