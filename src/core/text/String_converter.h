#pragma once
// Time and date texts of lamp times (seconds since 2000-01-01 00:00:00), UTF-8.

#include <cstdint>
#include <string>

// Lamp dates up to this many seconds (the lamp's first 30 days) mean "never set".
constexpr int64_t kLastUnsetDate = 2591999;

// "hh:mm".
std::string TimeText(int64_t seconds);
// "dd.mm.yyyy", or the not-available text of the language for an unset date.
std::string DateText(int64_t seconds, int language);
