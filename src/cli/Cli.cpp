/*
 * Runs the command-line tool. Each command adds itself during static initialization to one
 * name-keyed table through CliCommandRegistrar. RunCli reads the leading global options and takes
 * the first other word as the command. It then either prints that command's help or fills a
 * CliContext with the device, the constants and the remaining words and calls the command's
 * handler. Every usage error exits 2 before the handler runs. For the length of one call, log
 * lines go to that call's error stream, and the logging state is reset on every return.
 */
#include "cli/Cli.h"

#include "core/log/Log.h"
#include "platform/DeviceFactory.h"
#include "platform/LogSetup.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

namespace {

struct Entry {
    const char* usage;
    CliHandler handler;
    const char* help;
};

// A function-local static is built on first use, so registrars running in other files' static
// initializers find the map ready whatever the initialization order.
std::map<std::string, Entry>& Registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

// Laid out for a terminal and for help2man, which makes the man page of it.
void PrintUsage(std::ostream& out) {
    out << "Usage: doroz-cli [OPTION]... COMMAND [ARGUMENT]...\n"
           "Works with the street lamps in reach of a KRX-03 USB radio transceiver, one lamp\n"
           "or many at a time. doroz-cli COMMAND --help tells more of each command.\n"
           "Exit status: 0 done, 1 failed (transceiver, lamp or file), 2 usage error.\n"
           "\n"
           "Options:\n"
           "  --device SPEC     the transceiver: hid (default), sim (simulated, demo lamps),\n"
           "                    sim:SCENARIO, or tcp:HOST:PORT (a doroz-sim)\n"
           "  --config FILE     the constants file (default: doroz.ini beside the program,\n"
           "                    then in its data folder; or $DOROZ_CONFIG)\n"
           "  --pacing MODE     radio pacing: fast, or classic for a sensitive transceiver\n"
           "  --log LIST        trace radio, worker, sim, firmware or all on stderr\n"
           "  --help            this text; after a command, that command's\n"
           "  --version         the program's version\n"
           "\n"
           "Commands:\n";
    // std::map iterates in key order, so the commands are listed alphabetically.
    for (const auto& [name, entry] : Registry()) {
        std::string usage = entry.usage;
        // Strips a leading "NAME " from the usage text, because the label already shows the name:
        // "apply FILE.qsls ..." prints as "FILE.qsls ...".
        if (usage.rfind(name + " ", 0) == 0) usage.erase(0, name.size() + 1);
        std::string label = "  " + name;
        // Pads to at least 14 columns and always leaves at least two spaces: "  apply" (7) becomes
        // 14 wide, and a 13-character label becomes 15.
        label.resize(std::max<size_t>(label.size() + 2, 14), ' ');
        out << label << usage << "\n";
    }
}

} // namespace

CliCommandRegistrar::CliCommandRegistrar(const char* name, const char* usage, CliHandler handler,
                                         const char* help) {
    // A name registered twice keeps the last handler.
    Registry()[name] = Entry{usage, handler, help};
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::function<void(const std::string& step)> fleetStep) {
    CliContext ctx{.Out = out, .Err = err, .FleetStep = std::move(fleetStep)};
    // Log lines go to this call's error stream; QT_LOGGING_RULES or --log turn them on.
    platform::InstallQtLogging();
    SetLogSink([&err](LogCategory c, std::string_view text) {
        err << LogCategoryName(c) << ": " << text << "\n";
    });
    // Its destructor runs on every return path, so a later RunCli call, as in tests, no longer
    // writes to this call's stream or keeps this call's --log categories.
    struct SinkReset {
        ~SinkReset() {
            platform::ResetLogCategories();
            SetLogSink({});
        }
    } sinkReset;
    std::string configPath, pacingText;
    size_t i = 0;
    // Stops at the first word that is not a known option, leaving i on the command name. An option
    // with no value after it, such as a trailing "--device", also ends the loop and is then looked
    // up as a command.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--log" && i + 1 < args.size()) {
            std::string error;
            if (!platform::EnableLogCategories(args[++i], error)) {
                err << "doroz-cli: " << error << "\n";
                return 2;
            }
        } else if ((a == "--device" || a == "--config") && i + 1 < args.size()) {
            (a == "--device" ? ctx.Device : configPath) = args[++i];
        } else if (a.rfind("--config=", 0) == 0) {
            // 9 is the length of "--config=", and likewise for "--device=" and "--pacing=" below.
            configPath = a.substr(9);
        } else if (a.rfind("--device=", 0) == 0) {
            ctx.Device = a.substr(9);
        } else if (a == "--pacing" && i + 1 < args.size()) {
            pacingText = args[++i];
        } else if (a.rfind("--pacing=", 0) == 0) {
            pacingText = a.substr(9);
        } else if (a == "-h" || a == "--help") {
            PrintUsage(out);
            return 0;
        } else if (a == "--version") {
            out << "doroz-cli " << DOROZ_VERSION << "\n";
            return 0;
        } else {
            break;
        }
    }
    // Only options and no command word: the usage goes to the error stream with exit 2.
    if (i >= args.size()) {
        PrintUsage(err);
        return 2;
    }
    auto it = Registry().find(args[i]);
    if (it == Registry().end()) {
        err << "doroz-cli: unknown command \"" << args[i] << "\"\n";
        PrintUsage(err);
        return 2;
    }
    // A --help or -h anywhere after the command prints that command's help and exits 0 instead of
    // running it, even when it stands among the command's own arguments.
    for (size_t k = i + 1; k < args.size(); ++k) {
        if (args[k] != "--help" && args[k] != "-h") continue;
        out << "usage: doroz-cli [OPTIONS] " << it->second.usage << "\n";
        if (it->second.help) out << it->second.help;
        out << "exit codes: 0 done, 1 failed (transceiver, lamp or file), 2 usage error\n";
        return 0;
    }
    std::string error;
    // Usage errors, all of them exit 2 before anything is opened.
    if (!platform::ParseDevice(ctx.Device, error)) {
        err << "doroz-cli: " << error << "\n";
        return 2;
    }
    std::error_code ec;
    // Checked before loading, so a folder gets its own message instead of the loader's error.
    if (!configPath.empty() && std::filesystem::is_directory(configPath, ec)) {
        err << "doroz-cli: --config " << configPath << " is a folder, not a settings file\n";
        return 2;
    }
    if (!LoadDefaultConstants(ctx.Constants, error, configPath)) {
        err << "doroz-cli: " << error << "\n";
        return 2;
    }
    // Applied after the constants are loaded, so --pacing overrides the pacing taken from the
    // file.
    if (!pacingText.empty() && !ParsePacing(pacingText, ctx.Constants.Pacing)) {
        err << "doroz-cli: --pacing takes fast or classic\n";
        return 2;
    }
    // Args gets only the words after the command name.
    ctx.Args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return it->second.handler(ctx);
}

int RunCli(int argc, char** argv) {
    // argv[0], the program name, is skipped.
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cout, std::cerr);
}
