#pragma once
// doroz-cli: the core without windows. Each command lives in its own file and registers
// itself with DOROZ_CLI_COMMAND, so adding a command touches no shared list.

#include "core/config/Constants.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

struct CliContext {
    std::string Device = "hid"; // --device hid|sim|tcp:HOST:PORT
    ProtocolConstants Constants;
    std::vector<std::string> Args; // the words after the command name
    std::ostream& Out;
    std::ostream& Err;
    // Tests only: called at fixed points of the commands for many lamps ("lamp-done",
    // "upload-frame"), on whichever thread reaches them, so that a test can interrupt
    // exactly there.
    std::function<void(const std::string& step)> FleetStep = {};
};

using CliHandler = int (*)(CliContext&);

struct CliCommandRegistrar {
    // `help`: what `doroz-cli COMMAND --help` prints below the usage line (may be null).
    CliCommandRegistrar(const char* name, const char* usage, CliHandler handler,
                        const char* help = nullptr);
};

#define DOROZ_CLI_COMMAND(name, usage, handler)                                                    \
    static const CliCommandRegistrar cliRegistrar_##handler {                                      \
        name, usage, handler                                                                       \
    }
#define DOROZ_CLI_COMMAND_HELP(name, usage, help, handler)                                         \
    static const CliCommandRegistrar cliRegistrar_##handler {                                      \
        name, usage, handler, help                                                                 \
    }

int RunCli(int argc, char** argv);
// Same, with the words after the program name and explicit streams (for tests).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::function<void(const std::string& step)> fleetStep = {});
