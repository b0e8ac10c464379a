#include "core/text/Sun.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

int RiseMinutes(const SunRiseSetResult& r) {
    return r.RiseHour * 60 + r.RiseMinute;
}
int SetMinutes(const SunRiseSetResult& r) {
    return r.SetHour * 60 + r.SetMinute;
}

SunQuery Query(double lat, double lon, int day, int month, int year, double zenith = 90.8333) {
    SunQuery q;
    q.Latitude = lat;
    q.Longitude = lon;
    q.Zenith = zenith;
    q.Day = static_cast<uint8_t>(day);
    q.Month = static_cast<uint8_t>(month);
    q.Year = static_cast<uint16_t>(year);
    return q;
}

TEST(Sun, DayOfYear) {
    const int cases[][4] = {
        {1, 1, 2015, 1},  {21, 6, 2015, 172}, {31, 12, 2015, 365},
        {1, 3, 2015, 60}, {1, 3, 2016, 61},   {31, 12, 2016, 366},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SunDayOfYear(c[0], c[1], c[2]), c[3]);
}

TEST(Sun, RiseAndSetOnDay172) {
    SunRiseSetResult r{};
    SunRiseSetOnDay(36.287155, 54.519886, 90.8333, 172, r);
    ASSERT_EQ(r.SetFound, 1);
    ASSERT_EQ(r.RiseFound, 1);
    EXPECT_EQ(r.RiseHour, 0);
    EXPECT_EQ(r.RiseMinute, 58);
    EXPECT_EQ(r.SetHour, 18);
    EXPECT_EQ(r.SetMinute, 14);

    // The date form lands on the same day and the same seconds.
    SunRiseSetResult byDate{};
    SunRiseSet(Query(54.519886, 36.287155, 21, 6, 2015), byDate);
    EXPECT_EQ(std::memcmp(&r, &byDate, sizeof r), 0);
}

// Published local times (rounded to the minute), turned into UT: they cross midnight UT
// on either side, which exercises the wrap into 0..24 hours.
TEST(Sun, KnownPlacesWithinThreeMinutes) {
    struct Case {
        const char* place;
        double lat, lon;
        int day, month, year;
        int riseUt, setUt; // minutes after 00:00 UT
    } cases[] = {
        {"Sydney", -33.87, 151.21, 21, 6, 2023, 21 * 60 + 0, 6 * 60 + 54},  // 07:00 / 16:54 +10
        {"New York", 40.71, -74.01, 21, 6, 2023, 9 * 60 + 25, 0 * 60 + 31}, // 05:25 / 20:31 -4
        {"London", 51.51, -0.13, 21, 6, 2023, 3 * 60 + 43, 20 * 60 + 21},   // 04:43 / 21:21 +1
    };
    for (const auto& c : cases) {
        SunRiseSetResult r{};
        SunRiseSet(Query(c.lat, c.lon, c.day, c.month, c.year), r);
        ASSERT_EQ(r.SetFound, 1) << c.place;
        auto near = [](int a, int b) { return std::min(std::abs(a - b), 1440 - std::abs(a - b)); };
        EXPECT_LE(near(RiseMinutes(r), c.riseUt), 3) << c.place << " rise " << RiseMinutes(r);
        EXPECT_LE(near(SetMinutes(r), c.setUt), 3) << c.place << " set " << SetMinutes(r);
    }
}

TEST(Sun, NoCrossingWritesNoTimes) {
    struct Case {
        SunQuery q;
    } cases[] = {
        {Query(70, 20, 21, 6, 2015, 96.5)},   // white night: never that deep
        {Query(70, 20, 21, 12, 2015, 90.83)}, // polar night: never rises
        {Query(90, 0, 21, 3, 2015)},          // the pole: cos latitude ~ 0
        {Query(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1, 2015)},
        {Query(50, std::numeric_limits<double>::infinity(), 1, 1, 2015)},
    };
    for (const auto& c : cases) {
        SunRiseSetResult r{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        SunRiseSet(c.q, r);
        EXPECT_EQ(r.RiseFound, 0) << c.q.Latitude;
        EXPECT_EQ(r.SetFound, 0) << c.q.Latitude;
        EXPECT_EQ(r.RiseHour, 0xEE);
        EXPECT_EQ(r.SetSecond, 0xEE);
    }
}

// The zenith at the computed set time is the zenith asked for (one second of time is
// about 0.004 degrees of the sun's motion).
TEST(Sun, ZenithAtSetTimeMatchesTheQuery) {
    for (double zenith : {90.8333, 93.33, 96.5, 80.0}) {
        SunQuery q = Query(54.5, 36.3, 3, 9, 2024, zenith);
        SunRiseSetResult r{};
        SunRiseSet(q, r);
        ASSERT_EQ(r.SetFound, 1) << zenith;
        q.Hour = r.SetHour;
        q.Minute = r.SetMinute;
        q.Second = r.SetSecond;
        EXPECT_NEAR(SunZenithAt(q, 1), zenith, 0.01);
    }
}

TEST(Sun, ZenithNeverNotANumber) {
    // Noon on the equator at an equinox: the cosine reaches 1 and may round past it.
    for (int second = 0; second < 86400; second += 7) {
        SunQuery q = Query(0, 0, 20, 3, 2015);
        q.Hour = static_cast<uint8_t>(second / 3600);
        q.Minute = static_cast<uint8_t>(second / 60 % 60);
        q.Second = static_cast<uint8_t>(second % 60);
        ASSERT_FALSE(std::isnan(SunZenithAt(q, 0)));
        ASSERT_FALSE(std::isnan(SunZenithAt(q, 1)));
    }
}

void ExpectSameLimits(const SunZenithLimitsResult& a, const SunZenithLimitsResult& b) {
    EXPECT_EQ(a.ZenithLow, b.ZenithLow);
    EXPECT_EQ(a.ZenithHigh, b.ZenithHigh);
    EXPECT_EQ(std::memcmp(&a.AtHigh, &b.AtHigh, sizeof a.AtHigh), 0);
    EXPECT_EQ(std::memcmp(&a.AtLow, &b.AtLow, sizeof a.AtLow), 0);
}

TEST(Sun, ZenithLimitsEqualTheSecondBySecondScan) {
    const double places[][2] = {{54.5, 36.3}, {-33.9, 151.2}, {70, -20}, {0.5, -179.9}};
    for (const auto& p : places) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        const SunQuery q = Query(p[0], p[1], 15, 3, 2024);
        SunZenithLimitsResult fast, scan;
        SunZenithLimits(q, fast);
        SunZenithLimitsScan(q, scan);
        ExpectSameLimits(fast, scan);
    }
}

// Independent check: lowest December zenith is the noon zenith (latitude + 23.44),
// highest June zenith the midnight one (180 - latitude - 23.44), each moved 0.1 inward.
TEST(Sun, ZenithLimitsFollowTheSolstices) {
    for (double lat : {20.0, 45.0, 54.5, 60.0, 70.0}) {
        SunZenithLimitsResult r;
        SunZenithLimits(Query(lat, 30, 1, 5, 2024), r);
        EXPECT_NEAR(r.ZenithLow, lat + 23.44 + 0.1, 0.1) << lat;
        EXPECT_NEAR(r.ZenithHigh, 180 - lat - 23.44 - 0.1, 0.1) << lat;
    }
}

} // namespace
