// The radio commands of doroz-cli against the built-in simulator (instant mode).

#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result Cli(std::vector<std::string> args, const std::string& device = "sim") {
    args.insert(args.begin(), {"--device", device});
    std::ostringstream out, err;
    const int code = RunCli(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(CliScan, ListsEveryLampOnceWithItsMarks) {
    const Result r = Cli({"scan", "--seconds", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2111090401  free  -    0   VLM-2256  Ул. Ленина, 12\n"
                     "2111090402  free  pin  0   VLM-2250  Parking lot B\n"
                     "2111090403  busy  -    0   VLM-2256  Мост через Оку\n"
                     "2111090404  free  -    60  VLM-2     Склад №3\n"
                     "2111090405  free  -    61  VLM-2256  Школа № 5\n"
                     "211109040E  free  -    0   VLM-2     Депо\n");
}

TEST(CliScan, JsonCarriesTheSameFields) {
    const Result r = Cli({"scan", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.front(), '[');
    EXPECT_NE(r.out.find("{\"serial\": \"2111090402\", \"busy\": false, \"pin\": true, "
                         "\"state\": 0, \"model\": \"VLM-2250\", \"description\": \"Parking lot "
                         "B\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"serial\": \"2111090403\", \"busy\": true"), std::string::npos);
    EXPECT_NE(r.out.find("\"description\": \"Склад №3\""), std::string::npos);
}

TEST(CliScan, BadArgumentsAndDevices) {
    struct Case {
        std::vector<std::string> args;
        std::string device;
        int code;
        const char* message;
    } cases[] = {
        {{"scan", "--seconds", "0"}, "sim", 2, "--seconds"},
        {{"scan", "--seconds", "x"}, "sim", 2, "--seconds"},
        {{"scan", "--loud"}, "sim", 2, "bad argument"},
        {{"scan"}, "tcp:nowhere", 1, "doroz-cli:"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args, c.device);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

} // namespace
