/*
 * Formats lamp times for display: both texts go through SecondsToDateTime, and a date in the
 * lamp's first 30 days becomes the table's not-available entry.
 */
#include "core/text/String_converter.h"

#include "core/text/Ansirustounicode.h"
#include "core/text/Lamp_info_translation.h"

#include <cstdio>

namespace {
constexpr int kNotAvailableEntry = 65;
}

std::string TimeText(int64_t seconds) {
    const LampDateTime t = SecondsToDateTime(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", t.Hour, t.Minute);
    return text;
}

std::string DateText(int64_t seconds, int language) {
    // Example: 2591999 or any negative value gives entry 65, and a language outside the table
    // gives an empty text.
    if (seconds <= kLastUnsetDate) return TranslationText(language, kNotAvailableEntry);
    const LampDateTime t = SecondsToDateTime(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%d", t.Day, t.Month, t.Year);
    return text;
}
