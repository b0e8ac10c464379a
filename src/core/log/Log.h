#pragma once
// A small logging interface for the plain C++ layers. Categories are off until a front end
// turns them on (Qt's logging rules or a --log option) and installs a sink. Access codes,
// PINs, keys and firmware frames are never written: callers pass command data through
// LoggedCommandData, which redacts them.

#include "core/radio/LampProtocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class LogCategory { Radio, Worker, Sim, Firmware };
inline constexpr int kLogCategoryCount = 4;

// "doroz.radio", ...: the names front ends use for their rules and options.
const char* LogCategoryName(LogCategory c);
// "radio" -> LogCategory::Radio; false for an unknown name.
bool ParseLogCategory(std::string_view name, LogCategory& out);

using LogSink = std::function<void(LogCategory, std::string_view)>;
// Safe from any thread; the sink is called on the logging thread.
void SetLogSink(LogSink sink);
void EnableLog(LogCategory c, bool on);
bool LogEnabled(LogCategory c);
void LogLine(LogCategory c, std::string_view text);

// Space-separated hex bytes, at most `limit` of them, then "... (N bytes)".
std::string HexBytes(const uint8_t* data, size_t n, size_t limit = 48);
// The data of a command as a log may show it: "<redacted>" for the code commands,
// the length only for firmware frames, hex for everything else.
std::string LoggedCommandData(Opcode op, const uint8_t* data, size_t n);
