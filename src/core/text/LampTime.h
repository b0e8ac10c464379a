#pragma once
// Lamp time: signed seconds since 2000-01-01 00:00:00, broken down and as texts (UTF-8).

#include <cstdint>
#include <string>

// Broken-down lamp time, fields in the lamp's order.
struct LampDateTime {
    uint16_t Year = 2000;
    uint16_t Day = 1;
    uint16_t Month = 1;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Millisecond = 0;
};

// 2000-01-01 00:00:00 plus seconds; negative values reach back before 2000. Lamp times
// are 32-bit, but a local time (lamp time plus its zone) may step just past that range.
LampDateTime SecondsToDateTime(int64_t seconds);

// Lamp dates up to this many seconds (the lamp's first 30 days) mean "never set".
constexpr int64_t kLastUnsetDate = 2591999;

// "hh:mm".
std::string TimeText(int64_t seconds);
// "dd.mm.yyyy", or the not-available text of the language for an unset date.
std::string DateText(int64_t seconds, int language);
