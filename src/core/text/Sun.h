#pragma once
// Sun position for the service screen and the schedule controls.

#include <cstdint>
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
