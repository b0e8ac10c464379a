// doroz-sim: a virtual KRX-03 transceiver with virtual lamps behind a TCP port on loopback.
//   doroz-sim [--port 7403] [--scenario FILE] [--seed N] [--identity-delay MS]
//             [--idle-timeout SECONDS] [--config FILE] [--log]

#include "core/config/Constants.h"
#include "core/log/Log.h"
#include "core/util/Clock.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim/TcpServer.h"
#include "sim/firmware/UpdateMode.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>

namespace {

// Laid out for a terminal and for help2man, which makes the man page of it.
void Usage(FILE* to) {
    // The exit statuses listed here are the ones main returns: 0 after sigwait (and also for
    // --help and --version), 1 when the constants file, the scenario file or the port fails, and 2
    // for any option error.
    std::fputs("Usage: doroz-sim [OPTION]...\n"
               "A simulated KRX-03 USB radio transceiver with virtual street lamps, served on a\n"
               "TCP port of 127.0.0.1 (doroz --device tcp:127.0.0.1:PORT reaches it). One client\n"
               "is served at a time; a second one is closed at once.\n"
               "Exit status: 0 stopped by a signal, 1 failed (file or port), 2 usage error.\n"
               "\n"
               "Options:\n"
               "  --port N                TCP port on 127.0.0.1 (default 7403, 0: any free one)\n"
               "  --scenario FILE         lamps and faults (default: the built-in demo set)\n"
               "  --seed N                seed of the fault and journal generator (default 1)\n"
               "  --identity-delay MS     the transceiver's identity report comes this late\n"
               "                          (default 4; a scenario's identity_delay may ask more)\n"
               "  --idle-timeout SECONDS  a client silent this long is let go (default 20,\n"
               "                          0: never)\n"
               "  --config FILE           the constants file (default: doroz.ini beside the\n"
               "                          program, then in its data folder; or $DOROZ_CONFIG)\n"
               "  --log                   print one line per command the lamps answer\n"
               "  --help                  this text\n"
               "  --version               the program's version\n",
               to);
}

// Accepts only a whole decimal number from 0 to max. "80a" fails the end test. A value past the
// unsigned range sets errno. "" would parse as 0 with nothing left over, so the first test refuses
// it. strtoull turns "-1" into the largest value, which passes the max test for --seed, so a
// leading '-' is refused on its own.
bool ParseNumber(const char* text, unsigned long long max, unsigned long long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || *end || v > max || text[0] == '-') return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The idle default is kept in whole seconds here and turned back into milliseconds when it is
    // handed to the server. The division drops any part of a second.
    unsigned long long port = 7403, seed = 1, identityDelay = 4,
                       idleSeconds = sim::TcpServer::DefaultIdleTimeoutMs / 1000;
    std::string scenarioPath, configPath;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // On the last argument next is null. ParseNumber and the file options both treat that as a
        // missing value, so "--port" at the end is a usage error.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("doroz-sim %s\n", DOROZ_VERSION);
            return 0;
        } else if (a == "--port") {
            if (!ParseNumber(next, 65535, port)) {
                std::fprintf(stderr, "doroz-sim: --port needs a number from 0 to 65535\n");
                return 2;
            }
            // Steps past the value just consumed, so it is not read as an option.
            ++i;
        } else if (a == "--seed") {
            if (!ParseNumber(next, UINT64_MAX, seed)) {
                std::fprintf(stderr, "doroz-sim: --seed needs a whole number\n");
                return 2;
            }
            ++i;
        } else if (a == "--scenario") {
            if (!next) {
                std::fprintf(stderr, "doroz-sim: --scenario needs a file\n");
                return 2;
            }
            scenarioPath = next;
            ++i;
        } else if (a == "--config") {
            if (!next) {
                std::fprintf(stderr, "doroz-sim: --config needs a file\n");
                return 2;
            }
            configPath = next;
            ++i;
        } else if (a == "--identity-delay") {
            if (!ParseNumber(next, 10000, identityDelay)) {
                std::fprintf(stderr,
                             "doroz-sim: --identity-delay needs milliseconds, 0 to 10000\n");
                return 2;
            }
            ++i;
        } else if (a == "--idle-timeout") {
            if (!ParseNumber(next, 86400, idleSeconds)) {
                std::fprintf(stderr, "doroz-sim: --idle-timeout needs seconds, 0 to 86400\n");
                return 2;
            }
            ++i;
        } else if (a == "--log") {
            log = true;
        } else {
            std::fprintf(stderr, "doroz-sim: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    ProtocolConstants constants;
    std::string error;
    // An empty configPath, with no --config given, leaves the choice of file to
    // LoadDefaultConstants.
    if (!LoadDefaultConstants(constants, error, configPath)) {
        std::fprintf(stderr, "doroz-sim: %s\n", error.c_str());
        return 1;
    }
    sim::Scenario scenario;
    // Without --scenario the built-in set is used. A scenario file that fails to load ends the
    // program before any signal or socket setup.
    if (scenarioPath.empty()) {
        scenario = sim::DefaultScenario();
    } else if (!sim::LoadScenarioFile(scenarioPath, scenario, error)) {
        std::fprintf(stderr, "doroz-sim: %s\n", error.c_str());
        return 1;
    }

    // SIGINT and SIGTERM are taken by sigwait below; every thread started after this
    // inherits the blocked mask, so no handler runs in the middle of a report.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a client that has hung up returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Serializes stdout between the log sink, which may run on server threads, and the startup
    // banner printed below.
    std::mutex printMutex;
    sim::SimulatorOptions options;
    options.Seed = seed;
    // Real time: USB frames, air time and the lamps' work take what the hardware takes.
    scenario.Costs.Enabled = true;
    // The option parser capped the delay at 10000, so the cast to int cannot overflow.
    options.IdentityDelayMs = int(identityDelay);
    if (log) {
        SetLogSink([&printMutex](LogCategory, std::string_view line) {
            std::lock_guard<std::mutex> lk(printMutex);
            // A string_view need not end in a NUL, so the length is passed with %.* rather than
            // printing it as a C string.
            std::printf("%.*s\n", int(line.size()), line.data());
            std::fflush(stdout);
        });
        EnableLog(LogCategory::Sim, true);
    }
    SystemClock clock;
    sim::Simulator simulator(scenario, constants, clock, std::move(options));
    // Installed before the server starts, so the first client already finds lamps that take
    // updates.
    sim::InstallUpdateMode(simulator); // lamps take firmware updates
    sim::TcpServer server(simulator);
    // idleSeconds is at most 86400, and 86400 × 1000 = 86,400,000 fits in an int. 0 stays 0, which
    // the usage text gives as "never".
    server.SetIdleTimeout(int(idleSeconds * 1000));
    // The parser capped port at 65535, so the narrowing cast keeps the value. With port 0 the
    // system picks one, which is why the banner asks server.Port() for the real number.
    if (!server.Start(static_cast<uint16_t>(port), error)) {
        std::fprintf(stderr, "doroz-sim: %s\n", error.c_str());
        return 1;
    }
    {
        std::lock_guard<std::mutex> lk(printMutex);
        std::printf("doroz-sim: %zu lamps, listening on 127.0.0.1:%u\n", simulator.LampCount(),
                    unsigned(server.Port()));
        std::fflush(stdout);
    }

    int signal = 0;
    // Blocks only the main thread until SIGINT or SIGTERM arrives. This works because both were
    // blocked above, so they stay pending for sigwait instead of killing the process.
    sigwait(&stopSignals, &signal);
    server.Stop();
    std::printf("doroz-sim: stopped (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
