/*
 * Turns lamp time, given as signed seconds from 2000-01-01 00:00:00, into a broken-down date and
 * time, and formats a clock text and a date text from it.
 */
#include "core/text/LampTime.h"

#include "core/text/Translations.h"

#include <cstdio>

LampDateTime SecondsToDateTime(int64_t seconds) {
    constexpr int64_t kDay = 86400;
    int64_t days = seconds / kDay;
    int64_t rest = seconds % kDay;
    // Floors towards negative infinity so the time of day stays in 0..86399: -1 second gives day
    // -1 and rest 86399, which is 1999-12-31 23:59:59.
    if (rest < 0) rest += kDay, --days;

    // Civil date from days since 1970-01-01 (proleptic Gregorian, eras of 400 years).
    const int64_t z = days + 10957 + 719468; // 10957 days from 1970 to 2000
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    LampDateTime t;
    t.Year = static_cast<uint16_t>(year);
    t.Month = static_cast<uint16_t>(month);
    t.Day = static_cast<uint16_t>(day);
    t.Hour = static_cast<uint16_t>(rest / 3600);
    t.Minute = static_cast<uint16_t>(rest % 3600 / 60);
    t.Second = static_cast<uint16_t>(rest % 60);
    t.Millisecond = 0;
    return t;
}

std::string TimeText(int64_t seconds) {
    const LampDateTime t = SecondsToDateTime(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", t.Hour, t.Minute);
    return text;
}

std::string DateText(int64_t seconds, int language) {
    // Values at or below kLastUnsetDate count as unset and show the not-available text instead of
    // a date.
    if (seconds <= kLastUnsetDate) return Tr(language, TextId::NotAvailable);
    const LampDateTime t = SecondsToDateTime(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%d", t.Day, t.Month, t.Year);
    return text;
}
