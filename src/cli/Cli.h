#pragma once
// doroz-cli: the core without windows. Each command lives in its own file and registers
// itself with DOROZ_CLI_COMMAND, so adding a command touches no shared list.

#include "core/config/Constants.h"

#include <iosfwd>
#include <string>
#include <vector>

struct CliContext {
    std::string Device = "hid"; // --device hid|sim|tcp:HOST:PORT
    ProtocolConstants Constants;
    std::vector<std::string> Args; // the words after the command name
    std::ostream& Out;
    std::ostream& Err;
};

using CliHandler = int (*)(CliContext&);

struct CliCommandRegistrar {
    CliCommandRegistrar(const char* name, const char* usage, CliHandler handler);
};

#define DOROZ_CLI_COMMAND(name, usage, handler)                                                    \
    static const CliCommandRegistrar cliRegistrar_##handler {                                      \
        name, usage, handler                                                                       \
    }

int RunCli(int argc, char** argv);
// Same, with the words after the program name and explicit streams (for tests).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
