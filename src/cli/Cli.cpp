#include "cli/Cli.h"

#include "core/log/Log.h"
#include "platform/DeviceFactory.h"
#include "platform/LogSetup.h"

#include <filesystem>
#include <iostream>
#include <map>

namespace {

struct Entry {
    const char* usage;
    CliHandler handler;
    const char* help;
};

std::map<std::string, Entry>& Registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

void PrintUsage(std::ostream& out) {
    out << "usage: doroz-cli [--device hid|sim|sim:SCENARIO|tcp:HOST:PORT] [--config FILE] "
           "[--log LIST] [--pacing fast|classic] COMMAND ...\n"
           "  --log radio,worker,sim,firmware|all: trace the radio conversation on stderr\n"
           "exit codes: 0 done, 1 failed (transceiver, lamp or file), 2 usage error\n"
           "commands:\n";
    for (const auto& [name, entry] : Registry())
        out << "  " << entry.usage << "\n";
}

} // namespace

CliCommandRegistrar::CliCommandRegistrar(const char* name, const char* usage, CliHandler handler,
                                         const char* help) {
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
    struct SinkReset {
        ~SinkReset() {
            platform::ResetLogCategories();
            SetLogSink({});
        }
    } sinkReset;
    std::string configPath, pacingText;
    size_t i = 0;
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
        } else {
            break;
        }
    }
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
    if (!configPath.empty() && std::filesystem::is_directory(configPath, ec)) {
        err << "doroz-cli: --config " << configPath << " is a folder, not a settings file\n";
        return 2;
    }
    if (!LoadDefaultConstants(ctx.Constants, error, configPath)) {
        err << "doroz-cli: " << error << "\n";
        return 2;
    }
    if (!pacingText.empty() && !ParsePacing(pacingText, ctx.Constants.Pacing)) {
        err << "doroz-cli: --pacing takes fast or classic\n";
        return 2;
    }
    ctx.Args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return it->second.handler(ctx);
}

int RunCli(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cout, std::cerr);
}
