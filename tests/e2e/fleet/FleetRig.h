/*
 * Helpers for the fleet end-to-end tests: a scratch folder deleted with its contents when it goes
 * out of scope, a file writer that also sets permissions, and a runner that puts --device in front
 * of the arguments and returns the exit code, stdout and stderr of RunCli. Lines and LineOf let
 * tests pick rows out of the captured text by their leading serial.
 */
#pragma once
// Files and runs for the commands for many lamps, against the instant simulator.

#include "CliRun.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fleettest {

class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/doroz-fleet-XXXXXX";
        // mkdtemp fills in the six Xs in place, so the template must be a writable local array;
        // the folder it creates becomes the path.
        path_ = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& f) const { return path_ + "/" + f; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

inline std::string Write(const std::string& path, const std::string& text, mode_t mode = 0600) {
    // The temporary stream is flushed and closed at the end of this statement, so chmod acts on
    // the finished file; the default 0600 gives access to the owner only.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path;
}

inline testrig::CliResult RunFleet(std::vector<std::string> args,
                                   std::function<void(const std::string&)> step = {},
                                   const std::string& device = "sim") {
    // --device and its value go ahead of the subcommand, e.g. {"inventory"} becomes {"--device",
    // "sim", "inventory"}.
    args.insert(args.begin(), {"--device", device});
    std::ostringstream out, err;
    const int code = RunCli(args, out, err, std::move(step));
    return {code, out.str(), err.str()};
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The line of `text` that starts with `serial`, empty when none.
inline std::string LineOf(const std::string& text, const std::string& serial) {
    for (const auto& line : Lines(text))
        if (line.rfind(serial, 0) == 0) return line;
    return {};
}

} // namespace fleettest
