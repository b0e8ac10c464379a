// Every program stops at once on a broken constants file, naming the file and the key;
// none goes on with zero keys.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the shipped constants file whose path the build supplies as DOROZ_TEST_CONFIG; it is the
// base text for the partial case.
std::string Shipped() {
    std::ifstream in(DOROZ_TEST_CONFIG);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies text line by line, dropping every line that begins with key followed by "=". Each kept
// line gets a trailing newline, including a last line that had none.
std::string Without(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) != 0) out += line + "\n";
    return out;
}

struct Outcome {
    int code;
    std::string output; // stdout and stderr
};

// Runs `command` (a shell line) with a time limit; what it printed and its exit code.
Outcome RunShell(const std::string& command) {
    // offscreen lets the GUI start without a display. timeout 20 ends a program that does not
    // stop, with exit code 124. 2>&1 merges stderr into the captured text.
    const std::string line = "QT_QPA_PLATFORM=offscreen timeout 20 " + command + " 2>&1";
    FILE* p = ::popen(line.c_str(), "r");
    std::string out;
    std::array<char, 512> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    const int status = ::pclose(p);
    // A program ended by a signal yields -1 instead of an exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ConstantsStart, EveryProgramStopsOnABrokenFileAndNamesTheKey) {
    const std::string dir = std::filesystem::temp_directory_path() / "doroz-start-test";
    std::filesystem::create_directories(dir);
    // "\nUserCode=" is 10 characters, so at + 10 is the first character of the value. Sixteen
    // characters of it are kept to check that none of them leak into any output.
    const std::string secret = [] {
        const std::string text = Shipped();
        const size_t at = text.find("\nUserCode=");
        return text.substr(at + 10, 16);
    }();
    // Each case names the key the message must cite: an empty or unreadable file fails on
    // Protocol/UserCode, and a file lacking only FrameCheck fails on Firmware/FrameCheck.
    struct Case {
        const char* name;
        std::string text;
        const char* key;
    } cases[] = {
        {"empty", "", "Protocol/UserCode"},
        {"garbled", "\x01\x02 this is not [an ini\n==\n", "Protocol/UserCode"},
        {"partial", Without(Shipped(), "FrameCheck"), "Firmware/FrameCheck"},
    };
    const struct {
        const char* program;
        std::string args;
    } programs[] = {
        {DOROZ_CLI_PATH, "--device sim scan"},
        {DOROZ_SIM_PATH, "--port 0"},
        {DOROZ_GUI_PATH, "--device sim"},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name + ".ini";
        // The temporary ofstream closes at the end of the statement, so the file is complete
        // before any program reads it.
        std::ofstream(path, std::ios::binary) << c.text;
        for (const auto& p : programs) {
            SCOPED_TRACE(std::string(c.name) + " " + p.program);
            // Through the option and through the environment alike.
            for (const std::string& how :
                 {std::string(p.program) + " --config " + path + " " + p.args,
                  "env DOROZ_CONFIG=" + path + " " + p.program + " " + p.args}) {
                const Outcome o = RunShell(how);
                EXPECT_NE(o.code, 0) << o.output;
                // Exit code 124 would mean timeout had to stop a program that kept running instead
                // of refusing the file.
                EXPECT_NE(o.code, 124) << "still running: " << o.output; // timeout's code
                EXPECT_NE(o.output.find(c.key), std::string::npos) << o.output;
                EXPECT_NE(o.output.find(path), std::string::npos) << o.output;
                EXPECT_EQ(o.output.find(secret), std::string::npos);
            }
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
