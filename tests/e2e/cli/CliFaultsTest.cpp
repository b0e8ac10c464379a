// doroz-cli against lamps that misbehave (a scenario file on the built-in simulator), and
// the usage errors every command shares.

#include "CliRun.h"
#include "TestConstants.h"

#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Result = testrig::CliResult;

// A scenario file that lives as long as the test.
class ScenarioFile {
  public:
    explicit ScenarioFile(const std::string& text) {
        char name[] = "/tmp/doroz-scenario-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        path_ = name;
        std::ofstream(path_) << text;
    }
    ~ScenarioFile() { std::remove(path_.c_str()); }
    std::string Device() const { return "sim:" + path_; }

  private:
    std::string path_;
};

Result Cli(const std::string& device, std::vector<std::string> args) {
    args.insert(args.begin(), {"--device", device});
    return testrig::RunCliCaptured(args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CliFaults, JournalOfALampLoggingEventsDuringTheReadListsEachRecordOnce) {
    const ScenarioFile scenario("[lamp]\naddress = 2111090401\njournal = 151\n"
                                "journal_events = 3\n");
    const Result r = Cli(scenario.Device(), {"journal", "2111090401", "--csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    // 151 generated, the access code's own event, and the three logged while paging.
    EXPECT_EQ(lines.size(), 1u + 151 + 1 + 3);
    std::set<std::string> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string record = lines[i].substr(lines[i].find(',') + 1);
        EXPECT_TRUE(seen.insert(record).second) << "twice: " << record;
        EXPECT_EQ(lines[i].substr(0, lines[i].find(',')), std::to_string(i - 1));
        if (i > 1) {
            EXPECT_LE(record.substr(0, 19), lines[i - 1].substr(lines[i - 1].find(',') + 1, 19));
        }
    }
}

TEST(CliFaults, SetWithARefusedValueNamesItAndSavesTheRest) {
    const ScenarioFile scenario("[lamp]\naddress = 2111090401\nrefuse = 70\n");
    const Result r =
        Cli(scenario.Device(), {"set", "2111090401", "timezone=5", "led1=50", "--save"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("timezone"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("led1"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("led1=50"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("saved"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("timezone"), std::string::npos) << r.out;
}

TEST(CliFaults, SetOfADescriptionTheLampAnswersButDoesNotKeepIsNotConfirmed) {
    // Each settings poll brings the old description back while the new one waits.
    const ScenarioFile scenario("[lamp]\naddress = 2111090401\nignore = 48\n");
    const Result r =
        Cli(scenario.Device(), {"set", "2111090401", "description=Foo", "led1=50", "--save"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("set: the lamp refused description=Foo\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "lamp 2111090401 confirmed led1=50, saved\n");
}

TEST(CliFaults, UsageErrorsExitTwo) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--device", "bogus", "scan"}, "unknown device"},
        {{"--device", "tcp:nowhere", "scan"}, "no port"},
        {{"--config", dir, "scan"}, "folder"},
        {{"--device", "sim", "set", "2111090401", "led1=0x10"}, "led1"},
        {{"--device", "sim", "set", "2111090401", "led1=1e1"}, "led1"},
        {{"fw-pack", "--model", "", "--version", "v1", "--image", "/dev/null", "--out", "x"},
         "--model"},
        {{"fw-pack", "--model", "M", "--version", "", "--image", "/dev/null", "--out", "x"},
         "--version"},
    };
    for (const Case& c : cases) {
        const Result r = testrig::RunCliCaptured(c.args);
        EXPECT_EQ(r.code, 2) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(CliFaults, AFirmwareFileTooLargeSaysSo) {
    char name[] = "/tmp/doroz-big-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (16 << 20) + 1), 0); // sparse: nothing is written
    close(fd);
    for (const char* command : {"fw-info", "fw-pack"}) {
        std::vector<std::string> args = {command, name};
        if (std::string(command) == "fw-pack")
            args = {command,   "--model", "M",     "--version", "v1",
                    "--image", name,      "--out", "/dev/null"};
        const Result r = testrig::RunCliCaptured(args);
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_NE(r.err.find("larger than 16 MiB"), std::string::npos) << r.err;
    }
    std::remove(name);
}

TEST(CliFaults, AnUnusableTransceiverIsNotFound) {
    // Something listens where the transceiver should be but never answers (a busy or hung
    // peer): scan must fail as for an absent transceiver, not list no lamps.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_EQ(::listen(fd, 4), 0); // the kernel takes the connection; nobody serves it
    const Result r = Cli("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)), {"scan"});
    ::close(fd);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no KRX-03 transceiver found"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(CliFaults, ABusySimulatorFailsEveryCommandCleanly) {
    // doroz-sim with its one client slot held by a silent connection: every later client is
    // closed at once, and the transport sees the link drop and come back while the command
    // is starting and while it tears down. Each run must fail cleanly, never crash or hang.
    SystemClock clock;
    sim::Simulator simulator(sim::DefaultScenario(), testrig::TestConstants(), clock);
    sim::TcpServer server(simulator);
    std::string error;
    ASSERT_TRUE(server.Start(0, error)) << error;
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server.Port());
    ASSERT_EQ(::connect(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (int i = 0; i < 100 && !server.ClientConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(server.ClientConnected());

    const std::string device = "tcp:127.0.0.1:" + std::to_string(server.Port());
    for (const auto& args : {std::vector<std::string>{"scan"},
                             {"info", "2111090401"},
                             {"scan"},
                             {"info", "2111090401"},
                             {"scan"}}) {
        const Result r = Cli(device, args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_NE(r.err.find("no KRX-03 transceiver found"), std::string::npos) << r.err;
    }
    ::close(holder);
    server.Stop();
}

} // namespace
