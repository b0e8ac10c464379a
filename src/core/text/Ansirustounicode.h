#pragma once
// The lamp's text and time: one-byte Cyrillic (Windows-1251) text fields, lamp time as
// signed seconds since 2000-01-01 00:00:00, and the sun-position functions the service
// settings screen and the schedule controls need.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Code page -------------------------------------------------------------------------

// One lamp byte to one UTF-16 character: the Cyrillic letters, Ё/ё and №; every other
// byte is taken as U+0000..U+00FF.
char16_t Cp1251ToWide(uint8_t byte);
// One UTF-16 character to one lamp byte; characters without a Cyrillic mapping keep
// their low 8 bits (U+20AC gives 0xAC), which is what the lamps have always received.
uint8_t WideToCp1251(char16_t c);

// Bytes up to the first zero byte or maxLength, whichever comes first.
std::u16string AnsiToText(const uint8_t* bytes, size_t maxLength);
// A fixed text field: the first fieldSize characters of text, zero-filled to fieldSize.
void TextToAnsi(std::u16string_view text, uint8_t* field, size_t fieldSize);

// UTF-8 forms for the command line and the simulator. Conversions go through UTF-16 so
// that they give the very bytes a screen would send for the same text; malformed UTF-8
// becomes U+FFFD first.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view text);
std::string AnsiToUtf8(const uint8_t* bytes, size_t maxLength);
std::vector<uint8_t> Utf8ToAnsi(std::string_view utf8);
void Utf8ToAnsiField(std::string_view utf8, uint8_t* field, size_t fieldSize);

// ---- Lamp time -------------------------------------------------------------------------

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

// ---- Sun position ----------------------------------------------------------------------
// The sunrise/sunset algorithm of the Almanac for Computers (1990). Angles in degrees,
// longitude east positive, latitude north positive, times in universal time.

struct SunQuery {
    double Longitude = 0;
    double Latitude = 0;
    double Zenith = 0;
    uint8_t Day = 0;
    uint8_t Month = 0;
    uint16_t Year = 0;
    uint8_t Hour = 0; // the time fields serve SunZenithAt only
    uint8_t Minute = 0;
    uint8_t Second = 0;
};

struct SunRiseSetResult {
    uint8_t RiseHour = 0;
    uint8_t RiseMinute = 0;
    uint8_t RiseSecond = 0;
    uint8_t SetHour = 0;
    uint8_t SetMinute = 0;
    uint8_t SetSecond = 0;
    uint8_t RiseFound = 0;
    uint8_t SetFound = 0; // 1 means both times were written
};

struct SunZenithLimitsResult {
    float ZenithLow = 0;  // lowest midwinter zenith + 0.1
    float ZenithHigh = 0; // highest midsummer zenith - 0.1
    SunRiseSetResult AtHigh;
    SunRiseSetResult AtLow;
};

// Day of year as the almanac counts it (integer divisions, only year mod 4 matters).
int SunDayOfYear(int day, int month, int year);

// Rise and set for a day of the year: the one implementation behind SunRiseSet and the
// schedule controls' solar times. When the sun does not cross the zenith on that day
// (or the input is not a number) both found flags become 0 and no time is written.
void SunRiseSetOnDay(double longitude, double latitude, double zenith, int dayOfYear,
                     SunRiseSetResult& result);

// Rise and set of the sun crossing query.Zenith on the query's date.
void SunRiseSet(const SunQuery& query, SunRiseSetResult& result);

// Sun zenith at the query's date and UT time; which 0 uses the rise-day approximation,
// 1 the set-day one.
double SunZenithAt(const SunQuery& query, int which);

// The extreme zeniths over every second of 19..24 June and December 2015 at the query's
// place, and rise/set at each on the query's date. Found analytically per day, with the
// same values as the per-second scan below.
void SunZenithLimits(const SunQuery& query, SunZenithLimitsResult& result);
// The per-second scan itself (about a million evaluations): the reference for tests
// and benchmarks.
void SunZenithLimitsScan(const SunQuery& query, SunZenithLimitsResult& result);
