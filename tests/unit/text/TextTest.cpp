/*
 * Tests the two-language text table and the lamp clock's text forms. Lookups outside the table
 * give an empty string. Seconds become a calendar date and time, with negative counts and counts
 * beyond 32 bits handled. `DateText` shows "not available" below a threshold. `TimeText` gives
 * hours and minutes of the day only.
 */
#include "core/text/LampTime.h"
#include "core/text/Translations.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Translation, PinnedEntriesInBothLanguages) {
    struct Case {
        int entry;
        const char* russian;
        const char* english;
    } cases[] = {
        {0, "Следующее ТО", "Next Maintenance"},
        {8, " с.ш.   ", " N   "}, // the coordinates line relies on these spaces
        {11, " з.д.", " W"},
        {23, "Освещённость:", "Illumination Intensity:"},
        {28, "\r\nПотребление", "Power Consumption"},
        {39, "конец журнала", "end of journal"},
        {48, "Потеряна связь с устройством\r\nUSB_KRX", "Lost USB\r\nconnection"},
        {53, "января", "January"},
        {64, "декабря", "December"},
        {65, "недоступно", "not available"},
        {67, "Изменение   настроек", "Settings changed"},
        {74, "Режим \"Ночь\"", "Mode \"night\""},
        {88, "Измениение PIN1", "PIN-code 1 changed"},
        {104, "Начало термопрогона", "LED Calibration\r\n1st stage"},
        {113, "Код события 0x", "Event code 0x"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(TranslationText(0, c.entry), c.russian) << "entry " << c.entry;
        EXPECT_STREQ(TranslationText(1, c.entry), c.english) << "entry " << c.entry;
    }
}

// Entry 114 is outside the table for either language, as are negative indexes and language 2.
TEST(Translation, EveryEntryFilledAndOutsideTheTableEmpty) {
    for (int lang = 0; lang < kLanguageCount; ++lang)
        for (int e = 0; e < kTranslationEntries; ++e)
            EXPECT_STRNE(TranslationText(lang, e), "") << lang << "/" << e;
    const int outside[][2] = {{-1, 0}, {2, 0}, {0, -1}, {1, 114}, {INT_MAX, INT_MIN}};
    for (const auto& o : outside)
        EXPECT_STREQ(TranslationText(o[0], o[1]), "");
}

TEST(LampTime, SecondsToDateTime) {
    struct Case {
        int64_t seconds;
        LampDateTime expected; // year, day, month, hour, minute, second
    } cases[] = {
        {0, {2000, 1, 1, 0, 0, 0, 0}},
        {86399, {2000, 1, 1, 23, 59, 59, 0}},
        {86400, {2000, 2, 1, 0, 0, 0, 0}},
        {5097600, {2000, 29, 2, 0, 0, 0, 0}}, // 2000 is a leap year
        {-1, {1999, 31, 12, 23, 59, 59, 0}},
        {INT32_MAX, {2068, 19, 1, 3, 14, 7, 0}},
        {INT32_MIN, {1931, 13, 12, 20, 45, 52, 0}},
        {int64_t{INT32_MAX} + 13 * 3600, {2068, 19, 1, 16, 14, 7, 0}}, // local time past i32
    };
    for (const auto& c : cases) {
        const LampDateTime t = SecondsToDateTime(c.seconds);
        const LampDateTime& e = c.expected;
        EXPECT_EQ(std::tie(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond),
                  std::tie(e.Year, e.Month, e.Day, e.Hour, e.Minute, e.Second, e.Millisecond))
            << c.seconds;
    }
}

TEST(LampTime, DateTextAroundTheUnsetThreshold) {
    struct Case {
        int64_t seconds;
        int language;
        const char* text;
    } cases[] = {
        {2591999, 0, "недоступно"},   {2591999, 1, "not available"},
        {2592000, 0, "31.01.2000"},   {2592000, 1, "31.01.2000"},
        {0, 1, "not available"},      {-86400 * 400, 1, "not available"},
        {771033600, 1, "07.06.2024"}, {5, 7, ""}, // a language outside the table
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateText(c.seconds, c.language), c.text) << c.seconds;
}

TEST(LampTime, TimeTextIsHoursAndMinutes) {
    EXPECT_EQ(TimeText(0), "00:00");
    // 3959 s is 1 h 5 min 59 s; seconds are dropped, not rounded.
    EXPECT_EQ(TimeText(3600 + 60 * 5 + 59), "01:05");
    EXPECT_EQ(TimeText(86399), "23:59");
    // Negative seconds wrap into the previous day.
    EXPECT_EQ(TimeText(-60), "23:59");
}

} // namespace
