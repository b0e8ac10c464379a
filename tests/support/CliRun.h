#pragma once
// Runs doroz-cli in process and keeps what it wrote.

#include "cli/Cli.h"

#include <sstream>
#include <string>
#include <vector>

namespace testrig {

struct CliResult {
    int code;
    std::string out;
    std::string err;
};

inline CliResult RunCliCaptured(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RunCli(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace testrig
