/*
 * Routes log lines by category to one replaceable sink, switches each category on or off
 * separately, and formats command bytes for logging.
 */
#include "core/log/Log.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The flags start false, so every category is off until EnableLog. Relaxed atomics let any thread
// test them without the mutex.
std::array<std::atomic<bool>, kLogCategoryCount> enabled{};
std::mutex sinkMutex;
LogSink sink;

constexpr const char* kNames[kLogCategoryCount] = {"doroz.radio", "doroz.worker", "doroz.sim",
                                                   "doroz.firmware"};

} // namespace

const char* LogCategoryName(LogCategory c) {
    return kNames[static_cast<int>(c)];
}

bool ParseLogCategory(std::string_view name, LogCategory& out) {
    for (int i = 0; i < kLogCategoryCount; ++i) {
        // Only the part after each name's six-character prefix matches, so a full name as
        // LogCategoryName returns it is not accepted.
        if (name == std::string_view(kNames[i]).substr(6)) {
            out = static_cast<LogCategory>(i);
            return true;
        }
    }
    return false;
}

void SetLogSink(LogSink s) {
    std::lock_guard lock(sinkMutex);
    sink = std::move(s);
}

void EnableLog(LogCategory c, bool on) {
    enabled[static_cast<int>(c)] = on;
}

bool LogEnabled(LogCategory c) {
    return enabled[static_cast<int>(c)].load(std::memory_order_relaxed);
}

void LogLine(LogCategory c, std::string_view text) {
    // Disabled categories return before taking the lock. The sink runs with the mutex held, so
    // lines from different threads do not overlap, and a sink must not log or call SetLogSink.
    if (!LogEnabled(c)) return;
    std::lock_guard lock(sinkMutex);
    if (sink) sink(c, text);
}

std::string HexBytes(const uint8_t* data, size_t n, size_t limit) {
    std::string out;
    const size_t shown = n < limit ? n : limit;
    out.reserve(shown * 3 + 16);
    char b[4];
    for (size_t i = 0; i < shown; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", data[i]);
        out += b;
    }
    if (shown < n) out += " ... (" + std::to_string(n) + " bytes)";
    return out;
}

std::string LoggedCommandData(Opcode op, const uint8_t* data, size_t n) {
    switch (op) {
    case Opcode::AccessCode:
    case Opcode::ChangeCode:
        // Access and change codes never reach the log, and firmware frames show only their length.
        return "<redacted>";
    case Opcode::FirmwareFrame:
        return "<frame, " + std::to_string(n) + " bytes>";
    default:
        return HexBytes(data, n);
    }
}
